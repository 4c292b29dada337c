// "Motorola NAND": the five table blocks at the top (BBT and BBM images, markers, sector codes),
// replacements from the reserved region's bottom, the mark map and the plan checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/reserve/BBMgr_Motorola_NAND.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 174;
using Bytes = std::vector<std::uint8_t>;
using bench::PhysBlocks;

BBMgr_Motorola_NAND* Mot(bench::SchemeBench& b) { return static_cast<BBMgr_Motorola_NAND*>(b.Scheme()); }

bench::SchemeGeometry X16(std::uint32_t words = 1024, std::uint32_t spare_words = 32) {
  bench::SchemeGeometry g;
  g.page_size = words;
  g.spare_size = spare_words;
  g.data_width = 16;
  return g;
}

// Spare bytes 40 on of a table page hold the library's code of each 512-byte sector (8-bit bus).
void ExpectX8Codes(const unsigned char* page, std::uint32_t main_bytes) {
  for (std::uint32_t i = 0; i < main_bytes / 512; ++i) {
    unsigned char e[3];
    EccMotorolaSector(page + 512 * i, e, 1);
    EXPECT_EQ(Bytes(page + main_bytes + 40 + 3 * i, page + main_bytes + 43 + 3 * i), Bytes(e, e + 3)) << i;
  }
}

// A 16-bit bus: sector pairs a, c as a1 a0 c0 a2 c2 c1; a lone last sector's partner stays FF.
void ExpectX16Codes(const unsigned char* page, std::uint32_t main_bytes) {
  const std::uint32_t sectors = main_bytes / 512;
  for (std::uint32_t i = 0; i < sectors; i += 2) {
    unsigned char a[3], c[3] = {0xFF, 0xFF, 0xFF};
    EccMotorolaSector(page + 512 * i, a, 2);
    if (i + 1 < sectors) EccMotorolaSector(page + 512 * (i + 1), c, 2);
    const unsigned char* at = page + main_bytes + 40 + 3 * i;
    EXPECT_EQ(Bytes(at, at + 6), (Bytes{a[1], a[0], c[0], a[2], c[2], c[1]})) << i;
  }
}

class MotorolaNand : public ::testing::Test {
 protected:
  explicit MotorolaNand(bench::SchemeGeometry g = {}) : b(g) {}
  Bytes PageOf(std::uint32_t block, std::uint32_t page, int d) {
    bench::Window w = b.MakeWindow(block, 1);
    const auto pd = b.Page(block, page, w.info);
    EXPECT_TRUE(pd) << b.ErrorMessage();
    if (!pd) return {};
    const unsigned char* p = pd->mode == BadBlockMgr::DATA_MODE_COMMON ? pd->data[0] : pd->data[d];
    return Bytes(p, p + b.PageBytes());
  }
  bench::SchemeBench b;
};

