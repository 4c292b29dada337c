// The generic multiple-partition schemes "Generic Multiple Partition" (116), "X-Loader Skip"
// (114) and "NFC MPF" (129): partitions from the QMP keys in any order, the whole program
// selection rebuilt from the data blocks, the Start and Length checks, the build stamp, the
// per-socket walk and the mark maps.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "frame/AlgorithmTypes.h"
#include "partition_generic/partition_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using parttest::Column;
using parttest::Join;
using parttest::kUnused;
using parttest::Part;
using parttest::ProgramSelection;
using parttest::Range;
using parttest::SelectCall;
using parttest::SelectionCalls;
using parttest::SetQmpPartitions;

// Read back for a logical block outside every partition. It is a mapping result, unlike kUnused,
// which marks a partition key as not in use.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
const std::uint32_t kIds[] = {116, 114, 129};

std::string IdName(std::uint32_t id) { return "id " + std::to_string(id); }

// The expected calls: every block out, lowest first; the data blocks of each used partition
// in, in partition order; one apply.
std::vector<SelectCall> ExpectedSelection(std::uint32_t dev_blocks, const std::vector<Part>& parts) {
  // Each entry holds the operation (1 for program), the block and whether it goes in; -1 stands
  // for the apply. For one partition with Start 0 and Length 2 on a four-block device the list is
  // four calls out, blocks 0 and 1 in, then the apply. Unused partitions must be passed over, as
  // their Start is no block number.
  std::vector<SelectCall> calls;
  for (std::uint32_t k = 0; k < dev_blocks; ++k) calls.push_back({1, k, 0});
  for (const Part& p : parts)
    if (p.start != kUnused)
      for (std::uint32_t k = p.start; k < p.start + p.length; ++k) calls.push_back({1, k, 1});
  calls.push_back({-1, 0, 0});
  return calls;
}

TEST(GenericMpfSelection, WholeDeviceOutThenExactlyTheDataBlocksIn) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::vector<std::uint32_t> selected;
  };
  // The selected list is in partition order, but ProgramSelection reads the host by ascending
  // block, so the two agree only because each case's list is written in ascending order.
  const std::vector<Case> cases = {
      {"partitions out of order", {{100, 199, 50}, {0, 99, 80}}, Join(Range(0, 80), Range(100, 50))},
      {"an unused partition between used ones",
       {{0, 9, 5}, {kUnused, kUnused, 0}, {20, 29, 10}},
       Join(Range(0, 5), Range(20, 10))},
      {"length 0 selects nothing", {{0, 9, 0}, {10, 19, 10}}, Range(10, 10)},
      {"data up to the last block", {{1000, 1023, 24}}, Range(1000, 24)},
      {"no partition used", {}, {}},
  };
  for (std::uint32_t id : kIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      SetQmpPartitions(b, c.parts);
      // Whatever the host had selected: a block outside the data is out afterwards, a data
      // block the host had not selected is in; the erase selection is left alone.
      b.Host().SelectAll(1, true);
      // Together with the line before, this gives the host the exact opposite of the wanted
      // selection, so a block the scheme fails to touch shows up as wrong.
      for (std::uint32_t k : c.selected) b.Host().SetBlockSelected(1, k, false);
      b.Host().SelectAll(0, false);
      // The set-up calls above must not be counted among the scheme's own calls, which are
      // compared one by one below.
      b.Host().ClearCalls();
      ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
      EXPECT_EQ(ProgramSelection(b), c.selected);
      EXPECT_EQ(SelectionCalls(b), ExpectedSelection(1024, c.parts));
      EXPECT_EQ(b.Host().ApplyCount(), 1);
      // The erase selection was emptied beforehand, so a single erase block put in by the scheme
      // would be seen here.
      for (std::uint32_t k = 0; k < 1024; ++k) ASSERT_FALSE(b.Host().BlockSelected(0, k)) << k;
    }
  }
}

