// The partition engine's variant settings that the schemes above do not use: literal keys of
// another prefix, the deselection without the tail and without BlockSelectApply, a fixed mark
// map on both bus widths (and none when the host has no buffer), and the mark announced only
// above 512 main words. Two test-only schemes are registered under ids no scheme uses.
#include <gtest/gtest.h>

#include <vector>

#include "partition/qmp_test_util.h"

namespace {

// One text for each of the 16 partitions, index 0 holding the key of partition 1. The prefix has
// to match the one the tests pass to SetPartitions, or Build stops on a missing parameter.
const char* const kMmpStart[16] = {QMP_PARTITION_KEY_TEXTS("MMP", "Start")};
const char* const kMmpEnd[16] = {QMP_PARTITION_KEY_TEXTS("MMP", "End")};
const char* const kMmpLength[16] = {QMP_PARTITION_KEY_TEXTS("MMP", "Length")};

// Positions of the marks within the map: bytes on an 8-bit bus, words on a 16-bit one.
constexpr std::uint16_t kMarksX8[] = {0, 5};
constexpr std::uint16_t kMarksX16[] = {0, 2};
// The last number of each width's group is the count of entries before the end code 15. For x8,
// marks at 0 and 5 in 6 entries give 3 0 0 0 0 3 and then 15; for x16, marks at 0 and 2 in 4
// entries give 1 0 1 0 and then 15.
constexpr QmpFixedMarkMap kFixedMap{9, kMarksX8, 2, 6, kMarksX16, 2, 4};

// Holds the address of kFixedMap, which has static storage and so outlives every scheme built from
// this variant. The shortage format takes the partition first and the DUT second, both as %d.
const QmpVariant kNoTailFixed{
    .file = "..\\BBMgr_TestNoTail",
    .keys = {kMmpStart, kMmpEnd, kMmpLength, nullptr, nullptr, nullptr},
    .deselect = QmpVariant::DESELECT_NO_TAIL,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FIXED,
    .fixed_map = &kFixedMap,
    .special_mark = QmpVariant::SPECIAL_MARK_MAIN_ABOVE_512,
    .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
    .dtor_line = "BBMgr_TestNoTail: dtor\n",
};

class BBMgr_TestNoTail : public QmpPartitionScheme16 {
 public:
  explicit BBMgr_TestNoTail(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, kNoTailFixed) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_TestNoTail, p); }
};

}  // namespace

BBM_REGISTER_SCHEME("Test QMP without tail", 0xFFE0, "..\\BBMgr_TestNoTail", BBMgr_TestNoTail::Construct)

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::Part;
using qmptest::SelectionCalls;
using qmptest::SetPartitions;

// Must stay equal to the id in the registration above, since Build finds the scheme by it.
constexpr long kTestId = 0xFFE0;

TEST(QmpEngine, LiteralKeysOfAnotherPrefix) {
  {
      SchemeBench b;
    SetPartitions(b, {{0, 99, 90}}, "MMP");
    ASSERT_TRUE(b.Build(kTestId)) << b.ErrorMessage();
    QmpPartitionScheme16* s = dynamic_cast<QmpPartitionScheme16*>(b.Scheme());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->m_spec_func_part_start[0], "MMP Partition 1 Start");
    EXPECT_STREQ(s->m_spec_func_part_length[15], "MMP Partition 16 Length");
  }
  // One bench at a time: each owns the service layer's pool while it lives.
  SchemeBench q;
  SetPartitions(q, {{0, 99, 90}});  // QMP keys only
  EXPECT_FALSE(q.Build(kTestId));
  EXPECT_EQ(q.ErrorMessage(), "Missing parameter: MMP Partition 1 Start");
  EXPECT_EQ(q.Error()->file, "..\\BBMgr_TestNoTail");
}

// Sixteen partitions of 64 blocks fill blocks 0 to 1023, each using 60. The four spare blocks are
// deselected from the top down, starting with 959 to 956 of partition 15 and ending with 63 to 60
// of partition 1. The last partition's own spares, 1020 to 1023, stay selected.
TEST(QmpEngine, DeselectionWithoutTheTailOfAUsedLastPartitionOrApply) {
  std::vector<Part> parts;
  for (std::uint32_t n = 0; n < 16; ++n) parts.push_back({64 * n, 64 * n + 63, 60});
  SchemeBench b;
  SetPartitions(b, parts, "MMP");
  ASSERT_TRUE(b.Build(kTestId)) << b.ErrorMessage();
  std::vector<std::int64_t> want;
  for (std::int64_t n = 15; n >= 1; --n) qmptest::AppendDown(want, 64 * n - 1, 64 * n - 4);
  EXPECT_EQ(SelectionCalls(b), want);
  EXPECT_EQ(b.Host().ApplyCount(), 0);
  EXPECT_TRUE(b.Host().BlockSelected(1, 1023));
}

// Here the last of the 16 partitions is unused, so one descending run covers everything from block
// 1023 down to 90: the blocks behind the partition and its own spares 90 to 99.
TEST(QmpEngine, DeselectionWithoutTheTailStillTakesTheBlocksAfterTheLastUsedPartition) {
  SchemeBench b;
  SetPartitions(b, {{0, 99, 90}}, "MMP");
  ASSERT_TRUE(b.Build(kTestId)) << b.ErrorMessage();
  std::vector<std::int64_t> want;
  qmptest::AppendDown(want, 1023, 90);
  EXPECT_EQ(SelectionCalls(b), want);
}

// Ten blocks with nine required leave room for one bad block. Two bad blocks on the fourth socket
// leave eight, so the failure mask is 0x8.
TEST(QmpEngine, ShortageMessageOfTheVariant) {
  SchemeBench b;
  SetPartitions(b, {{0, 9, 9}}, "MMP");
  ASSERT_TRUE(b.Build(kTestId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {3, 4}}}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on DUT1 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x8, 0, 1}}));
}

TEST(QmpEngine, FixedMarkMaps) {
  struct Case {
    const char* what;
    std::uint8_t width;
    std::uint32_t main_words;
    std::vector<unsigned short> map;  // entries up to the end code
    bool announced;
  };
  const Case cases[] = {
      {"x8", 8, 2048, {3, 0, 0, 0, 0, 3, 15}, true},
      {"x16", 16, 1024, {1, 0, 1, 0, 15}, true},
      {"x8 with 512 main words: built but not announced", 8, 512, {3, 0, 0, 0, 0, 3, 15}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeGeometry g;
    g.data_width = c.width;
    g.page_size = c.main_words;
    g.spare_size = c.main_words / 32;
    SchemeBench b(g);
    SetPartitions(b, {{0, 99, 90}}, "MMP");
    ASSERT_TRUE(b.Build(kTestId)) << b.ErrorMessage();
    const unsigned short* map = qmptest::Qmp(b)->m_bbmark_map_p;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<unsigned short>(map, map + c.map.size()), c.map);
    // The map is checked before this because a scheme can hold one without announcing it, as the
    // 512-word case does.
    EXPECT_EQ(b.Scheme()->HasSpecialBBmark(), c.announced);
  }
}

// A refused map buffer is no build error: the scheme comes up and reports no mark.
TEST(QmpEngine, AFixedMapWithoutAHostBufferLeavesTheSchemeWithoutMap) {
  SchemeBench b;
  SetPartitions(b, {{0, 99, 90}}, "MMP");
  b.Host().RefuseAllocs(4, 1);  // the four tables, then not the map
  ASSERT_TRUE(b.Build(kTestId)) << b.ErrorMessage();
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
}

}  // namespace
