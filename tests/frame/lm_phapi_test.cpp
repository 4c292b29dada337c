// The service layer: set-up, raising, sockets and failure records, board registers, the
// aligned buffer pool, event-log output and allocation tracking.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

using Op = AlgorithmTypes::DEV_OP_E;
using PhapiTest = FrameTest;

// ---- Initialize ----

TEST_F(PhapiTest, InitializeTakesTheResourceAddressesAndBoardType) {
  // The board type has to be set before Register, because Initialize reads it there; the second
  // argument, 5, is what comes back as m_ws_default.
  sim::BoardTypeSet(1, 5);
  Register();
  const LM_Phapi& s = theLM_Phapi;
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(s.m_skt_ctrl_reg_p, host.ResourceAddrGet(6));
  EXPECT_EQ(s.m_skt_mode_reg_p, host.ResourceAddrGet(5));
  EXPECT_EQ(s.m_mode_reg_p, host.ResourceAddrGet(26));
  EXPECT_EQ(s.m_fpga_ver_reg_p, host.ResourceAddrGet(12));
  EXPECT_EQ(s.m_ctrl_reg_p, host.ResourceAddrGet(8));
  EXPECT_EQ(s.m_osc_reg_p, host.ResourceAddrGet(21));
  // The scope register has no resource number of its own: its address is the upper half of
  // resource 6 with 0x000C as the lower half, so 0x40001234 would give 0x4000000C.
  EXPECT_EQ(s.m_scope_reg_p, (host.ResourceAddrGet(6) & 0xFFFF0000u) | 0x000Cu);
  EXPECT_EQ(s.m_single_port_p, host.SinglePortAddrGet());
  EXPECT_EQ(s.m_gang_port_p, host.GangPortAddrGet());
  EXPECT_EQ(s.m_cmp_port_p, host.ComparePortAddrGet());
  EXPECT_EQ(s.m_cmp_mask_p, host.CompareMaskAddrGet());
  EXPECT_EQ(s.m_board_type, 1u);
  EXPECT_EQ(s.m_ws_default, 5u);
  EXPECT_FALSE(s.m_debug_msgs);
}

TEST_F(PhapiTest, BoardTypeTwoTakesOptionRegisterZero) {
  sim::BoardTypeSet(2, 7);
  Register();
  EXPECT_EQ(theLM_Phapi.m_board_type, 2u);
  EXPECT_EQ(theLM_Phapi.m_ws_default, 7u);
}

TEST_F(PhapiTest, UnknownBoardRaises37AndStaysUninitialised) {
  sim::BoardTypeSet(0);
  // Register() cannot be used here, as it asserts that the call completes; a raise through the
  // host ends the call and makes Call return false.
  EXPECT_FALSE(host.Call([&] { LM_Phapi::LMRegisterAPI(&host); }));
  ASSERT_TRUE(host.JobError().has_value());
  EXPECT_EQ(host.JobError()->code, 37u);
  EXPECT_EQ(host.JobError()->message, "unable to determine Controller Board type");
  EXPECT_EQ(host.JobError()->file, "..\\LM_Phapi");
  EXPECT_FALSE(LM_Phapi::m_initialized);
  EXPECT_EQ(theLM_Phapi.m_board_type, 0u);
  EXPECT_EQ(theLM_Phapi.m_ws_default, 8u);
}

