// Erase (full-device and scheme style) and blank check (software and sequencer) on four sockets.
#include <string>

#include "stdnand_ops/ops_fixture.h"

namespace ops_test {
namespace {

using sim::FpgaPreset;

constexpr int kBlankCheck = AlgorithmTypes::BLANKCHECK;
constexpr int kErase = AlgorithmTypes::ERASE;

// Writes one page with a single byte 0x00 at `column` straight into a device.
void DirtyPage(sim::NandDevice& d, std::uint32_t block, std::uint32_t page, std::uint32_t column = 100) {
  std::vector<std::uint8_t> p(kPageBytes, 0xFF);
  p[column] = 0x00;
  d.PageWrite(block, page, p.data());
}

class EraseTest : public OpsTest {
 protected:
  // Dirty pages on every socket: blocks 2, 7, 500 and 1010 (past the skip scheme's 1,004).
  void DirtyAll() {
    for (auto& d : dev)
      for (std::uint32_t b : {2u, 7u, 500u, 1010u}) DirtyPage(*d, b, 3);
  }
  // Pages holding data on DUT `dut` other than the factory marks of its bad blocks.
  std::uint32_t DataPages(int dut, const BadBlocks& bad) const {
    return dev[dut - 1]->StoredPages() - 2 * static_cast<std::uint32_t>(bad[dut - 1].size());
  }
};

TEST_F(EraseTest, FullDeviceEraseLeavesGoodBlocksErasedAndBadBlocksUntouched) {
  const BadBlocks bad = {{{}, {7}, {}, {3, 500}}};
  FactoryBad(bad);
  for (auto& d : dev) d->EraseOfBadBlockFailsSet(true);  // an erase reaching a bad block fails
  DirtyAll();
  host.SetBlockSelected(0, 2, false);     // left alone
  host.SetBlockSelected(0, 1010, false);  // past the scheme's blocks: erased all the same
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty()) << ::testing::PrintToString(host.FailReports());
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    EXPECT_FALSE(dev[dut - 1]->PageErased(2, 3));
    EXPECT_TRUE(dev[dut - 1]->PageErased(1010, 3));
    std::uint32_t kept = 1;  // block 2's page, and the pages of the bad blocks
    for (std::uint32_t b : bad[dut - 1]) {
      if (b == 7 || b == 500) {
        EXPECT_FALSE(dev[dut - 1]->PageErased(b, 3)) << "bad block " << b << " untouched";
        ++kept;
      }
    }
    EXPECT_EQ(DataPages(dut, bad), kept) << "every other page is erased";
  }
  EXPECT_EQ(dev[1]->Byte(7, 0, 2048), 0x00) << "factory mark kept";
  EXPECT_EQ(host.ActiveDuts(), 0xFu) << "the sockets left out of bad blocks are back";
  EXPECT_TRUE(DebugHas("StdNand::EraseFullDevice()\n"));
}

TEST_F(EraseTest, WithTheNoneSchemeBadBlocksAreErasedToo) {
  Scheme(0);
  const BadBlocks bad = {{{}, {7}, {}, {}}};
  FactoryBad(bad);
  dev[1]->EraseOfBadBlockFailsSet(true);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Erase()) << Error();
  ASSERT_EQ(Fails(kErase).size(), 1u) << "the erase reached DUT 2's bad block";
  EXPECT_EQ(Fails(kErase)[0], (host::FailRecord{kErase, 0x2, 7u << 12, 0xC0}));
}

struct EraseFailCase {
  const char* name;
  host::FailPolicy policy;
  int expected;
};

TEST_F(EraseTest, InjectedEraseFailureIsReportedWithOperationAndAddress) {
  const EraseFailCase cases[] = {
      {"host goes on", host::FailPolicy::GoOn, 0},
      {"host stops", host::FailPolicy::Stop, 10},
  };
  for (const EraseFailCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    dev[2]->EraseFailAdd(12);
    DirtyAll();
    host.SetFailPolicy(c.policy);
    ASSERT_TRUE(Start()) << Error();
    ASSERT_TRUE(Erase()) << Error();
    EXPECT_EQ(result, c.expected);
    ASSERT_EQ(Fails(kErase).size(), 1u);
    EXPECT_EQ(Fails(kErase)[0], (host::FailRecord{kErase, 0x4, 12u << 12, 0xC0}));
    EXPECT_TRUE(DebugHas("StdNand::EraseBlock(): Erase fail on logblock = #12, die blocks num: DUT1=#12, DUT2=#12, "
                         "DUT3=#12, DUT4=#12\n"));
    // Going on, the other sockets are erased to the end; stopping, nothing after block 12 is.
    EXPECT_EQ(dev[0]->PageErased(500, 3), c.policy == host::FailPolicy::GoOn);
  }
}

