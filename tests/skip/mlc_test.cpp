// The MLC skips: fixed pages of logical block 0 left unprogrammed ("Skip Bad Blocks for MLC" 98,
// "Skip bad blocks MLC2" 138, MLC4 176, MLC5 186) and blank pages left out in the program step
// ("Skip bad blocks MLC3" 139).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bbm/skip/BBMgr_Skip_MLC3.h"
#include "skip/skip_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;

struct Mlc {
  std::uint32_t id;
  std::set<std::uint32_t> left_out;  // pages of logical block 0 on a 64-page device
  const char* dtor;
};

const Mlc kFixedPages[] = {
    {98, {2, 3, 4, 5}, "BBMgr_Skip_MLC: dtor\nBadBlockMgr: dtor\n"},
    {138, {4, 5, 6, 7, 8, 9}, "BBMgr_Skip_MLC2: dtor\nBadBlockMgr: dtor\n"},
    {176, {4, 5, 6, 7, 8, 9}, "BBMgr_Skip_MLC4: dtor\nBadBlockMgr: dtor\n"},
    {186, {4, 5, 6, 7, 8, 9}, "BBMgr_Skip_MLC5: dtor\nBadBlockMgr: dtor\n"},
};

class MlcFixedPages : public ::testing::TestWithParam<Mlc> {};

TEST_P(MlcFixedPages, LeavesOutItsPagesOfLogicalBlockZeroOnly) {
  const Mlc& c = GetParam();
  SchemeBench b;
  ASSERT_TRUE(b.Build(c.id));
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 2);
  for (std::uint32_t block : {0u, 1u}) {
    for (std::uint32_t page = 0; page < 64; ++page) {
      SCOPED_TRACE(testing::Message() << "block " << block << " page " << page);
      auto data = b.Page(block, page, w.info);
      ASSERT_TRUE(data) << b.ErrorMessage();
      EXPECT_EQ(data->mode, BadBlockMgr::DATA_MODE_COMMON);
      const bool out = block == 0 && c.left_out.count(page) != 0;
      unsigned char* image = w.bytes.data() + block * b.BlockBytes() + page * b.PageBytes();
      for (unsigned char* p : data->data) EXPECT_EQ(p, out ? nullptr : image);
      // Reading back is never affected.
      auto read = b.PageRead(block, page, w.info);
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, image);
    }
  }
}

TEST_P(MlcFixedPages, PagesFollowLogicalBlockZeroWhereverItLands) {
  const Mlc& c = GetParam();
  SchemeBench b;
  ASSERT_TRUE(b.Build(c.id));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {0}, {}}}));  // physical 0 bad on DUT 3 (a failed socket)
  EXPECT_EQ(b.Translate(0), (PhysBlocks{0, 0, 1, 0}));
  bench::Window w = b.MakeWindow(0, 1);
  auto data = b.Page(0, *c.left_out.begin(), w.info);
  ASSERT_TRUE(data);
  for (unsigned char* p : data->data) EXPECT_EQ(p, nullptr);
}

TEST_P(MlcFixedPages, PageRangeAndDestructorLines) {
  const Mlc& c = GetParam();
  SchemeBench b;
  ASSERT_TRUE(b.Build(c.id));
  bench::Window w = b.MakeWindow(0, 1);
  EXPECT_FALSE(b.Page(0, 64, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(skiptest::DestructorLines(b), c.dtor);
}

INSTANTIATE_TEST_SUITE_P(Ids, MlcFixedPages, testing::ValuesIn(kFixedPages),
                         [](const testing::TestParamInfo<Mlc>& i) { return "Id" + std::to_string(i.param.id); });

TEST(MlcSkipTranslation, LinearSkipRaisesPastTheDeviceForAnySocket) {
  for (std::uint32_t id : {98u, 138u, 139u, 176u, 186u}) {
    SCOPED_TRACE(id);
    SchemeGeometry g;
    g.dev_blocks = 64;
    g.img_blocks = 64;
    g.blk_bad_max = 4;
    SchemeBench b(g);
    ASSERT_TRUE(b.Build(id));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {60, 61, 62, 63}}}));
    b.SetActiveDuts(0x7);
    EXPECT_EQ(b.Translate(10), (PhysBlocks{10, 10, 10, 10}));
    EXPECT_FALSE(b.Translate(60));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_FALSE(b.Error()->has_message);
  }
}

// ---- "Skip bad blocks MLC3": blank pages in the program step ----

class Mlc3 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(b_.Build(139));
    ASSERT_TRUE(b_.PowerUp({}));
    w_ = b_.MakeWindow(2, 1);
    // Page 5 of block 2 blank; page 6 blank but for one spare byte.
    std::fill_n(Page(5), b_.PageBytes(), 0xFF);
    std::fill_n(Page(6), b_.PageBytes(), 0xFF);
    Page(6)[2048 + 63] = 0xFE;
  }
  unsigned char* Page(std::uint32_t page) { return w_.bytes.data() + page * b_.PageBytes(); }

  SchemeBench b_;
  bench::Window w_;
};

TEST_F(Mlc3, BlankPagesAreLeftOutOnlyInTheProgramStep) {
  struct Case {
    std::uint32_t step, page;
    bool out;
  };
  // Step 3 programs; 10 and 13 verify; 12 reads.
  for (const Case& c : {Case{3, 5, true}, Case{3, 6, false}, Case{3, 7, false}, Case{10, 5, false},
                        Case{13, 5, false}, Case{12, 5, false}}) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " page " << c.page);
    b_.Host().SetCurrentOp(c.step);
    ose::sim::debug_clear();
    auto data = b_.Page(2, c.page, w_.info);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->mode, BadBlockMgr::DATA_MODE_COMMON);
    for (unsigned char* p : data->data) EXPECT_EQ(p, c.out ? nullptr : Page(c.page));
    EXPECT_EQ(ose::sim::debug_text(), c.out ? "Page Skip on Blk = 2, Page = 5\n" : "");
    auto read = b_.PageRead(2, c.page, w_.info);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Page(c.page));
  }
}

TEST_F(Mlc3, ReferencePageIsBlankAndReleased) {
  auto* s = dynamic_cast<BBMgr_Skip_MLC3*>(b_.Scheme());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::all_of(s->m_blank_page_p, s->m_blank_page_p + 2112, [](unsigned char v) { return v == 0xFF; }));
  EXPECT_EQ(skiptest::DestructorLines(b_), "BBMgr_Skip_MLC3: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
