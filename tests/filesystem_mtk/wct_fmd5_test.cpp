// "MTK WCT/SE2/CS5 Style" (uid 178) with "FMD Version" 0x500 and its V306 variant (uid 185) on
// the scheme bench: the code area from the image's code table, the FS regions with their entry
// tables, group pools and remap records, the mapping blocks and mapping-table pages, the FOTA
// pages with table indexes; and V306's B-Image and U-Image rules, ex-header pages and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_MTK_WCT.h"
#include "filesystem_mtk/mtk_bench.h"
#include "filesystem_mtk/mtk_ref.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kWct = 178;
constexpr long kV306 = 185;
constexpr std::uint32_t FF = 0xFFFFFFFF;
constexpr std::uint32_t kTableBlock = 100;  // the code table at the start of image block 100
using bench::PhysBlocks;
using mtkref::Bytes;
using namespace mtkbench;

struct Part {
  std::uint32_t start, size, attr = 0, max = 0;
};

// A region record at logical block `block`; entry i names block base + i, group i mod groups
// (unless `entries` gives them).
struct Region {
  std::uint32_t block, lead, groups, count, data, pool, table, base;
  std::vector<std::uint32_t> entries = {};
};

struct Job {
  std::vector<Part> parts;
  std::uint32_t feature = 1;
  std::vector<Region> regions;
  std::vector<std::uint32_t> code;  // the code table's entries
  std::uint32_t fs_l = 16, fs_len = 60, fs_p = 0;  // formats 2 and 3
  std::vector<std::pair<std::string, std::uint32_t>> keys;
};

std::vector<std::uint32_t> CodeTable() {
  // Entry 2 is partition 0's last block (1); from entry 5 on, block 25 + i; the table ends at 26.
  std::vector<std::uint32_t> t = {5, 0, 1, 2, 3};
  for (std::uint32_t i = 5; i < 26; ++i) t.push_back(25 + i);
  t.push_back(FF);
  return t;
}

// Format 1: partition 0 blocks 0-1, 1 blocks 2-3, 2 blocks 4-5 (the super block), 3 blocks 6-7
// right after it, 4 blocks 8-11 with table pages; FS partitions 5 (blocks 16-55, three regions)
// and 6 (56-75, one region). The ex-header record at main byte 2,000 of blocks 1 and 3.
Job Fmd5Job() {
  Job j;
  j.parts = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 4, 1}, {16, 40, 4}, {56, 20}};
  j.regions = {{16, 1, 4, 64, 10, 40, 3000, 200},
               {28, 0, 2, 30, 11, 11, 64, 300},
               {40, 2, 1, 20, 13, 13, 2048, 340},
               {56, 0, 1, 24, 19, 19, 64, 400}};
  j.code = CodeTable();
  j.keys = {{"Ex-Header Block", 1 | 3u << 16}, {"Ex-Header Addr", 2000}};
  return j;
}

// The same in format 3: one disk of 60 blocks from logical 16.
Job Fmd5Format3(std::uint32_t fs_p = 0) {
  Job j = Fmd5Job();
  j.feature = 3;
  j.parts.resize(5);
  j.keys.clear();
  j.fs_p = fs_p;
  return j;
}

void Put32At(std::vector<std::uint8_t>& img, std::uint64_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) img.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t EntryOf(const Region& r, std::uint32_t i) {
  return i < r.entries.size() ? r.entries[i] : (r.base + i) << 8 | (i % r.groups);
}

void Keys(bench::SchemeBench& b, const Job& j) {
  b.Set("FMD Version", 0x500);
  b.Set("Feature set", j.feature);
  b.Set("ECC Version", 1);
  WctPartitionKeys(b, j.parts);
  b.Set("Map Table Offset", kTableBlock * 64 * 2048);
  if (j.feature != 1) {
    b.Set("FielSystem Start Block", j.fs_l);
    b.Set("FielSystem Start Physical Block", j.fs_p);
  }
  for (const auto& [k, v] : j.keys) b.Set(k, v);
}

