// The SMP partition schemes "Skip with Partition style" (66), "Skip with Partition V21 style"
// (215) and the OMAP boot schemes (120 with, 149 without the boot copies): partitions in page
// units, the spare deselection and cursor walk, the per-socket walk, the V21 pair steps, the
// special mark map and the boot copies from the work space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "partition_generic/partition_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using parttest::Column;
using parttest::Join;
using parttest::Part;
using parttest::ProgramSelection;
using parttest::Range;
using parttest::SelectCall;
using parttest::SelectionCalls;
using parttest::SetSmpPartitions;

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kPpb = 64;

// A partition of whole blocks [first, last] holding `blocks` blocks of data, in pages.
Part Blocks(std::uint32_t first, std::uint32_t last, std::uint32_t blocks) {
  return {first * kPpb, last * kPpb + kPpb - 1, blocks * kPpb};
}

std::string IdName(std::uint32_t id) { return "id " + std::to_string(id); }

// The bench with an image of two blocks in the bench's pattern (the boot scheme copies block 0).
void SmallImage(SchemeBench& b) {
  std::vector<std::uint8_t> img(static_cast<std::size_t>(2 * b.BlockBytes()));
  for (std::size_t k = 0; k < img.size(); ++k) img[k] = SchemeBench::ImageByte(k);
  b.Host().SetImage(std::move(img));
}

bool BuildWith(SchemeBench& b, std::uint32_t id, const std::vector<Part>& parts) {
  SetSmpPartitions(b, parts);
  SmallImage(b);
  b.Host().SelectAll(1, true);
  return b.Build(id);
}

TEST(SmpPartitions, PageUnitsBecomeBlocks) {
  struct Case {
    const char* what;
    Part part;
    std::vector<std::uint32_t> selected;
  };
  const std::vector<Case> cases = {
      {"pages inside blocks stand for the whole blocks", {70, 200, 128}, {1, 2}},
      {"a length one page above whole blocks takes one block more", {64, 319, 129}, {1, 2, 3}},
      {"a length of one page takes a block", {128, 255, 1}, {2}},
      {"length 0 selects nothing", {128, 255, 0}, {}},
      {"an end page in the last block", {1000 * kPpb, 1024 * kPpb - 1, 24 * kPpb}, Range(1000, 24)},
  };
  for (std::uint32_t id : {66u, 215u, 149u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      ASSERT_TRUE(BuildWith(b, id, {c.part})) << b.ErrorMessage();
      EXPECT_EQ(ProgramSelection(b), c.selected);
    }
  }
}

TEST(SmpPartitions, SpareDeselectionThenCursorWalkThenOneApply) {
  SchemeBench b;
  // Blocks [2, 5] with 2 data blocks and [8, 9] with 1.
  ASSERT_TRUE(BuildWith(b, 66, {Blocks(2, 5, 2), Blocks(8, 9, 1)}));
  std::vector<SelectCall> want = {{1, 9, 0}, {1, 5, 0}, {1, 4, 0}, {1, 0, 0}, {1, 1, 0}, {1, 6, 0}, {1, 7, 0}};
  for (std::uint32_t k = 10; k < 1024; ++k) want.push_back({1, k, 0});
  want.push_back({-1, 0, 0});
  EXPECT_EQ(SelectionCalls(b), want);
  EXPECT_EQ(ProgramSelection(b), (std::vector<std::uint32_t>{2, 3, 8}));
}

