// "PAN No Map style" and "PAN No Map Config style": the boot-area geometry table, the program
// selection, the replacements counted down from the top of the boot area and the two excess
// checks.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbm/reserve/PanBootAreaScheme.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kNoMap = 127;
constexpr long kConfig = 169;
const char* const kAllowKey = "# of Allowable Bad Blocks in Boot Area";

PanBootAreaScheme* Pan(bench::SchemeBench& b) { return static_cast<PanBootAreaScheme*>(b.Scheme()); }

// Independent model: the k-th listed bad block of the usable area (k from 0) takes the
// (k+1)-th good block counted down from the top of the boot area; -1 when none is left above
// the usable area.
std::vector<long> ModelMap(const std::set<std::uint32_t>& bad, std::uint32_t boot, std::uint32_t rsv) {
  std::vector<long> map(boot);
  std::vector<std::uint32_t> good_top;
  for (std::uint32_t b = boot; b-- > boot - rsv;)
    if (bad.count(b) == 0) good_top.push_back(b);
  std::size_t k = 0;
  for (std::uint32_t j = 0; j < boot; ++j) {
    map[j] = j;
    if (j < boot - rsv && bad.count(j) != 0) map[j] = k < good_top.size() ? static_cast<long>(good_top[k++]) : -1;
  }
  return map;
}

TEST(PanNoMap, ThisDeviceSelectionAndReplacements) {
  for (long id : {kNoMap, kConfig}) {
    SCOPED_TRACE(id);
    bench::SchemeBench b;
    b.Host().SelectAll(0, true);
    b.Host().SelectAll(1, true);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    EXPECT_EQ(Pan(b)->m_boot_blks, 512u);
    EXPECT_EQ(Pan(b)->m_rsv_blks, 32u);
    EXPECT_EQ(b.Answers().prog_blocks, 480u);
    EXPECT_EQ(b.Host().ApplyCount(), 1);
    for (std::uint32_t blk = 0; blk < 1024; ++blk) {
      ASSERT_EQ(b.Host().BlockSelected(1, blk), blk < 480) << blk;
      ASSERT_TRUE(b.Host().BlockSelected(0, blk)) << blk;  // the erase selection is left alone
    }
    // Identity before the first power-up.
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 5, 5, 5}));

    ASSERT_TRUE(b.PowerUp({{{5, 7, 511}, {}, {6}, {}}}));
    EXPECT_FALSE(b.StopAsked());
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{510, 5, 5, 5}));
    EXPECT_EQ(b.Translate(7), (bench::PhysBlocks{509, 7, 7, 7}));
    EXPECT_EQ(b.Translate(6), (bench::PhysBlocks{6, 6, 511, 6}));
    EXPECT_EQ(b.Translate(479), (bench::PhysBlocks{479, 479, 479, 479}));
    // The bad reserve block keeps its identity entry and is never a replacement.
    EXPECT_EQ(Pan(b)->m_blk_map_p[0][511], 511u);
    EXPECT_EQ(Pan(b)->m_blk_map_p[0][510], 510u);
  }
}

TEST(PanNoMap, GeometryTable) {
  struct Case {
    std::uint32_t page_size, pages, spare;
    std::uint8_t width;
    std::uint32_t boot, rsv;  // 0: not in the table
  };
  const Case cases[] = {
      {512, 32, 16, 8, 1024, 32},  {2048, 64, 64, 8, 512, 32}, {4096, 64, 128, 8, 256, 16},
      {2048, 32, 64, 8, 0, 0},     {1024, 64, 32, 16, 0, 0},   // an x16 device with 2,048-byte pages
  };
  for (long id : {kNoMap, kConfig}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << id << " " << c.page_size << "/" << c.pages);
      bench::SchemeGeometry g;
      g.page_size = c.page_size;
      g.pages_per_blk = c.pages;
      g.spare_size = c.spare;
      g.data_width = c.width;
      bench::SchemeBench b(g);
      const auto pool_before = LM_Phapi::pKQCurPtrNum;
      const bool built = b.Build(id);
      if (c.boot == 0) {
        EXPECT_FALSE(built);
        EXPECT_EQ(b.ErrorCode(), 40u);
        EXPECT_EQ(b.ErrorMessage(), "Device with these parameters is not found in table");
        EXPECT_EQ(b.Error()->file, id == kNoMap ? "..\\BBMgr_PAN_No_Map" : "..\\BBMgr_PAN_No_Map_Config");
        EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before) << "the pool buffer is given back";
        continue;
      }
      ASSERT_TRUE(built) << b.ErrorMessage();
      EXPECT_EQ(Pan(b)->m_boot_blks, c.boot);
      EXPECT_EQ(Pan(b)->m_rsv_blks, c.rsv);
      EXPECT_EQ(b.Answers().prog_blocks, c.boot - c.rsv);
    }
  }
}

