// The QMP partition schemes end to end: StdNand built from this device's records on four
// simulated sockets, the partitions from the job's keys, factory bad blocks inside and outside
// the partitions, then program and verify of an image window; the devices' pages are compared
// with the partition layout worked out independently here.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/AlgorithmTypes.h"
#include "partition/qmp_test_util.h"
#include "support/job_bench.h"

namespace {

using qmptest::DataPlacement;
using qmptest::Part;

using jobbench::BadBlocks;
using jobbench::kPages;

constexpr std::uint32_t kImageBlocks = 40;
constexpr unsigned kImageSeed = 26;

// Partition 1 = [0, 9] with 8 data blocks, partition 2 = [12, 29] with 15 (blocks 10 and 11
// carry no data), partition 3 = [30, 39] with 6; the rest of the device carries none.
const std::vector<Part> kParts = {{0, 9, 8}, {12, 29, 15}, {30, 39, 6}};

class QmpJobTest : public jobbench::JobBench {
 protected:
  void Job(long id, const std::vector<Part>& parts) {
    Scheme(static_cast<std::uint32_t>(id));
    qmptest::SetPartitions(host, parts);
  }
  // Every data block of the layout is on its physical block of DUT `dut`, main and spare bytes
  // as the image has them (pages 0, 1 and the last checked).
  void ExpectLayout(int dut, const std::vector<std::uint32_t>& bad, const std::vector<std::uint8_t>& img) {
    for (const auto& [logical, phys] : DataPlacement(kParts, bad)) {
      for (std::uint32_t page : {0u, 1u, kPages - 1}) {
        ASSERT_EQ(DevPage(dut, phys, page), ImagePage(img, logical, page))
            << "DUT " << dut << ": logical " << logical << " on block " << phys << " page " << page;
      }
    }
  }
  // Page 0 of `block` on DUT `dut` reads all 0xFF.
  bool Erased(int dut, std::uint32_t block) const {
    const std::vector<std::uint8_t> p = DevPage(dut, block, 0);
    return std::all_of(p.begin(), p.end(), [](std::uint8_t v) { return v == 0xFF; });
  }
};

// Bad blocks inside partitions (shifting their data), in a data-free gap and beyond every
// partition, different on each socket; DUT 4 has none.
const BadBlocks kBad = {{{3, 4}, {11, 12, 20}, {31, 500}, {}}};

TEST_F(QmpJobTest, ProgramAndVerifyPlaceEachPartitionOnItsGoodBlocks) {
  for (long id : {26L, 231L, 295L, 311L, 167L}) {
    SCOPED_TRACE(testing::Message() << "scheme " << id);
    if (id != 26) {
      TearDown();
      host.ClearFeatures();
      host.ClearFailReports();
      host.ClearEventLog();
      host.ClearCalls();
      SetUp();
    }
    Job(id, kParts);
    FactoryBad(kBad);
    ASSERT_TRUE(Create());
    ASSERT_TRUE(Init()) << ErrorMessage();
    ASSERT_TRUE(Run([&] { return alg->PowerUp(); })) << ErrorMessage();
    ASSERT_EQ(result, 0);
    std::vector<std::uint8_t> img = jobbench::MakeImage(kImageBlocks, kImageSeed);
    ASSERT_TRUE(Program(img)) << ErrorMessage();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Verify(img)) << ErrorMessage();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(host.FailReports().empty());
    for (int dut = 1; dut <= 4; ++dut) ExpectLayout(dut, kBad[dut - 1], img);
    // Blocks without data are left erased: the room at the end of partition 1, the gap before
    // partition 2, the blocks after partition 3's data and the rest of the device.
    for (std::uint32_t blk : {9u, 10u, 37u, 40u, 1023u}) EXPECT_TRUE(Erased(4, blk)) << blk;
    EXPECT_TRUE(Erased(1, 10));  // DUT 1's partition 1 ends on its last good block, 9
    Destroy();
  }
}

TEST_F(QmpJobTest, APartitionOutOfGoodBlocksFailsOnlyItsSocket) {
  // Partition 3 = [30, 39] holds 6 blocks: room for 4 bad blocks. DUT 2 has 5 there.
  const BadBlocks bad = {{{31}, {31, 32, 33, 34, 35}, {}, {7}}};
  Job(26, kParts);
  FactoryBad(bad);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << ErrorMessage();
  ASSERT_TRUE(Run([&] { return alg->PowerUp(); })) << ErrorMessage();
  EXPECT_TRUE(LogHas("Not enough blocks in partition 2 on SKT 3 \n"));
  const std::vector<host::FailRecord> want = {{AlgorithmTypes::READ, 0x2, 0, 1}};
  EXPECT_EQ(host.FailReports(), want);
  EXPECT_EQ(host.ActiveDuts(), 0xDu);

  std::vector<std::uint8_t> img = jobbench::MakeImage(kImageBlocks, kImageSeed);
  ASSERT_TRUE(Program(img)) << ErrorMessage();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(img)) << ErrorMessage();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(host.FailReports(), want);
  for (int dut : {1, 3, 4}) ExpectLayout(dut, bad[dut - 1], img);
  EXPECT_TRUE(Erased(2, 0));  // the failed socket takes no part
}

TEST_F(QmpJobTest, AnEndBeyondTheDeviceEndsInitialize) {
  Job(26, {{0, 9, 8}, {10, 1024, 100}});
  ASSERT_TRUE(Create());
  EXPECT_FALSE(Init());
  ASSERT_TRUE(host.JobError().has_value());
  EXPECT_EQ(host.JobError()->code, 553u);
  EXPECT_EQ(host.JobError()->message, "Partition End Address exceeds device size.");
  EXPECT_EQ(host.JobError()->file, "..\\BBMgr_QualcommMPF");
}

TEST_F(QmpJobTest, OverlappingPartitionsEndInitialize) {
  Job(26, {{0, 19, 8}, {10, 29, 10}});
  ASSERT_TRUE(Create());
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorMessage(), "Partition overlap: partition 2 Start 10 is not above partition 1 End 19.");
}

}  // namespace
