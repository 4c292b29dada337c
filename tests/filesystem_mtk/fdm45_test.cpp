// "MTK NAND FDM 4.5" (uid 157) on the scheme bench: keys, the code area linear or in windows,
// the super block or the list page alone, table and boot pages, ECC generations, the FS area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_MTK_FDM45.h"
#include "filesystem_mtk/mtk_bench.h"
#include "filesystem_mtk/mtk_ref.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 157;
constexpr std::uint32_t FF = 0xFFFFFFFF;
using bench::PhysBlocks;
using mtkref::Bytes;
using namespace mtkbench;

struct Part {
  std::uint32_t start, size, code, mr, max;
};

// Partition 0 blocks 0-3, 1 blocks 4-19 (its first block the super block), 2 blocks 20-25
// (table pages, window of `window` blocks), 3 blocks 26-29 ("RESB"); the FS partition at 40
// with two regions and the values given.
std::vector<Part> Layout(std::uint32_t window, std::uint32_t logical) {
  return {{0, 4, 1, 0, 0}, {4, 16, 1, 0, 0}, {20, 6, 1, 1, window}, {26, 4, 1, 2, 0}, {40, 512, 0, 0, logical}};
}

void Keys(bench::SchemeBench& b, const std::vector<Part>& parts, std::uint32_t version, std::uint32_t feature,
          const std::string& skip = "") {
  for (std::size_t n = 1; n <= 16; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{FF, 0, 1, 0, 0};
    const std::string k = "MTK Partition " + std::to_string(n) + " ";
    const std::pair<const char*, std::uint32_t> fields[5] = {
        {"Start", p.start}, {"Size", p.size}, {"CodeFlag", p.code}, {"MRFlag", p.mr}, {"Max blocks", p.max}};
    for (const auto& [name, v] : fields)
      if (k + name != skip) b.Set(k + name, v);
  }
  if (skip != "Version") b.Set("Version", version);
  if (skip != "Feature set") b.Set("Feature set", feature);
}

bool Build(bench::SchemeBench& b, std::uint32_t version, std::uint32_t feature, std::uint32_t window = 10,
           const std::vector<std::uint32_t>& values = {0, 1, 244}) {
  Keys(b, Layout(window, static_cast<std::uint32_t>(values.size())), version, feature);
  const std::uint32_t table = 40 + static_cast<std::uint32_t>(values.size()) + 2;
  Image(b, table + 1, table, values);
  return b.Build(kId);
}

