// Device access: failure addresses and reports, the status poll, addressed commands and
// resets as the devices see them, socket switching, dies, translation and single-socket
// programming.
#include <string>
#include <vector>

#include "stdnand/stdnand_fixture.h"
#include "stdnand/test_schemes.h"

namespace stdnand_test {
namespace {

// Drives the algorithm against four simulated NAND devices behind a simulated host and compares
// what each side recorded. A test usually calls Ready, makes a call through host.Call, then reads
// the bus cycles of a device and the host's calls and fail reports. host.Call returns false when
// the algorithm raises an error, so results come out through captured variables. In cycle strings
// C is a command, A an address byte, R a status read and W page data. Cycles counts DUTs from 1,
// while dev[] and the socket masks count from 0.
class AccessTest : public StdNandTest {
 protected:
  void SetUp() override {
    StdNandTest::SetUp();
    TestConfigReset();
    host.SetValue("Bad block handling type", kTestSchemeId);
  }
  // Initialised and powered up, CE low, every device logging from here.
  void Ready() {
    // The order matters: power-up makes host calls and bus cycles of its own, so the records are
    // cleared after it and logging starts last. The second ClearCalls drops the pin call made just
    // above it. Expected strings can then begin with the first cycle of the call under test.
    CreateInit();
    ASSERT_TRUE(PowerUp()) << Error();
    host.ClearFailReports();
    host.ClearCalls();
    host.PinLevelSet(8, 0, 0, 0);
    host.ClearCalls();
    LogAll(true);
  }
  std::vector<host::HostCall> SocketCalls() const { return host.CallsOf({"SocketStateSet"}); }
};

using host::HostCall;

// The block sits above bit 11 and the page below it: 5 x 4096 + 63 = 0x503F, and 1023 x 4096 =
// 0x3FF000.
TEST_F(AccessTest, FailureAddressHoldsBlockAndPage) {
  EXPECT_EQ(StdNand::DeviceAddrCompute(5, 63), 0x503Fu);
  EXPECT_EQ(StdNand::DeviceAddrCompute(1023, 0), 0x3FF000u);
  EXPECT_EQ(StdNand::GetSocketEnumFromWord(4), 4u);
  EXPECT_EQ(StdNand::GetSocketEnumFromWord(5), 0u);
}

// The second argument is the mask of failing sockets. With mask 0 no report is made, and the
// answer depends on m_duts_disabled alone.
TEST_F(AccessTest, MisCompareWithoutSocketsReportsNothing) {
  CreateInit();
  bool go_on = true;
  ASSERT_TRUE(host.Call([&] { go_on = alg->MisCompare(AlgorithmTypes::READ, 0, 0x1234, 7); }));
  EXPECT_FALSE(go_on);
  EXPECT_TRUE(host.FailReports().empty());
  alg->m_duts_disabled = 0x4;
  ASSERT_TRUE(host.Call([&] { go_on = alg->MisCompare(AlgorithmTypes::READ, 0, 0x1234, 7); }));
  EXPECT_TRUE(go_on) << "sockets the algorithm switched off itself keep the operation going";
}

// The host's policy decides whether to go on, except that sockets listed in m_duts_disabled keep
// the operation alive even under Stop, as the third case shows.
TEST_F(AccessTest, MisCompareRecordsAndReportsTheSockets) {
  CreateInit();
  struct Case {
    host::FailPolicy policy;
    std::uint32_t disabled_by_alg;
    bool go_on;
  };
  for (const Case& c : {Case{host::FailPolicy::GoOn, 0, true}, Case{host::FailPolicy::Stop, 0, false},
                        Case{host::FailPolicy::Stop, 0x8, true}}) {
    // A case must not inherit sockets or reports from the one before, or the count of one report
    // below would not belong to this call.
    host.SetActiveDuts(0xF);
    host.ClearFailReports();
    host.SetFailPolicy(c.policy);
    alg->m_duts_disabled = c.disabled_by_alg;
    // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
    // check.
    bool go_on = !c.go_on;
    ASSERT_TRUE(host.Call([&] { go_on = alg->MisCompare(AlgorithmTypes::PROGRAM, 0x5, 0x503F, 0xC0); }));
    EXPECT_EQ(go_on, c.go_on);
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0], (host::FailRecord{3, 0x5, 0x503F, 0xC0}));
    // Mask 0x5 has bits 0 and 2 set, so these two sockets must hold the failing operation and
    // address.
    for (int i : {0, 2}) {
      AlgorithmTypes::DEV_OP_E op{};
      std::uint64_t addr = 0;
      LM_Phapi::SocketFailStatusGet(i, op, addr);
      EXPECT_EQ(op, AlgorithmTypes::PROGRAM);
      EXPECT_EQ(addr, 0x503Fu);
    }
  }
  // The mask was written by hand and not through SetDutsState, so it is cleared by hand too.
  alg->m_duts_disabled = 0;
}

