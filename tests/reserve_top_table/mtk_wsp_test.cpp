// "WSP NAND Training": the pool and the two table blocks at the end of the flash, replacements,
// the bit mask and bad-block table merged into the table blocks' template pages with the chunk
// code, the 16-bit exchange around the merge, and the plan checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/reserve/BBMgr_MTK_WSP.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 148;
constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;
using Bytes = std::vector<std::uint8_t>;
using bench::PhysBlocks;

BBMgr_MTK_WSP* Wsp(bench::SchemeBench& b) { return static_cast<BBMgr_MTK_WSP*>(b.Scheme()); }

// The page as the target expects it: `merge` applied to the template (with its byte pairs
// exchanged on a 16-bit bus), the chunk code over its first 2,048 bytes, exchanged back.
template <typename F>
Bytes Expected(const unsigned char* tmpl, std::uint32_t page_bytes, std::uint32_t main_bytes, bool x16, F merge) {
  Bytes p(tmpl, tmpl + page_bytes);
  auto swap = [&] {
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  };
  if (x16) swap();
  merge(p);
  EccMtkWspPage(p.data(), p.data() + main_bytes);
  if (x16) swap();
  return p;
}

class MtkWsp : public ::testing::Test {
 protected:
  explicit MtkWsp(bench::SchemeGeometry g = {}) : b(g) {}
  bool Build(std::uint32_t table = 20, std::uint32_t mask = 128) {
    b.Set("Bad Block Table Size", table);
    b.Set("Bit Mask Table Size", mask);
    return b.Build(kId);
  }
  // Page `page` of logical block `block`, with the window over that block kept in `w`.
  std::optional<bench::PageData> PageOf(std::uint32_t block, std::uint32_t page) {
    w = b.MakeWindow(block, 1);
    return b.Page(block, page, w.info);
  }
  const unsigned char* Template(std::uint32_t page) const { return w.bytes.data() + page * b.PageBytes(); }
  bench::SchemeBench b;
  bench::Window w;
};

TEST_F(MtkWsp, PlanOfThisDevice) {
  ASSERT_TRUE(Build()) << b.ErrorMessage();
  EXPECT_EQ(Wsp(b)->m_pool_start, 1002u);
  EXPECT_EQ(Wsp(b)->m_user_blocks, 1002u);
  EXPECT_EQ(Wsp(b)->m_blk_bad_max, 20u);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  for (std::uint32_t blk = 1002; blk < 1022; ++blk) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  EXPECT_TRUE(b.Host().BlockSelected(1, 1022));
  EXPECT_TRUE(b.Host().BlockSelected(1, 1023));
  // Before the first power-up the table blocks sit at the device's end.
  EXPECT_EQ(b.Translate(1023), (PhysBlocks{1023, 1023, 1023, 1023}));
  EXPECT_EQ(b.Translate(1022), (PhysBlocks{1022, 1022, 1022, 1022}));
}

