// "MTK WCT/SE2/CS5 Style" (uid 178) on the scheme bench: the configuration and its checks, the
// block selection, the three code-area formats, the FMD4 file-system regions, and the pages it
// builds (boot, super block, list, table, ex-header and pattern pages).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filesystem_mtk/mtk_bench.h"
#include "filesystem_mtk/mtk_ref.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 178;
constexpr std::uint32_t FF = 0xFFFFFFFF;
using bench::PhysBlocks;
using mtkref::Bytes;
using namespace mtkbench;

struct Part {
  std::uint32_t start, size, attr = 0, max = 0;
};

// A WCT job: partitions, format, FS area (formats 2 and 3: FS_L, FS_P, regions, the table's
// values at the start of image block `table_block`).
struct Job {
  std::vector<Part> parts;
  std::uint32_t feature = 3;
  std::uint32_t fs_l = FF;  // FF: no FS area
  std::uint32_t fs_p = 0;
  std::uint32_t regions = 2;
  std::vector<std::uint32_t> values;
  std::uint32_t image_blocks = 64;
  std::uint32_t ecc = 1;
};

// Format 3 (or 2): partition 0 blocks 2-3, 1 blocks 4-9, 2 blocks 10-13 with table pages, 3
// blocks 16-19 ("RESB"); the FS area from logical 24 with two regions from physical 40.
Job Format3(std::vector<std::uint32_t> values = {243, 244}) {
  Job j;
  j.parts = {{2, 2}, {4, 6}, {10, 4, 1}, {16, 4, 2}};
  j.fs_l = 24;
  j.fs_p = 40;
  j.values = std::move(values);
  return j;
}

std::uint32_t TableBlock(const Job& j) { return j.fs_l + static_cast<std::uint32_t>(j.values.size()) + j.regions; }

void Keys(bench::SchemeBench& b, const Job& j) {
  b.Set("Feature set", j.feature);
  b.Set("ECC Version", j.ecc);
  b.Set("Max Partitions", static_cast<std::uint32_t>(j.parts.size()));
  for (std::size_t k = 0; k < j.parts.size(); ++k) {
    const std::string p = "MTK Partition " + std::to_string(k) + " ";
    b.Set(p + "Start", j.parts[k].start);
    b.Set(p + "Size", j.parts[k].size);
    b.Set(p + "Attribute", j.parts[k].attr);
    b.Set(p + "Max Blks", j.parts[k].max);
  }
  if (j.feature == 1) return;
  b.Set("FielSystem Start Block", j.fs_l);
  if (j.fs_l == FF) return;
  b.Set("FielSystem Start Physical Block", j.fs_p);
  b.Set("FileSystem Physical number of Blocks", 256 * j.regions);
  b.Set("Map Table Offset", static_cast<std::uint32_t>(TableBlock(j) * b.BlockBytes()));
}

// The bench pattern, with L and the table's values at the start of the table block.
void JobImage(bench::SchemeBench& b, const Job& j) {
  std::vector<std::uint32_t> words;
  if (j.fs_l != FF && j.feature != 1) {
    words.push_back(static_cast<std::uint32_t>(j.values.size()));
    words.insert(words.end(), j.values.begin(), j.values.end());
  }
  const std::uint32_t blocks = j.fs_l != FF && j.feature != 1 ? std::max(j.image_blocks, TableBlock(j) + 1) : j.image_blocks;
  Image(b, blocks, j.fs_l != FF && j.feature != 1 ? TableBlock(j) : 0, words);
  if (words.empty()) b.SetPatternImage();
}

bool Build(bench::SchemeBench& b, const Job& j) {
  Keys(b, j);
  JobImage(b, j);
  return b.Build(kId);
}

