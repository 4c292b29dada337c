// Hamming parities computed a 64-bit word at a time: the XOR of all words gives the column
// parities and the line parities of the byte-in-word address bits a2..a0; the XOR of the words
// whose word index has bit j set gives the line parity of address bit a(j+3).
#include "bbm/ecc/HammingEcc.h"

#include <bit>
#include <cstring>

unsigned char ecc_gen[3];

namespace {

inline std::uint64_t Load64Le(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline unsigned Parity(std::uint64_t x) { return static_cast<unsigned>(__builtin_parityll(x)); }

using Parities = HammingParities;

}  // namespace

HammingParities HammingBlockParities(const unsigned char* data, int words_log2) {
  const int words = 1 << words_log2;
  std::uint64_t total = 0;
  std::uint64_t sel[6] = {0, 0, 0, 0, 0, 0};
  for (int w = 0; w < words; w += 2) {
    // Two words per round: the even one never has word-index bit 0 set.
    const std::uint64_t x0 = Load64Le(data + 8 * w);
    const std::uint64_t x1 = Load64Le(data + 8 * w + 8);
    total ^= x0 ^ x1;
    sel[0] ^= x1;
    const std::uint64_t both = x0 ^ x1;
    for (int j = 1; j < words_log2; ++j) sel[j] ^= both & (0 - static_cast<std::uint64_t>((w >> j) & 1));
  }

  // Byte-in-word address bits: bytes 1,3,5,7 / 2,3,6,7 / 4..7 of a little-endian word.
  static constexpr std::uint64_t kByteBit[3] = {0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull,
                                                0xFFFFFFFF00000000ull};
  Parities p{0, 0, 0};
  for (int k = 0; k < 3; ++k) p.lp_odd |= Parity(total & kByteBit[k]) << k;
  for (int j = 0; j < words_log2; ++j) p.lp_odd |= Parity(sel[j]) << (j + 3);
  const std::uint32_t all_bits = (1u << (words_log2 + 3)) - 1;
  p.lp_even = (p.lp_odd ^ (Parity(total) ? all_bits : 0)) & all_bits;

  std::uint64_t x = total;
  x ^= x >> 32;
  x ^= x >> 16;
  x ^= x >> 8;
  static constexpr unsigned kColumn[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
  for (int m = 0; m < 6; ++m) p.cp |= Parity(x & kColumn[m]) << m;
  return p;
}

namespace {

inline unsigned Bit(std::uint32_t v, int k) { return (v >> k) & 1u; }

// LP(2k) in bit 2k and LP(2k+1) in bit 2k+1 for k = first .. first + 3.
unsigned char LinePairs(const Parities& p, int first) {
  unsigned b = 0;
  for (int i = 0; i < 4; ++i) b |= Bit(p.lp_even, first + i) << (2 * i) | Bit(p.lp_odd, first + i) << (2 * i + 1);
  return static_cast<unsigned char>(b);
}

void Code512(const unsigned char* data, unsigned char* out) {
  const Parities p = HammingBlockParities(data, 6);
  out[0] = LinePairs(p, 0);
  out[1] = LinePairs(p, 4);
  out[2] = static_cast<unsigned char>(p.cp << 2 | Bit(p.lp_odd, 8) << 1 | Bit(p.lp_even, 8));
}

// Gathers the even bits of each 16-bit lane of x into the lane's low byte.
inline std::uint64_t EvenBitsPerLane(std::uint64_t x) {
  x &= 0x5555555555555555ull;
  x = (x | x >> 1) & 0x3333333333333333ull;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
  return x;
}

}  // namespace

void EccGen3(const unsigned char* data, bool invert) {
  Code512(data, ecc_gen);
  if (invert) {
    for (unsigned char& b : ecc_gen) b = static_cast<unsigned char>(~b);
  }
}

void EccGen256(const unsigned char* data, unsigned char* out) {
  const Parities p = HammingBlockParities(data, 5);
  out[0] = LinePairs(p, 0);
  out[1] = LinePairs(p, 4);
  out[2] = static_cast<unsigned char>(p.cp << 2);
}

void EccGen_S(const unsigned char* data, unsigned char* ecc) {
  unsigned char code[3];
  Code512(data, code);
  for (int i = 0; i < 3; ++i) ecc[i] = static_cast<unsigned char>(~code[i]);
}

void make_ecc_512(const unsigned char* data) {
  Code512(data, ecc_gen);
  // Byte 0 carries LP0/LP1 and LP2/LP3 the other way round.
  const unsigned b = ecc_gen[0];
  ecc_gen[0] = static_cast<unsigned char>((b & 0xF0) | (b & 0x05) << 1 | (b & 0x0A) >> 1);
}

void stream_split(const unsigned short* words, unsigned char* s0, unsigned char* s1) {
  // The words are read as bytes (first byte low) so that the host's byte order never shows.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(words);
  for (int i = 0; i < 256; i += 4) {
    const std::uint64_t x = Load64Le(bytes + 2 * i);
    const std::uint64_t even = EvenBitsPerLane(x);
    const std::uint64_t odd = EvenBitsPerLane(x >> 1);
    for (int lane = 0; lane < 4; ++lane) {
      s1[i + lane] = static_cast<unsigned char>(even >> (16 * lane));
      s0[i + lane] = static_cast<unsigned char>(odd >> (16 * lane));
    }
  }
}

void yaffs_ECCCalculate(const unsigned char* s0, const unsigned char* s1, unsigned char* out) {
  // Parity names of bytes 8..13, bit pairs from bit 7 down: LP n as n, CP n as 100 + n, -1 a 0 pair.
  static constexpr int kPairs[6][4] = {
      {8, 6, 4, 2}, {0, 104, 102, 100}, {3, 1, 105, 103}, {101, 14, 12, 10}, {-1, -1, 15, 13}, {11, 9, 7, 5},
  };
  const Parities p0 = HammingBlockParities(s0, 5);
  const Parities p1 = HammingBlockParities(s1, 5);
  auto named = [](const Parities& p, int id) -> unsigned {
    if (id < 0) return 0;
    if (id >= 100) return Bit(p.cp, id - 100);
    return (id & 1) ? Bit(p.lp_odd, id >> 1) : Bit(p.lp_even, id >> 1);
  };
  std::memset(out, 0xFF, 16);
  for (int i = 0; i < 6; ++i) {
    unsigned b = 0;
    for (int pair = 0; pair < 4; ++pair) {
      const int shift = 6 - 2 * pair;
      b |= (named(p0, kPairs[i][pair]) << 1 | named(p1, kPairs[i][pair])) << shift;
    }
    out[8 + i] = static_cast<unsigned char>(b);
  }
}

void EccGen_IMI6B(const unsigned short* words, unsigned char* out) {
  unsigned char s0[256];
  unsigned char s1[256];
  stream_split(words, s0, s1);
  yaffs_ECCCalculate(s0, s1, out);
}
