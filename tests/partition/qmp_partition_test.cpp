// "Qualcomm Multiple Partition style" (id 26) on the scheme bench: the per-socket block tables
// built at power-up, the shortage of good blocks in a partition, the program selection taken at
// Initialize, the partition keys and their limits, the page sizes, the mark map and the
// scheme's life.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/SpecialBBmarkMap.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::kApply;
using qmptest::kUnused;
using qmptest::Part;
using qmptest::SelectionCalls;
using qmptest::SetPartitions;
using qmptest::Table;

constexpr long kId = 26;

// A bench with scheme 26 built on the given partitions.
struct Qmp26 {
  explicit Qmp26(const std::vector<Part>& parts, const SchemeGeometry& g = {}) : b(g) {
    SetPartitions(b, parts);
    built = b.Build(kId);
  }
  SchemeBench b;
  bool built = false;
};

TEST(QmpMapping, GoodBlocksOfEachPartitionTakeItsDataInOrder) {
  // Partition 1 = [0, 99] holding 90 blocks, partition 2 = [100, 199] holding 100 (no room).
  Qmp26 q({{0, 99, 90}, {100, 199, 100}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  ASSERT_TRUE(q.b.PowerUp({{{3, 7}, {}, {10, 11, 12}, {150, 600}}}));

  struct Case {
    const char* what;
    std::uint32_t logical;
    bench::PhysBlocks phys;  // DUT 1 to 4
  };
  const Case cases[] = {
      {"below the first bad block", 2, {2, 2, 2, 2}},
      {"on DUT 1's bad block 3", 3, {4, 3, 3, 3}},
      {"between DUT 1's bad blocks", 5, {6, 5, 5, 5}},
      {"past DUT 1's second bad block", 6, {8, 6, 6, 6}},
      {"a run of bad blocks 10 to 12 is stepped over", 10, {12, 10, 13, 10}},
      {"the last data block", 89, {91, 89, 92, 89}},
      {"a partition without room on a socket with no bad block in it", 120, {120, 120, 120, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = q.b.Translate(c.logical);
    ASSERT_TRUE(got.has_value()) << q.b.ErrorMessage();
    EXPECT_EQ(*got, c.phys);
  }
  // DUT 4's bad block 600 lies outside every partition: nothing shifts, and blocks outside all
  // partitions have no physical block on any socket.
  for (std::uint32_t logical : {200u, 600u, 1023u}) {
    SCOPED_TRACE(logical);
    EXPECT_EQ(q.b.Translate(logical), (bench::PhysBlocks{kUnused, kUnused, kUnused, kUnused}));
  }
  // DUT 4's bad block 150 lies in partition 2, which has no room: DUT 4 is short of blocks.
  EXPECT_EQ(q.b.Translate(149), (bench::PhysBlocks{149, 149, 149, 149}));
  EXPECT_EQ(q.b.Translate(150), (bench::PhysBlocks{150, 150, 150, 151}));
  EXPECT_TRUE(q.b.Logged("Not enough blocks in partition 1 on SKT 1 \n"));
  EXPECT_EQ(q.b.Fails(), (std::vector<host::FailRecord>{{6, 0x8, 0, 1}}));

  // Per socket and partition: the listed bad blocks inside.
  QmpPartitionScheme16* s = dynamic_cast<QmpPartitionScheme16*>(q.b.Scheme());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_part_bad_cnt[0][0], 2u);
  EXPECT_EQ(s->m_part_bad_cnt[2][0], 3u);
  EXPECT_EQ(s->m_part_bad_cnt[3][0], 0u);
  EXPECT_EQ(s->m_part_bad_cnt[3][1], 1u);
  EXPECT_EQ(s->m_part_bad_cnt[1][0], 0u);
}

TEST(QmpMapping, ASocketWithoutBadBlocksMapsEveryPartitionBlockToItself) {
  Qmp26 q({{0, 99, 90}, {300, 399, 50}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  ASSERT_TRUE(q.b.PowerUp({}));
  for (int d = 0; d < 4; ++d) {
    const std::vector<std::uint32_t> t = Table(q.b, d);
    ASSERT_EQ(t.size(), 1024u);
    for (std::uint32_t l = 0; l < 1024; ++l) {
      const bool inside = l <= 99 || (l >= 300 && l <= 399);
      ASSERT_EQ(t[l], inside ? l : kUnused) << "DUT " << d + 1 << " logical " << l;
    }
  }
}

TEST(QmpMapping, RoomForBadBlocksIsSizeLessLength) {
  // [0, 99] holding 90 blocks: room for 10 bad blocks per socket.
  std::vector<std::uint32_t> ten, eleven;
  for (std::uint32_t b = 20; b < 30; ++b) ten.push_back(b);
  eleven = ten;
  eleven.push_back(50);

  Qmp26 q({{0, 99, 90}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  ASSERT_TRUE(q.b.PowerUp({{eleven, ten, {}, eleven}}));
  // DUT 1 and DUT 4 have one bad block too many: each is named by its socket number, the
  // partition counted from 0, and failed; DUT 2 with exactly the room is accepted.
  EXPECT_TRUE(q.b.Logged("Not enough blocks in partition 0 on SKT 4 \n"));
  EXPECT_TRUE(q.b.Logged("Not enough blocks in partition 0 on SKT 1 \n"));
  EXPECT_FALSE(q.b.Logged("Not enough blocks in partition 0 on SKT 3 \n"));
  EXPECT_EQ(q.b.Fails(), (std::vector<host::FailRecord>{{6, 0x1, 0, 1}, {6, 0x8, 0, 1}}));
  EXPECT_FALSE(q.b.StopAsked());
  // The tables are filled all the same: DUT 1's last data block lands past the partition.
  EXPECT_EQ(q.b.Translate(89)->at(0), 100u);
  EXPECT_EQ(q.b.Translate(89)->at(1), 99u);
}

TEST(QmpMapping, AShortageNeverEndsPowerUpEvenWhenTheHostWouldStop) {
  Qmp26 q({{0, 9, 9}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  q.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_TRUE(q.b.PowerUp({{{}, {2, 3}, {}, {}}})) << q.b.ErrorMessage();
  EXPECT_FALSE(q.b.StopAsked());
  EXPECT_TRUE(q.b.Logged("Not enough blocks in partition 0 on SKT 3 \n"));
  EXPECT_EQ(q.b.Fails(), (std::vector<host::FailRecord>{{6, 0x2, 0, 1}}));
}

TEST(QmpMapping, SocketsOutsideTheJobAreMappedAndCheckedToo) {
  Qmp26 q({{0, 9, 9}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  q.b.SetActiveDuts(0x1);
  ASSERT_TRUE(q.b.PowerUp({{{}, {}, {2, 3}, {4}}}));
  EXPECT_TRUE(q.b.Logged("Not enough blocks in partition 0 on SKT 2 \n"));
  EXPECT_EQ(q.b.Fails(), (std::vector<host::FailRecord>{{6, 0x4, 0, 1}}));
  EXPECT_EQ(q.b.Translate(4), (bench::PhysBlocks{4, 4, 6, 5}));
}

TEST(QmpMapping, ABlockPushedPastTheDeviceHasNoPhysicalBlock) {
  // The last partition ends on the device's last block; a bad block in it pushes the unused
  // room's last logical block past the device on that socket only.
  Qmp26 q({{0, 511, 500}, {512, 1023, 500}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  ASSERT_TRUE(q.b.PowerUp({{{700, 701}, {}, {}, {}}}));
  EXPECT_EQ(q.b.Translate(1011), (bench::PhysBlocks{1013, 1011, 1011, 1011}));
  EXPECT_EQ(q.b.Translate(1021), (bench::PhysBlocks{1023, 1021, 1021, 1021}));
  EXPECT_EQ(q.b.Translate(1022), (bench::PhysBlocks{kUnused, 1022, 1022, 1022}));
  EXPECT_EQ(q.b.Translate(1023), (bench::PhysBlocks{kUnused, 1023, 1023, 1023}));
}

TEST(QmpMapping, EachPowerUpBuildsAFreshMap) {
  Qmp26 q({{0, 99, 90}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  ASSERT_TRUE(q.b.PowerUp({{{3}, {}, {}, {}}}));
  EXPECT_EQ(q.b.Translate(3)->at(0), 4u);
  ASSERT_TRUE(q.b.PowerUp({}));
  EXPECT_EQ(q.b.Translate(3)->at(0), 3u);
  EXPECT_EQ(dynamic_cast<QmpPartitionScheme16*>(q.b.Scheme())->m_part_bad_cnt[0][0], 0u);
}

TEST(QmpMapping, FailedBaseChecksLeaveTheTablesUnmapped) {
  // Block 0 bad on DUT 2: the base check fails the socket and asks to stop; no map is built.
  Qmp26 q({{0, 99, 90}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  q.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(q.b.PowerUp({{{}, {0}, {}, {}}}));
  EXPECT_TRUE(q.b.StopAsked());
  EXPECT_EQ(q.b.Translate(5), (bench::PhysBlocks{kUnused, kUnused, kUnused, kUnused}));
}

TEST(QmpMapping, TranslationAndBlockCounts) {
  Qmp26 q({{0, 99, 90}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  EXPECT_EQ(q.b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(q.b.Scheme()->NumBlocksReadGet(), 1024u);
  // Before the first power-up no block is mapped.
  EXPECT_EQ(q.b.Translate(5), (bench::PhysBlocks{kUnused, kUnused, kUnused, kUnused}));
  // A logical block past the table is refused rather than read beyond it.
  EXPECT_FALSE(q.b.Translate(1024).has_value());
  EXPECT_EQ(q.b.ErrorCode(), 40u);
  EXPECT_EQ(q.b.Error()->file, "..\\BBMgr_QualcommMPF");
}

TEST(QmpMapping, AUsedPartitionEndingAt0xFFFFFFFFFailsTheWalkAssertion) {
  Qmp26 q({{0, kUnused, 100}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  EXPECT_FALSE(q.b.PowerUp({}));
  EXPECT_EQ(q.b.ErrorCode(), 32u);
  EXPECT_EQ(q.b.ErrorMessage(), "assert failed: endPart<m_dev_blocks");
  EXPECT_EQ(q.b.Error()->file, "..\\BBMgr_QualcommMPF");
}

// ---- program selection ----

TEST(QmpSelection, TwoPartitionsDeselectTheGapsAndTheTailWithSixteenApplies) {
  SchemeBench b;
  SetPartitions(b, {{10, 99, 50}, {100, 199, 60}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  std::vector<std::int64_t> want;
  for (int i = 15; i >= 3; --i) want.push_back(kApply);  // partitions 16 to 4: unused after unused
  qmptest::AppendDown(want, 1023, 160);                    // partition 3: after partition 2's data
  want.push_back(kApply);
  qmptest::AppendDown(want, 99, 60);  // partition 2: after partition 1's data
  want.push_back(kApply);
  qmptest::AppendDown(want, 9, 0);  // partition 1: below its Start
  want.push_back(kApply);
  EXPECT_EQ(SelectionCalls(b), want);
  EXPECT_EQ(b.Host().ApplyCount(), 16);

  QmpPartitionScheme16* s = dynamic_cast<QmpPartitionScheme16*>(b.Scheme());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::vector<std::uint32_t>(s->m_part_gap, s->m_part_gap + 4),
            (std::vector<std::uint32_t>{10, 40, 864, 0}));
  // The data blocks stay selected; the erase selection is not touched.
  for (std::uint32_t blk : {10u, 59u, 100u, 159u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk : {0u, 9u, 60u, 99u, 160u, 1023u}) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk : {0u, 60u, 1023u}) EXPECT_TRUE(b.Host().BlockSelected(0, blk)) << blk;
}

TEST(QmpSelection, AllSixteenUsedDeselectAfterTheLastDataFirst) {
  // Partition n = [64(n - 1), 64n - 1] holding 60 blocks.
  std::vector<Part> parts;
  for (std::uint32_t n = 0; n < 16; ++n) parts.push_back({64 * n, 64 * n + 63, 60});
  SchemeBench b;
  SetPartitions(b, parts);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  std::vector<std::int64_t> want;
  qmptest::AppendDown(want, 1023, 1020);  // after partition 16's data
  qmptest::AppendDown(want, 959, 956);    // partition 16's gap
  want.push_back(kApply);
  for (std::int64_t n = 14; n >= 1; --n) {
    qmptest::AppendDown(want, 64 * n - 1, 64 * n - 4);
    want.push_back(kApply);
  }
  want.push_back(kApply);  // partition 1 starts at block 0: no gap
  EXPECT_EQ(SelectionCalls(b), want);
}

TEST(QmpSelection, ADataEndOnTheLastBlockLeavesNoTail) {
  SchemeBench b;
  SetPartitions(b, {{0, 1023, 1024}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(SelectionCalls(b), std::vector<std::int64_t>(16, kApply));
}

// ---- partition keys and limits ----

TEST(QmpKeys, EveryKeyIsRequiredUnusedPartitionsIncluded) {
  for (const char* key : {"QMP Partition 1 Start", "QMP Partition 7 End", "QMP Partition 16 Length"}) {
    SCOPED_TRACE(key);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}});
    b.Host().ClearFeature(key);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + key);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_QualcommMPF");
  }
}

TEST(QmpKeys, AnEndBeyondTheDeviceIsRefused) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    bool accepted;
  };
  const Case cases[] = {
      {"End on the last block", {{0, 1023, 1000}}, true},
      {"End equal to the block count", {{0, 1024, 1000}}, false},
      {"End of an unused partition checked the same way", {{0, 99, 90}, {kUnused, 1024, kUnused}}, false},
      {"End 0xFFFFFFFF of an unused partition passes", {{0, 99, 90}, {kUnused, kUnused, kUnused}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPartitions(b, c.parts);
    EXPECT_EQ(b.Build(kId), c.accepted) << b.ErrorMessage();
    if (c.accepted) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Partition End Address exceeds device size.");
    // Refused before any block leaves the program selection.
    EXPECT_TRUE(SelectionCalls(b).empty());
  }
}

// ---- page sizes and the mark map ----

TEST(QmpPageSize, MainAreasOf512To8192BytesOnly) {
  struct Case {
    std::uint8_t width;
    std::uint32_t main_words, spare_words;
    bool accepted;
  };
  const Case cases[] = {
      {8, 512, 16, true},   {8, 2048, 64, true},  {8, 4096, 128, true}, {8, 8192, 256, true},
      {8, 1024, 32, false}, {8, 256, 8, false},   {16, 1024, 32, true}, {16, 256, 8, true},
      {16, 2048, 64, true}, {16, 512, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x" << int{c.width} << ", " << c.main_words << " main words");
    SchemeGeometry g;
    g.data_width = c.width;
    g.page_size = c.main_words;
    g.spare_size = c.spare_words;
    Qmp26 q({{0, 99, 90}}, g);
    EXPECT_EQ(q.built, c.accepted) << q.b.ErrorMessage();
    if (!c.accepted) {
      EXPECT_EQ(q.b.ErrorMessage(), "Page Size is not supported");
    }
  }
}

TEST(QmpMarkMap, OneEntryPerSpareByteFromTheJobKeys) {
  using skip_map = std::vector<unsigned short>;
  struct Case {
    const char* what;
    std::uint8_t width;
    std::uint32_t valid, offset;
    skip_map marked;  // index, code pairs
  };
  const Case cases[] = {
      {"x8, no keys", 8, 0, 0, {0, 3}},
      {"x8, offset 5", 8, 1, 5, {0, 3, 5, 3}},
      {"x16, no keys: 64 entries for 32 spare words", 16, 0, 0, {0, 1}},
      {"x16, offset 9", 16, 1, 9, {0, 1, 9, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeGeometry g;
    g.data_width = c.width;
    g.page_size = 2048 / (c.width / 8u);
    g.spare_size = 64 / (c.width / 8u);
    SchemeBench b(g);
    SetPartitions(b, {{0, 99, 90}});
    if (c.valid != 0) {
      b.Set(SpecialBBmarkMap::m_spec_func_BB_mark_valid, c.valid);
      b.Set(SpecialBBmarkMap::m_spec_func_BB_marker_offset, c.offset);
    }
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    skip_map want(64, 0);
    for (std::size_t k = 0; k < c.marked.size(); k += 2) want[c.marked[k]] = c.marked[k + 1];
    want[63] = 15;
    EXPECT_EQ(skip_map(map, map + 64), want);
  }
}

TEST(QmpMarkMap, AnyOtherBusWidthIsRefused) {
  SchemeGeometry g;
  g.data_width = 32;
  g.page_size = 512;  // 2,048 bytes: a page size the scheme takes
  g.spare_size = 16;
  Qmp26 q({{0, 99, 90}}, g);
  EXPECT_FALSE(q.built);
  EXPECT_EQ(q.b.ErrorCode(), 553u);
  EXPECT_EQ(q.b.ErrorMessage(), "device data width specified niether 16 nor 8!?");
  EXPECT_EQ(q.b.Error()->file, "..\\BBMgr_QualcommMPF");
}

// ---- life of the scheme ----

TEST(QmpLife, ASecondInitializeKeepsTablesAndMap) {
  Qmp26 q({{0, 99, 90}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  QmpPartitionScheme* s = qmptest::Qmp(q.b);
  const unsigned short* map = s->m_bbmark_map_p;
  const std::uint32_t* table = s->m_log2phys_p[0];
  EXPECT_EQ(q.b.Host().OutstandingBufs(), 5u);  // four tables and the map
  q.b.Set(SpecialBBmarkMap::m_spec_func_BB_mark_valid, 1);
  q.b.Set(SpecialBBmarkMap::m_spec_func_BB_marker_offset, 5);
  ASSERT_TRUE(q.b.Run([&] { s->Initialize(); })) << q.b.ErrorMessage();
  EXPECT_EQ(q.b.Host().OutstandingBufs(), 5u);
  EXPECT_EQ(s->m_bbmark_map_p, map);
  EXPECT_EQ(s->m_log2phys_p[0], table);
  EXPECT_EQ(map[5], 0);  // the map keeps the first job's keys
}

TEST(QmpLife, TheDestructorGivesEveryBufferBack) {
  Qmp26 q({{0, 99, 90}});
  ASSERT_TRUE(q.built) << q.b.ErrorMessage();
  ASSERT_TRUE(q.b.PowerUp({{{3}, {}, {}, {}}}));
  EXPECT_EQ(qmptest::DestructorLines(q.b), std::string("BBMgr_QualcommMPF: dtor\n") + qmptest::kBaseDtorLines);
  EXPECT_EQ(q.b.Host().OutstandingBufs(), 0u);
}

TEST(QmpLife, AHostWithoutMemoryIsReported) {
  // The first three tables are granted, then none: a table, then the map.
  for (std::size_t granted : {3u, 4u}) {
    SCOPED_TRACE(granted);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}});
    b.Host().RefuseAllocs(granted, 1);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
    b.Destroy();
  }
}

}  // namespace
