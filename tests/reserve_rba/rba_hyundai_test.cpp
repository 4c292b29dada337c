// "HYUNDAI": the reserve of 20 blocks per 1,024 below the two table blocks at the device's end,
// the walk from dev - 3 down to m_usRBAStart, the compact 16-bit table page with the inverted
// Hamming code in its spare image, and the device sizes the layout takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_HyundaiTelecom.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "rba_util.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 218;
using rba::Bytes;

bench::SchemeGeometry Geometry(std::uint32_t dev_blocks = 1024, std::uint32_t blk_bad_max = 20) {
  bench::SchemeGeometry g;
  g.dev_blocks = dev_blocks;
  g.img_blocks = dev_blocks;
  g.blk_bad_max = blk_bad_max;
  return g;
}

// The code of 512 bytes from the parities' definition: NOT (LP7..LP0), NOT (LP15..LP8),
// NOT (CP5..CP0 LP17 LP16).
Bytes ReferenceEcc(const unsigned char* data) {
  const ecc_test::HammingParity p = ecc_test::HammingReference(data, 9);
  unsigned b0 = 0, b1 = 0, b2 = 0;
  for (int k = 0; k < 8; ++k) {
    b0 |= static_cast<unsigned>(p.lp[static_cast<std::size_t>(k)]) << k;
    b1 |= static_cast<unsigned>(p.lp[static_cast<std::size_t>(8 + k)]) << k;
  }
  b2 = p.lp[16] | (p.lp[17] << 1);
  for (int m = 0; m < 6; ++m) b2 |= static_cast<unsigned>(p.cp[m]) << (2 + m);
  return {static_cast<std::uint8_t>(~b0), static_cast<std::uint8_t>(~b1), static_cast<std::uint8_t>(~b2)};
}

// The table page: 81 7E, the count, the entries (bad, replacement), FF FF FF FF up to `listed`
// entries, 0xFF to the main area's end; the spare image with the code of bytes 0..511.
void ExpectTablePage(const unsigned char* page, std::uint32_t count,
                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries, std::uint32_t listed) {
  ASSERT_NE(page, nullptr);
  Bytes main = {0x81, 0x7E, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
  for (const auto& [bad, rep] : entries) {
    for (std::uint32_t v : {bad, rep}) {
      main.push_back(static_cast<std::uint8_t>(v));
      main.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  main.resize(4 + 4 * listed, 0xFF);
  main.resize(2048, 0xFF);
  EXPECT_EQ(Bytes(page, page + 2048), main);
  Bytes spare(64, 0xFF);
  const Bytes ecc = ReferenceEcc(page);
  std::copy(ecc.begin(), ecc.end(), spare.begin() + 6);
  EXPECT_EQ(Bytes(page + 2048, page + 2112), spare);
}

const unsigned char* TablePage(bench::SchemeBench& b, std::uint32_t block, int s) {
  bench::Window w = b.MakeWindow(block, 1);
  const auto pd = b.Page(block, 0, w.info);
  if (!pd || pd->mode != BadBlockMgr::DATA_MODE_PER_DUT) return nullptr;
  return pd->data[static_cast<std::size_t>(s)];
}

TEST(Hyundai, NoBadBlocks) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Device Total Blocks=1024, Reserved Area Blocks = 20"));
  EXPECT_TRUE(b.Logged("User Block Start=0"));
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  for (std::uint32_t blk : {0u, 1001u, 1022u, 1023u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk = 1002; blk < 1022; ++blk) ASSERT_FALSE(b.Host().BlockSelected(1, blk)) << blk;

  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_TRUE(b.Fails().empty());
  for (std::uint32_t m : {0u, 7u, 1001u, 1022u, 1023u}) EXPECT_EQ(b.Translate(m), (bench::PhysBlocks{m, m, m, m}));
  for (std::uint32_t blk : {1022u, 1023u}) {
    SCOPED_TRACE(blk);
    bench::Window w = b.MakeWindow(blk, 1);
    const auto pd = b.Page(blk, 0, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
      for (int t = 0; t < s; ++t) EXPECT_NE(pd->data[static_cast<std::size_t>(s)], pd->data[static_cast<std::size_t>(t)]);
      ExpectTablePage(pd->data[static_cast<std::size_t>(s)], 0, {}, 0);
    }
    // The other pages are the image's.
    const auto p1 = b.Page(blk, 1, w.info);
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(p1->data[0], w.bytes.data() + b.PageBytes());
  }
}

TEST(Hyundai, ReplacementsAndEntries) {
  struct Case {
    std::vector<std::uint32_t> bad;  // on DUT 2
    std::uint32_t logical, phys;     // a translation
    std::uint32_t count;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  };
  std::vector<std::uint32_t> reserve_full;  // 5, then 1,003 to 1,021
  reserve_full.push_back(5);
  for (std::uint32_t blk = 1003; blk <= 1021; ++blk) reserve_full.push_back(blk);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reserve_full_entries = {{5, 1002}};
  for (std::uint32_t blk = 1003; blk <= 1021; ++blk) reserve_full_entries.push_back({blk, 0});
  const Case cases[] = {
      // 1,021 is passed over and counted; the reserved block gets no replacement.
      {{7, 1021}, 7, 1020, 2, {{7, 1020}, {1021, 0}}},
      {{7, 9}, 9, 1020, 2, {{7, 1021}, {9, 1020}}},
      // Block 1,002 is handed out when the lowering reaches it.
      {reserve_full, 5, 1002, 20, reserve_full_entries},
      // The block m_usRBAStart itself takes a replacement (it is not programmed).
      {{1002}, 1002, 1021, 1, {{1002, 1021}}},
      // The table blocks are listed but hold no entry.
      {{6, 1023}, 6, 1021, 1, {{6, 1021}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bad));
    bench::SchemeBench b(Geometry());
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, c.bad, {}, {}}}));
    EXPECT_EQ(b.Translate(c.logical), (bench::PhysBlocks{c.logical, c.phys, c.logical, c.logical}));
    ExpectTablePage(TablePage(b, 1022, 1), c.count, c.entries, static_cast<std::uint32_t>(c.bad.size()));
    ExpectTablePage(TablePage(b, 1023, 1), c.count, c.entries, static_cast<std::uint32_t>(c.bad.size()));
    ExpectTablePage(TablePage(b, 1022, 0), 0, {}, 0);
  }
}

