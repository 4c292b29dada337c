// "RBALGE25" and "RBALGE22": the fixed table area and reserve, the replacement walk from the
// top of the device, the big-endian table page with the Broadcom BCH sector code, the blank
// pages of the table blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "bbm/reserve/BBMgr_RBA_LGE25.h"
#include "frame/AlgorithmTypes.h"
#include "rba_util.h"
#include "support/scheme_bench.h"

namespace {

using rba::Bytes;

// The numbers of one variant.
struct Variant {
  long id;
  std::uint32_t dev_blocks, rba_start, table, copy;
};
// The table area runs from the table block up to the reserve: 8 blocks, or 16 in RBALGE22.
const Variant kVariants[] = {
    {275, 2048, 1984, 1976, 1977},
    {280, 4096, 3968, 3952, 3953},
};

bench::SchemeGeometry GeometryOf(const Variant& v, std::uint32_t blk_bad_max = 20) {
  bench::SchemeGeometry g;
  g.dev_blocks = v.dev_blocks;
  g.img_blocks = v.dev_blocks;
  g.blk_bad_max = blk_bad_max;
  return g;
}

void LgeEcc(const unsigned char* message, unsigned char* ecc) { rba_lge_bch::nand_calculate_ecc_BRCM(message, ecc); }

const unsigned char* TablePage(bench::SchemeBench& b, std::uint32_t block, int s) {
  bench::Window w = b.MakeWindow(block, 1);
  const auto pd = b.Page(block, 0, w.info);
  if (!pd || pd->mode != BadBlockMgr::DATA_MODE_PER_DUT) return nullptr;
  return pd->data[static_cast<std::size_t>(s)];
}

TEST(RbaLge, NoBadBlocks) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.id);
    bench::SchemeBench b(GeometryOf(v));
    ASSERT_TRUE(b.Build(v.id)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Device Total Blocks=" + std::to_string(v.dev_blocks) + ", Reserved Area Blocks = " +
                         std::to_string(v.dev_blocks - v.rba_start)));
    EXPECT_TRUE(b.Logged("User Block Start=0"));
    EXPECT_EQ(b.Answers().prog_blocks, v.table + 2);
    // The image and the two logical table blocks are selected, nothing above them.
    EXPECT_TRUE(b.Host().BlockSelected(1, v.table - 1));
    EXPECT_TRUE(b.Host().BlockSelected(1, v.table));
    EXPECT_TRUE(b.Host().BlockSelected(1, v.copy));
    for (std::uint32_t blk = v.copy + 1; blk < v.dev_blocks; ++blk) ASSERT_FALSE(b.Host().BlockSelected(1, blk)) << blk;

    ASSERT_TRUE(b.PowerUp({}));
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ(b.Translate(0), (bench::PhysBlocks{0, 0, 0, 0}));
    EXPECT_EQ(b.Translate(v.table - 1), (bench::PhysBlocks{v.table - 1, v.table - 1, v.table - 1, v.table - 1}));
    EXPECT_EQ(b.Translate(v.table), (bench::PhysBlocks{v.table, v.table, v.table, v.table}));
    const std::uint32_t c = v.rba_start - 1;
    EXPECT_EQ(b.Translate(v.copy), (bench::PhysBlocks{c, c, c, c}));

    bench::Window w = b.MakeWindow(v.table, 2);
    const auto pd = b.Page(v.table, 0, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
      const unsigned char* page = pd->data[static_cast<std::size_t>(s)];
      ASSERT_NE(page, nullptr);
      for (int t = 0; t < s; ++t) EXPECT_NE(page, pd->data[static_cast<std::size_t>(t)]);
      EXPECT_EQ(Bytes(page, page + 2048), rba::TableMain(0, v.dev_blocks - 1, {}, 2048));
      rba::ExpectSectorEcc(page, 2048, 64, LgeEcc);
    }
    // The copy block's page 0 is the same table.
    const auto copy = b.Page(v.copy, 0, w.info);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->data, pd->data);

    // Every other page of a table block is the blank page, for all sockets.
    for (std::uint32_t blk : {v.table, v.copy}) {
      const auto p1 = b.Page(blk, 1, w.info);
      ASSERT_TRUE(p1);
      EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
      const unsigned char* blank = p1->data[0];
      for (int s = 1; s < 4; ++s) EXPECT_EQ(p1->data[static_cast<std::size_t>(s)], blank);
      EXPECT_EQ(Bytes(blank, blank + 2048), Bytes(2048, 0x00));
      // The code of 512 zero bytes and nine bytes 0xFF.
      EXPECT_EQ(Bytes(blank + 2048 + 9, blank + 2048 + 16), (Bytes{0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}));
      rba::ExpectSectorEcc(blank, 2048, 64, LgeEcc);
    }
    // Image blocks keep the image's pages.
    bench::Window img = b.MakeWindow(3, 1);
    const auto p3 = b.Page(3, 0, img.info);
    ASSERT_TRUE(p3);
    EXPECT_EQ(p3->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(p3->data[0], img.bytes.data());
  }
}

