// "RBALGE14": the table in block 0 as 528-byte sectors under the Reed-Solomon sector code, the
// little-endian stream spread 512 bytes a sector, logical m on physical m + 1, the reserve from
// 960 whose lowest block is logical 959's own, and the base checks without the block-0 test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/ecc/ReedSolomonInstances.h"
#include "bbm/reserve/BBMgr_RBA_LGE14.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "rba_util.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 277;
using rba::Bytes;
using rba::Pairs;
using rba::ExpectLge14Sectors;
using rba::Lge14Stream;

bench::SchemeGeometry Geometry(std::uint32_t blk_bad_max = 64) {
  bench::SchemeGeometry g;
  g.blk_bad_max = blk_bad_max;
  return g;
}

const unsigned char* TablePage(bench::SchemeBench& b, int s) {
  bench::Window w = b.MakeWindow(0, 1);
  const auto pd = b.Page(0, 0, w.info);
  if (!pd || pd->mode != BadBlockMgr::DATA_MODE_PER_DUT) return nullptr;
  return pd->data[static_cast<std::size_t>(s)];
}

// The parity of a sector of 512 zero bytes and spare bytes 0..5 0xFF.
const Bytes kBlankParity = {0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA};

TEST(RbaLge14, NoBadBlocks) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Device Total Blocks=1024, Reserved Area Blocks = 64"));
  EXPECT_TRUE(b.Logged("User Block Start=1"));
  EXPECT_EQ(b.Answers().prog_blocks, 960u);
  for (std::uint32_t blk : {0u, 1u, 959u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk = 960; blk < 1024; ++blk) ASSERT_FALSE(b.Host().BlockSelected(1, blk)) << blk;

  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(0), (bench::PhysBlocks{0, 0, 0, 0}));
  EXPECT_EQ(b.Translate(1), (bench::PhysBlocks{2, 2, 2, 2}));
  EXPECT_EQ(b.Translate(500), (bench::PhysBlocks{501, 501, 501, 501}));
  EXPECT_EQ(b.Translate(959), (bench::PhysBlocks{960, 960, 960, 960}));

  bench::Window w = b.MakeWindow(0, 2);
  const auto pd = b.Page(0, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const unsigned char* page = pd->data[static_cast<std::size_t>(s)];
    ASSERT_NE(page, nullptr);
    for (int t = 0; t < s; ++t) EXPECT_NE(page, pd->data[static_cast<std::size_t>(t)]);
    EXPECT_EQ(Bytes(page, page + 12), (Bytes{0xA6, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x03, 0, 0}));
    ExpectLge14Sectors(page, Lge14Stream(0, 1023, {}));
  }

  // Every other page of block 0 is m_PBankpage, for all sockets.
  for (std::uint32_t p : {1u, 5u, 63u}) {
    const auto blank = b.Page(0, p, w.info);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->mode, BadBlockMgr::DATA_MODE_COMMON);
    const auto* scheme = static_cast<BBMgrRBALGE14*>(b.Scheme());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(blank->data[static_cast<std::size_t>(s)], scheme->m_PBankpage);
  }
  const unsigned char* blank = static_cast<BBMgrRBALGE14*>(b.Scheme())->m_PBankpage;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Bytes(blank + 528 * i, blank + 528 * i + 512), Bytes(512, 0x00));
    EXPECT_EQ(Bytes(blank + 528 * i + 512, blank + 528 * i + 518), Bytes(6, 0xFF));
    EXPECT_EQ(Bytes(blank + 528 * i + 518, blank + 528 * i + 528), kBlankParity);
  }
  // Other blocks are the image's.
  const auto p1 = b.Page(1, 3, w.info);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p1->data[0], w.bytes.data() + 67 * b.PageBytes());
}