TEST(GenericMpfSelection, SecondInitializeSetsTheSelectionAgainAndAllocatesNothing) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}});
  ASSERT_TRUE(b.Build(116));
  const std::size_t bufs = b.Host().OutstandingBufs();
  // The map pointer is kept to show that a second Initialize reuses the buffer; an equal buffer
  // count alone would also fit a map that was freed and allocated again.
  const unsigned short* map = b.Scheme()->GetSpecialBBmark();
  b.Host().SelectAll(1, true);
  b.Host().ClearCalls();
  ASSERT_TRUE(b.Run([&] { b.Scheme()->Initialize(); }));
  EXPECT_EQ(b.Host().OutstandingBufs(), bufs);
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), map);
  EXPECT_EQ(SelectionCalls(b), ExpectedSelection(1024, {{0, 99, 90}}));
  EXPECT_EQ(ProgramSelection(b), Range(0, 90));
}

TEST(GenericMpfChecks, StartLengthAndEndRefusals) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    const char* message;  // null: accepted
  };
  const char* kStart = "Partition Start Address is invalid value.";
  const char* kLength = "Partition Length is invalid value.";
  const char* kEnd = "Partition End Address exceeds device size.";
  // The device has 1,024 blocks, and Start + Length may equal that count: 1000 + 24 passes, 1000 +
  // 25 does not. The sum is also refused when it turns negative as a signed number (0x10 +
  // 0x7FFFFFF8 = 0x80000008) or wraps (0x10 + 0xFFFFFFF0 gives 0 in 32 bits). Length 25 also
  // exceeds its range of 24 blocks, yet the Length message comes out, so this check runs before
  // the comparison with the partition's size.
  const std::vector<Case> cases = {
      {"Start + Length at the device's end", {{1000, 1023, 24}}, nullptr},
      {"one block more", {{1000, 1023, 25}}, kLength},
      {"Start beyond the device", {{1025, 1023, 0}}, kStart},
      {"Start negative as a signed number", {{0x80000000u, 1023, 0}}, kStart},
      {"Start + Length negative as a signed number", {{0x10, 1023, 0x7FFFFFF8u}}, kLength},
      {"Start + Length wrapping past 2^32", {{0x10, 1023, 0xFFFFFFF0u}}, kLength},
      {"a later partition's Length", {{0, 99, 90}, {100, 1023, 925}}, kLength},
      {"End at the last block", {{0, 1023, 1000}}, nullptr},
      {"End at the block count", {{0, 1024, 1000}}, kEnd},
      {"End of an unused partition is checked too", {{0, 99, 90}, {kUnused, 1024, 0}}, kEnd},
  };
  for (std::uint32_t id : kIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      SetQmpPartitions(b, c.parts);
      const bool built = b.Build(id);
      if (c.message == nullptr) {
        EXPECT_TRUE(built) << b.ErrorMessage();
        continue;
      }
      EXPECT_FALSE(built);
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_GenericMPF");
    }
  }
}

// Layouts the walk would place wrongly: data beyond the partition's own range, and partitions
// sharing blocks (two logical blocks on one physical block).
TEST(GenericMpfChecks, DataBeyondItsRangeAndOverlapsAreRefused) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    const char* message;  // null: accepted
  };
  // Size is End - Start + 1, so blocks 0 to 9 give 10 and a Length of 11 is refused. An End below
  // Start is refused only when there is data to place. Overlap is looked for between any two
  // partitions, not just neighbours in the list: the third against the first is found, and the
  // message counts partitions from 1 in key order.
  const std::vector<Case> cases = {
      {"Length equal to the size", {{0, 9, 10}}, nullptr},
      {"Length above the size", {{0, 9, 11}}, "Partition length exceeds partition size: partition 1 Length 11, Size 10."},
      {"End below Start with data", {{10, 5, 1}}, "Partition Start address exceeds end address: partition 1 Start 10, End 5."},
      {"End below Start without data", {{10, 5, 0}}, nullptr},
      {"adjacent partitions", {{0, 99, 90}, {100, 199, 90}}, nullptr},
      {"second starts inside the first", {{0, 99, 90}, {50, 149, 50}}, "Partition overlap: partition 1 (blocks 0 to 99) and partition 2 (blocks 50 to 149)."},
      {"third holds the first", {{10, 19, 5}, {100, 199, 1}, {0, 29, 20}}, "Partition overlap: partition 1 (blocks 10 to 19) and partition 3 (blocks 0 to 29)."},
      {"apart and out of order", {{500, 599, 10}, {0, 99, 90}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, c.parts);
    const bool built = b.Build(116);
    if (c.message == nullptr) {
      EXPECT_TRUE(built) << b.ErrorMessage();
      continue;
    }
    EXPECT_FALSE(built);
    EXPECT_EQ(b.ErrorCode(), 553u);
    // The whole text is compared here, because the numbers in it are part of what is being tested.
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
}

TEST(GenericMpfChecks, EveryPartitionKeyIsRequired) {
  // Partitions 7 and 16 are not used by this job, yet their keys must exist. A job therefore has
  // to write all sixteen partitions, marking the spare ones as unused instead of leaving them out.
  for (const char* key : {"QMP Partition 1 Start", "QMP Partition 7 End", "QMP Partition 16 Length"}) {
    SCOPED_TRACE(key);
    SchemeBench b;
    SetQmpPartitions(b, {{0, 99, 90}});
    b.Host().ClearFeature(key);
    EXPECT_FALSE(b.Build(116));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + key);
  }
}

