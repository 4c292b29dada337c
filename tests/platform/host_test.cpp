// The simulated host: job settings, raises caught around module calls, the allocator, socket
// bookkeeping on the board, block selection, image access, resources and recorded calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/sim_board.h"
#include "host/sim_host.h"

namespace {

using host::FailRecord;
using host::HostCall;
using host::SimHost;

// Exercises the simulated host from both its sides: `host` prepares settings, faults and images
// and inspects the outcome, while `api` is the same object seen through the interface the module
// calls. Module code that may raise runs inside host.Call, which catches the raise, reclaims
// buffers and restores sockets. Socket, pin and supply calls act on the shared simulated board, so
// it is reset around each test, while the host itself is a fixture member and new for each one.
// Several tests then compare the recorded calls, in order, with an expected list.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::BoardReset(); }
  void TearDown() override { sim::BoardReset(); }
  SimHost host;
  FlashProgAPI& api = host;  // the module's view
};

TEST_F(HostTest, UnsetKeysReportUnsetAndLeaveTheOutputAlone) {
  host.SetValue("Bad block handling type", 3);
  host.SetString("Spare area", "abc");
  // 77 and the null pointer are markers: if they survive a failed lookup, the host did not touch
  // the output. Module code can therefore preset a default before asking.
  std::uint32_t v = 77;
  char* text = nullptr;
  // The first key differs in one capital letter, the next one in a trailing space.
  EXPECT_EQ(api.SFValueGet("Bad Block handling type", &v), 0);  // keys match exactly
  EXPECT_EQ(api.SFValueGet("Bad block handling type ", &v), 0);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(api.SFStringGet("Bad block handling type", &text), 0);  // a number is not a text
  EXPECT_EQ(text, nullptr);
  EXPECT_NE(api.SFValueGet("Bad block handling type", &v), 0);
  EXPECT_EQ(v, 3u);
  ASSERT_NE(api.SFStringGet("Spare area", &text), 0);
  EXPECT_STREQ(text, "abc");
  // The text is a host buffer of its own: the module may give it back, or keep it without it
  // counting as outstanding.
  char* again = nullptr;
  ASSERT_NE(api.SFStringGet("Spare area", &again), 0);
  // Two requests for the same text give two buffers, so freeing the first must leave the second
  // readable.
  EXPECT_NE(again, text);
  EXPECT_NO_THROW(api.HostBufFree(text));
  EXPECT_STREQ(again, "abc");
  EXPECT_EQ(host.OutstandingBufs(), 0u);
  host.ClearFeature("Bad block handling type");
  EXPECT_EQ(api.SFValueGet("Bad block handling type", &v), 0);
}

TEST_F(HostTest, EventLogKeepsLinesVerbatim) {
  api.EvtLogWrite("FPGA version (0x10; revision 0)\n");
  api.EvtLogWrite("no line feed");
  // The host neither adds nor strips line feeds, so an expected line has to include its own "\n".
  EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"FPGA version (0x10; revision 0)\n", "no line feed"}));
}

TEST_F(HostTest, RaiseUnwindsToTheCallerWithItsFourValues) {
  bool after_raise = false;
  // Call returns false when the code inside raised. The flag is captured by reference to show that
  // nothing after the raise ran.
  EXPECT_FALSE(host.Call([&] {
    api.ExceptionRaise(553, 1234, "..\\stdnand", "No enough memory allocated\n");
    after_raise = true;
  }));
  EXPECT_FALSE(after_raise);
  ASSERT_TRUE(host.JobError());
  EXPECT_EQ(host.JobError()->code, 553u);
  EXPECT_EQ(host.JobError()->line, 1234);
  EXPECT_EQ(host.JobError()->file, "..\\stdnand");
  EXPECT_EQ(host.JobError()->message, "No enough memory allocated\n");
  EXPECT_TRUE(host.JobError()->has_message);

  // A null message is legal and is told apart by has_message, so a test should look at that flag
  // before it compares the text.
  EXPECT_FALSE(host.Call([&] { api.ExceptionRaise(39, 7, "..\\LM_Phapi", nullptr); }));
  EXPECT_EQ(host.JobError()->code, 39u);
  EXPECT_FALSE(host.JobError()->has_message);
  EXPECT_EQ(host.RaiseCount(), 2);

  // This call succeeds although an older error is still stored, so the return value, not JobError,
  // tells whether the latest call raised.
  EXPECT_TRUE(host.Call([] {}));
  EXPECT_EQ(host.JobError()->code, 39u);  // the job error stays until cleared
  // A raise outside Call reaches the caller as a std::exception.
  EXPECT_THROW(api.ExceptionRaise(32, 1, "f", "assert failed: x"), std::exception);
}