TEST_F(PhapiTest, DebugMessagesFeature) {
  struct Case {
    const char* name;
    bool set;
    std::uint32_t value;
    bool before;
    bool after;
  };
  // The unset feature needs both starting values to show that the flag is left alone rather than
  // set to a default. The value 2 shows that the comparison is with zero, not with 1.
  const Case cases[] = {{"unset keeps off", false, 0, false, false}, {"unset keeps on", false, 0, true, true},
                        {"zero turns off", true, 0, true, false},    {"non-zero turns on", true, 2, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the second and later cases would find the layer initialised, and Register
    // would replace the host without looking at the feature again.
    LM_Phapi::StaticInit();
    host.ClearFeatures();
    if (c.set) host.SetValue("Debug Messages in Eventlog", c.value);
    // The starting value must be in place before Register, which is where the feature is looked
    // up.
    theLM_Phapi.m_debug_msgs = c.before;
    Register();
    EXPECT_EQ(theLM_Phapi.m_debug_msgs, c.after);
  }
}

TEST_F(PhapiTest, InitializeClearsFailureRecordsAndRunsCallbacksOnce) {
  // Static, so that the captureless lambdas below can reach it; it outlives the test body and is
  // therefore cleared by hand.
  static std::vector<int> order;
  order.clear();
  // Mask 0xF fills all four records, so the loop further down fails if Initialize leaves even one
  // of them uncleared.
  LM_Phapi::SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0xF, 0x1234);
  LM_Phapi::InitCallbackSet([] { order.push_back(1); });
  LM_Phapi::InitCallbackSet([] { order.push_back(2); });
  Register();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(Debug(), "LM_Phapi: InitializeCallBack_0\nLM_Phapi: InitializeCallBack_1\n");
  for (const auto& f : theLM_Phapi.m_fail_status) {
    EXPECT_EQ(f.op, AlgorithmTypes::NO_OPERATION);
    EXPECT_EQ(f.address, 0u);
  }
  // A later registration only replaces the host.
  host::SimHost other;
  LM_Phapi::LMRegisterAPI(&other);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
  EXPECT_EQ(order.size(), 2u);
  // A null host is ignored, so the last one registered stays in use.
  LM_Phapi::LMRegisterAPI(nullptr);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
}

TEST_F(PhapiTest, TenCallbacksAtMost) {
  static int runs;
  runs = 0;
  LM_Phapi::InitCallbackSet(nullptr);  // ignored: Initialize would call it
  // Ten entries fit and the eleventh is dropped with a debug line, not a raise. Had the null above
  // taken a slot, two of these eleven would be refused and the line would appear twice.
  for (int i = 0; i < 11; ++i) LM_Phapi::InitCallbackSet([] { ++runs; });
  EXPECT_EQ(LM_Phapi::nNumInitCB, 10);
  EXPECT_EQ(Debug(), "LM_Phapi::InitCallbackSet: Max exceeded\n");
  Register();
  EXPECT_EQ(runs, 10);
}

TEST_F(PhapiTest, InitializeWithoutHostDoesNothing) {
  // After StaticInit there is no host to ask for addresses, so Initialize leaves the layer as it
  // was and a later registration can still set it up.
  LM_Phapi::Initialize();
  EXPECT_FALSE(LM_Phapi::m_initialized);
  EXPECT_EQ(theLM_Phapi.m_skt_ctrl_reg_p, 0u);
}

// ---- Raising ----

TEST_F(PhapiTest, ExceptionThrowGoesToTheHost) {
  Register();
  EXPECT_FALSE(host.Call([] { LM_Phapi::ExceptionThrow(553, 77, "..\\x", "bad value"); }));
  ASSERT_TRUE(host.JobError().has_value());
  EXPECT_EQ(host.JobError()->code, 553u);
  EXPECT_EQ(host.JobError()->line, 77);
  EXPECT_EQ(host.JobError()->file, "..\\x");
  EXPECT_EQ(host.JobError()->message, "bad value");
  // A null message reaches the host as "no message", which is distinct from an empty text.
  EXPECT_FALSE(host.Call([] { LM_Phapi::ExceptionThrow(39, 12, "..\\y", nullptr); }));
  EXPECT_FALSE(host.JobError()->has_message);
}

TEST_F(PhapiTest, ExceptionThrowWithoutHostWritesADebugLineAndReturns) {
  // With no host to end the call, ExceptionThrow returns to its caller, so code after a raise does
  // run and must cope with that. The debug line carries file, line and message but not the code
  // 552; a null message also drops the colon.
  LM_Phapi::ExceptionThrow(552, 42, "..\\stdnand", "m_pinSE must be A9 on adapter Q871");
  LM_Phapi::ExceptionThrow(33, 7, "include\\FlashAlg", nullptr);
  EXPECT_EQ(Debug(),
            "Error at ..\\stdnand line 42: m_pinSE must be A9 on adapter Q871\n"
            "Error at include\\FlashAlg line 7\n");
}

TEST_F(PhapiTest, ExcErrorMsgInitialisesFirst) {
  // A host known to the service layer but not yet initialised.
  LM_Phapi::m_flashapi_p = &host;
  // Setting the host pointer directly skips Initialize, so it is ExcErrorMsg that has to run it
  // before raising.
  EXPECT_FALSE(host.Call([] { ExcErrorMsg(553, 10, "..\\BadBlockMgr", "Initialization failed"); }));
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(host.JobError()->code, 553u);
  EXPECT_EQ(host.JobError()->message, "Initialization failed");

  LM_Phapi::StaticInit();
  ExcErrorMsg(40, 11, "..\\BBMgr_Skip", "no host");
  EXPECT_EQ(Debug(), "Error at ..\\BBMgr_Skip line 11: no host\n");
}

