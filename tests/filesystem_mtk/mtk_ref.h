// Test-side models of the MTK family's page codes: where each Hamming parity sits in the
// stored code, so that a page built by a scheme can be checked by the reference decoder, and
// the spare word sum.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "ecc/ecc_decoders.h"

namespace mtkref {

using Bytes = std::vector<std::uint8_t>;
using ecc_test::CP;
using ecc_test::HammingBit;

inline int ClearName(int address_bit) { return address_bit < 3 ? CP(2 * address_bit) : 2 * (address_bit - 3); }
inline int SetName(int address_bit) { return address_bit < 3 ? CP(2 * address_bit + 1) : 2 * (address_bit - 3) + 1; }

// GetECCVal: bytes 0-1 the clear parities CP0 CP2 CP4 LP0 .. LP16, bytes 2-3 the set ones.
inline std::vector<HammingBit> Gen1Layout() {
  std::vector<HammingBit> l;
  for (int k = 0; k < 12; ++k) {
    l.push_back({k / 8, k % 8, ClearName(k)});
    l.push_back({2 + k / 8, k % 8, SetName(k)});
  }
  return l;
}

// make_ecc_256_ECC2 (stored complemented).
inline std::vector<HammingBit> Gen2HalfLayout() {
  std::vector<HammingBit> l;
  for (int k = 1; k <= 7; ++k) l.push_back({0, k - 1, 2 * k});
  for (int k = 5; k <= 7; ++k) l.push_back({1, k - 5, 2 * k + 1});
  l.push_back({1, 4, CP(0)});
  l.push_back({1, 5, CP(2)});
  l.push_back({1, 6, CP(4)});
  l.push_back({1, 7, 0});
  l.push_back({2, 0, CP(1)});
  l.push_back({2, 1, CP(3)});
  l.push_back({2, 2, CP(5)});
  for (int k = 0; k <= 4; ++k) l.push_back({2, 3 + k, 2 * k + 1});
  return l;
}

// make_ecc_8_ECC2 over 16 bytes (8 data bytes and 8 zero bytes), stored complemented.
inline std::vector<HammingBit> Gen2Chunk8Layout() {
  std::vector<HammingBit> l;
  for (int half = 0; half < 2; ++half) {
    for (int m = 0; m < 3; ++m) l.push_back({half, m, CP(2 * m + half)});
    for (int k = 0; k < 4; ++k) l.push_back({half, 3 + k, 2 * k + half});
  }
  return l;
}

struct Code {
  int a_bits;  // the block is 2^a_bits bytes
  bool inverted;
  std::vector<HammingBit> layout;
};
inline Code Gen1() { return {9, false, Gen1Layout()}; }
inline Code Gen2Half() { return {8, true, Gen2HalfLayout()}; }
inline Code Gen2Chunk8() { return {4, true, Gen2Chunk8Layout()}; }

// Checks a stored code against its block: clean, then every single-bit error of a sample of
// data bits is corrected at its place. `block` holds 2^a_bits bytes (zero-padded by the caller).
inline ::testing::AssertionResult CorrectsSingleBits(const Code& c, const Bytes& block, const std::uint8_t* code) {
  const ecc_test::HammingParity stored = ecc_test::ParityFromCode(code, c.layout, c.a_bits, c.inverted);
  const auto clean = ecc_test::HammingCheck(stored, ecc_test::HammingReference(block.data(), c.a_bits));
  if (clean.result != ecc_test::HammingResult::kNoError) return ::testing::AssertionFailure() << "code does not match";
  const std::size_t n = block.size();
  for (std::size_t byte : {std::size_t{0}, std::size_t{1}, n / 3, n / 2 + 5, n - 1}) {
    for (int bit : {0, 3, 7}) {
      Bytes bad = block;
      bad[byte] ^= static_cast<std::uint8_t>(1u << bit);
      const auto o = ecc_test::HammingCheck(stored, ecc_test::HammingReference(bad.data(), c.a_bits));
      if (o.result != ecc_test::HammingResult::kCorrected || o.byte != byte || o.bit != bit)
        return ::testing::AssertionFailure() << "bit " << bit << " of byte " << byte << " not corrected";
    }
  }
  return ::testing::AssertionSuccess();
}

// The sum of the little-endian 16-bit words 0 .. words - 1 of spare, low 16 bits.
inline std::uint16_t WordSum(const std::uint8_t* spare, std::size_t words) {
  std::uint32_t s = 0;
  for (std::size_t w = 0; w < words; ++w) s += spare[2 * w] | spare[2 * w + 1] << 8;
  return static_cast<std::uint16_t>(s);
}

}  // namespace mtkref
