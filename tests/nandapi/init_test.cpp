// Engine set-up: the version table and what each version enables, the register map, the
// per-sector allowance, the sequencer parameters, the defaults and the self-tests.
#include <algorithm>
#include <cstring>

#include "frame/LM_Main.h"
#include "nandapi/engine_fixture.h"

// The frame's main process is not run here: it creates no algorithm.
VNAlgorithm* AlgoCreate() { return nullptr; }

namespace nandapi_test {
namespace {

// One engine to classify and the state expected after set-up. In a refused row only the two log
// lines and the error code are checked, because the test returns before it reads the columns from
// accelerated on, so those columns carry no meaning there.
struct VersionCase {
  const char* name;
  std::uint16_t version;
  std::uint8_t revision;
  std::uint32_t error;      // 0: accepted
  const char* engine_line;  // event-log line after the version line; null: none
  bool accelerated;
  // The engine's revision lands in just one of these two fields: 0xF116 revision 6 gives 6 here
  // and 0 in ov_revision, while 0xF117 revision 6 gives 0 here and 6 there. Standard engines
  // report theirs here.
  std::uint8_t fpga_revision;
  std::uint8_t ov_revision;
  bool record_ram;
  // Among these rows only 0xF116 revision 6 sets this; 0xF117 revision 6 does not, so the revision
  // number alone does not decide it.
  bool dut_ce;
  bool ov;
};

class VersionTable : public EngineTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTable, ClassifiesTheEngine) {
  const VersionCase& c = GetParam();
  Version(c.version, c.revision);
  const bool ok = Init();
  char version_line[64];
  std::snprintf(version_line, sizeof version_line, "FPGA version (0x%X; revision %d)\n", c.version, c.revision);
  ASSERT_FALSE(host.EventLog().empty());
  EXPECT_EQ(host.EventLog()[0], version_line);
  EXPECT_NE(Debug().find(version_line), std::string::npos);
  if (c.engine_line != nullptr) {
    // More lines may follow the second one, hence a lower bound here; a version without a line of
    // its own, such as 0x1234, must leave exactly the one version line.
    ASSERT_GE(host.EventLog().size(), 2u);
    EXPECT_EQ(host.EventLog()[1], c.engine_line);
  } else {
    EXPECT_EQ(host.EventLog().size(), 1u);
  }
  // A refusal ends the row here. The flags of a refused engine do not follow the table: 0xF112
  // revision 1 has false in the accelerated column, yet RefusalMessages expects true after the
  // same refusal.
  if (c.error != 0) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(ErrorCode(), c.error);
    return;
  }
  ASSERT_TRUE(ok) << ErrorMessage();
  EXPECT_EQ(api->SpeedUpInstalled(), c.accelerated);
  EXPECT_EQ(api->m_fpga_revision, c.fpga_revision);
  EXPECT_EQ(api->m_ov_revision, c.ov_revision);
  EXPECT_EQ(api->m_FPGA_BRAM4_p, c.record_ram ? kB + 0x16000 : 0u);
  EXPECT_EQ(api->IsDUTSpecificCESupported(), c.dut_ce);
  EXPECT_EQ(api->IsOVSupported(), c.ov);
  // The register self-test and the RAM test run on accelerated engines only.
  EXPECT_EQ(Debug().find("FPGARegisterTest\n") != std::string::npos, c.accelerated);
  EXPECT_EQ(Debug().find("FPGATest_BRAM\n") != std::string::npos, c.accelerated);
}