TEST_F(MotorolaNand, TablesOfThisDevice) {
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
  EXPECT_EQ(Mot(b)->m_bbt_pages, 1u);
  EXPECT_EQ(Mot(b)->m_bbm_pages, 2u);
  EXPECT_EQ(Mot(b)->m_last_data_blk, 1003u);
  // DUT 1: two data blocks and one reserved block bad; DUT 2: the top block; DUT 4: 999 itself.
  ASSERT_TRUE(b.PowerUp({{{5, 1010, 998}, {1023}, {}, {5, 6, 999}}}));
  EXPECT_TRUE(b.Fails().empty());

  EXPECT_EQ(b.Translate(5), (PhysBlocks{999, 5, 5, 1000}));
  EXPECT_EQ(b.Translate(6), (PhysBlocks{6, 6, 6, 1001}));
  EXPECT_EQ(b.Translate(998), (PhysBlocks{1000, 998, 998, 998}));
  EXPECT_EQ(b.Translate(7), (PhysBlocks{7, 7, 7, 7}));
  for (std::uint32_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(b.Translate(999 + k), (PhysBlocks{1023 - k, 1022 - k, 1023 - k, 1023 - k}));
  }

  // Selection: the table blocks in, the top 20 erased but not programmed.
  for (std::uint32_t blk = 999; blk < 1004; ++blk) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk = 1004; blk < 1024; ++blk) {
    EXPECT_TRUE(b.Host().BlockSelected(0, blk)) << blk;
    EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  }

  // BBT of DUT 1: 2 bits a block; 256 bytes used, the rest FF.
  const Bytes nfi = PageOf(999, 0, 0);
  ASSERT_EQ(nfi.size(), 2112u);
  EXPECT_EQ(nfi[1], 0xF3);    // block 5: bits 2, 3
  EXPECT_EQ(nfi[249], 0xCF);  // block 998 (= 4 x 249 + 2): bits 4, 5
  EXPECT_EQ(nfi[252], 0xCF);  // block 1,010
  for (std::uint32_t k = 0; k < 2048; ++k)
    if (k != 1 && k != 249 && k != 252) {
        ASSERT_EQ(nfi[k], 0xFF) << k;
      }
  EXPECT_EQ(nfi[2048], 0xFF);
  EXPECT_EQ(nfi[2049], 0x00);
  EXPECT_EQ(std::string(nfi.end() - 4, nfi.end()), "fN0i");
  for (std::uint32_t k = 2050; k < 2088; ++k) ASSERT_EQ(nfi[k], 0xFF) << k;
  for (std::uint32_t k = 2100; k < 2108; ++k) ASSERT_EQ(nfi[k], 0xFF) << k;
  ExpectX8Codes(nfi.data(), 2048);
  // BBT0 and BBT1 are the same table with their own markers.
  const Bytes bbt0 = PageOf(1000, 0, 0), bbt1 = PageOf(1001, 0, 0);
  EXPECT_EQ(std::string(bbt0.end() - 4, bbt0.end()), "bB0t");
  EXPECT_EQ(std::string(bbt1.end() - 4, bbt1.end()), "t1Bb");
  EXPECT_EQ(Bytes(bbt0.begin(), bbt0.end() - 4), Bytes(nfi.begin(), nfi.end() - 4));
  // The BBT has one page: page 1 is the blank page.
  EXPECT_EQ(PageOf(1000, 1, 0), Bytes(2112, 0xFF));

  // BBM of DUT 4: entries replacement - 999, low byte first; the reserved block has none.
  const Bytes bbm1 = PageOf(1003, 0, 3);
  EXPECT_EQ(Bytes(bbm1.begin() + 10, bbm1.begin() + 14), (Bytes{0x01, 0x00, 0x02, 0x00}));
  EXPECT_EQ(Bytes(bbm1.begin() + 1998, bbm1.begin() + 2000), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(std::string(bbm1.end() - 4, bbm1.end()), "m1Bb");
  EXPECT_EQ(bbm1[2049], 0x00);
  ExpectX8Codes(bbm1.data(), 2048);
  const Bytes bbm0 = PageOf(1002, 0, 3);
  EXPECT_EQ(std::string(bbm0.end() - 4, bbm0.end()), "bB0m");
  // DUT 1: block 5 -> 999 (entry 0), 998 -> 1,000 (entry 1); 1,010 is only in the BBT.
  const Bytes bbm_d1 = PageOf(1003, 0, 0);
  EXPECT_EQ(Bytes(bbm_d1.begin() + 10, bbm_d1.begin() + 12), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Bytes(bbm_d1.begin() + 1996, bbm_d1.begin() + 1998), (Bytes{0x01, 0x00}));
  // Page 1: all FF but the codes of the erased sectors.
  const Bytes bbm_p1 = PageOf(1003, 1, 0);
  for (std::uint32_t k = 0; k < 2112; ++k)
    if (k < 2088 || k >= 2100) {
        ASSERT_EQ(bbm_p1[k], 0xFF) << k;
      }
  EXPECT_EQ(Bytes(bbm_p1.begin() + 2088, bbm_p1.begin() + 2100), Bytes(12, 0x00));
  EXPECT_EQ(PageOf(1003, 2, 0), Bytes(2112, 0xFF));

  // Data blocks: the image page for all sockets.
  bench::Window w = b.MakeWindow(5, 1);
  const auto pd = b.Page(5, 3, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(pd->data[0], w.bytes.data() + 3 * 2112);

  // The tables follow the next power-up's lists.
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(b.Translate(5), (PhysBlocks{5, 5, 5, 5}));
  EXPECT_EQ(PageOf(999, 0, 0)[1], 0xFF);
}

TEST_F(MotorolaNand, MarkMapOfThisDevice) {
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.Scheme()->HasSpecialBBmark());
  const unsigned short* map = b.Scheme()->GetSpecialBBmark();
  ASSERT_NE(map, nullptr);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(map[i], i == 0 ? 3 : 0) << i;
  EXPECT_EQ(map[63], 15);
}

