// Power-up on four sockets: supplies and pins in order, reset, safety ID loop, the bad-block
// scans (factory marks, the page-check and table styles of a scheme), the scheme's report;
// the host's ID check; power-down with its consistency check.
#include <string>
#include <utility>
#include <vector>

#include "stdnand/stdnand_fixture.h"
#include "stdnand/test_schemes.h"

namespace stdnand_test {
namespace {

using host::FailRecord;
using host::HostCall;

class PowerTest : public StdNandTest {
 protected:
  void SetUp() override {
    StdNandTest::SetUp();
    TestConfigReset();
    host.SetValue("Bad block handling type", kTestSchemeId);
  }
  using Reports = std::vector<std::pair<unsigned short, std::uint32_t>>;
  // Writes spare byte `column - 2048` of a page on DUT n as `value`, the rest erased.
  void SpareByte(int dut, std::uint32_t block, std::uint32_t page, std::uint32_t column, std::uint8_t value) {
    std::vector<std::uint8_t> p(sim::kNandPageBytes, 0xFF);
    p[column] = value;
    dev[dut - 1]->PageWrite(block, page, p.data());
  }
};

TEST_F(PowerTest, FourSocketsWithDifferentFactoryBadBlocks) {
  FactoryBad(1, 17);
  FactoryBad(1, 300);
  FactoryBad(2, 5);
  FactoryBad(3, 9, 2);  // mark in page 1 only
  FactoryBad(4, 5);
  FactoryBad(4, 1000);
  FactoryBad(4, 2);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty());

  // The scheme hears of each bad block once, in ascending order, with the sockets it is bad on.
  EXPECT_EQ(TestConfig().reported,
            (Reports{{0x8, 2}, {0xA, 5}, {0x4, 9}, {0x1, 17}, {0x1, 300}, {0x8, 1000}}));
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[9], 0x4);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[5], 0xA);
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[6], 0x0);
  EXPECT_TRUE(DebugHas("StdNand::BadBlockMemUpdate(): read 0x0 on blk 9, page 1 on DUT3\n")) << Debug();
  EXPECT_FALSE(DebugHas("read 0x0 on blk 9, page 0 on DUT3"));

  // The per-socket report lines (host socket 5 - DUT).
  EXPECT_TRUE(LogHas("Skt4 bad blocks= < 2> 17, 300,"));
  EXPECT_TRUE(LogHas("Skt3 bad blocks= < 1> 5,"));
  EXPECT_TRUE(LogHas("Skt2 bad blocks= < 1> 9,"));
  EXPECT_TRUE(LogHas("Skt1 bad blocks= < 3> 2, 5, 1000,"));
  EXPECT_EQ(host.CallsOf({"BBScanStateSet"}),
            (std::vector<HostCall>{{"BBScanStateSet", {0}}, {"BBScanStateSet", {1}}}));
  EXPECT_EQ(alg->m_first_op_flags, 0xFF);
  EXPECT_EQ(alg->m_ov_stream_pos, ~std::uint64_t{0});
  EXPECT_EQ(host.ActiveDuts(), 0xFu);
}

TEST_F(PowerTest, FactoryMarkReadAsTheDeviceSeesIt) {
  CreateInit();
  LogAll(true);
  ASSERT_TRUE(PowerUp()) << Error();
  const std::string c = Cycles(1);
  // Reset, then the safety ID loop (256 rounds, no extra IDs), then per block the ID check and
  // the two mark pages at column 2,048.
  const std::string reset = "CFF C70 R C70 R C00 A00 A00 A00 A00 C70 R C00";
  ASSERT_EQ(c.rfind(reset + " C90 A00 R C90 A00 R", 0), 0u) << c.substr(0, 200);
  const std::string block1 =
      "C90 A00 R C00 A00 A08 A40 A00 C30 C70 R C00 R C00 A00 A08 A41 A00 C30 C70 R C00 R C90";
  EXPECT_NE(c.find(block1), std::string::npos) << "block 1's mark pages (rows 0x40 and 0x41)";
  std::size_t id_rounds = 0;
  for (std::size_t at = c.find("C90 A00 R"); at != std::string::npos; at = c.find("C90 A00 R", at + 1)) ++id_rounds;
  EXPECT_EQ(id_rounds, 256u + 1024u) << "the safety loop and one check per block";
}