TEST(RbaLge14, ReplacementsAndPairs) {
  struct Case {
    std::vector<std::uint32_t> bad;  // on DUT 2
    std::vector<std::pair<std::uint32_t, std::uint32_t>> map;  // logical, physical
    std::uint32_t count, redirect;
    Pairs pairs;
  };
  const Case cases[] = {
      // Logical 9 is block 10: its replacement is the top block.
      {{10}, {{9, 1023}, {10, 11}, {8, 9}}, 1, 1022, {{10, 1023}}},
      // A reserved bad block is passed over and counted, and gets no pair but a zero pair.
      {{10, 1023}, {{9, 1022}}, 2, 1021, {{10, 1022}, {0, 0}}},
      // Block 1 takes a replacement that no logical block uses; block 2 is logical 1's.
      {{1, 2}, {{0, 0}, {1, 1022}}, 2, 1021, {{1, 1023}, {2, 1022}}},
      // Block 960 itself is not replaced (it fails the socket, see below) and not counted.
      {{5, 970}, {{4, 1023}, {959, 960}}, 1, 1022, {{5, 1023}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bad));
    bench::SchemeBench b(Geometry());
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, c.bad, {}, {}}}));
    for (const auto& [logical, phys] : c.map) {
      EXPECT_EQ(b.Translate(logical), (bench::PhysBlocks{logical == 0 ? 0 : logical + 1, phys,
                                                          logical == 0 ? 0 : logical + 1, logical == 0 ? 0 : logical + 1}))
          << logical;
    }
    const unsigned char* page = TablePage(b, 1);
    ASSERT_NE(page, nullptr);
    ExpectLge14Sectors(page, Lge14Stream(c.count, c.redirect, c.pairs));
    ExpectLge14Sectors(TablePage(b, 0), Lge14Stream(0, 1023, {}));
  }
}

// 63 bad image blocks take the whole reserve above 960; their stream runs 4 bytes into the
// second sector. A 64th has no replacement left: 960 is never handed out.
TEST(RbaLge14, ReserveExhaustedAndStreamSpread) {
  for (std::uint32_t listed : {63u, 64u}) {
    SCOPED_TRACE(listed);
    bench::SchemeBench b(Geometry());
    ASSERT_TRUE(b.Build(kId));
    std::vector<std::uint32_t> bad;
    Pairs pairs;
    for (std::uint32_t k = 0; k < listed; ++k) {
      bad.push_back(100 + k);
      pairs.push_back({100 + k, k < 63 ? 1023 - k : 0});
    }
    ASSERT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
    const unsigned char* page = TablePage(b, 2);
    ASSERT_NE(page, nullptr);
    ExpectLge14Sectors(page, Lge14Stream(listed, 960, pairs));
    // The 63rd pair (162, 961) straddles sectors 0 and 1.
    EXPECT_EQ(Bytes(page + 508, page + 512), (Bytes{0xA2, 0, 0, 0}));
    EXPECT_EQ(Bytes(page + 528, page + 532), (Bytes{0xC1, 0x03, 0, 0}));
    EXPECT_EQ(b.Translate(161)->at(2), 961u);
    if (listed == 63) {
      EXPECT_TRUE(b.Fails().empty());
    } else {
      EXPECT_TRUE(b.Logged("Bad block 163 has no replacement block on DUT2 \n"));
      EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    }
  }
}

// On a page of one 528-byte sector 62 pairs fit behind the header; a socket with more listed
// blocks fails and nothing is written beyond the sector's data area.
TEST(RbaLge14, StreamThatDoesNotFitFailsTheSocket) {
  for (std::uint32_t listed : {62u, 63u}) {
    SCOPED_TRACE(listed);
    bench::SchemeGeometry g = Geometry();
    g.page_size = 512;
    g.spare_size = 16;
    g.pages_per_blk = 32;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    std::vector<std::uint32_t> bad;
    Pairs pairs;
    for (std::uint32_t k = 0; k < listed; ++k) {
      bad.push_back(100 + k);
      if (k < 62) pairs.push_back({100 + k, 1023 - k});
    }
    ASSERT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
    ExpectLge14Sectors(TablePage(b, 2), Lge14Stream(listed, 1023 - listed, pairs, 512));
    if (listed == 62) {
      EXPECT_TRUE(b.Fails().empty());
    } else {
      EXPECT_TRUE(b.Logged("Bad block table too small for 63 bad blocks on DUT2 \n"));
      EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    }
  }
}

