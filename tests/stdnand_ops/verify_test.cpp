// Verify allowances beyond the page count (scheme caps, sectors, timed-out sockets), the
// image-mark check across programs, and the first program's bad-block fill.
#include <algorithm>
#include <string>

#include "stdnand_ops/ops_fixture.h"

namespace ops_test {
namespace {

using sim::FpgaPreset;

constexpr int kVerify = AlgorithmTypes::VERIFY;

class AllowanceTest : public OpsTest, public ::testing::WithParamInterface<FpgaPreset> {};

std::string PresetName(const ::testing::TestParamInfo<FpgaPreset>& info) {
  return info.param == FpgaPreset::kStandard ? "Standard" : "F116";
}

INSTANTIATE_TEST_SUITE_P(Paths, AllowanceTest,
                         ::testing::Values(FpgaPreset::kStandard, FpgaPreset::kAcceleratedF116), PresetName);

// The page allowance is the smaller of the scheme's and the job's; a scheme answering all ones
// sets no limit of its own.
TEST_P(AllowanceTest, SchemeAllowanceIsCappedByTheJobs) {
  const struct {
    int scheme;
    std::uint32_t job;
    std::uint8_t flips;
    bool fails;
  } cases[] = {
      {1, 4, 0x03, true},    // the scheme's 1 holds
      {8, 2, 0x07, true},    // the job's 2 holds
      {-1, 2, 0x03, false},  // no scheme limit: the job's 2
  };
  auto img = MakeImage(1, 61);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << ", job " << c.job);
    Restart();
    Engine(GetParam());
    Scheme(kOpsSchemeId);
    OpsConfig().page_err_allowed = c.scheme;
    host.SetValue("Error bits allowed in one page", c.job);
    ASSERT_TRUE(Start()) << Error();
    ASSERT_TRUE(Program(WindowOf(img))) << Error();
    dev[0]->BitFlipAdd(0, 8, 50, c.flips, false);
    ASSERT_TRUE(Verify(WindowOf(img))) << Error();
    EXPECT_EQ(Fails(kVerify).size(), c.fails ? 1u : 0u);
  }
}

TEST_F(OpsTest, SectorAllowanceFailsASocketWithinThePageAllowance) {
  Engine(FpgaPreset::kAcceleratedF116);
  host.SetValue("Error bits allowed in one page", 8);
  host.SetValue("Error bits allowed per sector", 2);
  auto img = MakeImage(1, 67);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  dev[0]->BitFlipAdd(0, 4, 600, 0x07, false);  // three bits in sector 1 (bytes 528-1055) of DUT 1
  dev[1]->BitFlipAdd(0, 4, 600, 0x03, false);  // two on DUT 2: within
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  const auto fails = Fails(kVerify);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].mask & 0xF, 0x1);
  EXPECT_EQ(fails[0].address, 4u);
  EXPECT_TRUE(LogHas("Verify blk 0 page 4 sector 1 - fail Skt4 (3 bit-errors)- ErrBitsAllowedPerSector 2\n"));
}

TEST_F(OpsTest, ASocketWhoseCompareTimedOutFailsWhateverItsBitErrors) {
  Engine(FpgaPreset::kAcceleratedF116);
  host.SetValue("Error bits allowed in one page", 8);
  sim::SequencerReadyBudgetSet(50);
  auto img = MakeImage(1, 71);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  dev[2]->StuckBusySet(sim::NandOp::kRead, true);
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  const auto fails = Fails(kVerify);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].mask & 0xF, 0x4);
  EXPECT_EQ(fails[0].address, 0u) << "the compare of page 0";
}

// Every software-path program looks at the image's marks, and one that passes lets the
// sequencer path leave them alone from then on; sequencer-path programs alone look every time.
TEST_F(OpsTest, ImageMarksAreSkippedOnlyOnTheSequencerAfterASoftwarePathProgram) {
  const struct {
    const char* name;
    FpgaPreset engine;
    bool first_on_software;  // flags3 bit 2 for the first program
    bool second_refused;
  } cases[] = {
      {"software, software", FpgaPreset::kStandard, true, true},
      {"sequencer, sequencer", FpgaPreset::kAcceleratedF116, false, true},
      {"software, sequencer", FpgaPreset::kAcceleratedF116, true, false},
  };
  auto clean = MakeImage(2, 73);
  auto marked = clean;
  marked[kBlockBytes + 2048] = 0x00;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Engine(c.engine);
    ASSERT_TRUE(Start()) << Error();
    if (c.first_on_software) parms.flags3 |= 1u << 2;
    ASSERT_TRUE(Program(WindowOf(clean))) << Error();
    ASSERT_EQ(result, 0);
    parms.flags3 &= ~(1u << 2);
    EXPECT_EQ(Program(WindowOf(marked)), !c.second_refused) << Error();
    if (c.second_refused) {
      EXPECT_EQ(ErrorCode(), 553u);
    }
  }
}