TEST_F(PhapiTest, ARaiseDuringConstructionMarksItFailed) {
  // ConstructionBegin and ConstructionEnd bracket the building of an object; End returns true when
  // nothing was raised in between.
  LM_Phapi::ConstructionBegin();
  EXPECT_TRUE(LM_Phapi::ConstructionEnd());

  LM_Phapi::ConstructionBegin();
  // No host is registered, so this raise returns and construction would carry on; the mark it
  // leaves is how the failure is noticed afterwards.
  ExcErrorMsg(552, 1, "..\\stdnand", "Obsolete ctor used; please use Parameterset with Pins");
  EXPECT_TRUE(LM_Phapi::ConstructionFailed());
  EXPECT_FALSE(LM_Phapi::ConstructionEnd());

  // Outside a construction a raise without a host marks nothing.
  LM_Phapi::ConstructionBegin();
  // Begin also drops the mark of the failed construction before it, so one failure does not spoil
  // the next attempt.
  EXPECT_TRUE(LM_Phapi::ConstructionEnd());
  LM_Phapi::ExceptionThrow(33, 1, "f", nullptr);
  LM_Phapi::ConstructionBegin();
  EXPECT_TRUE(LM_Phapi::ConstructionEnd());
}

// ---- Sockets and failure records ----