void JobImage(bench::SchemeBench& b, const Job& j) {
  const std::uint64_t bb = b.BlockBytes();
  std::vector<std::uint8_t> img(static_cast<std::size_t>(128 * bb));
  for (std::size_t k = 0; k < img.size(); ++k) img[k] = bench::SchemeBench::ImageByte(k);
  Put32At(img, kTableBlock * bb, j.fs_len);
  for (std::size_t i = 0; i < j.code.size(); ++i) Put32At(img, kTableBlock * bb + 4 + 4 * i, j.code[i]);
  for (const Region& r : j.regions) {
    const std::uint32_t h[8] = {r.lead, r.groups, r.count, r.data, 0, r.pool, 1234, r.table};
    for (int i = 0; i < 8; ++i) Put32At(img, r.block * bb + 4 * i, h[i]);
    for (std::uint32_t i = 0; i < r.count; ++i) Put32At(img, r.block * bb + 48 + 4 * i, EntryOf(r, i));
  }
  b.Host().SetImage(std::move(img));
}

bool Build(bench::SchemeBench& b, const Job& j, long id = kWct) {
  Keys(b, j);
  JobImage(b, j);
  return b.Build(id);
}

std::uint32_t Le(const Bytes& p, std::size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}
std::uint32_t Le16(const Bytes& p, std::size_t at) { return p[at] | p[at + 1] << 8; }

PhysBlocks All(std::uint32_t v) { return {v, v, v, v}; }

// A pattern page of FMD5: four sector codes at 8 + 16i, the rest of the spare the image's.
void ExpectMappingSpare(const Bytes& got, const Bytes& image) {
  Bytes want(image.begin() + 2048, image.end());
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(got.begin() + 512 * i, got.begin() + 512 * (i + 1)),
                                           &got[2048 + 8 + 16 * i]));
    std::copy(got.begin() + 2048 + 8 + 16 * i, got.begin() + 2048 + 12 + 16 * i, want.begin() + 8 + 16 * i);
  }
  EXPECT_EQ(Bytes(got.begin() + 2048, got.end()), want);
}

TEST(WctFmd5, NoBadBlocks) {
  bench::SchemeBench b;
  Job j = Fmd5Job();
  j.keys.push_back({"FielSystem Start Physical Block", 1000});  // format 1 does not read it
  ASSERT_TRUE(Build(b, j)) << b.ErrorMessage();
  // Not programmed: the gap 12-15, the leading blocks 16, 40 and 41, everything after the
  // last FS partition.
  for (std::uint32_t blk = 0; blk < 90; ++blk) {
    const bool off = (blk >= 12 && blk < 16) || blk == 16 || blk == 40 || blk == 41 || blk >= 76;
    EXPECT_EQ(b.Host().BlockSelected(1, blk), !off) << blk;
  }
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_FALSE(b.StopAsked());
  // Code blocks: partition 0 linear; the others the entries after entry 2 (block 1), five left
  // out before partition 3.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> code = {
      {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 30}, {5, 31}, {6, 37}, {7, 38}, {8, 39}, {11, 42}, {12, 1023}};
  for (const auto& [l, p] : code) EXPECT_EQ(b.Translate(l), All(p)) << l;
  // Data blocks take their own entries, mapping blocks the top group-0 entry.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> fs = {
      {16, 1023}, {17, 260}, {18, 200}, {27, 209}, {28, 328}, {29, 300}, {39, 310},
      {42, 359},  {43, 340}, {55, 352}, {56, 423}, {57, 400}, {75, 418}, {76, 1023}};
  for (const auto& [l, p] : fs) EXPECT_EQ(b.Translate(l), All(p)) << l;
  auto* w = static_cast<BBMgr_MTK_WCT*>(b.Scheme());
  EXPECT_EQ(w->m_region_num, 4u);
  EXPECT_EQ(w->m_logical_remap_blk[0].log_blk_num, 17u);
  EXPECT_EQ(w->m_logical_remap_blk[0].mapping_table_size, 3000u);
  EXPECT_EQ(w->m_logical_remap_blk[3].log_blk_num, 56u);
  EXPECT_EQ(w->m_fs_remap_rec[0][0].region, 0xFF);
  EXPECT_EQ(w->m_dwTableIndex[0][6], 12u);
  EXPECT_EQ(w->m_dwTableIndex[0][0], FF);
}

