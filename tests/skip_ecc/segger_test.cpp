// "Skip with Segger StorageLayer" (310): the 256-byte sector check value with its known
// answers, its placement in the spare area of every page of block 0, a decoder that corrects
// every single-bit error of a sector with it, and the scheme's checks and translation.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "bbm/skip/BBMgr_Segger_StorageLayer.h"
#include "ecc/ecc_decoders.h"
#include "skip_ecc/skip_ecc_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using ecc_test::CP;
using ecc_test::HammingBit;
using ecc_test::HammingResult;
using skipecc::Bytes;
using skipecc::BytesAt;
using Segger = BBMgr_Segger_StorageLayer;
using Code = std::array<unsigned char, 3>;

constexpr std::uint32_t kId = 310;
constexpr std::size_t kPage = 2112;
constexpr std::size_t kMain = 2048;

// Where the code keeps each parity: byte 0 = e0, 1 = e1, 2 = e2; every bit stored inverted.
// e1 holds the line parities of byte-index bits 0 to 3 with the first two pairs clear side
// above set side; e0 those of bits 4 to 7; e2 the column parities above two constant ones.
const std::vector<HammingBit> kLayout = {
    {1, 0, 1},     {1, 1, 0},     {1, 2, 3},     {1, 3, 2},     {1, 4, 4},     {1, 5, 5},     {1, 6, 6},  {1, 7, 7},
    {0, 0, 8},     {0, 1, 9},     {0, 2, 10},    {0, 3, 11},    {0, 4, 12},    {0, 5, 13},    {0, 6, 14}, {0, 7, 15},
    {2, 2, CP(0)}, {2, 3, CP(1)}, {2, 4, CP(2)}, {2, 5, CP(3)}, {2, 6, CP(4)}, {2, 7, CP(5)},
};

Code Calc(const Bytes& sector) { return Segger::FS__ECC256_Calc(sector.data()); }

// The code of sector i read back from a spare area, by the placement rules of the two kinds
// of anchor.
Code CodeFromSpare(const unsigned char* spare, int sector) {
  const std::uint32_t a = Segger::ANCHORS[sector];
  if (a % 2 == 1) return {spare[a - 1], spare[a + 2], spare[a + 1]};
  return {spare[a + 1], spare[a], spare[a + 3]};
}

TEST(SeggerEcc, KnownAnswers) {
  struct Case {
    const char* what;
    Bytes sector;
    Code code;
  };
  Bytes one(256, 0);
  one[0] = 0x01;
  const Case cases[] = {
      {"zeros", Bytes(256, 0x00), {0xFF, 0xFF, 0xFF}},
      {"erased", Bytes(256, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"bit 0 of byte 0", one, {0xAA, 0xA5, 0xAB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Calc(c.sector), c.code);
  }
}

TEST(SeggerEcc, DecoderCorrectsEverySingleBitError) {
  std::mt19937 rng(310);
  const Bytes data = ecc_test::RandomBytes(256, rng);
  const Code code = Calc(data);
  const auto stored = ecc_test::ParityFromCode(code.data(), kLayout, 8, true);
  EXPECT_EQ(code[2] & 0x03, 0x03);
  EXPECT_EQ(ecc_test::HammingCheck(stored, ecc_test::HammingReference(data.data(), 8)).result, HammingResult::kNoError);
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes read = data;
      read[byte] ^= static_cast<std::uint8_t>(1 << bit);
      const auto out = ecc_test::HammingCheck(stored, ecc_test::HammingReference(read.data(), 8));
      ASSERT_EQ(out.result, HammingResult::kCorrected) << byte << "." << bit;
      ASSERT_EQ(out.byte, byte);
      ASSERT_EQ(out.bit, bit);
      read[out.byte] ^= static_cast<std::uint8_t>(1 << out.bit);
      ASSERT_EQ(read, data);
      ASSERT_EQ(Calc(read), code);
    }
  }
  // A flipped bit of the stored code is seen as such, and two data bits are not "corrected".
  for (const HammingBit& hb : kLayout) {
    Code bad = code;
    bad[hb.byte] ^= static_cast<unsigned char>(1 << hb.bit);
    const auto out = ecc_test::HammingCheck(ecc_test::ParityFromCode(bad.data(), kLayout, 8, true),
                                            ecc_test::HammingReference(data.data(), 8));
    EXPECT_EQ(out.result, HammingResult::kCodeError);
    EXPECT_EQ(out.parity, hb.parity);
  }
  Bytes two = data;
  two[3] ^= 0x01;
  two[200] ^= 0x10;
  EXPECT_EQ(ecc_test::HammingCheck(stored, ecc_test::HammingReference(two.data(), 8)).result,
            HammingResult::kUncorrectable);
}

