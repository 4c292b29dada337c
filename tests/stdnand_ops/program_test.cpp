// Program, verify and read of image windows on four sockets, on the software path (standard
// engine) and the sequencer path (accelerated engines).
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "stdnand_ops/ops_fixture.h"

namespace ops_test {
namespace {

using sim::FpgaPreset;

constexpr int kProgram = AlgorithmTypes::PROGRAM;
constexpr int kVerify = AlgorithmTypes::VERIFY;

std::string PresetName(const ::testing::TestParamInfo<FpgaPreset>& info) {
  switch (info.param) {
    case FpgaPreset::kStandard:
      return "Standard";
    case FpgaPreset::kAcceleratedF116:
      return "F116";
    case FpgaPreset::kAcceleratedF110:
      return "F110";
    default:
      return "Other";
  }
}

bool Sequencer(FpgaPreset p) { return p != FpgaPreset::kStandard; }

class PathTest : public OpsTest, public ::testing::WithParamInterface<FpgaPreset> {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Engine(GetParam());
  }
  // The page each device should hold for a skip layout of `img` (factory bad blocks keep their
  // marks: 0x00 at spare byte 0 of pages 0 and 1).
  std::vector<std::uint8_t> Expected(const BadBlocks& bad, int dut, const std::vector<std::uint8_t>& img,
                                     std::uint32_t phys, std::uint32_t page) const {
    std::vector<std::uint8_t> page_bytes(kPageBytes, 0xFF);
    const auto& b = bad[dut - 1];
    if (std::find(b.begin(), b.end(), phys) != b.end()) {
      if (page < 2) page_bytes[2048] = 0x00;
      return page_bytes;
    }
    const std::uint32_t blocks = static_cast<std::uint32_t>(img.size() / kBlockBytes);
    for (std::uint32_t l = 0; l < blocks; ++l)
      if (SkipPhys(b, l) == phys) return ImagePage(img, l, page);
    return page_bytes;
  }
  // Every page of DUT `dut` as the skip layout of `img` has it, read from the device's file.
  void ExpectDeviceFile(const BadBlocks& bad, int dut, const std::vector<std::uint8_t>& img) {
    const std::string path = ::testing::TempDir() + "stdnand_ops_dut" + std::to_string(dut) + "_" +
                             std::to_string(getpid()) + ".bin";
    std::string error;
    ASSERT_TRUE(dev[dut - 1]->Save(path, error)) << error;
    std::ifstream f(path, std::ios::binary);
    std::vector<std::uint8_t> page(kPageBytes);
    int wrong = 0;
    for (std::uint32_t b = 0; b < sim::kNandBlocks && wrong < 3; ++b) {
      for (std::uint32_t p = 0; p < kPages; ++p) {
        f.read(reinterpret_cast<char*>(page.data()), kPageBytes);
        ASSERT_TRUE(f.good());
        if (page != Expected(bad, dut, img, b, p)) {
          ADD_FAILURE() << "DUT " << dut << " block " << b << " page " << p << " differs from the layout";
          ++wrong;
        }
      }
    }
    f.close();
    std::remove(path.c_str());
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, PathTest,
                         ::testing::Values(FpgaPreset::kStandard, FpgaPreset::kAcceleratedF116,
                                           FpgaPreset::kAcceleratedF110),
                         PresetName);

// A 2 MiB image through the skip scheme onto four sockets with different bad blocks: the device
// files hold the skip layout byte for byte, verify passes and every socket reads the image back.
TEST_P(PathTest, ImageOnFourSocketsFollowsTheSkipLayout) {
  const BadBlocks bad = {{{1, 7}, {5}, {}, {3, 4, 12}}};
  FactoryBad(bad);
  auto img = MakeImage(16, 7);
  host.SetImage(img);
  ASSERT_TRUE(Start()) << Error();

  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty()) << ::testing::PrintToString(host.FailReports());
  for (int dut = 1; dut <= 4; ++dut) ExpectDeviceFile(bad, dut, img);

