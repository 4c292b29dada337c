// The OTP area, on a device record that has one: this device has none, so the test builds the
// algorithm with a test description of two regions, and gives the simulated devices an OTP area
// with the record's entry commands and confirms. The regions' addresses are pages of block 1000;
// in OTP mode they reach the OTP area, and the array's block 1000 stays erased.
#include <optional>
#include <string>

#include "stdnand_ops/ops_fixture.h"

namespace ops_test {
namespace {

constexpr int kVerifyOp = AlgorithmTypes::VERIFY;
constexpr int kBlankOp = AlgorithmTypes::BLANKCHECK;
constexpr std::uint8_t kEntryCmd = 0x29;
constexpr std::uint32_t kRegionBytes = 512;
constexpr std::uint32_t kOtpBlock = 1000;

// Sectors 0-1023 are the blocks; sectors 1024 and 1025 are the two OTP regions of 512 bytes.
const DEVSECTORGROUPS kGroups[] = {
    {0, 1024, kBlockBytes},
    {std::uint64_t{1024} * kBlockBytes, 2, kRegionBytes},
    {0, 0, 0},
};
const NAND_OTP_Region kRegions[] = {
    {1024, kOtpBlock, 5, 0},
    {1025, kOtpBlock, 6, 16},
    {2000, kOtpBlock, 7, 0},  // a sector no group holds: used only where a test counts three regions
};

class OtpTest : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    otp = NAND_OTP_Info{2, 1, {kEntryCmd}, 0x3, 0x30, 0x10, kRegions};
    DeviceOtpSet();
    // The regions only: the operations' main paths have no block to work on.
    host.SelectAll(1, false);
    host.SetBlockSelected(1, 1024, true);
    host.SetBlockSelected(1, 1025, true);
  }

  // Every device's OTP area: one device region of 512 bytes for each of the three record
  // regions, entered by the record's commands (or by `entry` where a test gives its own), with
  // the record's confirms.
  void DeviceOtpSet(std::optional<std::vector<std::uint8_t>> entry = std::nullopt) {
    sim::NandOtpConfig c;
    c.entry = entry ? *entry : std::vector<std::uint8_t>(otp.entry_cmds, otp.entry_cmds + otp.entry_cmd_count);
    c.program_confirm = otp.prog_confirm_cmd;
    c.read_confirm = (otp.otp_flags & 1) != 0 ? std::optional<std::uint8_t>(otp.read_confirm_cmd) : std::nullopt;
    for (const NAND_OTP_Region& r : kRegions) c.regions.push_back({r.block * kPages + r.page, r.column, kRegionBytes});
    for (auto& d : dev) d->OtpSet(c);
  }
  // The array's block 1000 on every socket, as the OTP operations must leave it.
  ::testing::AssertionResult ArrayBlockErased() const {
    for (int n = 0; n < 4; ++n) {
      for (std::uint32_t p = 0; p < kPages; ++p)
        if (!dev[n]->PageErased(kOtpBlock, p))
          return ::testing::AssertionFailure() << "DUT " << n + 1 << " block " << kOtpBlock << " page " << p;
      if (dev[n]->StoredPages() != 0) return ::testing::AssertionFailure() << "DUT " << n + 1 << " array written";
    }
    return ::testing::AssertionSuccess();
  }
  std::vector<std::uint8_t> ImageRegion(const std::vector<std::uint8_t>& img, std::uint32_t region) const {
    const auto at = img.begin() + kBlockBytes + region * kRegionBytes;
    return {at, at + kRegionBytes};
  }

  bool StartOtp() {
    alg = StdNand::CreateObj(&parms, pins, const_cast<DEVSECTORGROUPS*>(kGroups), &params, &otp, nullptr, nullptr,
                             AlgorithmTypes::ALGO_TYPE_STDNAND, 0, 0, 0, 0, 0, false);
    if (alg == nullptr) return false;
    if (!host.Call([&] { alg->ProgApiPtrSet(&host); })) return false;
    if (!host.Call([&] { alg->Initialize(); })) return false;
    return host.Call([&] { result = alg->PowerUp(); }) && result == 0;
  }

  // A window over sectors 1023 to 1023 + count - 1 (block 1023 lies past the skip scheme's
  // blocks, so only the OTP regions are worked on); the regions' bytes follow the block.
  ImagePageInfo OtpWindow(std::vector<std::uint8_t>& buf, std::uint32_t count) {
    ImagePageInfo w{};
    w.beg_data_p = buf.data();
    w.end_data_p = buf.data() + buf.size() - 1;
    w.beg_sector = 1023;
    w.num_sectors = count;
    w.beg_addr = 1023 * kBlockBytes;
    w.beg_addr64 = std::uint64_t{1023} * kBlockBytes;
    return w;
  }
  std::vector<std::uint8_t> RegionImage() {
    std::vector<std::uint8_t> buf(kBlockBytes + 2 * kRegionBytes, 0xFF);
    for (std::uint32_t i = 0; i < 2 * kRegionBytes; ++i) buf[kBlockBytes + i] = static_cast<std::uint8_t>(i * 7 + 3);
    return buf;
  }
  std::vector<host::HostCall> Waits() const { return host.CallsOf({"DelayWait", "SettleWait"}); }

