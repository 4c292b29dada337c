// "GBBM v2.2 for SMD Image Format" (95) and "AMAX GBBM v2.2" (112): the partition-table page,
// the six management blocks, the four-sector maps, the second ULOCKPCH and EPIA pages, the
// inverted sector codes of large pages, the page tables of every geometry and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/reserve/Gbbm22MgmtBlocks.h"
#include "ose/ose_sim.h"
#include "reserve_gbbm/gbbm_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using gbbm::Bytes;
using gbbm::BytesAt;
using gbbm::Concat;
using gbbm::Fill;
using gbbm::Text;

constexpr long kSmd = 95;
constexpr long kAmax = 112;

// Both ids are viewed through the same class, so the tests can run either of them. The cast is
// unchecked and holds only after a successful Build.
Gbbm22MgmtBlocks* Scheme(SchemeBench& b) { return static_cast<Gbbm22MgmtBlocks*>(b.Scheme()); }

// The defaults are a valid plan for 1,024 blocks: locked blocks below 100, unlocked ones from
// there, and a reserve of 24 blocks that ends at 1023.
struct Plan {
  std::uint32_t uba = 0;
  std::uint32_t unlocked = 100;
  std::uint32_t rba_start = 1000;
  std::uint32_t rba_size = 24;
};

void Keys(SchemeBench& b, const Plan& p) {
  b.Set("UBA area: Start block", p.uba);
  b.Set("Unlocked area: Start block", p.unlocked);
  b.Set("RBA area: Start block", p.rba_start);
  b.Set("RBA area: Number of blocks", p.rba_size);
  // Sets the entry count to 0, so a test with partitions has to call PartitionKeys after this.
  b.Set("NumOfPartEntry", 0);
  b.Set("EPIAID", 0x12345678);
  b.Set("EPIASize", 0x200);
}

