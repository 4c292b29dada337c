// Helpers of the GBBM scheme tests: the layout's keys, page bytes as values, an independent
// model of the 3-byte spare ECC.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ecc/ecc_decoders.h"
#include "support/scheme_bench.h"

namespace gbbm {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesAt(const unsigned char* p, std::size_t n) { return p == nullptr ? Bytes{} : Bytes(p, p + n); }

struct Plan {
  std::uint32_t uba = 0;
  std::uint32_t unlocked = 100;
  std::uint32_t rba_start = 1000;
  std::uint32_t rba_size = 24;
};

// The keys of the plan, and the two OS keys the scheme requires.
inline void Keys(bench::SchemeBench& b, const Plan& p) {
  b.Set("UBA area: Start block", p.uba);
  b.Set("Unlocked area: Start block", p.unlocked);
  b.Set("RBA area: Start block", p.rba_start);
  b.Set("RBA area: Number of blocks", p.rba_size);
  b.Set("OS: Start block", 0);
  b.Set("OS: Number of blocks", 4);
}

// 512 main words and 16 spare words on the bus of `width` bits.
inline bench::SchemeGeometry SmallPages(std::uint8_t width) {
  bench::SchemeGeometry g;
  g.page_size = 512;
  g.spare_size = 16;
  g.data_width = width;
  return g;
}
// 1,024 main words and 32 spare words on a 16-bit bus: 2,048 + 64 bytes.
inline bench::SchemeGeometry LargePages16() {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  return g;
}

// The 3-byte code of 512 bytes from the parities' definition: byte 0 LP7..LP0, byte 1
// LP15..LP8, byte 2 CP5..CP0 in bits 7-2, LP17 in bit 1, LP16 in bit 0.
inline Bytes Ecc3Reference(const std::uint8_t* data) {
  const ecc_test::HammingParity p = ecc_test::HammingReference(data, 9);
  Bytes code(3, 0);
  for (int i = 0; i < 8; ++i) {
    code[0] |= static_cast<std::uint8_t>(p.lp[i] << i);
    code[1] |= static_cast<std::uint8_t>(p.lp[8 + i] << i);
  }
  code[2] = static_cast<std::uint8_t>(p.lp[16] | p.lp[17] << 1);
  for (int m = 0; m < 6; ++m) code[2] |= static_cast<std::uint8_t>(p.cp[m] << (m + 2));
  return code;
}
inline std::vector<ecc_test::HammingBit> Ecc3Layout() {
  std::vector<ecc_test::HammingBit> l;
  for (int n = 0; n < 16; ++n) l.push_back({n / 8, n % 8, n});
  l.push_back({2, 0, 16});
  l.push_back({2, 1, 17});
  for (int m = 0; m < 6; ++m) l.push_back({2, m + 2, ecc_test::CP(m)});
  return l;
}

// A 16-bit little-endian value at `off`.
inline std::uint32_t Le16(const Bytes& p, std::size_t off) { return p[off] | std::uint32_t{p[off + 1]} << 8; }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Fill(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

}  // namespace gbbm