// The rows sit on both sides of the limits: version 7 is refused and 8 taken, 0xF110 needs
// revision 3 where 2 is obsolete, and 0xF112 needs revision 2 where 1 is obsolete. 0xF116 is taken
// at revision 1 and 0xF117 at 0, so their limits must not be copied from the others.
const VersionCase kVersions[] = {
    {"v7_refused", 7, 0, 553,
     "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", false, 0, 0, false, false,
     false},
    {"v8_standard", 8, 0, 0, "Using standard FPGA (0x8)\n", false, 0, 0, false, false, false},
    {"v0FFF_standard", 0x0FFF, 3, 0, "Using standard FPGA (0xFFF)\n", false, 3, 0, false, false, false},
    {"unnamed_standard", 0x1234, 9, 0, nullptr, false, 9, 0, false, false, false},
    {"nandx16", 0xF019, 0, 0, "Using Nandx16 TSOP FPGA (0xF019)\n", false, 0, 0, false, false, false},
    {"f110_rev2_obsolete", 0xF110, 2, 32, "Using Nand accelerated FPGA (0xF110; revision 2)\n", false, 0, 0, false,
     false, false},
    {"f111_rev2_obsolete", 0xF111, 2, 32, "Using Nand accelerated FPGA (0xF111; revision 2)\n", false, 0, 0, false,
     false, false},
    {"f110_rev3", 0xF110, 3, 0, "Using Nand accelerated FPGA (0xF110; revision 3)\n", true, 3, 0, false, false,
     false},
    {"f116_rev1", 0xF116, 1, 0, "Using Nand accelerated FPGA (0xF116; revision 1)\n", true, 1, 0, true, false,
     false},
    {"f116_rev6", 0xF116, 6, 0, "Using Nand accelerated FPGA (0xF116; revision 6)\n", true, 6, 0, true, true,
     false},
    {"f112_rev1_obsolete", 0xF112, 1, 32, "Using Nand-OV FPGA (0xF112; revision 1)\n", false, 0, 0, false, false,
     false},
    {"f112_rev2", 0xF112, 2, 0, "Using Nand-OV FPGA (0xF112; revision 2)\n", true, 0, 2, false, false, true},
    {"f117_rev0", 0xF117, 0, 0, "Using Nand-OV FPGA (0xF117; revision 0)\n", true, 0, 0, true, false, true},
    {"f117_rev6", 0xF117, 6, 0, "Using Nand-OV FPGA (0xF117; revision 6)\n", true, 0, 6, true, false, true},
};

// The row name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, VersionTable, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, RefusalMessages) {
  struct Case {
    std::uint16_t version;
    std::uint8_t revision;
    const char* message;
    const char* debug;
    bool accelerated_after;  // an obsolete 0xF110 counts as a standard engine; 0xF112 keeps its flag
  };
  const Case cases[] = {
      {7, 0, "wrong FPGA version", nullptr, false},
      {0xF110, 2, "obsolete FPGA revision 0x2", "obsolete FPGA revision 0x2\n", false},
      {0xF112, 1, "obsolete FPGA revision 0x1", "obsolete FPGA revision 0x1\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ose::sim::debug_clear();
    Version(c.version, c.revision);
    EXPECT_FALSE(Init());
    EXPECT_EQ(ErrorMessage(), c.message);
    EXPECT_EQ(host.JobError()->file, "..\\NANDAPI");
    if (c.debug != nullptr) {
      EXPECT_NE(Debug().find(c.debug), std::string::npos);
    }
    EXPECT_EQ(api->SpeedUpInstalled(), c.accelerated_after);
    // A refused set-up still leaves an object behind, which the flag check above relies on. It has
    // to go before the next Init, and the pointer is cleared so that nothing uses it afterwards.
    host.Call([&] { api->DeleteObj(); });
    api = nullptr;
  }
}

TEST_F(EngineTest, NullHostReturnsOne) {
  api = NANDHardwareAPI::CreateObj();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->Initialize(nullptr, false), 1);
  EXPECT_EQ(api->m_fpga_version, 12);
  EXPECT_EQ(api->m_data_width, 8);
  api->DeleteObj();  // touches no register: nothing was set up
  api = nullptr;
}

