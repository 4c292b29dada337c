// The generic multiple-partition table family end to end on this device: StdNand on four
// simulated sockets with factory bad blocks; erase, program, verify and read of the data
// partition and the table partition at the top of the device. The table members leave each
// socket's table pair in page 0 of its table blocks; the DaVinci layout leaves the kernel
// area's bad blocks out on their sockets, also in the blank check. With "bad block detection"
// set, the table style without a table read back fails every socket (1) or falls back to the
// factory marks (2).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/AlgorithmTypes.h"
#include "support/job_bench.h"
#include "table/gmpf_test_util.h"

namespace {

using jobbench::BadBlocks;
using jobbench::Bytes;
using jobbench::GoodBlock;
using jobbench::MakeImage;

constexpr std::uint32_t kUnused = 0xFFFFFFFF;

struct Part {
  std::uint32_t start, end, length;
};

class GmpfJob : public jobbench::JobBench {
 protected:
  void Partitions(const std::vector<Part>& parts) {
    for (std::uint32_t n = 1; n <= 16; ++n) {
      const Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, kUnused, 0};
      const std::string key = "QMP Partition " + std::to_string(n) + " ";
      host.SetValue(key + "Start", p.start);
      host.SetValue(key + "End", p.end);
      host.SetValue(key + "Length", p.length);
    }
  }
  // Program, then verify, of an image window starting at logical block `first`.
  bool ProgramVerify(Bytes& img, std::uint32_t first) {
    host.SetCurrentOp(3);
    if (!Program(WindowOf(img, first)) || result != 0) return false;
    host.SetCurrentOp(10);
    return Verify(WindowOf(img, first)) && result == 0;
  }
};

// The data partition [0, 29] with 20 blocks of data, the table partition [1020, 1023] with 2.
const std::vector<Part> kTableParts = {{0, 29, 20}, {1020, 1023, 2}};
const BadBlocks kTableBad = {{{3, 1021}, {5, 6}, {}, {25, 1020}}};

struct MemberCase {
  std::uint32_t id;
  gmpftest::Member member;
};

class GmpfTableJob : public GmpfJob, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(GmpfTableJob, ProgramVerifyReadWithEachSocketsTables) {
  const MemberCase& c = GetParam();
  Partitions(kTableParts);
  FactoryBad(kTableBad);
  ASSERT_TRUE(Start(c.id)) << Error();
  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(result, 0);
  Bytes data = MakeImage(20, c.id);
  Bytes top = MakeImage(4, c.id + 1);  // logical blocks 1,020 to 1,023
  ASSERT_TRUE(ProgramVerify(data, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(top, 1020)) << Error();
  EXPECT_TRUE(host.FailReports().empty());

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = kTableBad[dut - 1];
    for (std::uint32_t l = 0; l < 20; ++l) EXPECT_TRUE(HoldsBlock(dut, GoodBlock(bad, 0, l), data, l)) << l;
    // Page 0 of the table blocks: the socket's own table pair; the other pages the image's.
    EXPECT_EQ(DevPage(dut, 1023, 0), gmpftest::RefTablePage(c.member, true, bad, false));
    EXPECT_EQ(DevPage(dut, 1022, 0), gmpftest::RefTablePage(c.member, false, bad, false));
    for (std::uint32_t p = 1; p < jobbench::kPages; ++p) {
      ASSERT_EQ(DevPage(dut, 1023, p), ImagePage(top, 3, p)) << p;
      ASSERT_EQ(DevPage(dut, 1022, p), ImagePage(top, 2, p)) << p;
    }
    // The rest of the table partition is not programmed.
    EXPECT_TRUE(Erased(dut, 1020, 0) || dut == 4);
    EXPECT_TRUE(Erased(dut, 1021, 0) || dut == 1);
  }

  // A read gives the data back, and the table pages as the device holds them.
  host.SetReadDut(2);
  Bytes out(data.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, data);
  Bytes out_top(top.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out_top, 1020))) << Error();
  EXPECT_EQ(ImagePage(out_top, 3, 0), DevPage(2, 1023, 0));
  EXPECT_EQ(ImagePage(out_top, 3, 1), ImagePage(top, 3, 1));
}

INSTANTIATE_TEST_SUITE_P(Members, GmpfTableJob,
                         ::testing::Values(MemberCase{289, gmpftest::Member::Xilinx289},
                                           MemberCase{291, gmpftest::Member::Mpc8313_291},
                                           MemberCase{304, gmpftest::Member::Bch304}),
                         [](const ::testing::TestParamInfo<MemberCase>& i) { return "id" + std::to_string(i.param.id); });

