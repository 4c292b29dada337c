// The QMP copies with keys, limits and mark maps of their own: "Marvell File System",
// "Marvell Multiple Partition style", "Humax Multiple Partition style", "BBM_Visteon" and
// "Infinion Multiple Partitions style", with the Harman family's four schemes beside them where
// the layout is the same. Each lays a job out as "Qualcomm Multiple Partition style" does
// under its own key prefix; their mark maps, selection forms and texts are pinned per id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/partition/BBMgr_Visteon.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::kApply;
using qmptest::kBaseDtorLines;
using qmptest::kUnused;
using qmptest::JobOutcome;
using qmptest::Part;
using qmptest::RunThreePartitionJob;
using qmptest::SelectionCalls;
using qmptest::SetPartitions;
using qmptest::Table;

struct Copy {
  long id;
  const char* name;
  const char* prefix;   // of the partition keys
  std::uint32_t parts;  // partitions the job must define
  const char* file;     // of the scheme's raises
  const char* dut_fmt;  // "Not enough blocks" text, with %d for the partition and the socket
  bool apply;           // calls BlockSelectApply
  const char* dtor;     // the scheme's own destructor line
};

const char* const kSkt = "Not enough blocks in partition %d on SKT %d \n";
const char* const kDut = "Not enough blocks in partition %d on DUT%d \n";

const Copy kCopies[] = {
    {105, "Marvell File System", "QMP", 16, "..\\BBMgr_Marvell", kDut, false, "BBMgr_Marvell: dtor\n"},
    {283, "Marvell Multiple Partition style", "MMP", 16, "..\\BBMgr_MarvellMPF", kSkt, true, "MarvellMPF: dtor\n"},
    {154, "Humax Multiple Partition style", "QMP", 16, "..\\BBMgr_HumaxHDRMPF", kSkt, true,
     "BBMgr_HumaxHDRMPF: dtor\n"},
    {265, "BBM_Visteon", "QMP", 256, "..\\BBMgr_Visteon", kSkt, true, "BBMgr_Visteon: dtor\n"},
    {136, "Infinion Multiple Partitions style", "IMP", 16, "..\\BBMgr_InfinionMPF", kDut, true,
     "BBMgr_InfinionMPF: dtor\n"},
    {190, "Harman Multiple Partition style", "QMP", 16, "..\\BBMgr_HarmanMPF", kDut, true, "BBMgr_HarmanMPF: dtor\n"},
    {221, "Harman Multiple Partition V2 style", "QMP", 16, "..\\BBMgr_HarmanMPF_V2", kDut, true,
     "BBMgr_HarmanMPF_V2: dtor\n"},
    {217, "Qualcomm Multiple Partition style", "QMP", 16, "..\\BBMgr_Skip_MPF_OMAP", kSkt, true,
     "BBMgr_Skip_MPF_OMAP: dtor\n"},
    {153, "Multiple Parition Skip for MLC", "QMP", 16, "..\\BBMgr_SkipMPF_MLC", kDut, true,
     "BBMgr_SkipMPF_MLC: dtor\n"},
};

std::string NotEnough(const char* fmt, int part, int skt) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, part, skt);
  return buf;
}

TEST(QmpCopies, EachLaysTheJobOutAsTheQmpSchemeUnderItsOwnKeys) {
  const JobOutcome want = RunThreePartitionJob(26, "QMP", 16);
  ASSERT_EQ(want.fails, (std::vector<host::FailRecord>{{6, 0x4, 0, 1}}));
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    const JobOutcome got = RunThreePartitionJob(c.id, c.prefix, c.parts);
    EXPECT_EQ(got.tables, want.tables);
    EXPECT_EQ(got.fails, want.fails);
    std::vector<std::string> log = want.log;
    for (std::string& line : log)
      if (line == NotEnough(kSkt, 1, 2)) line = NotEnough(c.dut_fmt, 1, 2);
    EXPECT_EQ(got.log, log);
    // Partition 16 is unused, so the tail goes even without the tail of a used last
    // partition; only the applies differ.
    std::vector<std::int64_t> selection = want.selection;
    if (!c.apply) std::erase(selection, kApply);
    // Visteon's unused partitions 17 to 256 come first, an apply each.
    selection.insert(selection.begin(), c.parts - 16, kApply);
    EXPECT_EQ(got.selection, selection);
  }
}

TEST(QmpCopies, KeysOfOtherSchemesAreNotTheirs) {
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    // The job of another prefix (QMP jobs get MMP keys, the others QMP keys).
    const char* other = std::string(c.prefix) == "QMP" ? "MMP" : "QMP";
    SetPartitions(b, {{0, 99, 90}}, other, c.parts);
    EXPECT_FALSE(b.Build(c.id));
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + c.prefix + " Partition 1 Start");
    EXPECT_EQ(b.Error()->file, c.file);
  }
}