// n entries get keys, while count is the number claimed; 0 means the same as n. A differing count
// lets a test claim more entries than have keys.
void PartitionKeys(SchemeBench& b, std::uint32_t n, std::uint32_t count = 0) {
  b.Set("NumOfPartEntry", count == 0 ? n : count);
  for (std::uint32_t i = 1; i <= n; ++i) {
    const std::string k = "Partition " + std::to_string(i) + " ";
    // The values run on without repeating, so a swapped field or record shows at once: entry 1 is
    // 1, 2, 3, 4 and entry 2 is 5, 6, 7, 8.
    b.Set(k + "ID", 4 * i - 3);
    b.Set(k + "Attribute", 4 * i - 2);
    b.Set(k + "Start", 4 * i - 1);
    b.Set(k + "Length", 4 * i);
  }
}

Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
Bytes Le16(std::uint32_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

// 2,048 main words on an 8-bit bus: this device.
SchemeGeometry ThisDevice() { return {}; }

struct Built {
  explicit Built(const SchemeGeometry& g = ThisDevice()) : b(g) {}
  SchemeBench b;
  bench::Window w;
  bool Start(const Plan& p, const SocketBadBlocks& bad, long id = kSmd, bool keys = true) {
    // Tests that have set their own keys pass false; writing the defaults again would reset their
    // partition count to 0.
    if (keys) Keys(b, p);
    if (!b.Build(id) || !b.PowerUp(bad)) return false;
    // The window covers the six management blocks. It can be made only now, because its start is
    // the image block count the scheme has calculated.
    w = b.MakeWindow(Scheme(b)->m_ImageBlkCount, 6);
    return true;
  }
  Gbbm22MgmtBlocks* S() { return Scheme(b); }
  // The kinds are 0 for the ULOCKPCH page naming UPCB 2, 1 for the partition table, 2 for
  // LOCKPCHD, 3 and 4 for the unlocked and locked maps, 5 for the ULOCKPCH page naming UPCB 1, and
  // 6 for the EPIA page. d is the socket from 0.
  Bytes Image(int kind, int d) { return BytesAt(S()->PageImageGet(kind, d), b.PageBytes()); }
  // Page `page` of management block e for DUT d (0-3).
  Bytes Mgmt(std::uint32_t e, std::uint32_t page, int d = 0) {
    auto pd = b.Page(S()->m_ImageBlkCount + e, page, w.info);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    if (!pd) return {};
    return BytesAt(pd->data[d], b.PageBytes());
  }
};

// The map sector of entries {bad, replacement - RBA start}, from the header, 0xFF after them.
Bytes MapSector(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries, std::uint8_t header2 = 0x01) {
  Bytes s = {0xFE, 0xFC, header2, 0x00};
  // An entry takes four bytes, both numbers low byte first: block 200 replaced by 1004 with a
  // reserve from 1000 gives C8 00 04 00. The header leaves room for 127 entries; with more, the
  // fill length below would wrap round.
  for (auto [bad, rel] : entries) s = Concat({s, Le16(bad), Le16(rel)});
  return Concat({s, Fill(512 - s.size(), 0xFF)});
}

// ---------------------------------------------------------------------------------------------
// Partition-table page

TEST(Gbbm22, PartitionPageWithoutEntries) {
  Built t;
  ASSERT_TRUE(t.Start({}, {})) << t.b.ErrorMessage();
  const Bytes want = Concat({Text("XSRPARTI"), {0x00, 0x10, 0x01, 0x00}, Le32(0), Fill(2048 - 16, 0xFF)});
  for (int d = 0; d < 4; ++d) EXPECT_EQ(BytesAt(t.Image(1, d).data(), 2048), want);
}

TEST(Gbbm22, PartitionPageRecordsInEntryOrder) {
  // 31 is the largest count: a 16-byte header and 31 records of 16 bytes fill exactly one sector
  // of 512 bytes.
  for (std::uint32_t n : {1u, 2u, 31u}) {
    SCOPED_TRACE(n);
    Built t;
    Keys(t.b, {});
    PartitionKeys(t.b, n);
    // The keys are already in place, and the default ones would overwrite the count.
    ASSERT_TRUE(t.Start({}, {}, kSmd, false)) << t.b.ErrorMessage();
    const Bytes page = t.Image(1, 3);
    EXPECT_EQ(BytesAt(page.data(), 16), Concat({Text("XSRPARTI"), {0x00, 0x10, 0x01, 0x00}, Le32(n)}));
    // Entry 1 = {1, 2, 3, 4}.
    EXPECT_EQ(BytesAt(page.data() + 16, 16),
              (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
    for (std::uint32_t i = 0; i < n; ++i)
      EXPECT_EQ(BytesAt(page.data() + 16 + 16 * i, 16),
                Concat({Le32(4 * i + 1), Le32(4 * i + 2), Le32(4 * i + 3), Le32(4 * i + 4)}));
    // Nothing may follow the last record, so the remainder of the main area is checked up to its
    // end.
    EXPECT_EQ(BytesAt(page.data() + 16 + 16 * n, 2048 - 16 - 16 * n), Fill(2048 - 16 - 16 * n, 0xFF));
  }
}

TEST(Gbbm22, PartitionKeysRequiredAndCountBounded) {
  struct Case {
    // count is what the plan claims, set is how many entries get keys, and clear names the one key
    // removed again.
    std::uint32_t count, set;
    const char* clear;
    std::uint32_t code;
    const char* msg;
  };
  const Case cases[] = {
      {2, 2, "Partition 2 Length", 553, "Missing parameter: Partition 2 Length"},
      {1, 1, "Partition 1 ID", 553, "Missing parameter: Partition 1 ID"},
      {0, 0, "NumOfPartEntry", 553, "Missing parameter: NumOfPartEntry"},
      // Only 31 entries have keys and room; nothing beyond is read.
      {32, 31, nullptr, 553, "NumOfPartEntry = 32 is above 31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    SchemeBench b;
    Keys(b, {});
    PartitionKeys(b, c.set, c.count);
    // Removed after all keys were written, so this key alone is missing and the message can be
    // compared exactly.
    if (c.clear != nullptr) b.Host().ClearFeature(c.clear);
    EXPECT_FALSE(b.Build(kSmd));
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_GBBM22_SMDImageFormat");
  }
  // With a count of 0 no entry key is needed.
  SchemeBench b;
  Keys(b, {});
  EXPECT_TRUE(b.Build(kSmd)) << b.ErrorMessage();
}

// ---------------------------------------------------------------------------------------------
// Plan, selection and translation

TEST(Gbbm22, PlanOfFortyRbaBlocksSelectsTheSixManagementBlocks) {
  struct Case {
    Plan plan;
    std::uint32_t img_blocks, image_count;
  };
  // UBA 0 with the device's image: the blocks are 984 to 989. UBA 2 or a shorter image: the
  // management blocks' own logical numbers, not the RBA start's.
  const Case cases[] = {{{0, 64, 984, 40}, 1024, 984}, {{2, 64, 984, 40}, 1024, 982}, {{0, 64, 984, 40}, 1000, 960}};
  // The image count is the image size less the UBA start and the reserve: 1024 - 0 - 40 = 984,
  // 1024 - 2 - 40 = 982 and 1000 - 0 - 40 = 960.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image_count);
    SchemeGeometry g;
    g.img_blocks = c.img_blocks;
    Built t(g);
    // Both selections start empty, so the blocks found selected afterwards were selected by the
    // scheme.
    t.b.Host().SelectAll(0, false);
    t.b.Host().SelectAll(1, false);
    ASSERT_TRUE(t.Start(c.plan, {})) << t.b.ErrorMessage();
    EXPECT_EQ(t.S()->m_ImageBlkCount, c.image_count);
    EXPECT_EQ(t.b.Answers().prog_blocks, c.image_count + 6);
    // Reading stops at the end of the image, although programming goes on for the six management
    // blocks.
    EXPECT_EQ(t.S()->NumBlocksReadGet(), c.image_count);
    // The six management blocks come out of the reserve, which leaves 40 - 6 = 34 blocks for
    // replacements.
    EXPECT_EQ(t.S()->m_blk_bad_max, 34u);
    // The range starts one block before the management blocks and runs past them, so a selection
    // that is shifted by one in either direction is caught.
    for (std::uint32_t blk = c.image_count - 1; blk <= 990; ++blk) {
      SCOPED_TRACE(blk);
      const bool mgmt = blk >= c.image_count && blk < c.image_count + 6;
      EXPECT_EQ(t.b.Host().BlockSelected(1, blk), mgmt);
      EXPECT_EQ(t.b.Host().BlockSelected(0, blk), mgmt);
    }
    // The physical places depend on the reserve alone: four blocks from its start upwards and two
    // from the device's end downwards. The logical numbers before them change with the image
    // count.
    const std::uint32_t phys[6] = {984, 985, 986, 987, 1023, 1022};
    for (std::uint32_t e = 0; e < 6; ++e)
      EXPECT_EQ(*t.b.Translate(c.image_count + e), (PhysBlocks{phys[e], phys[e], phys[e], phys[e]}));
    // The seventh number after the image belongs to nothing and must be refused, not translated.
    EXPECT_FALSE(t.b.Translate(c.image_count + 6).has_value());
    EXPECT_EQ(t.b.ErrorCode(), 40u);
  }
}

TEST(Gbbm22, KeysAndLinesOfInitialize) {
  {
    Built t;
    ASSERT_TRUE(t.Start({0, 64, 984, 40}, {})) << t.b.ErrorMessage();
    EXPECT_TRUE(t.b.Logged("m_usRBAStartNo=984, m_usRBABlkAmount=40"));
    EXPECT_TRUE(t.b.Logged("m_usUBAStartNo=0"));
    EXPECT_TRUE(t.b.Logged("m_UnlockedAreaStartBlk=64"));
  }
  for (const char* key : {"Unlocked area: Start block", "RBA area: Number of blocks", "RBA area: Start block",
                          "UBA area: Start block", "EPIAID", "EPIASize"}) {
    SCOPED_TRACE(key);
    SchemeBench b;
    Keys(b, {});
    // One key is missing at a time, so the error has to name that very key.
    b.Host().ClearFeature(key);
    EXPECT_FALSE(b.Build(kSmd));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + key);
  }
}

TEST(Gbbm22, SixBlockWalkAndTheThreeBlockFields) {
  // DUT 2: the device's last block and an RBA block the upward walk meets; DUT 3: a locked
  // and an unlocked bad block.
  Built t;
  ose::sim::debug_clear();
  ASSERT_TRUE(t.Start({}, {{{}, {1001, 1023}, {5, 200}, {}}})) << t.b.ErrorMessage();
  const std::uint32_t n = t.S()->m_ImageBlkCount;
  ASSERT_EQ(n, 1000u);
  EXPECT_EQ(*t.b.Translate(n + 0), (PhysBlocks{1000, 1000, 1000, 1000}));
  // With 1001 bad, the upward walk of the second socket steps over it, and this block and the
  // later ones move up by one: 1000, 1002, 1003, 1004.
  EXPECT_EQ(*t.b.Translate(n + 1), (PhysBlocks{1001, 1002, 1001, 1001}));
  EXPECT_EQ(*t.b.Translate(n + 2), (PhysBlocks{1002, 1003, 1002, 1002}));
  EXPECT_EQ(*t.b.Translate(n + 3), (PhysBlocks{1003, 1004, 1003, 1003}));
  // The downward walk does the same from the other end: 1023 is bad, so the two blocks become 1022
  // and 1021.
  EXPECT_EQ(*t.b.Translate(n + 4), (PhysBlocks{1023, 1022, 1023, 1023}));
  EXPECT_EQ(*t.b.Translate(n + 5), (PhysBlocks{1022, 1021, 1022, 1022}));
  // Locked replacements below LPCB 2, unlocked ones above UPCB 2.
  EXPECT_EQ(*t.b.Translate(5), (PhysBlocks{5, 5, 1021, 5}));
  // For the third socket the four upward blocks end at 1003, so 1004 is its first unlocked
  // replacement.
  EXPECT_EQ(*t.b.Translate(200), (PhysBlocks{200, 200, 1004, 200}));
  // The expected fields are the physical places of management blocks 2, 3 and 5 found above, one
  // per socket.
  const std::uint32_t upcb1[4] = {1002, 1003, 1002, 1002}, upcb2[4] = {1003, 1004, 1003, 1003},
                      lpcb2[4] = {1022, 1021, 1022, 1022};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    // The page kept in one copy names the block of the other: kind 0 goes into UPCB 1 and names
    // UPCB 2, and kind 5 the reverse. After the eight-letter mark come 1 and the block number, low
    // byte first, then eight zero bytes and 0xFF from byte 20.
    EXPECT_EQ(BytesAt(t.Image(0, d).data(), 21), Concat({Text("ULOCKPCH"), {1, 0}, Le16(upcb2[d]), Fill(8, 0), {0xFF}}));
    EXPECT_EQ(BytesAt(t.Image(5, d).data(), 21), Concat({Text("ULOCKPCH"), {1, 0}, Le16(upcb1[d]), Fill(8, 0), {0xFF}}));
    EXPECT_EQ(BytesAt(t.Image(2, d).data(), 21), Concat({Text("LOCKPCHD"), {1, 0}, Le16(lpcb2[d]), Fill(8, 0), {0xFF}}));
  }
  // The map stores the distance from the start of the reserve: 1021 - 1000 = 21.
  EXPECT_EQ(BytesAt(t.Image(4, 2).data(), 512), MapSector({{5, 1021 - 1000}}));
  EXPECT_EQ(BytesAt(t.Image(3, 2).data(), 512), MapSector({{200, 4}}));
  // Sectors 1 to 3 carry the header only.
  for (std::uint32_t k = 1; k < 4; ++k) EXPECT_EQ(BytesAt(t.Image(3, 2).data() + 512 * k, 512), MapSector({}));
  EXPECT_EQ(BytesAt(t.Image(3, 1).data(), 512), MapSector({}));
  const std::string dbg = ose::sim::debug_text();
  // The index counts sockets from 0, so [1] is the one whose bad blocks moved both places.
  EXPECT_NE(dbg.find(" m_first_UPCB_blk[1] = 1003 m_first_LPCB_blk[1] = 1022\n"), std::string::npos);
  EXPECT_NE(dbg.find(" m_first_UPCB_blk[3] = 1002 m_first_LPCB_blk[3] = 1023\n"), std::string::npos);
}

TEST(Gbbm22, RefusesPlansAndSpacesItsPagesDoNotFit) {
  struct Case {
    const char* name;
    SchemeGeometry g;
    Plan plan;
    // A Build must fail with the given code and text in each case; 0 leaves the host's own work
    // space size.
    std::uint32_t work_space;  // 0: the host's default
    std::uint32_t code;
    const char* msg;
  };
  SchemeGeometry x8k1024;
  x8k1024.page_size = 1024;
  x8k1024.spare_size = 32;
  SchemeGeometry x16k2048;
  x16k2048.page_size = 2048;
  x16k2048.spare_size = 64;
  x16k2048.data_width = 16;
  SchemeGeometry short_image;
  // The image has to hold at least the UBA start and the reserve: 10 + 24 = 34 blocks do not fit
  // into 30. Otherwise the image block count would drop below zero.
  short_image.img_blocks = 30;
  const Case cases[] = {
      {"RBA below six", {}, {0, 100, 1019, 5}, 0, 553, "RBA area: Number of blocks = 5 is below 6"},
      {"image shorter", short_image, {10, 10, 1000, 24}, 0, 553,
       "Image blks 30 shorter than UBA start 10 plus RBA blks 24"},
      {"1,024 words on 8 bits", x8k1024, {}, 0, 552, "Not defined spare area."},
      {"2,048 words on 16 bits", x16k2048, {}, 0, 552, "Not defined spare area."},
      // 28 page images of 2,112 bytes: 59,136 bytes.
      {"work space", {}, {}, 59135, 545, "Work space of 59135 bytes too small (59136 needed)"},
      {"plan check", {}, {0, 1000, 1000, 24}, 0, 553, "Start of second partition overlaps with RBA area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b(c.g);
    // Must come before Build, which checks the size. 59,135 is one byte less than the page images
    // need.
    if (c.work_space != 0) b.Host().SetWorkSpaceSize(c.work_space);
    Keys(b, c.plan);
    EXPECT_FALSE(b.Build(kSmd));
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
  }
  SchemeBench b;
  // Exactly the needed amount must be accepted, so the limit is tested from both sides.
  b.Host().SetWorkSpaceSize(59136);
  Keys(b, {});
  EXPECT_TRUE(b.Build(kSmd)) << b.ErrorMessage();
}

// ---------------------------------------------------------------------------------------------
// Maps and the socket reports

TEST(Gbbm22, TwoHundredUnlockedBadBlocksFillTwoMapSectors) {
  Built t;
  std::vector<std::uint32_t> bad;
  for (std::uint32_t i = 0; i < 200; ++i) bad.push_back(100 + i);
  // The reserve is just large enough: 206 blocks less the six management blocks leave 200
  // replacements, from 822 to 1021. The block lists therefore do not fail here and the maps are
  // what is tested.
  ASSERT_TRUE(t.Start({0, 100, 818, 206}, {{bad, {}, {}, {}}})) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Fails().empty());
  // Replacements from block 822 upwards, one above UPCB 2 (821): 4 + i from the RBA start.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> first, second;
  // The first sector takes 127 entries and the second the other 73.
  for (std::uint32_t i = 0; i < 200; ++i) (i < 127 ? first : second).push_back({100 + i, 4 + i});
  const Bytes s0 = MapSector(first), s1 = MapSector(second);
  for (std::uint32_t e : {2u, 3u}) {
    SCOPED_TRACE(e);
    const Bytes page1 = t.Mgmt(e, 1);
    // Page 1 carries each of the two map sectors twice, in both copies of the unlocked control
    // block.
    EXPECT_EQ(BytesAt(page1.data(), 2048), Concat({s0, s0, s1, s1}));
    EXPECT_EQ(t.Mgmt(e, 2), Fill(2112, 0xFF));
  }
  // The image has four map sectors; the last two stay empty with their headers in place.
  EXPECT_EQ(BytesAt(t.Image(3, 0).data() + 1024, 1024), Concat({MapSector({}), MapSector({})}));
}

TEST(Gbbm22, TooManyForTheMapFailsTheSocketAndLeavesItsPcbPages) {
  Built t;
  // 300 reserve blocks less six leave 294 replacements, so it is the map that runs out here, not
  // the reserve.
  const Plan plan{0, 100, 724, 300};
  // 254 unlocked bad blocks and the device's last block, which moves LPCB 1 and LPCB 2.
  std::vector<std::uint32_t> few = {150}, many;
  for (std::uint32_t i = 0; i < 254; ++i) many.push_back(100 + i);
  // This block lies in the reserve, yet it counts towards the 255 in the message.
  many.push_back(1023);
  ASSERT_TRUE(t.Start(plan, {{{}, {}, few, {}}})) << t.b.ErrorMessage();
  // Copies, not pointers, because the next power-up works on the same page buffers.
  const Bytes pcb0 = t.Image(0, 2), pcb2 = t.Image(2, 2), pcb5 = t.Image(5, 2);
  t.b.ClearLog();
  ASSERT_TRUE(t.b.PowerUp({{{}, {}, many, {}}})) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("Map table is too small for 255 blocks on DUT3 \n"));
  ASSERT_EQ(t.b.Fails().size(), 1u);
  // The mask 0x4 is bit 2, the third socket alone.
  EXPECT_EQ(t.b.Fails()[0], (host::FailRecord{6, 0x4, 0, 1}));
  // The partition, map and EPIA pages of the failed socket are blank, so nothing half-built can be
  // programmed into it.
  for (int kind : {1, 3, 4, 6}) EXPECT_EQ(t.Image(kind, 2), Fill(2112, 0xFF)) << kind;
  // Its PCB pages stay those of the earlier power-up: LOCKPCHD still names 1,022.
  EXPECT_EQ(BytesAt(pcb2.data() + 10, 2), (Bytes{0xFE, 0x03}));
  // The second list would have moved LPCB 1 and LPCB 2 because of block 1023. Unchanged pages
  // prove that the failed socket's control pages were not rebuilt.
  EXPECT_EQ(t.Image(0, 2), pcb0);
  EXPECT_EQ(t.Image(2, 2), pcb2);
  EXPECT_EQ(t.Image(5, 2), pcb5);
  // 254 pass.
  many.pop_back();
  ASSERT_EQ(many.size(), 254u);
  t.b.Host().ClearFailReports();
  ASSERT_TRUE(t.b.PowerUp({{{}, {}, many, {}}})) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Fails().empty());
  EXPECT_EQ(Gbbm22MgmtBlocks::MAP_ENTRIES_PER_SECTOR * 2, t.S()->MapLimit());
}

