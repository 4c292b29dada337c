// The MTK FMD5 reader on a small image in memory: region records and entry tables with their
// checks, the code table with spare bytes skipped, and one region's remap on one socket.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbm/filesystem/MtkFmd5Regions.h"

namespace {

using mtk::Fmd5Region;

// 4 pages of 64 main and 8 spare bytes a block: 288 bytes a block.
constexpr mtk::Fmd5Geometry kGeo{64, 8, 4, false};
constexpr std::uint32_t kDevBlocks = 64;

struct Image {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(32 * 288, 0xA5);
  void Put32(std::uint64_t at, std::uint32_t v, bool swap = false) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    if (swap) {
      std::swap(b[0], b[1]);
      std::swap(b[2], b[3]);
    }
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = b[i];
  }
  // A record at logical block `block`: H0..H7 and the entry table after it.
  void Region(std::uint32_t block, std::vector<std::uint32_t> h, const std::vector<std::uint32_t>& entries,
              bool swap = false) {
    h.resize(12, 0xEEEEEEEE);
    for (std::uint32_t i = 0; i < 12; ++i) Put32(block * 288ull + 4 * i, h[i], swap);
    for (std::size_t i = 0; i < entries.size(); ++i) Put32(block * 288ull + 48 + 4 * i, entries[i], swap);
  }
  mtk::Fmd5ImageRead Reader() {
    return [this](std::uint64_t offset, unsigned char* to, std::uint32_t length, const char* what) {
      if (offset + length > bytes.size()) throw std::runtime_error(std::string(what) + " beyond the image");
      std::copy(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + length), to);
    };
  }
};

std::uint32_t E(std::uint32_t block, std::uint32_t group) { return block << 8 | group; }

// H0 lead, H1 groups, H2 entries, H3 data, H4, H5 pool start, H6, H7 table bytes.
std::vector<std::uint32_t> H(std::uint32_t lead, std::uint32_t groups, std::uint32_t entries, std::uint32_t data,
                             std::uint32_t pool, std::uint32_t table) {
  return {lead, groups, entries, data, 0xDDDD, pool, 77, table};
}

TEST(Fmd5Regions, ReadsTheRegionsOfEveryDisk) {
  for (const bool swap : {false, true}) {
    Image img;
    // Disk 0: blocks 4-13 hold region 0 (1 leading, map block, 3 data) and region 1 (0, map, 3).
    img.Region(4, H(1, 2, 6, 3, 3, 32), {E(40, 0), E(41, 1), E(42, 0), E(43, 0), E(44, 1), E(45, 0)}, swap);
    img.Region(9, H(0, 1, 4, 3, 3, 24), {E(46, 0), E(47, 0), E(48, 0), E(49, 0)}, swap);
    // Disk 1: block 20-21, one region with no data blocks.
    img.Region(20, H(1, 1, 1, 0, 0, 0), {E(50, 0)}, swap);
    std::vector<Fmd5Region> regions;
    const mtk::Fmd5Geometry g{64, 8, 4, swap};
    ASSERT_EQ(mtk::Fmd5RegionsRead(g, {{4, 9}, {20, 2}}, kDevBlocks, img.Reader(), regions), "") << swap;
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].number, 0u);
    EXPECT_EQ(regions[0].first, 4u);
    EXPECT_EQ(regions[0].MappingBlock(), 5u);
    EXPECT_EQ(regions[0].DataBlock(2), 8u);
    EXPECT_EQ(regions[0].GroupNum, 2u);
    EXPECT_EQ(regions[0].RvdBlkStartAddr, 3u);
    EXPECT_EQ(regions[0].RvdBlkStartLogAddr, 77u);
    EXPECT_EQ(regions[0].mapping_table_size, 32u);
    EXPECT_EQ(regions[0].entries, (std::vector<std::uint32_t>{E(40, 0), E(41, 1), E(42, 0), E(43, 0), E(44, 1), E(45, 0)}));
    EXPECT_EQ(regions[1].first, 9u);
    EXPECT_EQ(regions[1].MappingBlock(), 9u);
    EXPECT_EQ(regions[1].disk, 0u);
    EXPECT_EQ(regions[2].number, 2u);
    EXPECT_EQ(regions[2].disk, 1u);
    EXPECT_EQ(regions[2].first, 20u);
    EXPECT_EQ(regions[2].MappingBlock(), 21u);
  }
}

