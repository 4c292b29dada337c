// "BCM Rererved Style": the reserve sized from the device, the tables below it inside the
// image, replacements only for blocks up to the table block, the BCM BCH sector code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "bbm/reserve/BBMgr_RBA4BCM.h"
#include "frame/AlgorithmTypes.h"
#include "rba_util.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 193;
using rba::Bytes;

bench::SchemeGeometry Geometry(std::uint32_t blk_bad_max = 32) {
  bench::SchemeGeometry g;
  g.blk_bad_max = blk_bad_max;
  return g;
}

void BcmEcc(const unsigned char* message, unsigned char* ecc) {
  rba_bcm_bch::CalculateECC(message, ecc, 4224, 4172, 4, 521, 7);
}

const unsigned char* TablePage(bench::SchemeBench& b, std::uint32_t block, int s) {
  bench::Window w = b.MakeWindow(block, 1);
  const auto pd = b.Page(block, 0, w.info);
  if (!pd || pd->mode != BadBlockMgr::DATA_MODE_PER_DUT) return nullptr;
  return pd->data[static_cast<std::size_t>(s)];
}

TEST(RbaBcm, NoBadBlocksOnThisDevice) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Device Total Blocks=1024, Reserved Area Blocks"));
  EXPECT_TRUE(b.Logged("User Block Start=0"));
  EXPECT_EQ(b.Answers().prog_blocks, 994u);
  for (std::uint32_t blk : {0u, 959u, 960u, 975u, 991u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk = 992; blk < 1024; ++blk) ASSERT_FALSE(b.Host().BlockSelected(1, blk)) << blk;

  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_TRUE(b.Fails().empty());
  for (std::uint32_t m : {0u, 500u, 960u, 991u, 993u}) EXPECT_EQ(b.Translate(m), (bench::PhysBlocks{m, m, m, m}));
  for (std::uint32_t blk : {960u, 991u}) {
    SCOPED_TRACE(blk);
    for (int s = 0; s < 4; ++s) {
      const unsigned char* page = TablePage(b, blk, s);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(Bytes(page, page + 2048), rba::TableMain(0, 1023, {}, 2048));
      rba::ExpectSectorEcc(page, 2048, 64, BcmEcc);
      // The code of 512 zero bytes and nine bytes 0xFF (sector 1 holds zeros only).
      EXPECT_EQ(Bytes(page + 2048 + 16 + 9, page + 2048 + 32), (Bytes{0x09, 0x2F, 0x23, 0xD9, 0x17, 0xCE, 0xF6}));
    }
  }
  // The other pages of the table blocks are the image's.
  bench::Window w = b.MakeWindow(960, 1);
  const auto p1 = b.Page(960, 1, w.info);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p1->data[0], w.bytes.data() + b.PageBytes());
}

TEST(RbaBcm, ReplacementsAndPairs) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {100, 1023}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(100), (bench::PhysBlocks{100, 1022, 100, 100}));
  const unsigned char* page = TablePage(b, 960, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(page, page + 2048), rba::TableMain(2, 1021, {{100, 1022}, {0, 0}}, 2048));
  EXPECT_EQ(Bytes(page, page + 28), (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 2, 0, 0, 0x03, 0xFD, 0, 0, 0, 0x64, 0, 0,
                                           0x03, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0}));
  rba::ExpectSectorEcc(page, 2048, 64, BcmEcc);
}

// A bad first table block moves the table up and still takes a replacement (no pair); a bad
// block between the copies keeps its own number.
TEST(RbaBcm, BadBlocksAtAndAboveTheTableBlock) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{960, 975}, {}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(960)->at(0), 961u);
  EXPECT_EQ(b.Translate(975)->at(0), 975u);
  EXPECT_EQ(b.Translate(991)->at(0), 991u);
  const unsigned char* page = TablePage(b, 960, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(page, page + 2048), rba::TableMain(1, 1022, {{0, 0}, {0, 0}}, 2048));
}

