// "MTK WCT/SE2/CS5 Style" (uid 178) on the scheme bench: the configuration and its checks, the
// block selection, the three code-area formats, the FMD4 file-system regions, and the pages it
// builds (boot, super block, list, table, ex-header and pattern pages).
#include <gtest/gtest.h>

#include <algorithm>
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
  WctPartitionKeys(b, j.parts);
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

// The n-th good block from block 0 (the first being number 0).
std::uint32_t Good(const std::vector<std::uint32_t>& bad, std::uint32_t n) {
  std::uint32_t b = 0;
  for (;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (n-- == 0) return b;
  }
}

// The first good block at or after `from`, then `count` - 1 further ones.
std::vector<std::uint32_t> From(const std::vector<std::uint32_t>& bad, std::uint32_t from, std::uint32_t count) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t b = from; v.size() < count; ++b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) v.push_back(b);
  return v;
}

TEST(Wct, Format2WindowsAndSuperBlock) {
  // Partition 1 (blocks 4-9, attribute bit 0) holds the super block; partition 2 (10-13) has a
  // window of 8 blocks and partition 3 (14-17) follows it directly, with bits 0 and 3.
  Job j = Format3({0, 1});
  j.feature = 2;
  j.parts = {{2, 2}, {4, 6, 1}, {10, 4, 1, 8}, {14, 4, 1 | 8}};
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
  const bench::SocketBadBlocks bad = {{{}, {5}, {10}, {11, 12, 13, 14}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  std::uint32_t P[4][24];
  for (int s = 0; s < 4; ++s) {
    for (std::uint32_t l = 2; l < 10; ++l) P[s][l] = Good(bad[s], l - 2);
    const auto p2 = From(bad[s], P[s][9] + 1, 4);
    const auto p3 = From(bad[s], p2[0] + 8, 4);  // the window's end, whatever its bad blocks
    for (std::uint32_t i = 0; i < 4; ++i) {
      P[s][10 + i] = p2[i];
      P[s][14 + i] = p3[i];
    }
  }
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    for (std::uint32_t l = 2; l < 18; ++l) EXPECT_EQ(b.Translate(l)->at(s), P[s][l]) << l;
    EXPECT_EQ(b.Translate(18)->at(s), 1023u);  // the gap up to FS_L is not mapped
  }
  EXPECT_EQ(P[0][14], 16u);  // P(start[2]) + 8 with no bad block inside partition 2
  EXPECT_EQ(P[3][14], 16u);  // bad blocks 11-13 inside partition 2's window
  EXPECT_FALSE(b.Host().BlockSelected(1, 18));
  EXPECT_FALSE(b.Host().BlockSelected(1, 23));

  const Got header = PageOf(b, 4, 0);
  ASSERT_EQ(header.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  Bytes want = ImagePage(b, 4, 0);
  std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, want.begin());
  for (int s = 0; s < 4; ++s) EXPECT_EQ(header.pages[s], want);  // the image's spare kept
  const Got space = PageOf(b, 4, 1);
  const Got list = PageOf(b, 4, 2);
  const Got table = PageOf(b, 14, 0);
  ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const Bytes& sp = space.pages[s];
    EXPECT_EQ(Le(sp, 4), 2u);
    EXPECT_EQ(Le(sp, 8), P[s][10]);
    EXPECT_EQ(Le(sp, 12), P[s][13]);
    EXPECT_EQ(Le(sp, 16), P[s][10] + 7);
    EXPECT_EQ(Le(sp, 20), P[s][14]);
    EXPECT_EQ(Le(sp, 24), P[s][17]);
    EXPECT_EQ(Le(sp, 28), P[s][17]);
    EXPECT_EQ(Bytes(sp.begin() + 32, sp.begin() + 128), Bytes(96, 0));
    EXPECT_EQ(Bytes(sp.begin() + 128, sp.begin() + 144), Bytes(16, 0xFF));
    std::uint32_t sum = 0;
    for (int w = 0; w < 67; ++w) sum += Le(sp, 4 * w);
    EXPECT_EQ(Le(sp, 268), sum);
    ExpectNormalSpare(sp, ImagePage(b, 4, 1));
    const Bytes& li = list.pages[s];
    EXPECT_EQ(Le(li, 8), P[s][14]);  // bit 3 of partition 3 writes its start into entry 0
    EXPECT_EQ(std::string(li.begin() + 12, li.begin() + 16), "ENFB");
    EXPECT_EQ(Le(li, 24), P[s][14]);
    EXPECT_EQ(Le(li, 40), 0u);
    EXPECT_EQ(Le(li, 160), 2u);
    ExpectNormalSpare(li, ImagePage(b, 4, 2));
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Le(table.pages[s], 4 * k), P[s][15 + k]);
    EXPECT_EQ(Le(table.pages[s], 12), FF);  // logical 18 is a gap block
    ExpectNormalSpare(table.pages[s], ImagePage(b, 14, 0));
  }
  // Page 3 of the super block passes through, although partition 1 has bit 0; so does
  // partition 2's first page (table pages from partition 3 on).
  EXPECT_EQ(PageOf(b, 4, 3).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, 10, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, 14, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(Wct, Format3TwoPartitionsNoFs) {
  // Partition 0 at block 3: blocks 0-2 are not programmed and translate to the last block.
  Job j;
  j.parts = {{3, 1}, {4, 6, 1}};
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
  for (std::uint32_t blk = 0; blk < 3; ++blk) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  EXPECT_TRUE(b.Host().BlockSelected(1, 3));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {7}, {}}})) << b.ErrorMessage();
  for (std::uint32_t blk = 0; blk < 3; ++blk) EXPECT_EQ(b.Translate(blk), All(1023)) << blk;
  EXPECT_EQ(b.Translate(3), All(0));
  // Without an FS area the code area runs up to the device's end.
  EXPECT_EQ(b.Translate(900), (PhysBlocks{897, 897, 898, 897}));
  EXPECT_FALSE(b.Host().BlockSelected(1, 900));  // nothing after the last code partition
  EXPECT_EQ(PageOf(b, 900, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
  // c = 2: the list page is written, no table pages exist.
  const Got list = PageOf(b, 4, 63);
  ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(Le(list.pages[s], 8), 1u);
    EXPECT_EQ(std::string(list.pages[s].begin() + 12, list.pages[s].begin() + 16), "ENFB");
    EXPECT_EQ(Le(list.pages[s], 24), 0u);
    EXPECT_EQ(Le(list.pages[s], 160), 1u);
    ExpectNormalSpare(list.pages[s], ImagePage(b, 4, 63));
  }
  for (std::uint32_t blk : {4u, 5u})
    for (std::uint32_t p : {0u, 1u}) EXPECT_EQ(PageOf(b, blk, p).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// Format 1: partition 0 blocks 1-2, 1 blocks 3-6, 2 blocks 7-9 (the super block), 3 blocks 10-13
// right after it, 4 blocks 14-17 (table pages from page 1, window of 6), 5 blocks 20-21 (the
// U-Image); the ex-header record at main byte 2,000 of blocks 4 and 5; no FS partition.
Job Format1() {
  Job j;
  j.feature = 1;
  j.parts = {{1, 2}, {3, 4}, {7, 3}, {10, 4}, {14, 4, 1 | 0x20, 6}, {20, 2, 0x10}};
  return j;
}

TEST(Wct, Format1) {
  bench::SchemeBench b;
  Keys(b, Format1());
  b.Set("Ex-Header Block", 4 | 5u << 16);
  b.Set("Ex-Header Addr", 2000);
  JobImage(b, Format1());
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  const bench::SocketBadBlocks bad = {{{}, {2}, {15}, {12, 19}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  std::uint32_t P[4][22];
  for (int s = 0; s < 4; ++s) {
    for (std::uint32_t l = 1; l < 10; ++l) P[s][l] = Good(bad[s], l - 1);
    for (std::uint32_t l = 10; l < 14; ++l) P[s][l] = Good(bad[s], l - 1 + 5);
    const auto p4 = From(bad[s], P[s][13] + 1, 4);
    const auto p5 = From(bad[s], p4[0] + 6, 2);
    for (std::uint32_t i = 0; i < 4; ++i) P[s][14 + i] = p4[i];
    P[s][20] = p5[0];
    P[s][21] = p5[1];
  }
  // Partition 3 lands 5 good blocks after the block following partition 2's last block.
  EXPECT_EQ(P[0][9], 8u);
  EXPECT_EQ(P[0][10], 14u);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    for (std::uint32_t l : {1u, 2u, 3u, 6u, 7u, 9u, 10u, 13u, 14u, 17u, 20u, 21u}) EXPECT_EQ(b.Translate(l)->at(s), P[s][l]) << l;
    for (std::uint32_t l : {0u, 18u, 19u, 22u, 1000u}) EXPECT_EQ(b.Translate(l)->at(s), 1023u) << l;
  }
  EXPECT_FALSE(b.Host().BlockSelected(1, 0));
  EXPECT_FALSE(b.Host().BlockSelected(1, 19));
  EXPECT_FALSE(b.Host().BlockSelected(1, 22));
  EXPECT_TRUE(b.Host().BlockSelected(1, 20));

  // The ex-header record: the template from block 4's main data at 2,000 (48 bytes of page 0,
  // 80 of page 1), P(3) to P(6) at 32 + 8j, P(last[1]) at 108.
  Bytes tmpl;
  const Bytes pg0 = ImagePage(b, 4, 0), pg1 = ImagePage(b, 4, 1);
  tmpl.insert(tmpl.end(), pg0.begin() + 2000, pg0.begin() + 2048);
  tmpl.insert(tmpl.end(), pg1.begin(), pg1.begin() + 80);
  const Got e0 = PageOf(b, 5, 0), e1 = PageOf(b, 5, 1);
  ASSERT_EQ(e0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  ASSERT_EQ(e1.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(PageOf(b, 5, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, 4, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
  const Got boot = PageOf(b, 1, 0);
  ASSERT_EQ(boot.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    Bytes rec = tmpl;
    for (std::uint32_t jj = 0; jj < 4; ++jj) Put(rec, 32 + 8 * jj, Le32(P[s][3 + jj]));
    Put(rec, 108, Le32(P[s][6]));
    Bytes w0 = ImagePage(b, 5, 0), w1 = ImagePage(b, 5, 1);
    std::copy(rec.begin(), rec.begin() + 48, w0.begin() + 2000);
    std::copy(rec.begin() + 48, rec.end(), w1.begin());
    ExpectMain(e0.pages[s], w0);
    ExpectMain(e1.pages[s], w1);
    ExpectNormalSpare(e0.pages[s], ImagePage(b, 5, 0));
    ExpectNormalSpare(e1.pages[s], ImagePage(b, 5, 1));
    // The boot page: each group's word at 24 xor the record's check word; P(2) for j = 1 only.
    std::uint32_t check = 0;
    for (int w = 0; w < 32; ++w) check ^= Le(rec, 4 * w);
    const Bytes image = ImagePage(b, 1, 0);
    for (int g = 0; g < 8; ++g) {
      EXPECT_EQ(Le(boot.pages[s], 64 * g + 24), Le(image, 64 * g + 24) ^ check);
      EXPECT_EQ(boot.pages[s][64 * g + 50] | boot.pages[s][64 * g + 51] << 8, static_cast<int>(P[s][2]));
      EXPECT_EQ(boot.pages[s][64 * g + 52] | boot.pages[s][64 * g + 53] << 8, 0);
    }
    ExpectNormalSpare(boot.pages[s], image);
  }

  // The super block in partition 2's first block, with the U-Image rows.
  const Got space = PageOf(b, 7, 1), list = PageOf(b, 7, 2);
  EXPECT_EQ(PageOf(b, 7, 0).mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(PageOf(b, 7, 3).mode, BadBlockMgr::DATA_MODE_COMMON);
  const Got t0 = PageOf(b, 14, 0), t1 = PageOf(b, 14, 1);
  EXPECT_EQ(t0.mode, BadBlockMgr::DATA_MODE_COMMON);  // bit 5: page 0 is the image's
  ASSERT_EQ(t1.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const Bytes& sp = space.pages[s];
    EXPECT_EQ(Le(sp, 4), 2u);
    EXPECT_EQ(Le(sp, 8), P[s][10]);
    EXPECT_EQ(Le(sp, 12), P[s][13]);
    EXPECT_EQ(Le(sp, 16), P[s][13]);
    EXPECT_EQ(Le(sp, 20), P[s][14]);
    EXPECT_EQ(Le(sp, 24), P[s][17]);
    EXPECT_EQ(Le(sp, 28), P[s][14] + 5);
    EXPECT_EQ(Bytes(sp.begin() + 32, sp.begin() + 44), Bytes(12, 0));
    EXPECT_EQ(Le(sp, 128), P[s][20]);
    EXPECT_EQ(Le(sp, 132), P[s][21]);
    EXPECT_EQ(Bytes(sp.begin() + 136, sp.begin() + 144), Bytes(8, 0xFF));
    ExpectNormalSpare(sp, ImagePage(b, 7, 1));
    const Bytes& li = list.pages[s];
    EXPECT_EQ(Le(li, 8), 0u);
    EXPECT_EQ(Le(li, 24), P[s][10]);
    EXPECT_EQ(Le(li, 40), P[s][14]);
    EXPECT_EQ(std::string(li.begin() + 44, li.begin() + 48), "ENFB");
    EXPECT_EQ(Le(li, 56), 0u);
    EXPECT_EQ(Le(li, 160), 3u);
    ExpectNormalSpare(li, ImagePage(b, 7, 2));
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Le(t1.pages[s], 4 * k), P[s][15 + k]);
    ExpectNormalSpare(t1.pages[s], ImagePage(b, 14, 1));
  }
}

TEST(Wct, Format1FsUnderFmd4) {
  // A partition with attribute bit 2 makes an FS area, which FMD4 does not serve: the first
  // socket fails and the remap ends there.
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    Job j = Format1();
    j.parts.push_back({40, 256, 4});
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
    EXPECT_FALSE(b.Host().BlockSelected(1, 40));
    b.Host().SetFailPolicy(stop ? host::FailPolicy::Stop : host::FailPolicy::GoOn);
    EXPECT_EQ(b.PowerUp({{{}, {}, {}, {}}}), !stop);
    EXPECT_TRUE(b.Logged("Format 3 does not use FMD4x \n"));
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 1, 0, 1}}));
  }
}

TEST(Wct, Format3WindowOverflow) {
  // Format 2, partition 2's window of 8 blocks overrun by five bad blocks inside it.
  Job j = Format3({0});
  j.feature = 2;
  j.parts = {{2, 2}, {4, 6, 1}, {10, 4, 1, 8}, {14, 4, 1}};
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
  b.Host().SetFailPolicy(host::FailPolicy::GoOn);
  ASSERT_TRUE(b.PowerUp({{{}, {}, {9, 10, 11, 12, 13}, {}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Partition 2 runs past its window of 8 blocks on DUT2 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 4, 0, 1}}));
  EXPECT_EQ(b.Translate(24)->at(2), 1023u);  // the failed socket's FS area is not mapped
  EXPECT_EQ(b.Translate(24)->at(0), 41u);
}

TEST(Wct, EccVersion2) {
  Job j = Format3();
  j.ecc = 2;
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {41}, {}, {}}})) << b.ErrorMessage();
  for (const auto& [block, page] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 0}, {4, 63}, {10, 0}}) {
    SCOPED_TRACE(block * 100 + page);
    const Got g = PageOf(b, block, page);
    ASSERT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) ExpectGen2Spare(g.pages[s], ImagePage(b, block, page), false);
  }
  // Pattern pages: all four sectors, no value in the spare.
  const Bytes source = ImagePage(b, TableBlock(j) - 1, 63);
  const Got g = PageOf(b, 26, 0);
  for (int s = 0; s < 4; ++s) {
    Bytes image = source;
    Put(image, 64, Le32(s == 1 ? 13 : 12));
    Put(image, 320, Le32(s == 1 ? 13 : 12));
    ExpectMain(g.pages[s], image);
    ExpectGen2Spare(g.pages[s], image, true, 4);
  }
}

