// The two QMP 2.1 copies with their own power-up rules, on the scheme bench: "QMP v21 En with
// BB Limitation" (id 298, a bad-block limit per partition in a special area of blocks) and
// "NComputing L300 0.4" (id 182, partition 0 in place, block 7 required good).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbm/partition/BBMgr_QMP_v21_En_with_BB_Limitation.h"
#include "partition_qmp21/qmp21_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using qmp21::kBlockBytes;
using qmp21::kNo;
using qmp21::KeepOnly;
using qmp21::Part;
using qmp21::SelectionCalls;
using qmp21::SetJob;

// The lines of power-up after the bad-block report (those of the schemes' own checks).
std::vector<std::string> CheckLines(SchemeBench& b) {
  // A prefix match at position 0 picks the lines, and they keep their log order, so a caller can
  // check which of two reports came first. Other power-up lines are dropped without failing
  // anything.
  std::vector<std::string> out;
  for (const std::string& l : b.Log())
    if (l.rfind("Actual", 0) == 0 || l.rfind("Not enough", 0) == 0 || l.rfind("Block#7", 0) == 0) out.push_back(l);
  return out;
}

// The area is the key number, one more than the partition index. Sockets are printed in reverse:
// the first entry of a bad-block list is DUT4 in the text and bit 0x1 in the failure record, the
// fourth is DUT1 and 0x8. The double space and the space before the newline are part of the
// expected text.
std::string OverLimit(int area, int skt) {
  return "Actual numbers of BB are over max number of BB allowed in the Special Area  " + std::to_string(area) +
         " on DUT" + std::to_string(skt) + " \n";
}

// ---------------------------------------------------------------------------------------------
// QMP v21 En with BB Limitation

const std::vector<Part> kTwoParts = {{0, 99, 90}, {100, 199, 90}};

// One bad-block area as the job's keys describe it. The fields are signed so that -1 can mean
// "leave this key out", since 0 is a real value for each: block 0, or no bad block allowed.
struct Area {
  int n;  // key number, 1 to 16
  long start, end, max;  // -1: not set
};

// Writes just the keys whose field is not negative. A key left out is read by the scheme as kNo,
// which AreaCountsKeysAndLimits checks on area 3, so {2, -1, -1, 0} gives a maximum without a
// range.
void SetArea(SchemeBench& b, const Area& a) {
  const std::string base = "BBL Partition " + std::to_string(a.n) + " ";
  if (a.start >= 0) b.Set(base + "Start", static_cast<std::uint32_t>(a.start));
  if (a.end >= 0) b.Set(base + "End", static_cast<std::uint32_t>(a.end));
  if (a.max >= 0) b.Set(base + "Maximum Num of BB Allowed", static_cast<std::uint32_t>(a.max));
}

