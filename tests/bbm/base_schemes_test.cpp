// The base schemes None, Skip and Qualcomm driven through the bench as StdNand drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using host::FailRecord;

TEST(BBMgrNone, MapsEveryBlockToItselfAndChecksNothing) {
  SchemeGeometry g;
  g.img_blocks = 1100;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(0));
  EXPECT_NE(dynamic_cast<BBMgr_None*>(b.Scheme()), nullptr);
  EXPECT_TRUE(b.Logged("Bad blocking scheme = None"));
  EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1100u);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  std::vector<std::uint32_t> many;
  for (std::uint32_t k = 0; k < 30; ++k) many.push_back(k);
  ASSERT_TRUE(b.PowerUp({{many, {0}, {}, {5}}}));  // block 0 bad, 30 > 20 bad blocks
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_FALSE(b.StopAsked());
  for (std::uint32_t logical : {0u, 5u, 29u, 1023u}) {
    auto phys = b.Translate(logical);
    ASSERT_TRUE(phys);
    EXPECT_EQ(*phys, (PhysBlocks{logical, logical, logical, logical}));
  }
  EXPECT_EQ(b.Scheme()->m_bb_listed[0], 21u);  // never cut back: None checks nothing
}

TEST(BBMgrNone, MarkerOffsetOption) {
  struct Case {
    bool set;
    std::uint32_t value, page_size;
    bool ok;
    std::uint32_t offset;
  };
  for (const Case& c : {Case{false, 0, 2048, true, 0}, Case{true, 0, 2048, true, 0}, Case{true, 2, 2048, true, 0},
                        Case{true, 1, 2048, true, 48}, Case{true, 1, 512, false, 0}, Case{true, 2, 512, true, 0}}) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " page " << c.page_size);
    SchemeGeometry g;
    g.page_size = c.page_size;
    SchemeBench b(g);
    if (c.set) b.Set("Bad Block Marker Offset", c.value);
    ASSERT_EQ(b.Build(0), c.ok);
    if (c.ok) {
      EXPECT_EQ(b.Answers().bb_mark_offset, c.offset);
    } else {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), "Invalid setting for \"BB Marker Offset\"");
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_None");
    }
  }
}

// Skip and Qualcomm behave alike; each case runs on both.
class SkipFamily : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SkipFamily, SkipsEachSocketsOwnBadBlocks) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(GetParam()));
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);  // 1,024 less at most 20 bad blocks
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1004u);
  ASSERT_TRUE(b.PowerUp({{{2, 3, 7}, {}, {1, 2}, {500}}}));
  EXPECT_TRUE(b.Fails().empty());
  struct Case {
    std::uint32_t logical;
    PhysBlocks phys;
  };
  for (const Case& c : {Case{0, {0, 0, 0, 0}}, Case{1, {1, 1, 3, 1}}, Case{2, {4, 2, 4, 2}}, Case{5, {8, 5, 7, 5}},
                        Case{500, {503, 500, 502, 501}}, Case{1003, {1006, 1003, 1005, 1004}}}) {
    auto phys = b.Translate(c.logical);
    ASSERT_TRUE(phys) << b.ErrorMessage();
    EXPECT_EQ(*phys, c.phys) << "logical " << c.logical;
  }
}

TEST_P(SkipFamily, TooManyBadBlocksOnOneSocketFailsThatSocketOnly) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(GetParam()));
  std::vector<std::uint32_t> bad;
  for (std::uint32_t k = 0; k < 22; ++k) bad.push_back(100 + 2 * k);
  ASSERT_TRUE(b.PowerUp({{{9}, {}, bad, {}}}));
  EXPECT_TRUE(b.Logged("To many bad blocks on Skt2, need:22 blocks"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x4, 0, 1}}));
  EXPECT_EQ(b.Host().ActiveDuts(), 0xBu);
  EXPECT_EQ(b.Scheme()->m_bb_listed[2], 20u);
  // The other sockets go on; the failed one translates with its 20 listed blocks.
  auto phys = b.Translate(1003);
  ASSERT_TRUE(phys) << b.ErrorMessage();
  EXPECT_EQ(*phys, (PhysBlocks{1004, 1003, 1023, 1003}));
}

TEST_P(SkipFamily, TranslationPastTheDeviceRaisesForAnySocket) {
  SchemeGeometry g;
  g.dev_blocks = 64;
  g.img_blocks = 64;
  g.blk_bad_max = 4;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(GetParam()));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {60, 61, 62, 63}}}));
  b.SetActiveDuts(0x7);  // DUT 4 out
  auto ok = b.Translate(59);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[3], 59u);
  EXPECT_FALSE(b.Translate(60));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip");
  EXPECT_FALSE(b.Error()->has_message);
}

TEST_P(SkipFamily, PagesComeFromThePlainImageMapping) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(GetParam()));
  ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
  bench::Window w = b.MakeWindow(4, 1);
  auto page = b.Page(4, 10, w.info);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(page->data[3], w.bytes.data() + 10 * 2112);
  EXPECT_EQ(b.Scheme()->NumWordsProgPerPageGet(4, 10), 2112u);
}

INSTANTIATE_TEST_SUITE_P(Ids, SkipFamily, testing::Values(1u, 6u),
                         [](const testing::TestParamInfo<std::uint32_t>& i) {
                           return i.param == 1 ? std::string("Skip") : std::string("Qualcomm");
                         });

TEST(BBMgrSkipAndQualcomm, NamesClassesAndDestructorLines) {
  struct Case {
    std::uint32_t id;
    const char* log;
    const char* dtor;
  };
  for (const Case& c : {Case{1, "Bad blocking scheme = Skip Bad Blocks", "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                        Case{6, "Bad blocking scheme = Qualcomm MSM6100 style",
                             "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                        Case{0, "Bad blocking scheme = None", "BBMgr_None: dtor\nBadBlockMgr: dtor\n"}}) {
    SchemeBench b;
    ASSERT_TRUE(b.Build(c.id));
    EXPECT_TRUE(b.Logged(c.log));
    EXPECT_EQ(dynamic_cast<BBMgr_Qualcomm*>(b.Scheme()) != nullptr, c.id == 6);
    EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(b.Scheme()) != nullptr, c.id != 0);
    ose::sim::debug_clear();
    b.Destroy();
    EXPECT_EQ(ose::sim::debug_text(), c.dtor);
  }
}

}  // namespace