TEST_F(PowerTest, SuppliesAndPinsFollowTheOrder) {
  struct Case {
    bool third_first;
    std::vector<HostCall> supplies;
  };
  const Case cases[] = {
      {false,
       {{"Supply1LevelSet", {330, 0}}, {"Supply3LevelSet", {300, 0}}, {"Supply2LevelSet", {800, 1}}}},
      {true, {{"Supply3LevelSet", {300, 0}}, {"Supply1LevelSet", {330, 0}}, {"Supply2LevelSet", {800, 1}}}},
  };
  for (const Case& k : cases) {
    Destroy();
    host.ClearCalls();
    parms.flags3 = k.third_first ? 0x80000000u : 0;
    CreateInit();
    host.ClearCalls();
    LogAll(true);
    ASSERT_TRUE(PowerUp()) << Error();
    const auto calls =
        host.CallsOf({"Supply1LevelSet", "Supply2LevelSet", "Supply3LevelSet", "PinLevelSet", "DeviceActiveSet"});
    ASSERT_GE(calls.size(), 11u);
    // SE low, WP# low, pin 179 low, CE high; the supplies, applied by the last call; WP# high,
    // pin 179 low, CE high, and only then the devices are active.
    std::vector<HostCall> expected = {{"PinLevelSet", {169, 0, 0, 0}},
                                      {"PinLevelSet", {12, 0, 0, 0}},
                                      {"PinLevelSet", {179, 0, 0, 0}},
                                      {"PinLevelSet", {8, 1, 0, 0}}};
    expected.insert(expected.end(), k.supplies.begin(), k.supplies.end());
    expected.insert(expected.end(), {{"PinLevelSet", {12, 1, 0, 0}},
                                     {"PinLevelSet", {179, 0, 0, 0}},
                                     {"PinLevelSet", {8, 1, 0, 0}},
                                     {"DeviceActiveSet", {1}}});
    EXPECT_EQ(std::vector<HostCall>(calls.begin(), calls.begin() + 11), expected);
    // The device saw nothing before it was powered and active: its first cycle is the reset.
    ASSERT_FALSE(dev[0]->Log().empty());
    EXPECT_EQ(dev[0]->Log()[0], (sim::NandLogEntry{sim::NandCycle::kCommand, 0xFF}));
  }

  // Power-down: CE high, WP# low, devices inactive, then the supplies off, applied last.
  host.ClearCalls();
  ASSERT_TRUE(PowerDown()) << Error();
  const auto down =
      host.CallsOf({"Supply1LevelSet", "Supply2LevelSet", "Supply3LevelSet", "PinLevelSet", "DeviceActiveSet"});
  ASSERT_GE(down.size(), 6u);
  EXPECT_EQ(std::vector<HostCall>(down.end() - 6, down.end()),
            (std::vector<HostCall>{{"PinLevelSet", {8, 1, 0, 0}},
                                   {"PinLevelSet", {12, 0, 0, 0}},
                                   {"DeviceActiveSet", {0}},
                                   {"Supply1LevelSet", {0, 0}},
                                   {"Supply2LevelSet", {0, 0}},
                                   {"Supply3LevelSet", {0, 1}}}));
  EXPECT_EQ(sim::Board().supply[0], 0u);
}