TEST(SmpPartitions, NoPartitionsTakesEveryBlockOut) {
  for (std::uint32_t id : {66u, 215u, 149u}) {
    SCOPED_TRACE(IdName(id));
    SchemeBench b;
    ASSERT_TRUE(BuildWith(b, id, {})) << b.ErrorMessage();
    EXPECT_TRUE(ProgramSelection(b).empty());
    ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
    EXPECT_EQ(*b.Translate(0), (bench::PhysBlocks{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(*b.Translate(1023), (bench::PhysBlocks{kNone, kNone, kNone, kNone}));
  }
}

TEST(SmpPartitions, Refusals) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> ids;
    std::vector<Part> parts;
    std::uint32_t code;
    std::string message;
  };
  std::vector<Part> p28, p29, p16, p17;
  for (std::uint32_t k = 0; k < 29; ++k) {
    const Part p = Blocks(10 * k, 10 * k + 9, 5);
    if (k < 28) p28.push_back(p);
    p29.push_back(p);
    if (k < 16) p16.push_back(p);
    if (k < 17) p17.push_back(p);
  }
  const std::vector<Case> cases = {
      {"28 partitions", {66, 215}, p28, 0, ""},
      {"29 partitions", {66, 215}, p29, 553, "SMP Partition Number 29 exceeds the 28 partitions of this scheme."},
      {"16 partitions", {149, 120}, p16, 0, ""},
      {"17 partitions", {149, 120}, p17, 553, "SMP Partition Number 17 exceeds the 16 partitions of this scheme."},
      {"end page in the block after the device", {66, 215, 149, 120}, {{0, 1024 * kPpb, 64}}, 553,
       "Partition End Address exceeds device size."},
      {"length above the size (a negative spare count)", {66, 215, 149}, {Blocks(0, 9, 5), Blocks(10, 13, 5)}, 553,
       "Partition 2 Length of 5 blocks exceeds its size of 4 blocks."},
      {"end before start", {66, 215, 149, 120}, {Blocks(0, 9, 5), {20 * kPpb, 15 * kPpb, 0}}, 553,
       "Partition 2 Length of 0 blocks exceeds its size of -4 blocks."},
      {"partitions sharing a block", {66, 215, 149, 120}, {Blocks(0, 9, 5), Blocks(9, 19, 5)}, 553,
       "Partition overlap: partition 2 Start block 9 is not above partition 1 End block 9."},
      {"partitions out of order", {66, 215, 149, 120}, {Blocks(20, 29, 5), Blocks(0, 9, 5)}, 553,
       "Partition overlap: partition 2 Start block 0 is not above partition 1 End block 29."},
      {"no boot partition", {120}, {}, 553, "SMP Partition Number 0 leaves out the boot partition, partition 1."},
  };
  for (const Case& c : cases) {
    for (std::uint32_t id : c.ids) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      const bool built = BuildWith(b, id, c.parts);
      if (c.code == 0) {
        EXPECT_TRUE(built) << b.ErrorMessage();
        continue;
      }
      EXPECT_FALSE(built);
      EXPECT_EQ(b.ErrorCode(), c.code);
      EXPECT_EQ(b.ErrorMessage(), c.message);
    }
  }
}

TEST(SmpPartitions, MissingKeysAreNamed) {
  for (const char* key : {"SMP Partition Number", "SMP Partition 2 End", "SMP Partition 2 Length"}) {
    SCOPED_TRACE(key);
    SchemeBench b;
    SetSmpPartitions(b, {Blocks(0, 9, 5), Blocks(10, 19, 5)});
    b.Host().ClearFeature(key);
    EXPECT_FALSE(b.Build(66));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + key);
  }
}

TEST(SmpPartitions, EachSocketSkipsItsBadBlocksWithinEachPartition) {
  struct Case {
    const char* what;
    SocketBadBlocks bad;
    int dut;
    std::uint32_t first, count;
    std::vector<std::uint32_t> phys;
  };
  // Partition 1: blocks [0, 9] with 8 data blocks; partition 2: [10, 19] with 5.
  const std::vector<Case> cases = {
      {"no bad blocks", {}, 3, 0, 20, Range(0, 20)},
      {"bad block 3", {{{3}, {}, {}, {}}}, 0, 2, 3, {2, 4, 5}},
      {"a bad first block", {{{}, {10}, {}, {}}}, 1, 10, 3, {11, 12, 13}},
      {"a run of bad blocks", {{{}, {}, {12, 13, 14}, {}}}, 2, 11, 3, {11, 15, 16}},
      {"bad blocks of another partition do not shift this one", {{{4}, {}, {}, {}}}, 0, 10, 2, {10, 11}},
      {"outside every partition", {}, 0, 20, 2, {kNone, kNone}},
  };
  for (std::uint32_t id : {66u, 215u, 149u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      ASSERT_TRUE(BuildWith(b, id, {Blocks(0, 9, 8), Blocks(10, 19, 5)}));
      ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
      EXPECT_EQ(Column(b, c.dut, c.first, c.count), c.phys);
      EXPECT_TRUE(b.Fails().empty());
    }
  }
}