// "Mmm dd yyyy hh:mm:ss", the day padded with a blank, as the compiler writes the build date
// and time.
bool IsBuildStamp(const std::string& text) {
  // In the shape, A is an upper-case letter, a a lower-case one, 9 a digit and _ a blank or a
  // digit; other characters stand for themselves. A day written as " 5" or "15" fits "_9".
  const std::string shape = "Aaa _9 9999 99:99:99";
  // Equal lengths are needed before the loop, which indexes both strings with the same k.
  if (text.size() != shape.size()) return false;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    // The character tests of the C library are undefined for negative values, which a plain char
    // above 127 can have.
    const unsigned char c = static_cast<unsigned char>(text[k]);
    const bool ok = shape[k] == 'A'   ? std::isupper(c)
                    : shape[k] == 'a' ? std::islower(c)
                    : shape[k] == '9' ? std::isdigit(c)
                    : shape[k] == '_' ? (c == ' ' || std::isdigit(c))
                                      : c == static_cast<unsigned char>(shape[k]);
    if (!ok) return false;
  }
  return true;
}

// All three ids write the same scheme name in the stamp, whatever name they are registered under.
// Lines are gathered by the short name and then held against the full prefix, so a stamp with
// different wording fails the test instead of being passed over.
TEST(GenericMpfStamp, BuildDateAndTimeInTheEventLog) {
  const std::string prefix = "Generic Multiple Partition was built on ";
  for (std::uint32_t id : kIds) {
    SCOPED_TRACE(IdName(id));
    SchemeBench b;
    SetQmpPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(id));
    int stamps = 0;
    for (const std::string& line : b.Log())
      if (line.rfind("Generic Multiple Partition", 0) == 0) {
        ++stamps;
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        EXPECT_TRUE(IsBuildStamp(line.substr(prefix.size()))) << line;
      }
    EXPECT_EQ(stamps, 1);
  }
}

TEST(GenericMpfMapping, EachSocketSkipsItsOwnBadBlocksWithinEachPartition) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    SocketBadBlocks bad;
    int dut;  // index 0 = DUT 1
    std::uint32_t first, count;
    std::vector<std::uint32_t> phys;
  };
  // Each partition is walked from its own Start, so a bad block shifts only the blocks behind it
  // in the same partition. With 3 and 7 bad, logical 3 goes to 4 and logical 6 to 8, and logical
  // 89 ends at 91. The walk covers the range up to End, not just Length: without bad blocks, all
  // 100 blocks of a partition with Length 90 map to themselves, and a Length of 0 still gets a
  // map.
  const std::vector<Case> cases = {
      {"no bad blocks: every block of a partition to itself", {{0, 99, 90}}, {}, 2, 0, 100, Range(0, 100)},
      {"bad blocks 3 and 7", {{0, 99, 90}}, {{{3, 7}, {}, {}, {}}}, 0, 0, 8, {0, 1, 2, 4, 5, 6, 8, 9}},
      {"the last data block", {{0, 99, 90}}, {{{3, 7}, {}, {}, {}}}, 0, 89, 1, {91}},
      {"another socket's list", {{0, 99, 90}}, {{{3, 7}, {}, {}, {}}}, 1, 89, 1, {89}},
      {"a run of bad blocks", {{0, 99, 90}}, {{{}, {10, 11, 12}, {}, {}}}, 1, 9, 3, {9, 13, 14}},
      {"bad blocks outside every partition", {{100, 199, 90}}, {{{5, 99, 200}, {}, {}, {}}}, 0, 100, 2, {100, 101}},
      {"the partition listed second, lower on the device",
       {{100, 199, 50}, {0, 99, 80}},
       {{{{1, 150}}, {}, {}, {}}},
       0,
       0,
       2,
       {0, 2}},
      {"the partition listed first, higher on the device",
       {{100, 199, 50}, {0, 99, 80}},
       {{{{1, 150}}, {}, {}, {}}},
       0,
       149,
       3,
       {149, 151, 152}},
      {"blocks outside every partition are not mapped", {{100, 199, 90}}, {}, 3, 98, 2, {kNone, kNone}},
      {"after the last partition", {{100, 199, 90}}, {}, 3, 200, 1, {kNone}},
      {"length 0 still maps its range", {{0, 9, 0}}, {{{{2}}, {}, {}, {}}}, 0, 0, 3, {0, 1, 3}},
  };
  for (std::uint32_t id : kIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      SetQmpPartitions(b, c.parts);
      ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
      ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
      EXPECT_EQ(Column(b, c.dut, c.first, c.count), c.phys);
      // Every bad block listed here fits in the spare blocks of its partition, so no socket may
      // fail.
      EXPECT_TRUE(b.Fails().empty());
    }
  }
}

