// Initialize: engine set-up on the three engine kinds, the scheme built through the registry,
// the special features, buffers, the die table and the streaming decisions.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "stdnand/stdnand_fixture.h"
#include "stdnand/test_schemes.h"

namespace stdnand_test {
namespace {

// Runs Initialize under chosen engines, special features, device records and scheme settings, then
// checks the object's fields, the two logs and the error it raises. Settings have to be in place
// before Init, because that is when they are read. Create builds the object without initialising
// it, for tests where Init must fail or is not needed, while CreateInit does both. The test scheme
// takes its behaviour from TestConfig, which SetUp resets so that one test's settings do not reach
// the next. Some results land in static members of StdNand, such as bDisable_OV and the 16-bit
// mark map, and not in the object.
class InitTest : public StdNandTest {
 protected:
  void SetUp() override {
    StdNandTest::SetUp();
    TestConfigReset();
  }
};

// ---- the engine kinds ----

struct EngineCase {
  const char* name;
  sim::FpgaPreset preset;
  // True where the engine is given the sequencer parameters, which Initialize also writes to the
  // debug text.
  bool sequencer;
  // True where the streaming query ALG_SUPPORT_OV answers yes. Of the three engines, only Orvane
  // has both flags set.
  bool streaming;
};

class InitOnEngine : public InitTest, public ::testing::WithParamInterface<EngineCase> {};

// The body is shared by the three engines. Lines that depend on the engine are compared with a
// flag of the case, so a text that appears on the wrong engine fails just like one that is
// missing.
TEST_P(InitOnEngine, BuildsTheSelectedSchemeAndLogsTheSetUp) {
  const EngineCase& c = GetParam();
  // The engine must be chosen before Initialize, which builds the matching hardware object.
  Engine(c.preset);
  CreateInit();
  ASSERT_NE(alg->m_hw_api_p, nullptr);
  ASSERT_NE(alg->m_bb_mgr_p, nullptr);
  EXPECT_TRUE(alg->m_scheme_ready);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 3u) << "algorithm, engine and scheme in the pool";
  EXPECT_TRUE(LogHas("Bad blocking scheme = Skip Bad Blocks"));
  EXPECT_EQ(alg->m_bb_mgr_p->m_dev_blocks, 1024u);
  // 20 is the device's own limit here, as no feature overrides it. The scheme receives its copy
  // during Initialize.
  EXPECT_EQ(alg->m_bb_mgr_p->m_blk_bad_max, 20u);
  EXPECT_EQ(alg->m_bb_mgr_p->m_page_size, 2048u);
  EXPECT_EQ(alg->m_bb_mgr_p->m_spare_sz, 64u);
  EXPECT_EQ(alg->m_bb_mgr_p->m_is_initialized, 1u);

  EXPECT_TRUE(DebugHas("*******StdNand was built at ")) << Debug();
  EXPECT_TRUE(DebugHas("VNAlgorithm Initialized\n"));
  EXPECT_TRUE(DebugHas("m_BlkBadMax = #20, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0xFF00\n"));
  EXPECT_TRUE(DebugHas("m_uSdelayBusyPoll = #0(uS)\n"));
  EXPECT_TRUE(DebugHas("Registered Bad Blocking schemes are:\n"));
  EXPECT_TRUE(DebugHas("bad block detection is #0\n"));
  EXPECT_TRUE(DebugHas("StdNand::Initialize DieNumber = #1\n"));
  EXPECT_FALSE(DebugHas("Warnning, pagesize"));
  EXPECT_TRUE(LogHas("While an addressed error report, The address is formatted as:\n"));
  EXPECT_TRUE(LogHas("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n"));

  // The sequencer parameters go to accelerated engines only.
  EXPECT_EQ(DebugHas("NandAPI params: PageSize=2112\tNumAddrBytes=4\tTwoByteReadCmd=1\tWaitStates=0\n"), c.sequencer)
      << Debug();
  bool ov = false;
  ASSERT_TRUE(host.Call([&] { ov = alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_OV, nullptr); }));
  EXPECT_EQ(ov, c.streaming);
  EXPECT_EQ(LogHas("WARNNING: Orvane can't fully support checking BB mark within data file\n"), c.streaming);
  EXPECT_EQ(LogHas("Orvane can be disabled via speical feature [Disable Orvane]\n"), c.streaming);