TEST(Gbbm22, AmaxRepeatsItsReportAtPageZeroOfLogicalZero) {
  for (long id : {kSmd, kAmax}) {
    SCOPED_TRACE(id);
    Built t;
    std::vector<std::uint32_t> many;
    // 255 unlocked bad blocks are one more than the map holds, so the first report comes at
    // power-up under both ids.
    for (std::uint32_t i = 0; i < 255; ++i) many.push_back(100 + i);
    ASSERT_TRUE(t.Start({0, 100, 724, 300}, {{{}, {}, many, {}}}, id)) << t.b.ErrorMessage();
    const std::string line = "Map table is too small for 255 blocks on DUT3 \n";
    auto count = [&] {
      int n = 0;
      // The comparison yields 0 or 1, so n counts the lines that match exactly.
      for (const std::string& l : t.b.Log()) n += l == line;
      return n;
    };
    EXPECT_EQ(count(), 1);
    bench::Window img = t.b.MakeWindow(0, 1);
    auto first = t.b.Page(0, 0, img.info);
    ASSERT_TRUE(first.has_value()) << t.b.ErrorMessage();
    // Even where the report is repeated, the page itself still comes straight from the image
    // window.
    EXPECT_EQ(first->data[0], img.bytes.data());
    // Page 1 lies between two requests for page 0, so the total shows that only page 0 starts a
    // repeat: two more reports, not three.
    ASSERT_TRUE(t.b.Page(0, 1, img.info).has_value());
    ASSERT_TRUE(t.b.Page(0, 0, img.info).has_value());
    const int repeats = id == kAmax ? 2 : 0;
    // One report from power-up, plus one for each request of page 0 under the AMAX id.
    EXPECT_EQ(count(), 1 + repeats);
    EXPECT_EQ(t.b.Fails().size(), 1u + repeats);
  }
}

