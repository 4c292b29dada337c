// The Harman family's page sources on the scheme bench: "Harman Multiple Partition V2 style"
// leaves the pages past a partition's valid page count unprogrammed in its last data block,
// "Multiple Parition Skip for MLC" leaves blank image pages unprogrammed in a program step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/partition/BBMgr_HarmanMPF_V2.h"
#include "ose/ose_sim.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using qmptest::Part;
using qmptest::SetPartitions;

constexpr long kV2 = 221;
constexpr long kMlc = 153;

// Six partitions of 100 blocks; partitions 5 and 6 hold 3 and 2 data blocks.
const std::vector<Part> kSix = {{0, 99, 90}, {100, 199, 90}, {200, 299, 90}, {300, 399, 90}, {400, 499, 3},
                                {500, 599, 2}};

// Whether the page reaches the device: a page source that answers null buffers in common mode
// leaves it out.
bool Delivered(SchemeBench& b, std::uint32_t block, std::uint32_t page) {
  bench::Window w = b.MakeWindow(block, 1);
  const auto got = b.Page(block, page, w.info);
  EXPECT_TRUE(got.has_value()) << b.ErrorMessage();
  if (!got) return false;
  EXPECT_EQ(got->mode, BadBlockMgr::DATA_MODE_COMMON);
  const bool any = got->data[0] != nullptr;
  for (unsigned char* p : got->data) EXPECT_EQ(p != nullptr, any) << "the four buffers go together";
  if (any) {
    EXPECT_EQ(got->data[0], w.bytes.data() + std::size_t{page} * b.PageBytes());
  }
  return any;
}

TEST(HarmanV2, PagesPastTheValidCountOfTheLastDataBlockGetNoData) {
  struct Case {
    const char* what;
    std::uint32_t count5, count6;  // valid page counts of partitions 5 and 6
    std::uint32_t block;
    std::vector<std::uint32_t> delivered, left_out;
  };
  const Case cases[] = {
      // Partition 5: 3 data blocks, 140 valid pages: 12 is the last counted page of block 402.
      {"the last data block up to page 12", 140, 128, 402, {0, 11, 12}, {13, 14, 63}},
      {"earlier data blocks in full", 140, 128, 400, {0, 13, 63}, {}},
      {"the second data block in full", 140, 128, 401, {0, 13, 63}, {}},
      // 64 + 1: page 0 of block 501 counts, 1 does not.
      {"partition 6's last data block", 140, 65, 501, {0, 1}, {2, 63}},
      {"a count of exactly the data pages leaves nothing out", 192, 128, 402, {0, 62, 63}, {}},
      {"a count below the earlier blocks wraps: nothing left out", 100, 128, 402, {0, 13, 63}, {}},
      {"a partition of the first four has no count", 140, 128, 389, {0, 63}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPartitions(b, kSix);
    b.Set("QMP Partition 5 validpagecnt", c.count5);
    b.Set("QMP Partition 6 validpagecnt", c.count6);
    ASSERT_TRUE(b.Build(kV2)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    for (std::uint32_t p : c.delivered) EXPECT_TRUE(Delivered(b, c.block, p)) << "page " << p;
    for (std::uint32_t p : c.left_out) EXPECT_FALSE(Delivered(b, c.block, p)) << "page " << p;
    // Reads deliver every page.
    bench::Window w = b.MakeWindow(c.block, 1);
    for (std::uint32_t p : c.left_out) {
      const auto read = b.PageRead(c.block, p, w.info);
      ASSERT_TRUE(read.has_value()) << b.ErrorMessage();
      EXPECT_EQ(*read, w.bytes.data() + std::size_t{p} * b.PageBytes());
    }
  }
}

TEST(HarmanV2, CountsAreReadForPartitionsFiveOnUpToTheFirstUnusedOne) {
  struct Case {
    const char* what;
    std::size_t used;          // leading used partitions of kSix
    const char* missing;       // a count left out of the job
    bool builds;
    std::uint32_t num_used;
  };
  const Case cases[] = {
      {"four partitions read no count", 4, "QMP Partition 5 validpagecnt", true, 4},
      {"a fifth partition needs its count", 5, "QMP Partition 5 validpagecnt", false, 0},
      {"a sixth one too", 6, "QMP Partition 6 validpagecnt", false, 0},
      {"counts past the used partitions are not read", 5, "QMP Partition 6 validpagecnt", true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPartitions(b, std::vector<Part>(kSix.begin(), kSix.begin() + static_cast<std::ptrdiff_t>(c.used)));
    b.Set("QMP Partition 5 validpagecnt", 140);
    b.Set("QMP Partition 6 validpagecnt", 100);
    b.Host().ClearFeature(c.missing);
    ASSERT_EQ(b.Build(kV2), c.builds) << b.ErrorMessage();
    if (!c.builds) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + c.missing);
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_HarmanMPF_V2");
      continue;
    }
    auto* v2 = dynamic_cast<BBMgr_HarmanMPF_V2*>(b.Scheme());
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->m_num_used_parts, c.num_used);
    ASSERT_TRUE(b.PowerUp({}));
    EXPECT_EQ(Delivered(b, 402, 63), c.num_used < 5);
  }
}