  // Buffers: the two maps, the mark page and the free-page state.
  EXPECT_NE(alg->m_PrimaryBadBlockInfo_p, nullptr);
  EXPECT_NE(alg->m_SecondaryBadBlockInfo_p, nullptr);
  ASSERT_NE(alg->m_page_buf, nullptr);
  // 2112 is the whole page, 2048 main bytes plus 64 spare bytes.
  for (std::uint32_t i = 0; i < 2112; ++i) ASSERT_EQ(alg->m_page_buf[i], 0xFF);
  ASSERT_NE(alg->m_pPageFreeStatus, nullptr);
  ASSERT_NE(alg->m_pBlockLastFreeSpaceBgnPage, nullptr);
  // One bit per page: 1024 blocks x 64 pages / 8 = 8192 bytes, all clear at the start.
  for (std::uint32_t i = 0; i < 1024 * 64 / 8; ++i) ASSERT_EQ(alg->m_pPageFreeStatus[i], 0);
  // 0xFFFF stands for no free space found; it cannot be mistaken for a page, since a block has
  // pages 0 to 63.
  for (std::uint32_t b = 0; b < 1024; ++b) ASSERT_EQ(alg->m_pBlockLastFreeSpaceBgnPage[b], 0xFFFF);
  EXPECT_EQ(alg->m_die_info_p[0].die_id, 0xD1u);
  EXPECT_EQ(alg->m_die_info_p[0].last_block, 1023u);
  // The ready bit of the status byte is bit 6 for this device record: 1 << 6 = 0x40.
  EXPECT_EQ(alg->m_ready_status, 0x40);
  // One read-back register per socket, two addresses apart.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(alg->m_readback_reg_p[n], sim::kReadBackReg0 + 2u * n);
}

