// Layouts of the target Hamming codes over the parity core (see HammingLayouts.h for the
// address terms and HammingEcc.h for the core).
#include "bbm/ecc/HammingLayouts.h"

#include <array>
#include <bit>
#include <cstring>
#include <cstdio>

#include "bbm/ecc/CheckCodes.h"
#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace {

const char kFile[] = "..\\HammingLayouts";

// Spreads the bits of x to the even bit positions (bit k to bit 2k).
constexpr std::uint64_t Spread(std::uint32_t x32) {
  std::uint64_t x = x32;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  x = (x | x << 1) & 0x5555555555555555ull;
  return x;
}

// Bits first..first+count-1 of clear and set interleaved, clear in the even positions.
constexpr std::uint64_t Pairs(const HammingAddressParity& a, int first, int count) {
  const std::uint32_t mask = (count >= 32 ? ~0u : (1u << count) - 1);
  return Spread((a.clear >> first) & mask) | Spread((a.set >> first) & mask) << 1;
}

// Exchanges set and clear of the address bits in mask (the bit's sense reversed).
constexpr HammingAddressParity Flip(HammingAddressParity a, std::uint32_t mask) {
  const std::uint32_t d = (a.set ^ a.clear) & mask;
  return {a.set ^ d, a.clear ^ d};
}

inline unsigned char Byte(std::uint64_t v) { return static_cast<unsigned char>(v & 0xFF); }

// The Compute256 layout of a 256-byte block's parities.
void Compute256Layout(const HammingAddressParity& a, unsigned char* code) {
  const std::uint64_t lines = Pairs(a, 3, 8);  // bit 2k LP(2k), bit 2k+1 LP(2k+1)
  code[0] = Byte(~(lines >> 8));
  code[1] = Byte(~lines);
  code[2] = Byte(~(Pairs(a, 0, 3) << 2));
}

// HiFFS spare check: bit m of kSpareCode[k] = bit m of code(k), packed per bit m as a mask over
// k: kSpareMask[m] has bit k set when code(k) has bit m set.
constexpr unsigned char kSpareCode[16] = {0x07, 0x13, 0x23, 0x31, 0x25, 0x29, 0x0E, 0x16,
                                          0x26, 0x1A, 0x19, 0x38, 0x32, 0x1C, 0x0D, 0x2C};
constexpr auto kSpareMask = [] {
  std::array<std::uint32_t, 6> m{};
  for (int bit = 0; bit < 6; ++bit) {
    for (int k = 0; k < 16; ++k) m[bit] |= static_cast<std::uint32_t>((kSpareCode[k] >> bit) & 1) << k;
  }
  return m;
}();

inline unsigned Parity32(std::uint32_t x) { return static_cast<unsigned>(std::popcount(x) & 1); }

}  // namespace

const unsigned char kXorParityTable[256] = {
#define P2(n) n, n ^ 1, n ^ 1, n
#define P4(n) P2(n), P2(n ^ 1), P2(n ^ 1), P2(n)
#define P6(n) P4(n), P4(n ^ 1), P4(n ^ 1), P4(n)
    P6(0), P6(1), P6(1), P6(0)
#undef P6
#undef P4
#undef P2
};

std::uint32_t EccFlashFxDcl(const unsigned char* data, unsigned int length) {
  const HammingAddressParity a = HammingParities(data, length);
  const std::uint64_t code = Pairs(a, 0, 3) | Pairs(a, 3, 13) << 6;
  return static_cast<std::uint32_t>(~code);
}

void EccFlashFx41Sector(const unsigned char* sector, unsigned char* ecc) {
  const std::uint32_t e = EccFlashFxDcl(sector, 512);
  ecc[0] = Byte(e >> 14);
  ecc[1] = Byte(e >> 6);
  ecc[2] = Byte(e << 2 | 3);
}

std::uint32_t NANDCalcSwEcc(const unsigned char* data, unsigned long length) {
  const HammingAddressParity a = HammingParities(data, length);
  return (a.set & 0xFFF) | (a.clear & 0xFFF) << 12;
}

void EccBcm5892SectorBytes(std::uint32_t code, unsigned char* out) {
  out[0] = Byte(~code);
  out[1] = Byte(~code >> 8);
  out[2] = Byte(~code >> 16);
}

void EccBcm5892TagBytes(std::uint32_t code, unsigned char* out) {
  out[0] = Byte(~code);
  out[1] = Byte(~code >> 12);
}

void EccMtkGen1Sector(const unsigned char* sector, unsigned char* ecc) {
  const HammingAddressParity a = HammingParities(sector, 512);
  ecc[0] = Byte(a.clear);
  ecc[1] = Byte(a.clear >> 8 & 0x0F);
  ecc[2] = Byte(a.set);
  ecc[3] = Byte(a.set >> 8 & 0x0F);
}