TEST(HarmanV2, APartitionWithoutDataLeavesThePreviousPartitionsLastBlockAlone) {
  // Partition 5 holds no data; its "last data block" would be Start - 1 = 399, the last data
  // block of partition 4, and a count that cancels the wrap would cut that block's pages.
  std::vector<Part> parts = kSix;
  parts[3] = {300, 399, 100};
  parts[4] = {400, 499, 0};
  SchemeBench b;
  SetPartitions(b, parts);
  b.Set("QMP Partition 5 validpagecnt", 0xFFFFFFC0);  // minus (Length - 1) x 64 = 0
  b.Set("QMP Partition 6 validpagecnt", 128);
  ASSERT_TRUE(b.Build(kV2)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  for (std::uint32_t p : {0u, 1u, 63u}) EXPECT_TRUE(Delivered(b, 399, p)) << p;
}

TEST(HarmanV2, BadBlocksShiftTheBlockButNotTheCount) {
  // The page source works on logical blocks: a bad block in partition 5 moves its last data
  // block on that socket, and the pages left out are the same.
  SchemeBench b;
  SetPartitions(b, kSix);
  b.Set("QMP Partition 5 validpagecnt", 140);
  b.Set("QMP Partition 6 validpagecnt", 128);
  ASSERT_TRUE(b.Build(kV2)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{401}, {}, {}, {}}}));
  EXPECT_EQ(b.Translate(402), (bench::PhysBlocks{403, 402, 402, 402}));
  EXPECT_TRUE(Delivered(b, 402, 12));
  EXPECT_FALSE(Delivered(b, 402, 13));
}

// ---------------------------------------------------------------------------------------------

TEST(HarmanMlc, BlankPagesAreLeftOutOfTheProgramStepOnly) {
  struct Case {
    const char* what;
    std::uint32_t step;        // the host's running job step
    std::int64_t non_ff;       // the page byte that is not 0xFF; -1: none
    bool delivered;
  };
  const Case cases[] = {
      {"a blank page in the program step", 3, -1, false},
      {"a single data byte in the main area", 3, 0, true},
      {"a single data byte at the end of the main area", 3, 2047, true},
      {"a single data byte in the spare area", 3, 2111, true},
      {"a blank page in the verify step of a program job", 10, -1, true},
      {"a blank page in a verify with the read block count", 13, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(kMlc)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    b.Host().SetCurrentOp(c.step);
    bench::Window w = b.MakeWindow(7, 1);
    const std::size_t page = 5 * std::size_t{b.PageBytes()};
    std::fill(w.bytes.begin() + static_cast<std::ptrdiff_t>(page),
              w.bytes.begin() + static_cast<std::ptrdiff_t>(page + b.PageBytes()), 0xFF);
    if (c.non_ff >= 0) w.bytes[page + static_cast<std::size_t>(c.non_ff)] = 0x7F;
    ose::sim::debug_clear();
    const auto got = b.Page(7, 5, w.info);
    ASSERT_TRUE(got.has_value()) << b.ErrorMessage();
    EXPECT_EQ(got->mode, BadBlockMgr::DATA_MODE_COMMON);
    for (unsigned char* p : got->data) EXPECT_EQ(p, c.delivered ? w.bytes.data() + page : nullptr);
    const bool line = ose::sim::debug_text().find("Page Skip on Blk = 7, Page = 5\n") != std::string::npos;
    EXPECT_EQ(line, !c.delivered);
  }
}

TEST(HarmanMlc, TheWholePageCountsOnA16BitBus) {
  // 1,024 main and 32 spare words: 2,112 bytes. A page blank in its first half only is data.
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  for (bool second_half_data : {false, true}) {
    SCOPED_TRACE(second_half_data);
    SchemeBench b(g);
    SetPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(kMlc)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    bench::Window w = b.MakeWindow(3, 1);
    ASSERT_EQ(b.PageBytes(), 2112u);
    std::fill(w.bytes.begin(), w.bytes.begin() + 2112, 0xFF);
    if (second_half_data) w.bytes[1500] = 0;
    const auto got = b.Page(3, 0, w.info);
    ASSERT_TRUE(got.has_value()) << b.ErrorMessage();
    EXPECT_EQ(got->data[0] != nullptr, second_half_data);
  }
}

}  // namespace