TEST_F(MtkWsp, ReplacementsMaskTableAndTemplates) {
  ASSERT_TRUE(Build());
  ASSERT_TRUE(b.PowerUp({{{1023}, {}, {5, 1010, 1002}, {}}}));
  EXPECT_TRUE(b.Fails().empty());

  // DUT 3: block 5 gets 1,003 (1,002 is passed over); pool blocks keep themselves.
  EXPECT_EQ(b.Translate(5), (PhysBlocks{5, 5, 1003, 5}));
  EXPECT_EQ(b.Translate(1001), (PhysBlocks{1001, 1001, 1001, 1001}));
  EXPECT_EQ(Wsp(b)->m_next_free_blk[2], 1004u);
  EXPECT_EQ(Wsp(b)->m_next_free_blk[0], 1002u);
  // Table blocks: the two highest good blocks (DUT 1 passes over 1,023).
  EXPECT_EQ(b.Translate(1023), (PhysBlocks{1022, 1023, 1023, 1023}));
  EXPECT_EQ(b.Translate(1022), (PhysBlocks{1021, 1022, 1022, 1022}));
  // Pool blocks take no socket; the device's end is out of range.
  EXPECT_EQ(b.Translate(1002), (PhysBlocks{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
  EXPECT_EQ(b.Translate(1021), (PhysBlocks{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 40u);

  const unsigned char* mask = Wsp(b)->m_bitmask_p[2];
  EXPECT_EQ(mask[0], 0xDF);
  for (std::uint32_t k = 1; k < 128; ++k) ASSERT_EQ(mask[k], 0xFF) << k;
  const unsigned char* table = Wsp(b)->m_bbt_p[2];
  EXPECT_EQ(Bytes(table, table + 20), (Bytes{0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  const std::uint32_t bytes = b.PageBytes();
  for (std::uint32_t blk : {1022u, 1023u}) {
    SCOPED_TRACE(blk);
    // Page 0: the first free pool block at bytes 12 and 13; the chunk code in the spare.
    auto p0 = PageOf(blk, 0);
    ASSERT_TRUE(p0) << b.ErrorMessage();
    EXPECT_EQ(p0->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Bytes(p0->data[2] + 12, p0->data[2] + 14), (Bytes{0xEC, 0x03}));
    EXPECT_EQ(Bytes(p0->data[0] + 12, p0->data[0] + 14), (Bytes{0xEA, 0x03}));
    EXPECT_EQ(Bytes(p0->data[2], p0->data[2] + bytes), Expected(Template(0), bytes, 2048, false, [](Bytes& p) {
                p[12] = 0xEC;
                p[13] = 0x03;
              }));
    // Only the code's bytes of the spare change.
    const std::vector<std::uint32_t> code_at = {8, 12, 24, 28, 40, 44, 56, 60};
    for (std::uint32_t k = 0; k < 64; ++k) {
      bool in_code = false;
      for (std::uint32_t c : code_at) in_code |= k >= c && k < c + 4;
      if (!in_code) {
        ASSERT_EQ(p0->data[2][2048 + k], Template(0)[2048 + k]) << k;
      }
    }
    // Page 3: the bit mask over the main area's start.
    auto p3 = PageOf(blk, 3);
    ASSERT_TRUE(p3);
    EXPECT_EQ(Bytes(p3->data[2], p3->data[2] + bytes), Expected(Template(3), bytes, 2048, false, [&](Bytes& p) {
                std::memcpy(p.data(), mask, 128);
              }));
    EXPECT_EQ(p3->data[2][0], 0xDF);
    EXPECT_EQ(p3->data[0][0], 0xFF);
    // Page 4: the table's 20 bytes, the template after them.
    auto p4 = PageOf(blk, 4);
    ASSERT_TRUE(p4);
    EXPECT_EQ(Bytes(p4->data[2], p4->data[2] + bytes), Expected(Template(4), bytes, 2048, false, [&](Bytes& p) {
                std::memcpy(p.data(), table, 20);
              }));
    // Pages 1, 2 and 5: the template itself.
    for (std::uint32_t page : {1u, 2u, 5u}) {
      auto pt = PageOf(blk, page);
      ASSERT_TRUE(pt);
      EXPECT_EQ(pt->mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(pt->data[0], Template(page)) << page;
    }
  }
  // Image blocks and pool blocks.
  auto img = PageOf(5, 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(img->data[0], Template(2));
  auto pool = PageOf(1010, 0);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->data[0], nullptr);
  EXPECT_FALSE(PageOf(1024, 0));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_FALSE(PageOf(1023, 64));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

// More qualifying bad blocks than the table's T / 2 entries: the socket is reported and its
// table keeps what it held.
TEST_F(MtkWsp, TableOverflow) {
  ASSERT_TRUE(Build());
  bench::SocketBadBlocks bad;
  for (std::uint32_t blk = 10; blk < 21; ++blk) bad[1].push_back(blk);  // 11 of 10
  for (std::uint32_t blk = 10; blk < 20; ++blk) bad[3].push_back(blk);  // 10: fits
  ASSERT_TRUE(b.PowerUp(bad));
  EXPECT_TRUE(b.Logged("Bad block Table overflow : 11 bad blocks on DUT2 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
  EXPECT_EQ(Wsp(b)->m_bbt_p[1][0], 0xFF);
  EXPECT_EQ(Bytes(Wsp(b)->m_bbt_p[3], Wsp(b)->m_bbt_p[3] + 4), (Bytes{0x0A, 0x00, 0x0B, 0x00}));
  EXPECT_EQ(Wsp(b)->m_bbt_p[3][19], 0x00);
  EXPECT_EQ(b.Translate(19)->at(3), 1011u);
}

// A 2,000-byte table on a device with room for it: pages 4 and 5, page 6 the template.
TEST(MtkWspLargeTable, SpansTwoPages) {
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = 4096;
  bench::SchemeBench b(g);
  b.Set("Bad Block Table Size", 2000);
  b.Set("Bit Mask Table Size", 512);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{7}, {}, {}, {}}}));
  const std::uint32_t bytes = b.PageBytes();
  bench::Window w = b.MakeWindow(4095, 1);
  const unsigned char* table = Wsp(b)->m_bbt_p[0];
  EXPECT_EQ(Bytes(table, table + 3), (Bytes{0x07, 0x00, 0xFF}));
  for (std::uint32_t page : {4u, 5u}) {
    SCOPED_TRACE(page);
    auto pd = b.Page(4095, page, w.info);
    ASSERT_TRUE(pd) << b.ErrorMessage();
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const std::uint32_t from = (page - 4) * 1024, n = page == 4 ? 1024 : 976;
    EXPECT_EQ(Bytes(pd->data[0], pd->data[0] + bytes),
              Expected(w.bytes.data() + page * bytes, bytes, 2048, false,
                       [&](Bytes& p) { std::memcpy(p.data(), table + from, n); }));
  }
  auto p6 = b.Page(4095, 6, w.info);
  ASSERT_TRUE(p6);
  EXPECT_EQ(p6->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p6->data[0], w.bytes.data() + 6 * bytes);
}

// A 16-bit bus: the merge and the code go into the page with its byte pairs exchanged.
TEST(MtkWspX16, SwapAroundTheMerge) {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  bench::SchemeBench b(g);
  b.Set("Bad Block Table Size", 20);
  b.Set("Bit Mask Table Size", 128);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
  const std::uint32_t bytes = b.PageBytes();
  ASSERT_EQ(bytes, 2112u);
  bench::Window w = b.MakeWindow(1023, 1);
  auto p0 = b.Page(1023, 0, w.info);
  ASSERT_TRUE(p0);
  // Next free block 1,003 of DUT 1 (0x03EB), written little-endian into the exchanged page.
  EXPECT_EQ(Bytes(p0->data[0] + 12, p0->data[0] + 14), (Bytes{0x03, 0xEB}));
  EXPECT_EQ(Bytes(p0->data[0], p0->data[0] + bytes), Expected(w.bytes.data(), bytes, 2048, true, [](Bytes& p) {
              p[12] = 0xEB;
              p[13] = 0x03;
            }));
  auto p3 = b.Page(1023, 3, w.info);
  ASSERT_TRUE(p3);
  const unsigned char* mask = Wsp(b)->m_bitmask_p[0];
  EXPECT_EQ(mask[0], 0xF7);
  EXPECT_EQ(p3->data[0][1], 0xF7);
  EXPECT_EQ(Bytes(p3->data[0], p3->data[0] + bytes),
            Expected(w.bytes.data() + 3 * bytes, bytes, 2048, true, [&](Bytes& p) { std::memcpy(p.data(), mask, 128); }));
}

TEST(MtkWspPlan, Refusals) {
  struct Case {
    const char* name;
    bench::SchemeGeometry g;
    long table, mask;  // -1: not set
    const char* message;
  };
  bench::SchemeGeometry long_image;
  long_image.img_blocks = 1025;
  bench::SchemeGeometry short_image;
  short_image.img_blocks = 1000;
  bench::SchemeGeometry small_page;
  small_page.page_size = 1024;
  const std::vector<Case> cases = {
      {"table size missing", {}, -1, 128, "Missing parameter: Bad Block Table Size"},
      {"mask size missing", {}, 20, -1, "Missing parameter: Bit Mask Table Size"},
      {"pool from block 0", {}, 1022, 128, "UBA start block is in RBA area."},
      {"table larger than the device", {}, 1023, 128,
       "Invalid setting for \"Bad Block Table Size\": 1023 (leaves no block below the pool of a 1024-block device)"},
      {"mask too small", {}, 20, 125,
       "Invalid setting for \"Bit Mask Table Size\": 125 (covers 1000 blocks, the pool starts at block 1002)"},
      {"mask larger than the main area", {}, 20, 2049,
       "Invalid setting for \"Bit Mask Table Size\": 2049 (larger than the 2048 main bytes of a page)"},
      {"image larger", long_image, 20, 128, "Image blks exceed device blks"},
      {"image smaller", short_image, 20, 128,
       "Image of 1000 blocks is not the device's 1024 blocks (the table blocks take its last two)"},
      {"page too small for the code", small_page, 20, 128,
       "Page of 1024 + 64 bytes is too small for the table page code (2048 + 64 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b(c.g);
    if (c.table >= 0) b.Set("Bad Block Table Size", static_cast<std::uint32_t>(c.table));
    if (c.mask >= 0) b.Set("Bit Mask Table Size", static_cast<std::uint32_t>(c.mask));
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    ASSERT_TRUE(b.Error());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_MTK_WSP");
  }
}

}  // namespace