TEST(SmpPartitions, APartitionShortOfGoodBlocksFailsItsSocket) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<FailRecord> fails;
  };
  const std::vector<Case> cases = {
      {"exactly the room", {Blocks(0, 9, 8)}, {{{3, 7}, {}, {}, {}}}, {}, {}},
      {"one more on DUT 1", {Blocks(0, 9, 8)}, {{{3, 7, 9}, {}, {}, {}}},
       {"Not enough blocks in partition 0 on DUT4 \n"}, {{6, 1, 0, 1}}},
      {"no room and one bad block on DUT 4", {Blocks(0, 9, 8), Blocks(10, 19, 10)}, {{{}, {}, {}, {12}}},
       {"Not enough blocks in partition 1 on DUT1 \n"}, {{6, 8, 0, 1}}},
  };
  for (std::uint32_t id : {66u, 215u, 149u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b;
      ASSERT_TRUE(BuildWith(b, id, c.parts));
      b.ClearLog();
      ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
      std::vector<std::string> shortage;
      for (const std::string& line : b.Log())
        if (line.rfind("Not enough", 0) == 0) shortage.push_back(line);
      EXPECT_EQ(shortage, c.lines);
      EXPECT_EQ(b.Fails(), c.fails);
    }
  }
}

// ---- the V21 pair steps ----

struct PairCase {
  const char* what;
  std::uint32_t swp_start, swp_end;
  std::vector<Part> parts;
  std::vector<std::uint32_t> bad;  // DUT 1
  std::uint32_t first, count;      // logical blocks looked at
  std::vector<std::uint32_t> phys;
};

TEST(SmpV21, PairsOfTheSpecialRangeGoToTwoConsecutiveGoodBlocks) {
  // Partition [10, 49] with 30 data blocks holds the range 20 to 27 unless a case says otherwise.
  const std::vector<Part> part = {Blocks(10, 49, 30)};
  const std::vector<PairCase> cases = {
      {"no bad block", 20, 27, part, {}, 18, 12, Range(18, 12)},
      {"second block of a pair bad", 20, 27, part, {21}, 20, 9, {22, 23, 24, 25, 26, 27, 28, 29, 30}},
      {"both blocks of a pair bad", 20, 27, part, {20, 21}, 20, 2, {22, 23}},
      {"a later pair", 20, 27, part, {23}, 20, 4, {20, 21, 24, 25}},
      {"a pair need not start on an even block", 20, 27, part, {15}, 19, 3, {20, 21, 22}},
      {"a skipped odd pair", 20, 27, part, {15, 22}, 19, 3, {20, 23, 24}},
      {"single steps after the range", 20, 27, part, {21, 30}, 27, 3, {29, 31, 32}},
      {"the default range lies beyond this device", 509, 3708, {Blocks(500, 600, 90)}, {510}, 509, 3, {509, 511, 512}},
      {"a reversed range never pairs", 30, 27, part, {21}, 20, 3, {20, 22, 23}},
      {"a partition holding part of the range maps singly", 20, 27, {Blocks(10, 24, 10)}, {21}, 20, 3,
       {20, 22, 23}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    b.Set("SWP: Special Range Start Block", c.swp_start);
    b.Set("SWP: Special Range End Block", c.swp_end);
    ASSERT_TRUE(BuildWith(b, 215, c.parts)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_EQ(Column(b, 0, c.first, c.count), c.phys);
    EXPECT_EQ(Column(b, 1, c.first, c.count), Range(c.first, c.count));
    EXPECT_TRUE(b.Fails().empty());
  }
}

TEST(SmpV21, AnOddSpecialRangeIsRefusedBeforeAnyPartitionKey) {
  for (const auto& [first, last] : {std::pair<std::uint32_t, std::uint32_t>{20, 28}, {30, 30}, {30, 28}}) {
    SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(last));
    SchemeBench b;
    b.Set("SWP: Special Range Start Block", first);
    b.Set("SWP: Special Range End Block", last);
    EXPECT_FALSE(b.Build(215));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "The special Range must have even number of blocks!");
  }
  // The defaults, 509 to 3708, hold an even number of blocks.
  SchemeBench b;
  EXPECT_TRUE(BuildWith(b, 215, {Blocks(0, 9, 8)})) << b.ErrorMessage();
}

// Two bad blocks in different pairs cost four blocks while the count sees two: the partition's
// data would run past its end.
TEST(SmpV21, UnusedPartnersThatPushTheDataPastThePartitionFailTheSocket) {
  SchemeBench b;
  b.Set("SWP: Special Range Start Block", 10);
  b.Set("SWP: Special Range End Block", 17);
  ASSERT_TRUE(BuildWith(b, 215, {Blocks(10, 19, 8), Blocks(20, 29, 8)}));
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{10, 12}, {}, {13}, {}}}));
  EXPECT_EQ(Column(b, 0, 10, 8), (std::vector<std::uint32_t>{14, 15, 16, 17, 18, 19, 20, 21}));
  EXPECT_EQ(Column(b, 2, 10, 8), (std::vector<std::uint32_t>{10, 11, 14, 15, 16, 17, 18, 19}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on DUT4 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 1, 0, 1}}));
}

