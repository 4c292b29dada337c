// The i.MX51 controller's BCH codes: t = 8 over 524 bytes (14 parity bytes) and t = 4 over
// 520 bytes (8), over GF(2^13). Known answers for erased sectors and the fill bits, the parity
// against a plain shift register over the generator, and the test decoder, fed the stored bytes
// with the controller's bit order undone, correcting up to t errors anywhere in the sector.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/skip/BBMgr_Skip_MX51.h"
#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"
#include "skip_imx51/imx51_util.h"

namespace {

using imx51test::Bytes;

struct Code {
  const char* name;
  int t;
  std::size_t msg_bytes;
  std::size_t parity_bytes;
  void (*encode)(const unsigned char*, unsigned char*);
};

const Code kCodes[] = {
    {"t8", 8, 524, 14, BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE},
    {"t4", 4, 520, 8, BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE},
};

Bytes Encode(const Code& c, const Bytes& msg) {
  Bytes parity(16, 0x5A);
  c.encode(msg.data(), parity.data());
  return parity;
}

TEST(Imx51Bch, ErasedSectorHasErasedParity) {
  for (const Code& c : kCodes) {
    SCOPED_TRACE(c.name);
    const Bytes parity = Encode(c, Bytes(c.msg_bytes, 0xFF));
    EXPECT_EQ(Bytes(parity.begin(), parity.begin() + static_cast<long>(c.parity_bytes)), Bytes(c.parity_bytes, 0xFF));
  }
  // The t = 8 encoder writes two zero bytes behind its 14; the t = 4 encoder writes 8 only.
  const Bytes p8 = Encode(kCodes[0], Bytes(524, 0xFF));
  EXPECT_EQ(p8[14], 0);
  EXPECT_EQ(p8[15], 0);
  const Bytes p4 = Encode(kCodes[1], Bytes(520, 0xFF));
  EXPECT_EQ(p4[8], 0x5A);
}

TEST(Imx51Bch, FillBitsAreInvertedZeros) {
  std::mt19937 rng(51);
  for (int round = 0; round < 20; ++round) {
    const Bytes p8 = Encode(kCodes[0], ecc_test::RandomBytes(524, rng));
    EXPECT_EQ(p8[12], 0xFF);  // the 8 fill bits of the last halfword
    const Bytes p4 = Encode(kCodes[1], ecc_test::RandomBytes(520, rng));
    EXPECT_EQ(p4[6], 0xFF);
    EXPECT_EQ(p4[7] & 0x0F, 0x0F);  // x^3..x^0 in bits 7..4, fill below
  }
}

// The parity is the remainder of a plain register over the generator of the table, fed the
// message bit by bit in the controller's order.
TEST(Imx51Bch, ParityIsTheGeneratorRemainder) {
  std::mt19937 rng(511);
  for (const Code& c : kCodes) {
    SCOPED_TRACE(c.name);
    const char* text = genpol_table13[c.t / 2 - 1];
    ecc_test::BitPoly gen;
    for (const char* q = text; *q != '\0'; ++q) gen.push_back(static_cast<std::uint8_t>(*q - '0'));
    ASSERT_EQ(gen.size(), static_cast<std::size_t>(13 * c.t + 1));
    for (int round = 0; round < 5; ++round) {
      const Bytes msg = ecc_test::RandomBytes(c.msg_bytes, rng);
      const ecc_test::BitPoly rem = ecc_test::ReferenceRemainder(imx51test::InvertedStream(msg.data(), msg.size()), gen);
      const Bytes parity = Encode(c, msg);
      auto stored = imx51test::InvertedStream(parity.data(), c.parity_bytes);
      for (int k = 0; k < 13 * c.t; ++k) ASSERT_EQ(stored[static_cast<std::size_t>(k)], rem[13 * c.t - 1 - k]) << k;
    }
  }
}

TEST(Imx51Bch, DecoderCorrectsUpToTErrors) {
  std::mt19937 rng(5111);
  for (const Code& c : kCodes) {
    SCOPED_TRACE(c.name);
    const int d = 13 * c.t;
    const ecc_test::BchDecoder dec(13, BCH_POLY_GF13, c.t);
    for (int errors = 0; errors <= c.t; ++errors) {
      for (int round = 0; round < 6; ++round) {
        const Bytes msg = ecc_test::RandomBytes(c.msg_bytes, rng);
        const Bytes parity = Encode(c, msg);
        const ecc_test::BitPoly sent = imx51test::SectorPoly(msg.data(), msg.size(), parity.data(), c.parity_bytes, d);
        ecc_test::BitPoly got = sent;
        ecc_test::FlipRandomBits(got, errors, rng);
        ASSERT_EQ(dec.Decode(got), errors) << errors << " errors";
        ASSERT_EQ(got, sent);
      }
    }
  }
}

}  // namespace