TEST_F(EngineTest, PoolBufferGoesBackWhenRestoringTheDefaultsRaises) {
  Version(0xF116, 6);
  ASSERT_TRUE(Init());
  // One pool slot is in use while the object exists. The count must return to 0 below even though
  // deletion fails, or each failing job would use up a slot for good.
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 1u);
  EXPECT_EQ(static_cast<void*>(api), static_cast<void*>(LM_Phapi::pKqElements[0])) << "the object lives in the pool";
  // This is changed only after Init has passed, so the failure comes from the restore that
  // DeleteObj runs and not from set-up.
  theLM_Phapi.m_board_type = 0;  // the wait-state restore now raises 37
  EXPECT_FALSE(host.Call([&] { api->DeleteObj(); }));
  EXPECT_EQ(ErrorCode(), 37u);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u);
  api = nullptr;
}

TEST_F(EngineTest, RegisterMapFromTheEngineBase) {
  Version(0xF116, 6);
  ASSERT_TRUE(Init()) << ErrorMessage();
  // Each pair holds the value set-up stored and the one expected. Many registers are counted from
  // kB, but m_OV_MS_CTRL_REG and the two count registers have fixed addresses. The last two
  // entries check the step of the socket register arrays: index 3 lies 6 bytes on and index 2 lies
  // 4 on, so the registers are two bytes apart.
  const std::pair<std::uint32_t, std::uint32_t> regs[] = {
      {api->m_SM_CTRL_REG, kB + 0x80},        {api->m_SM_CONFIG_REG, kB + 0x84},
      {api->m_SM_START_ADDR_REG, kB + 0x88},  {api->SM_COMP_Q_REG, kB + 0x8C},
      {api->m_SM_DATA_MASK_REG, kB + 0x90},   {api->m_SM_CTRL_PIN_MASK_REG, kB + 0x94},
      {api->m_SM_STROBE_SEL_REG, kB + 0x98},  {api->m_PIN_MAP_REG, kB + 0xA0},
      {api->m_BITERR_RESULT_REG, kB + 0xA4},  {api->m_EXT_PIN_REG, kB + 0xA8},
      {api->m_SM_BUSYWAIT_REG, kB + 0xAC},    {api->m_OV_BRAM_ADDR_REG, kB + 0xB0},
      {api->m_OV_MS_BRAM_ADDR_REG, kB + 0x250}, {api->m_FPGA_BRAM_p, kB + 0x10000},
      {api->m_FPGA_BRAM2_p, kB + 0x12000},    {api->m_FPGA_BRAM3_p, kB + 0x14000},
      {api->m_OV_MS_CTRL_REG, 0xFA800218},    {api->m_OV_COUNT_A_REG, 0xFA800228},
      {api->m_OV_COUNT_B_REG, 0xFA800240},    {api->m_gang_port_p, sim::kGangPort},
      {api->m_cmp_port_p, sim::kCompareReg},  {api->m_addr_reg_p, sim::kAddrLineReg},
      {api->m_dut_data_reg_p[3], sim::kSocketDataReg0 + 6}, {api->m_dut_readback_reg_p[2], sim::kReadBackReg0 + 4},
  };
  for (const auto& [got, want] : regs) EXPECT_EQ(got, want) << std::hex << want;
}

TEST_F(EngineTest, OrvanePageRamHalves) {
  Version(0xF117, 2);
  ASSERT_TRUE(Init()) << ErrorMessage();
  // On this engine the page RAM begins at 0x18000 instead of 0x10000, and the second half follows
  // 0x2400 bytes later, at 0x1A400 from kB.
  EXPECT_EQ(api->m_FPGA_BRAM_p, kB + 0x18000);
  EXPECT_EQ(api->m_FPGA_BRAM3_p, kB + 0x18000 + 0x2400);
}

// ---- Per-sector allowance ----

