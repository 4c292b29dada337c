// "Qualcomm Multiple Partition v2.1" (id 115), its two registered names (266, 293) and "Qualcomm
// Multi PartFormat 2.1" (306) on the scheme bench: keys counted from 0, the data offset, the
// data-range program selection, signed shortage checks, the fixed mark map, the settings, and
// construction by id as a composite scheme does it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/partition/BBMgr_NC_L300_04.h"
#include "bbm/partition/BBMgr_QualcommMPF_21.h"
#include "bbm/partition/BBMgr_QualcommMultiFormat_21.h"
#include "frame/LM_Phapi.h"
#include "partition_qmp21/qmp21_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using qmp21::kApply;
using qmp21::kBlockBytes;
using qmp21::kNo;
using qmp21::KeepOnly;
using qmp21::Part;
using qmp21::SelectionCalls;
using qmp21::SetJob;

// Both ends are included, so Range(0, 7) has eight entries, and lo above hi gives an empty list.
// hi must stay below 0xFFFFFFFF, where b <= hi would hold forever.
std::vector<std::uint32_t> Range(std::uint32_t lo, std::uint32_t hi) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t b = lo; b <= hi; ++b) v.push_back(b);
  return v;
}
// Joins two ranges in the order given, without sorting or removing duplicates. The left side is
// taken by value so that it can be extended and returned.
std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Lookup {
  std::uint32_t logical;
  PhysBlocks phys;  // DUT 1 to 4
};

// The assertion inside returns from this helper alone: a lookup without a value skips the
// remaining lookups, but the calling test goes on.
void ExpectTranslations(SchemeBench& b, const std::vector<Lookup>& want) {
  for (const Lookup& w : want) {
    SCOPED_TRACE(testing::Message() << "logical " << w.logical);
    const auto got = b.Translate(w.logical);
    ASSERT_TRUE(got.has_value()) << b.ErrorMessage();
    EXPECT_EQ(*got, w.phys);
  }
}

// The base case without an offset: each partition's data fills its good blocks in order, and a bad
// block shifts only the data behind it in the same partition and on the same socket.
TEST(Qmp21Layout, KeysCountFromZeroAndTheSelectionKeepsTheDataRanges) {
  SchemeBench b;
  // Two partitions: the keys of partitions 0 and 1 only (none numbered 2 is set).
  SetJob(b, 2, 0, {{0, 9, 8}, {10, 99, 80}});
  ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
  // What is kept is Start to Start + Length - 1, so 0 to 7 and 10 to 89. Blocks 8, 9 and 90 to 99
  // are spare room for replacements and carry no image data.
  EXPECT_EQ(SelectionCalls(b), KeepOnly(Range(0, 7) + Range(10, 89), 0));
  // The block count to program stays that of the whole device; it is the selection that narrows it
  // to the 88 data blocks.
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);

  // DUT 1: two bad blocks in partition 0 (exactly its room); DUT 3: a run in partition 1;
  // DUT 4: a bad block outside every partition.
  ASSERT_TRUE(b.PowerUp({{{3, 7}, {}, {12, 13}, {150}}})) << b.ErrorMessage();
  // On the first socket the good blocks of partition 0 are 0, 1, 2, 4, 5, 6, 8 and 9, so logical 6
  // goes to 8 and logical 7 to 9, the last block of the partition. On the third socket the run 12
  // and 13 moves logical 12 to 14 and logical 89 to 91. Logical 150 belongs to no partition and
  // has no block on any socket, whether 150 is good or bad.
  ExpectTranslations(b, {
                            {2, {2, 2, 2, 2}},
                            {3, {4, 3, 3, 3}},
                            {6, {8, 6, 6, 6}},
                            {7, {9, 7, 7, 7}},
                            {10, {10, 10, 10, 10}},
                            {12, {12, 12, 14, 12}},
                            {89, {89, 89, 91, 89}},
                            {150, {kNo, kNo, kNo, kNo}},
                            {1023, {kNo, kNo, kNo, kNo}},
                        });
  EXPECT_TRUE(b.Fails().empty());
  auto* s = dynamic_cast<BBMgr_QualcommMPF_21*>(b.Scheme());
  ASSERT_NE(s, nullptr);
  // The first index is the socket and the second the partition, both from 0. The fourth socket's
  // bad block 150 lies outside partition 1 and is not counted.
  EXPECT_EQ(s->m_part_bad_cnt[0][0], 2u);
  EXPECT_EQ(s->m_part_bad_cnt[2][1], 2u);
  EXPECT_EQ(s->m_part_bad_cnt[3][1], 0u);
}

