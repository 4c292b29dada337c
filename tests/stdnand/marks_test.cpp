// Bad-block marks: the mark pages, special mark maps, the image's mark check, and the writing
// of new marks, zero fills and "type 88" marks on the sockets where a block is bad.
#include <string>
#include <utility>
#include <vector>

#include "stdnand/stdnand_fixture.h"
#include "stdnand/test_schemes.h"

namespace stdnand_test {
namespace {

using host::FailRecord;

class MarksTest : public StdNandTest {
 protected:
  void SetUp() override {
    StdNandTest::SetUp();
    TestConfigReset();
    host.SetValue("Bad block handling type", kTestSchemeId);
  }
  void Ready() {
    CreateInit();
    ASSERT_TRUE(PowerUp()) << Error();
  }
  void SpareBytes(int dut, std::uint32_t block, std::uint32_t page, std::vector<std::pair<int, std::uint8_t>> bytes) {
    std::vector<std::uint8_t> p(sim::kNandPageBytes, 0xFF);
    for (auto [at, v] : bytes) p[2048 + static_cast<std::size_t>(at)] = v;
    dev[dut - 1]->PageWrite(block, page, p.data());
  }
  std::vector<std::uint8_t> Page(int dut, std::uint32_t block, std::uint32_t page) const {
    std::vector<std::uint8_t> p(sim::kNandPageBytes);
    dev[dut - 1]->PageRead(block, page, p.data());
    return p;
  }
  using Reports = std::vector<std::pair<unsigned short, std::uint32_t>>;
};

// ---- mark pages ----

TEST_F(MarksTest, MarkPagesByDeviceFlags) {
  struct Case {
    std::uint32_t flags3;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {0, {0, 1}},
      {1u << 4 | 1u << 6, {0, 63}},
      {1u << 4, {63}},
      {1u << 5, {62}},
      {1u << 13 | 1u << 5, {1, 62}},
      {1u << 6 | 1u << 13, {0, 1}},
      {1u << 4 | 1u << 5, {62, 63}},
      {1u << 4 | 1u << 5 | 1u << 6 | 1u << 13, {0, 1, 62, 63}},
  };
  Create();
  for (const Case& c : cases) {
    parms.flags3 = c.flags3;
    std::vector<int> pages;
    const int n = alg->GetBBMarkPages(0);
    for (int j = 0; j < n; ++j) pages.push_back(alg->GetRealBBMarkPage(0, j));
    EXPECT_EQ(pages, c.pages) << std::hex << c.flags3;
  }
  EXPECT_EQ(alg->GetRealBBMarkPage(0, 4), 4);
  EXPECT_TRUE(DebugHas("GetRealBBMarkPage non right condition met!\n"));
}

TEST_F(MarksTest, ScanReadsTheFlaggedMarkPages) {
  parms.flags3 = 1u << 4 | 1u << 6;  // page 0 and the last page
  SpareBytes(1, 20, 63, {{0, 0x00}});
  SpareBytes(2, 21, 1, {{0, 0x00}});  // page 1 is not a mark page now
  Ready();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x1, 20}}));
}

TEST_F(MarksTest, ZeroMarksWhenTheDeviceSaysSo) {
  parms.flags3 = 1u << 7;
  // Every block reads 0xFF (good) except: DUT 1 block 3 reads 0x00 (bad), DUT 2 block 4 0x7F.
  SpareBytes(1, 3, 0, {{0, 0x00}});
  SpareBytes(2, 4, 0, {{0, 0x7F}});
  Ready();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x1, 3}}));
}

// ---- special mark maps ----

TEST_F(MarksTest, SpecialMapEvenCodesMarkAnyPosition) {
  TestConfig().special_map = {0, 4, 0, 4, 15};  // low bytes of spare words 1 and 3
  SpareBytes(1, 6, 0, {{1, 0x00}});
  SpareBytes(2, 7, 1, {{3, 0x12}});
  SpareBytes(3, 8, 0, {{0, 0x00}, {2, 0x00}});  // outside the map: good
  Ready();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x1, 6}, {0x2, 7}}));
}

TEST_F(MarksTest, SpecialMapOddCodesNeedEveryPosition) {
  TestConfig().special_map = {3, 3, 15};
  SpareBytes(1, 6, 0, {{0, 0x00}, {1, 0x00}});
  SpareBytes(2, 6, 0, {{0, 0x00}});
  Ready();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x1, 6}}));
}