TEST_F(HostTest, RaiseReclaimsBuffersAndRestoresSockets) {
  host.SetActiveDuts(0xF);
  void* before = api.HostBufGet(16);  // held across calls, as a scheme does
  void* during = nullptr;
  EXPECT_FALSE(host.Call([&] {
    during = api.HostBufGet(100);
    api.SocketStateSet(4, 2);             // DUT 3 out for a single-socket step
    api.DUTFailReport(6, 0x1, 0x5000, 0); // DUT 1 failed
    api.ExceptionRaise(40, 1, "f", nullptr);
  }));
  // Both buffers are gone, also the one taken before Call began: a raise reclaims everything
  // outstanding, not just what the failing call took.
  EXPECT_EQ(host.OutstandingBufs(), 0u);
  // Starting from 0xF, the socket state change is undone and the failure report is not, so only
  // bit 0 (DUT 1) is missing: 0xE.
  EXPECT_EQ(host.ActiveDuts(), 0xEu);  // DUT 3 back, DUT 1 stays out
  // The module may still give the reclaimed buffers back.
  api.HostBufFree(during);
  api.HostBufFree(before);
  // A reclaimed buffer may be given back once; the second time counts as a double free and throws.
  EXPECT_THROW(api.HostBufFree(before), std::logic_error);
}

