// "BBM_Visteon_UBI" on the scheme bench: the QMP walk over 256 partitions with UBI partitions
// from "MTD1 Start block" on, the walk held within each partition's End, the mark map from the
// special-mark keys, and the refusals of layouts the padding can't place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/filesystem/BBMgr_Visteon_UBI.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::kApply;
using qmptest::kUnused;
using qmptest::Part;
using qmptest::SelectionCalls;
using qmptest::Table;

constexpr long kId = 276;
constexpr std::uint32_t kParts = 256;
constexpr const char* kFile = "..\\BBMgr_Visteon_UBI";

void Job(SchemeBench& b, const std::vector<Part>& parts) { qmptest::SetPartitions(b, parts, "QMP", kParts); }

BBMgr_Visteon_UBI* Scheme(SchemeBench& b) { return dynamic_cast<BBMgr_Visteon_UBI*>(b.Scheme()); }

TEST(VisteonUbi, OnePartitionSelectsItsDataAndMapsItsRangeByIdentity) {
  SchemeBench b;
  Job(b, {{0, 99, 90}});
  b.Set("MTD1 Start block", 1000);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("m_MTD1_StartBLK=3e8\n"));
  // Unused partitions 256 down to 3 apply only; partition 2 (unused after a used one) takes the
  // tail 1023 .. 90; partition 1 has no gap.
  std::vector<std::int64_t> want(kParts - 2, kApply);
  qmptest::AppendDown(want, 1023, 90);
  want.push_back(kApply);
  want.push_back(kApply);
  EXPECT_EQ(SelectionCalls(b), want);
  for (std::uint32_t blk : {0u, 89u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk : {90u, 99u, 1023u}) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);

  ASSERT_TRUE(b.PowerUp({}));
  std::vector<std::uint32_t> identity(1024, kUnused);
  for (std::uint32_t l = 0; l < 100; ++l) identity[l] = l;
  for (int d = 0; d < 4; ++d) EXPECT_EQ(Table(b, d), identity) << d;
}

TEST(VisteonUbi, BadBlocksShiftTheDataWithinTheRangeAndThePastEndBlocksGetNone) {
  SchemeBench b;
  Job(b, {{0, 99, 90}});
  b.Set("MTD1 Start block", 1000);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{10, 20}, {}, {}, {}}}));
  // Room 10 >= 2 bad blocks: no failure.
  EXPECT_TRUE(b.Fails().empty());
  const std::pair<std::uint32_t, std::uint32_t> moved[] = {{9, 9},   {10, 11}, {18, 19}, {19, 21},
                                                           {20, 22}, {97, 99}, {98, kUnused}, {99, kUnused}};
  for (const auto& [logical, phys] : moved) {
    SCOPED_TRACE(logical);
    EXPECT_EQ(b.Translate(logical), (PhysBlocks{phys, logical, logical, logical}));
  }
  // Past partition 1's End nothing is mapped, although blocks 100 and 101 exist.
  EXPECT_EQ(b.Translate(100), (PhysBlocks{kUnused, kUnused, kUnused, kUnused}));
  EXPECT_EQ(Scheme(b)->m_part_bad_cnt[0][0], 2u);

  // The page source leaves DUT 1 out of logical 98 and 99 and gives the rest the image page.
  bench::Window w = b.MakeWindow(97, 3);
  const auto mapped = b.Page(97, 5, w.info);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->mode, BadBlockMgr::DATA_MODE_COMMON);
  const auto left_out = b.Page(98, 5, w.info);
  ASSERT_TRUE(left_out);
  EXPECT_EQ(left_out->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(left_out->data[0], nullptr);
  const unsigned char* image_page = w.bytes.data() + (std::size_t{64} + 5) * b.PageBytes();
  for (int d = 1; d < 4; ++d) EXPECT_EQ(left_out->data[d], image_page) << d;
}

TEST(VisteonUbi, TwelveBadBlocksFailTheSocketOnlyBelowTheMtd1StartBlock) {
  std::vector<std::uint32_t> bad;
  for (std::uint32_t k = 0; k < 12; ++k) bad.push_back(30 + k);
  struct Case {
    const char* what;
    bool mtd1_set;
    std::uint32_t mtd1;
    bool fails;
  };
  const Case cases[] = {
      {"no MTD1 Start block: no UBI partition", false, 0, true},
      {"partition below MTD1", true, 1, true},
      {"partition at MTD1", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    Job(b, {{0, 99, 90}});
    if (c.mtd1_set) b.Set("MTD1 Start block", c.mtd1);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
    if (c.fails) {
      EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on SKT 2 \n"));
      EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x4, 0, 1}}));
    } else {
      EXPECT_TRUE(b.Fails().empty());
      EXPECT_FALSE(b.Logged("Not enough blocks in partition 0 on SKT 2 \n"));
    }
    // Either way the walk keeps to the range: 88 data blocks placed, the last two dropped.
    const std::vector<std::uint32_t> t = Table(b, 2);
    EXPECT_EQ(t[29], 29u);
    EXPECT_EQ(t[30], 42u);
    EXPECT_EQ(t[87], 99u);
    EXPECT_EQ(t[88], kUnused);
    EXPECT_EQ(t[89], kUnused);
  }
}

