// The main-area mark, on-chip ECC and block-list schemes end to end: StdNand on four simulated
// sockets powers up, programs and verifies; the devices' pages are compared with the layout
// worked out here.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/partition/BBMgr_Skip_ECC_BL.h"
#include "board/sim_presets.h"
#include "board/sim_stream.h"
#include "frame/AlgorithmTypes.h"
#include "host/sim_stream_host.h"
#include "ose/ose_sim.h"
#include "partition/qmp_test_util.h"
#include "partition_qmp21/partition_job_fixture.h"

namespace {

using partjob::BadBlocks;
using partjob::kBlockBytes;
using partjob::kPageBytes;
using partjob::kSpare;
using partjob::Placement;
using partjob::PlaceSkipping;
using qmptest::Part;

class OnChipJob : public partjob::PartitionJob {
 protected:
  void SetPartitions(const std::vector<Part>& parts) {
    for (std::uint32_t n = 1; n <= 16; ++n) {
      const Part p = n <= parts.size() ? parts[n - 1] : Part{partjob::kNo, partjob::kNo, partjob::kNo};
      const std::string base = "QMP Partition " + std::to_string(n) + " ";
      Set(base + "Start", p.start);
      Set(base + "End", p.end);
      Set(base + "Length", p.length);
    }
  }
  // Writes a main-area byte into a page of a device, as a factory would mark the block.
  void MainMark(int dut, std::uint32_t block, std::uint32_t page, std::uint32_t byte, std::uint8_t value) {
    Page p = DevPage(dut, block, page);
    p[byte] = value;
    dev_[static_cast<std::size_t>(dut - 1)]->PageWrite(block, page, p.data());
  }
  int VerifyOnly(std::vector<std::uint8_t>& img) {
    int r = -1;
    ImagePageInfo w = WindowOf(img);
    host_.SetCurrentOp(10);
    EXPECT_TRUE(host_.Call([&] { r = alg_->Verify(w); })) << Error();
    return r;
  }
  using Page = partjob::Page;
};

// Marks in the main area found by the scan on each socket; the data goes around them.
TEST_F(OnChipJob, MainAreaMarksFoundAtPowerUp) {
  const std::vector<Part> parts = {{0, 49, 40}, {50, 99, 40}};
  SetPartitions(parts);
  Set("bad block detection", 1);
  Set("BBM bytes in Main Area", 2);
  MainMark(2, 5, 1, 1, 0x00);    // second mark byte, second page
  MainMark(4, 60, 0, 0, 0xF7);   // one bit
  // Outside the data (partition 1's room), so that programming never meets them:
  MainMark(4, 45, 2, 0, 0x00);   // page 2 is not checked
  MainMark(3, 47, 0, 2, 0x00);   // byte 2 is not part of the mark
  ASSERT_TRUE(Start(219)) << Error();
  EXPECT_TRUE(Logged("BBM Use BBMARK_PAGECHECK BB mark style\n"));
  std::vector<std::pair<std::uint32_t, int>> found;  // (block, sockets) of the power-up map
  for (std::uint32_t b = 0; b < 1024; ++b)
    if (alg_->m_PrimaryBadBlockInfo_p[b] != 0) found.emplace_back(b, alg_->m_PrimaryBadBlockInfo_p[b]);
  const std::vector<std::pair<std::uint32_t, int>> want_map = {{5, 0x2}, {60, 0x8}};
  EXPECT_EQ(found, want_map);

  auto img = MakeImage(100);
  const auto [prog, verify] = ProgramAndVerify(img);
  EXPECT_EQ(prog, 0);
  EXPECT_EQ(verify, 0);
  const BadBlocks bad = {{{}, {5}, {}, {60}}};
  for (int dut = 1; dut <= 4; ++dut) {
    Placement where;
    for (const Part& p : parts) PlaceSkipping(where, p.start, p.length, p.start, bad[static_cast<std::size_t>(dut - 1)]);
    ExpectPlacement(dut, where, img);
  }
}

// MPF IECC announces the table style but names no table page: with "bad block detection" 2 the
// device marks are scanned after all; with 1 the power-up ends in an error.
TEST_F(OnChipJob, IeccTableStyleWithoutPagesFallsBackToTheDeviceMarks) {
  const std::vector<Part> parts = {{0, 19, 16}, {20, 39, 16}};
  const BadBlocks bad = {{{3}, {}, {25}, {}}};
  SetPartitions(parts);
  FactoryBad(bad);
  Set("bad block detection", 2);
  ASSERT_TRUE(Start(257)) << Error();
  EXPECT_TRUE(Logged("BBM Use BBMARK_TABLE BB mark style\n"));
  EXPECT_TRUE(Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
  EXPECT_TRUE(Logged("SKT:4, Blocks mapped 3 --> 4"));
  EXPECT_TRUE(Logged("SKT:2, Blocks mapped 25 --> 26"));
  auto img = MakeImage(40);
  const auto [prog, verify] = ProgramAndVerify(img);
  EXPECT_EQ(prog, 0);
  EXPECT_EQ(verify, 0);
  for (int dut = 1; dut <= 4; ++dut) {
    Placement where;
    for (const Part& p : parts) PlaceSkipping(where, p.start, p.length, p.start, bad[static_cast<std::size_t>(dut - 1)]);
    ExpectPlacement(dut, where, img);
  }
}

TEST_F(OnChipJob, IeccTableStyleFailsPowerUpWithDetectionOne) {
  SetPartitions({{0, 19, 16}});
  Set("bad block detection", 1);
  ASSERT_TRUE(Init(257)) << Error();
  EXPECT_FALSE(host_.Call([&] { result_ = alg_->PowerUp(); }));
  ASSERT_TRUE(host_.JobError());
  EXPECT_EQ(host_.JobError()->code, 553u);
  EXPECT_TRUE(Logged("BB mark style As error met\n"));
}

// The verify leaves the spare area to the device's on-chip ECC in the blocks that expect it:
// a spare byte reading back changed fails only a block that does not.
struct EccCase {
  const char* name;
  std::uint32_t id;
  sim::FpgaPreset engine;
  std::uint32_t iecc_start;  // "Internal ECC Starting Block #", 0 = not set
};

class OnChipEccJob : public OnChipJob, public ::testing::WithParamInterface<EccCase> {
 protected:
  // The verify failures reported since the last call.
  std::vector<host::FailRecord> VerifyFails(std::vector<std::uint8_t>& img) {
    host_.ClearFailReports();
    VerifyOnly(img);
    std::vector<host::FailRecord> out;
    for (const host::FailRecord& f : host_.FailReports())
      if (f.op == AlgorithmTypes::VERIFY) out.push_back(f);
    return out;
  }
};

TEST_P(OnChipEccJob, SpareOfOnChipEccBlocksIsTheDevices) {
  const EccCase& c = GetParam();
  sim::FpgaPresetApply(c.engine);
  SetPartitions({{0, 19, 16}, {20, 39, 16}});
  if (c.iecc_start != 0) Set("Internal ECC Starting Block #", c.iecc_start);
  ASSERT_TRUE(Start(c.id)) << Error();
  auto img = MakeImage(40);
  const auto [prog, verify] = ProgramAndVerify(img);
  ASSERT_EQ(prog, 0);
  ASSERT_EQ(verify, 0);
  ASSERT_TRUE(host_.FailReports().empty());

  // On-chip ECC block 25 of DUT 1 reads a spare bit changed: not compared.
  dev_[0]->BitFlipAdd(25, 3, kSpare + 10, 0x04, false);
  EXPECT_TRUE(VerifyFails(img).empty()) << "the spare of an on-chip ECC block is the device's";
  // Plain block 5 of DUT 3 the same: DUT 3 fails at block 5, page 3.
  dev_[2]->BitFlipAdd(5, 3, kSpare + 10, 0x04, false);
  auto fails = VerifyFails(img);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].mask & 0xF, 0x4);
  EXPECT_EQ(fails[0].address, 5u << 12 | 3u);
  // A main-area byte is compared in either kind of block.
  dev_[2]->FaultsClear();
  dev_[0]->BitFlipAdd(25, 4, 100, 0x01, false);
  fails = VerifyFails(img);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].mask & 0xF, 0x1);
  EXPECT_EQ(fails[0].address, 25u << 12 | 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OnChipEccJob,
    ::testing::Values(EccCase{"MixedSoftware", 259, sim::FpgaPreset::kStandard, 0},
                      EccCase{"MixedSequencer", 259, sim::FpgaPreset::kAcceleratedF116, 0},
                      EccCase{"IeccSoftware", 257, sim::FpgaPreset::kStandard, 20},
                      EccCase{"IeccSequencer", 257, sim::FpgaPreset::kAcceleratedF116, 20}),
    [](const ::testing::TestParamInfo<EccCase>& info) { return std::string(info.param.name); });