INSTANTIATE_TEST_SUITE_P(Engines, InitOnEngine,
                         ::testing::Values(EngineCase{"Standard", sim::FpgaPreset::kStandard, false, false},
                                           EngineCase{"Accelerated", sim::FpgaPreset::kAcceleratedF116, true, false},
                                           EngineCase{"Orvane", sim::FpgaPreset::kOrvaneF117, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the special features ----

using Features = std::vector<std::pair<const char*, std::uint32_t>>;

// One row of the table below. Rows are filled by position, so a row that needs a late member must
// spell out the ones before it, often as nullptr. A new member is best added at the end, or the
// rows have to be changed with it.
struct FeatureCase {
  const char* name;
  // Given to the host in this order before Init. The fixture's own values stay in force for keys
  // that a row does not name.
  Features features;
  std::uint32_t error = 0;       // 0: Initialize passes
  const char* message = nullptr;  // the raise's message
  const char* log = nullptr;      // an event-log line written
  const char* debug = nullptr;    // a debug text written
  // Runs last, on the object after Init. Rows that expect an error leave it empty.
  std::function<void(const StdNand&)> check = nullptr;
  sim::FpgaPreset engine = sim::FpgaPreset::kStandard;
  // The rows use 1 for a program job and 2 for a verify job.
  int job_type = 1;
};

class SpecialFeature : public InitTest, public ::testing::WithParamInterface<FeatureCase> {};

// Sets engine, job type and features, runs Init once, then checks only what the row fills in. A
// null text or an empty check is skipped, so such a row says nothing about that output.
TEST_P(SpecialFeature, Case) {
  const FeatureCase& c = GetParam();
  Engine(c.engine);
  host.SetJobType(c.job_type);
  for (const auto& [key, value] : c.features) host.SetValue(key, value);
  Create();
  const bool ok = Init();
  if (c.error == 0) {
    ASSERT_TRUE(ok) << Error();
  } else {
    ASSERT_FALSE(ok);
    EXPECT_EQ(ErrorCode(), c.error);
    EXPECT_EQ(host.JobError()->file, "..\\stdnand");
    if (c.message != nullptr) {
      EXPECT_EQ(ErrorMessage(), c.message);
    }
  }
  // Checked after a failing Init too: the row for Verify After Programming = 2 expects the value
  // in the log although Init then raises.
  if (c.log != nullptr) {
    EXPECT_TRUE(LogHas(c.log)) << c.log;
  }
  if (c.debug != nullptr) {
    EXPECT_TRUE(DebugHas(c.debug)) << c.debug << "\n" << Debug();
  }
  if (c.check) c.check(*alg);
}

// Many rows sit on a limit. Limits that must stay below a device size are ignored at that size:
// 1024 bad blocks keeps 20, mark position 64 keeps 0. The page error count is refused with an
// error instead, above 14 on the standard and F110 engines and above 254 on F117; a sector
// allowance turns that check off. Verify Level becomes a step of 100 divided by the percentage, so
// 25 gives 4 and 10 gives 10, while 30 is refused.
const FeatureCase kFeatureCases[] = {
    // 1. "BB: max allowed"
    {"MaxAllowedUnset", {}, 0, nullptr, nullptr, nullptr, [](const StdNand& a) { EXPECT_EQ(a.m_BlkBadMax, 20u); }},
    {"MaxAllowedSet", {{"BB: max allowed", 30}}, 0, nullptr, nullptr, "m_BlkBadMax = #30,",
     [](const StdNand& a) {
       EXPECT_EQ(a.m_BlkBadMax, 30u);
       // Initialize has to settle the limit before it hands it on, or the scheme would still hold
       // the device's 20.
       EXPECT_EQ(a.m_bb_mgr_p->m_blk_bad_max, 30u) << "the scheme gets the limit";
     }},
    {"MaxAllowedNotBelowDevice", {{"BB: max allowed", 1024}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_BlkBadMax, 20u); }},
    // 2. "BB: mark position"
    {"MarkPositionSet", {{"BB: mark position", 5}}, 0, nullptr, nullptr, "m_BadBlkmarkOffset = #5,",
     [](const StdNand& a) { EXPECT_EQ(a.m_BadBlkmarkOffset, 5u); }},
    {"MarkPositionNotBelowSpare", {{"BB: mark position", 64}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_BadBlkmarkOffset, 0u); }},
    // 3. "BB: mark mask": only wider buses take it.
    {"MarkMaskOnX8Ignored", {{"BB: mark mask", 0x00FF}}, 0, nullptr, nullptr, "m_BBMarkCompMask = 0xFF00\n",
     [](const StdNand& a) { EXPECT_EQ(a.m_BBMarkCompMask, 0xFF00); }},
    // 4. "Check BB Marker In DataFile"
    {"ImageCheckDefaultOn", {}, 0, nullptr, nullptr, nullptr, [](const StdNand& a) { EXPECT_TRUE(a.m_check_bb_in_image); }},
    {"ImageCheckOff", {{"Check BB Marker In DataFile", 0}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_FALSE(a.m_check_bb_in_image); }},
    {"ImageCheckOn", {{"Check BB Marker In DataFile", 1}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_TRUE(a.m_check_bb_in_image); }},
    // 5. "Error bits allowed in one page"
    {"PageErrors14", {{"Error bits allowed in one page", 14}}, 0, nullptr, "Error bits allowed in one page=#14", nullptr,
     [](const StdNand& a) {
       EXPECT_EQ(a.m_page_err_allowed, 14u);
       // Both fields take the feature's value when it passes the limit.
       EXPECT_EQ(a.m_page_err_allowed_sf, 14u);
     }},
    {"PageErrors15OnStandard", {{"Error bits allowed in one page", 15}}, 553,
     "Error bits allowed per page exceeds maximum of 14"},
    {"PageErrors15OnF110", {{"Error bits allowed in one page", 15}}, 553,
     "Error bits allowed per page exceeds maximum of 14", nullptr, nullptr, nullptr,
     sim::FpgaPreset::kAcceleratedF110},
    {"PageErrors15OnF116", {{"Error bits allowed in one page", 15}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_page_err_allowed, 15u); }, sim::FpgaPreset::kAcceleratedF116},
    {"PageErrors255OnF117", {{"Error bits allowed in one page", 255}}, 553,
     "Error bits allowed per page exceeds maximum of 254", nullptr, nullptr, nullptr, sim::FpgaPreset::kOrvaneF117},
    {"PageErrors255WithSectorAllowance",
     {{"Error bits allowed in one page", 255}, {"Error bits allowed per sector", 4}}, 0, nullptr,
     "We don't check SF <Error bits allowed in one page>", nullptr, nullptr, sim::FpgaPreset::kAcceleratedF116},
    // 6. "Error bits allowed per chip"
    {"ChipErrorsUnset", {}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_err_bits_per_chip, 0x0FFFFFFFu); }},
    {"ChipErrorsSet", {{"Error bits allowed per chip", 100}}, 0, nullptr, "Error bits allowed per chip=#100", nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_err_bits_per_chip, 100u); }},
    {"ChipErrorsZeroKeepsDefault", {{"Error bits allowed per chip", 0}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_err_bits_per_chip, 0x0FFFFFFFu); }},
    // 7. "Force OTP Blank Check"
    {"ForceOtpBlankCheck", {{"Force OTP Blank Check", 1}}, 0, nullptr, nullptr, "Force OTP Blank Check Enabled \n",
     [](const StdNand& a) { EXPECT_TRUE(a.m_force_otp_blank_check); }},
    {"ForceOtpBlankCheckUnset", {}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_FALSE(a.m_force_otp_blank_check); }},
    // 8. "Bad block handling type"
    {"HandlingTypeNone", {{"Bad block handling type", 0}}, 0, nullptr, "Bad blocking scheme = None",
     "Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n",
     [](const StdNand& a) { EXPECT_EQ(a.m_bb_handling_type, 0u); }},
    {"HandlingTypeSkip", {}, 0, nullptr, nullptr, nullptr, [](const StdNand& a) { EXPECT_EQ(a.m_bb_handling_type, 1u); }},
    // 9. "Fill00 to Initial BB"
    {"Fill00InProgramJob", {{"Fill00 to Initial BB", 1}}, 0, nullptr, nullptr,
     "For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n",
     [](const StdNand& a) { EXPECT_TRUE(a.m_fill00_initial_bb); }},
    {"Fill00InVerifyJob", {{"Fill00 to Initial BB", 1}}, 553, "\"Fill00 to Initial BB\" can only be used in Program Job",
     nullptr, nullptr, nullptr, sim::FpgaPreset::kStandard, 2},
    {"Fill00ZeroInVerifyJob", {{"Fill00 to Initial BB", 0}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_FALSE(a.m_fill00_initial_bb); }, sim::FpgaPreset::kStandard, 2},
    // 10. "Verify After Programming"
    {"VerifyAfterOn", {{"Verify After Programming", 1}}, 0, nullptr, "Verify After Programming=1", nullptr,
     [](const StdNand& a) { EXPECT_TRUE(a.m_verify_after_prog); }},
    {"VerifyAfterOff", {{"Verify After Programming", 0}}, 0, nullptr, "Verify After Programming=0", nullptr,
     [](const StdNand& a) { EXPECT_FALSE(a.m_verify_after_prog); }},
    {"VerifyAfterTwo", {{"Verify After Programming", 2}}, 553, "Unexpected setting for Verify After Programming",
     "Verify After Programming=2"},
    // 11. "Verify Level"
    {"VerifyLevel10", {{"Verify Level", 10}}, 0, nullptr, "Verify Level=10", nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_verify_step, 10); }},
    {"VerifyLevel25", {{"Verify Level", 25}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_verify_step, 4); }},
    {"VerifyLevel50", {{"Verify Level", 50}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_verify_step, 2); }},
    {"VerifyLevel100", {{"Verify Level", 100}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_verify_step, 1); }},
    {"VerifyLevelUnset", {}, 0, nullptr, nullptr, nullptr, [](const StdNand& a) { EXPECT_EQ(a.m_verify_step, 1); }},
    {"VerifyLevel30", {{"Verify Level", 30}}, 553, "Unexpected setting for Verify Level", "Verify Level=30"},
    // 12, 13. Free-page skipping rules out streaming.
    {"SkipFreePages", {{"Skip Free Pages", 1}}, 0, nullptr, "Disable OV as Skip Free Pages enabled.\n",
     "Within a block, Free Pages which is filled with all 0xFF will skip programming\n",
     [](const StdNand& a) {
       EXPECT_TRUE(a.m_skip_free_pages);
       EXPECT_FALSE(a.m_skip_last_free_space);
       // The flag is a static member, so it is read through the class and not through the object.
       EXPECT_TRUE(StdNand::bDisable_OV);
     },
     sim::FpgaPreset::kOrvaneF117},
    {"SkipLastFreeSpace", {{"Skip Last Free Space", 1}}, 0, nullptr, "Disable OV as Skip Free Pages enabled.\n",
     "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n",
     [](const StdNand& a) {
       EXPECT_TRUE(a.m_skip_last_free_space);
       EXPECT_TRUE(StdNand::bDisable_OV);
     },
     sim::FpgaPreset::kOrvaneF117},
    {"SkipUnset", {}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) {
       EXPECT_FALSE(a.m_skip_free_pages);
       // Rows above set this same static flag, so this check relies on the test starting with it
       // cleared.
       EXPECT_FALSE(StdNand::bDisable_OV);
     },
     sim::FpgaPreset::kOrvaneF117},
    // 14. "bad block detection"
    {"DetectionDefaultStyle", {{"bad block detection", 1}}, 0, nullptr, "BBM Use BBMARK_DEFAULT BB mark style\n",
     "bad block detection is #1\n",
     [](const StdNand& a) {
       EXPECT_EQ(a.m_bb_detection, 1u);
       // The style comes from the scheme, not from the feature's value; the feature here only asks
       // for detection.
       EXPECT_EQ(a.m_bb_mark_style, BBMARK_DEFAULT);
     }},
    {"DetectionUnset", {}, 0, nullptr, nullptr, nullptr, [](const StdNand& a) { EXPECT_EQ(a.m_bb_detection, 0u); }},
    // 15. "forcely close safety ID check"
    {"SafetyIdCheckOff", {{"forcely close safety ID check", 1}}, 0, nullptr,
     "safety ID check(what is designed to make sure the chip is properly working while detect BB) had been forcely "
     "closed, NOT recommend!\n",
     nullptr, [](const StdNand& a) { EXPECT_TRUE(a.m_safety_id_check_off); }},
    {"SafetyIdCheckUnset", {}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_FALSE(a.m_safety_id_check_off); }},
    // 16. "Hardware ECC": exactly 1.
    {"HardwareEcc1", {{"Hardware ECC", 1}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_TRUE(a.m_hardware_ecc); }},
    {"HardwareEcc2", {{"Hardware ECC", 2}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_FALSE(a.m_hardware_ecc); }},
    // 17. "Disable Orvane"
    {"DisableOrvane", {{"Disable Orvane", 1}}, 0, nullptr, "Disable OV as special feature disabled it\n", nullptr,
     [](const StdNand&) { EXPECT_TRUE(StdNand::bDisable_OV); }, sim::FpgaPreset::kOrvaneF117},
    {"DisableOrvaneZero", {{"Disable Orvane", 0}}, 0, nullptr, "Orvane can be disabled via speical feature [Disable Orvane]\n",
     nullptr, [](const StdNand&) { EXPECT_FALSE(StdNand::bDisable_OV); }, sim::FpgaPreset::kOrvaneF117},
    // 18. "extra ID: check extra IDs"
    {"ExtraIds", {{"extra ID: check extra IDs", 2}, {"extra ID: 1th ID value", 0x15}}, 0, nullptr,
     "check #2 extra IDs: _0x15_0xFFFF", nullptr,
     [](const StdNand& a) {
       EXPECT_EQ(a.m_extra_id_count, 2u);
       EXPECT_EQ(a.m_extra_ids[0], 0x15);
       // Two IDs are asked for but only the first has a value. The missing one becomes 0xFFFF,
       // which also shows in the logged line.
       EXPECT_EQ(a.m_extra_ids[1], 0xFFFF);
     }},
    {"ExtraIds10", {{"extra ID: check extra IDs", 10}, {"extra ID: 10th ID value", 0x7F}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) {
       EXPECT_EQ(a.m_extra_id_count, 10u);
       // The keys count from 1 and the array from 0, so the tenth ID is entry 9. Ten is the
       // largest count taken; the next row asks for 11 and gets none.
       EXPECT_EQ(a.m_extra_ids[9], 0x7F);
     }},
    {"ExtraIds11", {{"extra ID: check extra IDs", 11}}, 0, nullptr, nullptr, nullptr,
     [](const StdNand& a) { EXPECT_EQ(a.m_extra_id_count, 0u); }},
};