TEST(Gbbm22, AmaxRebuildFollowsTheLists) {
  Built t;
  ASSERT_TRUE(t.Start({}, {{{200}, {}, {}, {}}}, kAmax)) << t.b.ErrorMessage();
  EXPECT_EQ(BytesAt(t.Image(3, 0).data(), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 200, 0, 4, 0}));
  // A list changed behind the scheme's back shows in the pages at the next pass's first page.
  t.S()->m_bb_table_p[0][0].bad_blk_num = 201;
  bench::Window img = t.b.MakeWindow(0, 1);
  ASSERT_TRUE(t.b.Page(0, 1, img.info).has_value());
  // A request for page 1 leaves the pages as they were.
  EXPECT_EQ(BytesAt(t.Image(3, 0).data(), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 200, 0, 4, 0}));
  ASSERT_TRUE(t.b.Page(0, 0, img.info).has_value());
  // The request for page 0 rebuilt them; the replacement is still 1004, stored as 4.
  EXPECT_EQ(BytesAt(t.Image(3, 0).data(), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 201, 0, 4, 0}));
  // 1,000 image blocks and six management blocks end at 1005, so 1006 is the first number refused.
  EXPECT_FALSE(t.b.Page(1006, 0, t.w.info).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 40u);
}

// ---------------------------------------------------------------------------------------------
// EPIA page