TEST_F(MarksTest, SpecialMapWithoutEndCodeStopsAtTheSpareArea) {
  TestConfig().special_map.assign(64, 0);
  TestConfig().special_map[63] = 4;  // the last spare word, no code 15
  SpareBytes(4, 10, 0, {{63, 0x00}});
  Ready();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x8, 10}}));
}

TEST_F(MarksTest, SpecialFlagTypeMarksWhereTheFlagIs) {
  // With a flag type, the special flag is the value of a bad block's mark.
  TestConfig().special_map = {0, 4, 15};
  host.SetValue("Bad Block Flag Type", 1);
  host.SetValue("Special BB flag", 0x55);
  SpareBytes(3, 30, 1, {{1, 0x55}});
  SpareBytes(1, 31, 0, {{1, 0x00}});
  Ready();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x4, 30}}));
}

TEST_F(MarksTest, SpecialFlagTypeWithoutTheFlag) {
  TestConfig().special_map = {4, 15};
  host.SetValue("Bad Block Flag Type", 1);
  CreateInit();
  EXPECT_FALSE(PowerUp());
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "Cannot find Special BB mark");
}

// ---- the image's marks ----

struct ImageCase {
  const char* name;
  std::vector<unsigned short> map;  // empty: the device's own mark position
  BadBlockMgr::DATA_MODE_E mode;
  int buffer;              // buffer that carries the byte
  int spare_byte;          // spare byte set
  std::uint8_t value;      // its value
  std::uint32_t words;     // words of the page
  const char* message;     // null: no mark
};

class ImageMark : public MarksTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageMark, Case) {
  const ImageCase& c = GetParam();
  CreateInit();
  std::vector<std::vector<std::uint8_t>> pages(4, std::vector<std::uint8_t>(2112, 0xFF));
  pages[static_cast<std::size_t>(c.buffer)][2048 + static_cast<std::size_t>(c.spare_byte)] = c.value;
  unsigned char* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
  const bool ok =
      host.Call([&] { alg->CheckImageBadBlkmark(c.words, data, c.mode, 3, 1, c.map.empty() ? nullptr : c.map.data()); });
  if (c.message == nullptr) {
    EXPECT_TRUE(ok) << Error();
  } else {
    ASSERT_FALSE(ok);
    EXPECT_EQ(ErrorCode(), 553u);
    EXPECT_EQ(ErrorMessage(), c.message);
    EXPECT_TRUE(LogHas(c.message));
  }
}