// The erase of a block in which one socket sits out for a bad block goes on when another
// socket fails there, even when the host asks to stop: the failing socket is taken out.
TEST_F(EraseTest, FailureInABlockWithASocketLeftOutForABadBlockDoesNotEndTheErase) {
  const BadBlocks bad = {{{7}, {}, {}, {}}};
  FactoryBad(bad);
  dev[2]->EraseFailAdd(7);
  DirtyAll();
  host.SetFailPolicy(host::FailPolicy::Stop);
  ASSERT_TRUE(Start()) << Error();
  host.ClearCalls();
  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_EQ(Fails(kErase).size(), 1u);
  EXPECT_EQ(Fails(kErase)[0].mask, 0x4);
  EXPECT_EQ(Fails(kErase)[0].address, 7u << 12);
  EXPECT_TRUE(dev[1]->PageErased(500, 3)) << "the erase went on";
  EXPECT_FALSE(dev[2]->PageErased(500, 3)) << "the failed socket is out";
  const auto states = host.CallsOf({"SocketStateSet"});
  const std::vector<host::HostCall> want = {{"SocketStateSet", {4, 4}}, {"SocketStateSet", {1, 4}}};
  EXPECT_EQ(states, want) << "DUT 1 (socket 4) off for block 7 and back on";
}

TEST_F(EraseTest, SchemeStyleEraseTakesTheTranslatedBlocksOnly) {
  Scheme(kOpsSchemeId);
  OpsConfig().bbm_erase = true;
  OpsConfig().prog_blocks = 3;
  OpsConfig().none_block = 1;
  OpsConfig().none_mask = 0x8;  // DUT 4 takes no part in logical block 1
  const BadBlocks bad = {{{1}, {}, {}, {}}};
  FactoryBad(bad);
  for (auto& d : dev)
    for (std::uint32_t b = 0; b < 5; ++b) DirtyPage(*d, b, 3);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty());
  EXPECT_TRUE(DebugHas("StdNand::EraseUsingBBM()\n"));
  // DUT 1 skips its bad block 1: logical 0-2 are blocks 0, 2 and 3.
  for (std::uint32_t b : {0u, 2u, 3u}) EXPECT_TRUE(dev[0]->PageErased(b, 3)) << b;
  EXPECT_FALSE(dev[0]->PageErased(4, 3));
  for (std::uint32_t b : {0u, 1u, 2u}) EXPECT_TRUE(dev[1]->PageErased(b, 3)) << b;
  EXPECT_FALSE(dev[1]->PageErased(3, 3)) << "blocks past the scheme's are not erased";
  EXPECT_FALSE(dev[3]->PageErased(1, 3)) << "left out of logical block 1";
  EXPECT_TRUE(dev[3]->PageErased(2, 3));
  EXPECT_EQ(host.ActiveDuts(), 0xFu);
}

TEST_F(EraseTest, AbortReturnsOneInBothStyles) {
  for (bool bbm_style : {false, true}) {
    SCOPED_TRACE(bbm_style ? "scheme style" : "full device");
    Restart();
    Scheme(kOpsSchemeId);
    OpsConfig().bbm_erase = bbm_style;
    DirtyAll();
    ASSERT_TRUE(Start()) << Error();
    host.AbortAfterPolls(static_cast<long>(host.AbortPolls()) + 5);
    ASSERT_TRUE(Erase()) << Error();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(dev[0]->PageErased(2, 3));
    EXPECT_FALSE(dev[0]->PageErased(7, 3)) << "the erase stopped before block 7";
  }
}

// ---------------------------------------------------------------------------------------------
// Blank check

class BlankTest : public OpsTest, public ::testing::WithParamInterface<FpgaPreset> {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Engine(GetParam());
    // A few blocks only: a blank check of the whole device takes long on the software path.
    host.SelectAll(1, false);
    for (std::uint32_t b : kChecked) host.SetBlockSelected(1, b, true);
  }
  bool Sequencer() const { return GetParam() != FpgaPreset::kStandard; }
  static constexpr std::uint32_t kChecked[] = {0, 2, 3, 9};
};