  NAND_OTP_Info otp{};
};

TEST_F(OtpTest, ProgramVerifyReadAndBlankCheckOfTheRegions) {
  ASSERT_TRUE(StartOtp()) << Error();
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(DebugHas("StdNand::BlankCheckOTP()\n"));
  EXPECT_TRUE(DebugHas("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"));

  auto img = RegionImage();
  LogAll(true);
  host.ClearCalls();
  ASSERT_TRUE(Program(OtpWindow(img, 3))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(DebugHas("StdNand::ProgramOTP() sector #0\n"));
  EXPECT_TRUE(DebugHas("StdNand::ProgramOTP() sector #1\n"));
  EXPECT_EQ(Commands(1, kEntryCmd), 2) << "the entry command before each region";
  EXPECT_EQ(Waits(), (std::vector<host::HostCall>{{"SettleWait", {5}}, {"SettleWait", {5}}}));
  for (int dut = 1; dut <= 4; ++dut) {
    EXPECT_EQ(dev[dut - 1]->OtpBytes(0), ImageRegion(img, 0)) << dut;
    EXPECT_EQ(dev[dut - 1]->OtpBytes(1), ImageRegion(img, 1)) << "region 1 starts at column 16";
    EXPECT_EQ(dev[dut - 1]->OtpBytes(2), std::vector<std::uint8_t>(kRegionBytes, 0xFF));
    EXPECT_FALSE(dev[dut - 1]->OtpMode()) << "the final reset leaves the OTP mode";
  }
  EXPECT_TRUE(ArrayBlockErased());

  ASSERT_TRUE(Verify(OtpWindow(img, 3))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(DebugHas("StdNand_MT29FOTP::VerifyOTP() sector #1\n"));
  EXPECT_TRUE(host.FailReports().empty());

  std::vector<std::uint8_t> back(img.size(), 0x5A);
  host.ClearCalls();
  ASSERT_TRUE(Read(OtpWindow(back, 3))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::equal(back.begin() + kBlockBytes, back.end(), img.begin() + kBlockBytes));
  EXPECT_EQ(Waits(), (std::vector<host::HostCall>{{"DelayWait", {50000}}, {"SettleWait", {5}}, {"SettleWait", {5}}}))
      << "the long wait before region 0 only";

  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0) << "the host lets the sockets go on";
  const auto fails = Fails(kBlankOp);
  ASSERT_FALSE(fails.empty());
  // The first byte of region 0 not 0xFF: (die block << 12 | page) + column + word index.
  std::uint32_t first = 0;
  while (img[kBlockBytes + first] == 0xFF) ++first;
  EXPECT_EQ(fails[0].address, (kOtpBlock << 12 | 5) + first);
  EXPECT_EQ(fails[0].mask & 0xF, 0xF);
  EXPECT_EQ(fails[0].value, 0xFFFF);
  EXPECT_TRUE(ArrayBlockErased());
}

// The record's entry commands and confirms are the ones the devices take: with them program,
// verify and read reach the OTP area; with an entry command the devices do not take, the same
// cycles land in the array's block 1000, which is what the erased block above rules out.
TEST_F(OtpTest, TheRecordsCommandsReachTheDevicesArea) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> entry;  // the record's
    std::uint8_t flags;
    std::optional<std::vector<std::uint8_t>> device_entry;  // the devices', where not the record's
    bool reached;
  };
  const Case cases[] = {
      {"one entry command", {kEntryCmd}, 0x3, std::nullopt, true},
      {"three entry commands", {0x29, 0x17, 0x04}, 0x3, std::nullopt, true},
      {"no read confirm", {kEntryCmd}, 0x2, std::nullopt, true},
      {"an entry command the devices do not take", {kEntryCmd}, 0x3, std::vector<std::uint8_t>{0x2A}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    otp.entry_cmd_count = static_cast<std::uint8_t>(c.entry.size());
    std::copy(c.entry.begin(), c.entry.end(), otp.entry_cmds);
    otp.otp_flags = c.flags;
    DeviceOtpSet(c.device_entry);
    ASSERT_TRUE(StartOtp()) << Error();
    auto img = RegionImage();
    LogAll(true);
    ASSERT_TRUE(Program(OtpWindow(img, 3))) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Commands(1, c.entry.back()), 2) << "the entry commands before each region";
    if (!c.reached) {
      EXPECT_EQ(dev[0]->OtpBytes(0), std::vector<std::uint8_t>(kRegionBytes, 0xFF));
      EXPECT_FALSE(dev[0]->PageErased(kOtpBlock, 5));
      continue;
    }
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(dev[n]->OtpBytes(0), ImageRegion(img, 0)) << n + 1;
      EXPECT_EQ(dev[n]->OtpBytes(1), ImageRegion(img, 1)) << n + 1;
    }
    EXPECT_TRUE(ArrayBlockErased());
    ASSERT_TRUE(Verify(OtpWindow(img, 3))) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(host.FailReports().empty());
    std::vector<std::uint8_t> back(img.size(), 0x5A);
    ASSERT_TRUE(Read(OtpWindow(back, 3))) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::equal(back.begin() + kBlockBytes, back.end(), img.begin() + kBlockBytes));
  }
}