TEST_F(PhapiTest, SocketFailStatusSetWritesTheMaskedDutsOnly) {
  struct Case {
    unsigned char mask;
    bool written[4];
  };
  // Bit n of the mask selects record n: 0x5 is binary 0101 and writes records 0 and 2, 0x8 writes
  // record 3.
  const Case cases[] = {{0x5, {true, false, true, false}},
                        {0xF5, {true, false, true, false}},  // bits above DUT 4 are not sockets
                        {0x8, {false, false, false, true}},
                        {0x0, {false, false, false, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mask));
    // Set leaves unselected records untouched, so without this the records of the previous case
    // would still show.
    LM_Phapi::SocketFailStatusClear();
    LM_Phapi::SocketFailStatusSet(AlgorithmTypes::VERIFY, c.mask, 0x0001'2003u);
    for (int i = 0; i < 4; ++i) {
      Op op{};
      // Starts at a value no record holds, so a 0 read back must have been stored by the Get.
      std::uint64_t addr = 99;
      LM_Phapi::SocketFailStatusGet(i, op, addr);
      EXPECT_EQ(op, c.written[i] ? AlgorithmTypes::VERIFY : AlgorithmTypes::NO_OPERATION) << i;
      EXPECT_EQ(addr, c.written[i] ? 0x0001'2003u : 0u) << i;
    }
  }
}

TEST_F(PhapiTest, SocketFailStatusGetChecksTheIndex) {
  Register();
  const struct {
    int index;
    const char* message;
  } cases[] = {{-1, "assert failed: nDUT>=0"}, {4, "assert failed: nDUT<MAX_SOCKET_NUM"}};
  for (const auto& c : cases) {
    // Both outputs are preset to recognisable values, since a refused index must leave them
    // unchanged.
    Op op = AlgorithmTypes::ERASE;
    std::uint64_t addr = 5;
    EXPECT_FALSE(host.Call([&] { LM_Phapi::SocketFailStatusGet(c.index, op, addr); }));
    EXPECT_EQ(host.JobError()->code, 32u);
    EXPECT_EQ(host.JobError()->message, c.message);
    EXPECT_EQ(op, AlgorithmTypes::ERASE);
    EXPECT_EQ(addr, 5u);
  }
  // Without a host the raise returns and nothing is read from outside the records.
  LM_Phapi::StaticInit();
  // Here the raise returns, so the index check itself has to leave the function before the record
  // is read.
  Op op = AlgorithmTypes::ERASE;
  std::uint64_t addr = 5;
  LM_Phapi::SocketFailStatusGet(4, op, addr);
  EXPECT_EQ(op, AlgorithmTypes::ERASE);
  EXPECT_EQ(addr, 5u);
}

TEST_F(PhapiTest, ActiveMasks) {
  EXPECT_EQ(ActiveDUTMaskGet(), 0) << "no host: no socket";
  Register();
  host.SetActiveDuts(0xB);
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xB);
  EXPECT_EQ(ActiveDUTMaskGet(), 0xB);
  // The order of the bits is reversed: 0xB is DUTs 1, 2 and 4, which are sockets 4, 3 and 1,
  // giving binary 1101 or 0xD.
  EXPECT_EQ(ActiveSocketMaskGet(), 0xD);  // DUT n is socket 5 - n
  host.SetActiveDuts(0x1);
  EXPECT_EQ(LM_Phapi::ActiveSocketMaskGet(), 0x8);
}

TEST_F(PhapiTest, PlainEntriesInitialiseWhenNeeded) {
  // The host is known but Initialize has not run; the first plain entry called below has to
  // trigger it.
  LM_Phapi::m_flashapi_p = &host;
  host.SetActiveDuts(0x6);
  EXPECT_EQ(ActiveDUTMaskGet(), 0x6);
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(GangSktBaseAddrGet(), host.GangPortAddrGet());
  EXPECT_EQ(SingleSktBaseAddrGet(), host.SinglePortAddrGet());
}

// ---- Wait states and legacy mode ----

class WaitStateTest : public FrameTest {
 protected:
  // Returns a reference to an option register of the simulated board, so tests can preset bits as
  // well as read them. The wait states sit in bits 4 to 7.
  std::uint32_t& Or(int n) { return sim::Board().orr[static_cast<std::size_t>(n)]; }
};

TEST_F(WaitStateTest, OutOfRangeRaises39) {
  sim::BoardTypeSet(1, 5);
  Register();
  // 16 is the first value too large for the four-bit field, and -2 shows that -1 is a special
  // case, not negative numbers in general. The register must still hold the 5 from set-up.
  for (int ws : {16, -2, 100}) {
    EXPECT_FALSE(host.Call([&] { LM_Phapi::SetFPGAAccessWS(ws); })) << ws;
    EXPECT_EQ(host.JobError()->code, 39u);
    EXPECT_FALSE(host.JobError()->has_message);
    EXPECT_EQ((Or(3) >> 4) & 0xF, 5u);
  }
}

TEST_F(WaitStateTest, SetsTheCycleLengthAndRestoresTheBoardsOwn) {
  sim::BoardTypeSet(1, 5);
  Register();
  // Everything outside the wait-state field, kept to show that a change rewrites bits 4 to 7
  // alone: 3 must give these bits plus 0x30.
  const std::uint32_t others = Or(3) & ~0xF0u;
  for (int ws : {0, 3, 15}) {
    ASSERT_TRUE(host.Call([&] { LM_Phapi::SetFPGAAccessWS(ws); }));
    EXPECT_EQ(Or(3), others | static_cast<std::uint32_t>(ws) << 4) << ws;
  }
  // Moves the field away from 5 first, so that the restore by -1 is visible; it puts back
  // m_ws_default, not the value set before.
  ASSERT_TRUE(host.Call([] { LM_Phapi::SetFPGAAccessWS(3); }));
  ASSERT_TRUE(host.Call([] { LM_Phapi::SetFPGAAccessWS(-1); }));
  EXPECT_EQ(Or(3), others | 5u << 4);
  EXPECT_EQ(Debug().find("patching"), std::string::npos);
}

TEST_F(WaitStateTest, BoardOneClearsTheSetupBit) {
  sim::BoardTypeSet(1, 5);
  Register();
  // Set after Register, so that it is SetFPGAAccessWS that meets the bit. The debug text is
  // cleared next because the exact comparison below allows for its patching line alone.
  Or(3) |= 0x8000u;
  ose::sim::debug_clear();
  ASSERT_TRUE(host.Call([] { LM_Phapi::SetFPGAAccessWS(2); }));
  EXPECT_EQ(Or(3) & 0x8000u, 0u);
  EXPECT_EQ((Or(3) >> 4) & 0xF, 2u);
  EXPECT_EQ(Debug(), "LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
}

TEST_F(WaitStateTest, BoardTwoWritesOptionRegisterZero) {
  sim::BoardTypeSet(2, 7);
  Register();
  // The same bit that board type 1 has cleared in register 3 must survive in register 0 on board
  // type 2.
  Or(0) |= 0x8000u;
  const std::uint32_t or3 = Or(3);
  ASSERT_TRUE(host.Call([] { LM_Phapi::SetFPGAAccessWS(9); }));
  EXPECT_EQ((Or(0) >> 4) & 0xF, 9u);
  EXPECT_NE(Or(0) & 0x8000u, 0u);
  EXPECT_EQ(Or(3), or3);
  ASSERT_TRUE(host.Call([] { LM_Phapi::SetFPGAAccessWS(-1); }));
  EXPECT_EQ((Or(0) >> 4) & 0xF, 7u);
}

TEST_F(WaitStateTest, UnknownBoardRaises37) {
  Register();
  // Registering on a known board and then wiping the stored type gets past the check in Initialize
  // and reaches the one in SetFPGAAccessWS, whose message differs. Even -1 raises, as there is no
  // register to restore.
  theLM_Phapi.m_board_type = 0;
  const std::uint32_t or3 = Or(3);
  for (int ws : {-1, 3}) {
    EXPECT_FALSE(host.Call([&] { LM_Phapi::SetFPGAAccessWS(ws); }));
    EXPECT_EQ(host.JobError()->code, 37u);
    EXPECT_EQ(host.JobError()->message, "unknown Controller Board type");
  }
  EXPECT_EQ(Or(3), or3);
}

TEST_F(PhapiTest, NandLegacyModeIsBitFourOfTheModeRegister) {
  Register();
  // Bits 3 and 8 are set beforehand to show that they survive: 0x0108 with bit 4 added is 0x0118.
  sim::Board().mode = 0x0108;
  LM_Phapi::SetNandLegacyMode(true);
  EXPECT_EQ(sim::Board().mode, 0x0118);
  LM_Phapi::SetNandLegacyMode(false);
  EXPECT_EQ(sim::Board().mode, 0x0108);
}

// ---- Aligned buffer pool ----

class PoolTest : public FrameTest {
 protected:
  static std::uint8_t* Get(unsigned size) { return static_cast<std::uint8_t*>(LM_Phapi::AlignedBufGet(size)); }
  // The entry at the live count is where the next buffer will start, one past the end of the last
  // one. The table therefore needs one entry more than there can be live buffers.
  static std::uint8_t* Free() { return LM_Phapi::pKqElements[LM_Phapi::pKQCurPtrNum]; }
};

TEST_F(PoolTest, StartsAlignedForAnyObject) {
  std::uint8_t* first = Get(24);
  EXPECT_EQ(first, LM_Phapi::KqHeapBuff);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % alignof(std::max_align_t), 0u);
}

TEST_F(PoolTest, ZeroTakesFourBytesAndEndsRoundUp) {
  // Sizes round up to a multiple of four, with four as the minimum: 0 takes 4 bytes, 5 takes 8, so
  // the third buffer starts at a + 12. Alignment beyond four bytes is thus assured for the first
  // buffer alone.
  std::uint8_t* a = Get(0);
  std::uint8_t* b = Get(5);
  EXPECT_EQ(b, a + 4);
  EXPECT_EQ(Free(), b + 8);
  EXPECT_EQ(Get(1), b + 8);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 3u);
}