// Test names come from the rows, so each name must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, SpecialFeature, ::testing::ValuesIn(kFeatureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused count is dropped without an error, so the absent log line is the visible sign next to
// the zero count.
TEST_F(InitTest, ExtraIdCountOutOfRangeWritesNoLine) {
  host.SetValue("extra ID: check extra IDs", 11);
  CreateInit();
  EXPECT_TRUE(LogStarting("check #").empty());
}

// The fixture supplies this key, so it has to be cleared here. Initialize has no default scheme
// and stops with the name of the key it looked for.
TEST_F(InitTest, MissingSchemeIdNamesTheKey) {
  host.ClearFeature("Bad block handling type");
  Create();
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "Missing parameter: Bad block handling type");
}

// When the device record names its own key, the scheme is looked up under that key and the usual
// one may be missing without an error. Value 0 selects None here.
TEST_F(InitTest, DeviceSpecificKeySelectsTheScheme) {
  params.bb_type_key = "TC58 scheme";
  host.ClearFeature("Bad block handling type");
  host.SetValue("TC58 scheme", 0);
  CreateInit();
  EXPECT_TRUE(LogHas("Bad blocking scheme = None"));
  // The two can differ: the scheme is None, yet the handling type falls back to 1 because its key
  // is unset.
  EXPECT_EQ(alg->m_bb_handling_type, 1u) << "the handling type still reads its own key";
}