// ---- the special mark map of 66 and 215 ----

TEST(SmpMarkMap, SixtyFourEntriesWhateverThePageSize) {
  struct Case {
    const char* what;
    SchemeGeometry g;
    bool offset_key;
    std::vector<std::pair<std::uint32_t, unsigned short>> codes;
  };
  SchemeGeometry small;
  small.page_size = 512;
  small.spare_size = 16;
  const std::vector<Case> cases = {
      {"this device", {}, false, {{0, 3}}},
      {"this device, offset 5", {}, true, {{0, 3}, {5, 3}}},
      {"512-byte pages", small, false, {{0, 3}, {5, 3}}},
  };
  for (std::uint32_t id : {66u, 215u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(IdName(id) + ": " + c.what);
      SchemeBench b(c.g);
      if (c.offset_key) {
        b.Set("Special BB Mark Valid", 1);
        b.Set("Bad Block Marker Offset", 5);
      }
      ASSERT_TRUE(BuildWith(b, id, {Blocks(0, 9, 8)})) << b.ErrorMessage();
      EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
      std::vector<unsigned short> want(64, 0);
      for (const auto& [i, code] : c.codes) want[i] = code;
      want[63] = 15;
      const unsigned short* map = b.Scheme()->GetSpecialBBmark();
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(std::vector<unsigned short>(map, map + 64), want);
    }
  }
  for (std::uint32_t id : {149u, 120u}) {
    SchemeBench b;
    ASSERT_TRUE(BuildWith(b, id, {Blocks(0, 9, 8)}));
    EXPECT_FALSE(b.Scheme()->HasSpecialBBmark()) << id;
    EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr) << id;
  }
}

TEST(SmpMarkMap, SecondInitializeKeepsTheMapAndSetsTheSelectionAgain) {
  SchemeBench b;
  ASSERT_TRUE(BuildWith(b, 66, {Blocks(0, 9, 8)}));
  const std::size_t bufs = b.Host().OutstandingBufs();
  const unsigned short* map = b.Scheme()->GetSpecialBBmark();
  b.Set("Special BB Mark Valid", 1);
  b.Set("Bad Block Marker Offset", 7);
  b.Host().SelectAll(1, true);
  ASSERT_TRUE(b.Run([&] { b.Scheme()->Initialize(); }));
  EXPECT_EQ(b.Host().OutstandingBufs(), bufs);
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), map);
  EXPECT_EQ(map[7], 0);
  EXPECT_EQ(ProgramSelection(b), Range(0, 8));
}

TEST(SmpMarkMap, OtherBusWidthsAreRefused) {
  SchemeGeometry g;
  g.data_width = 32;
  g.page_size = 512;
  g.spare_size = 16;
  SchemeBench b(g);
  EXPECT_FALSE(BuildWith(b, 66, {Blocks(0, 9, 8)}));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "device data width specified niether 16 nor 8!?");
}

// ---- the OMAP boot partition ----

TEST(OmapBoot, SelectionOfTheBootPartitionAndTheOthers) {
  struct Case {
    std::uint32_t id;
    std::vector<std::uint32_t> selected;
  };
  // Partition 1: blocks [4, 7] with a Length key of 2 blocks; partition 2: [10, 19] with 5.
  const Case cases[] = {
      {120, Join(Range(4, 3), Range(10, 5))},  // the boot partition: all blocks but its last
      {149, Join(Range(4, 2), Range(10, 5))},  // partition 1's Length as for any partition
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IdName(c.id));
    SchemeBench b;
    ASSERT_TRUE(BuildWith(b, c.id, {Blocks(4, 7, 2), Blocks(10, 19, 5)})) << b.ErrorMessage();
    EXPECT_EQ(ProgramSelection(b), c.selected);
  }
  // The boot partition's Length key may even exceed it.
  SchemeBench b;
  ASSERT_TRUE(BuildWith(b, 120, {Blocks(4, 7, 500)})) << b.ErrorMessage();
  EXPECT_EQ(ProgramSelection(b), Range(4, 3));
}