TEST_F(PoolTest, LimitAtTheEndOfThePool) {
  Register();
  struct Case {
    unsigned before;  // bytes taken first (0: none)
    unsigned size;
    bool granted;
  };
  const unsigned pool = static_cast<unsigned>(LM_Phapi::KQ_HEAP_SIZE);
  // The last two cases show that the limit counts rounded sizes: 1 byte occupies 4, so pool - 4
  // still fits and pool - 3 does not.
  const Case cases[] = {{0, pool, true}, {0, pool + 1, false}, {4, pool - 4, true}, {4, pool - 3, false},
                        {1, pool - 4, true}, {1, pool - 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " + " << c.size);
    // Setting the count to 0 empties the pool, since buffer starts are found through it.
    LM_Phapi::pKQCurPtrNum = 0;
    if (c.before != 0) {
      ASSERT_NE(Get(c.before), nullptr);
    }
    std::uint8_t* p = nullptr;
    const bool ok = host.Call([&] { p = Get(c.size); });
    EXPECT_EQ(ok, c.granted);
    if (c.granted) {
      // Each granted case fills the pool to its last byte, for example 4 + (pool - 4).
      EXPECT_EQ(p + c.size, LM_Phapi::KqHeapBuff + pool);
    } else {
      EXPECT_EQ(host.JobError()->code, 31u);
      EXPECT_EQ(host.JobError()->message, "unable to alloc " + std::to_string(c.size) + " bytes");
      // A refused request must not take up an entry, or the next free would give back a buffer
      // nobody received.
      EXPECT_EQ(LM_Phapi::pKQCurPtrNum, c.before != 0 ? 1u : 0u);
    }
  }
}