// Runs each job twice, as id 298 with its area keys and as id 115 without them. The first run
// checks the reports and failures, the second that the block tables are the same, so an area may
// fail a socket but never move its data.
TEST(QmpBBLimitation, ASocketOverTheAreasLimitIsReportedAndFailed) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::vector<Area> areas;
    bench::SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<host::FailRecord> fails;
  };
  // A limit is broken by one more than its maximum: with 2 allowed in blocks 1 to 10, bad blocks 2
  // and 3 pass on the first socket, while 2, 3 and 4 fail the second as DUT3 with mask 0x2. In the
  // case with two lines, 10 bad blocks lie in the area 100 to 109 against a maximum of 0, and
  // block 110 makes 11 in the partition: 100 - 11 = 89 good blocks for a Length of 90. Each line
  // has its own failure record, so the same mask appears twice.
  const Case cases[] = {
      {"area 1 = blocks 0 to 3, none allowed: DUT 1 has block 2 bad, DUT 2 only blocks from 4 on",
       kTwoParts, {{1, 0, 3, 0}}, {{{2}, {4, 5}, {}, {}}}, {OverLimit(1, 4)}, {{6, 0x1, 0, 1}}},
      {"exactly the limit passes, one more fails", kTwoParts, {{1, 1, 10, 2}}, {{{2, 3}, {2, 3, 4}, {}, {}}},
       {OverLimit(1, 3)}, {{6, 0x2, 0, 1}}},
      {"an area of partition index 1 lying outside it", kTwoParts, {{2, 500, 509, 1}}, {{{}, {}, {}, {500, 509}}},
       {OverLimit(2, 1)}, {{6, 0x8, 0, 1}}},
      {"the area of an unused partition is not checked", {{kNo, kNo, kNo}, {100, 199, 90}}, {{1, 1, 10, 0}},
       {{{2}, {}, {}, {}}}, {}, {}},
      {"only a maximum set: the area holds no block", kTwoParts, {{2, -1, -1, 0}}, {{{150}, {}, {}, {}}}, {}, {}},
      {"over the limit and short in the same partition: both lines, the limit first", kTwoParts,
       {{2, 100, 109, 0}}, {{{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}, {}, {}, {}}},
       {OverLimit(2, 4), "Not enough blocks in partition 1 on DUT4 \n"}, {{6, 0x1, 0, 1}, {6, 0x1, 0, 1}}},
      {"no area keys: as v2.1", kTwoParts, {}, {{{3, 7}, {}, {150}, {}}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the inner block because the tables must outlive the first bench, which is
    // destroyed before the second one is built.
    std::vector<std::vector<std::uint32_t>> tables;
    {
      SchemeBench b;
      SetJob(b, 2, 0, c.parts);
      for (const Area& a : c.areas) SetArea(b, a);
      ASSERT_TRUE(b.Build(298)) << b.ErrorMessage();
      // Drops what Build logged, so the lines compared below come from power-up alone.
      b.ClearLog();
      ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
      EXPECT_EQ(CheckLines(b), c.lines);
      EXPECT_EQ(b.Fails(), c.fails);
      for (int d = 0; d < 4; ++d) tables.push_back(qmp21::Table(b, d));
    }
    // Nothing is remapped because of an area: the tables are v2.1's.
    SchemeBench b;
    // The same partitions but no area keys: id 115 is the reference for the layout, and the same
    // bad blocks must give the same table on each socket.
    SetJob(b, 2, 0, c.parts);
    ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    for (int d = 0; d < 4; ++d) EXPECT_EQ(qmp21::Table(b, d), tables[static_cast<std::size_t>(d)]) << "DUT " << d + 1;
  }
}

// Looks into the scheme's own arrays to pin down the indexing, then tries the End check at its
// limit, the file named in errors, and partitions that have no area.
TEST(QmpBBLimitation, AreaCountsKeysAndLimits) {
  {
    SchemeBench b;
    SetJob(b, 2, 0, kTwoParts);
    SetArea(b, {1, 1, 10, 5});
    SetArea(b, {2, 100, 1024, 5});  // an End equal to the device's block count passes
    ASSERT_TRUE(b.Build(298)) << b.ErrorMessage();
    // The cast gives access to the members and also shows that id 298 built this class; the
    // assertion stops the test before a null pointer is used.
    auto* s = dynamic_cast<BBMgr_QMP_v21_En_with_BB_Limitation*>(b.Scheme());
    ASSERT_NE(s, nullptr);
    // The arrays count from 0 and the keys from 1, so index 9 holds the key of partition 10 and
    // index 15 that of partition 16.
    EXPECT_STREQ(s->m_spec_func_bbl_start[0], "BBL Partition 1 Start");
    EXPECT_STREQ(s->m_spec_func_bbl_end[15], "BBL Partition 16 End");
    EXPECT_STREQ(s->m_spec_func_bbl_max[9], "BBL Partition 10 Maximum Num of BB Allowed");
    EXPECT_EQ(s->m_bbl_start[1], 100u);
    // Area 3 has no keys in this job, and its values read as kNo rather than 0, which would be a
    // limit of none allowed.
    EXPECT_EQ(s->m_bbl_end[2], kNo);
    EXPECT_EQ(s->m_bbl_max[2], kNo);
    // Counts go by the area, not the partition. On the first socket blocks 2 and 3 fall in area 1
    // and 150 in area 2. On the fourth, 120 and 900 both count for area 2 (100 to 1024), although
    // partition 1 ends at 199. No count passes the maximum of 5, so nothing fails.
    ASSERT_TRUE(b.PowerUp({{{2, 3, 150}, {}, {}, {120, 900}}})) << b.ErrorMessage();
    EXPECT_EQ(s->m_bbl_bad_cnt[0][0], 2u);
    EXPECT_EQ(s->m_bbl_bad_cnt[0][1], 1u);
    EXPECT_EQ(s->m_bbl_bad_cnt[3][1], 2u);
    EXPECT_EQ(s->m_bbl_bad_cnt[1][1], 0u);
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ(qmp21::DestructorLines(b), "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n" + qmp21::kBaseDtorLines);
  }
  {
    SchemeBench b;
    SetJob(b, 2, 0, kTwoParts);
    // 1025 is the first End refused, as 1024 passed above. The check applies to area 16 even
    // though this job has just two partitions.
    SetArea(b, {16, 0, 1025, 0});
    EXPECT_FALSE(b.Build(298));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "BBL Partition End Address exceeds device size.");
    ASSERT_TRUE(b.Error().has_value());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_QMP_v21_En_with_BB_Limitation");
  }
  {
    // The partition keys of the copy raise under its own file.
    SchemeBench b;
    SetJob(b, 2, 0, kTwoParts);
    // SetJob sets the key first, so clearing it afterwards leaves a job that lacks this one key
    // and nothing else.
    b.Host().ClearFeature("QMP Partition 1 End");
    EXPECT_FALSE(b.Build(298));
    EXPECT_EQ(b.ErrorMessage(), "Missing parameter: QMP Partition 1 End");
    ASSERT_TRUE(b.Error().has_value());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_QMP_v21_En_with_BB_Limitation");
  }
  {
    // Partition index 16 and up have no area: mapped as v2.1, never limited.
    SchemeBench b;
    // The empty list leaves the 17 partitions unused; the three keys set next then bring partition
    // 16 into use.
    SetJob(b, 17, 0, {});
    b.Set("QMP Partition 16 Start", 900);
    b.Set("QMP Partition 16 End", 999);
    b.Set("QMP Partition 16 Length", 90);
    SetArea(b, {16, 900, 999, 0});  // partition index 15's area; that partition is unused
    ASSERT_TRUE(b.Build(298)) << b.ErrorMessage();
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp({{{905}, {}, {}, {}}})) << b.ErrorMessage();
    // Block 905 is bad on the first socket, so its data moves on to 906 there and stays on 905
    // elsewhere. The area that covers 905 allows no bad block, yet no limit line or failure
    // follows.
    EXPECT_EQ(b.Translate(905), (PhysBlocks{906, 905, 905, 905}));
    EXPECT_TRUE(CheckLines(b).empty());
    EXPECT_TRUE(b.Fails().empty());
  }
}

