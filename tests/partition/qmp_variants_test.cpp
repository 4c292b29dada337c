// The schemes that lay the image out as "Qualcomm Multiple Partition style" does: "QMP with
// BRCM ECC", the two ECC-target layouts and the five names registered for the QMP scheme.
// Each gives id 26's tables, selection and failures for the same job; their own names, debug
// lines, page-size rules, mark maps and raise files are pinned per id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SpecialBBmarkMap.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::kBaseDtorLines;
using qmptest::JobOutcome;
using qmptest::Part;
using qmptest::RunThreePartitionJob;
using qmptest::SelectionCalls;
using qmptest::SetPartitions;
using qmptest::Table;

struct Variant {
  long id;
  const char* name;
  bool mark_map;       // hands StdNand a special mark map
  bool any_page_size;  // takes a main area outside 512 to 8,192 bytes
  const char* file;    // file of the scheme's raises
  const char* dtor;    // its own destructor lines, before the base's
};

const std::string kQmpDtor = "BBMgr_QualcommMPF: dtor\n";

const Variant kVariants[] = {
    {26, "Qualcomm Multiple Partition style", true, false, "..\\BBMgr_QualcommMPF", "BBMgr_QualcommMPF: dtor\n"},
    {231, "QMP with BRCM ECC", true, false, "..\\BBMgr_QualcommMPF",
     "BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n"},
    {295, "Skip With 3ByteSAMECC", true, true, "..\\BBMgr_Skip_With_3ByteSAMECC",
     "BBMgr_Skip_With_3ByteSAMECC: dtor\n"},
    {311, "Skip BCH4", false, true, "..\\BBMgr_Skip_BCH4", "BBMgr_Skip_BCH4: dtor\n"},
    {167, "Harman Multiple Partition V2.1", true, false, "..\\BBMgr_QualcommMPF", "BBMgr_QualcommMPF: dtor\n"},
    {256, "Harman Multiple Partition V3 Qoros", true, false, "..\\BBMgr_QualcommMPF", "BBMgr_QualcommMPF: dtor\n"},
    {292, "Harman Multiple Partition v4", true, false, "..\\BBMgr_QualcommMPF", "BBMgr_QualcommMPF: dtor\n"},
    {294, "Harman Multiple Partition v4.1", true, false, "..\\BBMgr_QualcommMPF", "BBMgr_QualcommMPF: dtor\n"},
    {296, "MP with MX6 BCH ECC", true, false, "..\\BBMgr_QualcommMPF", "BBMgr_QualcommMPF: dtor\n"},
};

TEST(QmpVariants, EveryVariantLaysOutTheJobAsTheQmpScheme) {
  const JobOutcome want = RunThreePartitionJob(26);
  // The job's known answers: DUT 3 is short in partition 2 (11 bad blocks, room 10).
  ASSERT_EQ(want.fails, (std::vector<host::FailRecord>{{6, 0x4, 0, 1}}));
  ASSERT_EQ(want.tables[0][4], 4u);
  ASSERT_EQ(want.tables[0][5], 8u);
  ASSERT_EQ(want.tables[3][399], 399u);
  ASSERT_EQ(want.tables[3][400], 401u);
  ASSERT_EQ(want.tables[3][0], qmptest::kUnused);
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const JobOutcome got = RunThreePartitionJob(v.id);
    EXPECT_EQ(got.tables, want.tables);
    EXPECT_EQ(got.selection, want.selection);
    EXPECT_EQ(got.log, want.log);
    EXPECT_EQ(got.fails, want.fails);
  }
}

TEST(QmpVariants, NamesMapsAndDestructorLines) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(v.id)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged(std::string("Bad blocking scheme = ") + v.name));
    EXPECT_NE(qmptest::Qmp(b), nullptr);
    EXPECT_EQ(b.Scheme()->HasSpecialBBmark(), v.mark_map);
    EXPECT_EQ(b.Scheme()->GetSpecialBBmark() != nullptr, v.mark_map);
    if (v.mark_map) {
      const unsigned short* map = b.Scheme()->GetSpecialBBmark();
      std::vector<unsigned short> want(64, 0);
      want[0] = 3;
      want[63] = 15;
      EXPECT_EQ(std::vector<unsigned short>(map, map + 64), want);
    }
    EXPECT_EQ(qmptest::DestructorLines(b), v.dtor + std::string(kBaseDtorLines));
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

