// Hamming parities computed a 64-bit word at a time: the XOR of all words gives the column
// parities and the line parities of the byte-in-word address bits a2..a0; the XOR of the words
// whose word index has bit j set gives the line parity of address bit a(j+3). The codes below
// are layouts of the core's parities.
#include "bbm/ecc/HammingEcc.h"

#include <array>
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

// Sums of the 2^N words at p, whose first word index is a multiple of 2^N: returns their XOR
// and adds to odd[j] (j < N) the XOR of those whose index has bit j set. The halves are summed
// as a tree, two XORs a word, so that independent loads and XORs overlap.
template <int N>
[[gnu::always_inline]] inline std::uint64_t TreeSums(const unsigned char* p, std::uint64_t* odd) {
  if constexpr (N == 0) {
    return Load64Le(p);
  } else {
    const std::uint64_t lo = TreeSums<N - 1>(p, odd);
    const std::uint64_t hi = TreeSums<N - 1>(p + (std::size_t{8} << (N - 1)), odd);
    odd[N - 1] ^= hi;
    return lo ^ hi;
  }
}

// The same tree two words at a time (lane 0 the even word, lane 1 the odd one): the 512-byte
// block of most codes takes half the instructions. Little-endian hosts only.
using Pair64 = std::uint64_t __attribute__((vector_size(16)));

template <int N>
[[gnu::always_inline]] inline Pair64 TreePairs(const unsigned char* p, Pair64* odd) {
  if constexpr (N == 0) {
    Pair64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    const Pair64 lo = TreePairs<N - 1>(p, odd);
    const Pair64 hi = TreePairs<N - 1>(p + (std::size_t{16} << (N - 1)), odd);
    odd[N - 1] ^= hi;
    return lo ^ hi;
  }
}

// Per byte value v: bit 0 the parity of v & 0xAA, bit 1 of v & 0xCC, bit 2 of v & 0xF0, bit 3
// the parity of v (the set-side parities of the three bit-number bits, and the total).
constexpr auto kHalfParity = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    t[v] = static_cast<std::uint8_t>(std::popcount(v & 0xAAu) % 2 | (std::popcount(v & 0xCCu) % 2) << 1 |
                                     (std::popcount(v & 0xF0u) % 2) << 2 | (std::popcount(v) % 2) << 3);
  }
  return t;
}();

constexpr int kIndexBits = static_cast<int>(sizeof(HammingWordSums::odd) / sizeof(std::uint64_t));

// Adds the sum t of the 2^n words from word index base to the index bits j >= n of base.
inline void AddBlock(HammingWordSums& s, std::uint64_t t, std::size_t base, int n) {
  s.total ^= t;
  for (std::size_t b = base >> n; b != 0 && n < kIndexBits; b >>= 1, ++n) {
    if (b & 1) s.odd[n] ^= t;
  }
}

// Sums of 2^N words (N <= 6) at p into their XOR and odd[0..N-1], with the accumulators held
// locally so that they stay in registers.
template <int N>
[[gnu::always_inline]] inline std::uint64_t BlockSums(const unsigned char* p, std::uint64_t* odd) {
  if constexpr (N == 0) {
    return Load64Le(p);
  } else if constexpr (std::endian::native == std::endian::little) {
    Pair64 pair_odd[N > 1 ? N - 1 : 1] = {};
    const Pair64 t = TreePairs<N - 1>(p, pair_odd);
    odd[0] ^= t[1];
    for (int j = 0; j + 1 < N; ++j) odd[j + 1] ^= pair_odd[j][0] ^ pair_odd[j][1];
    return t[0] ^ t[1];
  } else {
    std::uint64_t local[N] = {};
    const std::uint64_t t = TreeSums<N>(p, local);
    for (int j = 0; j < N; ++j) odd[j] ^= local[j];
    return t;
  }
}

template <int N>
inline void SumBlockIfSet(const unsigned char* data, std::size_t words, std::size_t& w, HammingWordSums& s) {
  if ((words - w) & (std::size_t{1} << N)) {
    AddBlock(s, BlockSums<N>(data + 8 * w, s.odd), w, N);
    w += std::size_t{1} << N;
  }
}