TEST(Gbbm22, EpiaPageTexts) {
  struct Case {
    const char* name;
    std::string inf1;
    // Whether a text is set at all is kept apart from its value, because unset and empty give
    // different bytes.
    bool inf1_set;
    std::string inf2;
    bool inf2_set;
  };
  // The lengths surround the field size of 252: 251 characters and the zero fill it exactly, 252
  // fill it with no zero at all, and 300 are cut off.
  const std::string ten = "0123456789", long300(300, 'L'), len251(251, 'M'), len252(252, 'N');
  const Case cases[] = {
      {"ten, unset", ten, true, "", false},
      {"unset, empty", "", false, "", true},
      {"251 and 252", len251, true, len252, true},
      {"longer than the field", long300, true, ten, true},
  };
  // A field of the text with its terminating zero, at most 252 bytes, then 0xFF.
  auto field = [](const std::string& s, bool set) {
    // An unset text leaves the field blank, whereas an empty one still writes its terminating
    // zero.
    if (!set) return Fill(252, 0xFF);
    Bytes f(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(s.size(), 252)));
    if (f.size() < 252) f.push_back(0);
    return Concat({f, Fill(252 - f.size(), 0xFF)});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built t;
    Keys(t.b, {});
    if (c.inf1_set) t.b.SetString("EPIAInf1", c.inf1);
    if (c.inf2_set) t.b.SetString("EPIAInf2", c.inf2);
    ASSERT_TRUE(t.Start({}, {}, kSmd, false)) << t.b.ErrorMessage();
    // Two numbers of four bytes and two fields of 252 make exactly one sector: 8 + 504 = 512.
    const Bytes want = Concat({Le32(0x12345678), Le32(0x200), field(c.inf1, c.inf1_set), field(c.inf2, c.inf2_set)});
    for (int d = 0; d < 4; ++d) EXPECT_EQ(BytesAt(t.Image(6, d).data(), 512), want);
    EXPECT_EQ(BytesAt(t.Image(6, 0).data() + 512, 1536), Fill(1536, 0xFF));
    // The scheme's own buffer holds just the two text fields, 504 bytes. The bytes behind them
    // must stay 0xFF even when the second text fills its field.
    EXPECT_EQ(BytesAt(t.S()->m_EPIA_info + 504, 8), Fill(8, 0xFF));
  }
  // The Part's case: ten characters and a zero from byte 8, then 0xFF up to byte 511.
  Built t;
  Keys(t.b, {});
  t.b.SetString("EPIAInf1", ten);
  ASSERT_TRUE(t.Start({}, {}, kSmd, false)) << t.b.ErrorMessage();
  // Ten characters, one zero and 493 bytes of 0xFF make up the 504 bytes of both fields.
  EXPECT_EQ(BytesAt(t.Image(6, 1).data() + 8, 504), Concat({Text(ten), {0x00}, Fill(493, 0xFF)}));
}

// ---------------------------------------------------------------------------------------------
// Large pages: tables, pieces and their codes

// Every sector of every page handed out carries, at bytes 8-10 of its spare piece, the
// complement of the 3-byte code of that sector (an all-0xFF sector: FF FF FF).
void ExpectInvertedCodes(Built& t, std::uint32_t pages) {
  for (std::uint32_t e = 0; e < 6; ++e)
    for (std::uint32_t page = 0; page < pages; ++page)
      for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "e " << e << " page " << page << " DUT " << d + 1);
        // The codes are recalculated from the bytes handed out, so it does not matter which page
        // images they were put together from.
        const Bytes p = t.Mgmt(e, page, d);
        ASSERT_EQ(p.size(), 2112u);
        for (int s = 0; s < 4; ++s) {
          Bytes want = gbbm::Ecc3Reference(p.data() + 512 * s);
          for (auto& b : want) b = static_cast<std::uint8_t>(~b);
          // The pieces follow the main area, 16 bytes for each sector: the code of sector 2 starts
          // at 2048 + 32 + 8 = 2088.
          EXPECT_EQ(BytesAt(p.data() + 2048 + 16 * s + 8, 3), want) << "sector " << s;
        }
      }
}

