// "Mixed style Multiple Partition" (id 203, the Phoenix boot and file-system partitions) on the
// scheme bench: the two fixed partitions and their bad-block room, the program selection, the
// required file-system length and its bound, the scheme's life.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/partition/BBMgr_PhoenixSkipType.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;

constexpr long kId = 203;
constexpr std::uint32_t kNo = 0xFFFFFFFF;
constexpr const char* kLength = "Phoenix FileSystem Partition Length";

BBMgr_PhoenixSkipType* Phoenix(SchemeBench& b) { return dynamic_cast<BBMgr_PhoenixSkipType*>(b.Scheme()); }

TEST(Phoenix, BootAndFileSystemPartitionsSkipTheirBadBlocks) {
  SchemeBench b;
  b.Set(kLength, 100);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // Image blocks 0 to 103 carry data and are selected; the rest are not.
  std::vector<host::HostCall> want;
  for (std::int64_t blk = 0; blk < 1024; ++blk) want.push_back({"BlockSelectSet", {1, blk, blk < 104 ? 1 : 0}});
  want.push_back({"BlockSelectApply", {}});
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}), want);

  ASSERT_TRUE(b.PowerUp({{{}, {2}, {1, 2, 3, 4}, {8, 50}}})) << b.ErrorMessage();
  struct Lookup {
    std::uint32_t logical;
    PhysBlocks phys;  // DUT 1 to 4
  };
  const Lookup cases[] = {
      {0, {0, 0, 0, 0}},
      {2, {2, 3, 6, 2}},       // DUT 2's bad block 2; DUT 3 has four bad blocks in the boot partition
      {3, {3, 4, 7, 3}},
      {4, {8, 8, 8, 9}},       // the file system from block 8 on; DUT 4's block 8 bad
      {44, {48, 48, 48, 49}},
      {45, {49, 49, 49, 51}},  // DUT 4: past its bad block 50
      {103, {107, 107, 107, 109}},
      {1019, {1023, 1023, 1023, kNo}},  // past the device on DUT 4
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.logical);
    EXPECT_EQ(b.Translate(c.logical), c.phys);
  }
  EXPECT_TRUE(b.Fails().empty());
  BBMgr_PhoenixSkipType* s = Phoenix(b);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_part_bad_cnt[2][0], 4u);
  EXPECT_EQ(s->m_part_bad_cnt[3][1], 2u);
}

TEST(Phoenix, ShortageOfEachPartition) {
  struct Case {
    const char* what;
    std::uint32_t length;
    bench::SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<host::FailRecord> fails;
  };
  const Case cases[] = {
      {"a fifth bad block in the boot partition", 100, {{{1, 2, 3, 4, 5}, {}, {}, {}}},
       {"Not enough blocks in partition 0 on skt 4 \n"}, {{6, 0x1, 0, 1}}},
      {"a length of D - 20 leaves room for 12", 1004,
       {{{}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, {}}},
       {"Not enough blocks in partition 1 on skt 2 \n"}, {{6, 0x4, 0, 1}}},
      {"room of 32 is at or above 20: the limit is the device's bad-block maximum", 984,
       {{{}, {}, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    b.Set(kLength, c.length);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    std::vector<std::string> lines;
    for (const std::string& l : b.Log())
      if (l.rfind("Not enough", 0) == 0) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(b.Fails(), c.fails);
  }
  SchemeBench b;
  b.Set(kLength, 1004);
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(Phoenix(b)->m_part_spare[1], 12u);
  EXPECT_EQ(Phoenix(b)->m_part_spare[0], 4u);
  EXPECT_EQ(Phoenix(b)->m_part_end[1], 1023u);
}

TEST(Phoenix, TheFileSystemLengthIsRequiredAndMustFit) {
  struct Case {
    long length;  // -1: not set
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {-1, "Missing parameter: Phoenix FileSystem Partition Length"},
      {1017, "Invalid setting for \"Phoenix FileSystem Partition Length\": 1017 (the file-system partition holds at "
             "most 1016 blocks)"},
      {1016, nullptr},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SchemeBench b;
    if (c.length >= 0) b.Set(kLength, static_cast<std::uint32_t>(c.length));
    if (c.message == nullptr) {
      EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
      continue;
    }
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    ASSERT_TRUE(b.Error().has_value());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_PhoenixSkipType");
  }
}

TEST(Phoenix, BlockCountsLinesAndLife) {
  SchemeGeometry g;
  g.img_blocks = 500;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  SchemeBench b(g);
  b.Set(kLength, 100);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_PhoenixSkipType: construct\n"), std::string::npos);
  EXPECT_NE(ose::sim::debug_text().find("*******StdNand was built at "), std::string::npos);
  EXPECT_EQ(b.Answers().prog_blocks, 500u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 500u);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  EXPECT_TRUE(b.Logged("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                       "function under 16bit mode.\n"));
  const std::size_t before = b.Host().OutstandingBufs();
  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(), "BBMgr_PhoenixSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), before - 4);
}

}  // namespace