TEST(WctFmd5, PagesCarryTableIndexes) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, Fmd5Job())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {31}}})) << b.ErrorMessage();  // DUT 1 loses block 31
  // Table indexes: partition 1 at 3-4, 2 at 5-6 (socket 3: 5, 7), 3 at 12-13 and 4 at 14-17
  // (socket 3: one later).
  const Got list = PageOf(b, 4, 2), space = PageOf(b, 4, 1), table = PageOf(b, 8, 0), boot = PageOf(b, 0, 0);
  const Got ex0 = PageOf(b, 1, 0), ex1 = PageOf(b, 3, 1);
  for (const Got* g : {&list, &space, &table, &boot, &ex0, &ex1}) ASSERT_EQ(g->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const std::uint32_t d = s == 3 ? 1 : 0;
    // List page: entry 0 value 0, entry 1 partition 3, entry 2 partition 4; count 3.
    EXPECT_EQ(Le(list.pages[s], 8), 0u);
    EXPECT_EQ(Le(list.pages[s], 24), 12 + d);
    EXPECT_EQ(Le(list.pages[s], 40), 14 + d);
    EXPECT_EQ(std::string(list.pages[s].begin() + 44, list.pages[s].begin() + 48), "ENFB");
    EXPECT_EQ(Le(list.pages[s], 160), 3u);
    // Space page: slots of partitions 3 and 4.
    EXPECT_EQ(Le(space.pages[s], 4), 2u);
    EXPECT_EQ(Le(space.pages[s], 8), 12 + d);
    EXPECT_EQ(Le(space.pages[s], 12), 13 + d);
    EXPECT_EQ(Le(space.pages[s], 20), 14 + d);
    EXPECT_EQ(Le(space.pages[s], 24), 17 + d);
    // Table page of partition 4: P(9) .. P(11), then the gap block's none.
    EXPECT_EQ(Le(table.pages[s], 0), 15 + d);
    EXPECT_EQ(Le(table.pages[s], 8), 17 + d);
    EXPECT_EQ(Le(table.pages[s], 12), FF);
    // The boot page records physical blocks: logical 1 on physical 1.
    for (int g = 0; g < 8; ++g) EXPECT_EQ(Le16(boot.pages[s], 64 * g + 50), 1u);
    // Ex-header record: f = start[1] = 2, P(2) = 3, P(3) = 4 (indexes); at 2,000 of page 0.
    EXPECT_EQ(Le(ex0.pages[s], 2000 + 32), 3u);
    EXPECT_EQ(Le(ex0.pages[s], 2000 + 40), 4u);
    EXPECT_EQ(Le(ex1.pages[s], 108 - 48), 4u);
    ExpectNormalSpare(list.pages[s], ImagePage(b, 4, 2));
  }
}

