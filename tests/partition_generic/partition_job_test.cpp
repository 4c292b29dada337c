// End to end: power-up, program and verify on four simulated sockets with the generic
// multiple-partition schemes, the BroadCom address view and the SMP partition schemes, and the
// devices' contents against each layout.
#include "skip/skip_job_fixture.h"

namespace skipjob {
namespace {

// The 48 QMP keys: the listed partitions (Start, End, Length in blocks), the rest unused.
void QmpPartitions(host::SimHost& host, std::initializer_list<std::array<std::uint32_t, 3>> parts) {
  std::uint32_t n = 1;
  for (const auto& p : parts) {
    const std::string key = "QMP Partition " + std::to_string(n++) + " ";
    host.SetValue(key + "Start", p[0]);
    host.SetValue(key + "End", p[1]);
    host.SetValue(key + "Length", p[2]);
  }
  for (; n <= 16; ++n) {
    const std::string key = "QMP Partition " + std::to_string(n) + " ";
    host.SetValue(key + "Start", 0xFFFFFFFF);
    host.SetValue(key + "End", 0xFFFFFFFF);
    host.SetValue(key + "Length", 0);
  }
}

// "SMP Partition Number" and each partition's Start and End page and Length in pages.
void SmpPartitions(host::SimHost& host, std::initializer_list<std::array<std::uint32_t, 3>> parts) {
  host.SetValue("SMP Partition Number", static_cast<std::uint32_t>(parts.size()));
  std::uint32_t n = 1;
  for (const auto& p : parts) {
    const std::string key = "SMP Partition " + std::to_string(n++) + " ";
    host.SetValue(key + "Start", p[0]);
    host.SetValue(key + "End", p[1]);
    host.SetValue(key + "Length", p[2]);
  }
}

class PartitionJob : public SkipJob {};

TEST_F(PartitionJob, GenericPartitionsInAnyOrderProgramOnlyTheirData) {
  QmpPartitions(host, {{6, 11, 4}, {0, 5, 4}});
  FactoryBad(2, 1);
  ASSERT_TRUE(Start(116)) << Error();
  auto img = MakeImage(12);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  for (std::uint32_t l : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u}) EXPECT_TRUE(HoldsBlock(1, l, img, l)) << l;
  // DUT 2 steps over its bad block 1 within partition 2.
  EXPECT_TRUE(HoldsBlock(2, 0, img, 0));
  EXPECT_TRUE(HoldsBlock(2, 2, img, 1));
  EXPECT_TRUE(HoldsBlock(2, 4, img, 3));
  EXPECT_TRUE(Erased(2, 5));
  // Each partition's room and the image blocks without data stay erased.
  for (std::uint32_t b : {4u, 5u, 10u, 11u}) EXPECT_TRUE(Erased(1, b)) << b;
}

TEST_F(PartitionJob, NfcMpfJudgesSpareBytesZeroAndFiftyThreeAndZeroFillsBadBlocks) {
  QmpPartitions(host, {{0, 11, 10}});
  MarkBad(1, 3, {0, 53});  // both positions of the map: bad
  MarkBad(2, 3, {0});      // byte 53 unmarked: good by this map
  ASSERT_TRUE(Start(129)) << Error();
  EXPECT_TRUE(LogHas("Skt4 bad blocks= < 1> 3,"));
  EXPECT_TRUE(LogHas("Skt3 bad blocks= < 0>"));
  for (std::uint32_t p : {0u, 1u}) dev[1]->PageWrite(3, p, Page(kPageBytes, 0xFF).data());  // the test's marks go
  auto img = MakeImage(12);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  // The bad block's first two pages are filled with zeros on the first program.
  for (std::uint32_t p : {0u, 1u}) EXPECT_EQ(DevPage(1, 3, p), Page(kPageBytes, 0x00)) << p;
  EXPECT_TRUE(HoldsBlock(1, 4, img, 3));
  EXPECT_TRUE(HoldsBlock(1, 10, img, 9));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 3));
}

