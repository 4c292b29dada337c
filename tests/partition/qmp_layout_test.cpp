// Partition layouts the QMP walk can't place are refused at Initialize, before any block leaves
// the program selection: partition 1 unused, a used partition after an unused one, partitions
// out of order or overlapping, a Start above its End, data longer than its partition. The
// layouts at the edge of these limits are taken.
#include <gtest/gtest.h>

#include <vector>

#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using qmptest::kUnused;
using qmptest::Part;
using qmptest::SelectionCalls;
using qmptest::SetPartitions;

TEST(QmpLayout, LayoutsTheWalkCannotPlaceAreRefused) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    const char* message;
  };
  const Case cases[] = {
      {"no partition used", {}, "Partition 1 is unused (its Start is 0xFFFFFFFF)."},
      {"partition 1 unused, partition 2 used",
       {{kUnused, kUnused, kUnused}, {10, 99, 50}},
       "Partition 1 is unused (its Start is 0xFFFFFFFF)."},
      {"a hole before partition 3",
       {{0, 99, 50}, {kUnused, kUnused, kUnused}, {200, 299, 50}},
       "Partition 3 is used after unused partition 2."},
      {"partition 2 starts on partition 1's End",
       {{0, 9, 8}, {9, 20, 5}},
       "Partition overlap: partition 2 Start 9 is not above partition 1 End 9."},
      {"partitions out of order",
       {{100, 199, 50}, {0, 99, 50}},
       "Partition overlap: partition 2 Start 0 is not above partition 1 End 199."},
      {"a used partition after one that ends at 0xFFFFFFFF",
       {{0, kUnused, 10}, {500, 599, 10}},
       "Partition overlap: partition 2 Start 500 is not above partition 1 End 4294967295."},
      {"Start above End", {{0, 99, 50}, {150, 140, 1}}, "Partition Start address exceeds end address: partition 2 Start 150, End 140."},
      {"a Start that is negative as a signed number",
       {{0x80000000u, 10, 1}},
       "Partition Start address exceeds end address: partition 1 Start 2147483648, End 10."},
      {"Length beyond the partition",
       {{0, 9, 11}},
       "Partition length exceeds partition size: partition 1 Length 11, Size 10."},
      {"data beyond the last partition's range",
       {{0, 99, 50}, {1000, 1023, 25}},
       "Partition length exceeds partition size: partition 2 Length 25, Size 24."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPartitions(b, c.parts);
    EXPECT_FALSE(b.Build(26));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_QualcommMPF");
    EXPECT_TRUE(SelectionCalls(b).empty());
  }
}

TEST(QmpLayout, LayoutsAtTheLimitsAreTaken) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
  };
  const Case cases[] = {
      {"adjacent partitions", {{0, 9, 10}, {10, 19, 10}}},
      {"a partition without room", {{5, 5, 1}}},
      {"a partition without data", {{0, 99, 0}, {100, 199, 10}}},
      {"a single block partition ending the device", {{0, 99, 10}, {1023, 1023, 1}}},
      {"an unused partition whose End is set", {{0, 99, 10}, {kUnused, 500, kUnused}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPartitions(b, c.parts);
    EXPECT_TRUE(b.Build(26)) << b.ErrorMessage();
    EXPECT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  }
}

TEST(QmpLayout, APartitionWithoutDataDeselectsItsWholeRange) {
  SchemeBench b;
  SetPartitions(b, {{0, 9, 0}, {10, 19, 5}});
  ASSERT_TRUE(b.Build(26)) << b.ErrorMessage();
  for (std::uint32_t blk = 0; blk < 10; ++blk) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk = 10; blk < 15; ++blk) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  EXPECT_FALSE(b.Host().BlockSelected(1, 15));
}

TEST(QmpLayout, AnOpenEndedLastPartitionDeselectsOnlyBlocksOfTheDevice) {
  // The walk refuses this partition at power-up; Initialize's deselection stays within the
  // device however far its Start lies.
  SchemeBench b;
  SetPartitions(b, {{0, 99, 50}, {0xFFFFFF00u, kUnused, 10}});
  ASSERT_TRUE(b.Build(26)) << b.ErrorMessage();
  const std::vector<std::int64_t> calls = SelectionCalls(b);
  std::int64_t deselected = 0;
  for (std::int64_t blk : calls) {
    if (blk == qmptest::kApply) continue;
    ++deselected;
    EXPECT_LT(blk, 1024);
  }
  EXPECT_EQ(deselected, 1024 - 50);
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorMessage(), "assert failed: endPart<m_dev_blocks");
}

}  // namespace