TEST_F(InitTest, SchemeMarkOffsetReplacesTheDevicesByItsLowByte) {
  // 0x105 is wider than a byte; only 0x05 is kept.
  TestConfig().mark_offset = 0x105;
  host.SetValue("Bad block handling type", kTestSchemeId);
  CreateInit();
  EXPECT_EQ(alg->m_BadBlkmarkOffset, 5u);
}

// 7 is not a style that Initialize knows. Detection is switched on as in the other style tests,
// since the style is looked at for detection.
TEST_F(InitTest, UnknownMarkStyleOfTheScheme) {
  TestConfig().style = 7;
  host.SetValue("Bad block handling type", kTestSchemeId);
  host.SetValue("bad block detection", 1);
  Create();
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "Error: Unknown BB MARK STYLE");
}

TEST_F(InitTest, DefaultStyleWithZeroMarksSaysSo) {
  // Bit 7 reverses the meaning of the mark for this device, and the log line has to tell the user
  // so.
  parms.flags3 |= 1u << 7;
  host.SetValue("bad block detection", 1);
  CreateInit();
  EXPECT_TRUE(LogHas("value 0x00 of BB mark means bad block, otherwise good block\n"));
}

TEST_F(InitTest, PageCheckStyleIsAnnounced) {
  TestConfig().style = BBMARK_PAGECHECK;
  host.SetValue("Bad block handling type", kTestSchemeId);
  // Detection value 2 leads to the announcement just as 1 does in the tests around it.
  host.SetValue("bad block detection", 2);
  CreateInit();
  EXPECT_TRUE(LogHas("BBM Use BBMARK_PAGECHECK BB mark style\n"));
  EXPECT_EQ(alg->m_bb_mark_style, BBMARK_PAGECHECK);
}

TEST_F(InitTest, TableStyleIsAnnounced) {
  TestConfig().style = BBMARK_TABLE;
  host.SetValue("Bad block handling type", kTestSchemeId);
  host.SetValue("bad block detection", 1);
  CreateInit();
  EXPECT_TRUE(LogHas("BBM Use BBMARK_TABLE BB mark style\n"));
}

// A block with on-chip ECC counts only if the job selects it. The same device is initialised
// twice, with block 3 left out and then selected, so the selection is the one thing that changes.
TEST_F(InitTest, OnChipEccOfASelectedBlockRulesOutStreaming) {
  Engine(sim::FpgaPreset::kOrvaneF117);
  TestConfig().ecc_block = 3;
  host.SetValue("Bad block handling type", kTestSchemeId);
  host.SetBlockSelected(1, 3, false);
  CreateInit();
  EXPECT_FALSE(StdNand::bDisable_OV) << "block 3 is not selected";
  Destroy();
  // Without this, the log checks below could find lines of the first Initialize, which did allow
  // streaming.
  host.ClearEventLog();
  host.SetBlockSelected(1, 3, true);
  CreateInit();
  EXPECT_TRUE(LogHas("Disable OV as On-Chip ECC enabled.\n"));
  EXPECT_TRUE(StdNand::bDisable_OV);
  // The warning about marks in the data file belongs to streaming, so it must be gone once
  // streaming is ruled out.
  EXPECT_FALSE(LogHas("WARNNING: Orvane can't fully support checking BB mark within data file\n"));
}