TEST(Gbbm22, LargePageTableOfThisDevice) {
  Built t;
  // One bad block in the locked area, one in the unlocked area and one in the reserve, so the
  // three sockets checked differ in their maps or control pages.
  ASSERT_TRUE(t.Start({}, {{{5}, {200}, {1001}, {}}})) << t.b.ErrorMessage();
  auto sec = [&](int kind, int d, int k = 0) { return BytesAt(t.Image(kind, d).data() + 512 * k, 512); };
  // A page image's piece (every kind's is FF FF FF FF FF FE FF FF, then 0xFF) with the
  // inverted code of `of`.
  auto piece = [&](const Bytes& of) {
    Bytes p = Concat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, Fill(8, 0xFF)});
    // The code belongs to the sector passed in, so a piece placed behind the wrong sector would
    // not match.
    const Bytes code = gbbm::Ecc3Reference(of.data());
    for (int i = 0; i < 3; ++i) p[8 + i] = static_cast<std::uint8_t>(~code[i]);
    return p;
  };
  for (int d : {0, 1, 2}) {
    SCOPED_TRACE(d);
    const Bytes u = sec(0, d), u2 = sec(5, d), epia = sec(6, d), lk = sec(2, d), part = sec(1, d);
    // Each sector is doubled, and its piece as well: 4 x 512 bytes of data and then 4 x 16 bytes
    // of spare.
    EXPECT_EQ(t.Mgmt(2, 0, d), Concat({u, u, epia, epia, piece(u), piece(u), piece(epia), piece(epia)}));
    EXPECT_EQ(t.Mgmt(3, 0, d),
              Concat({u2, u2, epia, epia, piece(u2), piece(u2), piece(epia), piece(epia)}));
    EXPECT_EQ(t.Mgmt(4, 0, d), Concat({lk, lk, part, part, piece(lk), piece(lk), piece(part), piece(part)}));
    // Blocks 2 and 3 both carry the unlocked map, so either copy is complete on its own; block 4
    // carries the locked one.
    for (auto [e, kind] : {std::pair<std::uint32_t, int>{2, 3}, {3, 3}, {4, 4}}) {
      const Bytes m0 = sec(kind, d, 0), m1 = sec(kind, d, 1);
      EXPECT_EQ(t.Mgmt(e, 1, d), Concat({m0, m0, m1, m1, piece(m0), piece(m0), piece(m1),
                                         piece(m1)}));
    }
    // Blocks 0, 1 and 5 are reserved but carry no data.
    for (std::uint32_t e : {0u, 1u, 5u}) EXPECT_EQ(t.Mgmt(e, 0, d), Fill(2112, 0xFF));
    for (std::uint32_t e : {2u, 3u, 4u})
      for (std::uint32_t page : {2u, 3u, 63u}) EXPECT_EQ(t.Mgmt(e, page, d), Fill(2112, 0xFF));
  }
  // The image pages' own spare: FE at byte 5 for every kind.
  for (int kind = 0; kind < 7; ++kind)
    EXPECT_EQ(BytesAt(t.Image(kind, 0).data() + 2048, 64), Concat({Fill(5, 0xFF), {0xFE}, Fill(58, 0xFF)})) << kind;
  // Lead blocks for all sockets; the rest per socket.
  struct Mode {
    std::uint32_t e, page;
    BadBlockMgr::DATA_MODE_E mode;
  };
  // The mode tells whether one page serves all sockets. Block 5 is as blank as blocks 0 and 1, yet
  // it is handed out per socket.
  for (const Mode& m : {Mode{0, 0, BadBlockMgr::DATA_MODE_COMMON}, Mode{1, 63, BadBlockMgr::DATA_MODE_COMMON},
                        Mode{2, 0, BadBlockMgr::DATA_MODE_PER_DUT}, Mode{3, 5, BadBlockMgr::DATA_MODE_PER_DUT},
                        Mode{5, 0, BadBlockMgr::DATA_MODE_PER_DUT}}) {
    auto pd = t.b.Page(t.S()->m_ImageBlkCount + m.e, m.page, t.w.info);
    ASSERT_TRUE(pd.has_value());
    EXPECT_EQ(pd->mode, m.mode) << m.e << "/" << m.page;
  }
  // Three pages cover both pages with contents and one blank page in every block.
  ExpectInvertedCodes(t, 3);
}

TEST(Gbbm22, LargePageTableOn16Bits) {
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    Built t(gbbm::LargePages16());
    // Set before Start, because the pages are built there and the option decides their byte order.
    t.b.Host().SetHostOption(8, option);
    ASSERT_TRUE(t.Start({}, {{{5}, {200}, {}, {}}})) << t.b.ErrorMessage();
    auto sec = [&](int kind, int d, int k = 0) { return BytesAt(t.Image(kind, d).data() + 512 * k, 512); };
    const Bytes ff512 = Fill(512, 0xFF);
    for (int d : {0, 1}) {
      SCOPED_TRACE(d);
      const Bytes p0 = t.Mgmt(2, 0, d);
      // Here the second half of the control page stays blank, where the 8-bit device has the EPIA
      // sector.
      EXPECT_EQ(BytesAt(p0.data(), 2048), Concat({sec(0, d), sec(0, d), ff512, ff512}));
      // The last two pieces belong to that blank half. The inverted code of a 0xFF sector is FF FF
      // FF, so they cannot be told from empty spare.
      EXPECT_EQ(BytesAt(p0.data() + 2080, 32), Fill(32, 0xFF));
      EXPECT_EQ(BytesAt(t.Mgmt(4, 0, d).data(), 2048), Concat({sec(2, d), sec(2, d), sec(1, d), sec(1, d)}));
      EXPECT_EQ(BytesAt(t.Mgmt(4, 1, d).data(), 2048), Concat({sec(4, d), sec(4, d), sec(4, d, 1), sec(4, d, 1)}));
      EXPECT_EQ(t.Mgmt(3, 0, d), Fill(2112, 0xFF));  // UPCB 2 carries nothing on 1,024 words
      EXPECT_EQ(t.Mgmt(3, 1, d), Fill(2112, 0xFF));
    }
    if (option == 0)  // swapped pairs
      EXPECT_EQ(BytesAt(t.Image(1, 0).data(), 8), (Bytes{'S', 'X', 'P', 'R', 'R', 'A', 'I', 'T'}));
    else
      EXPECT_EQ(BytesAt(t.Image(1, 0).data(), 8), Text("XSRPARTI"));
    // Checked for both options: the codes must fit the bytes in the order they are handed out, so
    // swapping has to come before the calculation or be allowed for in it.
    ExpectInvertedCodes(t, 2);
  }
}