std::uint32_t Le(const Bytes& p, std::size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

PhysBlocks All(std::uint32_t v) { return {v, v, v, v}; }

TEST(Wct, SettingsRefused) {
  struct Case {
    const char* name;
    Job job;
    std::vector<std::pair<std::string, std::uint32_t>> keys;  // set after the job's keys
    std::string message;
  };
  Job no_fs = Format3();
  no_fs.fs_l = FF;
  Job format1 = no_fs;
  format1.feature = 1;
  Job past = no_fs;
  past.parts[3] = {1020, 8};
  Job u_image = format1;
  u_image.parts[1].attr = 0x10;
  Job into_fs = Format3();
  into_fs.parts[3] = {16, 10};
  Job too_many = Format3(std::vector<std::uint32_t>(489, 0));
  too_many.image_blocks = 600;
  const std::vector<Case> cases = {
      {"no partitions", no_fs, {{"Max Partitions", 0}}, "Image Error: Number of Partitions set to 0."},
      {"17 partitions", no_fs, {{"Max Partitions", 17}}, "\"Max Partitions\" = 17 exceeds the 16 partitions of the layout"},
      {"format 0", no_fs, {{"Feature set", 4}}, "\"Feature set\" = 0x4 selects no code-area format (bits 0 and 1 clear)"},
      {"start beyond the device", no_fs, {{"MTK Partition 3 Start", 1025}}, "Partition Address exceeds device size."},
      {"end beyond the device", past, {}, "Partition Address exceeds device size."},
      {"unused code partition", no_fs, {{"MTK Partition 2 Start", FF}},
       "\"MTK Partition 2 Start\" = 0xFFFFFFFF: code partition 2 is unused"},
      {"code into the FS area", into_fs, {},
       "\"MTK Partition 3 Start\" = 16: the code partition of 10 blocks runs into the FS area at 24"},
      {"U-Image not last", u_image, {}, "U-Image is not the last code image"},
      {"FMD5 with an FS area", Format3(), {{"FMD Version", 0x500}},
       "\"FMD Version\" = 0x500: the FMD5 file-system area is not supported"},
      {"L above 244 R", too_many, {},
       "\"Map Table Offset\" = " + std::to_string(515 * 135168) +
           ": 489 logical FS blocks exceed the 488 usable blocks of 2 FS regions"},
      {"descending values", Format3({5, 3}), {}, "FS block table entry 1 = 3 is below its predecessor 5"},
      {"value at 244 R", Format3({0, 488}), {}, "FS block table entry 1 = 488 is beyond the 488 usable blocks of the FS area"},
      {"regions past the device", Format3(), {{"FielSystem Start Physical Block", 600}},
       "\"FielSystem Start Physical Block\" = 600: 2 FS regions pass the 1024 device blocks"},
      {"FS numbering past the device", Format3(), {{"FielSystem Start Block", 1021}},
       "\"FielSystem Start Block\" = 1021: 2 logical FS blocks and 2 pattern blocks pass the 1024 device blocks"},
      {"Map Table Offset below one page", Format3(), {{"Map Table Offset", 100}},
       "\"Map Table Offset\" = 100 is below one page of 2112 bytes"},
      {"Ex-Header Addr past the block", format1, {{"Ex-Header Addr", 64 * 2048 - 127}},
       "\"Ex-Header Addr\" = 130945: the 128-byte record passes the 131072 main bytes of a block"},
      {"Ex-Header Block beyond the image", format1, {{"Ex-Header Block", 5 | 64u << 16}},
       "\"Ex-Header Block\" = 0x400005: block 64 is not below the 64 image blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b({1024, c.job.image_blocks});
    Keys(b, c.job);
    for (const auto& [k, v] : c.keys) b.Set(k, v);
    JobImage(b, c.job);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
}

TEST(Wct, HostAnswersChecked) {
  {
    bench::SchemeBench b;
    b.Host().RefuseAllocs();
    EXPECT_FALSE(Build(b, Format3()));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful. (block map of DUT1)");
  }
  {
    // "Map Table Offset" past the image's end.
    bench::SchemeBench b;
    Keys(b, Format3());
    b.Set("Map Table Offset", 64 * 135168);
    JobImage(b, Format3());
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(),
              "FS block table header (\"Map Table Offset\") at image offset " + std::to_string(64 * 135168) +
                  ": 0 of 4 bytes read");
  }
}

TEST(Wct, SelectionAndFormat3) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, Format3())) << b.ErrorMessage();
  // Blocks 0-1 below partition 0, the gaps 14-15 and 20-23, and everything after the pattern
  // blocks (the FS block table) are not programmed; partition starts and pattern blocks are.
  for (std::uint32_t blk = 0; blk < 40; ++blk) {
    const bool off = blk < 2 || (blk >= 14 && blk < 16) || (blk >= 20 && blk < 24) || blk >= 28;
    EXPECT_EQ(b.Host().BlockSelected(1, blk), !off) << blk;
  }
  EXPECT_FALSE(b.Host().BlockSelected(1, 1003));
  ASSERT_TRUE(b.PowerUp({{{}, {1}, {}, {}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  // s0 = 2: logical 2 on physical 0; blocks below s0 go to the last block.
  EXPECT_EQ(b.Translate(0), All(1023));
  EXPECT_EQ(b.Translate(1), All(1023));
  EXPECT_EQ(b.Translate(2), All(0));
  EXPECT_EQ(b.Translate(3), (PhysBlocks{1, 2, 1, 1}));
  EXPECT_EQ(b.Translate(23), (PhysBlocks{21, 22, 21, 21}));
  // Table values 243 and 244: regions 0 and 1, each after its pattern block.
  EXPECT_EQ(b.Translate(24), All(41));
  EXPECT_EQ(b.Translate(25), All(297));
  EXPECT_EQ(b.Translate(26), All(40));
  EXPECT_EQ(b.Translate(27), All(296));
  EXPECT_EQ(b.Translate(28), All(1023));

  // The list page alone in the last page of partition 1's first block; table pages of
  // partition 2; the boot page.
  for (std::uint32_t p : {0u, 1u, 2u, 62u}) EXPECT_EQ(PageOf(b, 4, p).mode, BadBlockMgr::DATA_MODE_COMMON) << p;
  const Got list = PageOf(b, 4, 63);
  ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Got table = PageOf(b, 10, 0);
  ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Got boot = PageOf(b, 2, 0);
  ASSERT_EQ(boot.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const std::uint32_t d = s == 1 ? 1 : 0;  // DUT 2 lost block 1
    const Bytes& li = list.pages[s];
    EXPECT_EQ(Bytes(li.begin() + 12, li.begin() + 16), Bytes(list.pages[0].begin() + 12, list.pages[0].begin() + 16));
    EXPECT_EQ(Le(li, 8), 2 + d);  // entries from partition 1: P(start)
    EXPECT_EQ(Le(li, 24), 8 + d);
    EXPECT_EQ(std::string(li.begin() + 28, li.begin() + 32), "ENFB");
    EXPECT_EQ(Le(li, 40), 14 + d);
    EXPECT_EQ(std::string(li.begin() + 44, li.begin() + 48), "RESB");
    EXPECT_EQ(Le(li, 56), 0u);
    EXPECT_EQ(Le(li, 160), 3u);
    ExpectNormalSpare(li, ImagePage(b, 4, 63));
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Le(table.pages[s], 4 * k), 9 + k + d);
    EXPECT_EQ(Le(table.pages[s], 12), 12 + d);  // value 3: the block after the partition
    ExpectNormalSpare(table.pages[s], ImagePage(b, 10, 0));
    // Boot page: logical 3 (j = 1) is partition 0's; 4 on are not.
    const Bytes& bo = boot.pages[s];
    for (int g = 0; g < 8; ++g) {
      EXPECT_EQ(bo[64 * g + 50] | bo[64 * g + 51] << 8, static_cast<int>(1 + d));
      EXPECT_EQ(bo[64 * g + 52] | bo[64 * g + 53] << 8, 0);
    }
    ExpectNormalSpare(bo, ImagePage(b, 2, 0));
  }
  EXPECT_EQ(PageOf(b, 10, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, 16, 0).mode, BadBlockMgr::DATA_MODE_COMMON);  // partition 3 has no bit 0
}

TEST(Wct, PatternPages) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, Format3())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {41, 42, 43}, {}, {300}}})) << b.ErrorMessage();
  const std::uint32_t table = TableBlock(Format3());
  // The pattern page is the image page before the FS block table, not the pattern block's own.
  const Bytes source = ImagePage(b, table - 1, 63);
  for (std::uint32_t r = 0; r < 2; ++r) {
    const Got g = PageOf(b, 26 + r, 0);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(s);
      const std::uint32_t value = 12 + (r == 0 && s == 1 ? 3 : r == 1 && s == 3 ? 1 : 0);
      Bytes want = source;
      Put(want, 64, Le32(value));
      Put(want, 320, Le32(value));
      const Bytes& got = g.pages[s];
      EXPECT_EQ(Bytes(got.begin(), got.begin() + 2048), Bytes(want.begin(), want.begin() + 2048));
      // The pattern spare: four sector codes at 8 + 16i, the value at 4.
      EXPECT_EQ(Le(got, 2048 + 4), value);
      for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(got.begin() + 512 * i, got.begin() + 512 * (i + 1)),
                                               &got[2048 + 8 + 16 * i]));
    }
  }
  EXPECT_EQ(PageOf(b, 26, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, 24, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(Wct, FsRegions) {
  // Ten bad blocks in region 0 leave it 234 usable blocks: value 234 falls into region 1.
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, Format3({0, 233, 234}))) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{41, 42, 43, 44, 45, 46, 47, 48, 49, 50}, {40}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(24), (PhysBlocks{51, 42, 41, 41}));
  EXPECT_EQ(b.Translate(25), (PhysBlocks{52, 43, 42, 42}));
  EXPECT_EQ(b.Translate(26), (PhysBlocks{297, 44, 43, 43}));
  EXPECT_EQ(b.Translate(27), (PhysBlocks{40, 41, 40, 40}));
  EXPECT_EQ(b.Translate(28), All(296));
}