TEST(RbaLge14, Block960BadFailsTheSocket) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {960}}}));
  EXPECT_TRUE(b.Logged("Bad block 960 has no replacement block on DUT1 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
  ExpectLge14Sectors(TablePage(b, 3), Lge14Stream(0, 1023, {{0, 0}}));
}

TEST(RbaLge14, Block0BadIsTheSchemesOwnReport) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_TRUE(b.Logged("0 block is bad block on DUT4 \n"));
  for (const std::string& line : b.Log()) EXPECT_EQ(line.find("Block 0 is bad"), std::string::npos) << line;
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
  EXPECT_EQ(b.Translate(0), (bench::PhysBlocks{0, 0, 0, 0}));
  EXPECT_EQ(b.Translate(1), (bench::PhysBlocks{2, 2, 2, 2}));
  ExpectLge14Sectors(TablePage(b, 0), Lge14Stream(1, 1022, {{0, 1023}}));
}

TEST(RbaLge14, OwnBaseChecks) {
  // Too many: the list is cut to the maximum and the tables are built from it.
  {
    bench::SchemeBench b(Geometry(3));
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, {0, 7, 8, 9, 11}, {}, {}}}));
    EXPECT_TRUE(b.Logged("To many bad blocks on Skt3, need:5 blocks"));
    EXPECT_TRUE(b.Logged("0 block is bad block on DUT3 \n"));
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                        {AlgorithmTypes::READ, 0x2, 0, 1}}));
    ExpectLge14Sectors(TablePage(b, 1), Lge14Stream(3, 1020, {{0, 1023}, {7, 1022}, {8, 1021}}));
  }
  // The required-good area: block 0 in it is no fault, any other bad block is.
  {
    bench::SchemeBench b(Geometry());
    b.Set("Required good block area: Start block", 0);
    b.Set("Required good block area: Number of blocks", 10);
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{0}, {0, 9}, {10}, {}}}));
    EXPECT_TRUE(b.Logged("Bad block in Required good block area on Skt3"));
    for (const std::string& line : b.Log()) {
      EXPECT_EQ(line.find("on Skt4"), std::string::npos) << line;
      EXPECT_EQ(line.find("on Skt2"), std::string::npos) << line;
    }
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                        {AlgorithmTypes::READ, 0x1, 0, 1},
                                                        {AlgorithmTypes::READ, 0x2, 0, 1}}));
  }
  // A host that stops on a report: no tables.
  {
    bench::SchemeBench b(Geometry(1));
    b.Host().SetFailPolicy(host::FailPolicy::Stop);
    ASSERT_TRUE(b.Build(kId));
    EXPECT_FALSE(b.PowerUp({{{4, 5}, {}, {}, {}}}));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.Translate(1)->at(0), 0xFFFFFFFFu);
  }
}