TEST_F(AccessTest, BusyWaitWithoutPollsStillSendsTheStatusCommand) {
  Ready();
  int r = -1;
  // The first argument is the number of polls. With 0 the status command still goes out, but no R
  // follows it.
  ASSERT_TRUE(host.Call([&] { r = alg->BusyWait(0, AlgorithmTypes::READ, 0, true); }));
  EXPECT_EQ(r, 0);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Cycles(n), "C70") << "DUT" << n;
}

TEST_F(AccessTest, EraseSetUpWithRowCyclesOnly) {
  Ready();
  const std::uint32_t blocks[4] = {5, 6, 7, 8};
  int r = -1;
  ASSERT_TRUE(host.Call([&] { r = alg->BlkAddSet(0x60, false, 5, blocks, 0, 30, true); }));
  EXPECT_EQ(r, 0);
  // Each socket gets the row of its own block: block x 64.
  EXPECT_EQ(Cycles(1), "C70 R C60 A40 A01");
  // Block 6 x 64 = 384 = 0x180, sent low byte first as 80 01. DUT 4 has block 8, so 0x200 gives 00
  // 02.
  EXPECT_EQ(Cycles(2), "C70 R C60 A80 A01");
  EXPECT_EQ(Cycles(4), "C70 R C60 A00 A02");
}

TEST_F(AccessTest, ReadSetUpWithConfirmRepeatsTheCommand) {
  Ready();
  const std::uint32_t blocks[4] = {1, 1, 1, 1};
  ASSERT_TRUE(host.Call([&] { alg->BlkAddSet(0x00, true, 1, blocks, 3, 30, false); }));
  // Two column bytes come first, then the row: 1 x 64 + 3 = 67 = 0x43. After the status command a
  // device outputs status, so 00 is sent again to make it output page data.
  EXPECT_EQ(Cycles(3), "C70 R C00 A00 A00 A43 A00 C70 R C00");
}

TEST_F(AccessTest, ResetDieSequence) {
  Ready();
  int r = -1;
  ASSERT_TRUE(host.Call([&] { r = alg->ResetDie(); }));
  EXPECT_EQ(r, 0);
  // The reset is polled once, then comes a full read set-up of block 0, page 0, with its repeated
  // 00.
  EXPECT_EQ(Cycles(1), "CFF C70 R C70 R C00 A00 A00 A00 A00 C70 R C00");
  // CE ends high.
  EXPECT_EQ(sim::Board().ce_level, 1);
}