std::uint32_t Le(const Bytes& p, std::size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

TEST(Fdm45, Settings) {
  for (const std::string& skip : {std::string("Version"), std::string("Feature set"),
                                  std::string("MTK Partition 16 Max blocks"), std::string("MTK Partition 1 MRFlag")}) {
    SCOPED_TRACE(skip);
    bench::SchemeBench b;
    Keys(b, Layout(10, 3), 1, 0, skip);
    Image(b, 46, 45, {0, 1, 2});
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Missing parameter: " + skip);
  }
  // The block-table and bound checks of the MTK layout hold here too (one bench at a time: the
  // schemes share the aligned pool).
  {
    bench::SchemeBench b;
    EXPECT_FALSE(Build(b, 1, 0, 10, {3, 2}));
    EXPECT_EQ(b.ErrorMessage(), "FS block table entry 1 = 2 is below its predecessor 3");
  }
  bench::SchemeBench c;
  Keys(c, {{0, 4, 1, 0, 0}, {1000, 30, 1, 0, 0}, {40, 256, 0, 0, 1}}, 1, 0);
  Image(c, 43, 42, {0});
  EXPECT_FALSE(c.Build(kId));
  EXPECT_EQ(c.ErrorMessage(), "Partition Address exceeds device size.");
}

TEST(Fdm45, Windows) {
  // DUT 1: a bad block in partition 1; DUT 2: one inside partition 2's window; DUT 3: one in
  // partition 3; DUT 4: the window full of bad blocks past partition 2's blocks.
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, 1, 0)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{1}, {22}, {31}, {26, 27, 28}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(19), (PhysBlocks{20, 19, 19, 19}));
  const std::uint32_t p2[4][6] = {{21, 22, 23, 24, 25, 26}, {20, 21, 23, 24, 25, 26}, {20, 21, 22, 23, 24, 25},
                                  {20, 21, 22, 23, 24, 25}};
  const std::uint32_t p3[4][4] = {{31, 32, 33, 34}, {30, 31, 32, 33}, {30, 32, 33, 34}, {30, 31, 32, 33}};
  for (std::uint32_t i = 0; i < 6; ++i)
    EXPECT_EQ(b.Translate(20 + i), (PhysBlocks{p2[0][i], p2[1][i], p2[2][i], p2[3][i]})) << i;
  for (std::uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(b.Translate(26 + i), (PhysBlocks{p3[0][i], p3[1][i], p3[2][i], p3[3][i]})) << i;
  // Blocks between the last code partition and the FS area are not mapped.
  EXPECT_EQ(b.Translate(30), (PhysBlocks{1023, 1023, 1023, 1023}));

  // The super block: header, space and list pages in partition 1's first block.
  const Got header = PageOf(b, 4, 0);
  ASSERT_EQ(header.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  Bytes want = ImagePage(b, 4, 0);
  std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, want.begin());
  for (int s = 0; s < 4; ++s) EXPECT_EQ(header.pages[s], want);  // the image's spare kept
  const Got space = PageOf(b, 4, 1);
  const Got list = PageOf(b, 4, 2);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const Bytes& sp = space.pages[s];
    EXPECT_EQ(Le(sp, 4), 2u);
    EXPECT_EQ(Le(sp, 8), p2[s][0]);
    EXPECT_EQ(Le(sp, 12), p2[s][5]);
    EXPECT_EQ(Le(sp, 16), p2[s][0] + 9);  // the window's last block
    EXPECT_EQ(Le(sp, 20), p3[s][0]);
    EXPECT_EQ(Le(sp, 24), p3[s][3]);
    EXPECT_EQ(Le(sp, 28), p3[s][3]);
    EXPECT_EQ(Bytes(sp.begin() + 32, sp.begin() + 128), Bytes(96, 0));
    EXPECT_EQ(Bytes(sp.begin() + 128, sp.begin() + 144), Bytes(16, 0xFF));
    ExpectNormalSpare(sp, ImagePage(b, 4, 1));
    const Bytes& li = list.pages[s];
    EXPECT_EQ(Le(li, 8), p2[s][0]);
    EXPECT_EQ(std::string(li.begin() + 12, li.begin() + 16), "ENFB");
    EXPECT_EQ(Le(li, 24), p3[s][0]);
    EXPECT_EQ(std::string(li.begin() + 28, li.begin() + 32), "RESB");
    EXPECT_EQ(Le(li, 40), 0u);
    EXPECT_EQ(Le(li, 160), 2u);
    ExpectNormalSpare(li, ImagePage(b, 4, 2));
  }
  EXPECT_EQ(PageOf(b, 4, 3).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, 4, 63).mode, BadBlockMgr::DATA_MODE_COMMON);

  // Partition 2's table page and the boot page.
  const Got table = PageOf(b, 20, 0);
  ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    for (std::uint32_t j = 0; j < 5; ++j) EXPECT_EQ(Le(table.pages[s], 4 * j), p2[s][1 + j]) << s << " " << j;
    EXPECT_EQ(Le(table.pages[s], 20), p3[s][0]) << s;  // entry 5: the block after the partition
    ExpectNormalSpare(table.pages[s], ImagePage(b, 20, 0));
  }
  EXPECT_EQ(PageOf(b, 20, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
  const Got boot = PageOf(b, 0, 0);
  for (int s = 0; s < 4; ++s) {
    const std::uint32_t one = s == 0 ? 2 : 1;
    EXPECT_EQ(boot.pages[s][50] | boot.pages[s][51] << 8, static_cast<int>(one)) << s;
    EXPECT_EQ(boot.pages[s][56] | boot.pages[s][57] << 8, 0) << s;  // j = 4: beyond partition 0
    ExpectNormalSpare(boot.pages[s], ImagePage(b, 0, 0));
  }
}

TEST(Fdm45, WindowOverrun) {
  // Partition 2's six blocks and five bad blocks in its window of 10 reach partition 3's base.
  for (bool stop : {false, true}) {
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, 1, 0)) << b.ErrorMessage();
    b.Host().SetFailPolicy(stop ? host::FailPolicy::Stop : host::FailPolicy::GoOn);
    EXPECT_EQ(b.PowerUp({{{}, {21, 22, 23, 24, 25}, {}, {}}}), !stop);
    EXPECT_TRUE(b.Logged("Partition 3 runs past its window of 10 blocks on DUT3 \n"));
    ASSERT_EQ(b.Fails().size(), 1u);
    EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 2, 0, 1}));
  }
  // Four bad blocks still fit.
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, 1, 0)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {21, 22, 23, 24}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(25)->at(1), 29u);
}