TEST_F(PowerTest, TooManyBadBlocksFailThatSocketAlone) {
  for (std::uint32_t b = 0; b < 21; ++b) FactoryBad(2, 100 + b);
  FactoryBad(3, 7);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_TRUE(LogHas("To many bad blocks on Skt3, need:22 blocks"));
  EXPECT_EQ(host.FailReports(), (std::vector<FailRecord>{{6, 0x2, 0, 1}}));
  EXPECT_EQ(host.ActiveDuts(), 0xDu);
  EXPECT_EQ(alg->m_bb_mgr_p->m_bb_listed[1], 20u);
  EXPECT_EQ(alg->m_bb_mgr_p->m_bb_listed[2], 1u);

  // When the host ends the operation on that failure, power-up fails.
  Destroy();
  host.SetActiveDuts(0xF);
  host.ClearFailReports();
  host.SetFailPolicy(host::FailPolicy::Stop);
  CreateInit();
  EXPECT_FALSE(PowerUp());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
}

TEST_F(PowerTest, WrongIdFailsTheSocketWithAddressAndValue) {
  struct Case {
    int dut;
    std::vector<std::uint8_t> id;
    FailRecord report;
    const char* line;
  };
  const Case cases[] = {
      {3, {0x98, 0xD3}, {0, 0x4, 1, 0xD1}, "StdNand::IDCheckLoop(): failed on socket(s): 2, "},
      {1, {0xEC, 0xD1}, {0, 0x1, 0, 0x98}, "StdNand::IDCheckLoop(): failed on socket(s): 4, "},
  };
  for (const Case& c : cases) {
    Destroy();
    for (auto& d : dev) d->IdSet({0x98, 0xD1});
    dev[c.dut - 1]->IdSet(c.id);
    host.SetActiveDuts(0xF);
    host.ClearFailReports();
    host.ClearEventLog();
    CreateInit();
    ASSERT_TRUE(PowerUp()) << Error();
    EXPECT_EQ(host.FailReports(), (std::vector<FailRecord>{c.report}));
    EXPECT_EQ(LogCount(c.line), 1) << "the socket is out after the first round";
    EXPECT_EQ(host.ActiveDuts(), 0xFu & ~(1u << (c.dut - 1)));
  }
}

TEST_F(PowerTest, IdCheckReadsTheExtraIdsTheSafetyLoopLeavesOut) {
  for (auto& d : dev) d->IdSet({0x98, 0xD1, 0x90, 0x26});
  dev[1]->IdSet({0x98, 0xD1, 0x90, 0x27});
  host.SetValue("extra ID: check extra IDs", 2);
  host.SetValue("extra ID: 1th ID value", 0x90);
  host.SetValue("extra ID: 2th ID value", 0x26);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_TRUE(host.FailReports().empty()) << "no extra IDs at power-up";
  int ok = -1;
  ASSERT_TRUE(host.Call([&] { ok = alg->IDCheck(); }));
  EXPECT_EQ(ok, 1) << "the host let the others go on";
  EXPECT_EQ(host.FailReports(), (std::vector<FailRecord>{{0, 0x2, 0xED01, 0x26}}));
  EXPECT_TRUE(DebugHas("StdNand::IDCheck()\n"));
  host.SetFailPolicy(host::FailPolicy::Stop);
  dev[2]->IdSet({0x98, 0xD5});
  ASSERT_TRUE(host.Call([&] { ok = alg->IDCheck(); }));
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(host.FailReports().back(), (FailRecord{0, 0x4, 1, 0xD1}));
}

TEST_F(PowerTest, MarkReadThatTimesOutIsReportedWithItsAddress) {
  struct Case {
    host::FailPolicy policy;
    bool ok;
  };
  for (const Case& c : {Case{host::FailPolicy::GoOn, true}, Case{host::FailPolicy::Stop, false}}) {
    Destroy();
    host.SetActiveDuts(0xF);
    host.ClearFailReports();
    host.SetFailPolicy(c.policy);
    dev[3]->StuckBusySet(sim::NandOp::kRead, true);
    CreateInit();
    EXPECT_EQ(PowerUp(), c.ok) << Error();
    ASSERT_FALSE(host.FailReports().empty());
    EXPECT_EQ(host.FailReports()[0], (FailRecord{6, 0x8, 0x800, 0})) << "block 0, page 0, column 2,048";
    EXPECT_EQ(host.ActiveDuts() & 0x8, 0u);
    EXPECT_EQ(host.CallsOf({"BBScanStateSet"}).back(), (HostCall{"BBScanStateSet", {1}}));
    if (!c.ok) {
      EXPECT_EQ(ErrorCode(), 553u);
      EXPECT_EQ(ErrorMessage(), "Unknown error calling BadBlockMemUpdate");
    }
  }
}

