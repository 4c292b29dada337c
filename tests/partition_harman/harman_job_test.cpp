// The QMP copies and the Harman family end to end: StdNand built from this device's records
// on four simulated sockets, the partitions from the job's keys, factory bad blocks, then
// program and verify of an image; the devices' pages are compared with the partition layout
// worked out here. "BBM_Visteon", the largest scheme object, is built beside the algorithm and
// engine objects in the aligned pool.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "bbm/partition/BBMgr_Visteon.h"
#include "nand/NANDAPI.h"
#include "partition_harman/job_fixture.h"

namespace {

using namespace jobtest;

class HarmanJobTest : public JobTest {
 protected:
  void Job(long id, const std::vector<Part>& parts, const char* prefix = "QMP", std::uint32_t count = 16) {
    Scheme(static_cast<std::uint32_t>(id));
    qmptest::SetPartitions(host, parts, prefix, count);
  }
};

const BadBlocks kBad = {{{3, 4}, {11, 12, 20}, {31}, {}}};

TEST_F(HarmanJobTest, VisteonFitsThePoolBesideTheAlgorithmAndEngineAndPlacesItsPartitions) {
  // 20 partitions of 8 blocks, 6 of them data; partitions 21 to 256 unused.
  std::vector<Part> parts;
  for (std::uint32_t n = 0; n < 20; ++n) parts.push_back({8 * n, 8 * n + 7, 6});
  Job(265, parts, "QMP", 256);
  FactoryBad(kBad);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << ErrorMessage();
  // The pool now holds the algorithm, its engine and the scheme, each rounded to 4 bytes.
  ASSERT_EQ(LM_Phapi::pKQCurPtrNum, 3u);
  const auto used = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::KqHeapBuff);
  const auto scheme = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::pKqElements[2]);
  EXPECT_EQ(scheme, (sizeof(BBMgr_Visteon) + 3) & ~std::size_t{3});
  EXPECT_LE(used, LM_Phapi::KQ_HEAP_SIZE);
  std::cout << "aligned pool: StdNand " << sizeof(StdNand) << " + NANDHardwareAPI " << sizeof(NANDHardwareAPI)
            << " + BBMgr_Visteon " << sizeof(BBMgr_Visteon) << " bytes; " << used << " of " << LM_Phapi::KQ_HEAP_SIZE
            << " used, " << LM_Phapi::KQ_HEAP_SIZE - used << " free\n";

  std::vector<std::uint8_t> img = MakeImage(160, 265);
  RunProgramAndVerify(img);
  for (int dut = 1; dut <= 4; ++dut) ExpectLayout(parts, dut, kBad[dut - 1], img);
  // DUT 4 has no bad block: the two room blocks of each partition stay erased.
  for (std::uint32_t blk : {6u, 7u, 158u, 159u, 160u}) EXPECT_TRUE(Erased(4, blk)) << blk;
}

struct Copy {
  long id;
  const char* prefix;
  std::vector<std::uint32_t> marks;  // spare bytes besides byte 0 that the scheme's map ANDs in
};

class CopyJobTest : public HarmanJobTest, public ::testing::WithParamInterface<Copy> {};

TEST_P(CopyJobTest, ProgramAndVerifyPlaceEachPartitionOnItsGoodBlocks) {
  const Copy c = GetParam();
  const std::vector<Part> parts = {{0, 9, 8}, {12, 29, 15}, {30, 39, 6}};
  Job(c.id, parts, c.prefix);
  FactoryBad(kBad);
  // A factory mark the scheme recognises shows at every position of its map.
  std::vector<std::uint8_t> marked(kPageBytes, 0xFF);
  marked[2048] = 0x00;
  for (std::uint32_t k : c.marks) marked[2048 + k] = 0x00;
  for (int n = 0; n < 4; ++n)
    for (std::uint32_t b : kBad[n])
      for (std::uint32_t page : {0u, 1u}) dev[n]->PageWrite(b, page, marked.data());
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << ErrorMessage();
  std::vector<std::uint8_t> img = MakeImage(40, static_cast<unsigned>(c.id));
  RunProgramAndVerify(img);
  for (int dut = 1; dut <= 4; ++dut) ExpectLayout(parts, dut, kBad[dut - 1], img);
  for (std::uint32_t blk : {8u, 10u, 37u, 40u}) EXPECT_TRUE(Erased(4, blk)) << blk;
  // "Marvell File System" never applies its selection; the host takes it as set.
  EXPECT_EQ(host.ApplyCount(), c.id == 105 ? 0 : 16);
}

