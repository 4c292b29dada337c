// BBMgr_ICERA: the ICERA layout; its table pages carry the 16-bit fragment code.
#include "bbm/table/BBMgr_ICERA.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("BBM ICERA", 152, "..\\BBMgr_ICERA", BBMgr_ICERA::Construct)

namespace {

constexpr IceraScheme::Variant kVariant{
    .file = BBMgr_ICERA::FILE_NAME,
    .class_name = "BBMgr_ICERA",
};

inline int BitParity(unsigned v) {
  v ^= v >> 4;
  v ^= v >> 2;
  v ^= v >> 1;
  return static_cast<int>(v & 1u);
}

}  // namespace

BBMgr_ICERA::BBMgr_ICERA(BBM_CTOR_PARAMS) : IceraScheme(BBM_CTOR_ARGS, kVariant) {}

std::uint16_t BBMgr_ICERA::mphalnand_ECCCalculate(const unsigned char* data, std::uint32_t length) {
  std::uint32_t x = 0;
  unsigned p = 0;
  for (std::uint32_t j = 0; j < length; ++j) {
    p ^= data[j];
    if (BitParity(data[j]) != 0) x ^= j;
  }
  const auto bit = [p](int k) { return static_cast<unsigned>((p >> k) & 1u); };
  const unsigned c0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
  const unsigned c1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
  const unsigned c2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
  const unsigned c3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
  return static_cast<std::uint16_t>((x << 4) | (c3 << 3) | (c2 << 2) | (c1 << 1) | c0);
}

void BBMgr_ICERA::PageCodeAdd(unsigned char* page) {
  BusOrderSwap(page);
  for (std::uint32_t f = 0; f < FragmentsGet(); ++f) {
    unsigned char* code = page + CodeOffsetGet(f);
    code[0] = code[1] = 0x00;
    const std::uint16_t ecc = mphalnand_ECCCalculate(page + FRAGMENT_BYTES * f, FRAGMENT_BYTES);
    code[0] = static_cast<unsigned char>(ecc);
    code[1] = static_cast<unsigned char>(ecc >> 8);
  }
  BusOrderSwap(page);
}

bool BBMgr_ICERA::PageCodeCheck(int index, int s, unsigned char* page) {
  BusOrderSwap(page);
  for (std::uint32_t f = 0; f < FragmentsGet(); ++f) {
    unsigned char* code = page + CodeOffsetGet(f);
    const unsigned char stored_lo = code[0], stored_hi = code[1];
    const unsigned stored = stored_lo | (unsigned{stored_hi} << 8);
    code[0] = code[1] = 0x00;
    const std::uint16_t ecc = mphalnand_ECCCalculate(page + FRAGMENT_BYTES * f, FRAGMENT_BYTES);
    if (ecc != stored) {
      ose::dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
      ose::dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", s,
                     static_cast<unsigned>(f), static_cast<int>(CodeOffsetGet(f)),
                     static_cast<int>(FRAGMENT_BYTES * f));
      ose::dbgprintf("ecc = 0x%X, realecc = 0x%X\n", static_cast<unsigned>(ecc), stored);
      return false;
    }
    code[0] = stored_lo;
    code[1] = stored_hi;
  }
  return true;
}