TEST(RbaBcm, CopiesShareABlock) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  std::vector<std::uint32_t> bad;
  for (std::uint32_t blk = 961; blk <= 991; ++blk) bad.push_back(blk);
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, bad}}));
  EXPECT_EQ(b.Translate(960)->at(3), 960u);
  EXPECT_EQ(b.Translate(991)->at(3), 960u);
  EXPECT_TRUE(b.Logged("No good block for the BBT copy above block 960 on DUT1 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
}

// No good block between the table block and the copy block: the socket fails on the copy line.
TEST(RbaBcm, NoGoodTableBlock) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  std::vector<std::uint32_t> bad;
  for (std::uint32_t blk = 960; blk <= 990; ++blk) bad.push_back(blk);
  ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}}));
  EXPECT_TRUE(b.Logged("No good block for the BBT copy above block 960 on DUT4 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
}

// The walk hands out R - 1 replacements: with the list full below the table, the last listed
// block has none and the socket fails.
TEST(RbaBcm, FullListLeavesTheLastBlockUnreplaced) {
  bench::SchemeBench b(Geometry(100));
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Scheme()->m_blk_bad_max, 32u);
  std::vector<std::uint32_t> bad;
  for (std::uint32_t k = 0; k < 32; ++k) bad.push_back(100 + k);
  ASSERT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
  EXPECT_EQ(b.Translate(100)->at(2), 1023u);
  EXPECT_EQ(b.Translate(130)->at(2), 993u);
  EXPECT_EQ(b.Translate(131)->at(2), 131u);
  EXPECT_TRUE(b.Logged("Bad block 131 has no replacement block on DUT2 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
  const unsigned char* page = TablePage(b, 960, 2);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(page + 4, page + 12), (Bytes{0, 0, 0, 31, 0, 0, 0x03, 0xE0}));
  // The unreplaced block's pair holds replacement 0.
  EXPECT_EQ(Bytes(page + 12 + 8 * 31, page + 12 + 8 * 32), (Bytes{0, 0, 0, 131, 0, 0, 0, 0}));
}

TEST(RbaBcm, GeometryVariants) {
  struct Case {
    std::uint32_t dev_blocks, page_size, spare_size;
    std::uint32_t rba_start, table;
  };
  const Case cases[] = {
      {1024, 4096, 128, 992, 976},   // pages of more than 2,048 main bytes: 16 below the reserve
      {2048, 2048, 64, 1984, 1952},  // 32 reserved blocks per full 1,024
      {2047, 2048, 64, 2015, 1983},
      {1024, 512, 16, 992, 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dev_blocks);
    SCOPED_TRACE(c.page_size);
    bench::SchemeGeometry g = Geometry();
    g.dev_blocks = g.img_blocks = c.dev_blocks;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_EQ(b.Answers().prog_blocks, c.rba_start + 2);
    EXPECT_FALSE(b.Host().BlockSelected(1, c.rba_start));
    EXPECT_TRUE(b.Host().BlockSelected(1, c.rba_start - 1));
    ASSERT_TRUE(b.PowerUp({{{c.table}, {}, {}, {}}}));
    EXPECT_EQ(b.Translate(c.table)->at(0), c.table + 1);
    const unsigned char* page = TablePage(b, c.table, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Bytes(page, page + c.page_size),
              rba::TableMain(1, c.dev_blocks - 2, {{0, 0}}, c.page_size));
    rba::ExpectSectorEcc(page, c.page_size, c.spare_size, BcmEcc);
    // The copy block's page 0 is the table too.
    EXPECT_EQ(TablePage(b, c.rba_start - 1, 0), page);
  }
}

// Fewer than 1,024 blocks: no reserve, so no bad block is allowed at all.
TEST(RbaBcm, SmallDeviceHasNoReserve) {
  bench::SchemeGeometry g = Geometry();
  g.dev_blocks = g.img_blocks = 512;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Scheme()->m_blk_bad_max, 0u);
  EXPECT_EQ(b.Answers().prog_blocks, 514u);
  ASSERT_TRUE(b.PowerUp({{{7}, {}, {}, {}}}));
  bool excess = false;
  for (const std::string& line : b.Log()) excess = excess || line.rfind("To many bad blocks on Skt4", 0) == 0;
  EXPECT_TRUE(excess);
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
}

TEST(RbaBcm, PlanChecks) {
  struct Case {
    std::uint32_t dev_blocks, img_blocks, page_size, spare_size;
    std::string message;
    std::uint32_t line;
  };
  const Case cases[] = {
      {1024, 1025, 2048, 64, "Image blks exceed device blks", 283},
      {20, 20, 2048, 64, "Device of 20 blocks has no room for the bad block tables", 0},
      {1024, 1024, 2048, 32, "Page of 2048 main and 32 spare bytes cannot hold the sector ECC (16 spare bytes per 512)",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bench::SchemeGeometry g = Geometry();
    g.dev_blocks = c.dev_blocks;
    g.img_blocks = c.img_blocks;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    bench::SchemeBench b(g);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_RBA4BCM");
    if (c.line != 0) {
      EXPECT_EQ(b.Error()->line, c.line);
    }
  }
}

TEST(RbaBcm, NoHostMemory) {
  bench::SchemeBench b(Geometry());
  b.Host().RefuseAllocs(3);
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful for the table page of DUT3 (2112 bytes).");
}

}  // namespace