TEST(RbaLge, ReplacementsFromTheTop) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.id);
    bench::SchemeBench b(GeometryOf(v));
    ASSERT_TRUE(b.Build(v.id));
    const std::uint32_t top = v.dev_blocks - 1, area = v.rba_start - 4;
    ASSERT_TRUE(b.PowerUp({{{}, {5, area, top}, {}, {}}}));
    EXPECT_TRUE(b.Fails().empty());
    // 5 takes top - 1 (top is listed: passed over and counted), the table-area block the next.
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, top - 1, 5, 5}));
    EXPECT_EQ(b.Translate(6), (bench::PhysBlocks{6, 6, 6, 6}));
    const unsigned char* page = TablePage(b, v.table, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Bytes(page, page + 2048), rba::TableMain(2, top - 3, {{5, top - 1}, {area, top - 2}, {0, 0}}, 2048));
    rba::ExpectSectorEcc(page, 2048, 64, LgeEcc);
    const unsigned char* other = TablePage(b, v.table, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Bytes(other, other + 2048), rba::TableMain(0, top, {}, 2048));

    // The next power-up starts again from the new lists.
    ASSERT_TRUE(b.PowerUp({}));
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 5, 5, 5}));
  }
}

TEST(RbaLge, KnownAnswersOnRbaLge25) {
  // The worked example: bad 5, 1,980 and 2,047 on 2,048 blocks.
  bench::SchemeBench b(GeometryOf(kVariants[0]));
  ASSERT_TRUE(b.Build(275));
  ASSERT_TRUE(b.PowerUp({{{5, 1980, 2047}, {}, {}, {}}}));
  EXPECT_EQ(b.Translate(5)->at(0), 2046u);
  const unsigned char* page = TablePage(b, 1976, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(page, page + 36),
            (Bytes{0x81, 0x92, 0xA5, 0xA7, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x07, 0xFC, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
                   0x07, 0xFE, 0x00, 0x00, 0x07, 0xBC, 0x00, 0x00, 0x07, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(RbaLge, TableBlocksPassBadOnes) {
  struct Case {
    std::vector<std::uint32_t> low, high;  // bad blocks: offsets up from the table block, down from
                                           // the block below the reserve
    std::uint32_t first, copy;             // offsets likewise
  };
  const Case cases[] = {
      {{0}, {}, 1, 0},  // the table moves up, the copy stays in the block below the reserve
      {{}, {0}, 0, 1},  // the copy moves down
      {{0}, {0}, 1, 1},
      {{0, 1, 2, 3, 4, 5}, {}, 6, 0},
      {{}, {0, 1, 2, 3, 4, 5}, 0, 6},
  };
  for (const Variant& v : kVariants) {
    for (const Case& c : cases) {
      SCOPED_TRACE(v.id);
      SCOPED_TRACE(testing::PrintToString(c.low) + testing::PrintToString(c.high));
      bench::SchemeBench b(GeometryOf(v));
      ASSERT_TRUE(b.Build(v.id));
      std::vector<std::uint32_t> bad;
      for (std::uint32_t o : c.low) bad.push_back(v.table + o);
      for (std::uint32_t o : c.high) bad.push_back(v.rba_start - 1 - o);
      ASSERT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
      EXPECT_EQ(b.Translate(v.table)->at(2), v.table + c.first);
      EXPECT_EQ(b.Translate(v.copy)->at(2), v.rba_start - 1 - c.copy);
      EXPECT_EQ(b.Translate(v.table)->at(0), v.table);
    }
  }
}

TEST(RbaLge, NoTwoGoodTableBlocksRaises) {
  for (const Variant& v : kVariants) {
    const std::uint32_t area = v.rba_start - v.table;
    for (std::uint32_t good : {area - 1, area - 2}) {
      SCOPED_TRACE(v.id);
      bench::SchemeBench b(GeometryOf(v, area));
      ASSERT_TRUE(b.Build(v.id));
      // Every block of the table area bad but one.
      std::vector<std::uint32_t> bad;
      for (std::uint32_t o = 0; o < area; ++o)
        if (o != good) bad.push_back(v.table + o);
      EXPECT_FALSE(b.PowerUp({{bad, {}, {}, {}}}));
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), ".");
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_RBA_LGE25");
      EXPECT_EQ(b.Error()->line, 615u);
    }
  }
}

TEST(RbaLge, Block0BadIsReportedTwiceAndTablesBuilt) {
  bench::SchemeBench b(GeometryOf(kVariants[0]));
  ASSERT_TRUE(b.Build(275));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {0}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt1"));
  EXPECT_TRUE(b.Logged("0 block is bad block on DUT1 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1},
                                                      {AlgorithmTypes::READ, 0x8, 0, 1}}));
  EXPECT_EQ(b.Translate(0)->at(3), 2047u);
  const unsigned char* page = TablePage(b, 1976, 3);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(page, page + 2048), rba::TableMain(1, 2046, {{0, 2047}}, 2048));
}