// DaVinci: partitions 1 and 2 in place (kernel area below block 50), partition 3 skipping.
const std::vector<Part> kDaVinciParts = {{1, 29, 20}, {30, 59, 20}, {60, 99, 30}};
const BadBlocks kDaVinciBad = {{{3}, {10, 70}, {}, {45, 65}}};

TEST_F(GmpfJob, DaVinciProgramVerifyReadAndBlankCheck) {
  Partitions(kDaVinciParts);
  FactoryBad(kDaVinciBad);
  ASSERT_TRUE(Start(284)) << Error();
  ASSERT_TRUE(Erase()) << Error();
  // The blank check leaves out each socket's bad kernel blocks.
  ASSERT_TRUE(BlankCheck()) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty());

  Bytes img = MakeImage(90, 284);
  // The kernel signature in page 0 of block 1.
  img[jobbench::kBlockBytes + 1] = 0xED;
  img[jobbench::kBlockBytes + 2] = 0xAC;
  img[jobbench::kBlockBytes + 3] = 0xA1;
  ASSERT_TRUE(ProgramVerify(img, 0)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = kDaVinciBad[dut - 1];
    auto is_bad = [&](std::uint32_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    for (std::uint32_t l = 1; l < 50; ++l) {
      if (l >= 21 && l < 30) continue;  // partition 1's room
      if (l >= 50) break;
      if (is_bad(l)) {
        EXPECT_EQ(DevPage(dut, l, 0)[jobbench::kSpare], 0x00) << "bad block " << l << " keeps its mark";
        continue;
      }
      EXPECT_TRUE(HoldsBlock(dut, l, img, l)) << l;
    }
    for (std::uint32_t j = 0; j < 30; ++j)
      EXPECT_TRUE(HoldsBlock(dut, GoodBlock(bad, 60, j), img, 60 + j)) << 60 + j;
  }
  host.SetReadDut(3);
  Bytes out(img.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  for (std::uint32_t l : {1u, 2u, 20u, 30u, 49u, 60u, 89u})
    EXPECT_EQ(ImagePage(out, l, 0), ImagePage(img, l, 0)) << l;
}

TEST_F(GmpfJob, DaVinciRefusesAnImageWithoutTheKernelSignature) {
  Partitions(kDaVinciParts);
  ASSERT_TRUE(Start(284)) << Error();
  Bytes img = MakeImage(90, 7);
  img[jobbench::kBlockBytes + 1] = 0xFF;
  img[jobbench::kBlockBytes + 2] = 0xFF;
  img[jobbench::kBlockBytes + 3] = 0xFF;
  host.SetCurrentOp(3);
  EXPECT_FALSE(Program(WindowOf(img)));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "Signature missing in image.");
}

// The table style announced, no table read back: "bad block detection" 1 fails every socket,
// above 1 the factory marks are read.
TEST_F(GmpfJob, BadBlockDetectionWithoutATableReadBack) {
  for (std::uint32_t id : {289u, 284u}) {
    for (std::uint32_t detection : {1u, 2u}) {
      SCOPED_TRACE("id " + std::to_string(id) + ", detection " + std::to_string(detection));
      TearDown();
      host.ClearFeatures();
      host.ClearFailReports();
      host.ClearEventLog();
      SetUp();
      Partitions(id == 284 ? kDaVinciParts : kTableParts);
      host.SetValue("bad block detection", detection);
      FactoryBad({{{7}, {}, {}, {}}});
      Scheme(id);
      ASSERT_TRUE(Create());
      ASSERT_TRUE(Init()) << Error();
      EXPECT_TRUE(LogHas("BBM Use BBMARK_TABLE BB mark style\n"));
      const bool ran = PowerUp();
      if (detection == 1) {
        EXPECT_TRUE(!ran || result != 0);
        EXPECT_TRUE(LogHas("BB mark style As error met\n"));
        ASSERT_EQ(host.FailReports().size(), 1u);
        EXPECT_EQ(host.FailReports()[0].op, AlgorithmTypes::BADBLOCK_READ);
        EXPECT_EQ(host.FailReports()[0].mask, 0xF);
      } else {
        ASSERT_TRUE(ran) << Error();
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(LogHas("Use BBMARK_DEFAULT BB mark style As error met\n"));
        EXPECT_TRUE(host.FailReports().empty());
        // The factory mark of block 7 was read: DUT 1's data skip it.
        if (id == 289) {
          EXPECT_TRUE(LogHas("SKT:4, Blocks mapped 7 --> 8"));
        }
      }
    }
  }
}

}  // namespace