// A window whose block 0 pages carry sectors of the test's own and a spare area of distinct
// bytes.
bench::Window BlockZeroWindow(SchemeBench& b, std::mt19937& rng) {
  bench::Window w = b.MakeWindow(0, 2);
  for (std::uint32_t pg = 0; pg < 64; ++pg) {
    unsigned char* page = w.bytes.data() + skipecc::PageOffset(b, 0, pg);
    for (std::size_t k = 0; k < kMain; ++k) page[k] = static_cast<unsigned char>(rng());
    for (std::size_t k = 0; k < 64; ++k) page[kMain + k] = static_cast<unsigned char>(0x80 + k);
  }
  return w;
}

TEST(SeggerScheme, SectorZeroOfAnErasedSpareArea) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 1);
  std::fill(w.bytes.begin(), w.bytes.begin() + kPage, 0xFF);
  std::fill(w.bytes.begin(), w.bytes.begin() + 256, 0x00);
  w.bytes[0] = 0x01;
  const auto page = b.Page(0, 0, w.info);
  ASSERT_TRUE(page.has_value());
  const unsigned char* spare = page->data[0] + kMain;
  EXPECT_EQ(BytesAt(spare + 12, 4), (Bytes{0xAA, 0xFF, 0xAB, 0xA5}));
}

TEST(SeggerScheme, EveryPageOfBlockZeroCarriesItsCheckValues) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
  std::mt19937 rng(7);
  bench::Window w = BlockZeroWindow(b, rng);
  const Bytes image = w.bytes;
  for (std::uint32_t pg : {0u, 1u, 63u}) {
    SCOPED_TRACE(pg);
    const unsigned char* src = image.data() + skipecc::PageOffset(b, 0, pg);
    const auto page = b.Page(0, pg, w.info);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
    for (unsigned char* d : page->data) EXPECT_EQ(d, page->data[0]);
    const unsigned char* out = page->data[0];
    EXPECT_EQ(BytesAt(out, kMain), BytesAt(src, kMain));
    Bytes want(src + kMain, src + kPage);
    std::vector<bool> written(64, false);
    for (int s = 0; s < 8; ++s) {
      const Code e = Calc(Bytes(src + 256 * s, src + 256 * (s + 1)));
      const std::uint32_t a = Segger::ANCHORS[s];
      if (a % 2 == 1) {  // a-1 = e0, a = image byte a-1, a+1 = e2, a+2 = e1
        want[a] = src[kMain + a - 1];
        want[a - 1] = e[0];
        want[a + 1] = e[2];
        want[a + 2] = e[1];
      } else {  // a = e1, a+1 = e0, a+2 = image byte a+3, a+3 = e2
        want[a + 2] = src[kMain + a + 3];
        want[a] = e[1];
        want[a + 1] = e[0];
        want[a + 3] = e[2];
      }
      EXPECT_EQ(CodeFromSpare(out + kMain, s), e) << "sector " << s;
    }
    EXPECT_EQ(BytesAt(out + kMain, 64), want);
  }
  // The host's image is left as it was, and other blocks are the image pages.
  EXPECT_EQ(w.bytes, image);
  const auto other = b.Page(1, 3, w.info);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->data[0], w.bytes.data() + skipecc::PageOffset(b, 1, 3));
}