TEST(PanNoMap, ImageCutAtTheUsableArea) {
  bench::SchemeGeometry g;
  g.img_blocks = 100;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kNoMap));
  EXPECT_EQ(b.Answers().prog_blocks, 100u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 100u);
}

TEST(PanNoMap, BootAreaLargerThanTheDeviceIsRefused) {
  bench::SchemeGeometry g;
  g.page_size = 512;
  g.spare_size = 16;
  g.pages_per_blk = 32;
  g.dev_blocks = 512;
  g.img_blocks = 512;
  bench::SchemeBench b(g);
  EXPECT_FALSE(b.Build(kNoMap));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Boot area of 1024 blocks exceeds the device's 512 blocks");
}

// 33 bad blocks above the boot area: the whole list counts for 127, only the boot area for 169.
TEST(PanNoMap, ExcessChecks) {
  bench::SocketBadBlocks bad;
  for (std::uint32_t blk = 600; blk < 633; ++blk) bad[0].push_back(blk);
  for (long id : {kNoMap, kConfig}) {
    SCOPED_TRACE(id);
    bench::SchemeGeometry g;
    g.blk_bad_max = 40;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(id));
    ASSERT_TRUE(b.PowerUp(bad));
    if (id == kNoMap) {
      EXPECT_TRUE(b.Logged("Too many bad blocks in SKT4 (33 bad blks)"));
      EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
    } else {
      EXPECT_TRUE(b.Fails().empty());
    }
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 5, 5, 5}));
  }

  // The allowance counts bad blocks inside the boot area only.
  bench::SchemeBench b;
  b.Set(kAllowKey, 2);
  ASSERT_TRUE(b.Build(kConfig));
  ASSERT_TRUE(b.PowerUp({{{}, {5, 7, 511, 700}, {5, 700}, {}}}));
  EXPECT_TRUE(b.Logged("Too many bad blocks in Boot Storage Area of SKT3 (3 bad blks)"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
  // A failed socket's map is built all the same.
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 510, 511, 5}));
}

TEST(PanNoMap, HostStopOnAFailedSocketEndsThePowerUp) {
  bench::SchemeGeometry g;
  g.blk_bad_max = 40;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kNoMap));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  bench::SocketBadBlocks bad;
  for (std::uint32_t blk = 600; blk < 633; ++blk) bad[3].push_back(blk);
  EXPECT_FALSE(b.PowerUp(bad));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_TRUE(b.Logged("Too many bad blocks in SKT1 (33 bad blks)"));
}

// An allowance above the reserve: the count does not fail the socket, the replacement falling
// below the reserve ends the power-up.
TEST(PanNoMap, ReplacementBelowTheReserveEndsThePowerUp) {
  bench::SchemeGeometry g;
  g.blk_bad_max = 40;
  bench::SocketBadBlocks bad;
  for (std::uint32_t blk = 10; blk < 43; ++blk) bad[1].push_back(blk);
  for (long id : {kConfig, kNoMap}) {
    SCOPED_TRACE(id);
    bench::SchemeBench b(g);
    b.Set(kAllowKey, 40);
    ASSERT_TRUE(b.Build(id));
    EXPECT_FALSE(b.PowerUp(bad));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.ErrorMessage(), "Too many bad blocks in Device");
    EXPECT_EQ(b.Fails().size(), id == kNoMap ? 1u : 0u);
  }
}

TEST(PanNoMap, RandomListsAgainstTheModel) {
  std::mt19937 rng(101);
  bench::SchemeGeometry g;
  g.blk_bad_max = 40;
  bench::SchemeBench b(g);
  b.Set(kAllowKey, 40);
  ASSERT_TRUE(b.Build(kConfig));
  for (int round = 0; round < 40; ++round) {
    bench::SocketBadBlocks bad;
    std::array<std::set<std::uint32_t>, 4> sets;
    for (int s = 0; s < 4; ++s) {
      const int usable_bad = static_cast<int>(rng() % 12);
      const int reserve_bad = static_cast<int>(rng() % 12);
      while (static_cast<int>(sets[s].size()) < usable_bad) sets[s].insert(1 + rng() % 479);
      while (static_cast<int>(sets[s].size()) < usable_bad + reserve_bad) sets[s].insert(480 + rng() % 32);
      for (int n = 0; n < 5; ++n) sets[s].insert(512 + rng() % 512);
      bad[s].assign(sets[s].begin(), sets[s].end());
    }
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
    for (int s = 0; s < 4; ++s) {
      const std::vector<long> want = ModelMap(sets[s], 512, 32);
      for (std::uint32_t j = 0; j < 512; ++j)
        ASSERT_EQ(Pan(b)->m_blk_map_p[s][j], want[j]) << round << " " << s << " " << j;
    }
  }
}

}  // namespace
