// The QMP 2.1 family end to end: StdNand on four simulated sockets, the partitions and the data
// offset from the job, factory bad blocks inside and outside the partitions, then program and
// verify of an image; the devices' pages are compared with the layout worked out here.
#include <string>
#include <vector>

#include "partition_qmp21/partition_job_fixture.h"

namespace partjob {
namespace {

struct Part {
  std::uint32_t start, end, length;
};

class Qmp21Job : public PartitionJob {
 protected:
  void Qmp21Keys(std::uint32_t count, std::uint32_t offset_blocks, const std::vector<Part>& parts) {
    Set("QMP Max Partitions", count);
    Set("QMP Data Offset", offset_blocks * kBlockBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
      const Part p = i < parts.size() ? parts[i] : Part{kNo, kNo, kNo};
      const std::string base = "QMP Partition " + std::to_string(i) + " ";
      Set(base + "Start", p.start);
      Set(base + "End", p.end);
      Set(base + "Length", p.length);
    }
  }
};

// Partition 0 = [0, 9] with 8 data blocks, partition 1 = [10, 29] with 15, one image block of
// offset: the image's blocks 1 to 8 and 11 to 25 carry the data.
const std::vector<Part> kParts = {{0, 9, 8}, {10, 29, 15}};
constexpr std::uint32_t kImageBlocks = 26;

TEST_F(Qmp21Job, TheOffsetImageGoesOnEachPartitionsGoodBlocks) {
  const BadBlocks bad = {{{3}, {12, 13}, {5, 9, 500}, {}}};
  Qmp21Keys(2, 1, kParts);
  FactoryBad(bad);
  ASSERT_TRUE(Start(115)) << Error();
  auto img = MakeImage(kImageBlocks);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    Placement where;
    PlaceSkipping(where, 1, 8, 0, bad[static_cast<std::size_t>(dut - 1)]);
    PlaceSkipping(where, 11, 15, 10, bad[static_cast<std::size_t>(dut - 1)]);
    ExpectPlacement(dut, where, img);
  }
  // Blocks without data stay erased: partition 0's room, partition 1's room, the rest.
  for (std::uint32_t blk : {8u, 9u, 25u, 29u, 30u, 1023u}) EXPECT_TRUE(Erased(4, blk)) << blk;
  EXPECT_TRUE(Erased(1, 9));  // DUT 1's partition 0 ends on its last good block, 8
}

TEST_F(Qmp21Job, ASocketOverItsBadBlockLimitTakesNoPart) {
  // Area 1 (partition index 0) = blocks 0 to 9 with no bad block allowed: DUT 1 is failed.
  const BadBlocks bad = {{{3}, {12}, {}, {}}};
  Qmp21Keys(2, 1, kParts);
  Set("BBL Partition 1 Start", 0);
  Set("BBL Partition 1 End", 9);
  Set("BBL Partition 1 Maximum Num of BB Allowed", 0);
  FactoryBad(bad);
  ASSERT_TRUE(Start(298)) << Error();
  EXPECT_TRUE(LogHas("Actual numbers of BB are over max number of BB allowed in the Special Area  1 on DUT4 \n"));
  const std::vector<host::FailRecord> want = {{6, 0x1, 0, 1}};
  EXPECT_EQ(host.FailReports(), want);
  EXPECT_EQ(host.ActiveDuts(), 0xEu);

  auto img = MakeImage(kImageBlocks);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(host.FailReports(), want);
  for (int dut = 2; dut <= 4; ++dut) {
    Placement where;
    PlaceSkipping(where, 1, 8, 0, bad[static_cast<std::size_t>(dut - 1)]);
    PlaceSkipping(where, 11, 15, 10, bad[static_cast<std::size_t>(dut - 1)]);
    ExpectPlacement(dut, where, img);
  }
  EXPECT_TRUE(Erased(1, 0));
  EXPECT_TRUE(Erased(1, 20));
}

TEST_F(Qmp21Job, NcL300WritesPartitionZeroInPlaceAroundBadBlocks) {
  // No offset: partition 0's data is image blocks 0 to 7 on blocks 0 to 7; DUT 1's bad block 3
  // is left out on DUT 1 only. Partition 1 skips bad blocks.
  const BadBlocks bad = {{{3}, {12}, {}, {}}};
  Qmp21Keys(2, 0, kParts);
  FactoryBad(bad);
  ASSERT_TRUE(Start(182)) << Error();
  auto img = MakeImage(25);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    const std::vector<std::uint32_t>& b = bad[static_cast<std::size_t>(dut - 1)];
    Placement where;
    for (std::uint32_t l = 0; l < 8; ++l)
      if (std::find(b.begin(), b.end(), l) == b.end()) where.emplace_back(l, l);
    PlaceSkipping(where, 10, 15, 10, b);
    ExpectPlacement(dut, where, img);
  }
  EXPECT_FALSE(HoldsBlock(1, 3, img, 3));
  EXPECT_EQ(DevPage(1, 3, 0)[kSpare], 0x00);  // the factory mark is still there
  EXPECT_TRUE(HoldsBlock(2, 3, img, 3));
}

}  // namespace
}  // namespace partjob