TEST(QmpVariants, PageSizeRules) {
  // A 1,024-byte main area: the QMP scheme and its aliases refuse it, the ECC-target layouts
  // take it; the 3-byte layout still builds its map, one entry per spare byte.
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    SchemeGeometry g;
    g.page_size = 1024;
    g.spare_size = 32;
    SchemeBench b(g);
    SetPartitions(b, {{0, 99, 90}});
    EXPECT_EQ(b.Build(v.id), v.any_page_size) << b.ErrorMessage();
    if (!v.any_page_size) {
      EXPECT_EQ(b.ErrorMessage(), "Page Size is not supported");
      EXPECT_EQ(b.Error()->file, v.file);
      continue;
    }
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    EXPECT_EQ(map != nullptr, v.mark_map);
    if (map != nullptr) {
      std::vector<unsigned short> want(32, 0);
      want[0] = 3;
      want[31] = 15;
      EXPECT_EQ(std::vector<unsigned short>(map, map + 32), want);
    }
  }
}

TEST(QmpVariants, RaisesNameTheSchemesFile) {
  struct Job {
    std::vector<Part> parts;
    const char* cleared;  // a key left out of the job
    const char* message;
  };
  const Job jobs[] = {
      {{{0, 1024, 90}}, nullptr, "Partition End Address exceeds device size."},
      {{{0, 99, 90}}, "QMP Partition 16 Length", "Missing parameter: QMP Partition 16 Length"},
  };
  for (const Variant& v : kVariants) {
    for (const Job& j : jobs) {
      SCOPED_TRACE(testing::Message() << v.name << ": " << j.message);
      SchemeBench b;
      SetPartitions(b, j.parts);
      if (j.cleared != nullptr) b.Host().ClearFeature(j.cleared);
      EXPECT_FALSE(b.Build(v.id));
      EXPECT_EQ(b.ErrorMessage(), j.message);
      EXPECT_EQ(b.Error()->file, v.file);
    }
  }
}

TEST(QmpVariants, TheThreeByteLayoutReadsTheSpecialMarkKeys) {
  for (long id : {26L, 295L}) {
    SCOPED_TRACE(id);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}});
    b.Set(SpecialBBmarkMap::m_spec_func_BB_mark_valid, 1);
    b.Set(SpecialBBmarkMap::m_spec_func_BB_marker_offset, 5);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 3);
    EXPECT_EQ(map[5], 3);
    EXPECT_EQ(map[63], 15);
  }
}

TEST(QmpVariants, BrcmDebugLinesAroundTheQmpScheme) {
  SchemeBench b;
  SetPartitions(b, {{0, 99, 90}});
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(231)) << b.ErrorMessage();
  const std::string text = ose::sim::debug_text();
  const auto ctor = text.find("BBMgr_QMP_BRCM_ECC construct\n");
  const auto init = text.find("BBMgr_QMP_BRCM_ECC Initialize()\n");
  const auto base_init = text.find("BadBlockMgr: _BB_DEBUG defined");
  ASSERT_NE(ctor, std::string::npos);
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(base_init, std::string::npos);
  EXPECT_LT(ctor, init);
  EXPECT_LT(init, base_init);
}

TEST(QmpVariants, PagesCarryTheImagesMainAndSpareBytes) {
  // None of the layouts computes ECC: a page is the image's main and spare bytes of that
  // logical block, whatever bad blocks shift it to.
  for (long id : {26L, 295L, 311L}) {
    SCOPED_TRACE(id);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
    EXPECT_EQ(b.Scheme()->NumWordsProgPerPageGet(5, 3), 2112u);
    bench::Window w = b.MakeWindow(4, 4);
    const auto page = b.Page(5, 3, w.info);
    ASSERT_TRUE(page.has_value()) << b.ErrorMessage();
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
    const std::uint64_t offset = (5 * 64 + 3) * 2112ull;
    ASSERT_EQ(page->data[0], w.bytes.data() + (offset - 4 * b.BlockBytes()));
    for (std::uint32_t k : {0u, 2047u, 2048u, 2111u})
      EXPECT_EQ(page->data[0][k], SchemeBench::ImageByte(offset + k)) << "byte " << k;
  }
}

}  // namespace
