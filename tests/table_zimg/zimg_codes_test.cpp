// The check codes of the ZIMG pages: the head check word over the CRC-32 table of 0x04C11DB7,
// and the SmartMedia sector code over word-reversed sectors, each against a model written here
// from the code's definition; every single-bit error of a sector is located by the test decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bbm/ecc/Crc32.h"
#include "bbm/table/BBMgr_BBM_ZIMG.h"
#include "ecc/ecc_decoders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Table entry v: the remainder of v(x) * x^32 divided by x^32 + 0x04C11DB7, by long division.
std::uint32_t RefEntry(std::uint32_t v) {
  std::uint64_t r = std::uint64_t{v} << 32;
  const std::uint64_t poly = 0x104C11DB7ull;
  for (int bit = 39; bit >= 32; --bit)
    if ((r >> bit) & 1) r ^= poly << (bit - 32);
  return static_cast<std::uint32_t>(r);
}

// The head check word, one byte step at a time through entries computed by RefEntry.
std::uint32_t RefCheckWord(const std::vector<std::uint32_t>& words) {
  std::uint32_t c = ~words.at(0);
  for (std::size_t i = 1; i < words.size(); ++i) {
    for (int k = 0; k < 4; ++k) c = RefEntry(c & 0xFF) ^ (c >> 8);
    c ^= words[i];
  }
  return ~c;
}

Bytes LeBytes(const std::vector<std::uint32_t>& words) {
  Bytes b;
  for (std::uint32_t w : words)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  return b;
}

TEST(ZimgCheckWord, TableIsTheMsbFirstCrc32Table) {
  for (std::uint32_t v = 0; v < 256; ++v) ASSERT_EQ(kCrc32MsbTable[v], RefEntry(v)) << v;
  EXPECT_EQ(kCrc32MsbTable[1], 0x04C11DB7u);
  EXPECT_EQ(kCrc32MsbTable[2], 0x09823B6Eu);
  EXPECT_EQ(kCrc32MsbTable[255], 0xB1F740B4u);
}