// Initialize can set bDisable_OV but does not clear it. Removing the feature and initialising
// again therefore still answers no.
TEST_F(InitTest, StreamingStaysDisabledForTheModulesLife) {
  Engine(sim::FpgaPreset::kOrvaneF117);
  host.SetValue("Disable Orvane", 1);
  CreateInit();
  host.ClearFeature("Disable Orvane");
  host.ClearEventLog();
  ASSERT_TRUE(Init());
  // Starts as true so that the false below must come from the query.
  bool ov = true;
  ASSERT_TRUE(host.Call([&] { ov = alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_OV, nullptr); }));
  EXPECT_FALSE(ov);
}

TEST_F(InitTest, HardwareEccAddsToTheSchemesOnChipState) {
  TestConfig().ecc_block = 2;
  host.SetValue("Bad block handling type", kTestSchemeId);
  host.SetValue("Hardware ECC", 1);
  CreateInit();
  // 0x0F has one bit for each of the four sockets. With the feature on, block 1 reports it
  // although the scheme names only block 2.
  EXPECT_EQ(alg->QueryExpOnChipECCState(1), 0x0F);
  EXPECT_EQ(alg->QueryExpOnChipECCState(2), 0x0F);
  host.SetValue("Hardware ECC", 0);
  ASSERT_TRUE(Init());
  EXPECT_EQ(alg->QueryExpOnChipECCState(1), 0);
  // With the feature off, the scheme's own answer for block 2 shows through, and block 1 has none.
  EXPECT_EQ(alg->QueryExpOnChipECCState(2), 1);
}

TEST_F(InitTest, SchemeHintsAreLogged) {
  // Asking for pre-programmed blocks also makes Initialize allocate m_preprog_deselected, which
  // starts as zeros.
  TestConfig().preprog = 3;
  TestConfig().disturb = true;
  host.SetValue("Bad block handling type", kTestSchemeId);
  CreateInit();
  EXPECT_TRUE(DebugHas("#3 blocks needs to be pre-programmed!\n"));
  EXPECT_TRUE(DebugHas(
      "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die supportted!\n"));
  ASSERT_NE(alg->m_preprog_deselected, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(alg->m_preprog_deselected[i], 0);
}

// ---- device-record variations ----

TEST_F(InitTest, DeviceFlagsShowInTheSetUp) {
  // The ready bit number sits from bit 20 up, and bit 23 is set with it: 1 << 5 = 0x20 replaces
  // the 0x40 that the plain record gives.
  parms.flags1 |= 1u << 23 | 5u << 20;  // ready bit 5
  // The code is not the delay itself; code 3 comes out as 350 microseconds.
  parms.flags2 |= 3u << 8;               // busy-poll delay code 3
  // Bit 12 and bit 2 account for the die translation and standard mode texts checked below.
  parms.flags3 |= 1u << 12 | 1u << 2;
  // 2048 + 62 = 2110, which leaves 2 when divided by 4, so the alignment warning appears. The page
  // size is only warned about, and Initialize still passes.
  params.spare_words = 62;  // a 2,110-byte page
  CreateInit();
  EXPECT_EQ(alg->m_ready_status, 0x20);
  EXPECT_TRUE(DebugHas("Ready Bit status is 0x20\n"));
  EXPECT_EQ(alg->m_uSdelayBusyPoll, 350u);
  EXPECT_TRUE(DebugHas("m_uSdelayBusyPoll = #350(uS)\n"));
  EXPECT_TRUE(DebugHas("SUBTRACT_STARTBLK for die block translate = true\n"));
  EXPECT_TRUE(DebugHas("Force ZEVII to use std mode\n"));
  EXPECT_TRUE(DebugHas("Warnning, pagesize = #2110B not 4bytes aligned!\n"));
}

TEST_F(InitTest, TwoDiesNeedADieTable) {
  // Bit 8 makes the device a two-die one. Create passes no die table, and Initialize refuses to go
  // on without the block ranges and pins.
  parms.flags3 |= 1u << 8;
  Create();
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "Error: No die info while die numbers > 1");
}

TEST_F(InitTest, TwoDiesFromTheDeviceFileRuleOutStreaming) {
  Engine(sim::FpgaPreset::kOrvaneF117);
  parms.flags3 |= 1u << 8;
  // Equal die IDs and pins are accepted; only the block ranges differ.
  NandDieInfo dies[2] = {{0xD1, 8, 0, 511, {}}, {0xD1, 8, 512, 1023, {}}};
  alg = StdNand::CreateObj(&parms, pins, &_sects, &params, nullptr, dies, 0, 0, 0, 0, 0, false);
  ASSERT_NE(alg, nullptr);
  ASSERT_TRUE(host.Call([&] { alg->ProgApiPtrSet(&host); }));
  ASSERT_TRUE(Init()) << Error();
  // The object points at the caller's table itself and makes no copy.
  EXPECT_EQ(alg->m_die_info_p, dies);
  EXPECT_TRUE(DebugHas("StdNand::Initialize DieNumber = #2\n"));
  EXPECT_TRUE(LogHas("Disable OV as Multi-Dies not supported yet\n"));
}