TEST_F(PowerTest, SafetyIdLoopCanBeSwitchedOff) {
  host.SetValue("forcely close safety ID check", 1);
  CreateInit();
  LogAll(true);
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_EQ(Cycles(1).find("C90"), std::string::npos) << "neither the loop nor the per-block checks";
}

TEST_F(PowerTest, PageCheckSchemeDrivesTheScan) {
  TestConfig().style = BBMARK_PAGECHECK;
  TestConfig().pc_blocks = 8;
  TestConfig().pc_page = 5;
  host.SetValue("bad block detection", 1);
  SpareByte(2, 3, 5, 2048, 0x00);
  SpareByte(4, 6, 5, 2048, 0x3C);
  FactoryBad(1, 9);  // a factory mark the scheme's pages do not see
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_EQ(TestConfig().pc_checked, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(TestConfig().reported, (Reports{{0x2, 3}, {0x8, 6}}));
  EXPECT_TRUE(DebugHas("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n"));
}

TEST_F(PowerTest, PageCheckSchemeEndsTheWalk) {
  TestConfig().style = BBMARK_PAGECHECK;
  TestConfig().pc_end_block = 4;
  host.SetValue("bad block detection", 1);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_EQ(TestConfig().pc_checked, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(PowerTest, SchemeStyleWithoutResult) {
  struct Case {
    std::uint32_t detection;
    bool ok;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    Destroy();
    TestConfigReset();
    TestConfig().style = BBMARK_PAGECHECK;
    TestConfig().info_result = false;
    host.SetValue("bad block detection", c.detection);
    host.SetActiveDuts(0xF);
    host.ClearFailReports();
    host.ClearEventLog();
    FactoryBad(1, 9);
    CreateInit();
    EXPECT_EQ(PowerUp(), c.ok) << Error();
    if (c.ok) {
      // Falls back to the factory marks.
      EXPECT_TRUE(LogHas("Use BBMARK_DEFAULT BB mark style As error met\n"));
      EXPECT_EQ(TestConfig().reported, (Reports{{0x1, 9}}));
    } else {
      EXPECT_TRUE(LogHas("BB mark style As error met\n"));
      EXPECT_EQ(host.FailReports(), (std::vector<FailRecord>{{7, 0xF, 0, 0}}));
      EXPECT_EQ(ErrorMessage(), "Unknown error calling BadBlockMemUpdate");
    }
  }
}

TEST_F(PowerTest, TableSchemeReadsItsTablePages) {
  TestConfig().style = BBMARK_TABLE;
  host.SetValue("bad block detection", 1);
  std::vector<std::uint8_t> table(sim::kNandPageBytes, 0xFF);
  table[0] = 2;  // blocks 7 and 300
  table[1] = 0x00;
  table[2] = 0x07;
  table[3] = 0x01;
  table[4] = 0x2C;
  dev[0]->PageWrite(1023, 0, table.data());
  table[0] = 1;  // block 1000
  table[1] = 0x03;
  table[2] = 0xE8;
  dev[2]->PageWrite(1023, 0, table.data());
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x1, 7}, {0x1, 300}, {0x4, 1000}}));
  // Each bus word is kept as a 16-bit entry, high byte first: the x8 bus leaves the high byte
  // undefined, and the table bytes are the low bytes.
  EXPECT_EQ(TestConfig().tbl_raw[0], (std::vector<std::uint8_t>{0xA5, 0x02, 0xA5, 0x00, 0xA5, 0x07, 0xA5, 0x01}));
  EXPECT_EQ(TestConfig().tbl_bytes[0], (std::vector<std::uint8_t>{0x02, 0x00, 0x07, 0x01, 0x2C, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(TestConfig().tbl_bytes[1][0], 0xFF);
}

TEST_F(PowerTest, TablePageOutsideTheDeviceIsRefused) {
  TestConfig().style = BBMARK_TABLE;
  TestConfig().tbl_block = 1024;
  host.SetValue("bad block detection", 1);
  CreateInit();
  EXPECT_FALSE(PowerUp());
  EXPECT_EQ(ErrorCode(), 40u);
  EXPECT_EQ(ErrorMessage(), "BBMARK_TABLE page index 0: block 1024, page 0 out of range");
}

TEST_F(PowerTest, PowerDownFindsAMarkThatAppearedDuringTheJob) {
  FactoryBad(3, 12);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  SpareByte(2, 40, 0, 2048, 0x00);  // DUT 2 marks block 40 during the job
  host.ClearFailReports();
  ASSERT_TRUE(PowerDown()) << Error();
  EXPECT_TRUE(LogHas("Inconsistent Bad Block Info: Block 40 was 0x0, now it's 0x2\n"));
  EXPECT_FALSE(LogHas("Inconsistent Bad Block Info: Block 12 was 0x4, now it's 0x4\n"));
  EXPECT_EQ(host.FailReports(), (std::vector<FailRecord>{{6, 0x2, 0, 0}}));
  EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[12], 0) << "maps cleared";
  EXPECT_EQ(alg->m_SecondaryBadBlockInfo_p[40], 0);
  EXPECT_EQ(TestConfig().cleanups, 1);
  EXPECT_TRUE(DebugHas("StdNand::PowerDown()\n"));
}

TEST_F(PowerTest, PowerDownCheckSkipped) {
  struct Case {
    const char* name;
    bool image_check_off;
    bool abort;
  };
  for (const Case& c : {Case{"image check off", true, false}, Case{"abort", false, true}}) {
    Destroy();
    dev[1]->EraseAll();
    host.ClearFeature("Check BB Marker In DataFile");
    if (c.image_check_off) host.SetValue("Check BB Marker In DataFile", 0);
    CreateInit();
    ASSERT_TRUE(PowerUp()) << Error();
    SpareByte(2, 40, 0, 2048, 0x00);
    host.ClearFailReports();
    host.ClearEventLog();
    if (c.abort) host.AbortAfterPolls(0);
    ASSERT_TRUE(PowerDown()) << Error();
    host.AbortAfterPolls(-1);
    EXPECT_TRUE(LogStarting("Inconsistent").empty()) << c.name;
    EXPECT_TRUE(host.FailReports().empty()) << c.name;
  }
}

TEST_F(PowerTest, PowerDownWritesTheBitErrorLinesWhenAsked) {
  host.SetValue("Debug Messages in Eventlog", 1);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  alg->m_bit_err_histogram[1][0] = 3;
  alg->m_bit_err_histogram[1][3] = 12;
  ASSERT_TRUE(PowerDown()) << Error();
  EXPECT_EQ(LogStarting("BitErrors"), (std::vector<std::string>{"BitErrors Skt4-> 1:000 2:000 3:000 4:000\n",
                                                                "BitErrors Skt3-> 1:003 2:000 3:000 4:012\n",
                                                                "BitErrors Skt2-> 1:000 2:000 3:000 4:000\n",
                                                                "BitErrors Skt1-> 1:000 2:000 3:000 4:000\n"}));
}

TEST_F(PowerTest, SecondPowerUpStartsFresh) {
  FactoryBad(1, 17);
  CreateInit();
  ASSERT_TRUE(PowerUp()) << Error();
  ASSERT_TRUE(PowerDown()) << Error();
  TestConfig().reported.clear();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_EQ(TestConfig().reported, (Reports{{0x1, 17}}));
  EXPECT_EQ(host.OutstandingBufs(), 5u) << host.LeakReport();
}

}  // namespace
}  // namespace stdnand_test