// The streaming path is ruled out at Initialize when a selected block expects the on-chip ECC.
struct StreamCase {
  const char* name;
  std::uint32_t id;
  std::vector<Part> parts;
  std::uint32_t iecc_start;  // 0 = not set
  bool streaming;
};

class StreamDecisionJob : public OnChipJob, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamDecisionJob, FallBackDecidedAtInitialize) {
  const StreamCase& c = GetParam();
  sim::FpgaPresetApply(sim::FpgaPreset::kOrvaneF117);
  SetPartitions(c.parts);
  if (c.iecc_start != 0) Set("Internal ECC Starting Block #", c.iecc_start);
  ASSERT_TRUE(Init(c.id)) << Error();
  EXPECT_EQ(Logged("Disable OV as On-Chip ECC enabled.\n"), !c.streaming);
  bool ov = false;
  ASSERT_TRUE(host_.Call([&] { ov = alg_->IsSupported(AlgorithmTypes::ALG_SUPPORT_OV, nullptr); }));
  EXPECT_EQ(ov, c.streaming);
  EXPECT_EQ(Logged("WARNNING: Orvane can't fully support checking BB mark within data file\n"), c.streaming);
}

// The run that follows takes the path decided: streaming when nothing ruled it out, else the
// sequencer; the image arrives either way.
TEST_P(StreamDecisionJob, ProgramAndVerifyTakeThePathDecided) {
  const StreamCase& c = GetParam();
  sim::StreamReset();
  sim::FpgaPresetApply(sim::FpgaPreset::kOrvaneF117);
  SetPartitions(c.parts);
  if (c.iecc_start != 0) Set("Internal ECC Starting Block #", c.iecc_start);
  auto img = MakeImage(40);
  host_.SetImage(img);
  {
    host::ImageStream stream(host_);
    ASSERT_TRUE(Start(c.id)) << Error();
    ose::sim::debug_clear();
    int prog = -1, verify = -1;
    ImagePageInfo w = WindowOf(img);
    w.page_mode = 4;
    host_.SetCurrentOp(3);
    ASSERT_TRUE(host_.Call([&] { prog = alg_->Program(w); })) << Error();
    w = WindowOf(img);
    w.page_mode = 4;
    host_.SetCurrentOp(10);
    ASSERT_TRUE(host_.Call([&] { verify = alg_->Verify(w); })) << Error();
    EXPECT_EQ(prog, 0);
    EXPECT_EQ(verify, 0);
    const std::string debug = ose::sim::debug_text();
    EXPECT_EQ(debug.find("StdNand::Program_OV()") != std::string::npos, c.streaming);
    EXPECT_EQ(debug.find("StdNand::Program_SM()") != std::string::npos, !c.streaming);
    EXPECT_EQ(stream.Requests().empty(), !c.streaming);
    for (int dut = 1; dut <= 4; ++dut) {
      Placement where;
      for (const Part& p : c.parts) PlaceSkipping(where, p.start, p.length, p.start, {});
      ExpectPlacement(dut, where, img);
    }
  }
  sim::StreamReset();
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, StreamDecisionJob,
    ::testing::Values(StreamCase{"MixedWithPartition2", 259, {{0, 19, 16}, {20, 39, 16}}, 0, false},
                      StreamCase{"MixedWithoutPartition2", 259, {{0, 19, 16}}, 0, true},
                      StreamCase{"IeccFromBlock0", 257, {{0, 19, 16}, {20, 39, 16}}, 0, false},
                      StreamCase{"IeccBeyondTheData", 257, {{0, 19, 16}, {20, 39, 16}}, 36, true},
                      StreamCase{"IeccAtTheLastDataBlock", 257, {{0, 19, 16}, {20, 39, 16}}, 35, false}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// Page 0 of logical block 0 on each socket: the socket's block list and the SmartMedia codes.
TEST_F(OnChipJob, BlockListPageOnEachSocket) {
  SetPartitions({{0, 49, 40}, {50, 99, 40}});
  const BadBlocks bad = {{{}, {3}, {2, 10}, {45}}};
  FactoryBad(bad);
  // The ECC's first byte sits where the device keeps its mark: the image's mark check is off.
  Set("Check BB Marker In DataFile", 0);
  ASSERT_TRUE(Start(261)) << Error();
  auto img = MakeImage(100);
  const auto [prog, verify] = ProgramAndVerify(img);
  EXPECT_EQ(prog, 0);
  EXPECT_EQ(verify, 0);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    Placement where;
    PlaceSkipping(where, 0, 40, 0, bad[static_cast<std::size_t>(dut - 1)]);
    PlaceSkipping(where, 50, 40, 50, bad[static_cast<std::size_t>(dut - 1)]);
    Page want = ImagePage(img, 0, 0);
    std::fill(want.begin() + kSpare, want.end(), 0xFF);
    for (std::uint32_t i = 0; i < 32; ++i) want[8 + i] = static_cast<std::uint8_t>(where[i + 1].second);
    for (std::uint32_t j = 0; j < 8; ++j) {
      unsigned char lph, lpl, cpb;
      SmartMediaEcc21(want.data() + 256 * j, &lph, &lpl, &cpb);
      want[kSpare + 4 * j] = lpl;
      want[kSpare + 4 * j + 1] = lph;
      want[kSpare + 4 * j + 2] = cpb;
    }
    EXPECT_EQ(DevPage(dut, where[0].second, 0), want);
    // The rest of block 0 and the other blocks are the image's.
    EXPECT_EQ(DevPage(dut, where[0].second, 1), ImagePage(img, 0, 1));
    where.erase(where.begin());
    ExpectPlacement(dut, where, img);
  }
}

}  // namespace