TEST(GenericMpfMapping, AFreshDetectionGivesAFreshMap) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}});
  ASSERT_TRUE(b.Build(116));
  ASSERT_TRUE(b.PowerUp({{{1}, {}, {}, {}}}));
  EXPECT_EQ(Column(b, 0, 0, 3), (std::vector<std::uint32_t>{0, 2, 3}));
  // Block 1 must be good again after this detection; a list that kept the old entry would give 2,
  // 3, 4. A bad block 0 does not end the operation under the host's default policy, so PowerUp
  // still succeeds.
  ASSERT_TRUE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_EQ(Column(b, 0, 0, 3), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(GenericMpfMapping, APartitionShortOfGoodBlocksFailsItsSocket) {
  struct Case {
    const char* what;
    SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<FailRecord> fails;
  };
  // Partition 1 (shown as 0) has room for 2 bad blocks, partition 2 (shown as 1) for none.
  const std::vector<Case> cases = {
      {"exactly the room", {{{3, 7}, {}, {}, {}}}, {}, {}},
      {"one more on DUT 1", {{{3, 7, 9}, {}, {}, {}}}, {"Not enough blocks in partition 0 on DUT4 \n"}, {{6, 1, 0, 1}}},
      {"partition 2 on DUT 4", {{{}, {}, {}, {100}}}, {"Not enough blocks in partition 1 on DUT1 \n"}, {{6, 8, 0, 1}}},
      {"both partitions on DUT 2",
       {{{}, {1, 2, 3, 105}, {}, {}}},
       {"Not enough blocks in partition 0 on DUT3 \n", "Not enough blocks in partition 1 on DUT3 \n"},
       {{6, 2, 0, 1}, {6, 2, 0, 1}}},
  };
  for (std::uint32_t id : kIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      SetQmpPartitions(b, {{0, 99, 98}, {100, 109, 10}});
      ASSERT_TRUE(b.Build(id));
      b.ClearLog();
      // A shortage fails the socket but not the operation: PowerUp still answers true, and the
      // records carry the result.
      ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
      std::vector<std::string> shortage;
      for (const std::string& line : b.Log())
        if (line.rfind("Not enough", 0) == 0) shortage.push_back(line);
      EXPECT_EQ(shortage, c.lines);
      EXPECT_EQ(b.Fails(), c.fails);
    }
  }
  // The socket's table is still filled after the shortage.
  SchemeBench b;
  SetQmpPartitions(b, {{0, 9, 9}});
  ASSERT_TRUE(b.Build(116));
  ASSERT_TRUE(b.PowerUp({{{1, 2}, {}, {}, {}}}));
  EXPECT_EQ(b.Fails().size(), 1u);
  // With 1 and 2 bad in ten blocks, only eight good ones remain for nine data blocks. The walk
  // runs all the same: logical 0 stays at 0 and logical 1 skips to 3.
  EXPECT_EQ(Column(b, 0, 0, 2), (std::vector<std::uint32_t>{0, 3}));
}