TEST(RbaLge14, InitializeChecks) {
  struct Case {
    std::uint32_t dev_blocks, img_blocks, page_size, spare_size;
    std::uint8_t width;
    std::string message;
    std::uint32_t line;  // 0: any
  };
  const Case cases[] = {
      {1024, 1025, 2048, 64, 8, "Image blks exceed device blks", 343},
      {960, 960, 2048, 64, 8, "RBA area exceeds device size.", 349},
      {1024, 1024, 2048, 64, 32, "device data width specified niether 16 nor 8!?", 419},
      {1024, 1024, 256, 8, 8, "Page of 264 bytes cannot hold 1 sectors of 528 bytes", 0},
      {1024, 1024, 2048, 48, 8, "Page of 2096 bytes cannot hold 4 sectors of 528 bytes", 0},
      {961, 961, 2048, 64, 8, "", 0},
      {1024, 1024, 1024, 32, 16, "", 0},
      {1024, 1024, 512, 16, 8, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bench::SchemeGeometry g;
    g.dev_blocks = c.dev_blocks;
    g.img_blocks = c.img_blocks;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    g.data_width = c.width;
    bench::SchemeBench b(g);
    EXPECT_EQ(b.Build(kId), c.message.empty()) << b.ErrorMessage();
    if (c.message.empty()) {
      // The smallest device has no block above 960 to replace with.
      ASSERT_TRUE(b.PowerUp({{c.dev_blocks > 961 ? std::vector<std::uint32_t>{5} : std::vector<std::uint32_t>{}, {}, {}, {}}}));
      EXPECT_TRUE(b.Fails().empty());
      continue;
    }
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_RBA_LGE14");
    if (c.line != 0) {
      EXPECT_EQ(b.Error()->line, c.line);
    }
  }
}

TEST(RbaLge14, BankPageFromTheHostOnce) {
  {
    bench::SchemeBench b(Geometry());
    // Four maps and four table pages first.
    b.Host().RefuseAllocs(8);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "No enough space for malloc m_PBankpage.");
    EXPECT_EQ(b.Error()->line, 372u);
  }
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  auto* scheme = static_cast<BBMgrRBALGE14*>(b.Scheme());
  const unsigned char* first = scheme->m_PBankpage;
  const std::size_t bufs = b.Host().OutstandingBufs();
  ASSERT_TRUE(b.Run([&] { scheme->Initialize(); }));
  EXPECT_EQ(scheme->m_PBankpage, first);
  EXPECT_EQ(b.Host().OutstandingBufs(), bufs);
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

// A stored table sector as the target reads it: 518 message symbols (the data and spare bytes
// 0..5 as little-endian words, high byte first) and the parity R7..R0 unpacked from spare bytes
// 6..15 (five little-endian words of an MSB-first stream of 10-bit symbols).
std::vector<std::uint32_t> SectorCodeword(const unsigned char* sector) {
  std::vector<std::uint32_t> word;
  for (int k = 0; k < 518; k += 2) {
    word.push_back(sector[k + 1]);
    word.push_back(sector[k]);
  }
  std::vector<int> bits;
  for (int w = 0; w < 5; ++w) {
    const unsigned v = sector[518 + 2 * w] | (sector[519 + 2 * w] << 8);
    for (int i = 15; i >= 0; --i) bits.push_back((v >> i) & 1);
  }
  for (int r = 0; r < 8; ++r) {
    std::uint32_t sym = 0;
    for (int i = 0; i < 10; ++i) sym = (sym << 1) | static_cast<std::uint32_t>(bits[static_cast<std::size_t>(10 * r + i)]);
    word.push_back(sym);
  }
  return word;
}

// Every sector of a table page is a codeword of the roots a^1..a^8, and four symbol errors in it
// are corrected.
TEST(RbaLge14, TableSectorsDecode) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  std::vector<std::uint32_t> bad;
  for (std::uint32_t k = 0; k < 63; ++k) bad.push_back(3 + 7 * k);
  ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}}));
  const unsigned char* page = TablePage(b, 0);
  ASSERT_NE(page, nullptr);
  const ecc_test::RsField field(10, 0x409);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::uint32_t> clean = SectorCodeword(page + 528 * i);
    std::vector<std::uint32_t> word = clean;
    EXPECT_EQ(ecc_test::RsDecode(field, word, 8), 0);
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{517}, std::size_t{525}}) word[at] ^= 0x155;
    EXPECT_EQ(ecc_test::RsDecode(field, word, 8), 4);
    EXPECT_EQ(word, clean);
  }
}

TEST(RbaLge14, SectorCodeMembers) {
  Bytes data(512, 0xFF), spare(16, 0xFF);
  BBMgrRBALGE14::Calculate_ECC(data.data(), spare.data());
  EXPECT_EQ(Bytes(spare.begin() + 6, spare.end()),
            (Bytes{0x56, 0x05, 0xC9, 0x71, 0x3F, 0x71, 0x03, 0x6B, 0x1D, 0x14}));
  EXPECT_EQ(BBMgrRBALGE14::gf_mult(0x200, 2), 9u);
  EXPECT_EQ(BBMgrRBALGE14::SwapEndian(0x8192A5A6), 0xA6A59281u);
}

}  // namespace