TEST(Gbbm22, PieceCodeCorrectsEverySingleBitErrorOfItsSector) {
  Built t;
  // Several bad blocks in both areas give the two maps real entries to protect.
  ASSERT_TRUE(t.Start({}, {{{5, 7, 9, 200, 300}, {}, {}, {}}})) << t.b.ErrorMessage();
  const auto layout = gbbm::Ecc3Layout();
  // The locked control page, the locked map page and the unlocked map page.
  for (auto [e, page] : {std::pair<std::uint32_t, std::uint32_t>{4, 0}, {4, 1}, {2, 1}}) {
    const Bytes p = t.Mgmt(e, page);
    // Sectors 1 and 3 repeat 0 and 2, so the first of each pair is enough.
    for (int s : {0, 2}) {
      SCOPED_TRACE(testing::Message() << e << "/" << page << " sector " << s);
      const auto stored = ecc_test::ParityFromCode(p.data() + 2048 + 16 * s + 8, layout, 9, true);
      // Samples nine bytes, 3, 64, 125 and so on up to 491, and flips each of their eight bits in
      // turn: 72 single-bit errors for each sector.
      for (std::size_t byte = 3; byte < 512; byte += 61)
        for (int bit = 0; bit < 8; ++bit) {
          // The error goes into a copy while the stored code stays that of the intact sector. The
          // check must then give back exactly the byte and bit that were flipped.
          Bytes bad(p.begin() + 512 * s, p.begin() + 512 * s + 512);
          bad[byte] ^= static_cast<std::uint8_t>(1u << bit);
          const auto r = ecc_test::HammingCheck(stored, ecc_test::HammingReference(bad.data(), 9));
          ASSERT_EQ(r.result, ecc_test::HammingResult::kCorrected);
          EXPECT_EQ(r.byte, byte);
          EXPECT_EQ(r.bit, bit);
        }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// 512-word pages

TEST(Gbbm22, SmallPageTableOn8Bits) {
  Built t(gbbm::SmallPages(8));
  ASSERT_TRUE(t.Start({}, {{{5}, {200}, {}, {}}})) << t.b.ErrorMessage();
  // Source per block and page: the kind's page image, -1 0xFF per socket, -2 0xFF common.
  auto source = [](std::uint32_t e, std::uint32_t page) {
    if (e < 2) return -2;
    // In block 2 the control page is on pages 0 and 1, pages 2 and 3 are blank, and the unlocked
    // map goes on every page from 4 to the last.
    if (e == 2) return page < 2 ? 0 : page < 4 ? -1 : 3;
    // Block 4 has the same shape, with the partition table on the two pages that are blank in
    // block 2.
    if (e == 4) return page < 2 ? 2 : page < 4 ? 1 : 4;
    return -1;
  };
  for (std::uint32_t e = 0; e < 6; ++e)
    for (std::uint32_t page : {0u, 1u, 2u, 3u, 4u, 63u}) {
      SCOPED_TRACE(testing::Message() << e << "/" << page);
      auto pd = t.b.Page(t.S()->m_ImageBlkCount + e, page, t.w.info);
      ASSERT_TRUE(pd.has_value());
      const int src = source(e, page);
      // Blocks 3 and 5 carry nothing, but are still handed out per socket.
      EXPECT_EQ(pd->mode, src == -2 ? BadBlockMgr::DATA_MODE_COMMON : BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        if (src < 0)
          EXPECT_EQ(BytesAt(pd->data[d], 528), Fill(528, 0xFF));
        else
          EXPECT_EQ(pd->data[d], t.S()->PageImageGet(src, d));
      }
    }
  // Spare values: kinds 0, 2, 3 with their page numbers, 4 to 6 from byte 0, 1 none.
  auto fields = [&](const Bytes& page) {
    // Thirteen bytes, which a three-byte page number or three bytes of 0xFF bring to 16. The
    // sector code stands here as calculated, not inverted as on large pages.
    return Concat({{0xFE, 0xFF, 0xFF}, gbbm::Ecc3Reference(page.data()), {0x00, 0x00}, Fill(5, 0xFF)});
  };
  auto number = [](std::uint32_t n) {
    return Bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16)};
  };
  // A page number is block x 64 + page, stored in three bytes with the low one first: 1023 x 64 =
  // 65,472 = 0x00FFC0 gives C0 FF 00. The zeros for the other kinds are not used.
  const std::uint32_t numbers[7] = {1000 * 64, 0, 1023 * 64, 1000 * 64 + 2, 0, 0, 0};
  for (int kind = 0; kind < 7; ++kind) {
    SCOPED_TRACE(kind);
    const Bytes img = t.Image(kind, 1);
    const Bytes spare(img.begin() + 512, img.end());
    if (kind == 1)
      EXPECT_EQ(spare, Fill(16, 0xFF));
    else if (kind == 0 || kind == 2 || kind == 3)
      EXPECT_EQ(spare, Concat({number(numbers[kind]), fields(img)}));
    else
      EXPECT_EQ(spare, Concat({fields(img), Fill(3, 0xFF)}));
  }
  // A page image holds one map sector; the EPIA page fits the main area.
  EXPECT_EQ(BytesAt(t.Image(3, 1).data(), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 200, 0, 4, 0}));
  EXPECT_EQ(BytesAt(t.Image(6, 1).data(), 8), Concat({Le32(0x12345678), Le32(0x200)}));
}

TEST(Gbbm22, SmallPagesCarryOneMapSector) {
  for (std::uint8_t width : {8, 16})
    for (std::uint32_t count : {127u, 128u}) {
      SCOPED_TRACE(testing::Message() << int{width} << " bits, " << count);
      Built t(gbbm::SmallPages(width));
      t.b.Host().SetHostOption(8, 1);
      std::vector<std::uint32_t> bad;
      for (std::uint32_t i = 0; i < count; ++i) bad.push_back(100 + i);
      // The reserve of 324 leaves 318 replacements, so the second count can fail only because of
      // the map.
      ASSERT_TRUE(t.Start({0, 100, 700, 324}, {{bad, {}, {}, {}}})) << t.b.ErrorMessage();
      EXPECT_EQ(t.S()->MapLimit(), 127u);
      const Bytes map = t.Image(3, 0);
      if (count == 127) {
        EXPECT_TRUE(t.b.Fails().empty());
        // The last entry ends at byte 511: block 226, replacement 704 + 126 - 700.
        EXPECT_EQ(BytesAt(map.data() + 508, 4), (Bytes{0xE2, 0x00, 0x82, 0x00}));
        // A 16-bit page has 1,024 main bytes, so 512 blank ones follow the map. On 8 bits the main
        // area ends with the map and the length is 0.
        EXPECT_EQ(BytesAt(map.data() + 512, map.size() - 512 - t.b.Geometry().spare_size * width / 8),
                  Fill(map.size() - 512 - t.b.Geometry().spare_size * width / 8, 0xFF));
      } else {
        EXPECT_TRUE(t.b.Logged("Map table is too small for 128 blocks on DUT1 \n"));
        ASSERT_EQ(t.b.Fails().size(), 1u);
        // The whole image is blank, spare included, and no map cut off at 127 entries remains.
        EXPECT_EQ(map, Fill(map.size(), 0xFF));
      }
    }
}