TEST_F(InitTest, AddressStyleBeyondSevenOnAnAcceleratedEngine) {
  Engine(sim::FpgaPreset::kAcceleratedF116);
  // The styles in use run from 0 to 7. An accelerated engine needs the number of address bytes for
  // its sequencer, and style 8 has none.
  params.ale_style = 8;
  Create();
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "m_AleStyle invalid");
}

TEST_F(InitTest, AddressBytesByStyle) {
  Create();
  // Pairs of style and address bytes. The count does not simply grow with the style: 3 takes five
  // bytes while 4 takes four.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 3}, {1, 4}, {2, 4}, {4, 4}, {3, 5}, {5, 5}, {6, 5}, {7, 5}};
  for (auto [style, bytes] : cases) {
    // Written straight into the object, so Create is enough and no Init is needed between the
    // styles.
    alg->m_AleStyle = style;
    // Zeroed for each style, so no value can be left over from the one before.
    NAND_API_PARMS p{};
    alg->InitAPIParams(&p);
    EXPECT_EQ(p.num_addr_bytes, bytes) << "style " << style;
    EXPECT_EQ(p.page_size, 2112u);
    EXPECT_EQ(p.data_width, 8u);
    EXPECT_EQ(p.two_byte_read_cmd, 1);
  }
}

// 16-bit small-page devices: the built-in mark map follows "BB: mark position" and "BB: mark mask".
class SmallPage16 : public InitTest {
 protected:
  // Widths are in words: 256 words of 16 bits are 512 main bytes, and 8 words are 16 spare bytes.
  void SetUp() override {
    InitTest::SetUp();
    parms.data_width = 16;
    params.main_words = 256;
    params.spare_words = 8;
  }
  // Returns a copy of the static map, so a test compares the state after Init and not a view that
  // could still change.
  std::vector<unsigned short> Map() const {
    return {std::begin(StdNand::default_BBmark_16bitsmallpage), std::end(StdNand::default_BBmark_16bitsmallpage)};
  }
};

// Rewriting leaves a single mark: the other entries become 0, the chosen position gets code 2, and
// the last entry closes the map.
TEST_F(SmallPage16, MarkPositionRewritesTheMap) {
  host.SetValue("BB: mark position", 3);
  CreateInit();
  // 32 positions plus one entry for the end code 15.
  std::vector<unsigned short> expected(33, 0);
  expected[3] = 2;
  expected[32] = 15;
  EXPECT_EQ(Map(), expected);
}

TEST_F(SmallPage16, MarkMaskChangesTheCodes) {
  host.SetValue("BB: mark mask", 0x00FF);
  CreateInit();
  EXPECT_EQ(alg->m_BBMarkCompMask, 0x00FF);
  EXPECT_EQ(Map()[0], 6) << "code 2 compares the high byte under mask 0x00FF";
  // Only the compare code changes. The map keeps its built-in length and still ends at entry 6.
  EXPECT_EQ(Map()[6], 15);
}

// A mask of all ones narrows nothing, so it is not stored: the field stays 0 and the code stays 2.
TEST_F(SmallPage16, MarkMaskAllOnesLeavesTheMask) {
  host.SetValue("BB: mark mask", 0xFFFF);
  CreateInit();
  EXPECT_EQ(alg->m_BBMarkCompMask, 0);
  EXPECT_EQ(Map()[0], 2);
}

TEST_F(SmallPage16, MarkPositionAtTheEndCodeIsRefused) {
  // The spare area is made larger so that position 32 is below it. Otherwise the feature would be
  // ignored for the spare size and the map's own limit would not be reached.
  params.spare_words = 64;
  host.SetValue("BB: mark position", 32);
  Create();
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "BB: mark position = 32 beyond the bad block mark map");
  // The position is checked before anything is written. Entry 32 holds the end code, and a mark
  // there would leave the map without an end.
  EXPECT_EQ(Map()[0], 2) << "the map is left as it was";
}

// ---- buffers ----

struct RefusalCase {
  // Counted from the RefuseAllocs call, in the order Initialize asks for its buffers.
  std::size_t granted;  // host buffers granted before the refusal
  const char* message;
};

class BufferRefusal : public InitTest, public ::testing::WithParamInterface<RefusalCase> {};

// Create comes before the refusal is armed, so buffers it may take do not shift the count. Exactly
// one request is refused.
TEST_P(BufferRefusal, NamesTheBuffer) {
  Create();
  host.RefuseAllocs(GetParam().granted, 1);
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), GetParam().message);
}

// The rows fix the allocation order: the two maps, the mark page, then the two free-page arrays. A
// buffer added among them moves the numbers of those that follow.
INSTANTIATE_TEST_SUITE_P(Initialize, BufferRefusal,
                         ::testing::Values(RefusalCase{0, "No enough memory m_PrimaryBadBlockInfo_p"},
                                           RefusalCase{1, "No enough memory m_SecondaryBadBlockInfo_p"},
                                           RefusalCase{2, "No enough memory m_page_buf"},
                                           RefusalCase{3, "No enough space for m_pPageFreeStatus"},
                                           RefusalCase{4, "No enough space for m_pBlockLastFreeSpaceBgnPage"}));