TEST_F(HostTest, AllocatorRefusesOnDemandAndTracksLeaks) {
  // The first number is how many requests still succeed, the second how many are then refused: a
  // is granted, the next two get null, and b is granted again.
  host.RefuseAllocs(1, 2);
  void* a = api.HostBufGet(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(api.HostBufGet(8), nullptr);
  EXPECT_EQ(api.HostBufGet(8), nullptr);
  void* b = api.HostBufGet(8);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(host.AllocRefusals(), 2u);
  EXPECT_EQ(host.OutstandingBufs(), 2u);
  // The two granted requests of 8 bytes each; refused ones add nothing.
  EXPECT_EQ(host.OutstandingBytes(), 16u);
  EXPECT_NE(host.LeakReport(), "");
  api.HostBufFree(a);
  api.HostBufFree(b);
  // Freeing null is accepted and does not disturb the leak count.
  api.HostBufFree(nullptr);
  EXPECT_EQ(host.LeakReport(), "");

  // A call that ends normally: the buffers it took and kept are counted.
  void* kept = nullptr;
  EXPECT_TRUE(host.Call([&] {
    kept = api.HostBufGet(4);
    // This buffer is taken and given back inside the call, so only `kept` is left over and the
    // count is 1.
    api.HostBufFree(api.HostBufGet(4));
  }));
  EXPECT_EQ(host.LastCallLeftBufs(), 1u);
  api.HostBufFree(kept);
  // A pointer the allocator did not hand out is refused, here the address of the host object
  // itself.
  EXPECT_THROW(api.HostBufFree(&host), std::logic_error);

  host.RefuseAllocs();  // every request from now on
  EXPECT_EQ(api.HostBufGet(1), nullptr);
  host.GrantAllocs();
  void* c = api.HostBufGet(1);
  EXPECT_NE(c, nullptr);
  api.HostBufFree(c);
}

TEST_F(HostTest, WorkSpaceHasTheConfiguredSize) {
  void* where = nullptr;
  EXPECT_EQ(api.WorkSpaceGet(&where), SimHost::kDefaultWorkSpace);
  EXPECT_NE(where, nullptr);
  host.SetWorkSpaceSize(1000);
  EXPECT_EQ(api.WorkSpaceGet(&where), 1000u);
  // The address is fetched again after the size change and compared with the buffer the host holds
  // now, so the earlier pointer plays no part.
  EXPECT_EQ(where, host.WorkSpace().data());
}

TEST_F(HostTest, FailureReportTakesOutTheSocketsOfDuts1To4) {
  struct Case {
    // One bit per DUT, bit 0 for DUT 1. The row 0x38 names DUTs 4, 5 and 6; only DUT 4 has a
    // socket here, so 0xF becomes 0x7. In the last row the reported DUTs 1 and 4 are already out,
    // so 0x6 stays.
    unsigned active;
    std::uint8_t mask;
    unsigned left;
  };
  const Case cases[] = {{0xF, 0x1, 0xE}, {0xF, 0x5, 0xA}, {0xF, 0xF0, 0xF}, {0xF, 0x38, 0x7}, {0x6, 0x9, 0x6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << unsigned{c.mask});
    host.SetActiveDuts(c.active);
    sim::Board().socket_ctrl |= 0x0B00;  // other bits of the register stay
    EXPECT_EQ(api.DUTFailReport(6, c.mask, 0x12003, 0xC0), 1);
    EXPECT_EQ(sim::ActiveDutMask(), c.left);
    // The active bits are the top four of the register; the mask 0x0FFF checks that the report
    // changed nothing below them.
    EXPECT_EQ(sim::Board().socket_ctrl & 0x0FFF, 0x0B00);
  }
  // All five reports are kept, also those that took no socket out.
  EXPECT_EQ(host.FailReports().size(), 5u);
  EXPECT_EQ(host.FailReports()[1], (FailRecord{6, 0x5, 0x12003, 0xC0}));
  // The return value tells the module whether to go on: 1 under the default policy, 0 once the
  // policy is Stop, even though other DUTs could continue.
  host.SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_EQ(api.DUTFailReport(0, 0x2, 1, 0xD1), 0);
}

TEST_F(HostTest, SocketStateIsTheSocketControlRegister) {
  // Host socket s is DUT 5 - s, active bit 12 + (DUT - 1).
  const std::pair<std::uint16_t, std::uint16_t> sockets[] = {{1, 0x8000}, {2, 0x4000}, {3, 0x2000}, {4, 0x1000}};
  for (auto [socket, bit] : sockets) {
    SCOPED_TRACE(socket);
    sim::Board().socket_ctrl = 0x0300;
    // State 4 means the socket is out and 1 means it is active; the bits 0x0300 must survive both
    // changes.
    EXPECT_EQ(api.SocketStateGet(socket), 4);
    api.SocketStateSet(1, socket);
    EXPECT_EQ(sim::Board().socket_ctrl, 0x0300 | bit);
    EXPECT_EQ(api.SocketStateGet(socket), 1);
    api.SocketStateSet(4, socket);
    EXPECT_EQ(sim::Board().socket_ctrl, 0x0300);
  }
  // Sockets run from 1 to 4, so 0 and 5 are refused. In the setter the state comes first: the last
  // of these calls asks for state 2 on the valid socket 1.
  EXPECT_THROW(api.SocketStateSet(1, 0), std::logic_error);
  EXPECT_THROW(api.SocketStateGet(5), std::logic_error);
  EXPECT_THROW(api.SocketStateSet(2, 1), std::logic_error);
}

TEST_F(HostTest, BlockSelectionPerKind) {
  // The first argument is the kind, 0 or 1, and the second the block. The two kinds keep separate
  // selections.
  EXPECT_EQ(api.BlockSelectGet(0, 0), 1);  // all selected by default
  EXPECT_EQ(api.BlockSelectGet(1, 1023), 1);
  api.BlockSelectSet(1, 5, 0);
  EXPECT_EQ(api.BlockSelectGet(1, 5), 0);  // visible before any Apply
  EXPECT_EQ(api.BlockSelectGet(0, 5), 1);  // the other kind is untouched
  api.BlockSelectApply();
  api.BlockSelectApply();
  EXPECT_EQ(host.ApplyCount(), 2);
  api.BlockSelectSet(1, 5, 1);
  EXPECT_EQ(api.BlockSelectGet(1, 5), 1);
  host.SelectAll(0, false);
  host.SetBlockSelected(0, 9, true);
  EXPECT_EQ(api.BlockSelectGet(0, 8), 0);
  EXPECT_EQ(api.BlockSelectGet(0, 9), 1);
  // CallsOf keeps the order across both names, so a set that moved past an apply would be noticed.
  // The host-side SelectAll and SetBlockSelected add no entries, which lets a test prepare a
  // selection without disturbing the list.
  EXPECT_EQ(host.CallsOf({"BlockSelectSet", "BlockSelectApply"}),
            (std::vector<HostCall>{{"BlockSelectSet", {1, 5, 0}},
                                   {"BlockSelectApply", {}},
                                   {"BlockSelectApply", {}},
                                   {"BlockSelectSet", {1, 5, 1}}}));
  EXPECT_THROW(api.BlockSelectGet(2, 0), std::logic_error);
}

// Blocks on both sides of the bitmap's end, and at the top of the 32-bit range, keep their own
// selection; SelectAll clears them all; a host that does not record calls still selects.
TEST_F(HostTest, BlockSelectionOverTheWholeBlockRange) {
  const std::uint32_t blocks[] = {0, 1023, 0xFFFF, 0x10000, 0xFFFFFFFF};
  // With recording off, the call list must stay empty while the selection itself still works, as
  // the checks below show.
  host.SetRecordCalls(false);
  for (std::uint32_t b : blocks) api.BlockSelectSet(1, b, 0);
  for (std::uint32_t b : blocks) {
    EXPECT_EQ(api.BlockSelectGet(1, b), 0) << b;
    EXPECT_EQ(api.BlockSelectGet(0, b), 1) << b;
  }
  // Neighbours of deselected blocks on either side of 0x10000 must still be selected.
  EXPECT_EQ(api.BlockSelectGet(1, 1), 1);
  EXPECT_EQ(api.BlockSelectGet(1, 0x10001), 1);
  // A block beyond the bitmap can be selected again individually, without SelectAll.
  api.BlockSelectSet(1, 0x10000, 1);
  EXPECT_EQ(api.BlockSelectGet(1, 0x10000), 1);
  EXPECT_TRUE(host.Calls().empty());
  host.SelectAll(1, true);
  for (std::uint32_t b : blocks) EXPECT_EQ(api.BlockSelectGet(1, b), 1) << b;
  host.Reset();
  api.BlockSelectApply();
  EXPECT_EQ(host.Calls().size(), 1u) << "Reset records calls again";
}

TEST_F(HostTest, AbortAfterNPolls) {
  EXPECT_EQ(api.AbortRequestGet(), 0);  // never by default
  // The limit counts from the host's first poll, so the polls already made are added. One was made
  // above, giving a limit of 3: polls 2 and 3 answer 0, and from poll 4 on the answer stays 1.
  host.AbortAfterPolls(host.AbortPolls() + 2);
  EXPECT_EQ(api.AbortRequestGet(), 0);
  EXPECT_EQ(api.AbortRequestGet(), 0);
  EXPECT_EQ(api.AbortRequestGet(), 1);
  EXPECT_EQ(api.AbortRequestGet(), 1);
}

TEST_F(HostTest, JobStateAndOptions) {
  host.SetCurrentOp(10);
  EXPECT_EQ(api.CurrentOpGet()->step_code, 10u);
  host.SetJobType(2);
  EXPECT_EQ(api.JobTypeGet(), 2);
  EXPECT_EQ(api.HostOptionGet(8), 0);
  host.SetHostOption(8, 1);
  EXPECT_EQ(api.HostOptionGet(8), 1);

  host.SetImage(std::vector<std::uint8_t>(135168 * 3));
  // Info text 18 follows the image size as decimal text: 3 * 135168 = 405504.
  EXPECT_STREQ(api.JobInfoTextGet(18), "405504");
  EXPECT_EQ(api.JobInfoTextGet(17), nullptr);
  // An explicit setting wins over the size derived from the image. Null and a text like "12x" let
  // a test feed the module a missing or malformed size.
  host.SetJobInfoText(18, std::nullopt);
  EXPECT_EQ(api.JobInfoTextGet(18), nullptr);
  host.SetJobInfoText(18, "12x");
  EXPECT_STREQ(api.JobInfoTextGet(18), "12x");
}

TEST_F(HostTest, ImageFromBufferOrFileDeliversShortAtTheEnd) {
  std::vector<std::uint8_t> image(5000);
  // Multiplying by 7 gives a pattern that repeats only after 256 bytes. Offset 1000 holds 88 and
  // offset 4000 holds 96, so data taken from the wrong offset is noticed.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = ::testing::TempDir() + "host_test_image.bin";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "file" : "buffer");
    if (from_file)
      host.SetImageFile(path);
    else
      host.SetImage(image);
    EXPECT_EQ(host.ImageSize(), 5000u);
    std::vector<std::uint8_t> out(3000, 0xEE);
    // ImageBufGet takes the address of a pointer that must already refer to a buffer; with a null
    // pointer there it throws, as checked at the end of the loop.
    void* where = out.data();
    EXPECT_EQ(api.ImageBufGet(1000, &where, 3000), 3000u);
    EXPECT_EQ(std::memcmp(out.data(), image.data() + 1000, 3000), 0);
    // Only 5000 - 4000 = 1000 bytes are left, so the returned count, not the requested one, says
    // how much of the buffer is valid.
    EXPECT_EQ(api.ImageBufGet(4000, &where, 3000), 1000u);  // short at the end
    EXPECT_EQ(std::memcmp(out.data(), image.data() + 4000, 1000), 0);
    // Byte 1000 still comes from the first read, which began at image offset 1000, hence
    // image[2000].
    EXPECT_EQ(out[1000], image[2000]);  // the rest untouched
    EXPECT_EQ(api.ImageBufGet(5000, &where, 10), 0u);
    // Offset plus length would wrap to 9 in 32 bits, so a bounds check on that sum would wrongly
    // deliver data.
    EXPECT_EQ(api.ImageBufGet(0xFFFFFFFF, &where, 10), 0u);
    void* none = nullptr;
    EXPECT_THROW(api.ImageBufGet(0, &none, 10), std::logic_error);
  }
  std::remove(path.c_str());
  // A missing image file is a std::runtime_error, unlike the std::logic_error that reports a wrong
  // call.
  EXPECT_THROW(host.SetImageFile(path), std::runtime_error);
}

