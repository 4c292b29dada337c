// The ICERA page codes and header checksum: known answers, a decoder that locates every single
// bit error of the 16-bit code, and the 4-bit BCH code against a bit-serial register and the
// reference decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/table/BBMgr_ICERA.h"
#include "bbm/table/BBMgr_ICERA_4bitECC.h"
#include "ecc/ecc_decoders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- the 16-bit code ----

struct Code16Case {
  const char* name;
  Bytes fragment;
  std::uint16_t ecc;
};

Bytes With(std::size_t at, std::uint8_t v, std::uint8_t fill = 0x00) {
  Bytes b(528, fill);
  b[at] = v;
  return b;
}

TEST(IceraCode16, KnownAnswers) {
  const Code16Case cases[] = {
      {"zeros", Bytes(528, 0x00), 0x0000}, {"ones", Bytes(528, 0xFF), 0x0000},
      {"01 at 0", With(0, 0x01), 0x000D},  {"01 at 5", With(5, 0x01), 0x005D},
      {"80 at 527", With(527, 0x80), 0x20F3},
  };
  for (const Code16Case& c : cases)
    EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(c.fragment.data(), 528), c.ecc) << c.name;
}

// The code's syndrome (stored XOR recomputed) names the flipped bit: its upper 12 bits are the
// byte offset, its check bits the column of the bit number.
TEST(IceraCode16, DecoderLocatesEverySingleBitError) {
  // Check-bit pattern of a single flipped bit k of the XOR of all bytes.
  auto column = [](int k) {
    Bytes one(528, 0);
    one[0] = static_cast<std::uint8_t>(1u << k);
    return BBMgr_ICERA::mphalnand_ECCCalculate(one.data(), 528) & 0xF;
  };
  int columns[8];
  for (int k = 0; k < 8; ++k) columns[k] = column(k);
  std::mt19937 rng(47);
  const Bytes data = ecc_test::RandomBytes(528, rng);
  const std::uint16_t stored = BBMgr_ICERA::mphalnand_ECCCalculate(data.data(), 528);
  for (std::size_t j = 0; j < 528; ++j) {
    for (int k = 0; k < 8; ++k) {
      Bytes bad = data;
      bad[j] ^= static_cast<std::uint8_t>(1u << k);
      const unsigned syn = stored ^ BBMgr_ICERA::mphalnand_ECCCalculate(bad.data(), 528);
      int bit = -1;
      for (int c = 0; c < 8; ++c)
        if (columns[c] == static_cast<int>(syn & 0xF)) bit = bit < 0 ? c : 99;
      ASSERT_EQ(syn >> 4, j) << j << " " << k;
      ASSERT_EQ(bit, k) << j << " " << k;
    }
  }
}

TEST(IceraChecksum, KnownAnswers) {
  Bytes header(60, 0);
  EXPECT_EQ(IceraScheme::CalculateChecksumI4(header.data() + 4, 56), 0xFFFFFFFFu);
  header[16] = 0x00;
  header[17] = 0x04;  // 1,024, least significant byte first
  EXPECT_EQ(IceraScheme::CalculateChecksumI4(header.data() + 4, 56), 0xFFFFFFFBu);
  // The fourth byte of a word takes no part; the sum folds its carries back.
  header[19] = 0x77;
  EXPECT_EQ(IceraScheme::CalculateChecksumI4(header.data() + 4, 56), 0xFFFFFFFBu);
  Bytes ff(56, 0xFF);
  // Each word adds 0xFFFF00 + 0xFF; the carries fold back into the low 16 bits.
  std::uint32_t sum = 0;
  for (int w = 0; w < 14; ++w) sum += 0xFFFFFF;
  while (sum >> 16) sum = (sum & 0xFFFF) | (sum >> 16);
  EXPECT_EQ(IceraScheme::CalculateChecksumI4(ff.data(), 56), ~sum);
}

// ---- the 4-bit code ----

constexpr std::uint32_t kGf13Icera = 0x25AF;  // x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1

// The register as written for the code: 64 bits, one message bit a step, bits of each byte
// from bit 0 up.
Bytes SerialParity(const std::uint8_t* d, std::size_t bytes, std::size_t bits_max = SIZE_MAX) {
  std::uint64_t r = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    for (int k = 0; k < 8 && n < bits_max; ++k, ++n) {
      const std::uint64_t fb = ((d[i] >> k) & 1u) ^ (r & 1u);
      r >>= 1;
      if (fb != 0) r ^= 0x000974798D860000ull;
    }
  }
  r &= (std::uint64_t{1} << 52) - 1;
  Bytes out(8);
  for (int k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(r >> (8 * k));
  return out;
}

