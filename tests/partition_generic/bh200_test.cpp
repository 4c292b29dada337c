// "BroadCom XOR Remapping" (86): QMP partitions in the processor's address view, bad blocks
// skipped in that view, each image block written to the device block behind its view block.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbm/partition/BBMgr_BH200_Broadcom.h"
#include "partition_generic/partition_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using parttest::Column;
using parttest::Part;
using parttest::ProgramSelection;
using parttest::Range;
using parttest::SetQmpPartitions;

constexpr std::uint32_t kId = 86;
// The mapping reads back this value for a logical block that lies in no partition, as block 10
// does when the only partition ends at 9.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Call this only after Build(kId) has succeeded: the cast gives null for a scheme of another
// class, and the result is dereferenced at once.
BBMgr_BH200_Broadcom& Scheme(SchemeBench& b) { return *dynamic_cast<BBMgr_BH200_Broadcom*>(b.Scheme()); }

// Reads one socket's bad blocks as view block numbers. The length comes from m_bb_listed, which
// also counts the device list in m_bb_table_p, so both lists must hold the same number of entries.
std::vector<std::uint32_t> ViewList(SchemeBench& b, int dut_index) {
  BBMgr_BH200_Broadcom& s = Scheme(b);
  std::vector<std::uint32_t> out;
  for (std::uint32_t k = 0; k < s.m_bb_listed[dut_index]; ++k) out.push_back(s.m_bb_view_p[dut_index][k].bad_blk_num);
  return out;
}

// For windows of 128, 256 and 512 MiB the expected starts all lead to an end at 0x20000000. With
// 128 KiB blocks, 1,024 blocks fill 0x08000000 bytes, hence 0x18000000; a single block more
// already moves the start down to 0x10000000. A 512-block device keeps the start of the 128 MiB
// one.
TEST(Bh200View, WindowStartByDeviceSize) {
  struct Case {
    std::uint32_t dev_blocks;
    const char* line;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {1024, "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n", 0x18000000},  // 128 MiB
      {512, "m_dev_blocks = 512, m_dwStartOffset = 0x18000000\n", 0x18000000},
      {2048, "m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n", 0x10000000},  // 256 MiB
      {1025, "m_dev_blocks = 1025, m_dwStartOffset = 0x10000000\n", 0x10000000},
      {4096, "m_dev_blocks = 4096, m_dwStartOffset = 0x   0\n", 0},  // 512 MiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dev_blocks);
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = c.dev_blocks;
    SchemeBench b(g);
    SetQmpPartitions(b, {{0, 99, 90}});
    ose::sim::debug_clear();
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_NE(ose::sim::debug_text().find(c.line), std::string::npos) << ose::sim::debug_text();
    EXPECT_EQ(Scheme(b).m_dwStartOffset, c.offset);
  }
}

TEST(Bh200View, ThisDeviceSeesItsFourMebibyteGroupsInReverseOrder) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 1023, 1000}});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  struct Known {
    std::uint32_t view, device;
  };
  // A group is 32 blocks here, and each pair equals view XOR 992: the group number is mirrored and
  // the place within the group stays. View block 500 is group 15, place 20, so it goes to group 31
  // - 15 = 16, place 20, which is 16 * 32 + 20 = 532.
  for (const Known& k : {Known{0, 992}, Known{1, 993}, Known{31, 1023}, Known{32, 960}, Known{63, 991},
                         Known{500, 532}, Known{992, 0}, Known{1023, 31}}) {
    SCOPED_TRACE(k.view);
    // Without bad blocks the logical number is the view number on all four sockets. The
    // partition's whole range is mapped, not just its 1,000 data blocks, so view block 1023 has a
    // device block too.
    EXPECT_EQ(*b.Translate(k.view), (bench::PhysBlocks{k.device, k.device, k.device, k.device}));
    EXPECT_EQ(Scheme(b).ViewToDevice(k.view), k.device);
    EXPECT_EQ(Scheme(b).DeviceToView(k.device), k.view);
  }
  // The view is a permutation of the device's blocks.
  std::set<std::uint32_t> devices;
  for (std::uint32_t m = 0; m < 1024; ++m) {
    const std::uint32_t d = Scheme(b).ViewToDevice(m);
    ASSERT_LT(d, 1024u) << m;
    ASSERT_EQ(Scheme(b).DeviceToView(d), m);
    devices.insert(d);
  }
  EXPECT_EQ(devices.size(), 1024u);
}

TEST(Bh200View, BadBlocksAreSkippedInTheView) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    SocketBadBlocks bad;  // device blocks
    int dut;
    std::uint32_t first, count;
    std::vector<std::uint32_t> device;
  };
  // In the two cases with device blocks 0 and 992 bad, the bad view blocks are 992 and 0. Logical
  // 990 passes view block 0 and lands on view 991, device 63. Logical 991 would land on view 992,
  // which is bad, so it takes view 993, device 1.
  const std::vector<Case> cases = {
      {"bad device block 992 is view block 0", {{0, 9, 9}}, {{{992}, {}, {}, {}}}, 0, 0, 9, Range(993, 9)},
      {"another socket without bad blocks", {{0, 9, 9}}, {{{992}, {}, {}, {}}}, 1, 0, 2, {992, 993}},
      {"bad device block 0 is view block 992", {{0, 9, 9}, {980, 1023, 40}}, {{{}, {}, {0}, {}}}, 2, 991, 3,
       {63, 1, 2}},
      {"device order is not view order: the lists are sorted",
       {{0, 1023, 1020}},
       {{{}, {0, 992}, {}, {}}},
       1,
       0,
       2,
       {993, 994}},
      {"after both bad blocks", {{0, 1023, 1020}}, {{{}, {0, 992}, {}, {}}}, 1, 990, 2, {63, 1}},
      {"outside every partition", {{0, 9, 9}}, {{{992}, {}, {}, {}}}, 0, 10, 1, {kNone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, c.parts);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_EQ(Column(b, c.dut, c.first, c.count), c.device);
    // Each case leaves enough spare blocks in its partitions, so a shortage line would mean a bad
    // block was counted twice or in the wrong partition.
    for (const std::string& line : b.Log()) EXPECT_EQ(line.rfind("Not enough", 0), std::string::npos) << line;
  }
}