TEST_F(PoolTest, FifteenthLiveBufferIsRefused) {
  Register();
  // 14 buffers of 8 bytes use 112 bytes, so it is the count that runs out here, not the space.
  for (int i = 0; i < 14; ++i) ASSERT_NE(Get(8), nullptr) << i;
  EXPECT_FALSE(host.Call([] { Get(8); }));
  EXPECT_EQ(host.JobError()->code, 31u);
  EXPECT_EQ(host.JobError()->message, "too many elements allocated");
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 14u);
  LM_Phapi::AlignedBufFree(nullptr);
  EXPECT_NE(Get(8), nullptr);
}

TEST_F(PoolTest, FreeGivesBackTheLastBuffer) {
  std::uint8_t* a = Get(10);
  std::uint8_t* b = Get(20);
  LM_Phapi::AlignedBufFree(a);  // the argument is not consulted: b goes
  EXPECT_EQ(Get(30), b);
  // Two buffers are live at this point, a and the one of 30 bytes. Two frees empty the pool and
  // the third must not take the unsigned count below 0. Because the last buffer goes first,
  // callers have to free in reverse order of getting.
  LM_Phapi::AlignedBufFree(nullptr);
  LM_Phapi::AlignedBufFree(nullptr);
  LM_Phapi::AlignedBufFree(nullptr);  // nothing left to give back
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u);
  EXPECT_EQ(Get(4), a);
}

TEST_F(PoolTest, LimitsWithoutHostGiveNull) {
  // No host is registered, so the raise returns and AlignedBufGet has to hand back null itself.
  for (int i = 0; i < 14; ++i) ASSERT_NE(Get(4), nullptr);
  EXPECT_EQ(Get(4), nullptr);
  const std::string text = Debug();
  // The start and end of the text are checked separately because the source line number between
  // them changes with edits to the service layer.
  EXPECT_EQ(text.rfind("Error at ..\\LM_Phapi line ", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with(": too many elements allocated\n")) << text;
  LM_Phapi::pKQCurPtrNum = 0;
  EXPECT_EQ(Get(static_cast<unsigned>(LM_Phapi::KQ_HEAP_SIZE) + 1), nullptr);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u);
}

// ---- Event log output ----

TEST_F(PhapiTest, Post2EvtLogCutsLines) {
  Register();
  const std::string l200(200, 'x');
  const std::string l85(85, 'y');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // A line longer than 85 characters is cut into pieces, 200 giving 85 + 85 + 30. Runs of line
  // ends count as one and yield no empty entries, and a line end right after a full piece adds
  // nothing.
  const std::vector<Case> cases = {
      {"runs of line ends", "abc\r\n\r\ndef", {"abc", "def"}},
      {"long line in pieces", l200, {std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x')}},
      {"exactly one piece", l85 + "\n", {l85}},
      {"one past a piece", l85 + "z", {l85, "z"}},
      {"leading and trailing ends", "\n\rab\n", {"ab"}},
      {"nothing but ends", "\r\n\n", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.ClearEventLog();
    LM_Phapi::Post2EvtLog(c.text.c_str());
    EXPECT_EQ(host.EventLog(), c.lines);
  }
}

TEST_F(PhapiTest, FcPrintfGoesToTheEventLogOnlyWhenAsked) {
  LM_Phapi::fc_printf("before %d\n", 1);
  EXPECT_EQ(Debug(), "before 1\n");
  host.SetValue("Debug Messages in Eventlog", 1);
  Register();
  // Drops the text from before, so that the empty debug channel below proves the message went to
  // the event log alone.
  ose::sim::debug_clear();
  LM_Phapi::fc_printf("Skt%d: %s\n", 2, "bad");
  EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"Skt2: bad"}));
  EXPECT_EQ(Debug(), "");
  // The flag is consulted on each call, so clearing it redirects output at once, with no new
  // registration.
  theLM_Phapi.m_debug_msgs = false;
  LM_Phapi::fc_printf("plain\n");
  EXPECT_EQ(Debug(), "plain\n");
}