TEST(Hyundai, KnownTableBytes) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{7, 1021}, {}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  const unsigned char* page = TablePage(b, 1022, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(page, page + 16), (Bytes{0x81, 0x7E, 0x02, 0x00, 0x07, 0x00, 0xFC, 0x03, 0xFD, 0x03, 0x00, 0x00,
                                           0xFF, 0xFF, 0xFF, 0xFF}));
  Bytes ecc(3);
  Bytes head(page, page + 512);
  BBMgrHYUNDAI::Calculate_ECC(head.data(), ecc.data());
  EXPECT_EQ(Bytes(page + 2054, page + 2057), ecc);
}

TEST(Hyundai, BadTableBlockStaysMapped) {
  for (std::uint32_t blk : {1022u, 1023u}) {
    SCOPED_TRACE(blk);
    bench::SchemeBench b(Geometry());
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {blk}, {}}}));
    EXPECT_TRUE(b.Logged("BBT block " + std::to_string(blk) + " is bad on DUT2 \n"));
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    EXPECT_EQ(b.Translate(blk), (bench::PhysBlocks{blk, blk, blk, blk}));
    ExpectTablePage(TablePage(b, 1022, 2), 0, {}, 1);
  }
}

// At most R - 1 replacements: with 20 listed image blocks the last one has none, and the socket
// fails instead of programming it into its bad block.
TEST(Hyundai, UnreplacedImageBlockFailsTheSocket) {
  bench::SchemeBench b(Geometry());
  ASSERT_TRUE(b.Build(kId));
  std::vector<std::uint32_t> bad;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (std::uint32_t k = 0; k < 20; ++k) {
    bad.push_back(100 + 10 * k);
    entries.push_back({100 + 10 * k, k < 19 ? 1021 - k : 0});
  }
  ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Bad block 290 has no replacement block on DUT4 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
  EXPECT_EQ(b.Translate(280)->at(0), 1003u);
  ExpectTablePage(TablePage(b, 1022, 0), 19, entries, 20);
}

