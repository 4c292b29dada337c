// Checks of V310 pages as the scheme hands them out and as the devices hold them: the target's
// sector layout, and each sector of a page the scheme made a codeword of the 4-bit BCH code.
#pragma once

#include <gtest/gtest.h>

#include <random>

#include "bbm/ecc/BinaryBch.h"
#include "ecc/ecc_decoders.h"
#include "filesystem_mtk/v310_image.h"

namespace v310 {

// The target's sector layout: sector k = main bytes 512 k.. then spare bytes 16 k...
inline Bytes Sectors(const Bytes& p) {
  Bytes out;
  for (int k = 0; k < 4; ++k) {
    out.insert(out.end(), p.begin() + 512 * k, p.begin() + 512 * (k + 1));
    out.insert(out.end(), p.begin() + kMain + 16 * k, p.begin() + kMain + 16 * (k + 1));
  }
  return out;
}

// A made page: the sector layout of `want` (main plus spare as the image orders it) with each
// sector's parity at its spare bytes 8 on; every sector a codeword that corrects 4 bit errors.
inline void ExpectMade(const Bytes& got, const Bytes& want) {
  ASSERT_EQ(got.size(), kPage);
  const Bytes conv = Sectors(want);
  static const ecc_test::BchDecoder dec(13, BCH_POLY_GF13, 4);
  std::mt19937 rng(310);
  for (int k = 0; k < 4; ++k) {
    const std::size_t at = 528 * k;
    // Data and FDM bytes as converted; bits 4-7 of byte 526 and byte 527 kept.
    EXPECT_EQ(Bytes(got.begin() + at, got.begin() + at + 520), Bytes(conv.begin() + at, conv.begin() + at + 520))
        << "sector " << k;
    EXPECT_EQ(got[at + 526] & 0xF0, conv[at + 526] & 0xF0) << "sector " << k;
    EXPECT_EQ(got[at + 527], conv[at + 527]) << "sector " << k;
    const auto msg = ecc_test::StreamBits(&got[at], 520, ecc_test::BitOrder::kLsbFirst);
    auto par = ecc_test::StreamBits(&got[at + 520], 7, ecc_test::BitOrder::kLsbFirst);
    par.resize(52);
    ecc_test::BitPoly c = ecc_test::CodePoly(msg, par, 52, true);
    const ecc_test::BitPoly clean = c;
    ecc_test::FlipRandomBits(c, 4, rng);
    EXPECT_EQ(dec.Decode(c), 4) << "sector " << k;
    EXPECT_EQ(c, clean) << "sector " << k;
  }
}

}  // namespace v310