using DM = BadBlockMgr::DATA_MODE_E;
constexpr DM kCommon = BadBlockMgr::DATA_MODE_COMMON;
constexpr DM kPerDut = BadBlockMgr::DATA_MODE_PER_DUT;
const char* const kOwnMark =
    "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ImageMark,
    ::testing::Values(
        ImageCase{"OwnMarkZero", {}, kCommon, 0, 0, 0x00, 2112, kOwnMark},
        ImageCase{"OwnMarkErased", {}, kCommon, 0, 1, 0x00, 2112, nullptr},
        ImageCase{"MainOnlyPage", {}, kCommon, 0, 0, 0x00, 2048, nullptr},
        // Common mode takes the first buffer, the one the program path sends.
        ImageCase{"CommonModeReadsTheFirstBuffer", {}, kCommon, 3, 0, 0x00, 2112, nullptr},
        ImageCase{"PerSocketBuffer", {}, kPerDut, 2, 0, 0x5A, 2112, kOwnMark},
        ImageCase{"MapEvenCodeMarked", {0, 4, 15}, kCommon, 0, 1, 0x00, 2112,
                  "Datafile has invalid bad block mark: blk=3, page=1 BBmark != NULL i =  1\n"},
        ImageCase{"MapEvenCodesErased", {4, 4, 15}, kCommon, 0, 5, 0x00, 2112, nullptr},
        ImageCase{"MapOddCodeErasedProvesNoMark", {3, 3, 15}, kCommon, 0, 0, 0x00, 2112, nullptr},
        ImageCase{"MapPerSocket", {4, 15}, kPerDut, 1, 0, 0x00, 2112,
                  "Datafile has invalid bad block mark: blk=3, page=1 skt=1 BBmark != NULL i =  0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarksTest, ImageMarkOddCodesAllMarked) {
  CreateInit();
  std::vector<std::uint8_t> page(2112, 0xFF);
  page[2048] = page[2049] = 0x00;
  unsigned char* data[4] = {page.data(), nullptr, nullptr, nullptr};
  const std::vector<unsigned short> map = {3, 3, 15};
  EXPECT_FALSE(host.Call([&] { alg->CheckImageBadBlkmark(2112, data, kCommon, 3, 0, map.data()); }));
  EXPECT_EQ(ErrorMessage(), "Datafile has invalid bad block mark: blk=3, page=0 BBmark != NULL i =  2\n");
  // Once the image's marks were seen, they are not looked at again.
  alg->m_image_marks_seen = true;
  EXPECT_TRUE(host.Call([&] { alg->CheckImageBadBlkmark(2112, data, kCommon, 3, 0, map.data()); }));
}

TEST_F(MarksTest, ImageMarkOnWideBusUsesTheMarkWord) {
  parms.data_width = 16;
  params.main_words = 2048;
  params.spare_words = 64;
  host.SetValue("BB: mark position", 2);
  host.SetValue("BB: mark mask", 0x00FF);  // only the high byte counts
  CreateInit();
  std::vector<std::uint8_t> page(2 * 2112, 0xFF);
  unsigned char* data[4] = {page.data(), nullptr, nullptr, nullptr};
  page[4096 + 5] = 0x00;  // low byte of spare word 2: masked
  EXPECT_TRUE(host.Call([&] { alg->CheckImageBadBlkmark(2112, data, kCommon, 0, 0, nullptr); })) << Error();
  page[4096 + 4] = 0x7F;  // high byte
  EXPECT_FALSE(host.Call([&] { alg->CheckImageBadBlkmark(2112, data, kCommon, 0, 0, nullptr); }));
  EXPECT_EQ(ErrorMessage(),
            "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 4, m_BadBlkmarkOffset = 2\n");
  EXPECT_TRUE(LogHas("Datafile has invalid bad block mark: blk=0, page=0\n"));
}

// ---- writing marks ----

TEST_F(MarksTest, BlocksTheSchemeWantsMarkedAreWrittenOnTheirSockets) {
  TestConfig().mark_answer = 0;
  TestConfig().mark_blocks[1] = {50, 12};
  TestConfig().mark_pages = 2;
  FactoryBad(2, 12);  // already bad: not written again
  Ready();
  // Counted as bad from power-up on.
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[50], 0x2);
  EXPECT_EQ(TestConfig().reported, (Reports{{0x2, 12}, {0x2, 50}}));
  ASSERT_NE(alg->m_power_up_bb_copy, nullptr);
  EXPECT_EQ(alg->m_power_up_bb_copy[50], 0);

  LogAll(true);
  ASSERT_TRUE(host.Call([&] { alg->WriteNewBadBlocks(); })) << Error();
  EXPECT_TRUE(DebugHas("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:DUT1-50, \n")) << Debug();
  for (std::uint32_t p : {0u, 1u}) {
    const auto page = Page(2, 50, p);
    EXPECT_EQ(page[2048], 0x00) << "page " << p;
    EXPECT_EQ(page[0], 0xFF);
  }
  EXPECT_TRUE(dev[1]->PageErased(50, 2));
  for (int n : {1, 3, 4}) EXPECT_TRUE(dev[n - 1]->PageErased(50, 0)) << "DUT" << n;
  EXPECT_EQ(host.ActiveDuts(), 0xFu);

  // The marks are now on the device and in the power-up map: power-down finds nothing new.
  host.ClearFailReports();
  ASSERT_TRUE(PowerDown()) << Error();
  EXPECT_TRUE(LogStarting("Inconsistent").empty());
  EXPECT_TRUE(host.FailReports().empty());
  EXPECT_EQ(alg->m_power_up_bb_copy, nullptr);
}

TEST_F(MarksTest, BlocksCountedBadWithoutWritingJoinThePowerDownMap) {
  TestConfig().mark_answer = 1;
  TestConfig().mark_blocks[3] = {77};
  Ready();
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[77], 0x8);
  ASSERT_TRUE(PowerDown()) << Error();
  EXPECT_TRUE(LogStarting("Inconsistent").empty()) << "block 77 counts as bad at power-down too";
}