TEST(Bh200View, ViewListsAreSortedAndTheDeviceListsKept) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 1023, 1000}});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {0, 31, 992}, {}, {}}}));
  // Device blocks 0, 31 and 992 turn into view blocks 992, 1023 and 0. Conversion breaks the
  // ascending order, so the view list needs its own sort while the device list stays as detected.
  EXPECT_EQ(ViewList(b, 1), (std::vector<std::uint32_t>{0, 992, 1023}));
  const BadBlockMgr::BadBlkTable* list = b.Scheme()->m_bb_table_p[1];
  ASSERT_EQ(b.Scheme()->m_bb_listed[1], 3u);
  EXPECT_EQ(list[0].bad_blk_num, 0u);
  EXPECT_EQ(list[1].bad_blk_num, 31u);
  EXPECT_EQ(list[2].bad_blk_num, 992u);
  // Rebuilt at the next detection.
  ASSERT_TRUE(b.PowerUp({{{}, {960}, {}, {}}}));
  EXPECT_EQ(ViewList(b, 1), (std::vector<std::uint32_t>{32}));
  EXPECT_EQ(Column(b, 1, 31, 2), (std::vector<std::uint32_t>{1023, 961}));
}

TEST(Bh200View, ABadBlockCountsAgainstThePartitionOfItsViewBlock) {
  SchemeBench b;
  // No room in either partition; device block 0 lies in partition 2's view. The base check
  // still judges device block 0 as block 0.
  SetQmpPartitions(b, {{0, 9, 10}, {980, 1023, 44}});
  ASSERT_TRUE(b.Build(kId));
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt4"));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 1 on DUT4 \n"));
  EXPECT_FALSE(b.Logged("Not enough blocks in partition 0 on DUT4 \n"));
  // Socket index 0 fails twice with the same record: once for bad block 0 in the base check and
  // once for the shortage in the second partition. The log calls this socket 4, while the fail
  // mask has bit 0 set.
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 1, 0, 1}, {6, 1, 0, 1}}));
}

TEST(Bh200View, SelectionInViewBlocksAsTheQmpSchemeTakesIt) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}, {100, 199, 50}});
  b.Host().SelectAll(1, true);
  ASSERT_TRUE(b.Build(kId));
  // The selection stays in view block numbers; the swap to device blocks happens only in the
  // mapping.
  EXPECT_EQ(ProgramSelection(b), parttest::Join(Range(0, 90), Range(100, 50)));
  EXPECT_EQ(b.Host().ApplyCount(), 16);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1024u);
}

TEST(Bh200View, Refusals) {
  struct Case {
    const char* what;
    SchemeGeometry g;
    std::vector<Part> parts;
    std::string message_start;
  };
  SchemeGeometry big;  // 1 GiB: the window spans the first 4,096 blocks
  big.dev_blocks = big.img_blocks = 8192;
  const std::vector<Case> cases = {
      {"End at the block count", {}, {{0, 1024, 90}}, "Partition End Address exceeds device size."},
      {"partitions out of order", {}, {{100, 199, 50}, {0, 99, 80}}, "Partition overlap"},
      {"Length above the size", {}, {{0, 9, 11}}, "Partition length exceeds partition size"},
      {"a partition beyond the window", big, {{0, 99, 90}, {4096, 4199, 90}},
       "Partition 2 Start 4096 lies beyond the address window (4096 blocks)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.g);
    SetQmpPartitions(b, c.parts);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    // Only the start of the message is compared, since some of these messages may go on with the
    // partition's numbers.
    EXPECT_EQ(b.ErrorMessage().rfind(c.message_start, 0), 0u) << b.ErrorMessage();
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_BH200_Broadcom");
  }
  // The last block inside the window is taken.
  SchemeBench b(big);
  SetQmpPartitions(b, {{4000, 4095, 90}});
  EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
}

TEST(Bh200View, AFailedBaseCheckMapsNothing) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  // The policy changes only after a clean detection has filled the tables, so the column read at
  // the end comes from a completed map.
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  // Device block 0 bad on DUT 3: the base check fails the socket and asks to stop.
  EXPECT_FALSE(b.PowerUp({{{}, {}, {0}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_EQ(Column(b, 2, 0, 1), (std::vector<std::uint32_t>{992}));
}

TEST(Bh200View, DestructionGivesBackTablesAndViewLists) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{992}, {}, {5}, {}}}));
  // Four block tables and four view lists, one of each per socket. The count has to be taken
  // before the destructor lines are collected, because that destroys the scheme.
  EXPECT_EQ(b.Host().OutstandingBufs(), 8u);
  const std::string lines = parttest::DestructorLines(b);
  EXPECT_NE(lines.find("BBMgr_BH200_Broadcom: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

TEST(Bh200View, HostWithoutMemoryForAViewList) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}});
  b.Host().RefuseAllocs(5, 1);  // the four block tables, one view list, then none
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
}

}  // namespace
