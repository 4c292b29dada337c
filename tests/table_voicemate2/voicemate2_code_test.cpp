// The Voicemate2 code (tools_calculate_ecc of both scheme files): known answers, the parity
// model over random blocks, single-bit correction by the parity pairs, and the helper steps.
#include <gtest/gtest.h>

#include <random>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/table/BBMgr_Voicemate2.h"
#include "bbm/table/BBMgr_Voicemate2_1_27.h"
#include "table_voicemate2/voicemate2_ref.h"

namespace {

using namespace vm2test;

using EccFn = std::uint32_t (*)(const unsigned char*, std::uint32_t);
constexpr EccFn kEcc[] = {BBMgr_Voicemate2::tools_calculate_ecc, BBMgr_Voicemate2_1::tools_calculate_ecc};

TEST(Voicemate2Code, KnownAnswersOfAddressWords) {
  struct Case {
    std::uint32_t word;
    std::uint32_t ecc;
  };
  const Case cases[] = {
      {0x00020000, 0x160006},  // block 1 of 2,048 x 64 pages
      {0x00000000, 0x000000},
      {0xFFFFFFFF, 0x000000},
      {0x00000001, 0x15000A},  // bit 0 of byte 3
      {0x80000000, 0x2A0005},  // bit 7 of byte 0
  };
  for (EccFn ecc : kEcc)
    for (const Case& c : cases) {
      std::uint8_t w[4];
      PutBe32(w, c.word);
      EXPECT_EQ(ecc(w, 4), c.ecc) << std::hex << c.word;
      EXPECT_EQ(WordEcc(c.word), c.ecc) << std::hex << c.word;
    }
}

TEST(Voicemate2Code, MatchesTheParityModelAndCorrectsOneBit) {
  std::mt19937 rng(51);
  for (EccFn ecc : kEcc)
    for (std::uint32_t n : {128u, 4u}) {
      const int a_bits = n == 128 ? 7 : 2;
      for (int round = 0; round < 20; ++round) {
        Bytes d = ecc_test::RandomBytes(n, rng);
        const std::uint32_t code = ecc(d.data(), n);
        ASSERT_EQ(code, RefEcc(d.data(), n)) << n;
        const EccVoicemate2Bytes parts = EccVoicemate2(d.data(), n);
        std::uint8_t x = 0;
        for (std::uint8_t v : d) x ^= v;
        EXPECT_EQ(parts.xor_all, x);
        // A flipped data bit is named by the stored code's pairs.
        const std::size_t byte = rng() % n;
        const int bit = static_cast<int>(rng() % 8);
        const ecc_test::HammingParity stored = ecc_test::HammingReference(d.data(), a_bits);
        d[byte] ^= static_cast<std::uint8_t>(1u << bit);
        ecc_test::HammingParity seen = stored;
        // The parities of the changed block, read out of the code the scheme computes for it.
        const std::uint32_t now = ecc(d.data(), n);
        for (int m = 0; m < 6; ++m) seen.cp[m] = (now >> (16 + m)) & 1;
        for (int k = 0; k < 2 * a_bits; ++k) seen.lp[k] = (now >> k) & 1;
        const ecc_test::HammingOutcome o = ecc_test::HammingCheck(stored, seen);
        ASSERT_EQ(o.result, ecc_test::HammingResult::kCorrected);
        EXPECT_EQ(o.byte, byte);
        EXPECT_EQ(o.bit, bit);
      }
    }
}

TEST(Voicemate2Code, HelperSteps) {
  EXPECT_EQ(Voicemate2Scheme::SwapByte(0x01), 0x80);
  EXPECT_EQ(Voicemate2Scheme::SwapByte(0x0E), 0x70);
  unsigned char acc = 0x07;
  EXPECT_EQ(Voicemate2Scheme::do_ecc_while(&acc, 0), 1);
  EXPECT_EQ(acc, 0);
  acc = 0x03;
  EXPECT_EQ(Voicemate2Scheme::do_ecc_while(&acc, 1), 1);
  unsigned char set = 0, clear = 0;
  Voicemate2Scheme::do_parity_ecc(true, 0x5A, &set, &clear);
  Voicemate2Scheme::do_parity_ecc(false, 0x0F, &set, &clear);
  Voicemate2Scheme::do_parity_ecc(true, 0x01, &set, &clear);
  EXPECT_EQ(set, 0x5B);
  EXPECT_EQ(clear, 0x0F);
}

}  // namespace