TEST(Fmd5Regions, RefusesRecordsThatDoNotFit) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> h;
    std::vector<std::uint32_t> entries;
    std::string text;
  };
  const std::vector<std::uint32_t> four = {E(40, 0), E(41, 0), E(42, 0), E(43, 0)};
  const std::vector<Case> cases = {
      {"no advance", H(0xFFFFFFFF, 1, 4, 0, 0, 0), four,
       "FS region 0 at block 4: H0 = 4294967295 and DataBlknum = 0 do not advance to a next region"},
      {"past the disk", H(2, 1, 4, 6, 0, 32), four,
       "FS region 0 at block 4: H0 = 2 and DataBlknum = 6 run past its disk's end at block 12"},
      {"table past the block", H(0, 1, 61, 1, 1, 32), four,
       "FS region 0 at block 4: PhysicalBlkNum = 61 entries do not fit the block of 288 bytes"},
      {"9 groups", H(0, 9, 4, 1, 1, 32), four, "FS region 0 at block 4: GroupNum = 9 exceeds the 8 groups of the mapping table"},
      {"data above entries", H(0, 1, 4, 5, 4, 32), four, "FS region 0 at block 4: DataBlknum = 5 exceeds PhysicalBlkNum = 4"},
      {"pool above entries", H(0, 1, 4, 1, 5, 32), four,
       "FS region 0 at block 4: RvdBlkStartAddr = 5 lies above PhysicalBlkNum = 4"},
      {"pool among data", H(0, 1, 4, 2, 1, 32), four,
       "FS region 0 at block 4: RvdBlkStartAddr = 1 lies among the DataBlknum = 2 data entries"},
      {"table past the main area", H(0, 1, 4, 1, 1, 257), four,
       "FS region 0 at block 4: mapping_table_size = 257 passes the 256 main bytes of a block"},
      {"2j + 2 above T - 16", H(0, 1, 4, 3, 3, 21), four,
       "FS region 0 at block 4: mapping_table_size = 21 cannot hold DataBlknum = 3 values and the group values"},
      {"no group values", H(0, 1, 4, 0, 0, 8), four,
       "FS region 0 at block 4: mapping_table_size = 8 cannot hold DataBlknum = 0 values and the group values"},
      {"group at GroupNum", H(0, 2, 4, 1, 1, 32), {E(40, 0), E(41, 1), E(42, 2), E(43, 0)},
       "FS region 0 at block 4: entry 2 = 0x2A02 has group 2, not below GroupNum = 2"},
      {"block past the device", H(0, 1, 4, 1, 1, 32), {E(40, 0), E(64, 0), E(42, 0), E(43, 0)},
       "FS region 0 at block 4: entry 1 = 0x4000 names block 64, not below the 64 device blocks"},
  };
  for (const Case& c : cases) {
    Image img;
    img.Region(4, c.h, c.entries);
    std::vector<Fmd5Region> regions;
    EXPECT_EQ(mtk::Fmd5RegionsRead(kGeo, {{4, 8}}, kDevBlocks, img.Reader(), regions), c.text) << c.name;
  }
  Image img;
  std::vector<Fmd5Region> regions;
  EXPECT_EQ(mtk::Fmd5RegionsRead(kGeo, {{60, 8}}, kDevBlocks, img.Reader(), regions),
            "FS disk 0 at block 60: 8 blocks pass the 64 device blocks");
  // Between regions: the second region's bad record names the second region and its block.
  img.Region(4, H(0, 1, 1, 0, 0, 0), {E(40, 0)});
  img.Region(5, H(0, 0, 1, 0, 0, 0), {E(40, 0)});
  EXPECT_EQ(mtk::Fmd5RegionsRead(kGeo, {{4, 8}}, kDevBlocks, img.Reader(), regions),
            "FS region 1 at block 5: entry 0 = 0x2800 has group 0, not below GroupNum = 0");
}