TEST_F(OtpTest, AVerifyMismatchNamesTheRegionWord) {
  ASSERT_TRUE(StartOtp()) << Error();
  auto img = RegionImage();
  ASSERT_TRUE(Program(OtpWindow(img, 3))) << Error();
  auto bytes = dev[1]->OtpBytes(1);
  bytes[40] ^= 0x04;
  dev[1]->OtpWrite(1, bytes);
  ASSERT_TRUE(Verify(OtpWindow(img, 3))) << Error();
  EXPECT_EQ(result, 0);
  const auto fails = Fails(kVerifyOp);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].mask & 0xF, 0x2);
  EXPECT_EQ(fails[0].address, (kOtpBlock << 12 | 6) + 16 + 40);
  EXPECT_EQ(fails[0].value, img[kBlockBytes + kRegionBytes + 40]);
  host.SetFailPolicy(host::FailPolicy::Stop);
  host.SetActiveDuts(0xF);  // DUT 2 back in
  ASSERT_TRUE(Verify(OtpWindow(img, 3))) << Error();
  EXPECT_EQ(result, 11);
}

TEST_F(OtpTest, RegionsOutsideTheWindowOrSelectionAreLeftAlone) {
  ASSERT_TRUE(StartOtp()) << Error();
  auto img = RegionImage();
  ASSERT_TRUE(Program(OtpWindow(img, 2))) << Error();  // sectors 1023 and 1024: region 1 is outside
  const std::vector<std::uint8_t> erased(kRegionBytes, 0xFF);
  EXPECT_EQ(dev[0]->OtpBytes(0), ImageRegion(img, 0));
  EXPECT_EQ(dev[0]->OtpBytes(1), erased);
  host.SetBlockSelected(1, 1024, false);
  host.SetBlockSelected(1, 1025, false);
  std::vector<std::uint8_t> zeros(img.size(), 0x00);  // would clear every bit it reached
  ASSERT_TRUE(Program(OtpWindow(zeros, 3))) << Error();
  EXPECT_EQ(dev[0]->OtpBytes(0), ImageRegion(img, 0));
  EXPECT_EQ(dev[0]->OtpBytes(1), erased);
  EXPECT_TRUE(ArrayBlockErased());
}

TEST_F(OtpTest, ForcedBlankCheckTakesEveryRegionWhateverTheSelection) {
  const struct {
    bool forced;
    bool reported;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.forced);
    Restart();
    if (c.forced) host.SetValue("Force OTP Blank Check", 1);
    host.SelectAll(1, false);
    std::vector<std::uint8_t> region(kRegionBytes, 0xFF);
    region[3] = 0x00;
    dev[3]->OtpWrite(0, region);
    ASSERT_TRUE(StartOtp()) << Error();
    ASSERT_TRUE(BlankCheck()) << Error();
    EXPECT_EQ(!Fails(kBlankOp).empty(), c.reported);
  }
}

TEST_F(OtpTest, NoRegionsDoNothing) {
  otp.region_count = 0;
  ASSERT_TRUE(StartOtp()) << Error();
  LogAll(true);
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Commands(1, kEntryCmd), 0);
  EXPECT_TRUE(DebugHas("StdNand::BlankCheckOTP()\n"));
  EXPECT_TRUE(DebugHas("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"));
}

TEST_F(OtpTest, ARegionWithoutASectorGroupSendsItsCyclesButNoData) {
  otp.region_count = 3;
  host.SetValue("Force OTP Blank Check", 1);
  dev[0]->OtpWrite(2, std::vector<std::uint8_t>(kRegionBytes, 0x00));
  ASSERT_TRUE(StartOtp()) << Error();
  LogAll(true);
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Commands(1, kEntryCmd), 3);
  EXPECT_TRUE(host.FailReports().empty()) << "region 2 transfers nothing";
}

TEST_F(OtpTest, RegionDataOutsideTheWindowIsRefused) {
  ASSERT_TRUE(StartOtp()) << Error();
  auto img = RegionImage();
  img.resize(kBlockBytes + kRegionBytes + 100);  // region 1 would be read past the buffer
  std::vector<std::uint8_t> back(img.size(), 0x5A);
  EXPECT_FALSE(Read(OtpWindow(back, 3)));
  EXPECT_EQ(ErrorCode(), 40u);
  EXPECT_TRUE(std::all_of(back.begin() + kBlockBytes + kRegionBytes, back.end(), [](auto v) { return v == 0x5A; }));
}

}  // namespace
}  // namespace ops_test