// With an offset, the image position of a partition's data is its Start plus the offset, while the
// blocks used still begin at Start. The host must therefore select moved ranges and the table must
// take the offset off again.
TEST(Qmp21Layout, TheDataOffsetMovesEachPartitionsDataUpTheImage) {
  {
    // One image block of offset: image block 0 carries no data, image blocks 1 to 8 are
    // partition 0's and go to its good blocks from block 0 on.
    SchemeBench b;
    SetJob(b, 1, kBlockBytes, {{0, 9, 8}});
    ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
    EXPECT_EQ(SelectionCalls(b), KeepOnly(Range(1, 8), 1));
    ASSERT_TRUE(b.PowerUp({{{}, {3}, {}, {}}})) << b.ErrorMessage();
    // Logical 1 is the first data block and goes to block 0. On the second socket bad block 3
    // moves logical 4 to block 4, and the last data block, logical 8, to block 8.
    ExpectTranslations(b, {
                              {0, {kNo, kNo, kNo, kNo}},  // below block 0
                              {1, {0, 0, 0, 0}},
                              {3, {2, 2, 2, 2}},
                              {4, {3, 4, 3, 3}},
                              {8, {7, 8, 7, 7}},
                          });
    // The key gives the offset in bytes; the scheme keeps it in whole blocks.
    EXPECT_EQ(qmp21::Scheme(b)->m_data_offset_blocks, 1u);
  }
  {
    // Two blocks of offset, two partitions; DUT 2's bad blocks 8 and 9 end partition 0 (its
    // room) and lie below partition 1, whose walk starts there without stepping over them.
    SchemeBench b;
    SetJob(b, 2, 2 * kBlockBytes, {{0, 9, 8}, {10, 29, 18}});
    ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
    EXPECT_EQ(SelectionCalls(b), KeepOnly(Range(2, 9) + Range(12, 29), 2));
    ASSERT_TRUE(b.PowerUp({{{}, {8, 9, 15}, {}, {}}})) << b.ErrorMessage();
    // Partition 1's walk begins at logical 10 on block 8, so its first data, logical 12, lands on
    // block 10 even where 8 and 9 are bad. Stepping over those two would have pushed it to 12. Bad
    // block 15 is inside the partition and does shift the data: logical 17 goes to 16 on the
    // second socket and to 15 on the others.
    ExpectTranslations(b, {
                              {2, {0, 0, 0, 0}},
                              {9, {7, 7, 7, 7}},
                              {12, {10, 10, 10, 10}},
                              {16, {14, 14, 14, 14}},
                              {17, {15, 16, 15, 15}},
                              {29, {27, 28, 27, 27}},
                          });
    EXPECT_TRUE(b.Fails().empty());
  }
}