TEST(Fmd5Regions, MapAreaOfTheTableBlocks) {
  // Region 0 at block 4 with a 300-byte table (block main 256): map area 5-6, data 7-9; region 1
  // at 10 with a 256-byte table: map block 10, data 11-13.
  Image img;
  img.Region(4, H(1, 2, 6, 3, 3, 300), {E(40, 0), E(41, 1), E(42, 0), E(43, 0), E(44, 1), E(45, 0)});
  img.Region(10, H(0, 1, 4, 3, 3, 256), {E(46, 0), E(47, 0), E(48, 0), E(49, 0)});
  const mtk::Fmd5Options blocks{mtk::Fmd5MapArea::kTableBlocks};
  std::vector<Fmd5Region> regions;
  ASSERT_EQ(mtk::Fmd5RegionsRead(kGeo, {{4, 10}}, kDevBlocks, img.Reader(), regions, blocks), "");
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].map_blocks, 2u);
  EXPECT_EQ(regions[0].MappingBlock(), 5u);
  EXPECT_EQ(regions[0].DataBlock(0), 7u);
  EXPECT_EQ(regions[0].Blocks(), 6u);
  EXPECT_EQ(regions[1].first, 10u);
  EXPECT_EQ(regions[1].map_blocks, 1u);
  EXPECT_EQ(regions[1].DataBlock(2), 13u);
  // The data blocks take their entries at the blocks after the map area.
  std::vector<std::uint32_t> map(64, 0xFFFFFFFF);
  std::vector<mtk::Fmd5RemapRecord> rec(4);
  std::uint32_t count = 0;
  mtk::Fmd5Pools pools(regions[0]);
  const mtk::BadList none{nullptr, 0};
  ASSERT_EQ(mtk::Fmd5DataBlocksMap(regions[0], none, pools, map.data(), 64, rec.data(), 4, count).fault,
            mtk::Fmd5MapFault::kNone);
  EXPECT_EQ(std::vector<std::uint32_t>(map.begin() + 5, map.begin() + 10),
            (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 40, 41, 42}));

  // One mapping block: the same image is refused, and tables up to a block's main area keep
  // their one block.
  EXPECT_EQ(mtk::Fmd5RegionsRead(kGeo, {{4, 10}}, kDevBlocks, img.Reader(), regions),
            "FS region 0 at block 4: mapping_table_size = 300 passes the 256 main bytes of a block");
  img.Region(4, H(1, 2, 6, 3, 3, 256), {E(40, 0), E(41, 1), E(42, 0), E(43, 0), E(44, 1), E(45, 0)});
  img.Region(9, H(0, 1, 4, 3, 3, 24), {E(46, 0), E(47, 0), E(48, 0), E(49, 0)});
  for (const mtk::Fmd5Options& o : {mtk::Fmd5Options{}, blocks}) {
    ASSERT_EQ(mtk::Fmd5RegionsRead(kGeo, {{4, 9}}, kDevBlocks, img.Reader(), regions, o), "");
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].map_blocks, 1u);
    EXPECT_EQ(regions[1].first, 9u);
  }
}

TEST(Fmd5Regions, MapAreaOfTheTableBlocksRefusals) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> h;
    std::string text;
  };
  const std::vector<std::uint32_t> four = {E(40, 0), E(41, 0), E(42, 0), E(43, 0)};
  const std::vector<Case> cases = {
      {"no table", H(0, 1, 4, 0, 0, 0), "FS region 0 at block 4: mapping_table_size = 0 gives no map area"},
      {"map area past the disk", H(1, 1, 4, 2, 2, 5 * 256 + 1),
       "FS region 0 at block 4: H0 = 1, 6 map-area blocks and DataBlknum = 2 run past its disk's end at block 12"},
      {"no advance", H(0xFFFFFFFF, 1, 4, 0, 0, 32),
       "FS region 0 at block 4: H0 = 4294967295, 1 map-area blocks and DataBlknum = 0 do not advance to a next "
       "region"},
      {"pool among data", H(0, 1, 4, 2, 1, 32),
       "FS region 0 at block 4: RvdBlkStartAddr = 1 lies among the DataBlknum = 2 data entries"},
      {"2j + 2 above T - 16", H(0, 1, 4, 3, 3, 21),
       "FS region 0 at block 4: mapping_table_size = 21 cannot hold DataBlknum = 3 values and the group values"},
  };
  for (const Case& c : cases) {
    Image img;
    img.Region(4, c.h, four);
    std::vector<Fmd5Region> regions;
    EXPECT_EQ(mtk::Fmd5RegionsRead(kGeo, {{4, 8}}, kDevBlocks, img.Reader(), regions,
                                   {mtk::Fmd5MapArea::kTableBlocks}),
              c.text)
        << c.name;
  }
}

TEST(Fmd5Regions, TooManyRegionsForTheRecordsRegionField) {
  // 300 one-block regions (no entries) on a large device.
  auto read = [&](std::uint64_t offset, unsigned char* to, std::uint32_t length, const char*) {
    std::fill(to, to + length, 0);
    (void)offset;
  };
  std::vector<Fmd5Region> regions;
  EXPECT_EQ(mtk::Fmd5RegionsRead(kGeo, {{0, 300}}, 1024, read, regions),
            "FS disk 0: region at block 255 exceeds the 255 FS regions the remap records can name");
}