TEST(QmpCopies, RaisesNameTheSchemesFile) {
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    SetPartitions(b, {{0, 1024, 90}}, c.prefix, c.parts);
    EXPECT_FALSE(b.Build(c.id));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Partition End Address exceeds device size.");
    EXPECT_EQ(b.Error()->file, c.file);
  }
}

TEST(QmpCopies, NamesAndDestructorLines) {
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}}, c.prefix, c.parts);
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged(std::string("Bad blocking scheme = ") + c.name));
    EXPECT_EQ(qmptest::DestructorLines(b), c.dtor + std::string(kBaseDtorLines));
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

TEST(QmpCopies, NoneTestsThePageSize) {
  // A 1,024-byte main area, which the QMP scheme refuses.
  SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    SchemeBench b(g);
    SetPartitions(b, {{0, 99, 90}}, c.prefix, c.parts);
    EXPECT_TRUE(b.Build(c.id)) << b.ErrorMessage();
  }
}

// ---------------------------------------------------------------------------------------------
// Mark maps

struct MapCase {
  const char* what;
  long id;
  SchemeGeometry geometry;
  bool special_key;                   // the job names an extra mark position (5)
  std::vector<unsigned short> want;   // the map up to its end code
};

std::vector<unsigned short> MapOf(std::uint32_t end, std::vector<std::uint32_t> marks, unsigned short code) {
  std::vector<unsigned short> m(end + 1, 0);
  for (std::uint32_t k : marks) m[k] = code;
  m[end] = 15;
  return m;
}

SchemeGeometry X16() {
  SchemeGeometry g;
  g.page_size = 1024;  // words: 2,048 bytes
  g.spare_size = 32;
  g.data_width = 16;
  return g;
}

SchemeGeometry Main(std::uint32_t bytes, std::uint32_t spare) {
  SchemeGeometry g;
  g.page_size = bytes;
  g.spare_size = spare;
  return g;
}

TEST(QmpCopiesMarkMap, FixedAndKeyBuiltMapsPerScheme) {
  const MapCase cases[] = {
      {"Marvell, 8-bit", 105, {}, false, MapOf(6, {0, 5}, 3)},
      {"Marvell, 16-bit", 105, X16(), false, MapOf(6, {0, 5}, 1)},
      {"Marvell ignores the special-mark keys", 105, {}, true, MapOf(6, {0, 5}, 3)},
      {"Marvell MPF, 8-bit", 283, {}, false, MapOf(224, {0, 90}, 3)},
      {"Marvell MPF, 16-bit", 283, X16(), false, MapOf(112, {0, 45}, 1)},
      {"Marvell MPF ignores the special-mark keys", 283, {}, true, MapOf(224, {0, 90}, 3)},
      {"Infinion, 8-bit", 136, {}, false, MapOf(54, {0, 52, 53}, 3)},
      {"Infinion, 16-bit", 136, X16(), false, MapOf(28, {0, 26, 27}, 1)},
      {"Infinion ignores the special-mark keys", 136, {}, true, MapOf(54, {0, 52, 53}, 3)},
      {"Humax: one entry per spare byte", 154, {}, false, MapOf(63, {0}, 3)},
      {"Humax takes the special-mark keys", 154, {}, true, MapOf(63, {0, 5}, 3)},
      {"Humax on 1,024-byte pages", 154, Main(1024, 32), false, MapOf(31, {0}, 3)},
      {"Visteon: one entry per spare byte", 265, {}, true, MapOf(63, {0, 5}, 3)},
      {"Visteon on 512-byte pages", 265, Main(512, 16), false, MapOf(15, {0, 5}, 3)},
      {"Harman: 64 entries", 190, {}, true, MapOf(63, {0, 5}, 3)},
      {"Harman: 64 entries on 1,024-byte pages", 190, Main(1024, 32), false, MapOf(63, {0}, 3)},
      {"Harman V2: 64 entries on 4,096-byte pages", 221, Main(4096, 128), false, MapOf(63, {0}, 3)},
      {"Harman MLC: 64 entries on 512-byte pages", 153, Main(512, 16), false, MapOf(63, {0, 5}, 3)},
      {"OMAP, 512-byte pages: 16 entries", 217, Main(512, 16), false, MapOf(15, {0, 5}, 3)},
      {"OMAP, 2,048-byte pages: 64 entries", 217, {}, true, MapOf(63, {0, 5}, 3)},
      {"OMAP, 4,096-byte pages: 224 entries", 217, Main(4096, 128), false, MapOf(223, {0}, 3)},
      {"OMAP, 1,024-byte pages: one per spare byte", 217, Main(1024, 32), false, MapOf(31, {0}, 3)},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.geometry);
    const char* prefix = c.id == 283 ? "MMP" : c.id == 136 ? "IMP" : "QMP";
    SetPartitions(b, {{0, 99, 90}}, prefix, c.id == 265 ? 256 : 16);
    if (c.special_key) {
      b.Set(SpecialBBmarkMap::m_spec_func_BB_mark_valid, 1);
      b.Set(SpecialBBmarkMap::m_spec_func_BB_marker_offset, 5);
    }
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<unsigned short>(map, map + c.want.size()), c.want);
  }
}