void EccMtkGen2Half(const unsigned char* data, unsigned char* ecc) {
  const HammingAddressParity a = HammingParities(data, 256);
  const std::uint32_t set = ~a.set, clear = ~a.clear;
  ecc[0] = Byte(clear >> 4 & 0x7F);
  ecc[1] = Byte((set >> 8 & 0x07) | (clear & 0x0F) << 4);
  ecc[2] = Byte(set);
}

void EccMtkGen2Chunk8(const unsigned char* data, unsigned char* ecc) {
  const HammingAddressParity a = HammingParities(data, 8);
  ecc[0] = Byte(~a.clear & 0x7F);
  ecc[1] = Byte(~a.set & 0x7F);
}

void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char width) {
  if (width != 1 && width != 2) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "Monahans ECC width %u is neither 1 nor 2", static_cast<unsigned>(width));
    ExcErrorMsg(ERR_OUT_OF_RANGE, static_cast<unsigned short>(__LINE__), kFile, msg);
    return;
  }
  // Stream s is bit s of every bit pair of each byte (the even or the odd bits). Its address
  // drops the bit-number bit 0: stream address bit k is sector address bit k + 1, and bit 2
  // (low or high byte of the word) is the byte index's bit 0, reversed on width 2.
  HammingAddressParity stream[2];
  HammingEvenOddParities(data, 512, stream);
  std::uint64_t e = 0;
  for (int s = 0; s < 2; ++s) {
    HammingAddressParity a{stream[s].set >> 1, stream[s].clear >> 1};
    if (width == 2) a = Flip(a, 1u << 2);
    const std::uint32_t p = (a.clear & 0x7FF) | (a.set & 0x7FF) << 11;
    e |= Spread(p) << s;
  }
  for (int n = 0; n < 6; ++n) ecc[n] = Byte(e >> (8 * n));
}

void Compute256(const unsigned char* data, unsigned char* code) {
  Compute256Layout(HammingParities(data, 256), code);
}

void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc) {
  // Exchanging the bytes of each word reverses byte-index bit 0 (address bit 3).
  for (int h = 0; h < 2; ++h) Compute256Layout(Flip(HammingParities(data + 256 * h, 256), 1u << 3), ecc + 3 * h);
}

void EccHiFfsAdiSector(const unsigned char* sector, unsigned char* ecc, unsigned width) {
  const HammingAddressParity a = HammingParities(sector, 512);
  // Rotating the 12 address bits by 3 (width 1) or 2 puts the pairs of byte 0 at address bits
  // 11..8, of byte 1 at 3..0 and of byte 2 at 7..4.
  const int r = width == 1 ? 3 : 2;
  auto rotate = [r](std::uint32_t v) {
    v &= 0xFFF;
    return ((v << r) | (v >> (12 - r))) & 0xFFF;
  };
  const HammingAddressParity rot{rotate(a.set), rotate(a.clear)};
  const std::uint64_t pairs = ~Pairs(rot, 0, 12);
  ecc[0] = Byte(pairs >> 16);
  ecc[1] = Byte(pairs);
  ecc[2] = Byte(pairs >> 8);
}

void EccHiFfsAdiSpare(const unsigned char* spare, unsigned char* out) {
  const std::uint32_t w = static_cast<std::uint32_t>(spare[0]) | static_cast<std::uint32_t>(spare[1]) << 8 |
                          static_cast<std::uint32_t>(spare[2]) << 16 | static_cast<std::uint32_t>(spare[3]) << 24;
  // Bit j and bit j + 16 of w add the same code, so only their XOR counts.
  const std::uint32_t folded = (w ^ (w >> 16)) & 0xFFFF;
  unsigned b0 = 0;
  for (int bit = 0; bit < 6; ++bit) b0 |= Parity32(folded & kSpareMask[bit]) << bit;
  const unsigned b1 = (Parity32(w & 0xFFFF) ? 0x23u : 0u) ^ (Parity32(w >> 16) ? 0x13u : 0u);
  unsigned ones = 0;
  for (int i = 0; i < 6; ++i) ones += static_cast<unsigned>(std::popcount(static_cast<unsigned>(spare[i])));
  out[0] = Byte(~b0);
  out[1] = Byte(~b1);
  out[2] = Byte(48 - ones);
}

void EccMotorolaSector(const unsigned char* sector, unsigned char* ecc, unsigned width) {
  HammingAddressParity a = HammingParities(sector, 512);
  if (width == 2) a = Flip(a, 1u << 3);  // the word's first byte is its high half
  ecc[0] = Byte(a.clear);
  ecc[1] = Byte(a.set);
  ecc[2] = Byte((a.set >> 8 & 0x0F) << 4 | (a.clear >> 8 & 0x0F));
}