TEST_F(AccessTest, BusyTimeoutReportsTheBusySocketAndTheHostDecides) {
  struct Case {
    host::FailPolicy policy;
    int result;
  };
  for (const Case& c : {Case{host::FailPolicy::GoOn, 0}, Case{host::FailPolicy::Stop, 1}}) {
    // Power-up has to pass with a healthy device, so the old object goes first, the fault is
    // cleared, and DUT 4 is made to hang only after Ready.
    Destroy();
    dev[3]->StuckBusySet(sim::NandOp::kReset, false);
    host.SetActiveDuts(0xF);
    host.SetFailPolicy(host::FailPolicy::GoOn);
    Ready();
    dev[3]->StuckBusySet(sim::NandOp::kReset, true);
    host.SetFailPolicy(c.policy);
    int r = -1;
    ASSERT_TRUE(host.Call([&] { r = alg->ResetDie(); }));
    EXPECT_EQ(r, c.result);
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0], (host::FailRecord{6, 0x8, 0, 0})) << "READ, DUT 4, address 0";
    // The busy socket is out under both policies; the policy only changes the result, 0 to go on
    // and 1 to stop.
    EXPECT_EQ(host.ActiveDuts(), 0x7u);
  }
}

TEST_F(AccessTest, SetDutsStatePutsBackOnlyWhatItTookOut) {
  Ready();
  bool any = false;
  ASSERT_TRUE(host.Call([&] { any = alg->SetDutsState(0x5); }));
  EXPECT_TRUE(any);
  EXPECT_EQ(host.ActiveDuts(), 0x5u);
  EXPECT_EQ(alg->m_duts_disabled, 0xAu);
  // The host numbers sockets in reverse, DUT n as 5 - n. Mask 0x5 takes out DUT 2 and DUT 4, seen
  // here as 3 and 1. State 4 switches a socket out and state 1 switches it in.
  EXPECT_EQ(SocketCalls(), (std::vector<HostCall>{{"SocketStateSet", {4, 3}}, {"SocketStateSet", {4, 1}}}));
  // The host takes DUT 1 out meanwhile; it stays out.
  host.SetActiveDuts(0x4);
  host.ClearCalls();
  ASSERT_TRUE(host.Call([&] { any = alg->SetDutsState(0xFF); }));
  EXPECT_TRUE(any);
  // 0x4 left by the host plus the 0xA that the algorithm had taken out gives 0xE.
  EXPECT_EQ(host.ActiveDuts(), 0xEu);
  EXPECT_EQ(alg->m_duts_disabled, 0u);
  EXPECT_EQ(SocketCalls(), (std::vector<HostCall>{{"SocketStateSet", {1, 3}}, {"SocketStateSet", {1, 1}}}));
  // A mask above bit 3 acts on DUT 1 to 4 only; none left gives false.
  ASSERT_TRUE(host.Call([&] { any = alg->SetDutsState(0xF0); }));
  EXPECT_FALSE(any);
  EXPECT_EQ(host.ActiveDuts(), 0u);
  ASSERT_TRUE(host.Call([&] { any = alg->SetDutsState(0xFF); }));
  EXPECT_EQ(host.ActiveDuts(), 0xEu);
}