struct MapCase {
  const char* name;
  bench::SchemeGeometry g;
  std::uint32_t valid, offset, masks;
  std::vector<std::pair<int, unsigned short>> marked;  // entries other than 0
};

TEST(MotorolaNandMap, Variants) {
  bench::SchemeGeometry small_x8;
  small_x8.page_size = 512;
  small_x8.pages_per_blk = 32;
  const std::vector<MapCase> cases = {
      {"x8 offset", {}, 1, 7, 2, {{0, 3}, {7, 3}}},
      {"x8 offset not valid", {}, 0, 7, 0, {{0, 3}}},
      {"x8 512-byte pages", small_x8, 0, 0, 0, {{0, 3}, {5, 3}}},
      {"x16", X16(), 0, 4, 1, {{0, 1}}},
      {"x16 offset", X16(), 1, 4, 0, {{0, 1}, {4, 1}}},
      {"x16 masks 1", X16(), 1, 4, 1, {{0, 3}, {4, 3}}},
      {"x16 masks 2", X16(), 1, 4, 2, {{0, 5}, {4, 5}}},
      {"x16 256-word pages", X16(256), 0, 0, 0, {{0, 1}, {5, 1}}},
      {"x16 256-word pages masks 1", X16(256), 1, 9, 1, {{0, 3}, {5, 3}, {9, 3}}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b(c.g);
    b.Set("Special BB Mark Valid", c.valid);
    b.Set("Bad Block Marker Offset", c.offset);
    b.Set("Bad Block Mark Masks", c.masks);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    std::vector<unsigned short> want(64, 0);
    want[63] = 15;
    for (auto [i, v] : c.marked) want[static_cast<std::size_t>(i)] = v;
    EXPECT_EQ(std::vector<unsigned short>(map, map + 64), want);
  }
}

TEST(MotorolaNandMap, OffsetOutsideTheMapAndNoBuffer) {
  {
    bench::SchemeBench b;
    b.Set("Special BB Mark Valid", 1);
    b.Set("Bad Block Marker Offset", 63);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find("Bad Block Marker Offset"), std::string::npos) << b.ErrorMessage();
    EXPECT_NE(b.ErrorMessage().find("63"), std::string::npos) << b.ErrorMessage();
  }
  {
    // The blank page and the eight table buffers are granted, the map's buffer refused.
    bench::SchemeBench b;
    b.Host().RefuseAllocs(9, 1);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
    EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  }
}

TEST(MotorolaNandPlan, Refusals) {
  struct Case {
    const char* name;
    bench::SchemeGeometry g;
    std::size_t grant;  // host buffers granted before one is refused (SIZE_MAX: none refused)
    const char* message;
  };
  bench::SchemeGeometry long_image;
  long_image.img_blocks = 1025;
  bench::SchemeGeometry wide;
  wide.data_width = 32;
  bench::SchemeGeometry into_reserve;
  into_reserve.img_blocks = 1000;
  bench::SchemeGeometry small_spare;
  small_spare.page_size = 512;
  small_spare.spare_size = 16;
  small_spare.pages_per_blk = 32;
  bench::SchemeGeometry no_data;
  no_data.blk_bad_max = 1019;
  const std::vector<Case> cases = {
      {"blank page", {}, 0, "Unable to allocate Blank Page memory"},
      {"BBM buffer", {}, 1, "Unable to allocate BBM table memory"},
      {"BBT buffer", {}, 2, "Unable to allocate BBT table memory"},
      {"image", long_image, SIZE_MAX, "Image blks exceed device blks"},
      {"width", wide, SIZE_MAX, "device data width specified niether 16 nor 8!?"},
      {"short image into the reserve", into_reserve, SIZE_MAX,
       "Image of 1000 blocks reaches the reserved region (blocks 999 to 1023): use up to 999 blocks or 1024"},
      {"spare", small_spare, SIZE_MAX, "Table pages need 43 spare bytes (page of 512 + 16 bytes)"},
      {"no data area", no_data, SIZE_MAX,
       "Device of 1024 blocks with 2048 main bytes a page leaves no data area (bad block maximum 1019)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b(c.g);
    if (c.grant != SIZE_MAX) b.Host().RefuseAllocs(c.grant, 1);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    ASSERT_TRUE(b.Error());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Motorola_NAND");
  }
}

TEST(MotorolaNandPlan, DeviceAboveTheTableLimit) {
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = 8193;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "BBM table is larger than one block");
}