// Parities by address bit from a block's total and its first n word-index sums.
[[gnu::always_inline]] inline HammingAddressParity ParitiesFrom(std::uint64_t total, const std::uint64_t* odd, int n,
                                                                std::uint64_t lane_mask) {
  const std::uint64_t t = total & lane_mask;
  // Bit-number bits from the XOR of all bytes of t, byte-in-word bits from the parities of its
  // byte lanes (gathered into one byte, bit j for lane j), the rest from the word-index sums.
  std::uint64_t c = t ^ (t >> 32);
  c ^= c >> 16;
  c ^= c >> 8;
  std::uint64_t lanes = t ^ (t >> 4);
  lanes ^= lanes >> 2;
  lanes ^= lanes >> 1;
  lanes = ((lanes & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
  const unsigned lane_bits = kHalfParity[lanes];
  std::uint32_t set = (kHalfParity[c & 0xFF] & 7u) | (lane_bits & 7u) << 3;
  for (int j = 0; j < n; ++j) set |= Parity(odd[j] & lane_mask) << (6 + j);
  return {set, set ^ ((lane_bits & 8u) ? ~std::uint32_t{0} : 0)};
}

// Per byte j of x: bit 8j = parity of the byte's even bits, bit 8j + 1 of its odd bits.
inline std::uint64_t EvenOddPerByte(std::uint64_t x) {
  x ^= (x >> 2) & 0x3F3F3F3F3F3F3F3Full;
  x ^= (x >> 4) & 0x0F0F0F0F0F0F0F0Full;
  return x;
}

// Bit 8j of x for j = 0..7, gathered into bits 0..7.
inline unsigned GatherBytes(std::uint64_t x) {
  return static_cast<unsigned>(((x & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

inline std::uint64_t FoldToByte(std::uint64_t x) {
  x ^= x >> 32;
  x ^= x >> 16;
  x ^= x >> 8;
  return x & 0xFF;
}

// ParitiesFrom for the even-bit and the odd-bit stream at once: every sum is folded to one byte
// once (the stream masks repeat in every byte), and the folded bytes of eight sums are split
// into their two stream parities together.
[[gnu::always_inline]] inline void EvenOddFrom(std::uint64_t total, const std::uint64_t* odd, int n,
                                               HammingAddressParity* out) {
  std::uint32_t lines[2] = {0, 0};
  for (int g = 0; g < n; g += 8) {
    std::uint64_t packed = 0;
    for (int j = g; j < n && j < g + 8; ++j) packed |= FoldToByte(odd[j]) << (8 * (j - g));
    const std::uint64_t eo = EvenOddPerByte(packed);
    lines[0] |= GatherBytes(eo) << g;
    lines[1] |= GatherBytes(eo >> 1) << g;
  }
  const std::uint64_t eo = EvenOddPerByte(total);
  const unsigned lane_bits[2] = {kHalfParity[GatherBytes(eo)], kHalfParity[GatherBytes(eo >> 1)]};
  const unsigned column = static_cast<unsigned>(FoldToByte(total));
  for (int s = 0; s < 2; ++s) {
    const std::uint32_t set = (kHalfParity[column & (s == 0 ? 0x55u : 0xAAu)] & 7u) | (lane_bits[s] & 7u) << 3 |
                              lines[s] << 6;
    out[s] = {set, set ^ ((lane_bits[s] & 8u) ? ~std::uint32_t{0} : 0)};
  }
}

template <int N>
HammingAddressParity FixedParities(const unsigned char* data) {
  std::uint64_t odd[N > 0 ? N : 1] = {};
  const std::uint64_t t = BlockSums<N>(data, odd);
  return ParitiesFrom(t, odd, N, ~std::uint64_t{0});
}

// Bit i of x (i < 8) moved to bit 2i.
[[gnu::always_inline]] inline std::uint32_t Spread8(std::uint32_t x) {
  x &= 0xFF;
  x = (x | x << 4) & 0x0F0F;
  x = (x | x << 2) & 0x3333;
  x = (x | x << 1) & 0x5555;
  return x;
}

// The EccGen3 layout of a block's parities: byte 0 LP7..LP0, byte 1 LP15..LP8, byte 2
// CP5..CP0 and, with line_pairs 9, LP17 LP16. Line pairs beyond line_pairs are 0.
[[gnu::always_inline]] inline void Code3From(const HammingAddressParity& a, int line_pairs, unsigned char* out) {
  std::uint32_t lines = Spread8(a.clear >> 3) | Spread8(a.set >> 3) << 1;
  if (line_pairs < 8) lines &= (1u << (2 * line_pairs)) - 1;
  const std::uint32_t columns = Spread8(a.clear & 7u) | Spread8(a.set & 7u) << 1;
  const std::uint32_t top = line_pairs > 8 ? ((a.set >> 11) & 1u) << 1 | ((a.clear >> 11) & 1u) : 0;
  out[0] = static_cast<unsigned char>(lines);
  out[1] = static_cast<unsigned char>(lines >> 8);
  out[2] = static_cast<unsigned char>(columns << 2 | top);
}

void Code512(const unsigned char* data, unsigned char* out) { Code3From(FixedParities<6>(data), 9, out); }

// Gathers the even bits of each 16-bit lane of x into the lane's low byte.
inline std::uint64_t EvenBitsPerLane(std::uint64_t x) {
  x &= 0x5555555555555555ull;
  x = (x | x >> 1) & 0x3333333333333333ull;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
  return x;
}

}  // namespace

void HammingWordSumsGet(const unsigned char* data, std::size_t bytes, HammingWordSums& sums) {
  if (bytes == 512) {  // the usual sector, unrolled
    std::uint64_t odd[6] = {};
    sums.total = BlockSums<6>(data, odd);
    for (int j = 0; j < kIndexBits; ++j) sums.odd[j] = j < 6 ? odd[j] : 0;
    sums.index_bits = 6;
    return;
  }
  // Summed in a local copy: the caller's record could alias the data, which would keep the
  // sums out of registers.
  HammingWordSums s;
  s.total = 0;
  for (std::uint64_t& o : s.odd) o = 0;
  const std::size_t words = bytes / 8;
  std::size_t w = 0;
  for (; words - w >= 64; w += 64) AddBlock(s, BlockSums<6>(data + 8 * w, s.odd), w, 6);
  // The rest in aligned blocks of 32, 16, ..., 1 words, then a zero-padded last word.
  SumBlockIfSet<5>(data, words, w, s);
  SumBlockIfSet<4>(data, words, w, s);
  SumBlockIfSet<3>(data, words, w, s);
  SumBlockIfSet<2>(data, words, w, s);
  SumBlockIfSet<1>(data, words, w, s);
  SumBlockIfSet<0>(data, words, w, s);
  std::size_t all_words = words;
  if (bytes % 8 != 0) {
    unsigned char last[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(last, data + 8 * words, bytes % 8);
    AddBlock(s, Load64Le(last), words, 0);
    ++all_words;
  }
  const int bits = all_words <= 1 ? 0 : static_cast<int>(std::bit_width(all_words - 1));
  s.index_bits = bits < kIndexBits ? bits : kIndexBits;
  sums = s;
}

HammingAddressParity HammingAddressParityGet(const HammingWordSums& sums, std::uint64_t lane_mask) {
  return ParitiesFrom(sums.total, sums.odd, sums.index_bits, lane_mask);
}

HammingAddressParity HammingParities(const unsigned char* data, std::size_t bytes) {
  // The block sizes of the codes, summed with their loops unrolled.
  switch (bytes) {
    case 512: return FixedParities<6>(data);
    case 256: return FixedParities<5>(data);
    case 8: return FixedParities<0>(data);
    default: break;
  }
  HammingWordSums sums;
  HammingWordSumsGet(data, bytes, sums);
  return HammingAddressParityGet(sums);
}

void HammingEvenOddParities(const unsigned char* data, std::size_t bytes, HammingAddressParity out[2]) {
  if (bytes == 512) {
    std::uint64_t odd[6] = {};
    const std::uint64_t t = BlockSums<6>(data, odd);
    EvenOddFrom(t, odd, 6, out);
    return;
  }
  HammingWordSums sums;
  HammingWordSumsGet(data, bytes, sums);
  EvenOddFrom(sums.total, sums.odd, sums.index_bits, out);
}

void EccGen3(const unsigned char* data, bool invert) {
  Code512(data, ecc_gen);
  if (invert) {
    for (unsigned char& b : ecc_gen) b = static_cast<unsigned char>(~b);
  }
}

void EccGen256(const unsigned char* data, unsigned char* out) { Code3From(FixedParities<5>(data), 8, out); }

bool EccGenSized(const unsigned char* data, std::uint32_t size, unsigned char* out) {
  switch (size) {
    case 128: Code3From(FixedParities<4>(data), 7, out); return true;
    case 256: Code3From(FixedParities<5>(data), 8, out); return true;
    case 512: Code3From(FixedParities<6>(data), 9, out); return true;
    default: return false;
  }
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

namespace {

// Bytes 8..13 of the two-stream spare image from the parities of the streams, with every other
// byte 0xFF.
void YaffsLayout(const HammingAddressParity& a0, const HammingAddressParity& a1, unsigned char* out) {
  // Bit pairs from bit 7 down: LP n as n, CP n as 16 + n, -1 a 0 pair.
  static constexpr int kPairs[6][4] = {
      {8, 6, 4, 2}, {0, 20, 18, 16}, {3, 1, 21, 19}, {17, 14, 12, 10}, {-1, -1, 15, 13}, {11, 9, 7, 5},
  };
  // Per stream: LP0..LP15 in bits 0..15, CP0..CP5 in bits 16..21.
  auto named = [](const HammingAddressParity& a) {
    return (Spread8(a.clear >> 3) | Spread8(a.set >> 3) << 1) | (Spread8(a.clear & 7u) | Spread8(a.set & 7u) << 1) << 16;
  };
  const std::uint32_t v0 = named(a0);
  const std::uint32_t v1 = named(a1);
  std::memset(out, 0xFF, 16);
#pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) {
    unsigned b = 0;
#pragma GCC unroll 4
    for (int pair = 0; pair < 4; ++pair) {
      const int id = kPairs[i][pair];
      if (id < 0) continue;
      b |= (((v0 >> id) & 1u) << 1 | ((v1 >> id) & 1u)) << (6 - 2 * pair);
    }
    out[8 + i] = static_cast<unsigned char>(b);
  }
}

}  // namespace

void yaffs_ECCCalculate(const unsigned char* s0, const unsigned char* s1, unsigned char* out) {
  YaffsLayout(FixedParities<5>(s0), FixedParities<5>(s1), out);
}

void EccGen_IMI6B(const unsigned short* words, unsigned char* out) {
  // The streams straight from the words, read as bytes (first byte low): bit 2k + 1 of word i
  // (s0) and bit 2k (s1) sit at bit address 16 i + 2k + 1 and 16 i + 2k of the byte block, and
  // at 8 i + k of their stream, so a stream's address bit j is the block's address bit j + 1 over
  // the odd or the even bits of every byte.
  HammingAddressParity p[2];
  HammingEvenOddParities(reinterpret_cast<const unsigned char*>(words), 512, p);
  const HammingAddressParity odd = {p[1].set >> 1, p[1].clear >> 1};
  const HammingAddressParity even = {p[0].set >> 1, p[0].clear >> 1};
  YaffsLayout(odd, even, out);
}

// ---------------------------------------------------------------------------------------------
// i.MX NFC codes

namespace {

// The complemented line parities LP0..LP(2 * index_bits - 1) (LP(2k) in bit 2k) and column
// parities CP0..CP5 of a block.
struct NfcParities {
  std::uint32_t lines;
  std::uint32_t columns;
};

NfcParities NfcParitiesOf(const unsigned char* data, std::size_t bytes, int index_bits) {
  const HammingAddressParity a = HammingParities(data, bytes);
  NfcParities p{0, 0};
  // Address bits 0..2 are the bit number in the byte (CP pairs), 3.. the byte index (LP pairs).
  for (int m = 0; m < 3; ++m) p.columns |= ((a.clear >> m) & 1u) << (2 * m) | ((a.set >> m) & 1u) << (2 * m + 1);
  for (int k = 0; k < index_bits; ++k)
    p.lines |= ((a.clear >> (3 + k)) & 1u) << (2 * k) | ((a.set >> (3 + k)) & 1u) << (2 * k + 1);
  p.lines ^= (std::uint32_t{1} << (2 * index_bits)) - 1;
  p.columns ^= 0x3Fu;
  return p;
}

}  // namespace

void parity_code(unsigned char c, int* out) {
  out[8] = 0;
  for (int i = 0; i < 8; ++i) {
    out[i] = (c >> i) & 1;
    out[8] ^= out[i];
  }
}

int make_ecc_512byte(const unsigned char* data) {
  const NfcParities p = NfcParitiesOf(data, 512, 9);
  return static_cast<int>((p.lines >> 2) | p.columns << 16 | (p.lines & 0x3u) << 22);
}

int make_ecc_3byte(const unsigned char* data) {
  const NfcParities p = NfcParitiesOf(data, 3, 2);
  return static_cast<int>((p.lines >> 2) | p.columns << 2 | (p.lines & 0x3u) << 8);
}