TEST(RbaLge, PlanChecks) {
  struct Case {
    long id;
    std::uint32_t dev_blocks, img_blocks;
    std::string message;
    std::uint32_t line;
  };
  const Case cases[] = {
      {275, 2048, 2049, "Image blks exceed device blks", 306},
      {280, 4096, 4097, "Image blks exceed device blks", 261},
      // Devices that end at or below the reserve's start (this one among them).
      {275, 1024, 1024, "RBA area exceeds device size.", 312},
      {275, 1984, 1984, "RBA area exceeds device size.", 312},
      {280, 1024, 1024, "RBA area exceeds device size.", 267},
      {280, 2048, 2048, "RBA area exceeds device size.", 267},
      {275, 1985, 1985, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SCOPED_TRACE(c.dev_blocks);
    bench::SchemeGeometry g;
    g.dev_blocks = c.dev_blocks;
    g.img_blocks = c.img_blocks;
    bench::SchemeBench b(g);
    EXPECT_EQ(b.Build(c.id), c.message.empty()) << b.ErrorMessage();
    if (c.message.empty()) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->line, c.line);
    EXPECT_EQ(b.Error()->file, c.id == 275 ? "..\\BBMgr_RBA_LGE25" : "..\\BBMgr_RBA_LGE22");
    // Refused before anything was taken from the host.
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

TEST(RbaLge, BadBlockMaximumCappedAtTheReserve) {
  bench::SchemeBench b(GeometryOf(kVariants[0], 100));
  ASSERT_TRUE(b.Build(275));
  EXPECT_EQ(b.Scheme()->m_blk_bad_max, 64u);
}

TEST(RbaLge, NoHostMemory) {
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "Malloc is not successful for the block map of DUT4 (8192 bytes)."},
      {1, "Malloc is not successful for the table page of DUT4 (2112 bytes)."},
      {7, "Malloc is not successful for the table page of DUT1 (2112 bytes)."},
      {8, "Malloc is not successful for the blank page (2112 bytes)."},
  };
  for (const auto& [after, message] : cases) {
    bench::SchemeBench b(GeometryOf(kVariants[0]));
    b.Host().RefuseAllocs(after);
    EXPECT_FALSE(b.Build(275));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), message);
  }
}

// On 512-byte pages 62 pairs fit behind the header; a socket with more listed blocks fails and
// nothing is written beyond the main area.
TEST(RbaLge, PairsThatDoNotFitFailTheSocket) {
  for (std::uint32_t listed : {62u, 63u}) {
    SCOPED_TRACE(listed);
    bench::SchemeGeometry g = GeometryOf(kVariants[0], 64);
    g.page_size = 512;
    g.spare_size = 16;
    g.pages_per_blk = 32;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(275)) << b.ErrorMessage();
    std::vector<std::uint32_t> bad;
    for (std::uint32_t k = 0; k < listed; ++k) bad.push_back(100 + k);
    ASSERT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
    const unsigned char* page = TablePage(b, 1976, 2);
    ASSERT_NE(page, nullptr);
    if (listed == 62) {
      EXPECT_TRUE(b.Fails().empty());
    } else {
      EXPECT_TRUE(b.Logged("Bad block table too small for 63 bad blocks on DUT2 \n"));
      EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    }
    // The last pair that fits: block 161 and its replacement; then the spare area's ECC.
    EXPECT_EQ(Bytes(page + 500, page + 508), (Bytes{0, 0, 0, 161, 0, 0, 0x07, 0xC2}));
    rba::ExpectSectorEcc(page, 512, 16, LgeEcc);
  }
}

}  // namespace