TEST(ZimgCheckWord, KnownAnswersAndTheModel) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> words;
    std::uint32_t want;
  };
  std::mt19937 rng(75);
  std::vector<std::uint32_t> random(1000);
  for (auto& w : random) w = static_cast<std::uint32_t>(rng());
  const Case cases[] = {
      {"one word", {0x12345678}, 0x12345678},
      {"two zero words", {0, 0}, 0x4B90B035},
      {"32,767 zero words", std::vector<std::uint32_t>(32767, 0), 0xEF433FF2},
      {"random words", random, RefCheckWord(random)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = LeBytes(c.words);
    EXPECT_EQ(RefCheckWord(c.words), c.want);
    EXPECT_EQ(BBMgr_BBM_ZIMG::crc32word(b.data(), static_cast<std::uint32_t>(b.size())), c.want);
  }
  // Words are read least significant byte first.
  const Bytes one = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(BBMgr_BBM_ZIMG::crc32word(one.data(), 4), 0x12345678u);
  // A length that is not a whole number of words (or none) gives all ones.
  const Bytes six(8, 0);
  EXPECT_EQ(BBMgr_BBM_ZIMG::crc32word(six.data(), 6), 0xFFFFFFFFu);
  EXPECT_EQ(BBMgr_BBM_ZIMG::crc32word(six.data(), 0), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Sector code

// The EccGen3 layout: byte 0 = LP7..LP0, byte 1 = LP15..LP8, byte 2 = CP5..CP0 LP17 LP16.
std::vector<ecc_test::HammingBit> Layout(int a_bits) {
  std::vector<ecc_test::HammingBit> l;
  for (int n = 0; n < 2 * a_bits && n < 16; ++n) l.push_back({n / 8, n % 8, n});
  if (a_bits == 9) {
    l.push_back({2, 0, 16});
    l.push_back({2, 1, 17});
  }
  for (int m = 0; m < 6; ++m) l.push_back({2, m + 2, ecc_test::CP(m)});
  return l;
}

// A sector stored word-reversed: stored offset o holds sector byte o ^ 3.
Bytes Stored(const Bytes& sector) {
  Bytes s(sector.size());
  for (std::size_t o = 0; o < s.size(); ++o) s[o] = sector[o ^ 3];
  return s;
}

Bytes Code(const Bytes& stored, std::uint32_t size) {
  Bytes ecc(3, 0xEE);
  BBMgr_BBM_ZIMG::stm_ecc_gen(stored.data(), ecc.data(), size);
  return ecc;
}

TEST(ZimgSectorCode, KnownSectors) {
  struct Case {
    const char* what;
    Bytes sector;  // in sector order
    Bytes ecc;
    std::uint8_t lp1617;
  };
  auto with = [](std::uint8_t fill, std::size_t at, std::uint8_t v) {
    Bytes s(512, fill);
    s[at] = v;
    return s;
  };
  const Case cases[] = {
      {"all 00", Bytes(512, 0x00), {0x00, 0x00, 0x00}, 0},
      {"all FF", Bytes(512, 0xFF), {0x00, 0x00, 0x00}, 0},
      {"01 at 0", with(0x00, 0, 0x01), {0x55, 0x55, 0x55}, 1},
      {"80 at 511", with(0x00, 511, 0x80), {0xAA, 0xAA, 0xAA}, 2},
      {"table byte FC at 0, rest FF", with(0xFF, 0, 0xFC), {0x00, 0x00, 0x0C}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stored = Stored(c.sector);
    EXPECT_EQ(Code(stored, 512), c.ecc);
    EXPECT_EQ(BBMgr_BBM_ZIMG::stm_afm_lp1617(stored.data()), c.lp1617);
  }
}

TEST(ZimgSectorCode, MatchesTheReferenceForEverySize) {
  std::mt19937 rng(140);
  for (std::uint32_t size : {128u, 256u, 512u}) {
    int a_bits = 0;
    while ((1u << a_bits) < size) ++a_bits;
    for (int round = 0; round < 20; ++round) {
      const Bytes sector = ecc_test::RandomBytes(size, rng);
      const Bytes ecc = Code(Stored(sector), size);
      const ecc_test::HammingParity want = ecc_test::HammingReference(sector.data(), a_bits);
      const ecc_test::HammingParity got = ecc_test::ParityFromCode(ecc.data(), Layout(a_bits), a_bits, false);
      ASSERT_EQ(got.lp, want.lp) << size;
      for (int m = 0; m < 6; ++m) ASSERT_EQ(got.cp[m], want.cp[m]) << size;
      // Parities a smaller block lacks stay 0.
      if (size == 256) {
        EXPECT_EQ(ecc[2] & 0x03, 0);
      }
      if (size == 128) {
        EXPECT_EQ(ecc[1] & 0xC0, 0);
      }
    }
  }
  Bytes ecc(3, 0xEE);
  const Bytes any(512, 0x5A);
  BBMgr_BBM_ZIMG::stm_ecc_gen(any.data(), ecc.data(), 300);
  EXPECT_EQ(ecc, Bytes(3, 0x00)) << "another size leaves the code 0";
}

TEST(ZimgSectorCode, TheDecoderLocatesEverySingleBitError) {
  std::mt19937 rng(43);
  const Bytes sector = ecc_test::RandomBytes(512, rng);
  const Bytes stored = Stored(sector);
  const Bytes good = Code(stored, 512);
  const ecc_test::HammingParity kept = ecc_test::ParityFromCode(good.data(), Layout(9), 9, false);
  for (std::size_t o = 0; o < 512; ++o) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes bad = stored;
      bad[o] ^= static_cast<std::uint8_t>(1u << bit);
      const Bytes ecc = Code(bad, 512);
      const ecc_test::HammingOutcome r =
          ecc_test::HammingCheck(kept, ecc_test::ParityFromCode(ecc.data(), Layout(9), 9, false));
      ASSERT_EQ(r.result, ecc_test::HammingResult::kCorrected) << o << "." << bit;
      // The decoder names the sector byte, which is stored at offset o ^ 3.
      ASSERT_EQ(r.byte, o ^ 3) << o << "." << bit;
      ASSERT_EQ(r.bit, bit) << o << "." << bit;
      bad[r.byte ^ 3] ^= static_cast<std::uint8_t>(1u << r.bit);
      ASSERT_EQ(Code(bad, 512), good);
    }
  }
  // A flipped bit of the code itself is seen as such.
  for (int n = 0; n < 24; ++n) {
    Bytes code = good;
    code[n / 8] ^= static_cast<std::uint8_t>(1u << (n % 8));
    const ecc_test::HammingOutcome r =
        ecc_test::HammingCheck(ecc_test::ParityFromCode(code.data(), Layout(9), 9, false), kept);
    EXPECT_EQ(r.result, ecc_test::HammingResult::kCodeError) << n;
  }
}

}  // namespace