  for (int dut : {1, 4}) {
    host.SetReadDut(dut);
    std::vector<std::uint8_t> back(img.size(), 0x5A);
    ASSERT_TRUE(Read(WindowOf(back))) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(back == img) << "read from DUT " << dut;
  }
  EXPECT_EQ(OpsConfig().notified, 0) << "the skip scheme is not the test scheme";
  EXPECT_EQ(host.LastCallLeftBufs(), 0u) << host.LeakReport();
}

// A program status failure on one socket names the page after the failing one (the status is
// collected before the next page goes out), the other sockets finish their image.
struct ProgFailCase {
  std::uint32_t block, page;           // logical block and page that fail on DUT 2
  std::uint32_t std_addr, seq_addr;    // address reported on the software and sequencer paths
};

TEST_P(PathTest, ProgramFailureOnOneSocketIsReportedAndTheOthersFinish) {
  const ProgFailCase cases[] = {
      {2, 5, 2u << 12 | 6, 2u << 12 | 6},
      {2, 63, 3u << 12 | 0, 2u << 12 | 64},  // a block's last page: at the next block, or after the block
      {3, 63, 0, 3u << 12 | 64},             // the last page of all: the final status check, address 0
  };
  auto img = MakeImage(4, 3);
  host.SetImage(img);
  for (const ProgFailCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " page " << c.page);
    Restart();
    Engine(GetParam());
    dev[1]->ProgramFailAdd(c.block, c.page);
    ASSERT_TRUE(Start()) << Error();
    ASSERT_TRUE(Program(WindowOf(img))) << Error();
    EXPECT_EQ(result, 0) << "the host lets the other sockets go on";
    const auto fails = Fails(kProgram);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask & 0xF, 0x2);
    EXPECT_EQ(fails[0].address, Sequencer(GetParam()) ? c.seq_addr : c.std_addr);
    EXPECT_EQ(fails[0].value, 0xC0);
    for (int dut : {1, 3, 4})
      for (std::uint32_t p : {0u, 63u}) EXPECT_EQ(DevPage(dut, 3, p), ImagePage(img, 3, p)) << "DUT " << dut;
  }
}

TEST_P(PathTest, ProgramFailureWithTheHostStoppingFails) {
  auto img = MakeImage(3, 3);
  dev[2]->ProgramFailAdd(1, 10);
  host.SetFailPolicy(host::FailPolicy::Stop);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 6);
  ASSERT_EQ(Fails(kProgram).size(), 1u);
  EXPECT_EQ(Fails(kProgram)[0].address, 1u << 12 | 11);
  EXPECT_TRUE(dev[0]->PageErased(2, 0)) << "the program ends at the failure";
}

// Bit flips within the page allowance pass; beyond it the socket fails with the messages.
struct FlipCase {
  const char* name;
  int allowed;         // "Error bits allowed in one page"; -1 not set
  std::uint8_t flips;  // bits flipped in byte 100 of logical block 1, page 10, on DUT 3
  bool fails;
};