TEST_F(HostTest, ResourcesAreTheBoardsRegisters) {
  const std::pair<int, std::uint32_t> ids[] = {
      {0, sim::kSocketDataReg0},     {1, sim::kSocketDataReg0 + 2}, {2, sim::kSocketDataReg0 + 4},
      {3, sim::kSocketDataReg0 + 6}, {4, sim::kAddrLineReg},        {5, sim::kSocketModeReg},
      {6, sim::kSocketCtrlReg},      {7, sim::kDataSelectReg},      {8, sim::kControlReg},
      {9, sim::kReg9},               {12, sim::kVersionReg},        {13, sim::kReadBackReg0},
      {14, sim::kReadBackReg0 + 2},  {15, sim::kReadBackReg0 + 4},  {16, sim::kReadBackReg0 + 6},
      {21, sim::kPinRoutingReg},     {26, sim::kModeReg}};
  for (auto [id, addr] : ids) EXPECT_EQ(api.ResourceAddrGet(id), addr) << "resource " << id;
  // Masking a resource address to its upper half yields the FPGA base, which holds only while this
  // register lies within the first 64 KB.
  EXPECT_EQ(api.ResourceAddrGet(4) & 0xFFFF0000u, sim::kFpgaBase);
  EXPECT_EQ(api.GangPortAddrGet(), sim::kGangPort);
  EXPECT_EQ(api.SinglePortAddrGet(), sim::kSinglePort);
  EXPECT_EQ(api.ComparePortAddrGet(), sim::kCompareReg);
  EXPECT_EQ(api.CompareMaskAddrGet(), sim::kCompareMaskReg);
  // Ids missing from the table above, below, between and beyond its entries. The host must refuse
  // them and name the number, since an invented address would hide a wrong id.
  for (int id : {-1, 10, 11, 17, 20, 22, 25, 27}) {
    try {
      api.ResourceAddrGet(id);
      ADD_FAILURE() << "resource " << id << " was answered";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("resource " + std::to_string(id)), std::string::npos) << e.what();
    }
  }
}