TEST_F(PhapiTest, FcPrintfIsBoundedByItsBuffer) {
  const std::string long_text(3000, 'q');
  LM_Phapi::fc_printf("%s", long_text.c_str());
  // One byte of the buffer goes to the terminating null, hence the - 1; the rest of the text is
  // dropped.
  EXPECT_EQ(Debug(), std::string(LM_Phapi::PRINT_BUF_SIZE - 1, 'q'));
}

// ---- Board services nothing calls yet ----

TEST_F(PhapiTest, SocketControlServices) {
  Register();
  auto& b = sim::Board();
  struct Case {
    const char* name;
    std::uint16_t ctrl, mode;      // before
    std::function<void()> call;
    std::uint16_t want_ctrl, want_mode;
  };
  // DUT n in single mode sets bit n - 1 of the top four bits and puts n - 1 in bits 8 and 9: for
  // DUT 3 that is 0x4000 + 0x0200. The 0xFB41 case keeps 0x0841, which includes the byte-swap bit
  // 0x0800. Mode bit 0x0200 is set for single and cleared for gang.
  const std::vector<Case> cases = {
      {"byte swap on", 0x0000, 0, [] { LM_Phapi::EnableHWByteSwap(true); }, 0x0800, 0},
      {"byte swap off", 0xF800, 0, [] { LM_Phapi::EnableHWByteSwap(false); }, 0xF000, 0},
      {"gang WS bit", 0, 0x0001, [] { LM_Phapi::SetGNGWSBit(true); }, 0, 0x0081},
      {"gang mode", 0x0A00, 0x0200, [] { LM_Phapi::SetGangSktMode(0x9); }, 0x9A00, 0x0000},
      {"single DUT 3", 0xF000, 0x0000, [] { LM_Phapi::SetSingleSktMode(3); }, 0x4200, 0x0200},
      {"single DUT 1 keeps other bits", 0xFB41, 0x0000, [] { LM_Phapi::SetSingleSktMode(1); }, 0x1841, 0x0200},
      {"single 0 clears", 0xF341, 0x0000, [] { LM_Phapi::SetSingleSktMode(0); }, 0x0041, 0x0200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.socket_ctrl = c.ctrl;
    b.socket_mode = c.mode;
    c.call();
    EXPECT_EQ(b.socket_ctrl, c.want_ctrl);
    EXPECT_EQ(b.socket_mode, c.want_mode);
  }
  // 16 needs a fifth bit where the gang mask has four, and 5 is past the last DUT; both count as
  // range errors.
  EXPECT_FALSE(host.Call([] { LM_Phapi::SetGangSktMode(16); }));
  EXPECT_EQ(host.JobError()->code, 39u);
  EXPECT_FALSE(host.Call([] { LM_Phapi::SetSingleSktMode(5); }));
  EXPECT_EQ(host.JobError()->code, 39u);
}

TEST_F(PhapiTest, ModeRegisterServices) {
  Register();
  auto& b = sim::Board();
  struct Case {
    const char* name;
    std::uint16_t ctrl, mode;
    std::function<void()> call;
    std::uint16_t want_mode;
  };
  // What EnableAddressShift does to bit 0x0002 depends on the byte-swap bit 0x0800 in socket
  // control: shift on clears it without swap but sets it with swap. For the 32-bit shift, 1 sets
  // 0x0400 and clears 0x0002, 0 does the opposite, and another value clears both. Bit 0x0010, the
  // legacy mode, is kept throughout.
  const std::vector<Case> cases = {
      {"shift on, no swap", 0x0000, 0x0000, [] { LM_Phapi::EnableAddressShift(true); }, 0x0000},
      {"shift off, no swap", 0x0000, 0x0000, [] { LM_Phapi::EnableAddressShift(false); }, 0x0002},
      {"shift on, swap", 0x0800, 0x0000, [] { LM_Phapi::EnableAddressShift(true); }, 0x0002},
      {"shift on, no swap, clears the bit", 0x0000, 0x0002, [] { LM_Phapi::EnableAddressShift(true); }, 0x0000},
      {"32-bit shift 1", 0, 0x0012, [] { LM_Phapi::Set32BitAddressShift(1); }, 0x0410},
      {"32-bit shift 0", 0, 0x0410, [] { LM_Phapi::Set32BitAddressShift(0); }, 0x0012},
      {"32-bit shift other", 0, 0x0412, [] { LM_Phapi::Set32BitAddressShift(2); }, 0x0010},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.socket_ctrl = c.ctrl;
    b.mode = c.mode;
    c.call();
    EXPECT_EQ(b.mode, c.want_mode);
  }
}

TEST_F(PhapiTest, ReadSocketAndOtherRegisters) {
  Register();
  auto& b = sim::Board();
  b.socket_ctrl = 0x0200;  // read DUT 3
  // Marks single mode, without which there is no one DUT being read and the getter returns false.
  // The read field holds 2, meaning DUT 3, which is socket 5 - 3 = 2.
  b.socket_mode = 0x0200;
  unsigned short dut = 0, socket = 0;
  EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
  EXPECT_EQ(dut, 3);
  EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&socket));
  EXPECT_EQ(socket, 2);
  b.socket_mode = 0;
  EXPECT_FALSE(LM_Phapi::ActiveReadDUTGet(&dut));

  b.version = 0x0612F117;
  // The version is the lower half of the register.
  EXPECT_EQ(LM_Phapi::FPGAVerGet(), 0xF117);

  b.scope = 0x0001;
  ScopePinSet(true);
  EXPECT_EQ(b.scope, 0x0081);
  LM_Phapi::ScopePinSet(false);
  EXPECT_EQ(b.scope, 0x0001);

  b.control = 0x80000001u;
  b.pin_routing = 0x12345678u;
  b.socket_mode = 0;
  // Turning the oscillator on clears the top control bit and sets 0x1000 in socket mode; off
  // reverses both. The frequency replaces bits 16 to 23 of the routing register, here 0x34 by
  // 0xA5, and the cast allows a byte that is easy to spot there.
  LM_Phapi::OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0xA5));
  EXPECT_EQ(b.control, 0x00000001u);
  EXPECT_EQ(b.pin_routing, 0x12A55678u);
  EXPECT_EQ(b.socket_mode, 0x1000);
  LM_Phapi::OSC_Control_A31(false, AlgorithmTypes::OSC_FREQ_NONE);
  EXPECT_EQ(b.control, 0x80000001u);
  EXPECT_EQ(b.socket_mode, 0x0000);

  EXPECT_EQ(SysEvtChk(), 0);
  host.AbortAfterPolls(0);
  EXPECT_EQ(LM_Phapi::SysEvtChk(), 1);
}