TEST_P(PathTest, BitFlipsWithinTheAllowancePassAndBeyondItFail) {
  const FlipCase cases[] = {
      {"one bit, no allowance", -1, 0x01, true},
      {"two bits, allowance 2", 2, 0x03, false},
      {"three bits, allowance 2", 2, 0x07, true},
      {"four bits, allowance 4", 4, 0x0F, false},
  };
  auto img = MakeImage(2, 5);
  for (const FlipCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Engine(GetParam());
    if (c.allowed >= 0) host.SetValue("Error bits allowed in one page", static_cast<std::uint32_t>(c.allowed));
    host.SetValue("Debug Messages in Eventlog", 1);
    ASSERT_TRUE(Start()) << Error();
    ASSERT_TRUE(Program(WindowOf(img))) << Error();
    ASSERT_EQ(result, 0);
    dev[2]->BitFlipAdd(1, 10, 100, c.flips, false);
    ASSERT_TRUE(Verify(WindowOf(img))) << Error();
    EXPECT_EQ(result, 0) << "the host lets the other sockets go on";
    const auto fails = Fails(kVerify);
    const int bits = __builtin_popcount(c.flips);
    if (!c.fails) {
      EXPECT_TRUE(fails.empty());
      if (Sequencer(GetParam())) {
        // The page is counted in the histogram of its bit errors, shown at power-down.
        ASSERT_TRUE(PowerDown()) << Error();
        char line[64];
        std::snprintf(line, sizeof line, "BitErrors Skt2-> 1:000 2:%03d 3:000 4:%03d\n", bits == 2, bits == 4);
        EXPECT_TRUE(LogHas(line)) << line;
      }
      continue;
    }
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask & 0xF, 0x4);
    EXPECT_EQ(fails[0].address, 1u << 12 | 10);
    if (c.allowed > 0) {
      char line[128];
      std::snprintf(line, sizeof line, "Verify blk 1 page 10 - fail Skt2 (%d bit-errors) - PageErrorBitsAllowed %d\n",
                    bits, c.allowed);
      EXPECT_TRUE(LogHas(line)) << line;
      if (!Sequencer(GetParam())) {
        std::snprintf(line, sizeof line,
                      "Dut#2 found ErrorBits#%d till byte#100 (in one page), block=#1, page=#10\n", bits);
        EXPECT_TRUE(LogHas(line)) << line;
      }
    }
  }
}

TEST_P(PathTest, AbortBetweenBlocksReturnsOne) {
  auto img = MakeImage(4, 9);
  Scheme(kOpsSchemeId);
  ASSERT_TRUE(Start()) << Error();
  for (const char* op : {"program", "verify", "read"}) {
    SCOPED_TRACE(op);
    host.AbortAfterPolls(static_cast<long>(host.AbortPolls()) + 2);
    const std::string name = op;
    if (name == "program") {
      ASSERT_TRUE(Program(WindowOf(img))) << Error();
      EXPECT_TRUE(dev[0]->PageErased(3, 0)) << "blocks after the abort are not programmed";
    } else if (name == "verify") {
      ASSERT_TRUE(Verify(WindowOf(img))) << Error();
    } else {
      ASSERT_TRUE(Read(WindowOf(img))) << Error();
      EXPECT_EQ(OpsConfig().notified, 0) << "an aborted read does not notify the scheme";
    }
    EXPECT_EQ(result, 1);
    host.AbortAfterPolls(-1);
  }
}

// A socket the scheme leaves out of a block takes no part in it: nothing is written there, the
// verify passes, and a read from that socket leaves the destination as it was.
TEST_P(PathTest, SocketLeftOutOfABlockTakesNoPart) {
  Scheme(kOpsSchemeId);
  OpsConfig().none_block = 1;
  OpsConfig().none_mask = 0x2;  // DUT 2
  auto img = MakeImage(3, 11);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty());
  for (std::uint32_t p = 0; p < kPages; ++p) EXPECT_TRUE(dev[1]->PageErased(1, p)) << p;
  EXPECT_EQ(DevPage(2, 2, 0), ImagePage(img, 2, 0)) << "DUT 2 is back for the next block";
  EXPECT_EQ(DevPage(1, 1, 9), ImagePage(img, 1, 9));

  host.SetReadDut(2);
  std::vector<std::uint8_t> back(img.size(), 0x5A);
  ASSERT_TRUE(Read(WindowOf(back))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + kBlockBytes, img.begin()));
  EXPECT_TRUE(std::all_of(back.begin() + kBlockBytes, back.begin() + 2 * kBlockBytes, [](auto v) { return v == 0x5A; }));
  EXPECT_TRUE(std::equal(back.begin() + 2 * kBlockBytes, back.end(), img.begin() + 2 * kBlockBytes));
}