std::string PresetName(const ::testing::TestParamInfo<FpgaPreset>& info) {
  return info.param == FpgaPreset::kStandard ? "Standard" : info.param == FpgaPreset::kAcceleratedF116 ? "F116" : "F110";
}

INSTANTIATE_TEST_SUITE_P(Paths, BlankTest,
                         ::testing::Values(FpgaPreset::kStandard, FpgaPreset::kAcceleratedF116,
                                           FpgaPreset::kAcceleratedF110),
                         PresetName);

TEST_P(BlankTest, BlankDevicesPass) {
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty());
  EXPECT_TRUE(DebugHas(Sequencer() ? "StdNand::BlankCheck_SM()\n" : "StdNand::BlankCheck_Std()\n"));
}

TEST_P(BlankTest, ASingleProgrammedByteOnOneSocketFailsIt) {
  const struct {
    const char* name;
    host::FailPolicy policy;
    int expected;
  } cases[] = {{"host stops", host::FailPolicy::Stop, 3}, {"host goes on", host::FailPolicy::GoOn, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Engine(GetParam());
    host.SelectAll(1, false);
    for (std::uint32_t b : kChecked) host.SetBlockSelected(1, b, true);
    DirtyPage(*dev[2], 2, 5, 1000);
    host.SetFailPolicy(c.policy);
    ASSERT_TRUE(Start()) << Error();
    ASSERT_TRUE(BlankCheck()) << Error();
    EXPECT_EQ(result, c.expected);
    const auto fails = Fails(kBlankCheck);
    ASSERT_FALSE(fails.empty());
    EXPECT_EQ(fails[0], (host::FailRecord{kBlankCheck, 0x4, 2u << 12 | 5, 0xFFFF}));
    for (const auto& f : fails) EXPECT_EQ(f.mask & 0xF, 0x4) << "only DUT 3 fails";
  }
}

TEST_P(BlankTest, VerifyLevelLimitsTheSequencerToTheFirstPages) {
  host.SetValue("Verify Level", 25);
  DirtyPage(*dev[0], 3, 20);  // beyond the first 16 pages
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Fails(kBlankCheck).empty(), Sequencer()) << "the software check reads every page";
  if (Sequencer()) {
    EXPECT_TRUE(DebugHas("StdNand::BlankCheck_SM() - Checking 16 device pages per device block\n"));
  }
}

TEST_P(BlankTest, TheSchemeTakesSocketsAndBlocksOutOfTheCheck) {
  Scheme(kOpsSchemeId);
  OpsConfig().disturb = true;
  OpsConfig().check_mask = {{2, 0xB}, {3, 0x0}};  // block 2 without DUT 3; block 3 not at all
  DirtyPage(*dev[2], 2, 5);
  DirtyPage(*dev[0], 3, 0);
  DirtyPage(*dev[1], 9, 1);  // checked
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0);
  const auto fails = Fails(kBlankCheck);
  ASSERT_FALSE(fails.empty());
  for (const auto& f : fails) EXPECT_EQ(f.address, 9u << 12 | 1);
  EXPECT_EQ(fails[0].mask & 0xF, 0x2);
  EXPECT_EQ(host.LastCallLeftBufs(), 0u) << host.LeakReport();
}

TEST_P(BlankTest, MissingHostBuffersAreRaised) {
  Scheme(kOpsSchemeId);
  OpsConfig().disturb = true;
  ASSERT_TRUE(Start()) << Error();
  host.RefuseAllocs(0, 1);
  EXPECT_FALSE(BlankCheck());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "No Enough Memory!");
  if (!Sequencer()) return;
  // The sequencer's 0xFF reference page: the allocation after the exclusion buffer.
  host.RefuseAllocs(1, 1);
  EXPECT_FALSE(BlankCheck());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "BlankCheck_SM: no host buffer for the 0xFF reference page");
}

TEST_P(BlankTest, AbortReturnsOne) {
  ASSERT_TRUE(Start()) << Error();
  host.AbortAfterPolls(static_cast<long>(host.AbortPolls()) + 1);
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace ops_test