TEST(Fmd5Regions, CodeTableSkipsTheSpareBytes) {
  for (const bool swap : {false, true}) {
    Image img;
    const mtk::Fmd5Geometry g{64, 8, 4, swap};
    // Header at data offset 52: entries 0-1 at data 56-63 in page 0, entry 2 at data 64 = image
    // 72 (page 1), entry 17 at data 124 = image 132.
    img.Put32(56, 1000, swap);
    img.Put32(60, 1001, swap);
    img.Put32(72, 1002, swap);
    img.Put32(132, 1017, swap);
    for (const auto& [i, v] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1000}, {1, 1001}, {2, 1002}, {17, 1017}})
      EXPECT_EQ(mtk::GetBlkDataInFile(g, 52, i, img.Reader()), v) << i << " " << swap;
  }
  // An entry across a page's main area continues in the next page's main area.
  Image img;
  img.bytes[62] = 0x11;
  img.bytes[63] = 0x22;
  img.bytes[72] = 0x33;
  img.bytes[73] = 0x44;
  EXPECT_EQ(mtk::GetBlkDataInFile(kGeo, 58, 0, img.Reader()), 0x44332211u);
  // Entries the image holds: data offset 56 + 4n - 1 below 288 image bytes (one block).
  EXPECT_EQ(mtk::Fmd5CodeTableEntries(kGeo, 52, 288, 1000), 50u);  // data 56..255: 200 bytes in 4 pages
  EXPECT_EQ(mtk::Fmd5CodeTableEntries(kGeo, 52, 288, 7), 7u);
  EXPECT_EQ(mtk::Fmd5CodeTableEntries(kGeo, 52, 147, 1000), 18u);  // entry 18 (data 128..131) at 144..147
  EXPECT_EQ(mtk::Fmd5CodeTableEntries(kGeo, 52, 148, 1000), 19u);
  EXPECT_EQ(mtk::Fmd5CodeTableEntries(kGeo, 52, 50, 1000), 0u);
}

// A socket's bad blocks, ascending.
struct Bad {
  std::vector<BadBlockMgr::BadBlkTable> t;
  explicit Bad(std::vector<std::uint32_t> b) {
    for (std::uint32_t x : b) t.push_back({x, 0});
  }
  mtk::BadList List() const { return {t.data(), static_cast<std::uint32_t>(t.size())}; }
};

// Region 0 at block 0: 4 groups, data entries 0-39 (groups j mod 4, blocks 100 + j), pool from
// entry 40 with entries of groups 0, 1, 2, 3, 0, 1, 2, 3 ... (blocks 200 + i).
Fmd5Region PoolRegion(std::uint32_t number = 0) {
  Fmd5Region r;
  r.number = number;
  r.first = 0;
  r.lead = 0;
  r.GroupNum = 4;
  r.DataBlknum = 40;
  r.RvdBlkStartAddr = 40;
  r.PhysicalBlkNum = 56;
  r.mapping_table_size = 2048;
  for (std::uint32_t j = 0; j < 40; ++j) r.entries.push_back(E(100 + j, j % 4));
  for (std::uint32_t i = 40; i < 56; ++i) r.entries.push_back(E(200 + i, i % 4));
  return r;
}