TEST(QmpCopiesMarkMap, InfinionOffersItsMapOnlyAbove512MainWords) {
  for (std::uint32_t words : {512u, 513u, 2048u}) {
    SCOPED_TRACE(words);
    SchemeBench b(Main(words, 16));
    SetPartitions(b, {{0, 99, 90}}, "IMP");
    ASSERT_TRUE(b.Build(136)) << b.ErrorMessage();
    EXPECT_EQ(b.Scheme()->HasSpecialBBmark(), words > 512);
    EXPECT_NE(b.Scheme()->GetSpecialBBmark(), nullptr);  // built all the same
  }
}

TEST(QmpCopiesMarkMap, AFixedMapWithoutAHostBufferIsNoMap) {
  for (long id : {105L, 283L, 136L}) {
    SCOPED_TRACE(id);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}}, id == 283 ? "MMP" : id == 136 ? "IMP" : "QMP");
    b.Host().RefuseAllocs(4);  // the four block tables, then no map
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    b.Host().GrantAllocs();
    EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
    EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Selection forms

TEST(QmpCopiesSelection, MarvellLeavesTheTailOfAUsedPartition16SelectedAndNeverApplies) {
  std::vector<Part> parts;
  for (std::uint32_t n = 0; n < 16; ++n) parts.push_back({60 * n, 60 * n + 59, 50});
  std::vector<std::int64_t> tail;
  qmptest::AppendDown(tail, 1023, 950);  // after partition 16's data: 900 + 50 .. 1023
  for (long id : {26L, 105L}) {
    SCOPED_TRACE(id);
    SchemeBench b;
    SetPartitions(b, parts);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    std::vector<std::int64_t> want = id == 26 ? tail : std::vector<std::int64_t>{};
    for (std::int64_t n = 15; n >= 0; --n) {
      if (n > 0) qmptest::AppendDown(want, 60 * n - 1, 60 * n - 10);
      if (id == 26) want.push_back(kApply);
    }
    EXPECT_EQ(SelectionCalls(b), want);
    EXPECT_EQ(b.Host().ApplyCount(), id == 26 ? 16 : 0);
    for (std::uint32_t blk : {950u, 1023u}) EXPECT_EQ(b.Host().BlockSelected(1, blk), id == 105) << blk;
  }
}

// ---------------------------------------------------------------------------------------------
// Visteon's 256 partitions

TEST(Visteon, EveryOneOf768KeysIsRequired) {
  for (const char* key : {"QMP Partition 17 Start", "QMP Partition 200 End", "QMP Partition 256 Length"}) {
    SCOPED_TRACE(key);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}}, "QMP", 256);
    b.Host().ClearFeature(key);
    EXPECT_FALSE(b.Build(265));
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + key);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Visteon");
  }
}

TEST(Visteon, AllPartitionsUsedMapAndDeselectLikeTheFirstSixteen) {
  // 256 partitions of 4 blocks with 3 data blocks each: partition n = [4(n-1), 4n-1].
  std::vector<Part> parts;
  for (std::uint32_t n = 0; n < 256; ++n) parts.push_back({4 * n, 4 * n + 3, 3});
  SchemeBench b;
  SetPartitions(b, parts, "QMP", 256);
  ASSERT_TRUE(b.Build(265)) << b.ErrorMessage();
  // Highest partition first: the tail after partition 256's data (block 1023), then each
  // partition's gap (the room of the one below it), one apply per partition.
  std::vector<std::int64_t> want = {1023};
  for (std::int64_t n = 255; n >= 0; --n) {
    if (n > 0) want.push_back(4 * n - 1);
    want.push_back(kApply);
  }
  EXPECT_EQ(SelectionCalls(b), want);
  auto* v = dynamic_cast<BBMgr_Visteon*>(b.Scheme());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->m_part_gap[0], 0u);
  EXPECT_EQ(v->m_part_gap[255], 1u);

  // Bad block 801 on DUT 2 (partition 201, index 200) moves its data up; a second one, 802,
  // leaves it short.
  ASSERT_TRUE(b.PowerUp({{{}, {801}, {801, 802}, {}}}));
  EXPECT_EQ(b.Translate(801), (bench::PhysBlocks{801, 802, 803, 801}));
  EXPECT_EQ(b.Translate(802), (bench::PhysBlocks{802, 803, 804, 802}));
  // The walk covers the partition's room as well.
  EXPECT_EQ(b.Translate(803), (bench::PhysBlocks{803, 804, 805, 803}));
  EXPECT_EQ(v->m_part_bad_cnt[1][200], 1u);
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 200 on SKT 2 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x4, 0, 1}}));
}

}  // namespace