TEST_F(HostTest, PowerUpCallsAreRecordedInOrderAndReachTheBoard) {
  api.CtrlPinsAssign(16, 10, 9, 188, 189);
  api.PinFunctionSet(8, 1, 1);
  EXPECT_EQ(api.PinAvailChk(169), 1);
  api.PinLevelSet(12, 0, 0, 0);
  api.PinLevelSet(8, 1, 0, 0);
  api.Supply1LevelSet(330, 0);
  api.Supply3LevelSet(300, 0);
  // A supply call ending in 0 only stores its level. The later call ending in 1 applies all three
  // together, which gives 330, 800 and 300 below.
  EXPECT_EQ(sim::Board().supply[0], 0u);  // not applied yet
  api.Supply2LevelSet(800, 1);
  api.PinLevelSet(12, 1, 0, 0);
  api.DeviceActiveSet(1);
  api.PinLevelSet(8, 0, 0, 0);
  api.DelayWait(50000);
  api.SettleWait(5);
  api.BBScanStateSet(0);
  api.CtrlPinsModeSet(0);
  // The whole list is compared, so an extra, missing or reordered call fails, not just a wrong
  // argument.
  EXPECT_EQ(host.Calls(), (std::vector<HostCall>{{"CtrlPinsAssign", {16, 10, 9, 188, 189}},
                                                 {"PinFunctionSet", {8, 1, 1}},
                                                 {"PinAvailChk", {169}},
                                                 {"PinLevelSet", {12, 0, 0, 0}},
                                                 {"PinLevelSet", {8, 1, 0, 0}},
                                                 {"Supply1LevelSet", {330, 0}},
                                                 {"Supply3LevelSet", {300, 0}},
                                                 {"Supply2LevelSet", {800, 1}},
                                                 {"PinLevelSet", {12, 1, 0, 0}},
                                                 {"DeviceActiveSet", {1}},
                                                 {"PinLevelSet", {8, 0, 0, 0}},
                                                 {"DelayWait", {50000}},
                                                 {"SettleWait", {5}},
                                                 {"BBScanStateSet", {0}},
                                                 {"CtrlPinsModeSet", {0}}}));
  const sim::BoardState& b = sim::Board();
  EXPECT_EQ(b.supply, (std::array<std::uint32_t, 3>{330, 800, 300}));
  EXPECT_TRUE(b.device_active);
  // The last level set counts: 8 went to 1 and then 0, 12 went to 0 and then 1.
  EXPECT_EQ(b.ce_level, 0);
  EXPECT_EQ(b.wp_level, 1);
  // The line numbers are the last two arguments less 160: 188 and 189 give 28 and 29, and further
  // down 178 and 177 give 18 and 17.
  EXPECT_EQ(b.ale_line, 28);
  EXPECT_EQ(b.cle_line, 29);

  api.CtrlPinsAssign(16, 10, 9, 178, 177);
  EXPECT_EQ(b.ale_line, 18);
  EXPECT_EQ(b.cle_line, 17);
  api.Supply1LevelSet(0, 0);
  api.Supply2LevelSet(0, 0);
  // On the way down the third supply carries the final 1, so any of the supplies can trigger the
  // apply.
  api.Supply3LevelSet(0, 1);
  api.DeviceActiveSet(0);
  EXPECT_EQ(b.supply, (std::array<std::uint32_t, 3>{0, 0, 0}));
  EXPECT_FALSE(b.device_active);
  host.SetPinAvailable(169, false);
  EXPECT_EQ(api.PinAvailChk(169), 0);
}