TEST(Fmd5Regions, DataBlocksTakeTheirGroupsPool) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> bad;
    std::vector<mtk::Fmd5RemapRecord> records;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> map;  // data block j -> physical
    std::uint32_t cursor2;
  };
  const std::vector<Case> cases = {
      {"no bad blocks", {}, {}, {{0, 100}, {39, 139}}, 40},
      // Data block 6 (group 2) bad: entry 42 (group 2) -> q = 42 / 4 = 10.
      {"one bad of group 2", {106}, {{0, 6, 2, 11, 10}}, {{6, 242}, {5, 105}}, 43},
      // Its replacement bad too: entry 46 next, a second record.
      {"replacement bad", {106, 242}, {{0, 6, 2, 11, 10}, {0, 6, 2, 12, 11}}, {{6, 246}}, 47},
      // Two of group 2 take entries 42 and 46 in order.
      {"two of group 2", {102, 110}, {{0, 2, 2, 11, 10}, {0, 10, 2, 12, 11}}, {{2, 242}, {10, 246}}, 47},
  };
  for (const Case& c : cases) {
    const Fmd5Region r = PoolRegion(3);
    const Bad bad(c.bad);
    mtk::Fmd5Pools pools(r);
    std::vector<std::uint32_t> map(64, 0xFFFFFFFF);
    std::vector<mtk::Fmd5RemapRecord> rec(8, {0xFF, 0xFFFF, 0xFF, 0xFFFF, 0xFFFF});
    std::uint32_t count = 0;
    const mtk::Fmd5MapResult res = mtk::Fmd5DataBlocksMap(r, bad.List(), pools, map.data(), 64, rec.data(), 8, count);
    EXPECT_EQ(res.fault, mtk::Fmd5MapFault::kNone) << c.name;
    ASSERT_EQ(count, c.records.size()) << c.name;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(rec[i].region, 3) << c.name;
      EXPECT_EQ(rec[i].data_block, c.records[i].data_block) << c.name;
      EXPECT_EQ(rec[i].group, c.records[i].group) << c.name;
      EXPECT_EQ(rec[i].next, c.records[i].next) << c.name;
      EXPECT_EQ(rec[i].number, c.records[i].number) << c.name;
    }
    EXPECT_EQ(rec[count].region, 0xFF) << c.name;
    for (const auto& [j, p] : c.map) EXPECT_EQ(map[1 + j], p) << c.name << " j " << j;
    EXPECT_EQ(map[0], 0xFFFFFFFFu) << c.name;  // the mapping block is not the data map's
    EXPECT_EQ(pools.cursor[2], c.cursor2) << c.name;
    EXPECT_EQ(pools.cursor[0], 40u) << c.name;
  }
}

TEST(Fmd5Regions, DataBlocksFaults) {
  const Fmd5Region r = PoolRegion();
  std::vector<std::uint32_t> map(64, 0xFFFFFFFF);
  std::vector<mtk::Fmd5RemapRecord> rec(8);
  // Group 3's pool: entries 43, 47, 51, 55 all bad; data block 3 finds none.
  {
    const Bad bad({103, 243, 247, 251, 255});
    mtk::Fmd5Pools pools(r);
    std::uint32_t count = 0;
    const auto res = mtk::Fmd5DataBlocksMap(r, bad.List(), pools, map.data(), 64, rec.data(), 8, count);
    EXPECT_EQ(res.fault, mtk::Fmd5MapFault::kPoolExhausted);
    EXPECT_EQ(res.data_block, 3u);
    EXPECT_EQ(res.group, 3u);
    EXPECT_EQ(count, 4u);
  }
  // Two records allowed, three needed.
  {
    const Bad bad({100, 101, 102});
    mtk::Fmd5Pools pools(r);
    std::uint32_t count = 0;
    const auto res = mtk::Fmd5DataBlocksMap(r, bad.List(), pools, map.data(), 64, rec.data(), 2, count);
    EXPECT_EQ(res.fault, mtk::Fmd5MapFault::kTooManyRecords);
    EXPECT_EQ(res.data_block, 2u);
    EXPECT_EQ(count, 2u);
  }
}

TEST(Fmd5Regions, MappingBlockIsTheHighestGoodGroup0Entry) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> bad;
    std::uint32_t cursor0;
    long long entry;
  };
  // Entries 52 and 48 are the top group-0 entries (55, 54, 53 belong to groups 3, 2, 1).
  const std::vector<Case> cases = {
      {"top group-0 entry", {}, 40, 52},
      {"its block bad", {252}, 40, 48},
      {"above the cursor only", {252, 248}, 44, -1},
      {"cursor at the entry", {252}, 48, -1},
      {"the next one down", {252, 248}, 40, 44},
  };
  for (const Case& c : cases) {
    const Fmd5Region r = PoolRegion();
    const Bad bad(c.bad);
    mtk::Fmd5Pools pools(r);
    pools.cursor[0] = c.cursor0;
    EXPECT_EQ(mtk::Fmd5MappingEntry(r, bad.List(), pools), c.entry) << c.name;
  }
  // Below a given entry: the next map-area block's search.
  struct Below {
    std::uint32_t below;
    std::uint32_t cursor0;
    long long entry;
  };
  const Below below[] = {{56, 40, 52}, {1000, 40, 52}, {52, 40, 48}, {48, 40, 44}, {48, 44, -1}, {0, 0, -1}};
  for (const Below& c : below) {
    const Fmd5Region r = PoolRegion();
    const Bad bad({});
    mtk::Fmd5Pools pools(r);
    pools.cursor[0] = c.cursor0;
    EXPECT_EQ(mtk::Fmd5MappingEntry(r, bad.List(), pools, c.below), c.entry) << c.below << " " << c.cursor0;
  }
}

}  // namespace
