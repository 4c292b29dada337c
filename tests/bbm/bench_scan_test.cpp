// The bench's detection walks for table-style and page-check schemes, over a small scheme
// that records what the walks hand it.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "support/scheme_bench.h"

namespace {

// Table pages: block 0, pages 0 and 1; word 0 of a socket's page names one bad block.
// Page checks: one check per block on page 3; the walk is told to end at block 6.
class BBMgr_ScanProbe : public BBMgr_Skip {
 public:
  explicit BBMgr_ScanProbe(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_ScanProbe, p); }

  int BB_QueryStyle() override { return BBMARK_TABLE; }
  int BB_TableGetNumPages() override { return 2; }
  bool BB_TableQueryPage(int index, int& block, int& page) override {
    block = 0;
    page = index;
    return true;
  }
  bool BB_TableAnalyzeResult(int, unsigned short** pages) override {
    for (int s = 0; s < 4; ++s)
      if (pages[s][0] < m_dev_blocks) bad[pages[s][0]] |= static_cast<unsigned char>(1u << s);
    return true;
  }
  int BB_MarkGetNumPages(int) override { return 1; }
  bool BB_MarkQueryPage(int, int, int& page, unsigned short* data, unsigned short* mask) override {
    page = 3;
    data[0] = 0x00FF;
    mask[0] = 0;
    return true;
  }
  int BB_MarkAnalyzePageResult(int, int block, unsigned short* mismatch) override {
    checked.push_back(block);
    if (block == 6) return 0x0F00;
    for (int s = 0; s < 4; ++s)
      if ((mismatch[0] >> s) & 1) bad[block] |= static_cast<unsigned char>(1u << s);
    return mismatch[0] & 0xF;
  }
  bool BB_GetBadBlockInfo(unsigned char* map) override {
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = bad[b];
    return true;
  }

  unsigned char bad[1024] = {};
  std::vector<int> checked;
};

BBM_REGISTER_SCHEME("Scan probe", 0xFFF1, "..\\BBMgr_ScanProbe", BBMgr_ScanProbe::Construct)

TEST(BenchScans, TableWalkHandsEachSocketsPageToTheScheme) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(0xFFF1));
  EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
  auto map = b.TableScan([](int block, int page, std::array<std::vector<std::uint16_t>, 4>& pages) {
    EXPECT_EQ(block, 0);
    for (int s = 0; s < 4; ++s) pages[s][0] = static_cast<std::uint16_t>(10 * (s + 1) + page);
  });
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)[10], 0x1);
  EXPECT_EQ((*map)[11], 0x1);
  EXPECT_EQ((*map)[41], 0x8);
  EXPECT_EQ((*map)[12], 0x0);
  ASSERT_TRUE(b.PowerUpMap(*map));
  EXPECT_EQ(b.Scheme()->m_bb_listed[3], 2u);
}

TEST(BenchScans, PageCheckWalkEndsWhenTheSchemeSaysSo) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(0xFFF1));
  auto map = b.PageCheckScan([](int block, int page, const std::uint16_t* expected, const std::uint16_t*,
                                std::uint16_t* results) {
    EXPECT_EQ(page, 3);
    EXPECT_EQ(expected[0], 0x00FF);
    if (block == 2) results[0] = 0x5;  // DUT 1 and DUT 3
  });
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)[2], 0x5);
  auto* probe = dynamic_cast<BBMgr_ScanProbe*>(b.Scheme());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->checked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