TEST(SeggerScheme, CorrectsASingleBitErrorReadBackFromTheSpareArea) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  std::mt19937 rng(11);
  bench::Window w = BlockZeroWindow(b, rng);
  const auto page = b.Page(0, 2, w.info);
  ASSERT_TRUE(page.has_value());
  const Bytes programmed = BytesAt(page->data[0], kPage);
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    Bytes sector(programmed.begin() + 256 * s, programmed.begin() + 256 * (s + 1));
    const std::size_t byte = static_cast<std::size_t>(rng() % 256);
    const int bit = static_cast<int>(rng() % 8);
    const Bytes good = sector;
    sector[byte] ^= static_cast<std::uint8_t>(1 << bit);
    const Code stored = CodeFromSpare(programmed.data() + kMain, s);
    const auto out = ecc_test::HammingCheck(ecc_test::ParityFromCode(stored.data(), kLayout, 8, true),
                                            ecc_test::HammingReference(sector.data(), 8));
    ASSERT_EQ(out.result, HammingResult::kCorrected);
    sector[out.byte] ^= static_cast<std::uint8_t>(1 << out.bit);
    EXPECT_EQ(sector, good);
  }
}

TEST(SeggerScheme, RefusesOtherMainAreasAndMissingMemory) {
  skipecc::ExpectBigPagesRefused(kId, "Current only support 2048 bytes devices.");
  {
    SchemeGeometry small_spare;
    small_spare.spare_size = 16;
    SchemeBench s(small_spare);
    EXPECT_FALSE(s.Build(kId));
    EXPECT_EQ(s.ErrorCode(), 553u);
  }
  skipecc::ExpectAllocRefused(kId, 2, 553u, "Malloc is not successful.\n");
  // A 16-bit bus with 1,024-word pages has 2,048 main bytes.
  SchemeGeometry x16;
  x16.page_size = 1024;
  x16.spare_size = 32;
  x16.data_width = 16;
  SchemeBench w(x16);
  EXPECT_TRUE(w.Build(kId)) << w.ErrorMessage();
}

TEST(SeggerScheme, TranslationSparesInactiveSockets) {
  std::vector<std::uint32_t> twenty;
  for (std::uint32_t k = 2; k < 22; ++k) twenty.push_back(k);
  {
    SchemeBench b;
    b.SetActiveDuts(0xB);  // DUT 3 out
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{2}, {}, twenty, {}}}));
    EXPECT_EQ(b.Translate(2), (bench::PhysBlocks{3, 2, 22, 2}));
    // Logical 1,010 on DUT 3 runs past the device: kept, no error, as the socket is out.
    EXPECT_EQ(b.Translate(1010), (bench::PhysBlocks{1011, 1010, 1030, 1010}));
    EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1004u);
  }
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {}, twenty, {}}}));
  EXPECT_FALSE(b.Translate(1010).has_value());
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(SeggerScheme, OnChipEccWishAndLifeLines) {
  SchemeBench b;
  const std::string ctor = skipecc::DebugOf([&] { ASSERT_TRUE(b.Build(kId)); });
  EXPECT_TRUE(skipecc::Contains(ctor, "BBMgr_Segger_StorageLayer: Ctor\n"));
  EXPECT_EQ(b.Scheme()->QueryExpOnChipECCState(0), 0);
  EXPECT_EQ(b.Scheme()->QueryExpOnChipECCState(1), 15);
  EXPECT_EQ(b.Scheme()->QueryExpOnChipECCState(7), 15);
  EXPECT_EQ(b.Host().OutstandingBufs(), 4u);
  EXPECT_EQ(skipecc::DebugOf([&] { b.Destroy(); }),
            "BBMgr_Segger_StorageLayer: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