// One buffer per socket; a socket whose buffer is null sits the page out.
TEST_P(PathTest, PerSocketBuffersAndANullBufferLeaveThatSocketOut) {
  Scheme(kOpsSchemeId);
  OpsConfig().per_dut = true;
  OpsConfig().null_sockets[{1, 4}] = 0x4;  // DUT 3 has no data for block 1, page 4
  auto img = MakeImage(2, 13);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    for (std::uint32_t p : {0u, 4u, 63u}) {
      if (dut == 3 && p == 4) {
        EXPECT_TRUE(dev[2]->PageErased(1, 4));
        continue;
      }
      auto want = ImagePage(img, 1, p);
      want[0] = static_cast<std::uint8_t>(dut - 1);
      EXPECT_EQ(DevPage(dut, 1, p), want) << "DUT " << dut << " page " << p;
    }
  }
}

// A per-socket page is compared in every data bit: a device byte that differs from its socket's
// buffer fails that socket, whichever bit it is (the status polls of the read command leave only
// the ready bit in the compare until the page compare sets the data mask).
TEST_P(PathTest, PerSocketPageDifferingInAnyBitFailsVerify) {
  const struct {
    const char* name;
    int dut;
    std::uint32_t column;
    std::uint8_t flips;
  } cases[] = {
      {"bit 0 of a main byte", 1, 0, 0x01},
      {"bit 7 of a main byte", 2, 700, 0x80},
      {"bit 6, the ready bit", 3, 1500, 0x40},
      {"bit 3 of a spare byte", 4, 2100, 0x08},
  };
  auto img = MakeImage(2, 19);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Engine(GetParam());
    Scheme(kOpsSchemeId);
    OpsConfig().per_dut = true;
    ASSERT_TRUE(Start()) << Error();
    ASSERT_TRUE(Program(WindowOf(img))) << Error();
    ASSERT_EQ(result, 0);
    dev[c.dut - 1]->BitFlipAdd(1, 9, c.column, c.flips, false);
    ASSERT_TRUE(Verify(WindowOf(img))) << Error();
    EXPECT_EQ(result, 0) << "the host lets the other sockets go on";
    const auto fails = Fails(kVerify);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].mask & 0xF, 1u << (c.dut - 1));
    EXPECT_EQ(fails[0].address, 1u << 12 | 9);
  }
}

// The sequencer's compare result of a block's last page is collected once: the next block does
// not report it again.
TEST_P(PathTest, AMismatchOnALastPageIsReportedOnce) {
  auto img = MakeImage(2, 17);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  dev[1]->BitFlipAdd(0, 63, 7, 0x10, false);
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  const auto fails = Fails(kVerify);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].mask & 0xF, 0x2);
  EXPECT_EQ(fails[0].address, 63u);
}

TEST_P(PathTest, ImageCarryingABadBlockMarkIsRefused) {
  auto img = MakeImage(4, 19);
  img[3 * kBlockBytes + 2048] = 0x00;  // spare byte 0 of block 3, page 0
  ASSERT_TRUE(Start()) << Error();
  EXPECT_FALSE(Program(WindowOf(img)));
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(),
            "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
  EXPECT_TRUE(LogHas("Datafile has invalid bad block mark: blk=3, page=0\n"));
}

TEST_P(PathTest, ImageMarksAreNotCheckedWhenTheJobSaysSo) {
  auto img = MakeImage(2, 19);
  img[1 * kBlockBytes + kPageBytes + 2048] = 0x00;  // block 1, page 1
  host.SetValue("Check BB Marker In DataFile", 0);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(DevPage(1, 1, 1), ImagePage(img, 1, 1));
}

TEST_P(PathTest, PagesWithoutDataAreNeitherProgrammedNorVerified) {
  Scheme(kOpsSchemeId);
  OpsConfig().null_pages = {{0, 3}, {1, 0}};
  auto img = MakeImage(2, 23);
  ASSERT_TRUE(Start()) << Error();
  LogAll(true);
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(dev[3]->PageErased(0, 3));
  EXPECT_TRUE(dev[3]->PageErased(1, 0));
  EXPECT_EQ(DevPage(4, 0, 4), ImagePage(img, 0, 4));
  dev[3]->BitFlipAdd(0, 3, 0, 0x01, false);  // not compared: the page has no data
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty());
}