TEST_F(PartitionJob, BroadcomViewWritesEachImageBlockBehindItsViewBlock) {
  QmpPartitions(host, {{0, 3, 3}});
  FactoryBad(1, 993);  // view block 1
  ASSERT_TRUE(Start(86)) << Error();
  auto img = MakeImage(4);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(1, 992, img, 0));
  EXPECT_TRUE(HoldsBlock(1, 994, img, 1));
  EXPECT_TRUE(HoldsBlock(1, 995, img, 2));
  for (std::uint32_t l = 0; l < 3; ++l) EXPECT_TRUE(HoldsBlock(3, 992 + l, img, l)) << l;
  EXPECT_TRUE(Erased(3, 995));
  EXPECT_TRUE(Erased(3, 0));
}

TEST_F(PartitionJob, SmpPartitionsInPagesProgramTheirDataAroundBadBlocks) {
  // Blocks 1 to 5 with 3 blocks of data (a length 10 pages short of 3 blocks), blocks 6 to 9
  // with 2.
  SmpPartitions(host, {{kPages + 5, 6 * kPages - 1, 3 * kPages - 10}, {6 * kPages, 10 * kPages - 1, 2 * kPages}});
  FactoryBad(2, 2);
  ASSERT_TRUE(Start(66)) << Error();
  auto img = MakeImage(10);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  for (std::uint32_t l : {1u, 2u, 3u, 6u, 7u}) EXPECT_TRUE(HoldsBlock(1, l, img, l)) << l;
  EXPECT_TRUE(HoldsBlock(2, 1, img, 1));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 2));
  EXPECT_TRUE(HoldsBlock(2, 4, img, 3));
  // Outside the partitions and each partition's room stay erased.
  for (std::uint32_t b : {0u, 4u, 5u, 8u, 9u}) EXPECT_TRUE(Erased(1, b)) << b;
  EXPECT_TRUE(Erased(2, 5));
}

TEST_F(PartitionJob, V21PairsSkipAPairWithABadBlockWhole) {
  host.SetValue("SWP: Special Range Start Block", 2);
  host.SetValue("SWP: Special Range End Block", 5);
  SmpPartitions(host, {{0, 10 * kPages - 1, 6 * kPages}});
  FactoryBad(3, 3);
  ASSERT_TRUE(Start(215)) << Error();
  auto img = MakeImage(10);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  for (std::uint32_t l = 0; l < 6; ++l) EXPECT_TRUE(HoldsBlock(1, l, img, l)) << l;
  // DUT 3: the pair 2 and 3 holds bad block 3, so logical 2 and 3 go to 4 and 5.
  const std::uint32_t dut3[6] = {0, 1, 4, 5, 6, 7};
  for (std::uint32_t l = 0; l < 6; ++l) EXPECT_TRUE(HoldsBlock(3, dut3[l], img, l)) << l;
  EXPECT_TRUE(Erased(3, 2));
}

TEST_F(PartitionJob, OmapBootPartitionHoldsCopiesOfImageBlockZero) {
  SmpPartitions(host, {{0, 4 * kPages - 1, 0}, {4 * kPages, 10 * kPages - 1, 3 * kPages}});
  FactoryBad(4, 1);
  auto img = MakeImage(10);
  host.SetImage(img);  // the boot copy comes from the host's image
  ASSERT_TRUE(Start(120)) << Error();
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  for (std::uint32_t b : {0u, 1u, 2u}) EXPECT_TRUE(HoldsBlock(1, b, img, 0)) << b;
  EXPECT_TRUE(Erased(1, 3));
  // DUT 4 steps over its bad block 1: the last copy lands on the boot partition's last block.
  for (std::uint32_t b : {0u, 2u, 3u}) EXPECT_TRUE(HoldsBlock(4, b, img, 0)) << b;
  for (std::uint32_t l : {4u, 5u, 6u}) EXPECT_TRUE(HoldsBlock(1, l, img, l)) << l;
  for (std::uint32_t b : {7u, 8u, 9u}) EXPECT_TRUE(Erased(1, b)) << b;
}

TEST_F(PartitionJob, WithoutOmapBootPartitionOneIsAnOrdinaryPartition) {
  SmpPartitions(host, {{0, 4 * kPages - 1, 2 * kPages}});
  ASSERT_TRUE(Start(149)) << Error();
  auto img = MakeImage(4);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(1, 0, img, 0));
  EXPECT_TRUE(HoldsBlock(1, 1, img, 1));
  EXPECT_TRUE(Erased(1, 2));
  EXPECT_TRUE(Erased(1, 3));
}

}  // namespace
}  // namespace skipjob