TEST_F(MarksTest, BlockToMarkBeyondTheDeviceIsRefused) {
  TestConfig().mark_answer = 0;
  TestConfig().mark_blocks[0] = {1024};
  CreateInit();
  EXPECT_FALSE(PowerUp());
  EXPECT_EQ(ErrorCode(), 40u);
  EXPECT_EQ(ErrorMessage(), "block 1024 to mark bad is beyond the device");
}

TEST_F(MarksTest, Fill00AtPowerUpZeroesTheMarkPagesOfInitialBadBlocks) {
  host.SetValue("Fill00 to Initial BB", 1);
  FactoryBad(3, 9, 1);
  Ready();
  for (std::uint32_t p : {0u, 1u}) EXPECT_EQ(Page(3, 9, p), std::vector<std::uint8_t>(2112, 0x00)) << "page " << p;
  EXPECT_TRUE(dev[2]->PageErased(9, 2));
  for (int n : {1, 2, 4}) EXPECT_TRUE(dev[n - 1]->PageErased(9, 0)) << "DUT" << n;
  EXPECT_EQ(TestConfig().reported, (Reports{{0x4, 9}}));
}

TEST_F(MarksTest, FillBadBlockWritesZerosOnTheBadSockets) {
  struct Case {
    int erase_first;
    const char* erase_cycles;
  };
  for (const Case& c : {Case{0, nullptr}, Case{1, "C60 A40 A02 CD0"}}) {
    Destroy();
    for (auto& d : dev) d->EraseAll();
    TestConfig().erase_before_fill = c.erase_first;
    FactoryBad(3, 9, 1);
    Ready();
    LogAll(true);
    host.PinLevelSet(8, 0, 0, 0);  // the program path drives CE low first
    ASSERT_TRUE(host.Call([&] { alg->FillBadBlock(); })) << Error();
    for (std::uint32_t p : {0u, 1u}) EXPECT_EQ(Page(3, 9, p), std::vector<std::uint8_t>(2112, 0x00));
    EXPECT_TRUE(dev[2]->PageErased(9, 2));
    EXPECT_TRUE(dev[0]->PageErased(9, 0));
    EXPECT_EQ(Cycles(1).find("C60") != std::string::npos, c.erase_cycles != nullptr);
    if (c.erase_cycles != nullptr) {
      EXPECT_NE(Cycles(3).find(c.erase_cycles), std::string::npos) << Cycles(3).substr(0, 120);
    }
    EXPECT_EQ(host.ActiveDuts(), 0xFu);
  }
}

TEST_F(MarksTest, MarkBadBlockProgramsTheType88Marks) {
  FactoryBad(2, 9, 1);
  Ready();
  ASSERT_TRUE(host.Call([&] { alg->MarkBadBlock(); })) << Error();
  std::vector<std::uint8_t> expected(2112, 0xFF);
  for (int at : {2053, 2069, 2085, 2101}) expected[static_cast<std::size_t>(at)] = 0x00;
  EXPECT_EQ(Page(2, 9, 5), expected);
  EXPECT_EQ(Page(2, 9, 63), expected);
  expected[2048] = 0x00;  // the factory mark stays
  EXPECT_EQ(Page(2, 9, 0), expected);
  EXPECT_TRUE(dev[0]->PageErased(9, 5));
}

TEST_F(MarksTest, MarkBadBlockNeedsALargePage) {
  params.main_words = 512;
  params.spare_words = 16;
  CreateInit();
  EXPECT_FALSE(host.Call([&] { alg->MarkBadBlock(); }));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "MarkBadBlock() can only run with large page device!");
}

TEST_F(MarksTest, IsBlockBadAssertsTheBlock) {
  FactoryBad(4, 8);
  Ready();
  EXPECT_TRUE(alg->IsBlockBad(3, 8));
  EXPECT_FALSE(alg->IsBlockBad(2, 8));
  EXPECT_FALSE(host.Call([&] { alg->IsBlockBad(0, 1024); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_EQ(ErrorMessage(), "assert failed: nBlockNum<m_DevBlocks");
}

}  // namespace
}  // namespace stdnand_test