TEST(WctFmd5, BadBlocksOnFourSockets) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, Fmd5Job())) << b.ErrorMessage();
  // DUT 4 (socket 0): data block 2 of region 0 (group 2). DUT 3: block 31 of partition 2 and
  // region 0's mapping block. DUT 2: partition 0's block 1. DUT 1: data block 2 and its
  // replacement, and data block 5 of region 3.
  const bench::SocketBadBlocks bad = {{{202}, {31, 260}, {1}, {202, 242, 405}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  const std::vector<std::pair<std::uint32_t, PhysBlocks>> want = {
      {0, {0, 0, 0, 0}},         {1, {1, 1, 2, 1}},         {2, {2, 2, 3, 2}},         {3, {3, 3, 30, 3}},
      {4, {30, 30, 31, 30}},     {5, {31, 32, 32, 31}},     {6, {37, 38, 38, 37}},     {8, {39, 40, 40, 39}},
      {11, {42, 43, 43, 42}},    {17, {260, 256, 260, 260}}, {20, {242, 202, 202, 246}}, {62, {405, 405, 405, 419}},
      {56, {423, 423, 423, 423}}};
  for (const auto& [l, p] : want) EXPECT_EQ(b.Translate(l), p) << l;
  auto* w = static_cast<BBMgr_MTK_WCT*>(b.Scheme());
  // Group 2 of 4, pool from 40: entry 42 (q = 10), then entry 46 (q = 11).
  const auto rec = [&](int s, int i) {
    const mtk::Fmd5RemapRecord& r = w->m_fs_remap_rec[s][i];
    return std::vector<std::uint32_t>{r.region, r.data_block, r.group, r.next, r.number};
  };
  EXPECT_EQ(rec(0, 0), (std::vector<std::uint32_t>{0, 2, 2, 11, 10}));
  EXPECT_EQ(rec(0, 1)[0], 0xFFu);
  EXPECT_EQ(rec(1, 0)[0], 0xFFu);
  EXPECT_EQ(rec(3, 0), (std::vector<std::uint32_t>{0, 2, 2, 11, 10}));
  EXPECT_EQ(rec(3, 1), (std::vector<std::uint32_t>{0, 2, 2, 12, 11}));
  EXPECT_EQ(rec(3, 2), (std::vector<std::uint32_t>{3, 5, 0, 20, 19}));

  // Region 0's mapping table of 3,000 bytes: pages 0 and 1 built, page 2 the image's. q at
  // table byte 2 j, q + 1 at T - 16 + 2 g (page 1, byte 940).
  const Got p0 = PageOf(b, 17, 0), p1 = PageOf(b, 17, 1);
  ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  ASSERT_EQ(p1.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(PageOf(b, 17, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, 18, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
  const Bytes i0 = ImagePage(b, 17, 0), i1 = ImagePage(b, 17, 1);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    Bytes w0 = i0, w1 = i1;
    if (s == 0 || s == 3) {
      w0[4] = s == 0 ? 10 : 11;  // the last record of data block 2 wins
      w0[5] = 0;
      w1[940] = s == 0 ? 11 : 12;
      w1[941] = 0;
    }
    ExpectMain(p0.pages[s], w0);
    ExpectMain(p1.pages[s], w1);
    ExpectMappingSpare(p0.pages[s], i0);
    ExpectMappingSpare(p1.pages[s], i1);
  }
  // Region 3 (block 56, 64 bytes): socket 3's q = 19 at byte 10, q + 1 = 20 at byte 48.
  const Got r3 = PageOf(b, 56, 0);
  ASSERT_EQ(r3.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(PageOf(b, 56, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
  Bytes w3 = ImagePage(b, 56, 0);
  EXPECT_EQ(Bytes(r3.pages[0].begin(), r3.pages[0].begin() + 2048), Bytes(w3.begin(), w3.begin() + 2048));
  Put(w3, 10, {19, 0});
  Put(w3, 48, {20, 0});
  ExpectMain(r3.pages[3], w3);
}

TEST(WctFmd5, SocketFailures) {
  struct Case {
    const char* name;
    Job job;
    bench::SocketBadBlocks bad;
    std::string line;
    std::uint32_t blk_bad_max = 20;
  };
  Job no_entry = Fmd5Job();
  no_entry.code = {0, 1, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, FF};
  Job same_block = Fmd5Job();
  same_block.regions[3].entries = {400 << 8, 400 << 8};
  std::vector<std::uint32_t> pool2 = {343};
  for (std::uint32_t x = 353; x < 360; ++x) pool2.push_back(x);
  std::vector<std::uint32_t> group0;
  for (std::uint32_t x = 312; x < 330; x += 2) group0.push_back(x);
  const std::vector<Case> cases = {
      {"pool used up", Fmd5Job(), {{{}, pool2, {}, {}}},
       "Found too many bad blocks on DUT3, Can not allocate FS remap block \n"},
      {"no group-0 entry for the mapping block", Fmd5Job(), {{group0, {}, {}, {}}},
       "Found too many bad blocks on DUT4, Can not allocate FS remap block \n"},
      {"more records than bad blocks allowed", same_block, {{{}, {}, {400}, {}}}, "Found more than 1 FS remap records on DUT2 \n", 1},
      {"no entry for partition 0's last block", no_entry, {{{}, {}, {}, {1}}},
       "Code table has no entry for block 2, the last of partition 0, on DUT1 \n"},
      {"code table ends", Fmd5Job(), {{{30, 31, 32, 33, 34, 35, 36, 37, 38}, {}, {}, {}}},
       "Code table ends at entry 26 before partition 4 is placed on DUT4 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host going on without the socket, or ending the job after the scan.
    for (const host::FailPolicy policy : {host::FailPolicy::GoOn, host::FailPolicy::Stop}) {
      bench::SchemeBench b({1024, 1024, 64, c.blk_bad_max});
      ASSERT_TRUE(Build(b, c.job)) << b.ErrorMessage();
      b.Host().SetFailPolicy(policy);
      // Ending the job: the power-up raises after the scan.
      EXPECT_EQ(b.PowerUp(c.bad), policy == host::FailPolicy::GoOn) << b.ErrorMessage();
      EXPECT_TRUE(b.Logged(c.line)) << c.line;
      ASSERT_EQ(b.Fails().size(), 1u);
      int s = 0;
      while (c.bad[s].empty()) ++s;
      EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, static_cast<std::uint8_t>(1u << s), 0, 1}));
      EXPECT_EQ(b.StopAsked(), policy == host::FailPolicy::Stop);
    }
  }
}

TEST(WctFmd5, SettingsRefused) {
  struct Case {
    const char* name;
    Job job;
    std::string message;
  };
  Job groups = Fmd5Job();
  groups.regions[1].groups = 9;
  Job past = Fmd5Job();
  past.regions[3].data = 20;
  Job unused = Fmd5Job();
  unused.parts[6].start = FF;
  Job pool = Fmd5Job();
  pool.regions[2].pool = 21;
  Job table = Fmd5Job();
  table.regions[1].table = 37;
  Job group = Fmd5Job();
  group.regions[0].entries = {200 << 8, 201 << 8 | 4};
  Job beyond = Fmd5Job();
  beyond.parts[6] = {130, 20};
  const std::vector<Case> cases = {
      {"9 groups", groups, "FS region 1 at block 28: GroupNum = 9 exceeds the 8 groups of the mapping table"},
      {"region past its disk", past, "FS region 3 at block 56: H0 = 0 and DataBlknum = 20 run past its disk's end at block 76"},
      {"unused FS partition", unused, "\"MTK Partition 6 Start\" = 0xFFFFFFFF: FS partition 6 is unused"},
      {"H5 above H2", pool, "FS region 2 at block 40: RvdBlkStartAddr = 21 lies above PhysicalBlkNum = 20"},
      {"2j + 2 above T - 16", table,
       "FS region 1 at block 28: mapping_table_size = 37 cannot hold DataBlknum = 11 values and the group values"},
      {"group at GroupNum", group, "FS region 0 at block 16: entry 1 = 0xC904 has group 4, not below GroupNum = 4"},
      {"record beyond the image", beyond,
       "FS region record at image offset " + std::to_string(130 * 135168) + ": 0 of 48 bytes read"},
  };
  for (const Case& c : cases) {
    for (long id : {kWct, kV306}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(id));
      bench::SchemeBench b;
      EXPECT_FALSE(Build(b, c.job, id));
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
    }
  }
}

TEST(WctFmd5, Format3) {
  // One disk from logical 16; the first data block of each region at or above FS_P.
  struct Case {
    std::uint32_t fs_p;
    bool fails;
  };
  for (const Case& c : {Case{200, false}, Case{201, true}}) {
    SCOPED_TRACE(c.fs_p);
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, Fmd5Format3(c.fs_p))) << b.ErrorMessage();
    b.Host().SetFailPolicy(host::FailPolicy::GoOn);
    ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
    if (!c.fails) {
      EXPECT_TRUE(b.Fails().empty());
      EXPECT_EQ(b.Translate(17), All(260));
      EXPECT_EQ(b.Translate(75), All(418));
      // The list page alone in the last page of partition 1's first block, with indexes.
      const Got list = PageOf(b, 2, 63);
      ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
      EXPECT_EQ(Le(list.pages[0], 8), 3u);
      EXPECT_EQ(Le(list.pages[0], 24), 5u);
      // Mapping-table pages also in format 3.
      EXPECT_EQ(PageOf(b, 17, 1).mode, BadBlockMgr::DATA_MODE_PER_DUT);
      EXPECT_EQ(PageOf(b, 17, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
    } else {
      EXPECT_TRUE(b.Logged("FS Image start after 201, on DUT4, currently 200 \n"));
      EXPECT_EQ(b.Fails().size(), 4u);
    }
  }
}

// ---- V306 ----

// Format 1 with code partitions 0-5: 5 the B-Image, 4 the U-Image; FS partition 6.
Job V306Job(std::uint32_t attr4 = 0x10, std::uint32_t attr5 = 0x80) {
  Job j = Fmd5Job();
  j.parts = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2, attr4}, {10, 2, attr5}, {16, 40, 4}, {56, 20}};
  return j;
}

TEST(WctV306, UImageAndBImage) {
  bench::SchemeBench b;
  ose::sim::debug_clear();
  ASSERT_TRUE(Build(b, V306Job(), kV306)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {31}}})) << b.ErrorMessage();
  auto* w = static_cast<BBMgr_MTK_WCT*>(b.Scheme());
  EXPECT_EQ(w->m_uImageIdx, 4);
  EXPECT_EQ(w->m_num_code_partitions, 6u);
  // Indexes: partition 3 at 12-13, 4 at 14-15, 5 at 16-17 (socket 3: one later from partition 2).
  const Got list = PageOf(b, 4, 2), space = PageOf(b, 4, 1);
  ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes image = ImagePage(b, 4, 2);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const std::uint32_t d = s == 3 ? 1 : 0;
    const Bytes& li = list.pages[s];
    EXPECT_EQ(Le(li, 8), 0u);
    EXPECT_EQ(Le(li, 24), 12 + d);                                             // partition 3
    EXPECT_EQ(Bytes(li.begin() + 32, li.begin() + 48), Bytes(image.begin() + 32, image.begin() + 48));  // 4: the image's
    EXPECT_EQ(Le(li, 56), 0u);                                                 // 5: beyond c' = 5
    EXPECT_EQ(Le(li, 160), 2u);
    const Bytes& sp = space.pages[s];
    EXPECT_EQ(Le(sp, 4), 1u);  // c' - 3 - 1
    EXPECT_EQ(Le(sp, 8), 12 + d);
    EXPECT_EQ(Bytes(sp.begin() + 20, sp.begin() + 32), Bytes(12, 0));  // partition 4's slot
    EXPECT_EQ(Le(sp, 128), 14 + d);
    EXPECT_EQ(Le(sp, 132), 15 + d);
    EXPECT_EQ(Le(sp, 136), 16 + d);
    EXPECT_EQ(Le(sp, 140), 17 + d);
  }
  // None of the scheme's debug lines (178 writes them).
  const std::string text = ose::sim::debug_text();
  for (const char* line : {"BBMgr_MTK_WCT:", "MakeFSData", "disk_loop", "m_region_num", "remap_idx", "FS map block",
                           "blk == 0", "m_Feature", "m_dwPartition"})
    EXPECT_EQ(text.find(line), std::string::npos) << line;
}