TEST(VisteonUbi, UbiPartitionsAreThoseFromMtd1On) {
  // Partition 1 [0, 49] below MTD1 = 50 fails on shortage; partition 2 [50, 99] drops blocks.
  SchemeBench b;
  Job(b, {{0, 49, 48}, {50, 99, 48}});
  b.Set("MTD1 Start block", 50);
  b.Set("MTD3 Start block", 0x200);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("m_MTD3_StartBLK=200\n"));
  EXPECT_FALSE(b.Logged("m_MTD2_StartBLK=ffffffff\n"));
  EXPECT_EQ(Scheme(b)->m_MTD3_StartBLK, 0x200u);
  EXPECT_EQ(Scheme(b)->m_MTD2_StartBLK, 0xFFFFFFFFu);
  EXPECT_TRUE(b.PowerUp({{{1, 2, 3}, {60, 61, 62}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on SKT 4 \n"));
  EXPECT_FALSE(b.Logged("Not enough blocks in partition 1 on SKT 3 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x1, 0, 1}}));
  EXPECT_EQ(Table(b, 1)[96], 99u);
  EXPECT_EQ(Table(b, 1)[97], kUnused);
}

TEST(VisteonUbi, MarkMapFromTheSpecialMarkKeys) {
  struct Case {
    const char* what;
    std::uint8_t width;
    std::uint32_t masks;
    std::vector<std::pair<std::uint32_t, unsigned short>> marks;
    std::uint32_t entries;
  };
  const Case cases[] = {
      {"8-bit, 2,048-byte pages, offset 48", 8, 0, {{0, 3}, {48, 3}}, 64},
      {"16-bit, no masks: the whole word", 16, 0, {{0, 1}, {48, 1}}, 128},
      {"16-bit, masks 1: the low byte", 16, 1, {{0, 3}, {48, 3}}, 128},
      {"16-bit, masks 2: the high byte", 16, 2, {{0, 5}, {48, 5}}, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeGeometry g;
    g.data_width = c.width;
    SchemeBench b(g);
    Job(b, {{0, 99, 90}});
    b.Set(SpecialBBmarkMap::m_spec_func_BB_mark_valid, 1);
    b.Set(SpecialBBmarkMap::m_spec_func_BB_marker_offset, 48);
    b.Set(SpecialBBmarkMap::m_spec_func_BB_mark_masks, c.masks);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.Scheme()->HasSpecialBBmark());
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    std::vector<unsigned short> want(c.entries, 0);
    for (const auto& [at, code] : c.marks) want[at] = code;
    want[c.entries - 1] = 15;
    EXPECT_EQ(std::vector<unsigned short>(map, map + c.entries), want);
  }
}

TEST(VisteonUbi, RefusedSettings) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    SchemeGeometry geometry;
    const char* cleared;  // a key left out of the job
    std::string message;
  };
  SchemeGeometry small;
  small.page_size = 1024;
  small.spare_size = 32;
  const Case cases[] = {
      {"a missing key", {{0, 99, 90}}, {}, "QMP Partition 17 Length", "Missing parameter: QMP Partition 17 Length"},
      {"an End beyond the device", {{0, 1025, 90}}, {}, nullptr, "Partition End Address exceeds device size."},
      {"1,024-byte pages", {{0, 99, 90}}, small, nullptr, "Page Size is not supported"},
      {"partition 1 unused", {{kUnused, kUnused, kUnused}, {0, 99, 90}}, {}, nullptr,
       "Partition 1 is unused (its Start is 0xFFFFFFFF)."},
      {"a hole", {{0, 99, 90}, {kUnused, kUnused, kUnused}, {200, 299, 90}}, {}, nullptr,
       "Partition 3 is used after unused partition 2."},
      {"out of order", {{100, 199, 90}, {0, 99, 90}}, {}, nullptr,
       "Partition overlap: partition 2 Start 0 is not above partition 1 End 199."},
      {"overlapping", {{0, 99, 90}, {99, 199, 90}}, {}, nullptr,
       "Partition overlap: partition 2 Start 99 is not above partition 1 End 99."},
      {"data longer than the range", {{0, 99, 101}, {100, 199, 90}}, {}, nullptr,
       "Partition length exceeds partition size: partition 1 Length 101, Size 100."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.geometry);
    Job(b, c.parts);
    if (c.cleared != nullptr) b.Host().ClearFeature(c.cleared);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, kFile);
    // Nothing leaves the selection before the layout is known to be sound.
    if (c.cleared == nullptr && c.geometry.page_size == 2048) {
      EXPECT_TRUE(SelectionCalls(b).empty());
    }
  }
}

TEST(VisteonUbi, AnEndEqualToTheDevicePassesInitializeAndFailsTheWalksAssertion) {
  SchemeBench b;
  Job(b, {{0, 1024, 90}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: endPart<m_dev_blocks");
  EXPECT_EQ(b.Error()->file, kFile);
}

TEST(VisteonUbi, PageDataGetRaises40OutsideTheDevice) {
  SchemeBench b;
  Job(b, {{0, 99, 90}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 2);
  for (const auto& [block, page] : {std::pair{1024u, 0u}, std::pair{0u, 64u}}) {
    SCOPED_TRACE(block + page);
    EXPECT_FALSE(b.Page(block, page, w.info));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.ErrorMessage(), "");
    EXPECT_EQ(b.Error()->file, kFile);
  }
}

TEST(VisteonUbi, NameAndDestructorLines) {
  SchemeBench b;
  Job(b, {{0, 99, 90}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Bad blocking scheme = BBM_Visteon_UBI"));
  EXPECT_EQ(qmptest::DestructorLines(b), std::string("BBMgr_Visteon_UBI: dtor\n") + qmptest::kBaseDtorLines);
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
