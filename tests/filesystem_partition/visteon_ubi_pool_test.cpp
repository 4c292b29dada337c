// "BBM_Visteon_UBI", one of the largest scheme objects, built beside the algorithm and engine
// objects in the aligned pool by StdNand on four simulated sockets, then programming and
// verifying its partitions.
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include "bbm/filesystem/BBMgr_Visteon_UBI.h"
#include "nand/NANDAPI.h"
#include "partition_harman/job_fixture.h"

namespace {

using namespace jobtest;

class VisteonUbiJobTest : public JobTest {};

TEST_F(VisteonUbiJobTest, FitsThePoolBesideTheAlgorithmAndEngineAndPlacesItsPartitions) {
  // 20 partitions of 8 blocks, 6 of them data; partitions 21 to 256 unused; all below MTD1.
  std::vector<Part> parts;
  for (std::uint32_t n = 0; n < 20; ++n) parts.push_back({8 * n, 8 * n + 7, 6});
  Scheme(276);
  qmptest::SetPartitions(host, parts, "QMP", 256);
  host.SetValue("MTD1 Start block", 1000);
  const BadBlocks bad = {{{3, 4}, {11, 12, 20}, {31}, {}}};
  FactoryBad(bad);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << ErrorMessage();
  ASSERT_EQ(LM_Phapi::pKQCurPtrNum, 3u);
  const auto used = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::KqHeapBuff);
  const auto scheme = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::pKqElements[2]);
  EXPECT_EQ(scheme, (sizeof(BBMgr_Visteon_UBI) + 3) & ~std::size_t{3});
  EXPECT_LE(used, LM_Phapi::KQ_HEAP_SIZE);
  std::cout << "aligned pool: StdNand " << sizeof(StdNand) << " + NANDHardwareAPI " << sizeof(NANDHardwareAPI)
            << " + BBMgr_Visteon_UBI " << sizeof(BBMgr_Visteon_UBI) << " bytes; " << used << " of "
            << LM_Phapi::KQ_HEAP_SIZE << " used\n";

  std::vector<std::uint8_t> img = MakeImage(160, 276);
  RunProgramAndVerify(img);
  for (int dut = 1; dut <= 4; ++dut) ExpectLayout(parts, dut, bad[dut - 1], img);
  for (std::uint32_t blk : {6u, 7u, 158u, 159u, 160u}) EXPECT_TRUE(Erased(4, blk)) << blk;
}

}  // namespace
