// Control pins: routing of OE, WE, ALE and CLE on both engine kinds and on the legacy adapter,
// the CE pin of the adapter, the external-pin fields, address cycles and the data pins.
#include "nandapi/engine_fixture.h"

namespace nandapi_test {
namespace {

// Turns a plain number into the enum, so that tables can hold pins the engine must refuse, such as
// 150 or 192.
PIN_NAME_E P(std::uint32_t pin) { return static_cast<PIN_NAME_E>(pin); }

struct PinCase {
  const char* name;
  bool accelerated;
  std::uint32_t we, oe, ale, cle;
  std::uint32_t error;  // 0: accepted
  const char* message;
  // A pin on an address line is numbered 160 plus its bit, so 188 gives 1 << 28. The control-line
  // mask stays 0 on a standard engine; on an accelerated one it joins the ALE and CLE bits, plus
  // those of WE and OE when these are on address lines.
  std::uint32_t ale_mask, cle_mask, ctrl_lines, strobes, pin_map;
  std::uint16_t pin_routing;  // pin-routing register after, starting from 0xF000 | 0x0FFF
};

class PinRouting : public EngineTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(PinRouting, RoutesTheControlLines) {
  const PinCase& c = GetParam();
  if (c.accelerated)
    Version(0xF116, 6);
  else
    Version(0x0010, 0);
  ASSERT_TRUE(Init()) << ErrorMessage();
  // All ones, so that each bit InitPins clears can be seen and the ones it must leave alone are
  // seen too.
  sim::Board().pin_routing = 0xFFFF;
  sim::Board().addr_line = 0xFFFFFFFF;
  host.ClearCalls();
  const bool ok = host.Call([&] { api->InitPins(P(8), P(c.we), P(c.oe), P(c.ale), P(c.cle)); });
  // Checked before the split because the host is told the assignment even when a pin is then
  // refused.
  EXPECT_EQ(host.CallsOf({"CtrlPinsAssign"}).at(0),
            (host::HostCall{"CtrlPinsAssign", {16, c.we, c.oe, c.ale, c.cle}}));
  if (c.error != 0) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(ErrorCode(), c.error);
    EXPECT_EQ(ErrorMessage(), c.message);
    return;
  }
  ASSERT_TRUE(ok) << ErrorMessage();
  EXPECT_EQ(api->m_ale_mask, c.ale_mask);
  EXPECT_EQ(api->m_cle_mask, c.cle_mask);
  EXPECT_EQ(api->m_ctrl_line_mask, c.ctrl_lines);
  EXPECT_EQ(api->m_strobe_flags, c.strobes);
  EXPECT_EQ(board::Read32(kB + 0xA0), c.pin_map);
  EXPECT_EQ(sim::Board().pin_routing & 0xFFFF, c.pin_routing);
  EXPECT_EQ(sim::Board().addr_line, ~(c.ale_mask | c.cle_mask)) << "CLE and ALE low, other lines kept";
  // The order counts, since whole vectors are compared: ALE, CLE, CE, WE, then OE. The two strobes
  // get function 4 even when they sit on address lines.
  const std::vector<host::HostCall> functions = {
      {"PinFunctionSet", {c.ale, 1, 0}}, {"PinFunctionSet", {c.cle, 1, 0}}, {"PinFunctionSet", {8, 1, 1}},
      {"PinFunctionSet", {c.we, 4, 1}},  {"PinFunctionSet", {c.oe, 4, 1}}};
  EXPECT_EQ(host.CallsOf({"PinFunctionSet"}), functions);
}

// A standard engine takes the ends of the range, 160 and 191, and refuses 150 and 192. An
// accelerated engine takes fewer: ALE on 180 and CLE on 176 are refused although both lie inside
// that range. WE and OE have their own choices, and the row with pins 186 and 187 shows them
// leaving the dedicated strobes, so the strobe flags fall from 3 to 0.
const PinCase kPins[] = {
    // This device: dedicated strobes, ALE on A28, CLE on A29.
    {"standard_device_pins", false, 10, 9, 188, 189, 0, nullptr, 1u << 28, 1u << 29, 0, 3, 0, 0xFFFF},
    {"accelerated_device_pins", true, 10, 9, 188, 189, 0, nullptr, 1u << 28, 1u << 29, 0x30000000, 3, 0x0E000000,
     0xFFFF},
    {"accelerated_a18_a17", true, 6, 5, 178, 177, 0, nullptr, 1u << 18, 1u << 17, 0x00060000, 3, 0, 0xFFFF},
    {"accelerated_a30", true, 10, 9, 190, 189, 0, nullptr, 1u << 30, 1u << 29, 0x60000000, 3,
     (1u << 29) | (3u << 26), 0xFFFF},
    // Strobes on address lines 27 and 26 through the pin-routing register.
    {"strobes_on_address_lines", true, 186, 187, 188, 189, 0, nullptr, 1u << 28, 1u << 29, 0x3C000000, 0,
     0x0E400000, 0xF900},
    {"standard_any_address_line", false, 10, 9, 160, 191, 0, nullptr, 1u << 0, 1u << 31, 0, 3, 0, 0xFFFF},
    {"standard_ale_150", false, 10, 9, 150, 189, 33, "unsupported setting for ALE pin", 0, 0, 0, 0, 0, 0},
    {"standard_cle_192", false, 10, 9, 188, 192, 33, "unsupported setting for CLE pin", 0, 0, 0, 0, 0, 0},
    {"accelerated_ale_150", true, 10, 9, 150, 189, 33, "unsupported setting for ALE pin", 0, 0, 0, 0, 0, 0},
    {"accelerated_ale_180", true, 10, 9, 180, 189, 33, "unsupported setting for ALE pin", 0, 0, 0, 0, 0, 0},
    {"accelerated_cle_176", true, 10, 9, 188, 176, 33, "unsupported setting for CLE pin", 0, 0, 0, 0, 0, 0},
    {"oe_11", false, 10, 11, 188, 189, 33, "unsupported setting for OE pin", 0, 0, 0, 0, 0, 0},
    {"we_7", true, 7, 9, 188, 189, 33, "unsupported setting for WE pin", 0, 0, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Pins, PinRouting, ::testing::ValuesIn(kPins),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Legacy adapter ----

TEST_F(EngineTest, LegacyAdapterPins) {
  Version(0x0010, 0);
  ASSERT_TRUE(Init(true)) << ErrorMessage();
  // The low byte starts as 0xC0 and must end as 0x3F, so the call has both to clear bits 6 and 7
  // and to set bits 0 to 5.
  sim::Board().control = 0xFFFFFF00u | 0xC0u;
  sim::Board().reg9 = 0xFFFF;
  sim::Board().addr_line = 0xFF;
  host.ClearCalls();
  ASSERT_TRUE(host.Call([&] { api->InitPins(P(8), P(166), P(167), P(165), P(164)); })) << ErrorMessage();
  EXPECT_EQ(sim::Board().control, 0xFFFFFF3Fu);
  EXPECT_EQ(sim::Board().reg9, 0xFFFC);
  EXPECT_EQ(sim::Board().mode & 0x0110, 0x0110) << "legacy mode and the adapter bit";
  EXPECT_EQ(api->m_cle_mask, 0x10u);
  EXPECT_EQ(api->m_ale_mask, 0x20u);
  // The four lines for CLE, ALE, WE and OE, pins 164 to 167, are bits 4 to 7. CLE and ALE go low,
  // which turns 0xFF into 0xCF; WE and OE stay high.
  EXPECT_EQ(api->m_ctrl_line_mask, 0xF0u);
  EXPECT_EQ(api->m_strobe_flags, 0u);
  EXPECT_EQ(sim::Board().addr_line, 0xCFu);
  EXPECT_TRUE(host.CallsOf({"PinFunctionSet"}).empty());

  // The pins of the normal mode are refused while the adapter is in use, with a bare code and no
  // text.
  EXPECT_FALSE(host.Call([&] { api->InitPins(P(8), P(10), P(9), P(188), P(189)); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_FALSE(host.JobError()->has_message);
}

TEST_F(EngineTest, LegacyChipEnableSelectsActiveSocketsOnly) {
  Version(0x0010, 0);
  ASSERT_TRUE(Init(true));
  ASSERT_TRUE(host.Call([&] { api->InitPins(P(8), P(166), P(167), P(165), P(164)); }));
  host.SetActiveDuts(0x2);
  sim::Board().addr_line = 0xFF;
  host.ClearCalls();
  ASSERT_TRUE(host.Call([&] { api->PinSet(P(8), PIN_LEVEL_LOW); }));
  EXPECT_EQ(sim::Board().addr_line, 0xFDu) << "only DUT 2's CE goes low";
  ASSERT_TRUE(host.Call([&] { api->PinSet(P(8), PIN_LEVEL_HIGH); }));
  EXPECT_EQ(sim::Board().addr_line, 0xFFu);
  // In this mode CE is driven through the address lines, so the host must not be asked to move the
  // pin as well.
  EXPECT_TRUE(host.CallsOf({"PinLevelSet"}).empty());
  EXPECT_FALSE(host.Call([&] { api->PinSet(P(8), static_cast<PIN_LEVEL_E>(2)); }));
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_FALSE(host.JobError()->has_message);

  // Other pins go to the host.
  ASSERT_TRUE(host.Call([&] { api->PinSet(P(12), PIN_LEVEL_HIGH); }));
  EXPECT_EQ(host.CallsOf({"PinLevelSet"}), (std::vector<host::HostCall>{{"PinLevelSet", {12, 1, 0, 0}}}));
}

TEST_F(EngineTest, ChipEnableOutsideLegacyModeGoesToTheHost) {
  Version(0x0010, 0);
  ASSERT_TRUE(Init());
  const std::uint32_t lines = sim::Board().addr_line;
  host.ClearCalls();
  ASSERT_TRUE(host.Call([&] { api->PinSet(P(8), PIN_LEVEL_LOW); }));
  EXPECT_EQ(host.CallsOf({"PinLevelSet"}), (std::vector<host::HostCall>{{"PinLevelSet", {8, 0, 0, 0}}}));
  EXPECT_EQ(sim::Board().addr_line, lines);
}

TEST_F(EngineTest, DataPinsDoNothingOutsideLegacyMode) {
  Version(0x0010, 0);
  ASSERT_TRUE(Init());
  PowerUp();
  const std::uint32_t lines = sim::Board().addr_line;
  dev[0]->LogEnable(true);
  ASSERT_TRUE(host.Call([&] { api->SetDataPins(0xFFFF, true); }));
  EXPECT_TRUE(dev[0]->Log().empty());
  EXPECT_EQ(sim::Board().addr_line, lines);
}

TEST_F(EngineTest, LegacyDataPinsDriveWithoutAStrobe) {
  Version(0x0010, 0);
  ASSERT_TRUE(Init(true));
  ASSERT_TRUE(host.Call([&] { api->InitPins(P(8), P(166), P(167), P(165), P(164)); }));
  Power();
  // CE must be low before logging starts. A deselected device ignores bus cycles, and its empty
  // log would then prove nothing about a stray write strobe.
  ASSERT_TRUE(host.Call([&] { api->PinSet(P(8), PIN_LEVEL_LOW); }));
  for (auto& d : dev) d->LogEnable(true);
  ASSERT_TRUE(host.Call([&] {
    api->SetDataPins(0x1234, true);
    api->SetDataPins(0, false);
  }));
  EXPECT_EQ(sim::Board().addr_line & 0x40u, 0x40u) << "WE held high";
  EXPECT_EQ(sim::Board().control & 0x40u, 0u) << "data pins released again";
  for (auto& d : dev) EXPECT_TRUE(d->Log().empty()) << sim::NandLogText(d->Log());
}

// ---- External-pin fields ----

TEST_F(EngineTest, ExternalPinsNeedRevisionFive) {
  Version(0xF116, 4);
  ASSERT_TRUE(Init());
  // The plus sign turns each captureless lambda into a plain function pointer. Lambdas have
  // distinct types, and the braced list needs one common type.
  for (auto call : {+[](NANDHardwareAPI* a) { a->ExtPinEnable(true); },
                    +[](NANDHardwareAPI* a) { a->ExtPinSet(static_cast<PIN_NAME_E>(225), PIN_LEVEL_HIGH, 1); }}) {
    EXPECT_FALSE(host.Call([&] { call(api); }));
    EXPECT_EQ(ErrorCode(), 32u);
    EXPECT_EQ(ErrorMessage(), "assert failed: IsDUTSpecificCESupported()==true");
  }
}

TEST_F(EngineTest, ExternalPinFields) {
  Version(0xF116, 6);
  ASSERT_TRUE(Init());
  // Each pin has a field of four bits, one per DUT: 225 the lowest, then 226, 227, 228, one field
  // shared by 4 and 8, and last 26. Thus 226 with 0xA gives 0x000000A0. A high level sets the
  // chosen bits and a low one clears them: 0x00FFFFFF with pin 225 and bits 0x5 becomes
  // 0x00FFFFFA.
  struct Case {
    std::uint32_t pin;
    std::uint32_t level;
    std::uint8_t bits;
    std::uint32_t before, after;
    std::uint32_t error;
  };
  const Case cases[] = {
      {225, 1, 0x5, 0, 0x00000005, 0},          {226, 1, 0xA, 0, 0x000000A0, 0},
      {227, 1, 0xF, 0, 0x00000F00, 0},          {228, 1, 0x1, 0, 0x00001000, 0},
      {4, 1, 0x3, 0, 0x00030000, 0},            {8, 1, 0x8, 0, 0x00080000, 0},
      {26, 1, 0x2, 0, 0x00200000, 0},           {225, 0, 0x5, 0x00FFFFFF, 0x00FFFFFA, 0},
      {26, 0, 0xF, 0x00FFFFFF, 0x000FFFFF, 0},  {225, 1, 0xF3, 0, 0x00000003, 0},  // DUT 1-4 only
      {229, 1, 0x1, 0, 0, 39},                  {225, 2, 0x1, 0, 0, 39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pin " << c.pin << " level " << c.level);
    board::Write32(kB + 0xA8, c.before);
    const bool ok = host.Call([&] { api->ExtPinSet(P(c.pin), static_cast<PIN_LEVEL_E>(c.level), c.bits); });
    if (c.error != 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(ErrorCode(), c.error);
      EXPECT_FALSE(host.JobError()->has_message);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(board::Read32(kB + 0xA8), c.after);
    }
  }

  // Enable: a full field for every field the socket-mode register has in use.
  sim::Board().socket_mode = (1u << 2) | (1u << 4) | (1u << 15) | 0x0001;
  // The old value must vanish completely: 0x12345678 becomes 0x00FF00F0, three full fields, so
  // enabling writes the register afresh and does not merge.
  board::Write32(kB + 0xA8, 0x12345678);
  ASSERT_TRUE(host.Call([&] { api->ExtPinEnable(true); }));
  EXPECT_EQ(board::Read32(kB + 0xA8), 0x00FF00F0u);
  EXPECT_EQ(sim::Board().socket_mode, (1u << 14) | (1u << 2) | (1u << 4) | (1u << 15) | 0x0001);
  ASSERT_TRUE(host.Call([&] { api->ExtPinEnable(false); }));
  // Switching off takes away bit 14 only; the field selection remains.
  EXPECT_EQ(sim::Board().socket_mode, (1u << 2) | (1u << 4) | (1u << 15) | 0x0001);
}

// ---- Address cycles, CLE and ALE ----

TEST_F(EngineTest, AddressCycleCarriesEachSocketsByte) {
  Version(0x0010, 0);
  ASSERT_TRUE(Init());
  PowerUp();
  for (auto& d : dev) d->LogEnable(true);
  sim::Board().data_select = 0x1234;
  const std::uint16_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_TRUE(host.Call([&] {
    api->SetCLE(true);
    // The command opens the address phase and reaches all four devices alike. The temporary array
    // lives until the end of this statement, so its pointer is good for the call.
    api->DataWriteBuff8(std::array<std::uint8_t, 1>{0x80}.data(), 1);
    api->SetCLE(false);
    api->AddrWriteSet(bytes);
  }));
  for (unsigned i = 0; i < 4; ++i) {
    // The command is common, the address byte is the socket's own: DUT 2 must log 0x22 and none of
    // the others' bytes.
    const std::vector<sim::NandLogEntry> want = {{sim::NandCycle::kCommand, 0x80},
                                                 {sim::NandCycle::kAddress, static_cast<std::uint8_t>(bytes[i])}};
    EXPECT_EQ(dev[i]->Log(), want) << sim::NandLogText(dev[i]->Log());
  }
  EXPECT_EQ(sim::Board().data_select, 0x1234) << "data select restored";
  EXPECT_EQ(sim::Board().socket_data, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(sim::Board().addr_line & ((1u << 28) | (1u << 29)), 0u);
}

}  // namespace
}  // namespace nandapi_test