void ECC_GenM(unsigned char* ecc, const unsigned int* words, unsigned char /*width*/) {
  // The words' values in little-endian byte order give the addresses 32w + i directly.
  HammingAddressParity a;
  if constexpr (std::endian::native == std::endian::little && sizeof(unsigned int) == 4) {
    a = HammingParities(reinterpret_cast<const unsigned char*>(words), 512);
  } else {
    unsigned char bytes[512];
    for (int w = 0; w < 128; ++w) {
      for (int q = 0; q < 4; ++q) bytes[4 * w + q] = Byte(words[w] >> (8 * q));
    }
    a = HammingParities(bytes, 512);
  }
  ecc[0] = Byte(~Pairs(a, 4, 4));
  ecc[1] = Byte(~Pairs(a, 8, 4));
  ecc[2] = Byte(~Pairs(a, 0, 4));
}

void EccGenMWordsFromSector(const unsigned char* sector, unsigned int* words) {
  // The bytes of each pair exchanged, then read as little-endian words; built in a local copy
  // that cannot alias the sector, so that the loop runs several words a step.
  std::uint64_t x[64];
  std::memcpy(x, sector, sizeof x);
  for (std::uint64_t& v : x) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);  // little-endian value
    v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
  }
  if constexpr (std::endian::native == std::endian::little && sizeof(unsigned int) == 4) {
    std::memcpy(words, x, sizeof x);
  } else {
    for (int w = 0; w < 64; ++w) {
      words[2 * w] = static_cast<unsigned int>(x[w] & 0xFFFFFFFFu);
      words[2 * w + 1] = static_cast<unsigned int>(x[w] >> 32);
    }
  }
}

void EccGenMSector(const unsigned char* sector, unsigned char* ecc) {
  // Bit j of sector byte o has the word address 8 x (o XOR 1) + j: address bit 3 reversed.
  const HammingAddressParity a = Flip(HammingParities(sector, 512), 1u << 3);
  ecc[0] = Byte(~Pairs(a, 4, 4));
  ecc[1] = Byte(~Pairs(a, 8, 4));
  ecc[2] = Byte(~Pairs(a, 0, 4));
}

void EccPiaSector(const unsigned char* sector, unsigned char* ecc) {
  const HammingAddressParity a = HammingParities(sector, 512);
  ecc[0] = Byte(~Pairs(a, 3, 4));
  ecc[1] = Byte(~Pairs(a, 7, 4));
  ecc[2] = Byte(~(Pairs(a, 11, 1) | Pairs(a, 0, 3) << 2));
  ecc[3] = ((a.set ^ a.clear) & 1) ? 0xA0 : 0xF0;  // T twice
}

void EccMtkWspPage(const unsigned char* page, unsigned char* spare) {
  for (int j = 0; j < 8; ++j) {
    const HammingAddressParity a = HammingParities(page + 256 * j, 256);
    unsigned char* out = spare + 8 + 16 * (j / 2) + 4 * (j % 2);
    out[0] = Byte(a.set);
    out[1] = Byte(a.set >> 8 & 0x07);
    out[2] = Byte(a.clear);
    out[3] = Byte(a.clear >> 8 & 0x07);
  }
}

unsigned EccMtkWspParity(const unsigned char* data, unsigned mask, bool set) {
  if (!std::has_single_bit(mask) || mask > 1024) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "WSP parity mask %u is not a power of two up to 1024", mask);
    ExcErrorMsg(ERR_OUT_OF_RANGE, static_cast<unsigned short>(__LINE__), kFile, msg);
    return 0;
  }
  const HammingAddressParity a = HammingParities(data, 256);
  return ((set ? a.set : a.clear) & mask) ? 1u : 0u;
}

void GenerateECCandCRC_512(const unsigned char* data, unsigned int* ecc, unsigned char* crc) {
  // Reversing each 4-byte group reverses byte-index bits 0 and 1 (address bits 3 and 4).
  const HammingAddressParity a = Flip(HammingParities(data, 512), 3u << 3);
  *ecc = (a.clear & 0xFFF) << 16 | (a.set & 0xFFF);
  *crc = Byte(Crc16Poly8408ReflectedGroups(data, 512, 0xFFFF, true));
}

void EccMeccV1Sector(const unsigned char* sector, unsigned char* ecc) {
  const HammingAddressParity a = HammingParities(sector, 512);
  const std::uint32_t e = a.clear & 0xFFF;
  const std::uint32_t o = a.set & 0xFFF;
  ecc[0] = static_cast<unsigned char>(~(o >> 8));
  ecc[1] = static_cast<unsigned char>(~o);
  ecc[2] = static_cast<unsigned char>(~(e >> 8));
  ecc[3] = static_cast<unsigned char>(~e);
}

EccVoicemate2Bytes EccVoicemate2(const unsigned char* data, std::uint32_t length) {
  const HammingAddressParity a = HammingParities(data, length);
  const bool word = length <= 4;
  EccVoicemate2Bytes e{};
  e.column = Byte(Pairs(a, 0, 3));
  e.low = Byte(Pairs(a, 3, word ? 2 : 4));
  e.middle = word ? 0 : Byte(Pairs(a, 7, 3));
  for (std::uint32_t i = 0; i < length; ++i) e.xor_all ^= data[i];
  return e;
}