TEST_P(PathTest, ReadLeavesPagesWithoutDestinationAndBlocksPastTheSchemeUntouched) {
  Scheme(kOpsSchemeId);
  auto img = MakeImage(3, 29);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  OpsConfig().read_null_pages = {{0, 2}};
  OpsConfig().read_blocks = 2;
  std::vector<std::uint8_t> back(img.size(), 0x5A);
  ASSERT_TRUE(Read(WindowOf(back))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(OpsConfig().notified, 1);
  for (std::size_t i = 0; i < back.size(); ++i) {
    const bool untouched = (i >= 2 * kPageBytes && i < 3 * kPageBytes) || i >= 2 * kBlockBytes;
    if ((back[i] == 0x5A) != untouched && back[i] != img[i]) {
      ADD_FAILURE() << "byte " << i;
      break;
    }
  }
  EXPECT_TRUE(std::all_of(back.begin() + 2 * kPageBytes, back.begin() + 3 * kPageBytes, [](auto v) { return v == 0x5A; }));
  EXPECT_TRUE(std::all_of(back.begin() + 2 * kBlockBytes, back.end(), [](auto v) { return v == 0x5A; }));
  EXPECT_TRUE(std::equal(back.begin() + 3 * kPageBytes, back.begin() + 2 * kBlockBytes, img.begin() + 3 * kPageBytes));
}

TEST_P(PathTest, ReadDestinationReachingPastTheWindowIsRefused) {
  Scheme(kOpsSchemeId);
  OpsConfig().read_tail = 100;  // 101 bytes left in the window for a 2,112-byte page
  std::vector<std::uint8_t> back(2 * kBlockBytes, 0x5A);
  ASSERT_TRUE(Start()) << Error();
  EXPECT_FALSE(Read(WindowOf(back)));
  EXPECT_EQ(ErrorCode(), 40u);
  EXPECT_NE(ErrorMessage().find("2112 bytes"), std::string::npos) << ErrorMessage();
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](auto v) { return v == 0x5A; }));
}

// ---------------------------------------------------------------------------------------------
// Pre-programming

TEST_P(PathTest, PreProgrammedBlocksInAndBeyondTheImage) {
  Scheme(kOpsSchemeId);
  OpsConfig().preprog = {20, 2};
  auto img = MakeImage(4, 31);
  host.SetImage(img);
  ASSERT_TRUE(Start()) << Error();
  LogAll(true);
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  char line[80];
  std::snprintf(line, sizeof line, "PreProgVeriBlocks() LogicBlock 20, ImageSize 0x%X", static_cast<unsigned>(img.size()));
  EXPECT_TRUE(LogHas(line)) << line;
  // Block 20 lies beyond the image: 0xFF data (the device stays erased), still selected.
  EXPECT_EQ(Commands(1, 0x80), 5 * 64) << "blocks 0-3 and 20, each page once";
  EXPECT_TRUE(dev[0]->PageErased(20, 0));
  EXPECT_TRUE(host.BlockSelected(1, 20));
  // Block 2 holds its image data and is out of the selection until the next power-up.
  EXPECT_EQ(DevPage(3, 2, 17), ImagePage(img, 2, 17));
  EXPECT_FALSE(host.BlockSelected(1, 2));
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(Commands(1, 0x80), 5 * 64 + 3 * 64) << "the second program does not pre-program again";
  ASSERT_TRUE(host.Call([&] { result = alg->PowerUp(); })) << Error();
  EXPECT_TRUE(host.BlockSelected(1, 2));
}

TEST_P(PathTest, PreProgrammingWithoutAnImageSizeIsAnError) {
  Scheme(kOpsSchemeId);
  OpsConfig().preprog = {2};
  auto img = MakeImage(4, 31);
  host.SetImage(img);
  host.SetJobInfoText(18, std::nullopt);
  ASSERT_TRUE(Start()) << Error();
  EXPECT_FALSE(Program(WindowOf(img)));
  EXPECT_EQ(ErrorCode(), 553u);
}

// ---------------------------------------------------------------------------------------------
// Free pages