TEST(GenericMpfMapping, AFailedBaseCheckLeavesTheMapAlone) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}});
  ASSERT_TRUE(b.Build(116));
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
  // Block 0 bad on DUT 1 with a host that ends the operation: the base check answers true.
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  // These values belong to the first detection, where block 5 was bad. Had the walk run again with
  // block 0 bad, logical 4 would have moved to 5.
  EXPECT_EQ(Column(b, 0, 4, 2), (std::vector<std::uint32_t>{4, 6}));
}

TEST(GenericMpfMapping, AnEndOfAllOnesOnAUsedPartitionIsAnAssertionAtMapping) {
  SchemeBench b;
  // An End of all ones gets through Build, where 1024 would be refused, because it is also the
  // unused mark. Start 0 still makes the partition a used one, so the walk reaches that End and
  // its range assertion ends the power-up.
  SetQmpPartitions(b, {{0, kUnused, 10}});
  ASSERT_TRUE(b.Build(116)) << b.ErrorMessage();
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: endPart<m_dev_blocks");
}

// ---- special bad-block mark maps ----

SchemeGeometry Small(std::uint8_t width) {
  // Builds a device with 512-byte pages. Page and spare sizes count bus units, so 16-bit gives 256
  // words and 8 spare words. The width must be at least 8, or the division is by zero.
  SchemeGeometry g;
  g.data_width = width;
  g.page_size = 512 / (width / 8u);
  g.spare_size = 16 / (width / 8u);
  return g;
}

// A missing map becomes an empty list, so the comparison fails with a readable message instead of
// reading through null. The caller must keep n within the map's length.
std::vector<unsigned short> Codes(const unsigned short* map, std::size_t n) {
  return map == nullptr ? std::vector<unsigned short>{} : std::vector<unsigned short>(map, map + n);
}

TEST(GenericMpfMarkMap, NineEntryMapAnnouncedOnlyForSmallPages) {
  struct Case {
    const char* what;
    SchemeGeometry g;
    bool announced;
    std::vector<unsigned short> first7;
  };
  SchemeGeometry x16 = Small(16);
  SchemeGeometry big16;
  big16.data_width = 16;
  big16.page_size = 1024;
  big16.spare_size = 32;
  SchemeGeometry words512 = Small(16);
  words512.page_size = 512;  // 1,024-byte pages: 512 words still count as small
  // The limit is compared with page_size in bus units: 512 words on a 16-bit bus are announced
  // although they make 1,024 bytes, and 1,024 words are not. The map itself is built in every
  // case, so a non-null pointer does not mean that it is announced. Marks sit at entries 0 and 5,
  // coded 3 for 8-bit and 1 for 16-bit, and 15 closes the map.
  const std::vector<Case> cases = {
      {"this device", SchemeGeometry{}, false, {3, 0, 0, 0, 0, 3, 15}},
      {"512-byte pages, 8-bit", Small(8), true, {3, 0, 0, 0, 0, 3, 15}},
      {"512-byte pages, 16-bit", x16, true, {1, 0, 0, 0, 0, 1, 15}},
      {"512-word pages, 16-bit", words512, true, {1, 0, 0, 0, 0, 1, 15}},
      {"2,048-byte pages, 16-bit", big16, false, {1, 0, 0, 0, 0, 1, 15}},
  };
  for (std::uint32_t id : {116u, 114u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b(c.g);
      SetQmpPartitions(b, {{0, 99, 90}});
      ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
      EXPECT_EQ(b.Scheme()->HasSpecialBBmark(), c.announced);
      EXPECT_EQ(Codes(b.Scheme()->GetSpecialBBmark(), 7), c.first7);
    }
  }
}

TEST(GenericMpfMarkMap, HostWithoutMemoryForTheMapGivesNoMap) {
  SchemeBench b(Small(8));
  SetQmpPartitions(b, {{0, 99, 90}});
  // The map is the fifth allocation. Its refusal does not stop the build; the scheme then reports
  // no special map, even for a small page that would otherwise have one.
  b.Host().RefuseAllocs(4, 1);  // the four block tables, then the map
  ASSERT_TRUE(b.Build(116)) << b.ErrorMessage();
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
}