// ---- Allocation tracking ----

TEST_F(PhapiTest, MallocTracking) {
  // Nothing is allocated: the addresses of these locals serve as the tracked pointers.
  int a = 0, b = 0, c = 0;
  const std::string long_file(150, 'f');
  LM_Phapi::AddMallocInfo(&a, 10, "..\\stdnand");
  LM_Phapi::AddMallocInfo(&b, 20, long_file.c_str());
  LM_Phapi::AddMallocInfo(&c, 30, "..\\BBMgr_Skip");
  // Removing the middle entry must leave the other two listed in the order they were added.
  LM_Phapi::RemoveMallocInfo(&b);
  LM_Phapi::RemoveMallocInfo(&b);  // absent: nothing
  ose::sim::debug_clear();
  LM_Phapi::DumpMallocInfo();
  auto hex = [](const void* p) {
    char buf[32];
    // Formats the address as upper-case hex without padding to match the dump; %p would differ
    // between platforms.
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return std::string(buf);
  };
  EXPECT_EQ(Debug(), "DumpMallocInfo:\nMALLOC: p=0x" + hex(&a) + ", ..\\stdnand line 10\nMALLOC: p=0x" + hex(&c) +
                         ", ..\\BBMgr_Skip line 30\n");
  // A file name is kept to its first 100 characters.
  LM_Phapi::AddMallocInfo(&b, 40, long_file.c_str());
  ose::sim::debug_clear();
  LM_Phapi::DumpMallocInfo();
  // The separator before and the text after fix both ends of the name, so exactly 100 of its 150
  // characters must remain.
  EXPECT_NE(Debug().find(", " + std::string(100, 'f') + " line 40\n"), std::string::npos);
  EXPECT_EQ(Debug().find(std::string(101, 'f')), std::string::npos);
}

}  // namespace