// A second Initialize must reuse what the first one built, or the pool count and the outstanding
// buffers would grow with each run. The contents are different: free-page state describes the
// previous image and has to be wiped.
TEST_F(InitTest, SecondInitializeKeepsObjectsAndBuffersAndClearsTheFreePageState) {
  CreateInit();
  NANDHardwareAPI* engine = alg->m_hw_api_p;
  BadBlockMgr* scheme = alg->m_bb_mgr_p;
  const std::size_t bufs = host.OutstandingBufs();
  // What a previous image left behind.
  alg->m_pPageFreeStatus[10] = 0x5A;
  alg->m_pBlockLastFreeSpaceBgnPage[7] = 12;
  // A static member, so it would outlast even the object unless Initialize resets it.
  StdNand::s_free_scan_block = 9;
  host.SetValue("BB: max allowed", 25);
  ASSERT_TRUE(Init()) << Error();
  EXPECT_EQ(alg->m_hw_api_p, engine);
  EXPECT_EQ(alg->m_bb_mgr_p, scheme);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 3u);
  EXPECT_EQ(host.OutstandingBufs(), bufs);
  EXPECT_EQ(alg->m_BlkBadMax, 25u) << "features are read again";
  EXPECT_EQ(alg->m_pPageFreeStatus[10], 0);
  EXPECT_EQ(alg->m_pBlockLastFreeSpaceBgnPage[7], 0xFFFF);
  EXPECT_EQ(StdNand::s_free_scan_block, 0u);
}

TEST_F(InitTest, DestructionGivesEveryBufferBack) {
  // Adds the pre-programming buffer, which exists only when the scheme asks for such blocks, to
  // those the destructor must return.
  TestConfig().preprog = 2;
  host.SetValue("Bad block handling type", kTestSchemeId);
  CreateInit();
  EXPECT_GT(host.OutstandingBufs(), 0u);
  Destroy();
  EXPECT_EQ(host.OutstandingBufs(), 0u) << host.LeakReport();
  // Algorithm, engine and scheme held the three pool entries, and all of them must be gone.
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u);
  EXPECT_TRUE(DebugHas("StdNand dtor\n"));
}

// An error raised inside a destructor must not leave it, or the remaining buffers would stay
// allocated and the scheme and engine with them.
TEST_F(InitTest, DestructionGoesOnWhenTheEngineRaisesWhileRestoringItsDefaults) {
  TestConfig().preprog = 2;
  host.SetValue("Bad block handling type", kTestSchemeId);
  CreateInit();
  // The board type is lost: the engine's restore of the access wait states raises through the
  // host while the algorithm is being destroyed.
  theLM_Phapi.m_board_type = 0;
  VNAlgorithm* v = alg;
  // Cleared before the call so that the fixture no longer holds a pointer to the object being
  // destroyed here.
  alg = nullptr;
  // True means that no raise reached host.Call. The host still recorded it, which the next checks
  // use to show that the error did happen.
  EXPECT_TRUE(host.Call([&] { VNAlgorithm::AlgorithmDestruct(v); })) << "the raise ends in the destructor";
  ASSERT_TRUE(host.LastRaise().has_value());
  EXPECT_EQ(host.LastRaise()->message, "unknown Controller Board type");
  EXPECT_EQ(host.OutstandingBufs(), 0u) << host.LeakReport();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u) << "algorithm, engine and scheme buffers are back";
}

TEST_F(InitTest, SmallMembers) {
  CreateInit();
  // The count is rounded up: 2112 / 512 is a little over 4, so 5, while 512 fits exactly in 1.
  EXPECT_EQ(StdNand::GetNum512bPages(2112), 5);
  EXPECT_EQ(StdNand::GetNum512bPages(512), 1);
  // Starts as a non-null pointer, so the null found afterwards must have been written by the
  // query.
  void* out = &out;
  bool yes = false;
  ASSERT_TRUE(host.Call([&] { yes = alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out); }));
  EXPECT_TRUE(yes);
  EXPECT_EQ(out, nullptr);
  ASSERT_TRUE(host.Call([&] { yes = alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E(1), nullptr); }));
  EXPECT_FALSE(yes);
  int r = -1;
  ASSERT_TRUE(host.Call([&] { r = alg->Protect(); }));
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(DebugHas("StdNand::Protect()\n"));
  alg->SetChipECC(0x12);
  EXPECT_EQ(alg->m_chip_ecc, 0x12);
}

// The answer depends on the hardware object, which does not exist until Initialize has run. The
// query therefore raises instead of answering no, with code 552 and no message.
TEST_F(InitTest, StreamingQueryWithoutEngineRaises) {
  Create();
  EXPECT_FALSE(host.Call([&] { alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_OV, nullptr); }));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_FALSE(host.JobError()->has_message);
}

}  // namespace
}  // namespace stdnand_test