TEST_F(HostTest, ReadPhaseSwitchesBetweenGangAndTheReadSocket) {
  sim::BoardState& b = sim::Board();
  host.SetActiveDuts(0xC);  // DUTs 3 and 4
  b.socket_ctrl |= 0x0800;  // byte swap stays
  api.ReadPhaseSet(2);
  // Bits 8 and 9 hold the DUT number less one. The mask 0xC enables DUTs 3 and 4, so the lower one
  // gives 2.
  EXPECT_EQ(b.socket_ctrl >> 8 & 3, 2);  // the lowest enabled: DUT 3
  EXPECT_TRUE(b.socket_mode & 0x200);
  api.ReadPhaseSet(1);
  EXPECT_FALSE(b.socket_mode & 0x200);
  // An explicit read DUT replaces the choice of the lowest enabled one, so the field becomes 3.
  host.SetReadDut(4);
  api.ReadPhaseSet(2);
  EXPECT_EQ(b.socket_ctrl >> 8 & 3, 3);
  // The mask 0xFC00 leaves out the read-socket field: the active bits 0xC000 and the byte swap bit
  // 0x0800 must be unchanged, together 0xC800.
  EXPECT_EQ(b.socket_ctrl & 0xFC00, 0xC800);
  EXPECT_EQ(host.CallsOf({"ReadPhaseSet"}).size(), 3u);
}

TEST_F(HostTest, ImageStreamAnswersFalseUntilAStreamIsPluggedIn) {
  std::uint32_t state[2] = {9, 9};
  std::uint64_t pos = 0;
  std::uint32_t pair[2] = {};
  // With no handler set the call must answer false, so the module has to be able to go on without
  // a stream.
  EXPECT_FALSE(api.ImageStreamCtl(1, state, &pos, pair));
  // The handler works on the caller's own variables, so what it stores is what the module sees
  // after the call.
  host.SetImageStreamHandler([](int request, std::uint32_t* s, std::uint64_t* p, std::uint32_t*) {
    s[0] = 0;
    s[1] = 1;
    *p = static_cast<std::uint64_t>(request) << 32;
    return true;
  });
  EXPECT_TRUE(api.ImageStreamCtl(1, state, &pos, pair));
  EXPECT_EQ(state[1], 1u);
  // Request 1 shifted by 32 needs the full 64-bit position; cut to 32 bits it would come back as
  // 0.
  EXPECT_EQ(pos, 1ull << 32);
}

}  // namespace