TEST(GenericMpfMarkMap, OtherBusWidthsAreRefused) {
  SchemeGeometry g = Small(8);
  g.data_width = 32;
  for (std::uint32_t id : {116u, 114u, 129u}) {
    SCOPED_TRACE(IdName(id));
    SchemeBench b(g);
    SetQmpPartitions(b, {{0, 99, 90}});
    EXPECT_FALSE(b.Build(id));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "device data width specified niether 16 nor 8!?");
    // Id 129 meets the bad width in its own code and names its own file, while 116 and 114 share
    // the generic one.
    EXPECT_EQ(b.Error()->file, id == 129 ? "..\\BBMgr_NFC_ECC_Multiple_Partition" : "..\\BBMgr_GenericMPF");
    // The count is taken after destroying the scheme by hand, so anything allocated before the
    // refusal has to be given back as well.
    b.Destroy();
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

TEST(NfcMpf, SixtyFourEntryMapMarksSpareBytesZeroAndFiftyThree) {
  struct Case {
    const char* what;
    SchemeGeometry g;
    std::vector<std::pair<std::uint32_t, unsigned short>> codes;
    std::uint32_t end;
  };
  SchemeGeometry x16;
  x16.data_width = 16;
  x16.page_size = 1024;
  x16.spare_size = 32;
  // The second mark depends on the bus: entry 53 for 8-bit, entry 5 for 16-bit. The closing 15
  // follows directly behind it, at 54 or 6.
  const std::vector<Case> cases = {
      {"8-bit", SchemeGeometry{}, {{0, 3}, {53, 3}}, 54},
      {"16-bit", x16, {{0, 1}, {5, 1}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.g);
    SetQmpPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(129)) << b.ErrorMessage();
    EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
    // One entry more than the index of the closing code, so the comparison covers the zeros
    // between the marks and stops at the 15; entries behind it are not looked at.
    std::vector<unsigned short> want(c.end + 1, 0);
    for (const auto& [i, code] : c.codes) want[i] = code;
    want[c.end] = 15;
    EXPECT_EQ(Codes(b.Scheme()->GetSpecialBBmark(), c.end + 1), want);
    // The map exists from construction on, whatever the host's memory.
    EXPECT_EQ(b.Scheme()->FillBadBlocksWithZeros(), 1);
    EXPECT_EQ(b.Scheme()->EraseBadBlockBeforeFillWithZeros(), 0);
  }
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}});
  // The same refusal leaves id 116 without a map; id 129 still has and announces its own, so that
  // map does not come from the host's buffers.
  b.Host().RefuseAllocs(4, 1);
  ASSERT_TRUE(b.Build(129));
  EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
  EXPECT_NE(b.Scheme()->GetSpecialBBmark(), nullptr);
}

// The counterpart of the answer 1 that id 129 gives in the test above: the generic class leaves
// the fill off for the other two ids.
TEST(GenericMpfFamily, OnlyNfcMpfAsksForTheZeroFill) {
  for (std::uint32_t id : {116u, 114u}) {
    SchemeBench b;
    SetQmpPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(id));
    EXPECT_EQ(b.Scheme()->FillBadBlocksWithZeros(), 0) << id;
  }
}

TEST(GenericMpfFamily, DestructionWritesItsLinesAndGivesTheHostItsMemoryBack) {
  const std::string tail = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
  struct Case {
    std::uint32_t id;
    std::string lines;
  };
  // The three ids expect identical lines, from the derived class down to the base as C++ runs
  // destructors. The text is searched for, so other lines may stand around it.
  const Case cases[] = {{116, "BBMgr_GenericMPF: dtor\n" + tail},
                        {114, "BBMgr_GenericMPF: dtor\n" + tail},
                        {129, "BBMgr_GenericMPF: dtor\n" + tail}};
  for (const Case& c : cases) {
    SCOPED_TRACE(IdName(c.id));
    // Small pages are not what brings in the fifth buffer, as the map is also built for large
    // ones; they make it an announced map for 116 and 114.
    SchemeBench b(Small(8));
    SetQmpPartitions(b, {{0, 99, 90}});
    ASSERT_TRUE(b.Build(c.id));
    ASSERT_TRUE(b.PowerUp({{{1}, {}, {}, {2}}}));
    EXPECT_EQ(b.Host().OutstandingBufs(), 5u);  // four block tables and the map
    const std::string lines = parttest::DestructorLines(b);
    EXPECT_NE(lines.find(c.lines), std::string::npos) << lines;
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

}  // namespace