TEST(OmapBoot, ProgramAndVerifyTakeImageBlockZeroFromTheWorkSpace) {
  SchemeBench b;
  ASSERT_TRUE(BuildWith(b, 120, {Blocks(4, 7, 2), Blocks(10, 19, 5)}));
  ASSERT_TRUE(b.PowerUp({}));
  const unsigned char* ws = b.Host().WorkSpace().data();
  for (std::uint32_t logical : {2u, 4u, 6u, 7u}) {
    SCOPED_TRACE(logical);
    bench::Window w = b.MakeWindow(logical, 1);
    const auto page = b.Page(logical, 3, w.info);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (unsigned char* p : page->data) EXPECT_EQ(p, ws + 3 * b.PageBytes());
    // Image block 0, page 3.
    for (std::uint32_t k = 0; k < b.PageBytes(); k += 97)
      ASSERT_EQ(page->data[0][k], SchemeBench::ImageByte(3 * b.PageBytes() + k)) << k;
  }
  // Past the boot partition: the image's own block, one buffer for all sockets.
  bench::Window w = b.MakeWindow(8, 1);
  const auto page = b.Page(8, 3, w.info);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(page->data[0], w.bytes.data() + 3 * b.PageBytes());
  // The copy holds one block: a page index past it is refused.
  bench::Window w4 = b.MakeWindow(4, 1);
  EXPECT_FALSE(b.Page(4, kPpb, w4.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  // A read of the boot partition delivers each block at its own image position.
  bench::Window r = b.MakeWindow(5, 1);
  EXPECT_EQ(b.PageRead(5, 2, r.info), r.bytes.data() + 2 * b.PageBytes());
}

TEST(OmapBoot, TheBootPartitionHasRoomForOneBadBlock) {
  struct Case {
    const char* what;
    SocketBadBlocks bad;
    std::vector<std::uint32_t> phys;  // logical 4 to 6 on DUT 1
    std::vector<FailRecord> fails;
  };
  const std::vector<Case> cases = {
      {"no bad block", {}, {4, 5, 6}, {}},
      {"one bad block", {{{5}, {}, {}, {}}}, {4, 6, 7}, {}},
      {"two bad blocks", {{{5, 6}, {}, {}, {}}}, {4, 7, 8}, {{6, 1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    ASSERT_TRUE(BuildWith(b, 120, {Blocks(4, 7, 0), Blocks(10, 19, 5)}));
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp(c.bad));
    EXPECT_EQ(Column(b, 0, 4, 3), c.phys);
    EXPECT_EQ(b.Fails(), c.fails);
    EXPECT_EQ(b.Logged("Not enough blocks in partition 0 on DUT4 \n"), !c.fails.empty());
  }
}

TEST(OmapBoot, WorkSpaceAndImageMustHoldOneBlock) {
  struct Case {
    const char* what;
    std::uint32_t work_space;
    std::size_t image_bytes;
    std::uint32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"exactly one block", 135168, 135168, 0, ""},
      {"work space a byte short", 135167, 135168, 545, "Work space of 135167 bytes is smaller than one block of 135168 bytes."},
      {"no work space", 0, 135168, 545, "Work space of 0 bytes is smaller than one block of 135168 bytes."},
      {"image a byte short", 135168, 135167, 553, "Image gives 135167 of the 135168 bytes of its first block."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetSmpPartitions(b, {Blocks(4, 7, 0)});
    b.Host().SetWorkSpaceSize(c.work_space);
    b.Host().SetImage(std::vector<std::uint8_t>(c.image_bytes, 0x5A));
    const bool built = b.Build(120);
    if (c.code == 0) {
      EXPECT_TRUE(built) << b.ErrorMessage();
      continue;
    }
    EXPECT_FALSE(built);
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
}

TEST(SmpFamily, DestructionWritesItsLineAndGivesTheHostItsMemoryBack) {
  const std::string tail = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
  struct Case {
    std::uint32_t id;
    std::string line;
    std::size_t bufs;
  };
  const Case cases[] = {{66, "BBMgr_SkipMPF: dtor\n", 5},
                        {215, "BBMgr_SkipMPF_V21: dtor\n", 5},
                        {149, "BBMgr_SkipMPF_No_OMAP: dtor\n", 4},
                        {120, "BBMgr_SkipMPF_OMAP: dtor\n", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(IdName(c.id));
    SchemeBench b;
    ASSERT_TRUE(BuildWith(b, c.id, {Blocks(0, 9, 8)}));
    ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
    EXPECT_EQ(b.Host().OutstandingBufs(), c.bufs);  // four block tables and the map
    const std::string lines = parttest::DestructorLines(b);
    EXPECT_NE(lines.find(c.line + tail), std::string::npos) << lines;
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

}  // namespace
