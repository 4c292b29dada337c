// The fixed-layout partition schemes end to end: the Qualcomm EFS layouts, Palm's partitions
// with reserve blocks and MTK's packed MTD partitions, each programmed and verified by StdNand
// on four simulated sockets with factory bad blocks; the devices' pages are compared with the
// placement worked out here. The EFS skip scheme's erase selection is seen by a full erase.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "partition_harman/job_fixture.h"

namespace {

using namespace jobtest;

// Logical block -> physical block on one socket.
using Placement = std::map<std::uint32_t, std::uint32_t>;

class FixedLayoutJobTest : public JobTest {
 protected:
  // Program and verify a 40-block image, then check every placed block's pages on each socket.
  void ProgramAndCheck(const std::function<Placement(const std::set<std::uint32_t>&)>& place, const BadBlocks& bad,
                       unsigned seed) {
    FactoryBad(bad);
    ASSERT_TRUE(Create());
    ASSERT_TRUE(Init()) << ErrorMessage();
    img = MakeImage(40, seed);
    RunProgramAndVerify(img);
    for (int dut = 1; dut <= 4; ++dut) {
      const Placement p = place(std::set<std::uint32_t>(bad[dut - 1].begin(), bad[dut - 1].end()));
      for (const auto& [logical, phys] : p)
        for (std::uint32_t page : {0u, 1u, kPages - 1})
          ASSERT_EQ(DevPage(dut, phys, page), ImagePage(img, logical, page))
              << "DUT " << dut << ": logical " << logical << " on block " << phys << " page " << page;
    }
  }
  std::vector<std::uint8_t> img;
};

// Skips from `first` on: the `count` blocks from `logical` on go to the good blocks from
// `phys` on.
void PlaceRun(Placement& p, const std::set<std::uint32_t>& bad, std::uint32_t logical, std::uint32_t count,
              std::uint32_t phys) {
  for (std::uint32_t j = 0; j < count; ++j, ++phys) {
    while (bad.count(phys) != 0) ++phys;
    p[logical + j] = phys;
  }
}

class EfsJobTest : public FixedLayoutJobTest, public ::testing::WithParamInterface<long> {};

TEST_P(EfsJobTest, BootCodeFromBlockZeroAndTheEfsPartFromItsDeviceStart) {
  // Boot/code part 10 blocks, gap 10 to 19, EFS part logical 20 to 39 from block 30.
  host.SetValue("Bad block handling type", static_cast<std::uint32_t>(GetParam()));
  host.SetValue("EFS: Device Start block", 30);
  host.SetValue("EFS: Image Start block", 20);
  host.SetValue("EFS: Boot/Code Partition Size", 10);
  // DUT 1 a bad block in the boot/code part, DUT 2 in the padding, DUT 3 in the EFS part.
  const BadBlocks bad = {{{3}, {15}, {31, 32}, {}}};
  ProgramAndCheck(
      [](const std::set<std::uint32_t>& b) {
        Placement p;
        PlaceRun(p, b, 0, 10, 0);
        PlaceRun(p, b, 20, 20, 30);
        return p;
      },
      bad, static_cast<unsigned>(GetParam()));
  // The gap is not programmed: DUT 4's blocks 10 to 29 stay erased.
  for (std::uint32_t blk : {10u, 19u, 20u, 29u}) EXPECT_TRUE(Erased(4, blk)) << blk;
}

INSTANTIATE_TEST_SUITE_P(QualcommEfs, EfsJobTest, ::testing::Values(9L, 56L, 43L),
                         [](const ::testing::TestParamInfo<long>& info) { return "id" + std::to_string(info.param); });

TEST_F(FixedLayoutJobTest, TheEfsSkipSchemesGapLeavesTheEraseSelectionWhenItDoesNotFit) {
  // Gap 10 to 29 below device start 30: DUT 1's bad block 3 pushes gap block 29 onto block 30,
  // so block 29 leaves the erase selection, and a full erase leaves it as it is.
  host.SetValue("Bad block handling type", 43);
  host.SetValue("EFS: Device Start block", 30);
  host.SetValue("EFS: Image Start block", 30);
  host.SetValue("EFS: Boot/Code Partition Size", 10);
  FactoryBad({{{3}, {}, {}, {}}});
  // Data in the main area; the spare area stays erased, so that the blocks carry no bad-block mark.
  std::vector<std::uint8_t> data(kPageBytes, 0xFF);
  std::fill(data.begin(), data.begin() + 2048, 0x5A);
  for (int n = 0; n < 4; ++n)
    for (std::uint32_t blk : {28u, 29u}) dev[n]->PageWrite(blk, 0, data.data());
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << ErrorMessage();
  ASSERT_TRUE(PowerUp()) << ErrorMessage();
  ASSERT_EQ(result, 0);
  EXPECT_FALSE(host.BlockSelected(0, 29));
  EXPECT_TRUE(host.BlockSelected(0, 28));
  ASSERT_TRUE(Erase()) << ErrorMessage();
  EXPECT_EQ(result, 0);
  for (int dut = 1; dut <= 4; ++dut) {
    EXPECT_TRUE(Erased(dut, 28)) << dut;
    EXPECT_EQ(DevPage(dut, 29, 0), data) << dut;
  }
}

TEST_F(FixedLayoutJobTest, PalmPartitionsTakeUpTheirBadBlocksInTheirReserve) {
  // Boot code [0, 10) with reserve 8 and 9, tokens [10, 20) with reserve 18 and 19, OS image
  // from 20.
  host.SetValue("Bad block handling type", 93);
  host.SetValue("PMP: BootCode Parition MaxBB", 2);
  host.SetValue("PMP: Tokens Parition MaxBB", 2);
  host.SetValue("PMP: Tokens Parition Physical Block starts", 10);
  host.SetValue("PMP: OS Image Parition Physical Block starts", 20);
  const BadBlocks bad = {{{5}, {10, 11}, {25}, {}}};
  ProgramAndCheck(
      [](const std::set<std::uint32_t>& b) {
        Placement p;
        PlaceRun(p, b, 0, 8, 0);
        PlaceRun(p, b, 10, 8, 10);
        PlaceRun(p, b, 20, 20, 20);
        return p;
      },
      bad, 93);
  // DUT 4 has no bad block: its reserve blocks stay erased.
  for (std::uint32_t blk : {8u, 9u, 18u, 19u}) EXPECT_TRUE(Erased(4, blk)) << blk;
}

TEST_F(FixedLayoutJobTest, MtkPartitionsPackedInTheImageGoToTheirDeviceStarts) {
  // Image blocks 0 to 9 to device blocks 0 to 9, 10 to 39 to device blocks 100 to 129; the
  // skip counts each socket's bad blocks from block 0.
  constexpr std::uint32_t kBlock = 2048 * 64;
  host.SetValue("Bad block handling type", 213);
  host.SetValue("Partition 0 Physical Start", 0);
  host.SetValue("Partition 0 Data Size", 10 * kBlock);
  host.SetValue("Partition 1 Physical Start", 100 * kBlock);
  host.SetValue("Partition 1 Data Size", 30 * kBlock);
  const BadBlocks bad = {{{5}, {50, 51}, {110}, {}}};
  ProgramAndCheck(
      [](const std::set<std::uint32_t>& b) {
        // The linear skip from block 0: nominal block n goes to the smallest p with
        // p = n + (bad blocks up to p).
        auto skip = [&](std::uint32_t n) {
          std::uint32_t p = n;
          for (;;) {
            std::uint32_t c = 0;
            for (std::uint32_t x : b) c += x <= p;
            if (n + c == p) return p;
            p = n + c;
          }
        };
        Placement p;
        for (std::uint32_t k = 0; k < 10; ++k) p[k] = skip(k);
        for (std::uint32_t k = 10; k < 40; ++k) p[k] = skip(100 + k - 10);
        return p;
      },
      bad, 213);
  for (std::uint32_t blk : {10u, 99u, 130u}) EXPECT_TRUE(Erased(4, blk)) << blk;
}

}  // namespace