TEST(WctV306, DebugLinesOf178) {
  bench::SchemeBench b;
  ose::sim::debug_clear();
  ASSERT_TRUE(Build(b, Fmd5Job())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  const std::string text = ose::sim::debug_text();
  for (const char* line : {"BBMgr_MTK_WCT: MakeFSData\n", "m_region_num = 4 \n", "BBMgr_MTK_WCT: FMD5MapBlocks\n",
                           "m_logical_remap_blk[3].log_blk_num = 56 \n", "FS map block : m_dwBlockMap[0][17] = 260  \n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(WctV306, ImageRules) {
  struct Case {
    const char* name;
    Job job;
    std::string message;  // empty: accepted
  };
  Job b_early = V306Job();
  b_early.parts[3].attr = 0x80;
  const std::vector<Case> cases = {
      {"B-Image not last", b_early, "B-Image is not the last code image"},
      {"U-Image without a B-Image", V306Job(0x10, 0), "U-Image is not the last code image"},
      {"U-Image last, no B-Image", V306Job(0, 0x10), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    const bool ok = Build(b, c.job, kV306);
    EXPECT_EQ(ok, c.message.empty()) << b.ErrorMessage();
    if (!c.message.empty()) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
      continue;
    }
    ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
    EXPECT_EQ(static_cast<BBMgr_MTK_WCT*>(b.Scheme())->m_uImageIdx, -1);
    // An ordinary last partition: list count c - 2 = 4, partition 5 in entry 3; space slots 3-5.
    const Got list = PageOf(b, 4, 2), space = PageOf(b, 4, 1);
    EXPECT_EQ(Le(list.pages[0], 160), 4u);
    EXPECT_EQ(Le(list.pages[0], 56), 16u);
    EXPECT_EQ(Le(space.pages[0], 4), 3u);
    EXPECT_EQ(Le(space.pages[0], 32), 16u);
    EXPECT_EQ(Bytes(space.pages[0].begin() + 128, space.pages[0].begin() + 144), Bytes(16, 0xFF));
  }
}

TEST(WctV306, ExHeaderOverTheBlocksOwnBytes) {
  for (long id : {kWct, kV306}) {
    SCOPED_TRACE(id);
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, id == kV306 ? V306Job() : Fmd5Job(), id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
    // The template from block 1 at main byte 2,000 (48 bytes of page 0, 80 of page 1).
    Bytes tmpl;
    const Bytes t0 = ImagePage(b, 1, 0), t1 = ImagePage(b, 1, 1);
    tmpl.insert(tmpl.end(), t0.begin() + 2000, t0.begin() + 2048);
    tmpl.insert(tmpl.end(), t1.begin(), t1.begin() + 80);
    for (std::uint32_t blk : {1u, 3u}) {
      // Block 3 under V306: the record's bytes outside the slots are block 3's own.
      Bytes rec = tmpl;
      if (id == kV306 && blk == 3) {
        const Bytes o0 = ImagePage(b, 3, 0), o1 = ImagePage(b, 3, 1);
        std::copy(o0.begin() + 2000, o0.begin() + 2048, rec.begin());
        std::copy(o1.begin(), o1.begin() + 80, rec.begin() + 48);
      }
      Put(rec, 32, Le32(3));
      Put(rec, 40, Le32(4));
      Put(rec, 108, Le32(4));
      const Got e0 = PageOf(b, blk, 0), e1 = PageOf(b, blk, 1);
      Bytes w0 = ImagePage(b, blk, 0), w1 = ImagePage(b, blk, 1);
      std::copy(rec.begin(), rec.begin() + 48, w0.begin() + 2000);
      std::copy(rec.begin() + 48, rec.end(), w1.begin());
      ExpectMain(e0.pages[2], w0);
      ExpectMain(e1.pages[2], w1);
      ExpectNormalSpare(e1.pages[2], ImagePage(b, blk, 1));
    }
    // The boot page's check word: the record built from the template.
    Bytes rec = tmpl;
    Put(rec, 32, Le32(3));
    Put(rec, 40, Le32(4));
    Put(rec, 108, Le32(4));
    std::uint32_t check = 0;
    for (int i = 0; i < 32; ++i) check ^= Le(rec, 4 * i);
    const Got boot = PageOf(b, 0, 0);
    EXPECT_EQ(Le(boot.pages[1], 24), Le(ImagePage(b, 0, 0), 24) ^ check);
  }
}

TEST(WctV306, RemapRecordsLastUntilNewDevices) {
  // A second scan of the same devices with fewer bad blocks: V306 keeps the first scan's
  // records where the second writes fewer; new devices clear them. 178 clears them each scan.
  for (long id : {kWct, kV306}) {
    SCOPED_TRACE(id);
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, Fmd5Job(), id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{202, 203}, {}, {}, {}}})) << b.ErrorMessage();
    auto* w = static_cast<BBMgr_MTK_WCT*>(b.Scheme());
    ASSERT_EQ(w->m_fs_remap_rec[0][1].data_block, 3);
    ASSERT_TRUE(b.Run([&] {
      // The scan's lists as the base keeps them: one bad block now, no new devices.
      w->m_bb_listed[0] = 1;
      w->BadBlocksReadNotify();
    }));
    EXPECT_EQ(w->m_fs_remap_rec[0][0].data_block, 2);
    EXPECT_EQ(w->m_fs_remap_rec[0][1].region, id == kV306 ? 0 : 0xFF);
    ASSERT_TRUE(b.Run([&] { w->NewDevicesNotify(); }));
    EXPECT_EQ(w->m_fs_remap_rec[0][0].region, id == kV306 ? 0xFF : 0);
  }
}

}  // namespace
