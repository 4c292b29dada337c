// Reference forms of the Pantech H9 system block for the tests: the 16 KB system image built
// from its field table, the eight pages' units turned back into the image, and the unit's
// Reed-Solomon codeword as 10-bit symbols for the decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ecc/ecc_decoders.h"

namespace h9ref {

using Bytes = std::vector<std::uint8_t>;
using Symbols = std::vector<std::uint32_t>;

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The system image with these bad blocks listed per drive (in listing order).
inline Bytes Image(const std::vector<std::uint32_t> (&drives)[3]) {
  Bytes img(16384, 0xFF);
  const char ver[] = "OKNFS_SYS_FAT_100S";
  std::memcpy(img.data(), ver, sizeof ver);
  std::memcpy(img.data() + 15872, ver, sizeof ver);
  Put32(img, 512, 3);
  Put32(img, 516, 13);
  Put32(img, 520, 11);
  Put32(img, 528, 0x00010001);
  Put32(img, 532, 16);
  Put32(img, 536, 6128);
  Put32(img, 692, 0x00010001);
  Put32(img, 696, 6144);
  Put32(img, 700, 10240);
  Put32(img, 856, 0x00010001);
  Put32(img, 860, 16384);
  Put32(img, 864, 16384);
  for (int d = 0; d < 3; ++d) {
    const std::size_t r = 2560 + 2048 * static_cast<std::size_t>(d);
    std::memcpy(img.data() + r, "OKNFS1S0", 8);
    std::memcpy(img.data() + r + 2040, "OKNFS1S0", 8);
    Put32(img, r + 8, static_cast<std::uint32_t>(drives[d].size()));
    for (std::size_t k = 0; k < drives[d].size(); ++k) Put32(img, r + 12 + 4 * k, drives[d][k] * 16);
  }
  return img;
}

// One unit's 10-bit symbols: its 520 stored bytes, each bit-reversed over 10 positions, then
// the six check symbols R0..R5 unpacked from the 8 ECC bytes (4 zero bits, then each symbol
// bit 0 first, bytes filled from bit 7 down).
inline Symbols Codeword(const std::uint8_t* unit) {
  Symbols w;
  for (int k = 0; k < 520; ++k) {
    std::uint32_t s = 0;
    for (int i = 0; i < 8; ++i) s |= static_cast<std::uint32_t>((unit[k] >> i) & 1) << (9 - i);
    w.push_back(s);
  }
  Symbols r(6, 0);
  for (int k = 4; k < 64; ++k) {
    const int bit = (unit[520 + k / 8] >> (7 - k % 8)) & 1;
    r[(k - 4) / 10] |= static_cast<std::uint32_t>(bit) << ((k - 4) % 10);
  }
  w.insert(w.end(), r.begin(), r.end());
  return w;
}

inline const ecc_test::RsField& Gf10() {
  static const ecc_test::RsField f(10, 0x409);
  return f;
}

// The ECC input of one unit from its stored bytes (4-byte groups reversed back).
inline Bytes UnitInput(const std::uint8_t* unit) {
  Bytes in(520);
  for (int g = 0; g < 520; g += 4)
    for (int k = 0; k < 4; ++k) in[g + k] = unit[g + 3 - k];
  return in;
}

// The image from the eight pages of 2,112 bytes: each unit's sector; bytes 2,000..2,003 of
// pages 0 and 1 from unit 0's extra bytes (unit 3 holds 0xFF there). Checks the layout's
// fixed bytes and that every unit is a codeword.
inline Bytes ImageFromPages(const std::uint8_t* pages) {
  Bytes img(16384);
  for (int p = 0; p < 8; ++p) {
    Bytes extra;
    for (int u = 0; u < 4; ++u) {
      const std::uint8_t* unit = pages + 2112 * p + 528 * u;
      Symbols w = Codeword(unit);
      EXPECT_EQ(ecc_test::RsDecode(Gf10(), w, 6, 0), 0) << p << " " << u;
      const Bytes in = UnitInput(unit);
      std::memcpy(img.data() + 2048 * p + 512 * u, in.data(), 512);
      if (p < 2 && u == 0) {
        extra.assign(in.begin() + 512, in.begin() + 516);
        EXPECT_EQ(Bytes(in.begin() + 516, in.end()), Bytes(4, 0xFF));
        continue;
      }
      if (p < 2 && u == 3) {
        EXPECT_EQ(Bytes(in.begin() + 464, in.begin() + 468), Bytes(4, 0xFF)) << p;
      }
      EXPECT_EQ(Bytes(in.begin() + 512, in.end()), Bytes(8, 0xFF)) << p << " " << u;
    }
    if (p < 2) std::memcpy(img.data() + 2048 * p + 2000, extra.data(), 4);
  }
  return img;
}

}  // namespace h9ref