TEST(Hyundai, LargerDevices) {
  struct Case {
    std::uint32_t dev_blocks, reserve, rba_start;
  };
  for (const Case& c : {Case{2048, 40, 2006}, Case{4096, 80, 4014}}) {
    SCOPED_TRACE(c.dev_blocks);
    bench::SchemeBench b(Geometry(c.dev_blocks, 100));
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Device Total Blocks=" + std::to_string(c.dev_blocks) +
                         ", Reserved Area Blocks = " + std::to_string(c.reserve)));
    EXPECT_EQ(b.Scheme()->m_blk_bad_max, c.reserve);
    EXPECT_EQ(b.Answers().prog_blocks, c.dev_blocks);
    EXPECT_TRUE(b.Host().BlockSelected(1, c.rba_start - 1));
    for (std::uint32_t blk = c.rba_start; blk < c.dev_blocks - 2; ++blk)
      ASSERT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
    const std::uint32_t table = c.dev_blocks - 2;
    EXPECT_TRUE(b.Host().BlockSelected(1, table));
    EXPECT_TRUE(b.Host().BlockSelected(1, table + 1));
    ASSERT_TRUE(b.PowerUp({{{7}, {}, {}, {table}}}));
    EXPECT_EQ(b.Translate(7), (bench::PhysBlocks{table - 1, 7, 7, 7}));
    EXPECT_EQ(b.Translate(table), (bench::PhysBlocks{table, table, table, table}));
    EXPECT_EQ(b.Translate(table + 1), (bench::PhysBlocks{table + 1, table + 1, table + 1, table + 1}));
    EXPECT_TRUE(b.Logged("BBT block " + std::to_string(table) + " is bad on DUT1 \n"));
    ExpectTablePage(TablePage(b, table, 0), 1, {{7, table - 1}}, 1);
  }
}

TEST(Hyundai, InitializeChecks) {
  struct Case {
    std::uint32_t dev_blocks, img_blocks, page_size, spare_size;
    std::uint8_t width;
    std::string message;
    std::uint32_t line;  // 0: any
  };
  const Case cases[] = {
      {1024, 1025, 2048, 64, 8, "Image blks exceed device blks", 256},
      {1000, 1000, 2048, 64, 8, "Device of 1000 blocks not supported (1024, 2048 or 4096 blocks)", 0},
      {3072, 3072, 2048, 64, 8, "Device of 3072 blocks not supported (1024, 2048 or 4096 blocks)", 0},
      {1, 1, 2048, 64, 8, "Device of 1 blocks not supported (1024, 2048 or 4096 blocks)", 0},
      {1024, 1024, 512, 16, 8, "Page of 512 main and 16 spare bytes too small for the table page (512 and 64 bytes)",
       0},
      {1024, 1024, 256, 64, 8, "Page of 256 main and 64 spare bytes too small for the table page (512 and 64 bytes)",
       0},
      {1024, 1024, 1024, 32, 16, "", 0},
      {1024, 1024, 4096, 128, 8, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bench::SchemeGeometry g = Geometry(c.dev_blocks);
    g.img_blocks = c.img_blocks;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    g.data_width = c.width;
    bench::SchemeBench b(g);
    EXPECT_EQ(b.Build(kId), c.message.empty()) << b.ErrorMessage();
    if (c.message.empty()) {
      ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
      EXPECT_TRUE(b.Fails().empty());
      EXPECT_EQ(b.Translate(3)->at(0), 1021u);
      continue;
    }
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_HyundaiTelecom");
    if (c.line != 0) {
      EXPECT_EQ(b.Error()->line, c.line);
    }
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

TEST(Hyundai, NoHostMemory) {
  bench::SchemeBench b(Geometry());
  b.Host().RefuseAllocs(3);
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful for the table page of DUT3 (2112 bytes).");
}

TEST(Hyundai, EccAndByteOrderMembers) {
  struct Case {
    std::vector<std::pair<std::size_t, std::uint8_t>> set;
    std::uint8_t fill;
    Bytes ecc;
  };
  const Case cases[] = {
      {{}, 0x00, {0xFF, 0xFF, 0xFF}},
      {{}, 0xFF, {0xFF, 0xFF, 0xFF}},
      {{{0, 0x01}}, 0x00, {0xAA, 0xAA, 0xAA}},
      {{{1, 0x01}}, 0x00, {0xA9, 0xAA, 0xAA}},
      {{{511, 0x80}, {77, 0x24}}, 0x00, {}},
  };
  for (const Case& c : cases) {
    Bytes data(512, c.fill);
    for (const auto& [at, v] : c.set) data[at] = v;
    Bytes ecc(3);
    BBMgrHYUNDAI::Calculate_ECC(data.data(), ecc.data());
    EXPECT_EQ(ecc, ReferenceEcc(data.data()));
    if (!c.ecc.empty()) {
      EXPECT_EQ(ecc, c.ecc);
    }
  }
  EXPECT_EQ(BBMgrHYUNDAI::SwapEndian(std::uint16_t{0x817E}), 0x7E81u);
  EXPECT_EQ(BBMgrHYUNDAI::SwapEndian1(0x01020304u), 0x04030201u);
}

}  // namespace