Bytes Parity(const Bytes& d) {
  std::uint32_t p[2];
  BBMgr_ICERA_4bitECC::CalculateParity(d.data(), static_cast<std::uint32_t>(d.size()), p);
  Bytes out(8);
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<std::uint8_t>(p[0] >> (8 * k));
    out[4 + k] = static_cast<std::uint8_t>(p[1] >> (8 * k));
  }
  return out;
}

TEST(IceraCode4Bit, KnownAnswers) {
  const struct {
    const char* name;
    Bytes fragment;
    Bytes parity;
  } cases[] = {
      {"zeros", Bytes(528, 0x00), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"last byte's top bit", With(527, 0x80), {0x00, 0x00, 0x86, 0x8D, 0x79, 0x74, 0x09, 0x00}},
      {"528 x FF", Bytes(528, 0xFF), {0xF8, 0x1F, 0x48, 0x9E, 0xF8, 0x77, 0x0C, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parity(c.fragment), c.parity) << c.name;
    EXPECT_EQ(SerialParity(c.fragment.data(), c.fragment.size()), c.parity) << c.name;
  }
}

TEST(IceraCode4Bit, MatchesTheBitSerialRegister) {
  std::mt19937 rng(240);
  for (std::size_t len : {520u, 528u, 4u, 100u, 1016u}) {
    const Bytes d = ecc_test::RandomBytes(len, rng);
    EXPECT_EQ(Parity(d), SerialParity(d.data(), d.size())) << len;
  }
  // A last partial word runs as whole: the bytes behind the length count as 00.
  for (std::size_t len : {1u, 527u}) {
    Bytes d = ecc_test::RandomBytes(len, rng);
    const Bytes p = Parity(d);
    d.resize((len + 3) / 4 * 4, 0x00);
    EXPECT_EQ(p, SerialParity(d.data(), d.size())) << len;
  }
  // The message is cut at 8,139 bits: 1,017 bytes and three bits of the next.
  for (std::size_t len : {1018u, 1100u}) {
    Bytes d = ecc_test::RandomBytes(len, rng);
    const Bytes p = Parity(d);
    EXPECT_EQ(p, SerialParity(d.data(), d.size(), 8139)) << len;
    d[1017] ^= 0xF8;  // bits past the limit
    for (std::size_t i = 1018; i < len; ++i) d[i] ^= 0x5A;
    EXPECT_EQ(Parity(d), p) << len;
  }
}

TEST(IceraCode4Bit, GeneratorIsTheProductOfTheMinimalPolynomials) {
  // The primitive polynomial's t = 4 code and the generator given for the layout.
  const BinaryBch fromField(13, kGf13Icera, 4);
  ASSERT_TRUE(fromField.IsValid());
  EXPECT_EQ(fromField.GeneratorTextGet(), BBMgr_ICERA_4bitECC::Code().GeneratorTextGet());
  EXPECT_EQ(BBMgr_ICERA_4bitECC::Code().ParityBitsGet(), 52);
  // Feedback constant of the register: g(x) - x^52 with x^(51-k) at bit k.
  std::uint64_t feedback = 0;
  for (int k = 0; k < 52; ++k)
    if (BBMgr_ICERA_4bitECC::Code().GeneratorCoefGet(51 - k) != 0) feedback |= std::uint64_t{1} << k;
  EXPECT_EQ(feedback, 0x000974798D860000ull);
}

TEST(IceraCode4Bit, DecoderCorrectsFourErrors) {
  const ecc_test::BchDecoder dec(13, kGf13Icera, 4);
  std::mt19937 rng(4);
  for (std::size_t len : {528u, 520u}) {
    for (int trial = 0; trial < 20; ++trial) {
      const Bytes d = ecc_test::RandomBytes(len, rng);
      const Bytes p = Parity(d);
      const auto msg = ecc_test::StreamBits(d.data(), d.size(), ecc_test::BitOrder::kLsbFirst);
      auto par = ecc_test::StreamBits(p.data(), 7, ecc_test::BitOrder::kLsbFirst);
      par.resize(52);
      const ecc_test::BitPoly good = ecc_test::CodePoly(msg, par, 52, true);
      ASSERT_EQ(dec.Syndromes(good), std::vector<int>(9, 0));
      for (int errors = 1; errors <= 4; ++errors) {
        ecc_test::BitPoly c = good;
        ecc_test::FlipRandomBits(c, errors, rng);
        ASSERT_EQ(dec.Decode(c), errors) << len << " " << trial;
        ASSERT_EQ(c, good);
      }
    }
  }
}

}  // namespace