INSTANTIATE_TEST_SUITE_P(QmpCopies, CopyJobTest,
                         ::testing::Values(Copy{105, "QMP", {5}}, Copy{283, "MMP", {}}, Copy{154, "QMP", {}},
                                           Copy{136, "IMP", {52, 53}}, Copy{190, "QMP", {}}, Copy{217, "QMP", {}}),
                         [](const ::testing::TestParamInfo<Copy>& info) { return "id" + std::to_string(info.param.id); });

TEST_F(HarmanJobTest, HarmanV2LeavesThePagesPastTheValidCountErased) {
  // Partition 5 = [20, 29] with 3 data blocks and 140 valid pages: pages 13 to 63 of its
  // last data block (logical 22) stay erased. A program fault on one of them never shows.
  const std::vector<Part> parts = {{0, 4, 3}, {5, 9, 3}, {10, 14, 3}, {15, 19, 3}, {20, 29, 3}};
  Job(221, parts);
  host.SetValue("QMP Partition 5 validpagecnt", 140);
  const BadBlocks bad = {{{21}, {}, {}, {}}};
  FactoryBad(bad);
  dev[1]->ProgramFailAdd(22, 40);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << ErrorMessage();
  std::vector<std::uint8_t> img = MakeImage(30, 221);
  RunProgramAndVerify(img);
  for (int dut = 1; dut <= 4; ++dut) {
    const std::uint32_t last = dut == 1 ? 23 : 22;  // DUT 1's bad block 21 moves it
    for (std::uint32_t page : {0u, 12u})
      EXPECT_EQ(DevPage(dut, last, page), ImagePage(img, 22, page)) << "DUT " << dut << " page " << page;
    for (std::uint32_t page : {13u, 40u, 63u}) EXPECT_TRUE(Erased(dut, last, page)) << "DUT " << dut << " page " << page;
    // The partition's other data blocks are programmed in full.
    EXPECT_EQ(DevPage(dut, dut == 1 ? 22 : 21, 63), ImagePage(img, 21, 63)) << "DUT " << dut;
  }
}

TEST_F(HarmanJobTest, SkipForMlcLeavesBlankPagesUnprogrammedAndVerifiesThem) {
  const std::vector<Part> parts = {{0, 9, 8}};
  Job(153, parts);
  std::vector<std::uint8_t> img = MakeImage(10, 153);
  // Logical block 2: page 7 blank, page 8 blank but for one spare byte.
  auto page_at = [&](std::uint32_t blk, std::uint32_t page) {
    return img.begin() + static_cast<std::ptrdiff_t>(std::size_t{blk} * kBlockBytes + page * kPageBytes);
  };
  std::fill(page_at(2, 7), page_at(2, 8), 0xFF);
  std::fill(page_at(2, 8), page_at(2, 9), 0xFF);
  *(page_at(2, 9) - 1) = 0xFE;
  // A program fault on the blank page never shows, since the page is not programmed.
  for (int n = 0; n < 4; ++n) dev[n]->ProgramFailAdd(2, 7);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << ErrorMessage();
  ose::sim::debug_clear();
  RunProgramAndVerify(img);
  EXPECT_NE(ose::sim::debug_text().find("Page Skip on Blk = 2, Page = 7\n"), std::string::npos);
  EXPECT_EQ(ose::sim::debug_text().find("Page Skip on Blk = 2, Page = 8\n"), std::string::npos);
  for (int dut = 1; dut <= 4; ++dut) {
    EXPECT_TRUE(Erased(dut, 2, 7));
    EXPECT_EQ(DevPage(dut, 2, 8), ImagePage(img, 2, 8));
    EXPECT_EQ(DevPage(dut, 2, 9), ImagePage(img, 2, 9));
  }
}

}  // namespace