// ---------------------------------------------------------------------------------------------
// NComputing L300 0.4

TEST(NcL300, PartitionZeroStaysInPlace) {
  // Compares the start of each table entry by entry, because the point is where the holes lie: a
  // bad block in partition 0 leaves kNo at its own place and the blocks after it do not move up.
  struct Case {
    const char* what;
    std::uint32_t count, offset;
    std::vector<Part> parts;
    bench::SocketBadBlocks bad;
    std::vector<std::vector<std::uint32_t>> head;  // per DUT, the first entries of the table
  };
  // In the second case the offset is one block, so logical 5 would be block 4, which is bad on the
  // first socket and becomes kNo, while logical 6 still goes to block 5. Logical 0 would lie below
  // block 0, and logical 9 is the partition's End; neither is mapped. Partition 1 then starts at
  // logical 10, on block 9.
  const Case cases[] = {
      {"offset 0, block 3 bad on DUT 1; End itself is not mapped", 1, 0, {{0, 7, 7}}, {{{3}, {}, {}, {}}},
       {{0, 1, 2, kNo, 4, 5, 6, kNo, kNo}, {0, 1, 2, 3, 4, 5, 6, kNo, kNo}}},
      {"one block of offset: logical L is block L - 1", 2, kBlockBytes, {{0, 9, 8}, {10, 29, 18}},
       {{{4}, {}, {}, {}}},
       {{kNo, 0, 1, 2, 3, kNo, 5, 6, 7, kNo, 9, 10, 11}, {kNo, 0, 1, 2, 3, 4, 5, 6, 7, kNo, 9, 10, 11}}},
      {"a partition starting above block 0", 1, 0, {{4, 12, 5}}, {{{}, {6}, {}, {}}},
       {{kNo, kNo, kNo, kNo, 4, 5, 6, 7, 8, 9, 10, 11, kNo, kNo},
        {kNo, kNo, kNo, kNo, 4, 5, kNo, 7, 8, 9, 10, 11, kNo, kNo}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetJob(b, c.count, c.offset, c.parts);
    ASSERT_TRUE(b.Build(182)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    for (std::size_t d = 0; d < c.head.size(); ++d) {
      const std::vector<std::uint32_t> t = qmp21::Table(b, static_cast<int>(d));
      // The table must be at least as long as the expected head, or the iterator range below would
      // run past its end.
      ASSERT_GE(t.size(), c.head[d].size());
      EXPECT_EQ(std::vector<std::uint32_t>(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(c.head[d].size())),
                c.head[d])
          << "DUT " << d + 1;
    }
    // A hole in partition 0 is not reported as a failure of the socket.
    EXPECT_TRUE(b.Fails().empty());
  }
}

TEST(NcL300, LaterPartitionsSkipBadBlocksAsV21) {
  SchemeBench b;
  SetJob(b, 2, kBlockBytes, {{0, 9, 8}, {10, 29, 18}});
  ASSERT_TRUE(b.Build(182)) << b.ErrorMessage();
  // The data ranges are moved up by the offset of 1: Start 0 with 8 blocks keeps 1 to 8, and Start
  // 10 with 18 blocks keeps 11 to 28.
  EXPECT_EQ(SelectionCalls(b), KeepOnly({1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                         24, 25, 26, 27, 28},
                                        1));
  // DUT 2: bad block 9 lies below partition 1, where its walk starts with the offset; it is
  // never stepped over, so partition 1's data keeps to its good blocks from 10 on.
  ASSERT_TRUE(b.PowerUp({{{}, {9, 15}, {}, {}}})) << b.ErrorMessage();
  struct Lookup {
    std::uint32_t logical;
    PhysBlocks phys;
  };
  // On the second socket bad block 15 shifts what follows by one: logical 16 goes to 16 instead of
  // 15, and logical 28 to 28 instead of 27.
  const Lookup want[] = {
      {10, {9, 9, 9, 9}},  // no data (not selected): the block below the partition, as the walk starts
      {11, {10, 10, 10, 10}},
      {15, {14, 14, 14, 14}},
      {16, {15, 16, 15, 15}},
      {28, {27, 28, 27, 27}},
  };
  for (const Lookup& w : want) {
    SCOPED_TRACE(w.logical);
    EXPECT_EQ(b.Translate(w.logical), w.phys);
  }
  EXPECT_TRUE(b.Fails().empty());
}

// Checks what power-up reports, in order. Partition 0 is left out of the shortage check, and block
// 7 matters only when a later partition is in use.
TEST(NcL300, ShortagesAndBlockSeven) {
  struct Case {
    const char* what;
    std::uint32_t count;
    std::vector<Part> parts;
    bench::SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<host::FailRecord> fails;
  };
  const std::vector<Part> three = {{0, 9, 8}, {10, 19, 8}, {20, 29, 8}};
  // In the last case partition 1 has 10 - 3 = 7 good blocks for a Length of 8, which gives the
  // shortage line. Bad block 7 then adds a line for partition 1 and one for partition 2, so the
  // third socket, printed as DUT2, fails three times with mask 0x4.
  const Case cases[] = {
      {"partition 0 is never short, however many of its blocks are bad", 1, {{0, 9, 8}},
       {{{1, 2, 3, 4, 5, 6, 8, 9}, {}, {}, {}}}, {}, {}},
      {"block 7 bad with partitions 1 and 2 used: a line and a failure for each", 3, three,
       {{{}, {7}, {}, {}}}, {"Block#7 is bad on DUT3 \n", "Block#7 is bad on DUT3 \n"},
       {{6, 0x2, 0, 1}, {6, 0x2, 0, 1}}},
      {"block 7 bad with only partition 0 used", 1, {{0, 9, 8}}, {{{}, {7}, {}, {}}}, {}, {}},
      {"block 7 bad, the later partitions unused", 3, {{0, 9, 8}}, {{{}, {7}, {}, {}}}, {}, {}},
      {"a later partition one block short (unsigned compare), then block 7", 3, three,
       {{{}, {}, {7, 11, 12, 13}, {}}},
       {"Not enough blocks in partition 1 on DUT2 \n", "Block#7 is bad on DUT2 \n", "Block#7 is bad on DUT2 \n"},
       {{6, 0x4, 0, 1}, {6, 0x4, 0, 1}, {6, 0x4, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetJob(b, c.count, 0, c.parts);
    ASSERT_TRUE(b.Build(182)) << b.ErrorMessage();
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_EQ(CheckLines(b), c.lines);
    EXPECT_EQ(b.Fails(), c.fails);
  }
}

// The count decides which keys are used. If partition 1 were taken in, logical 10 would map to
// block 10; with a count of 1 it stays kNo. Logical 8 is End - 1, the last block mapped, and
// logical 9 is End itself.
TEST(NcL300, OnlyPartitionZeroWithOnePartition) {
  SchemeBench b;
  SetJob(b, 1, 0, {{0, 9, 8}});
  b.Set("QMP Partition 1 Start", 10);  // not a partition of the job
  b.Set("QMP Partition 1 End", 99);
  b.Set("QMP Partition 1 Length", 80);
  ASSERT_TRUE(b.Build(182)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(8), (PhysBlocks{8, 8, 8, 8}));
  EXPECT_EQ(b.Translate(9), (PhysBlocks{kNo, kNo, kNo, kNo}));
  EXPECT_EQ(b.Translate(10), (PhysBlocks{kNo, kNo, kNo, kNo}));
}

TEST(NcL300, DataThatWouldNeverBeMappedIsRefused) {
  struct Case {
    std::uint32_t count, offset;
    std::vector<Part> parts;
    const char* message;  // null: accepted
  };
  // Partition 0 at [0, 7] maps 7 blocks: 7 + 0 fits, while 8 + 0 and 7 + 1 are refused. A later
  // partition maps its End too, so [10, 19] takes a Length of 10 and refuses 11.
  const Case cases[] = {
      // Partition 0 maps Start to End - 1.
      {1, 0, {{0, 7, 7}}, nullptr},
      {1, 0, {{0, 7, 8}}, "Partition 0 [0, 7]: Length 8 and the data offset's 0 blocks exceed the 7 blocks it maps."},
      {1, kBlockBytes, {{0, 7, 7}},
       "Partition 0 [0, 7]: Length 7 and the data offset's 1 blocks exceed the 7 blocks it maps."},
      // A later partition's Length beyond its Size would never be reported short.
      {2, 0, {{0, 9, 8}, {10, 19, 10}}, nullptr},
      {2, 0, {{0, 9, 8}, {10, 19, 11}},
       "Partition 1 [10, 19]: Length 11 and the data offset's 0 blocks exceed the 10 blocks it maps."},
  };
  for (const Case& c : cases) {
    // An accepted job has a null message, which must not be handed to the trace as a string.
    SCOPED_TRACE(c.message != nullptr ? c.message : "accepted");
    SchemeBench b;
    SetJob(b, c.count, c.offset, c.parts);
    if (c.message == nullptr) {
      EXPECT_TRUE(b.Build(182)) << b.ErrorMessage();
      continue;
    }
    EXPECT_FALSE(b.Build(182));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    ASSERT_TRUE(b.Error().has_value());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_NC_L300_04");
  }
}

}  // namespace