TEST_F(EngineTest, PerSectorAllowance) {
  struct Case {
    const char* name;
    std::uint16_t version;
    bool set;
    std::uint32_t allowed;
    std::uint32_t structure;
    std::uint32_t error;
    const char* text;  // the raise's message, or a debug line that must be there
  };
  const Case cases[] = {
      {"off", 0xF116, false, 0, 0, 0, "Error Bits Checking for Sector Disabled\n"},
      {"on, continuous", 0xF116, true, 5, 0, 0,
       "Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n"},
      {"on, main plus spare", 0xF116, true, 5, 1, 0,
       "Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n"},
      {"no record RAM", 0xF110, true, 2, 0, 553,
       "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n"},
      {"standard engine", 0x0010, true, 1, 0, 553,
       "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n"},
      {"wider than eight bits", 0xF116, true, 256, 0, 553,
       "Error bits allowed per sector = 256 is out of range (0 to 255)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ose::sim::debug_clear();
    host.ClearFeatures();
    if (c.set) {
      host.SetValue("Error bits allowed per sector", c.allowed);
      host.SetValue("sector structure for error bits", c.structure);
    }
    Version(c.version, 6);
    const bool ok = Init();
    if (c.error != 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(ErrorCode(), c.error);
      EXPECT_EQ(ErrorMessage(), c.text);
    } else {
      ASSERT_TRUE(ok) << ErrorMessage();
      EXPECT_EQ(api->m_err_bits_per_sector, c.allowed);
      EXPECT_EQ(api->m_sector_structure, c.structure);
      EXPECT_NE(Debug().find(c.text), std::string::npos) << Debug();
      if (c.set) {
        // The 5 is fixed because both accepted rows that set an allowance use 5. A new accepted
        // row with another value would fail here until this text follows it.
        EXPECT_NE(Debug().find("ErrBitsAllowedPerSector = #5 \n"), std::string::npos);
      }
    }
    host.Call([&] { api->DeleteObj(); });
    api = nullptr;
  }
}

// ---- Sequencer parameters and defaults ----

TEST_F(EngineTest, SequencerParameters) {
  struct Case {
    const char* name;
    std::uint16_t version;
    std::uint8_t revision;
    NAND_API_PARMS parms;
    // Register value built from the parameters: address bytes in the low bits, 0x10 for the
    // two-byte read command, 3 or 4 from bit 8 for an 8 or 16 bit bus, and wait states from bit
    // 12. The first row has 4, 0x10, 0x300 and 0x3000, giving 0x3314.
    std::uint32_t config;
    std::uint32_t second_offset;
    // Counted in bus units: 0x2400 on an 8 bit bus becomes 0x1200 on a 16 bit one.
    std::uint32_t half_offset;
    const char* busy_line;  // null: none
  };
  // The delay is shown in clocks of 48 MHz, so 10 microseconds give 480. Revision 3 has no
  // register for it: a delay of 7 brings a warning, and a delay of 0 brings no line at all. The
  // second row also asks for 9 wait states, which are cut to three bits and reach the register as
  // 1, hence 0x1305.
  const Case cases[] = {
      {"x8, busy delay register", 0xF116, 6, {2112, 4, 8, 3, 1, 10}, 0x3314, 0x4000, 0x2400,
       "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"},
      {"x8, revision 3, no delay register", 0xF110, 3, {2112, 5, 8, 9, 0, 7}, 0x1305, 0x1000, 0x2400,
       "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #7!!!!!\n"},
      {"x16", 0xF111, 6, {1056, 3, 16, 0, 1, 0}, 0x0413, 0x1000, 0x1200, "*m_SM_BUSYWAIT_REG = #0(clks at 48Mhz)\n"},
      {"x16, revision 3", 0xF110, 3, {1056, 4, 16, 2, 0, 0}, 0x2404, 0x800, 0x1200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Version(c.version, c.revision);
    ASSERT_TRUE(Init()) << ErrorMessage();
    // Cleared after Init so that the last check, which also demands that no busy line appears
    // where none is due, sees only what SM_InitNandParameters prints.
    ose::sim::debug_clear();
    ASSERT_TRUE(host.Call([&] { api->SM_InitNandParameters(&c.parms); })) << ErrorMessage();
    EXPECT_EQ(board::Read32(kB + 0x84), c.config);
    EXPECT_EQ(board::Read32(kB + 0x88), c.parms.page_size);
    EXPECT_EQ(api->m_data_width, c.parms.data_width);
    EXPECT_EQ(api->m_data_mask, c.parms.data_width == 8 ? 0xFFu : 0xFFFFu);
    EXPECT_EQ(api->m_sm_second_buf_offset, c.second_offset);
    EXPECT_EQ(api->m_ov_half_offset, c.half_offset);
    char line[160];
    std::snprintf(line, sizeof line, "NandAPI params: PageSize=%u\tNumAddrBytes=%u\tTwoByteReadCmd=%u\tWaitStates=%u\n",
                  c.parms.page_size, c.parms.num_addr_bytes & 7, c.parms.two_byte_read_cmd ? 1u : 0u,
                  c.parms.wait_states & 7);
    EXPECT_NE(Debug().find(line), std::string::npos) << Debug();
    if (c.busy_line != nullptr) {
      EXPECT_NE(Debug().find(c.busy_line), std::string::npos) << Debug();
    }
    EXPECT_EQ(Debug().find("BUSYWAIT") != std::string::npos || Debug().find("WARNNING") != std::string::npos,
              c.busy_line != nullptr);
    host.Call([&] { api->DeleteObj(); });
    api = nullptr;
  }
}

TEST_F(EngineTest, UnsupportedBusWidth) {
  Version(0xF116, 6);
  ASSERT_TRUE(Init());
  const NAND_API_PARMS p{2112, 4, 12, 0, 0, 0};
  EXPECT_FALSE(host.Call([&] { api->SM_InitNandParameters(&p); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_EQ(ErrorMessage(), "unsupported data width");
  EXPECT_EQ(api->m_data_width, 8) << "a refused width is not taken";
}

TEST_F(EngineTest, DefaultsClearTheSequencerRegisters) {
  Version(0xF116, 6);
  ASSERT_TRUE(Init());
  PowerUp();
  host.Call([&] {
    api->SM_SetSwitchMask(2, 1);
    api->SM_SetInterleavedVerify(true);
    api->ExtPinEnable(true);
  });
  // Proves that there is something to clear; a pin map that was already 0 would let the loop below
  // pass without any work.
  ASSERT_NE(board::Read32(kB + 0xA0), 0u);
  ASSERT_TRUE(host.Call([&] { api->SetFPGADefaults(); })) << ErrorMessage();
  for (std::uint32_t off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u, 0x80u, 0x8Cu, 0xA4u})
    EXPECT_EQ(board::Read32(kB + off), 0u) << std::hex << off;
  EXPECT_EQ(sim::Board().socket_mode & 0x4000, 0) << "external-pin mode off";
}

TEST_F(EngineTest, RestoreDefaultsHandsThePinsBack) {
  Version(0xF116, 6);
  ASSERT_TRUE(Init());
  PowerUp();
  host.Call([&] { api->SM_SetSwitchMask(2, 1); });
  sim::Board().mode |= 0x0110;  // legacy mode bits left set
  host.ClearCalls();
  ASSERT_TRUE(host.Call([&] { api->RestoreHWDefaults(); })) << ErrorMessage();
  EXPECT_EQ(sim::Board().mode & 0x0110, 0);
  EXPECT_EQ(host.CallsOf({"CtrlPinsModeSet"}), (std::vector<host::HostCall>{{"CtrlPinsModeSet", {0}}}));
  for (std::uint32_t off : {0x90u, 0x94u, 0x98u, 0x80u}) EXPECT_EQ(board::Read32(kB + off), 0u) << std::hex << off;
  EXPECT_EQ(board::Read32(0xFA800218) & 0xC0000000u, 0u) << "RAM multiplexer back to 0";
}

// ---- Self-tests ----

TEST_F(EngineTest, RegisterTestKeepsItsPatternTable) {
  Version(0xF116, 6);
  // The table is static and each run of the register test adds 1000 to its entries, so its
  // contents depend on the tests that ran earlier in the process. The copy must be taken before
  // Init, which runs the test once itself.
  std::uint16_t before[11];
  std::memcpy(before, NANDHardwareAPI::REG_TEST_PATTERN, sizeof before);
  sim::Board().compare = 0x1357;
  sim::Board().socket_data = {1, 2, 3, 4};
  sim::Board().data_select = 0x00F0;
  sim::Board().reg9 = 0x0042;
  ASSERT_TRUE(Init()) << ErrorMessage();
  // The entries wrap at 16 bits, which the cast repeats: 65000 would become 66000 - 65536 = 464.
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(NANDHardwareAPI::REG_TEST_PATTERN[i], static_cast<std::uint16_t>(before[i] + 1000)) << i;
  // The registers it used hold their values again.
  EXPECT_EQ(sim::Board().compare, 0x1357);
  EXPECT_EQ(sim::Board().socket_data, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(sim::Board().data_select, 0x00F0);
  EXPECT_EQ(sim::Board().reg9, 0x0042);

  ASSERT_TRUE(host.Call([&] { api->FPGARegisterTest(); })) << ErrorMessage();
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(NANDHardwareAPI::REG_TEST_PATTERN[i], static_cast<std::uint16_t>(before[i] + 2000)) << i;
}

TEST_F(EngineTest, RamTestLeavesTheRamsClearAndGivesTheBufferBack) {
  for (auto [version, revision] : {std::pair<std::uint16_t, std::uint8_t>{0xF116, 6}, {0xF110, 3}, {0xF117, 2}}) {
    SCOPED_TRACE(version);
    // The non-zero fill makes the checks meaningful: a byte reads 0 only where the test has
    // written, and 0x5A stays where it has not.
    std::fill(sim::Board().ram.begin(), sim::Board().ram.end(), 0x5A);
    Version(version, revision);
    ASSERT_TRUE(Init()) << ErrorMessage();
    EXPECT_EQ(host.OutstandingBufs(), 0u);
    const auto& ram = sim::Board().ram;
    const bool ov = version == 0xF117;
    // First page buffer (or the whole streaming page RAM), the address RAM's 16 words, and the
    // second buffer from revision 4 on.
    const std::uint32_t first = ov ? 0x8000 : 0;
    // The simulated RAM starts at kB + 0x10000, so 0x8000 here is the streaming RAM at kB +
    // 0x18000. Its 0x4800 bytes are the two halves of 0x2400.
    const std::uint32_t first_bytes = ov ? 0x4800 : 0x2000;
    EXPECT_TRUE(std::all_of(ram.begin() + first, ram.begin() + first + first_bytes, [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(ram.begin() + 0x2000, ram.begin() + 0x2040, [](auto b) { return b == 0; }));
    // Compares for equality and not just truth: on revision 3 and on the streaming engine this
    // range must still hold the fill, so clearing it there would fail too.
    EXPECT_EQ(std::all_of(ram.begin() + 0x4000, ram.begin() + 0x6000, [](auto b) { return b == 0; }),
              revision >= 4 && !ov);
    host.Call([&] { api->DeleteObj(); });
    api = nullptr;
  }
}

TEST_F(EngineTest, RamTestWithoutAWorkBuffer) {
  Version(0xF116, 6);
  // Set before Init, since the RAM test runs inside it. A missing buffer fails set-up with 553
  // instead of letting the test be skipped.
  host.RefuseAllocs(0, 1);
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "FPGATest_BRAM: the host has no work buffer of 16384 bytes\n");
}

}  // namespace
}  // namespace nandapi_test