TEST(Gbbm22, SmallPageTableOn16Bits) {
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    Built t(gbbm::SmallPages(16));
    t.b.Host().SetHostOption(8, option);
    ASSERT_TRUE(t.Start({}, {{{5}, {200}, {}, {}}})) << t.b.ErrorMessage();
    // Source: the kind whose first 512 bytes go twice, -1 0xFF per socket, -2 0xFF common.
    auto source = [](std::uint32_t e, std::uint32_t page) {
      if (e < 2) return -2;
      // Twice the bytes in a page halve the page numbers: the control page on page 0, a blank page
      // 1, and the map on pages 2 and 3. From page 4 on a blank page shared by all sockets is
      // used.
      if (e == 2) return page == 0 ? 0 : page == 1 ? -1 : page < 4 ? 3 : -2;
      if (e == 4) return page == 0 ? 2 : page == 1 ? 1 : page < 4 ? 4 : -2;
      return -1;
    };
    for (std::uint32_t e = 0; e < 6; ++e)
      for (std::uint32_t page : {0u, 1u, 2u, 3u, 4u, 63u}) {
        SCOPED_TRACE(testing::Message() << e << "/" << page);
        auto pd = t.b.Page(t.S()->m_ImageBlkCount + e, page, t.w.info);
        ASSERT_TRUE(pd.has_value());
        const int src = source(e, page);
        EXPECT_EQ(pd->mode, src == -2 ? BadBlockMgr::DATA_MODE_COMMON : BadBlockMgr::DATA_MODE_PER_DUT);
        for (int d = 0; d < 4; ++d) {
          // 512 words of two bytes and 16 spare words: 1,024 + 32 = 1,056 bytes.
          const Bytes got = BytesAt(pd->data[d], 1056);
          if (src < 0) {
            EXPECT_EQ(got, Fill(1056, 0xFF));
          } else {
            const Bytes img = t.Image(src, d);
            const Bytes first(img.begin(), img.begin() + 512), spare(img.begin() + 1024, img.end());
            // The page handed out is not the image itself but put together from it: its first 512
            // bytes twice, then its spare area.
            EXPECT_EQ(got, Concat({first, first, spare}));
          }
        }
      }
    // Every kind: FE at spare bytes 5 and 21 (4 and 20 once the pairs are swapped).
    const Bytes spare = option == 1 ? Concat({Fill(5, 0xFF), {0xFE}, Fill(15, 0xFF), {0xFE}, Fill(10, 0xFF)})
                                    : Concat({Fill(4, 0xFF), {0xFE}, Fill(15, 0xFF), {0xFE}, Fill(11, 0xFF)});
    for (int kind = 0; kind < 7; ++kind) EXPECT_EQ(BytesAt(t.Image(kind, 0).data() + 1024, 32), spare) << kind;
    const Bytes pcb = t.Image(0, 0);
    // With the pairs swapped "UL" is stored as 4C 55, and the block number 1003 = 0x03EB appears
    // with its high byte first.
    if (option == 0)
      EXPECT_EQ(BytesAt(pcb.data(), 12), (Bytes{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43, 0x00, 0x01, 0x03, 0xEB}));
    else
      EXPECT_EQ(BytesAt(pcb.data(), 12), Concat({Text("ULOCKPCH"), {0x01, 0x00, 0xEB, 0x03}}));
  }
}

// ---------------------------------------------------------------------------------------------
// Other geometries, ranges and debug lines

TEST(Gbbm22, OtherPageSizesStopAtPowerUp) {
  struct Case {
    std::uint32_t page_size;
    const char* msg;
  };
  for (const Case& c : {Case{256, "Under development."}, Case{4096, "Not defined spare area."}}) {
    SCOPED_TRACE(c.page_size);
    SchemeGeometry g;
    g.page_size = c.page_size;
    g.spare_size = 16;
    SchemeBench b(g);
    Keys(b, {});
    PartitionKeys(b, 31);
    // These page sizes pass Build; they are refused only at power-up, unlike the geometries that
    // fail in Build with the same code.
    ASSERT_TRUE(b.Build(kSmd)) << b.ErrorMessage();
    EXPECT_FALSE(b.PowerUp({{{200}, {}, {}, {}}}));
    EXPECT_EQ(b.ErrorCode(), 552u);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
  }
}

TEST(Gbbm22, RangesAndTheBlock511Line) {
  SchemeGeometry g;
  // 548 blocks less the reserve of 40 leave 508, and 508 + 3 = 511.
  g.img_blocks = 548;  // 508 image blocks: management block 3 is logical block 511
  Built t(g);
  ASSERT_TRUE(t.Start({0, 100, 984, 40}, {})) << t.b.ErrorMessage();
  ASSERT_EQ(t.S()->m_ImageBlkCount, 508u);
  ose::sim::debug_clear();
  ASSERT_TRUE(t.b.Page(510, 0, t.w.info).has_value());
  // The neighbouring block must not print the line, so it is tied to 511 itself.
  EXPECT_EQ(ose::sim::debug_text().find("block_num = 511"), std::string::npos);
  ASSERT_TRUE(t.b.Page(511, 0, t.w.info).has_value());
  EXPECT_NE(ose::sim::debug_text().find("block_num = 511, blk_num = 3\n"), std::string::npos);
  // 508 + 6 = 514 is the first block past the end. 513 is the last valid block, but its pages end
  // at 63.
  for (auto [block, page] : {std::pair<std::uint32_t, std::uint32_t>{514, 0}, {513, 64}}) {
    EXPECT_FALSE(t.b.Page(block, page, t.w.info).has_value());
    EXPECT_EQ(t.b.ErrorCode(), 40u);
  }
  // Image blocks come from the image.
  bench::Window img = t.b.MakeWindow(0, 1);
  auto pd = t.b.Page(0, 3, img.info);
  ASSERT_TRUE(pd.has_value());
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  // The data pointer leads into the window itself: page 3 starts after three whole pages of 2,112
  // bytes, spare included.
  EXPECT_EQ(pd->data[0], img.bytes.data() + 3 * 2112);
}

TEST(Gbbm22, ConstructorAndDestructorLines) {
  struct Case {
    long id;
    const char* ctor;
    const char* dtor;
  };
  for (const Case& c : {Case{kSmd, "BBMgr_GBBM22_SMDImageFormat::ctor\n", "BBMgr_GBBM22_SMDImageFormat: dtor\n"},
                        Case{kAmax, "BBMgr_GBBM22_AMAX::ctor\n", "BBMgr_GBBM22_AMAX: dtor\n"}}) {
    SCOPED_TRACE(c.id);
    SchemeBench b;
    Keys(b, {});
    // Cleared before Build and again before Destroy, so each line is searched for in the output of
    // its own step.
    ose::sim::debug_clear();
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    EXPECT_NE(ose::sim::debug_text().find(c.ctor), std::string::npos);
    // A full power-up comes in between, so the buffer check at the end covers more than an unused
    // scheme.
    ASSERT_TRUE(b.PowerUp({}));
    ose::sim::debug_clear();
    b.Destroy();
    EXPECT_NE(ose::sim::debug_text().find(c.dtor), std::string::npos);
    // Destroying the scheme must give back every buffer it has taken from the host.
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

}  // namespace
