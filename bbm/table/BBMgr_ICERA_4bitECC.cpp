// BBMgr_ICERA_4bitECC: the ICERA layout; its table pages carry the 52-bit BCH parity per
// fragment.
#include "bbm/table/BBMgr_ICERA_4bitECC.h"

#include <cstring>

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("BBM ICERA 4bit ECC", 240, "..\\BBMgr_ICERA_4bitECC", BBMgr_ICERA_4bitECC::Construct)

namespace {

constexpr IceraScheme::Variant kVariant{
    .file = BBMgr_ICERA_4bitECC::FILE_NAME,
    .class_name = "BBMgr_ICERA_4bitECC",
};

constexpr int kGeneratorPowers[] = {52, 34, 33, 28, 27, 25, 24, 20, 19, 16, 15, 14, 13, 9, 7, 6, 5, 3, 0};

BinaryBch CodeBuild() {
  std::uint8_t g[BBMgr_ICERA_4bitECC::PARITY_BITS + 1] = {};
  for (int power : kGeneratorPowers) g[power] = 1;
  return BinaryBch(g, BBMgr_ICERA_4bitECC::PARITY_BITS, true, 13);
}

}  // namespace

BBMgr_ICERA_4bitECC::BBMgr_ICERA_4bitECC(BBM_CTOR_PARAMS) : IceraScheme(BBM_CTOR_ARGS, kVariant) {}

const BinaryBch& BBMgr_ICERA_4bitECC::Code() {
  static const BinaryBch code = CodeBuild();
  return code;
}

void BBMgr_ICERA_4bitECC::CalculateParity(const unsigned char* data, std::uint32_t length, std::uint32_t parity[2]) {
  const BinaryBch& code = Code();
  BinaryBch::Register r;
  code.RegisterClear(r);
  const std::uint64_t bits = std::uint64_t{length} * 8;
  if (bits >= MESSAGE_BITS_MAX) {
    const std::uint32_t whole = MESSAGE_BITS_MAX / 8;  // 1,017 bytes, then 3 bits of the next
    code.RegisterUpdate(r, data, whole, BinaryBch::LSB_FIRST, false);
    for (std::uint32_t k = 0; k < MESSAGE_BITS_MAX % 8; ++k) code.RegisterUpdateBit(r, (data[whole] >> k) & 1);
  } else {
    code.RegisterUpdate(r, data, length, BinaryBch::LSB_FIRST, false);
    const unsigned char pad[3] = {};
    code.RegisterUpdate(r, pad, (4 - length % 4) % 4, BinaryBch::LSB_FIRST, false);
  }
  unsigned char out[8] = {};
  code.ParityWrite(r, out, BCH_LAYOUT_LSB_FIRST);
  parity[0] = out[0] | (std::uint32_t{out[1]} << 8) | (std::uint32_t{out[2]} << 16) | (std::uint32_t{out[3]} << 24);
  parity[1] = out[4] | (std::uint32_t{out[5]} << 8) | (std::uint32_t{out[6] & 0x0Fu} << 16);
}

int BBMgr_ICERA_4bitECC::Calculate4bitECC(unsigned char* page) {
  BusOrderSwap(page);
  const std::uint32_t fragments = FragmentsGet();
  for (std::uint32_t f = 0; f < fragments; ++f) {
    const std::uint32_t length = f + 1 == fragments ? FRAGMENT_BYTES - PARITY_FIELD_BYTES : FRAGMENT_BYTES;
    std::uint32_t parity[2];
    CalculateParity(page + FRAGMENT_BYTES * f, length, parity);
    unsigned char* field = page + CodeOffsetGet(f);
    for (int k = 0; k < 4; ++k) {
      field[k] = static_cast<unsigned char>(parity[0] >> (8 * k));
      field[4 + k] = static_cast<unsigned char>(parity[1] >> (8 * k));
    }
  }
  BusOrderSwap(page);
  return 0;
}

bool BBMgr_ICERA_4bitECC::PageCodeCheck(int, int, unsigned char* page) {
  auto* saved = BufferGet(m_spare_sz_bytes, __LINE__);
  if (saved == nullptr) return false;
  unsigned char* spare = page + m_mainarea_sz_bytes;
  std::memcpy(saved, spare, m_spare_sz_bytes);
  Calculate4bitECC(page);
  const bool equal = std::memcmp(saved, spare, m_spare_sz_bytes) == 0;
  m_api_p->HostBufFree(saved);
  return equal;
}