TEST_P(PathTest, FreePagesAreSkipped) {
  auto img = MakeImage(1, 37);
  std::fill_n(img.begin() + 5 * kPageBytes, kPageBytes, 0xFF);  // page 5: free
  std::fill_n(img.begin() + 6 * kPageBytes, kPageBytes, 0xFF);  // page 6: one byte not 0xFF
  img[6 * kPageBytes + 1000] = 0x12;
  host.SetValue("Skip Free Pages", 1);
  ASSERT_TRUE(Start()) << Error();
  LogAll(true);
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Commands(2, 0x80), 63);
  EXPECT_EQ(DevPage(2, 0, 6), ImagePage(img, 0, 6));
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Path-specific behaviour

TEST_F(OpsTest, SequencerVerifyLevelChecksTheFirstPagesOfEachBlock) {
  Engine(sim::FpgaPreset::kAcceleratedF116);
  host.SetValue("Verify Level", 50);
  auto img = MakeImage(2, 41);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  dev[0]->BitFlipAdd(1, 40, 3, 0x01, false);  // beyond the pages checked
  const std::uint32_t before = sim::SequencerStatsGet().compares;
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(sim::SequencerStatsGet().compares - before, 2u * 32u);
  EXPECT_TRUE(DebugHas("StdNand::Verify_SM() - Verifying 32 device pages per device block\n"));
  EXPECT_TRUE(host.FailReports().empty());
}

TEST_F(OpsTest, SequencerSkipsTheSeparateVerifyOfAProgramJobWithVerifyAfterProgramming) {
  Engine(sim::FpgaPreset::kAcceleratedF116);
  host.SetValue("Verify After Programming", 1);
  auto img = MakeImage(1, 43);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  host.SetCurrentOp(10);
  dev[0]->BitFlipAdd(0, 1, 3, 0x01, false);
  const std::uint32_t before = sim::SequencerStatsGet().compares;
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(sim::SequencerStatsGet().compares, before);
  EXPECT_TRUE(DebugHas("Verify After Programming - Skip separate Verify\n"));
}

TEST_F(OpsTest, SequencerWindowPastTheSchemeLeavesTheDeviceAlone) {
  Engine(sim::FpgaPreset::kAcceleratedF116);
  auto img = MakeImage(1, 47);
  ASSERT_TRUE(Start()) << Error();
  LogAll(true);
  ImagePageInfo w = WindowOf(img, 1004);  // the skip scheme programs blocks 0 to 1003
  ASSERT_TRUE(Program(w)) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(sim::SequencerStatsGet().programs, 0u);
  EXPECT_EQ(Commands(1, 0x80), 0);
  EXPECT_EQ(Commands(1, 0x70), Commands(1, 0xFF) * 3) << "only the resets' status polls: no final status check";
}

TEST_F(OpsTest, SoftwareVerifyRefusesADeviceBudget) {
  host.SetValue("Error bits allowed per chip", 8);
  auto img = MakeImage(1, 53);
  ASSERT_TRUE(Start()) << Error();
  EXPECT_FALSE(Verify(WindowOf(img)));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "Error bits allowed per chip not supported on ZEV");
}

TEST_F(OpsTest, SequencerDeviceBudgetRunsAcrossVerifies) {
  Engine(sim::FpgaPreset::kAcceleratedF116);
  host.SetValue("Error bits allowed in one page", 4);
  host.SetValue("Error bits allowed per chip", 5);
  auto img = MakeImage(1, 59);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(Program(WindowOf(img))) << Error();
  dev[3]->BitFlipAdd(0, 2, 9, 0x07, false);  // three bits per verify on DUT 4
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  EXPECT_TRUE(Fails(kVerify).empty()) << "3 of 5";
  ASSERT_TRUE(Verify(WindowOf(img))) << Error();
  ASSERT_EQ(Fails(kVerify).size(), 1u) << "3 more: past the 2 left";
  EXPECT_EQ(Fails(kVerify)[0].mask & 0xF, 0x8);
  EXPECT_TRUE(LogHas("Verify blk 0 page 2 - fail Skt1 (3 bit-errors) - m_pErrorBitsAllowLeftPerChip left #2\n"));
}

}  // namespace ops_test
