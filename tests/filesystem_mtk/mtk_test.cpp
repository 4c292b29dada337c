// "MTK File Trans format" (uid 99) on the scheme bench: keys and bounds, the code area, the FS
// regions with their pattern blocks, the pages of physical block numbers and their spares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_MTK.h"
#include "filesystem_mtk/mtk_ref.h"
#include "host/sim_host.h"
#include "support/scheme_bench.h"
#include "filesystem_mtk/mtk_bench.h"

namespace {

constexpr long kId = 99;
// As a partition's start it marks the partition as unused or without a place.
constexpr std::uint32_t FF = 0xFFFFFFFF;
using bench::PhysBlocks;
using host::HostCall;
using mtkref::Bytes;
using namespace mtkbench;

// The meaning of mflag depends on code. With code 1 it says whether the partition is mapped (1) or
// not (0); with code 0, the FS partition, it holds the number of logical FS blocks.
struct Part {
  std::uint32_t start, size, code, mflag;
};

// Sets the 64 keys: partitions 1.. from `parts`, the rest unused; `skip` leaves one key out.
void Keys(bench::SchemeBench& b, const std::vector<Part>& parts, const std::string& skip = "") {
  // Partitions are numbered from 1, so partition n comes from parts[n - 1]. Those past the end of
  // the list still get all four keys, with start FF, because a single missing key fails the build.
  for (std::size_t n = 1; n <= 16; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{FF, 0, 1, 0};
    const std::string k = "MTK Partition " + std::to_string(n) + " ";
    const std::pair<const char*, std::uint32_t> fields[4] = {
        {"Start", p.start}, {"Size", p.size}, {"CodeFlag", p.code}, {"MFlag", p.mflag}};
    for (const auto& [name, v] : fields)
      if (k + name != skip) b.Set(k + name, v);
  }
}

// The usual layout: partition 1 blocks 0-3, 2 blocks 4-9 (mapped), 3 blocks 10-19, the FS
// partition at 40 with two regions (296 the second) and L logical blocks.
std::vector<Part> Layout(std::uint32_t logical) {
  // The size 512 is what makes two regions: 512 / 256 = 2, starting at blocks 40 and 296.
  return {{0, 4, 1, 0}, {4, 6, 1, 1}, {10, 10, 1, 0}, {40, 512, 0, logical}};
}

// With no parts given, the standard layout is used and its logical block count is the number of
// values, so key and table agree. A test that passes its own parts must keep the two in step
// itself.
bool Build(bench::SchemeBench& b, const std::vector<std::uint32_t>& values, const std::vector<Part>& parts = {}) {
  const std::vector<Part> p = parts.empty() ? Layout(static_cast<std::uint32_t>(values.size())) : parts;
  Keys(b, p);
  std::uint32_t table = 0;
  for (const Part& q : p)
    if (q.code == 0 && q.start != FF) {
      // In the image the FS area is the logical blocks, one pattern block per region, then the
      // table. For Layout(3) that is 40 + 3 + 2 = block 45. Without an FS partition the table
      // stays at 0.
      table = q.start + q.mflag + q.size / 256;
      break;
    }
  // The table's block is the last one of the image, hence table + 1 blocks.
  Image(b, table + 1, table, values);
  return b.Build(kId);
}

TEST(Mtk, Settings) {
  {
    bench::SchemeBench b;
    // The last of the 64 keys is left out while the image is complete, so the missing key is the
    // one reason to fail.
    Keys(b, Layout(3), "MTK Partition 16 MFlag");
    Image(b, 46, 45, {0, 1, 2});
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Missing parameter: MTK Partition 16 MFlag");
  }
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::vector<std::uint32_t> values;
    std::string message;  // empty: builds
  };
  const std::string exceeds = "Partition Address exceeds device size.";
  // The device has 1,024 blocks, so 1000 + 30 and 520 + 512 both run past it, while 512 + 512 just
  // fits. Each region has 244 usable blocks: two regions accept values up to 487, and one region
  // holds at most 244 logical blocks.
  const std::vector<Case> cases = {
      {"start beyond the device", {{0, 4, 1, 0}, {1025, 1, 1, 0}}, {}, exceeds},
      {"code partition past the device", {{0, 4, 1, 0}, {1000, 30, 1, 1}, {40, 256, 0, 1}}, {0}, exceeds},
      {"FS area past the device", {{0, 4, 1, 0}, {520, 512, 0, 1}}, {0}, exceeds},
      {"descending value", Layout(3), {0, 7, 5}, "FS block table entry 2 = 5 is below its predecessor 7"},
      {"value at 244 R", Layout(2), {0, 488}, "FS block table entry 1 = 488 is beyond the 488 usable blocks of the FS area"},
      {"L above 244 R", {{0, 4, 1, 0}, {40, 256, 0, 245}}, {}, "245 logical FS blocks exceed the 244 usable blocks of 1 FS regions"},
      {"equal values", Layout(3), {5, 5, 5}, ""},
      {"FS up to the device end", {{0, 4, 1, 0}, {512, 512, 0, 1}}, {0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    std::vector<std::uint32_t> values = c.values;
    // Filled in here to spare the table a list of 245 zeros. The values match the case's logical
    // count of 245, so the capacity limit is what gets reported.
    if (c.name == std::string("L above 244 R")) values.assign(245, 0);
    const bool built = Build(b, values, c.parts);
    if (c.message.empty()) {
      EXPECT_TRUE(built) << b.ErrorMessage();
    } else {
      EXPECT_FALSE(built);
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
    }
  }
}

TEST(Mtk, HostAnswersChecked) {
  {
    bench::SchemeBench b;
    // Must come before Build, since the allocation under test happens while building.
    b.Host().RefuseAllocs();
    EXPECT_FALSE(Build(b, {0, 1, 2}));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful. (block map of DUT1)");
  }
  {
    // The image ends before the FS block table's block.
    bench::SchemeBench b;
    Keys(b, Layout(3));
    // 45 blocks end at block 44, and the table belongs in block 45. Three entries of 4 bytes are
    // the 12 bytes the message asks for.
    Image(b, 45, 0, {});
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "FS block table at image offset " + std::to_string(45 * b.BlockBytes()) +
                                    ": 0 of 12 bytes read");
  }
}

TEST(Mtk, NoFileSystem) {
  // Every partition a code partition, or an FS partition without a start: linear from block 0,
  // no pattern pages, nothing applied.
  const std::vector<std::vector<Part>> layouts = {{{0, 4, 1, 0}, {4, 6, 1, 0}},
                                                  {{0, 4, 1, 0}, {4, 6, 1, 0}, {FF, 512, 0, 3}}};
  for (const auto& parts : layouts) {
    bench::SchemeBench b;
    Keys(b, parts);
    Image(b, 50, 0, {});
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_EQ(b.Answers().prog_blocks, 1004u);
    EXPECT_EQ(b.Host().CallsOf({"BlockSelectApply"}), std::vector<HostCall>{});
    // Two bad blocks on DUT 1 shift it in two steps: logical 2 to 998 move up by one, and from 999
    // on by two, because 1000 is skipped. Logical 1022 would then need block 1024.
    ASSERT_TRUE(b.PowerUp({{{2, 1000}, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_EQ(b.Translate(1), (PhysBlocks{1, 1, 1, 1}));
    EXPECT_EQ(b.Translate(2), (PhysBlocks{3, 2, 2, 2}));
    EXPECT_EQ(b.Translate(998), (PhysBlocks{999, 998, 998, 998}));
    EXPECT_EQ(b.Translate(999), (PhysBlocks{1001, 999, 999, 999}));
    // Past the device on DUT 1: unmapped, the last block.
    EXPECT_EQ(b.Translate(1022), (PhysBlocks{1023, 1022, 1022, 1022}));
    EXPECT_EQ(b.Translate(1023), (PhysBlocks{1023, 1023, 1023, 1023}));
    // In the usual layout with three logical blocks this page is a pattern page. Without an FS
    // partition it has to pass through unchanged.
    EXPECT_EQ(PageOf(b, 43, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_TRUE(b.Fails().empty());
  }
}

TEST(Mtk, SelectionAndRegions) {
  // Values 0, 243, 244 without bad blocks: two blocks in region 0, the third in region 1.
  bench::SchemeBench b;
  // Region 0 takes the values 0 to 243 when it has no bad blocks, so 243 and 244 sit on either
  // side of the border.
  ASSERT_TRUE(Build(b, {0, 243, 244})) << b.ErrorMessage();
  // The blocks set to 1 are those with pages made per socket: the first block of each code
  // partition and the two pattern blocks. The comparison covers order as well, with the apply call
  // last.
  std::vector<HostCall> want = {{"BlockSelectSet", {1, 0, 1}}, {"BlockSelectSet", {1, 4, 1}},
                                {"BlockSelectSet", {1, 10, 1}}, {"BlockSelectSet", {1, 43, 1}},
                                {"BlockSelectSet", {1, 44, 1}}};
  // Blocks 20 to 39 lie between the end of partition 3 and the FS area and are deselected.
  for (std::uint32_t k = 20; k < 40; ++k) want.push_back({"BlockSelectSet", {1, k, 0}});
  // Block 45 is the FS block table. It is needed to build but not programmed, so deselection
  // starts there.
  for (std::uint32_t k = 45; k < 1024; ++k) want.push_back({"BlockSelectSet", {1, k, 0}});
  want.push_back({"BlockSelectApply", {}});
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}), want);

  // DUT 1: 10 bad blocks in region 0 (capacity 234: the value 243 moves to region 1);
  // DUT 2: region 0's first two blocks bad; DUT 3: region 1's first block bad; DUT 4: a code
  // block bad.
  ASSERT_TRUE(b.PowerUp({{{50, 51, 52, 53, 54, 55, 56, 57, 58, 59}, {40, 41}, {296}, {3}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  // The first good block of a region is kept for its pattern block and data follows. On DUT 2,
  // with 40 and 41 bad, the pattern goes to 42 and the first data block to 43.
  EXPECT_EQ(b.Translate(40), (PhysBlocks{41, 43, 41, 41}));
  EXPECT_EQ(b.Translate(41), (PhysBlocks{297, 297, 42, 42}));  // DUT 2: capacity 242
  // On DUTs 1 and 2 block 297 already holds logical 41, so this one takes 298. On DUT 3 the bad
  // block 296 pushes the pattern to 297 and the data to 298.
  EXPECT_EQ(b.Translate(42), (PhysBlocks{298, 298, 298, 297}));
  EXPECT_EQ(b.Translate(43), (PhysBlocks{40, 42, 40, 40}));    // pattern block of region 0
  EXPECT_EQ(b.Translate(44), (PhysBlocks{296, 296, 297, 296}));  // region 1
  EXPECT_EQ(b.Translate(45), (PhysBlocks{1023, 1023, 1023, 1023}));  // the FS block table: unmapped
  EXPECT_EQ(b.Translate(3), (PhysBlocks{3, 3, 3, 4}));
  // The bad block 3 on DUT 4 shifts the code blocks after it across partition borders, so the last
  // one lands on 20.
  EXPECT_EQ(b.Translate(19), (PhysBlocks{19, 19, 19, 20}));

  // Pattern pages: 10 + 12 = 22 on DUT 1, 12 elsewhere; the pattern spare with its value.
  for (std::uint32_t r = 0; r < 2; ++r) {
    const Got g = PageOf(b, 43 + r, 0);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes image = ImagePage(b, 43 + r, 0);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(s);
      // The value is 12 plus the region's own bad blocks on that socket: 10 give 22, 2 give 14 and
      // 1 gives 13. Bad blocks in the code area, as on DUT 4, do not count.
      const std::uint32_t value = (r == 0 && s == 0) ? 22 : (r == 0 && s == 1) ? 14 : (r == 1 && s == 2) ? 13 : 12;
      Bytes want = image;
      Put(want, 64, Le32(value));
      Put(want, 320, Le32(value));
      // The expected page takes its code bytes from the result, after they are shown to correct
      // errors in the finished sector. Since the value is part of sector 0, a code computed before
      // the value was placed would fail here.
      for (int i = 0; i < 2; ++i) {
        const Bytes sector(g.pages[s].begin() + 512 * i, g.pages[s].begin() + 512 * (i + 1));
        EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), sector, &g.pages[s][2048 + 8 + 16 * i]));
        std::copy(g.pages[s].begin() + 2048 + 8 + 16 * i, g.pages[s].begin() + 2048 + 12 + 16 * i,
                  want.begin() + 2048 + 8 + 16 * i);
      }
      Put(want, 2048 + 4, Le32(value));
      EXPECT_EQ(g.pages[s], want);
    }
    // Only page 0 of a pattern block differs per socket.
    EXPECT_EQ(PageOf(b, 43 + r, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
  }
  EXPECT_EQ(PageOf(b, 40, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(Mtk, EqualValuesFillOneRegion) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, {5, 5, 5})) << b.ErrorMessage();
  // Equal values do not collide: each takes the next good block of the region. On DUT 1 the bad
  // block 42 is stepped over, giving 41, 43 and 44.
  ASSERT_TRUE(b.PowerUp({{{42}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(40), (PhysBlocks{41, 41, 41, 41}));
  EXPECT_EQ(b.Translate(41), (PhysBlocks{43, 42, 42, 42}));
  EXPECT_EQ(b.Translate(42), (PhysBlocks{44, 43, 43, 43}));
  // Every region gets its pattern block.
  EXPECT_EQ(b.Translate(44), (PhysBlocks{296, 296, 296, 296}));
}

TEST(Mtk, Region0PatternWhenFirstBlockOutside) {
  bench::SchemeBench b;
  // Both values are 244 or more, so no data falls in region 0. Its pattern block, logical 42, must
  // still be placed on block 40.
  ASSERT_TRUE(Build(b, {300, 301})) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(42), (PhysBlocks{40, 40, 40, 40}));
  EXPECT_EQ(b.Translate(40), (PhysBlocks{297, 297, 297, 297}));
  EXPECT_EQ(b.Translate(41), (PhysBlocks{298, 298, 298, 298}));
}

TEST(Mtk, BootAndListAndTablePages) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, {0, 1, 2})) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{2}, {6}, {}, {1}}})) << b.ErrorMessage();
  // Physical block of logical 0 to 11 on each DUT, found by skipping the one bad block: 2, 6, none
  // and 1. The page checks below read their expected entries from here.
  const std::uint32_t phys[4][12] = {
      {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
      {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
      {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
  };

  // Block 0 page 0: entries k = 1..3 the blocks of logical 1..3, 4..6 zero, in eight copies.
  {
    const Got g = PageOf(b, 0, 0);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes image = ImagePage(b, 0, 0);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(s);
      Bytes want = image;
      // The copies are 64 bytes apart and hold six 16-bit entries each, so the last one ends at
      // byte 509, within the first 512 bytes.
      for (int copy = 0; copy < 8; ++copy)
        for (int k = 1; k <= 6; ++k) {
          // Partition 1 has blocks 0 to 3, so entries past 3 have no block and must be written as
          // zero rather than left as in the image.
          const std::uint32_t v = k < 4 ? phys[s][k] : 0;
          want[50 + 64 * copy + 2 * (k - 1)] = static_cast<std::uint8_t>(v);
          want[51 + 64 * copy + 2 * (k - 1)] = static_cast<std::uint8_t>(v >> 8);
        }
      ExpectMain(g.pages[s], want);
      ExpectNormalSpare(g.pages[s], image);
    }
    EXPECT_EQ(PageOf(b, 0, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
  }
  // Partition 2's list page: partitions 2 and 3 listed, "ENFB" for 2, the count 2 at 160.
  {
    // The list is on the last page of the partition's first block, the table on page 0 of the same
    // block.
    const Got g = PageOf(b, 4, 63);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes image = ImagePage(b, 4, 63);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(s);
      Bytes want = image;
      // All ten 16-byte entries have their block field cleared first, then the two listed ones are
      // filled. In the opposite order the two blocks would be lost.
      for (int e = 0; e < 10; ++e) Put(want, 16 * e + 8, Le32(0));
      Put(want, 8, Le32(phys[s][4]));
      Put(want, 12, Bytes{'E', 'N', 'F', 'B'});
      // The second entry's block field is at 16 + 8 = 24. Partition 3 gets no marker, as its mflag
      // is 0.
      Put(want, 24, Le32(phys[s][10]));
      want[160] = 2;
      want[161] = 0;
      ExpectMain(g.pages[s], want);
      ExpectNormalSpare(g.pages[s], image);
    }
  }
  // Partition 2's table: page 0 holds the blocks of logical 5..10; page 1 passes through.
  {
    const Got g = PageOf(b, 4, 0);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes image = ImagePage(b, 4, 0);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(s);
      Bytes want = image;
      // Entry j stands for logical block 5 + j, so the table starts one past block 4, which holds
      // the table itself.
      for (int j = 0; j < 6; ++j) Put(want, 4 * j, Le32(phys[s][5 + j]));
      ExpectMain(g.pages[s], want);
      ExpectNormalSpare(g.pages[s], image);
    }
    EXPECT_EQ(PageOf(b, 4, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
    // Partition 3 is not mapped.
    EXPECT_EQ(PageOf(b, 10, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
  }
}

TEST(Mtk, SocketChecks) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> values;
    std::vector<Part> parts;
    bench::SocketBadBlocks bad;
    std::string line;  // the event-log line; DUT 1 fails
  };
  // 470 logical blocks leave 488 - 470 = 18 spare blocks in two regions, so the 19 bad blocks of
  // the first case are one too many.
  std::vector<std::uint32_t> run(470);
  for (std::uint32_t l = 0; l < run.size(); ++l) run[l] = l;
  // All zeros keep 250 blocks in region 0. Six bad blocks leave 250 good ones, one of them for the
  // pattern, so logical 249 finds no place.
  std::vector<std::uint32_t> zeros(250, 0);
  std::vector<std::uint32_t> many;
  for (std::uint32_t k = 100; k < 119; ++k) many.push_back(k);
  // In the second case ten bad blocks leave 478 usable, below the value 480. In the last one the
  // code area ends right at 40, so the single bad block 15 pushes its last block onto 40, where
  // the FS area starts.
  const std::vector<Case> cases = {
      {"too many bad blocks in the FS area", run, {}, {{many, {}, {}, {}}},
       "Found too many bad blocks in FS area: 19, on DUT4, max allowed is 18 \n"},
      {"value beyond the socket's capacity", {0, 1, 480}, {}, {{{300, 301, 302, 303, 304, 305, 306, 307, 308, 309}, {}, {}, {}}},
       "FS block table value 480 of logical FS block 2 exceeds the usable FS blocks on DUT4 \n"},
      {"region full", zeros, {}, {{{100, 101, 102, 103, 104, 105}, {}, {}, {}}},
       "FS region 0 cannot hold logical FS block 249 (table value 0) on DUT4 \n"},
      {"code block on the FS area", {0}, {{0, 4, 1, 0}, {4, 36, 1, 1}, {40, 256, 0, 1}}, {{{15}, {}, {}, {}}},
       "FS Image start after 40, on DUT4, currently 40 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool stop : {false, true}) {
      // A new bench for each policy keeps the log and the fail records of one run out of the next.
      bench::SchemeBench b;
      ASSERT_TRUE(Build(b, c.values, c.parts)) << b.ErrorMessage();
      b.Host().SetFailPolicy(stop ? host::FailPolicy::Stop : host::FailPolicy::GoOn);
      // The checks fail the DUT under either policy, but only the stop policy makes power-up
      // itself return false, after exactly one record.
      EXPECT_EQ(b.PowerUp(c.bad), !stop) << b.ErrorMessage();
      EXPECT_TRUE(b.Logged(c.line));
      ASSERT_FALSE(b.Fails().empty());
      for (const host::FailRecord& f : b.Fails()) EXPECT_EQ(f, (host::FailRecord{6, 1, 0, 1}));
      if (stop) {
        EXPECT_EQ(b.Fails().size(), 1u);
      }
    }
  }
  // The same values fit on a socket without those bad blocks.
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, zeros)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  // Region 0 has 255 blocks left after its pattern block at 40, so data starts at 41 and logical
  // 249 ends at 41 + 249 = 290.
  EXPECT_EQ(b.Translate(40 + 249), (PhysBlocks{290, 290, 290, 290}));
}

}  // namespace