TEST(Wct, FsAreaBadBlockLimit) {
  // 244 x 2 - 2 = 486 bad blocks allowed in the FS regions: exactly that passes, one more fails.
  for (std::uint32_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    bench::SchemeBench b({1024, 1024, 64, 600});
    ASSERT_TRUE(Build(b, Format3({0, 1}))) << b.ErrorMessage();
    std::vector<std::uint32_t> bad;
    for (std::uint32_t blk = 50; bad.size() < 486 + extra; ++blk)
      if (blk != 296 && blk != 297 && blk != 298) bad.push_back(blk);
    b.Host().SetFailPolicy(host::FailPolicy::GoOn);
    ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}})) << b.ErrorMessage();
    if (extra == 0) {
      EXPECT_TRUE(b.Fails().empty());
    } else {
      EXPECT_TRUE(b.Logged("Found too many bad blocks in FS area: 487, on DUT4, max allowed is 486 \n"));
      ASSERT_EQ(b.Fails().size(), 1u);
      EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 1, 0, 1}));
    }
  }
}

TEST(Wct, ReferenceBlock) {
  // Format 3: the reference block is logical 23's, a gap block, on physical 21 (22 on DUT 4,
  // which lost block 1); partition 3 programs up to physical 17.
  struct Case {
    std::uint32_t fs_p;
    std::vector<host::FailRecord> fails;
    std::string line;
  };
  const std::vector<Case> cases = {
      {21, {{6, 8, 0, 1}}, "FS Image start after 21, on DUT1, currently 22 \n"},
      {22, {}, ""},
      {20, {{6, 1, 0, 1}, {6, 2, 0, 1}, {6, 4, 0, 1}, {6, 8, 0, 1}}, "FS Image start after 20, on DUT4, currently 21 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fs_p);
    Job j = Format3({0});
    j.fs_p = c.fs_p;
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
    b.Host().SetFailPolicy(host::FailPolicy::GoOn);
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {1}}})) << b.ErrorMessage();
    EXPECT_EQ(b.Fails(), c.fails);
    if (!c.line.empty()) {
      EXPECT_TRUE(b.Logged(c.line)) << c.line;
    }
    // A failed socket's FS area stays unmapped; the others are mapped.
    EXPECT_EQ(b.Translate(24)->at(0), c.fs_p == 20 ? 1023u : c.fs_p + 2 - 1);
  }
  // FS_P at the reference block while a code partition programs that block: the regions would
  // begin on a code block.
  Job j = Format3({0});
  j.parts[3] = {16, 8, 2};
  j.fs_p = 21;
  {
    bench::SchemeBench b;  // one bench at a time: the schemes share the aligned pool
    ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
    b.Host().SetFailPolicy(host::FailPolicy::GoOn);
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_EQ(b.Fails().size(), 4u);
    EXPECT_TRUE(b.Logged("FS Image start after 21, on DUT4, currently 21 \n"));
  }
  // The host stopping at the failure ends the job.
  bench::SchemeBench stop;
  ASSERT_TRUE(Build(stop, j)) << stop.ErrorMessage();
  stop.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(stop.PowerUp({{{}, {}, {}, {}}}));
  EXPECT_TRUE(stop.StopAsked());
}

}  // namespace