// A short image: the table blocks move down to I - M - 5, the blocks from I - M up to the
// image's end are data blocks.
TEST(MotorolaNandShortImage, TablesMoveDownAndTheTailIsData) {
  bench::SchemeGeometry g;
  g.img_blocks = 100;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().prog_blocks, 100u);
  ASSERT_TRUE(b.PowerUp({{{85}, {}, {}, {1023}}}));
  EXPECT_EQ(b.Translate(75), (PhysBlocks{1023, 1023, 1023, 1022}));
  EXPECT_EQ(b.Translate(79), (PhysBlocks{1019, 1019, 1019, 1018}));
  EXPECT_EQ(b.Translate(85), (PhysBlocks{999, 85, 85, 85}));
  EXPECT_EQ(b.Translate(99), (PhysBlocks{99, 99, 99, 99}));
  EXPECT_EQ(b.Translate(74), (PhysBlocks{74, 74, 74, 74}));
  for (std::uint32_t blk = 75; blk < 80; ++blk) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  bench::Window w = b.MakeWindow(75, 1);
  const auto t = b.Page(79, 0, w.info);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->data[0]) + 2108, 4), "m1Bb");
  bench::Window tail = b.MakeWindow(85, 1);
  const auto d = b.Page(85, 0, tail.info);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->data[0], tail.bytes.data());
}

// BBM pages round up when 2N is not a multiple of P: the entry of block 900 gets page 3.
TEST(MotorolaNandShortImage, BbmPagesRoundUp) {
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = 1000;
  g.page_size = 512;
  g.pages_per_blk = 32;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(Mot(b)->m_bbm_pages, 4u);
  ASSERT_TRUE(b.PowerUp({{{900}, {}, {}, {}}}));
  const std::uint32_t stride = 512 + 64;
  const unsigned char* bbm = Mot(b)->m_bbm_buf_p[0];
  EXPECT_EQ(bbm[3 * stride + 2 * (900 - 768)], 0x00);
  EXPECT_EQ(bbm[3 * stride + 2 * (900 - 768) + 1], 0x00);
  EXPECT_EQ(b.Translate(900)->at(0), 975u);  // R0 = 1,000 - 20 - 5
}

class MotorolaNandX16 : public MotorolaNand {
 protected:
  MotorolaNandX16() : MotorolaNand(X16()) {}
};

TEST_F(MotorolaNandX16, TableWordsAndPairedCodes) {
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(Mot(b)->m_bbt_pages, 1u);
  EXPECT_EQ(Mot(b)->m_bbm_pages, 2u);
  ASSERT_TRUE(b.PowerUp({{{1, 5, 6}, {}, {}, {}}}));
  const Bytes nfi = PageOf(999, 0, 0);
  // Word 0 (bytes 0 high, 1 low): block 1 at bits 2, 3, block 5 at bits 10, 11, block 6 at 12, 13.
  EXPECT_EQ(nfi[0], 0xC3);
  EXPECT_EQ(nfi[1], 0xF3);
  EXPECT_EQ(nfi[2], 0xFF);
  ExpectX16Codes(nfi.data(), 2048);
  EXPECT_EQ(nfi[2049], 0x00);
  EXPECT_EQ(std::string(nfi.end() - 4, nfi.end()), "fN0i");
  // BBM: one bus word per block, high byte first: blocks 1, 5, 6 -> 0, 1, 2.
  const Bytes bbm = PageOf(1002, 0, 0);
  EXPECT_EQ(Bytes(bbm.begin() + 2, bbm.begin() + 4), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Bytes(bbm.begin() + 10, bbm.begin() + 14), (Bytes{0x00, 0x01, 0x00, 0x02}));
  ExpectX16Codes(bbm.data(), 2048);
  EXPECT_EQ(b.Translate(6)->at(0), 1001u);
}

// Three sectors on a 16-bit bus: the last one's partner bytes stay FF.
TEST(MotorolaNandX16Odd, LoneLastSector) {
  bench::SchemeBench b(X16(768));
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
  bench::Window w = b.MakeWindow(999, 1);
  const auto pd = b.Page(999, 0, w.info);
  ASSERT_TRUE(pd);
  const unsigned char* p = pd->data[0];
  ExpectX16Codes(p, 1536);
  EXPECT_EQ(p[1536 + 40 + 6 + 2], 0xFF);
  EXPECT_EQ(p[1536 + 40 + 6 + 4], 0xFF);
  EXPECT_EQ(p[1536 + 40 + 6 + 5], 0xFF);
}

}  // namespace