TEST(Fdm45, LinearLayouts) {
  // "Feature set" 1: linear, the list page alone in the last page of partition 1's first block.
  {
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, 1, 1)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{1}, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_EQ(b.Translate(20), (PhysBlocks{21, 20, 20, 20}));
    EXPECT_EQ(b.Translate(26), (PhysBlocks{27, 26, 26, 26}));
    for (std::uint32_t p : {0u, 1u, 2u}) EXPECT_EQ(PageOf(b, 4, p).mode, BadBlockMgr::DATA_MODE_COMMON);
    const Got list = PageOf(b, 4, 63);
    ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const std::uint32_t first[4] = {5, 4, 4, 4};
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(Le(list.pages[s], 8), first[s]);
      EXPECT_EQ(Le(list.pages[s], 24), first[s] + 16);
      EXPECT_EQ(std::string(list.pages[s].begin() + 28, list.pages[s].begin() + 32), "ENFB");
      EXPECT_EQ(Le(list.pages[s], 40), first[s] + 22);
      EXPECT_EQ(Le(list.pages[s], 160), 3u);
      ExpectNormalSpare(list.pages[s], ImagePage(b, 4, 63));
    }
  }
  // "Feature set" 0 without windows: linear, and the super block is still written.
  {
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, 1, 0, 0)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{1}, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_EQ(b.Translate(26), (PhysBlocks{27, 26, 26, 26}));
    EXPECT_EQ(b.Translate(35), (PhysBlocks{36, 35, 35, 35}));
    EXPECT_EQ(PageOf(b, 4, 0).mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Got space = PageOf(b, 4, 1);
    EXPECT_EQ(Le(space.pages[0], 16), Le(space.pages[0], 12));  // no window: P(last)
    EXPECT_EQ(PageOf(b, 4, 2).mode, BadBlockMgr::DATA_MODE_PER_DUT);
  }
}

TEST(Fdm45, Version2AndTheFsArea) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, 2, 0)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{40}, {}, {296, 297}, {}}})) << b.ErrorMessage();
  // The FS area as the MTK layout: values 0, 1 in region 0, 244 in region 1.
  EXPECT_EQ(b.Translate(40), (PhysBlocks{42, 41, 41, 41}));
  EXPECT_EQ(b.Translate(41), (PhysBlocks{43, 42, 42, 42}));
  EXPECT_EQ(b.Translate(42), (PhysBlocks{297, 297, 299, 297}));
  EXPECT_EQ(b.Translate(43), (PhysBlocks{41, 40, 40, 40}));
  EXPECT_EQ(b.Translate(44), (PhysBlocks{296, 296, 298, 296}));
  for (const auto& [block, page] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {4, 1}, {4, 2}, {20, 0}}) {
    SCOPED_TRACE(block * 100 + page);
    const Got g = PageOf(b, block, page);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) ExpectGen2Spare(g.pages[s], ImagePage(b, block, page), false);
  }
  for (std::uint32_t r = 0; r < 2; ++r) {
    const Got g = PageOf(b, 43 + r, 0);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
      const std::uint32_t value = 12 + (r == 0 && s == 0 ? 1 : r == 1 && s == 2 ? 2 : 0);
      EXPECT_EQ(Le(g.pages[s], 64), value);
      EXPECT_EQ(Le(g.pages[s], 320), value);
      Bytes image = ImagePage(b, 43 + r, 0);
      Put(image, 64, Le32(value));
      Put(image, 320, Le32(value));
      ExpectGen2Spare(g.pages[s], image, true);
    }
  }
}

}  // namespace
