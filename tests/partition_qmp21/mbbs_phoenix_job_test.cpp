// The MBBS zoned partitions and the Phoenix partitions end to end: StdNand on four simulated
// sockets with factory bad blocks in each zone or partition; blank check, program and verify,
// and the devices' pages against the layout worked out here.
#include <string>
#include <vector>

#include "partition_qmp21/partition_job_fixture.h"

namespace partjob {
namespace {

class MbbsJob : public PartitionJob {
 protected:
  void Partition(std::uint32_t k, std::uint32_t start, std::uint32_t length, std::uint32_t size) {
    const std::string base = "ALG_MBBS: Partition " + std::to_string(k) + " ";
    Set(base + "Start", start);
    Set(base + "Length", length);
    Set(base + "Size", size);
  }
};

// Zone 1 = partition 0 [0, 7] (4 data blocks), zone 2 = partition 1 [8, 15] (6), zone 3 =
// partition 2 [16, 31] (10). DUT 1's bad block 2 is left out in place, DUT 2's bad block 11
// takes its good partner 10 out with it, DUT 3's bad block 18 is skipped.
TEST_F(MbbsJob, EachZoneWritesItsBlocksItsOwnWay) {
  const BadBlocks bad = {{{2}, {11}, {18}, {}}};
  Partition(0, 0, 4, 8);
  Partition(1, 8, 6, 8);
  Partition(2, 16, 10, 16);
  Set("ALG_MBBS: BBS 0 partition", 0);
  Set("ALG_MBBS: BBS 1 partition", 1);
  FactoryBad(bad);
  ASSERT_TRUE(Start(243)) << Error();

  // The blank check looks only where the scheme delivers data: DUT 1's marked block 2 and
  // DUT 2's blocks 10 and 11 are not checked on those sockets.
  EXPECT_EQ(BlankCheck(), 0);
  EXPECT_TRUE(host.FailReports().empty());

  auto img = MakeImage(26);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    const std::vector<std::uint32_t>& b = bad[static_cast<std::size_t>(dut - 1)];
    Placement where;
    for (std::uint32_t l = 0; l < 4; ++l)
      if (dut != 1 || l != 2) where.emplace_back(l, l);
    for (std::uint32_t l = 8; l < 14; ++l)
      if (dut != 2 || (l != 10 && l != 11)) where.emplace_back(l, l);
    PlaceSkipping(where, 16, 10, 16, b);
    ExpectPlacement(dut, where, img);
  }
  EXPECT_EQ(DevPage(1, 2, 0)[kSpare], 0x00);  // the factory mark is still there
  EXPECT_TRUE(Erased(2, 10));                 // good, but its pair is not
  EXPECT_TRUE(HoldsBlock(3, 10, img, 10));
  for (std::uint32_t blk : {4u, 14u, 26u, 32u}) EXPECT_TRUE(Erased(4, blk)) << blk;

  // Now the delivered blocks are programmed: the blank check finds them on every socket, at
  // block 0 page 0.
  BlankCheck();
  unsigned failed = 0;
  for (const host::FailRecord& f : host.FailReports()) {
    EXPECT_EQ(f.op, 1) << "a blank-check failure";
    EXPECT_EQ(f.address, 0u);
    failed |= f.mask;
  }
  EXPECT_EQ(failed, 0xFu);
}

TEST_F(PartitionJob, PhoenixWritesTheBootAndFileSystemPartitions) {
  const BadBlocks bad = {{{2}, {8}, {5, 12}, {}}};
  Set("Phoenix FileSystem Partition Length", 20);
  FactoryBad(bad);
  ASSERT_TRUE(Start(203)) << Error();
  auto img = MakeImage(24);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    const std::vector<std::uint32_t>& b = bad[static_cast<std::size_t>(dut - 1)];
    Placement where;
    PlaceSkipping(where, 0, 4, 0, b);
    PlaceSkipping(where, 4, 20, 8, b);
    ExpectPlacement(dut, where, img);
  }
  for (std::uint32_t blk : {4u, 7u, 28u, 1023u}) EXPECT_TRUE(Erased(4, blk)) << blk;
}

TEST_F(PartitionJob, PhoenixWithoutTheFileSystemLengthEndsInitialize) {
  EXPECT_FALSE(Init(203));
  ASSERT_TRUE(host.JobError().has_value());
  EXPECT_EQ(host.JobError()->code, 553u);
  EXPECT_EQ(host.JobError()->message, "Missing parameter: Phoenix FileSystem Partition Length");
}

}  // namespace
}  // namespace partjob