TEST(Qmp21Layout, UnusedPartitionsTakePartInTheSelection) {
  // Partition 1 is unused (Start 0xFFFFFFFF): its Start plus the offset wraps to the offset - 1,
  // so a Length of n >= 2 keeps blocks offset to offset + n - 2 as the host selected them.
  struct Case {
    std::uint32_t length;
    std::vector<std::uint32_t> kept;
  };
  // With an offset of 2, 0xFFFFFFFF + 2 wraps to 1. A Length of 4 then covers 1 to 4, of which 2
  // to 4 are kept beside the real data at 22 to 29. With a Length of 0 or 0xFFFFFFFF the unused
  // partition keeps nothing.
  const Case cases[] = {
      {0, Range(22, 29)},
      {kNo, Range(22, 29)},
      {4, Range(2, 4) + Range(22, 29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "unused partition's Length " << c.length);
    SchemeBench b;
    SetJob(b, 2, 2 * kBlockBytes, {{20, 29, 8}, {kNo, kNo, c.length}});
    ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
    EXPECT_EQ(SelectionCalls(b), KeepOnly(c.kept, 2));
    ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
    EXPECT_EQ(b.Translate(2), (PhysBlocks{kNo, kNo, kNo, kNo}));  // kept, but no partition maps it
    EXPECT_EQ(b.Translate(22), (PhysBlocks{20, 20, 20, 20}));
  }
}

// Compares the shortage lines and the failure records of power-up. Lines come in socket order,
// which the text prints from DUT4 down to DUT1, with masks 0x1 to 0x8.
TEST(Qmp21Layout, ShortageComparesSigned) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    bench::SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<host::FailRecord> fails;
  };
  // In the first case 10 - 2 = 8 good blocks just hold a Length of 8, and 10 - 3 = 7 do not. In
  // the second, 10 - 11 is -1 as a signed number, so even a socket without bad blocks is short;
  // unsigned it would be 4294967295 and no bad-block count could exceed it. In the third there is
  // no room at all, and one bad block is enough.
  const Case cases[] = {
      {"exactly the room on DUT 1, one more on DUT 2",
       {{0, 9, 8}},
       {{{3, 7}, {1, 2, 3}, {}, {}}},
       {"Not enough blocks in partition 0 on DUT3 \n"},
       {{6, 0x2, 0, 1}}},
      {"a Length beyond the Size is short on every socket, even without bad blocks",
       {{0, 9, 11}},
       {},
       {"Not enough blocks in partition 0 on DUT4 \n", "Not enough blocks in partition 0 on DUT3 \n",
        "Not enough blocks in partition 0 on DUT2 \n", "Not enough blocks in partition 0 on DUT1 \n"},
       {{6, 0x1, 0, 1}, {6, 0x2, 0, 1}, {6, 0x4, 0, 1}, {6, 0x8, 0, 1}}},
      {"the partition index counts from 0",
       {{0, 9, 8}, {10, 19, 10}},
       {{{}, {}, {}, {15}}},
       {"Not enough blocks in partition 1 on DUT1 \n"},
       {{6, 0x8, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetJob(b, static_cast<std::uint32_t>(c.parts.size()), 0, c.parts);
    ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
    // Build's own lines are removed first, and the prefix filter below then leaves out power-up
    // lines that are not about a shortage.
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    std::vector<std::string> lines;
    for (const std::string& l : b.Log())
      if (l.rfind("Not enough", 0) == 0) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(b.Fails(), c.fails);
  }
}

// Starts from a job that builds and breaks one thing in each case. The error code and the file are
// the same throughout, so the message is what shows that the intended check refused the job.
TEST(Qmp21Settings, RefusedJobsNameWhatIsWrong) {
  const std::string file = "..\\BBMgr_QualcommMPF_21";
  struct Case {
    const char* what;
    std::function<void(SchemeBench&)> job;  // over one partition [0, 9] of 8 blocks, offset 0
    const char* message;
  };
  const Case cases[] = {
      {"no partition count", [](SchemeBench& b) { b.Host().ClearFeature("QMP Max Partitions"); },
       "Missing parameter: QMP Max Partitions"},
      {"no partitions", [](SchemeBench& b) { b.Set("QMP Max Partitions", 0); },
       "Image Error: Number of Partitions set to 0."},
      {"more partitions than blocks", [](SchemeBench& b) { b.Set("QMP Max Partitions", 1025); },
       "Invalid setting for \"QMP Max Partitions\": 1025 (the device has 1024 blocks)"},
      {"no data offset", [](SchemeBench& b) { b.Host().ClearFeature("QMP Data Offset"); },
       "Missing parameter: QMP Data Offset"},
      {"an offset one byte short of a block", [](SchemeBench& b) { b.Set("QMP Data Offset", kBlockBytes - 1); },
       "This algorithm only supports data beginning at a block offset."},
      {"an offset one byte past a block", [](SchemeBench& b) { b.Set("QMP Data Offset", kBlockBytes + 1); },
       "This algorithm only supports data beginning at a block offset."},
      {"a partition key of a partition within the count missing",
       [](SchemeBench& b) {
         // Replaces the base job with one of two partitions before removing the key, so that the
         // missing key is one the count asks for.
         SetJob(b, 2, 0, {{0, 9, 8}, {10, 19, 8}});
         b.Host().ClearFeature("QMP Partition 1 Length");
       },
       "Missing parameter: QMP Partition 1 Length"},
      {"an End on the device's block count", [](SchemeBench& b) { b.Set("QMP Partition 0 End", 1024); },
       "Partition End Address exceeds device size."},
      {"data the offset pushes past the partition's End",
       [](SchemeBench& b) { SetJob(b, 1, kBlockBytes, {{0, 9, 10}}); },
       "Partition 0 [0, 9]: Length 10 and the data offset's 1 blocks exceed the 10 blocks it maps."},
      {"a mark position on the end code", [](SchemeBench& b) { b.Set("BB Mark position", 63); },
       "Invalid setting for \"BB Mark position\": 63 (the mark map takes 0 to 62)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetJob(b, 1, 0, {{0, 9, 8}});
    // Runs after the base job is set, since it removes or overwrites keys of that job.
    c.job(b);
    EXPECT_FALSE(b.Build(115));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    ASSERT_TRUE(b.Error().has_value());
    EXPECT_EQ(b.Error()->file, file);
  }
}

// The accepted neighbours of the refused jobs above: 1024 partitions against 1025, End 1023
// against 1024, 9 + 1 blocks in a partition of 10 against 10 + 1, and mark position 62 against 63.
// An offset of 20 blocks is larger than the partition but passes because its Length is 0. Here
// each case sets the complete job itself.
TEST(Qmp21Settings, LimitsThatStillPass) {
  struct Case {
    const char* what;
    std::function<void(SchemeBench&)> job;
  };
  const Case cases[] = {
      {"as many partitions as blocks", [](SchemeBench& b) { SetJob(b, 1024, 0, {{0, 9, 8}}); }},
      {"an End on the last block", [](SchemeBench& b) { SetJob(b, 1, 0, {{1000, 1023, 20}}); }},
      {"an unused partition's End 0xFFFFFFFF", [](SchemeBench& b) { SetJob(b, 2, 0, {{0, 9, 8}}); }},
      {"data and offset filling the partition", [](SchemeBench& b) { SetJob(b, 1, kBlockBytes, {{0, 9, 9}}); }},
      {"an offset with no data in partition 0", [](SchemeBench& b) { SetJob(b, 1, 20 * kBlockBytes, {{0, 9, 0}}); }},
      {"the last mark position before the end code", [](SchemeBench& b) {
         SetJob(b, 1, 0, {{0, 9, 8}});
         b.Set("BB Mark position", 62);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    c.job(b);
    EXPECT_TRUE(b.Build(115)) << b.ErrorMessage();
  }
}

// An offset beyond the device takes the whole device out of the selection and names no block
// past it; a partition without data still builds.
TEST(Qmp21Settings, AnOffsetBeyondTheDeviceDeselectsOnlyTheDevicesBlocks) {
  SchemeBench b;
  SetJob(b, 1, 2000 * kBlockBytes, {{0, 9, 0}});
  // The blocks are selected beforehand so that deselecting them has a visible effect, and the call
  // list is cleared so that only the calls made by Build are examined.
  b.Host().SelectAll(1, true);
  b.Host().ClearCalls();
  ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
  std::uint32_t deselected = 0;
  for (const auto& call : b.Host().CallsOf({"BlockSelectSet"})) {
    ASSERT_EQ(call.args.size(), 3u);
    // The offset of 2000 blocks is beyond the 1024 of the device, so a loop running up to the
    // offset would name blocks that do not exist.
    EXPECT_LT(call.args[1], 1024) << call;
    if (call.args[0] == 1 && call.args[2] == 0) ++deselected;
  }
  // A lower bound, since a block may be deselected more than once; the loop after it checks the
  // final state of each block.
  EXPECT_GE(deselected, 1024u);
  for (std::uint32_t k = 0; k < 1024; ++k) ASSERT_FALSE(b.Host().BlockSelected(1, k)) << k;
  // The offset is kept as given, not cut down to the size of the device.
  EXPECT_EQ(qmp21::Scheme(b)->m_data_offset_blocks, 2000u);
}

// The mark map: 64 entries whatever the spare size, the end code in the last one, code 3 (x8)
// or 1 (x16) at the default position and at "BB Mark position".
TEST(Qmp21MarkMap, DefaultPositionAndTheJobsPosition) {
  // Three geometries are used: the bench's default, x8 with 512-byte pages, whose default mark is
  // entry 5, and x16, where an entry of the map stands for a word instead of a byte.
  SchemeGeometry x8_512;
  x8_512.page_size = 512;
  x8_512.spare_size = 16;
  SchemeGeometry x16;
  x16.page_size = 1024;
  x16.spare_size = 32;
  x16.data_width = 16;
  struct Case {
    const char* what;
    long id;
    SchemeGeometry g;
    long position;  // -1: not set
    std::vector<std::pair<int, unsigned short>> marks;
  };
  // The job's position is added to the default one and does not replace it, so 512-byte pages with
  // position 0 mark both 0 and 5. On x16, ids 115 and 306 halve the byte position: 10 and 11 both
  // give word 5, and 125 gives word 62. Id 182 takes the number as the word itself, so 10 stays
  // 10.
  const Case cases[] = {
      {"x8 2,048-byte pages, no position", 115, {}, -1, {{0, 3}}},
      {"x8, position 5", 115, {}, 5, {{0, 3}, {5, 3}}},
      {"x8, the last position", 115, {}, 62, {{0, 3}, {62, 3}}},
      {"x8 512-byte pages, no position: byte 5", 115, x8_512, -1, {{5, 3}}},
      {"x8 512-byte pages, position 0", 115, x8_512, 0, {{0, 3}, {5, 3}}},
      {"x16: byte position 10 is word 5", 115, x16, 10, {{0, 1}, {5, 1}}},
      {"x16: byte position 125 is word 62", 115, x16, 125, {{0, 1}, {62, 1}}},
      {"Multi PartFormat maps as v2.1", 306, x16, 11, {{0, 1}, {5, 1}}},
      {"NComputing x16: the position is the word", 182, x16, 10, {{0, 1}, {10, 1}}},
      {"NComputing x8", 182, {}, 5, {{0, 3}, {5, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.g);
    SetJob(b, 1, 0, {{0, 9, 8}});
    if (c.position >= 0) b.Set("BB Mark position", static_cast<std::uint32_t>(c.position));
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    ASSERT_TRUE(b.Scheme()->HasSpecialBBmark());
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    // Starts from zeros and the end code, then adds the case's marks. Comparing the complete map
    // also catches a stray code in an entry that should be empty.
    std::vector<unsigned short> want(64, 0);
    want[63] = 15;
    for (const auto& [entry, code] : c.marks) want[entry] = code;
    // The map comes as a bare pointer without a length, so the copy relies on its fixed 64
    // entries.
    EXPECT_EQ(std::vector<unsigned short>(map, map + 64), want);
  }
}

TEST(Qmp21MarkMap, PositionsBeyondTheMapAreRefused) {
  SchemeGeometry x16;
  x16.page_size = 1024;
  x16.spare_size = 32;
  x16.data_width = 16;
  struct Case {
    long id;
    SchemeGeometry g;
    std::uint32_t position;
    const char* message;
  };
  // Entry 63 holds the end code and cannot be a mark. With halving, 126 is the first x16 byte
  // position that reaches it (126 / 2 = 63), while id 182 reaches it at 63 on x16 as well. A key
  // holding 0xFFFFFFFF is refused like any other large number and is not taken as "not set".
  const Case cases[] = {
      {115, {}, 63, "Invalid setting for \"BB Mark position\": 63 (the mark map takes 0 to 62)"},
      {115, x16, 126, "Invalid setting for \"BB Mark position\": 126 (the mark map takes 0 to 125)"},
      {182, x16, 63, "Invalid setting for \"BB Mark position\": 63 (the mark map takes 0 to 62)"},
      {115, {}, 0xFFFFFFFF, "Invalid setting for \"BB Mark position\": 4294967295 (the mark map takes 0 to 62)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " position " << c.position);
    SchemeBench b(c.g);
    SetJob(b, 1, 0, {{0, 9, 8}});
    b.Set("BB Mark position", c.position);
    EXPECT_FALSE(b.Build(c.id));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
}

// Id 306 is checked against id 115: it must log its settings and drop bit 31 of a Length, and
// otherwise lay out the same tables.
TEST(Qmp21MultiFormat, LogsItsSettingsAndClearsBit31OfEachLength) {
  std::vector<std::vector<std::uint32_t>> tables_306;
  {
    SchemeBench b;
    // 0x80000010 without bit 31 is 0x10, or 16 blocks, which the log line, m_part_length and the
    // selection 1 to 16 all show. The second Length, 50, has the bit clear and comes through as
    // 0x32.
    SetJob(b, 2, kBlockBytes, {{0, 99, 0x80000010}, {100, 199, 50}});
    ASSERT_TRUE(b.Build(306)) << b.ErrorMessage();
    const std::vector<std::string> want = {
        "Bad blocking scheme = Qualcomm Multi PartFormat 2.1", "m_num_partitions = 2\n",
        "m_data_offset = 135168\n", "QMP Partition 0 Length = 0x10\n", "QMP Partition 1 Length = 0x32\n"};
    std::vector<std::string> got;
    for (const std::string& l : b.Log())
      if (l.rfind("Bad blocking", 0) == 0 || l.rfind("m_", 0) == 0 || l.rfind("QMP", 0) == 0) got.push_back(l);
    EXPECT_EQ(got, want);
    auto* s = dynamic_cast<BBMgr_QualcommMultiFormat_21*>(b.Scheme());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_part_length[0], 16u);
    EXPECT_EQ(SelectionCalls(b), KeepOnly(Range(1, 16) + Range(101, 150), 1));
    ASSERT_TRUE(b.PowerUp({{{5}, {}, {120}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Fails().empty());
    // Taken before the destructor check below, and kept outside this block for the comparison with
    // id 115.
    for (int d = 0; d < 4; ++d) tables_306.push_back(qmp21::Table(b, d));
    EXPECT_EQ(qmp21::DestructorLines(b), "BBMgr_QualcommMultiFormat_21: dtor\n" + qmp21::kBaseDtorLines);
  }
  {
    // v2.1 given the cleared Length lays the job out the same.
    SchemeBench b;
    SetJob(b, 2, kBlockBytes, {{0, 99, 16}, {100, 199, 50}});
    ASSERT_TRUE(b.Build(115)) << b.ErrorMessage();
    // Without this check an empty log would let the loop below pass without testing a single line.
    // Id 115 must not print the settings lines that id 306 does.
    EXPECT_TRUE(b.Log().size() >= 1);
    for (const std::string& l : b.Log()) EXPECT_EQ(l.rfind("m_", 0), std::string::npos) << l;
    ASSERT_TRUE(b.PowerUp({{{5}, {}, {120}, {}}})) << b.ErrorMessage();
    for (int d = 0; d < 4; ++d) EXPECT_EQ(qmp21::Table(b, d), tables_306[static_cast<std::size_t>(d)]) << d;
  }
  {
    // The count is logged before it is refused; the raise names the copy's file.
    SchemeBench b;
    SetJob(b, 1, 0, {{0, 9, 8}});
    // Overwrites the count that SetJob has just set, leaving the partition keys in place, so the
    // zero count is the only thing wrong.
    b.Set("QMP Max Partitions", 0);
    EXPECT_FALSE(b.Build(306));
    EXPECT_TRUE(b.Logged("m_num_partitions = 0\n"));
    ASSERT_TRUE(b.Error().has_value());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_QualcommMultiFormat_21");
    EXPECT_EQ(b.ErrorMessage(), "Image Error: Number of Partitions set to 0.");
  }
}

// A composite scheme builds id 115 by unique id through the registry and destroys it itself.
TEST(Qmp21Registry, ACompositeBuildsAndDestroysId115ThroughTheRegistry) {
  SchemeBench b;
  SetJob(b, 1, 0, {{0, 9, 8}});
  // The pool count and the outstanding buffers are noted before construction, so that the end of
  // the test can show both back at their starting values.
  const std::uint32_t pool_before = LM_Phapi::pKQCurPtrNum;
  const std::size_t bufs_before = b.Host().OutstandingBufs();
  BadBlockMgr::BBSchemeQuery query = nullptr;
  const char* name = nullptr;
  BadBlockMgr* inner = nullptr;
  // An assertion that fails in the lambda leaves only the lambda, so Run may still succeed. The
  // null check on the inner pointer further down is what stops the test in that case.
  ASSERT_TRUE(b.Run([&] {
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(115, &query));
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(query, &b.Params(), &inner));
    // Initialize is a separate step that must follow construction here; the buffers are counted
    // after both.
    inner->Initialize();
  })) << b.ErrorMessage();
  EXPECT_STREQ(name, "Qualcomm Multiple Partition v2.1");
  ASSERT_NE(inner, nullptr);
  // typeid compares the exact class, where a dynamic_cast would also accept one derived from it.
  EXPECT_EQ(typeid(*inner), typeid(BBMgr_QualcommMPF_21));
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before + 1);
  EXPECT_GT(b.Host().OutstandingBufs(), bufs_before);  // the four tables and the map

  // Clears the debug text so that what follows holds nothing but the destructor lines, the derived
  // class first and then its bases.
  ose::sim::debug_clear();
  // The object is released through DeleteObj, after which it has left the pool and returned its
  // buffers; the inner pointer must not be used again.
  ASSERT_TRUE(b.Run([&] { inner->DeleteObj(); }));
  EXPECT_EQ(ose::sim::debug_text(), "BBMgr_QualcommMPF_21: dtor\n" + qmp21::kBaseDtorLines);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);
  EXPECT_EQ(b.Host().OutstandingBufs(), bufs_before);
}

// Three ids share one class and differ in the name that is logged, so the name and the exact type
// are checked separately.
TEST(Qmp21Registry, EachIdBuildsItsClassUnderItsName) {
  struct Case {
    long id;
    const char* name;
    // Held by reference because a std::type_info cannot be copied; the object a typeid expression
    // refers to lives until the program ends.
    const std::type_info& type;
    std::string dtor;
  };
  const Case cases[] = {
      {115, "Qualcomm Multiple Partition v2.1", typeid(BBMgr_QualcommMPF_21), "BBMgr_QualcommMPF_21: dtor\n"},
      {266, "QMP v2.1 Enhance", typeid(BBMgr_QualcommMPF_21), "BBMgr_QualcommMPF_21: dtor\n"},
      {293, "QMP with Partial OOB Region", typeid(BBMgr_QualcommMPF_21), "BBMgr_QualcommMPF_21: dtor\n"},
      {306, "Qualcomm Multi PartFormat 2.1", typeid(BBMgr_QualcommMultiFormat_21),
       "BBMgr_QualcommMultiFormat_21: dtor\n"},
      {182, "NComputing L300 0.4", typeid(BBMgr_NC_L300_04), "BBMgr_NC_L300_04: dtor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SchemeBench b;
    SetJob(b, 2, 0, {{0, 9, 8}, {10, 99, 80}});
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged(std::string("Bad blocking scheme = ") + c.name));
    EXPECT_EQ(typeid(*b.Scheme()), c.type);
    EXPECT_EQ(b.Answers().prog_blocks, 1024u);
    EXPECT_EQ(b.Answers().bb_style, 0);
    EXPECT_FALSE(b.Answers().disturb_blank_check);
    // Must be read before DestructorLines, which destroys the scheme; the checks that use
    // b.Scheme() come earlier for the same reason.
    const std::size_t before = b.Host().OutstandingBufs();
    EXPECT_EQ(qmp21::DestructorLines(b), c.dtor + qmp21::kBaseDtorLines);
    EXPECT_EQ(b.Host().OutstandingBufs(), before - 5);  // four tables and the map given back
  }
}

}  // namespace