TEST_F(AccessTest, TwoDieSwitchEnablesEverySocketBeforeTheChipEnableChanges) {
  parms.flags3 |= 1u << 8 | 1u << 12;
  // A row holds the die's ID, its chip-enable pin and its first and last block. Block 600
  // therefore lies in the second die, as its block 600 - 512 = 88.
  NandDieInfo dies[2] = {{0xD1, 8, 0, 511, {}}, {0xD3, 4, 512, 1023, {}}};
  alg = StdNand::CreateObj(&parms, pins, &_sects, &params, nullptr, dies, 0, 0, 0, 0, 0, false);
  ASSERT_NE(alg, nullptr);
  ASSERT_TRUE(host.Call([&] { alg->ProgApiPtrSet(&host); }));
  ASSERT_TRUE(Init()) << Error();

  // Translation inside a die counts from the die's first block.
  std::uint32_t phys[4], dieblk[4], die[4];
  ASSERT_TRUE(host.Call([&] { alg->BlockNumTranslate(600, phys, dieblk, die); }));
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(phys[n], 600u);
    EXPECT_EQ(dieblk[n], 88u);
    EXPECT_EQ(die[n], 1u);
  }

  // Leaves DUT 2 to 4 out, so the switch below has sockets to bring back.
  ASSERT_TRUE(host.Call([&] { alg->SetDutsState(0x1); }));
  host.ClearCalls();
  bool ok = false;
  ASSERT_TRUE(host.Call([&] { ok = alg->SwitchToDie(1, nullptr); }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(host.ActiveDuts(), 0xFu);
  // The old pin 8 goes high first, then the three sockets return, and only then does pin 4 go low.
  EXPECT_EQ(host.CallsOf({"SocketStateSet", "PinLevelSet"}),
            (std::vector<HostCall>{{"PinLevelSet", {8, 1, 0, 0}},
                                   {"SocketStateSet", {1, 3}},
                                   {"SocketStateSet", {1, 2}},
                                   {"SocketStateSet", {1, 1}},
                                   {"PinLevelSet", {4, 0, 0, 0}}}));
  EXPECT_EQ(alg->m_pinCE, 4u);
  EXPECT_EQ(parms.device_id, 0xD3u);
  // Sockets whose die is another are switched off for the die.
  const std::uint32_t mixed[4] = {0, 1, 1, 0};
  ASSERT_TRUE(host.Call([&] { ok = alg->SwitchToDie(0, mixed); }));
  // DUT 1 and DUT 4 want die 0, which is bits 0 and 3, so 0x9.
  EXPECT_EQ(host.ActiveDuts(), 0x9u);
  EXPECT_TRUE(alg->CheckDieExist(1, mixed));
  const std::uint32_t none[4] = {0, 0, 0, 0};
  EXPECT_FALSE(alg->CheckDieExist(1, none));
  // Without a die list the die counts as wanted.
  EXPECT_TRUE(alg->CheckDieExist(1, nullptr));
}

TEST_F(AccessTest, SocketWithoutBlockTakesNoPartInIt) {
  TestConfig().none_block = 4;
  TestConfig().none_mask = 0x2;
  Ready();
  std::uint32_t phys[4], dieblk[4], die[4];
  ASSERT_TRUE(host.Call([&] { alg->BlockNumTranslate(4, phys, dieblk, die); }));
  EXPECT_EQ(phys[1], 0xFFFFFFFFu);
  // The entry must differ from a real die number, because SwitchToDie leaves a socket out by
  // comparing this value with the die it selects.
  EXPECT_NE(die[1], 0u);
  EXPECT_EQ(die[0], 0u);
  bool ok = false;
  ASSERT_TRUE(host.Call([&] {
    ok = alg->CheckDieExist(0, die) && alg->SwitchToDie(0, die);
    if (ok) alg->BlkAddSet(0x60, false, 4, dieblk, 0, 30, true);
  }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Cycles(2), "") << "no cycles for the socket left out";
  EXPECT_EQ(Cycles(1), "C70 R C60 A00 A01");
  EXPECT_EQ(host.ActiveDuts(), 0xDu);
  // The next block has every socket again.
  ASSERT_TRUE(host.Call([&] {
    alg->BlockNumTranslate(5, phys, dieblk, die);
    ok = alg->CheckDieExist(0, die) && alg->SwitchToDie(0, die);
  }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(host.ActiveDuts(), 0xFu);
  EXPECT_EQ(alg->m_duts_disabled, 0u);
  // A block no socket has is skipped altogether.
  TestConfig().none_mask = 0xF;
  ASSERT_TRUE(host.Call([&] { alg->BlockNumTranslate(4, phys, dieblk, die); }));
  EXPECT_FALSE(alg->CheckDieExist(0, die));
}

TEST_F(AccessTest, TranslationThroughTheSchemeAndOutsideItsRange) {
  FactoryBad(2, 3);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  std::uint32_t phys[4], dieblk[4], die[4];
  ASSERT_TRUE(host.Call([&] { alg->BlockNumTranslate(3, phys, dieblk, die); }));
  EXPECT_EQ(phys[0], 3u);
  EXPECT_EQ(phys[1], 4u) << "DUT 2 skips its bad block 3";
  EXPECT_EQ(dieblk[1], 4u);
  // Outside the scheme's range the caller's physical blocks are kept.
  std::uint32_t given[4] = {7, 8, 9, 10};
  ASSERT_TRUE(host.Call([&] { alg->BlockNumTranslate(0xFFFFFFFF, given, dieblk, die); }));
  EXPECT_EQ(given[2], 9u);
  EXPECT_EQ(dieblk[3], 10u);
  // Without physical blocks the logical block is the block.
  ASSERT_TRUE(host.Call([&] { alg->BlockNumTranslate(3, nullptr, dieblk, nullptr); }));
  // DUT 2 gets block 3 although that block is bad there: with no physical array the scheme's
  // mapping does not show in the result.
  EXPECT_EQ(dieblk[1], 3u);
}

TEST_F(AccessTest, PageProgramDutProgramsOneSocketAndPutsTheOthersBack) {
  Ready();
  std::vector<std::uint8_t> data(2112);
  // The step of 7 repeats only after 256 bytes, so data shifted by a few bytes would not compare
  // equal.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const std::uint32_t blocks[4] = {12, 12, 12, 12};
  int r = -1;
  // The first argument counts from 0, so 2 is DUT 3, whose cycles are checked at the end.
  ASSERT_TRUE(host.Call([&] { r = alg->PageProgramDut(2, 12, blocks, 9, data.data(), 2112); }));
  EXPECT_EQ(r, 0);
  std::vector<std::uint8_t> page(2112);
  dev[2]->PageRead(12, 9, page.data());
  EXPECT_EQ(page, data);
  for (int n : {0, 1, 3}) EXPECT_TRUE(dev[n]->PageErased(12, 9)) << "DUT" << n + 1;
  EXPECT_EQ(host.ActiveDuts(), 0xFu);
  EXPECT_EQ(SocketCalls(), (std::vector<HostCall>{{"SocketStateSet", {4, 4}},
                                                  {"SocketStateSet", {4, 3}},
                                                  {"SocketStateSet", {4, 1}},
                                                  {"SocketStateSet", {1, 4}},
                                                  {"SocketStateSet", {1, 3}},
                                                  {"SocketStateSet", {1, 1}}}));
  // The row is 12 x 64 + 9 = 777 = 0x309, sent as 09 03 after two column bytes.
  EXPECT_EQ(Cycles(3), "C70 R C80 A00 A00 A09 A03 W C10 C70 R");
}

TEST_F(AccessTest, PageProgramDutEarlyEndsPutTheSocketsBack) {
  Ready();
  // All zeros, so a page that had been programmed could not pass as erased.
  std::vector<std::uint8_t> data(2112, 0);
  const std::uint32_t blocks[4] = {12, 12, 12, 12};
  int r = -1;
  host.AbortAfterPolls(0);
  ASSERT_TRUE(host.Call([&] { r = alg->PageProgramDut(0, 12, blocks, 0, data.data(), 2112); }));
  EXPECT_EQ(r, 1) << "the host asked to stop";
  EXPECT_EQ(host.ActiveDuts(), 0xFu);
  EXPECT_TRUE(dev[0]->PageErased(12, 0));
  host.AbortAfterPolls(-1);

  // DUT 1 stays busy after a reset (the host lets it take part again): the program command
  // finds it not ready.
  dev[0]->StuckBusySet(sim::NandOp::kReset, true);
  host.SetFailPolicy(host::FailPolicy::Stop);
  ASSERT_TRUE(host.Call([&] { alg->ResetDie(); }));
  host.SetActiveDuts(0xF);
  host.ClearCalls();
  ASSERT_TRUE(host.Call([&] { r = alg->PageProgramDut(0, 12, blocks, 0, data.data(), 2112); }));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(host.ActiveDuts(), 0xEu) << "the sockets taken out for the page are back; DUT 1 failed";
  // Three calls take the other sockets out and three put them back; the failure of DUT 1 adds
  // none.
  EXPECT_EQ(SocketCalls().size(), 6u);
}

}  // namespace
}  // namespace stdnand_test