TEST(Wct, SixteenBitBus) {
  // On a 16-bit bus L and the table values stand in the image with their bytes swapped in
  // pairs, and the built pages are made in the target's order and swapped before they go out.
  bench::SchemeBench b({1024, 1024, 64, 20, 1024, 32, 16});
  const Job j = Format3({0, 244});
  Keys(b, j);
  std::vector<std::uint32_t> words = {2, 0, 244};
  for (std::uint32_t& w : words) w = (w & 0x00FF00FFu) << 8 | (w & 0xFF00FF00u) >> 8;
  Image(b, TableBlock(j) + 1, TableBlock(j), words);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(24), All(41));
  EXPECT_EQ(b.Translate(25), All(297));
  auto swapped = [](Bytes p) {
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
  };
  const Got list = PageOf(b, 4, 63);
  ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes li = swapped(list.pages[0]);
  EXPECT_EQ(Le(li, 8), 2u);
  EXPECT_EQ(Le(li, 24), 8u);
  EXPECT_EQ(std::string(li.begin() + 28, li.begin() + 32), "ENFB");
  EXPECT_EQ(Le(li, 160), 3u);
  // The sector codes pass the decoder; the word sum stands at spare bytes m_spare_sz - 2 and
  // - 1 (32 bus words: bytes 30 and 31), summed before it is written.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(li.begin() + 512 * i, li.begin() + 512 * (i + 1)),
                                           &li[2048 + 44 + 4 * i]));
  Bytes spare(li.begin() + 2048, li.end());
  const Bytes image = swapped(ImagePage(b, 4, 63));
  spare[30] = image[2048 + 30];
  spare[31] = image[2048 + 31];
  EXPECT_EQ(li[2048 + 30] | li[2048 + 31] << 8, mtkref::WordSum(spare.data(), 31));
  const Bytes pat = swapped(PageOf(b, 26, 0).pages[0]);
  EXPECT_EQ(Le(pat, 64), 12u);
  EXPECT_EQ(Le(pat, 2048 + 4), 12u);
}

}  // namespace