TEST_F(OpsTest, FirstProgramFillsBadBlocksWithZerosWhenAsked) {
  host.SetValue("Fill bad block with zero", 1);
  dev[1]->FactoryBadSet(9, 0x00, 3);
  auto img = MakeImage(1, 79);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  for (std::uint32_t p : {0u, 1u}) {
    const auto page = DevPage(2, 9, p);
    EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](auto v) { return v == 0; })) << p;
  }
  EXPECT_TRUE(dev[0]->PageErased(9, 0)) << "a good block on another socket";
  EXPECT_TRUE(dev[1]->PageErased(9, 2));
}

}  // namespace
}  // namespace ops_test

namespace ops_test {
namespace {

sim::NandLogEntry C(std::uint8_t v) { return {sim::NandCycle::kCommand, v}; }
sim::NandLogEntry A(std::uint8_t v) { return {sim::NandCycle::kAddress, v}; }
using CycleLog = std::vector<sim::NandLogEntry>;

// The device's view of the commands, addresses and data input (data output left out), from
// the first place where `prefix` appears, `count` entries long.
CycleLog CyclesAt(const sim::NandDevice& d, const CycleLog& prefix, std::size_t count) {
  CycleLog log;
  for (const auto& e : d.Log())
    if (e.kind != sim::NandCycle::kDataOut) log.push_back(e);
  const auto at = std::search(log.begin(), log.end(), prefix.begin(), prefix.end());
  if (at == log.end()) return {};
  const auto left = static_cast<std::size_t>(log.end() - at);
  return CycleLog(at, at + static_cast<std::ptrdiff_t>(count < left ? count : left));
}

// The software path's page program, page read and block erase as the device sees them: two
// column and two row bytes, the row being block x 64 + page (block 5, page 1: row 0x0141).
TEST_F(OpsTest, SoftwarePathCycleSequences) {
  auto img = MakeImage(6, 83);
  ASSERT_TRUE(Start()) << Error();
  LogAll(true);
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  const CycleLog address = {A(0x00), A(0x00), A(0x41), A(0x01)};
  CycleLog head = {C(0x80)};
  head.insert(head.end(), address.begin(), address.end());
  const CycleLog prog = CyclesAt(*dev[0], head, 5 + 2112 + 3);
  ASSERT_EQ(prog.size(), 5u + 2112u + 3u);
  const auto page = ImagePage(img, 5, 1);
  for (std::uint32_t i = 0; i < 2112; ++i) {
    if (prog[5 + i] != (sim::NandLogEntry{sim::NandCycle::kDataIn, page[i]})) {
      ADD_FAILURE() << "data cycle " << i;
      break;
    }
  }
  // Confirm; the page's status is collected before the next page's command, whose busy wait
  // asks for the status again.
  EXPECT_EQ(CycleLog(prog.begin() + 2117, prog.end()), (CycleLog{C(0x10), C(0x70), C(0x70)}));

  LogAll(true);
  std::vector<std::uint8_t> back(img.size());
  ASSERT_TRUE(Read(WindowOf(back))) << Error();
  head = {C(0x00)};
  head.insert(head.end(), address.begin(), address.end());
  EXPECT_EQ(CyclesAt(*dev[0], head, 8),
            (CycleLog{C(0x00), A(0x00), A(0x00), A(0x41), A(0x01), C(0x30), C(0x70), C(0x00)}))
      << "read confirm, busy wait, back to data output";

  LogAll(true);
  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(CyclesAt(*dev[0], {C(0x60), A(0x40), A(0x01)}, 5), (CycleLog{C(0x60), A(0x40), A(0x01), C(0xD0), C(0x70)}))
      << "block 5: row 0x0140, row bytes only";
}

}  // namespace
}  // namespace ops_test
