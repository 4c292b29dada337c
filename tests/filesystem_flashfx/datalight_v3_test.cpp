// "Datalight FlashFX Pro 3.0" on the scheme bench: the reserved area at the top, the
// replacements of each socket, the two block-map page copies and their delivery.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_Datalight_v3.h"
#include "filesystem_flashfx/flashfx_ref.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 76;
constexpr const char* kFile = "..\\BBMgr_Datalight_v3";
using flashfxref::Bytes;
using flashfxref::kBadReserved;
using flashfxref::kMapBlock;
using flashfxref::Replaces;
using host::FailRecord;
using host::HostCall;
using Entries = std::map<std::uint32_t, std::uint32_t>;

Bytes PageOf(const unsigned char* p, std::uint32_t bytes) { return Bytes(p, p + bytes); }

// Page 0 of map copy `copy` (logical block 1,000 + copy) of socket s.
Bytes MapPage(bench::SchemeBench& b, int copy, int s) {
  ImagePageInfo info{};
  const auto pd = b.Page(1000 + copy, 0, info);
  if (!pd) return {};
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return PageOf(pd->data[s], b.PageBytes());
}

std::uint32_t Entry(const Bytes& page, std::uint32_t k) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | page[32 + 4 * k + i];
  return v;
}

BBMgrDatalight_v3* V3(bench::SchemeBench& b) { return dynamic_cast<BBMgrDatalight_v3*>(b.Scheme()); }

TEST(DatalightV3, WorkedExampleOnThisDevice) {
  bench::SchemeBench b;
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(ose::sim::debug_text().find("BBMgrDatalight_v3"), std::string::npos);  // the ctor prints nothing
  EXPECT_TRUE(b.Logged("Max user data size = 135168000 bytes"));
  EXPECT_EQ(b.Answers().prog_blocks, 1002u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1000u);
  EXPECT_EQ(b.Scheme()->m_blk_bad_max, 24u);
  // The two map blocks join the program selection with one apply.
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}),
            (std::vector<HostCall>{{"BlockSelectSet", {1, 1000, 1}},
                                   {"BlockSelectSet", {1, 1001, 1}},
                                   {"BlockSelectApply", {}}}));
  auto* s = V3(b);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_rba_start, 1000u);
  EXPECT_EQ(s->m_rba_size, 24u);
  EXPECT_EQ(s->m_uba_blocks, 1000u);
  EXPECT_EQ(s->m_last_blk, 1023u);
  EXPECT_FALSE(s->HasSpecialBBmark());
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
  // Before the first power-up the map copies sit at blocks 0 and 1.
  EXPECT_EQ(b.Translate(1000), (bench::PhysBlocks{0, 0, 0, 0}));

  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  const Entries map = {{0, kMapBlock}, {1, kMapBlock}};
  for (int dut = 0; dut < 4; ++dut) {
    SCOPED_TRACE(dut);
    const Bytes c0 = MapPage(b, 0, dut), c1 = MapPage(b, 1, dut);
    EXPECT_EQ(c0, flashfxref::Page(0, map));
    EXPECT_EQ(c1, flashfxref::Page(1, map));
    for (std::uint32_t k = 0; k < c0.size(); ++k)
      if (k != 14 && k != 15) {
        ASSERT_EQ(c0[k], c1[k]) << k;
      }
  }
  EXPECT_EQ(b.Translate(1000), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
  EXPECT_EQ(b.Translate(1001), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
  EXPECT_EQ(b.Translate(999), (bench::PhysBlocks{999, 999, 999, 999}));

  // Pages 1 to 63 of a map block: one 0xFF buffer for all sockets, spare included.
  ImagePageInfo none{};
  for (std::uint32_t page : {1u, 2u, 63u}) {
    for (std::uint32_t blk : {1000u, 1001u}) {
      const auto pd = b.Page(blk, page, none);
      ASSERT_TRUE(pd);
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
      for (int d = 1; d < 4; ++d) EXPECT_EQ(pd->data[d], pd->data[0]);
      EXPECT_EQ(PageOf(pd->data[0], b.PageBytes()), Bytes(b.PageBytes(), 0xFF));
    }
  }
  // User blocks come from the image, one buffer for all sockets.
  bench::Window w = b.MakeWindow(998, 2);
  const auto user = b.Page(999, 5, w.info);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(user->data[3], w.bytes.data() + std::size_t{69} * b.PageBytes());
  // Every page is sent with its spare, map blocks included.
  EXPECT_EQ(b.Scheme()->NumWordsProgPerPageGet(5, 0), 2112u);
  EXPECT_EQ(b.Scheme()->NumWordsProgPerPageGet(1001, 0), 2112u);
  EXPECT_EQ(b.Scheme()->NumWordsReadPerPageGet(5, 0), 2112u);

  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(), "BBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

// Bad blocks per socket and the map entries and translations they give.
TEST(DatalightV3, ReplacementsPerSocket) {
  struct Case {
    const char* name;
    bench::SocketBadBlocks bad;
    int dut;                                        // socket index whose map is checked
    Entries entries;                                // its map
    std::vector<std::pair<std::uint32_t, bench::PhysBlocks>> translations;
    std::vector<std::string> log;                   // lines of BlockMapGenerate
  };
  const Case cases[] = {
      {"no bad blocks", {}, 0, {{0, kMapBlock}, {1, kMapBlock}}, {{1000, {1022, 1022, 1022, 1022}}}, {}},
      {"5 and 9 on DUT 2",
       {{{}, {5, 9}, {}, {}}},
       1,
       {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(5)}, {3, Replaces(9)}},
       {{5, {5, 1021, 5, 5}}, {9, {9, 1020, 9, 9}}, {6, {6, 6, 6, 6}}, {1001, {1023, 1023, 1023, 1023}}},
       {}},
      {"last block bad",
       {{{1023}, {}, {}, {}}},
       0,
       {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}},
       {{1000, {1021, 1022, 1022, 1022}}, {1001, {1022, 1023, 1023, 1023}}},
       {"RBA area bad blocks - Skt:0 Index:0"}},
      {"bad reserved block between free ones",
       {{{}, {}, {5, 9, 1021}, {}}},
       2,
       {{0, kMapBlock}, {1, kMapBlock}, {2, kBadReserved}, {3, Replaces(5)}, {4, Replaces(9)}},
       {{5, {5, 5, 1020, 5}}, {9, {9, 9, 1019, 9}}},
       {"RBA area bad blocks - Skt:2 Index:2"}},
      {"bad reserved blocks at both ends and the map's first pair",
       {{{}, {}, {}, {3, 1000, 1022, 1023}}},
       3,
       {{0, kBadReserved}, {1, kBadReserved}, {2, kMapBlock}, {3, kMapBlock}, {4, Replaces(3)}, {23, kBadReserved}},
       {{3, {3, 3, 3, 1019}}, {1000, {1022, 1022, 1022, 1020}}, {1001, {1023, 1023, 1023, 1021}}},
       {"RBA area bad blocks - Skt:3 Index:0", "RBA area bad blocks - Skt:3 Index:1",
        "RBA area bad blocks - Skt:3 Index:17"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ(MapPage(b, 0, c.dut), flashfxref::Page(0, c.entries));
    EXPECT_EQ(MapPage(b, 1, c.dut), flashfxref::Page(1, c.entries));
    for (const auto& [logical, phys] : c.translations) EXPECT_EQ(b.Translate(logical), phys) << logical;
    std::vector<std::string> rba;
    for (const std::string& l : b.Log())
      if (l.rfind("RBA area", 0) == 0) rba.push_back(l);
    EXPECT_EQ(rba, c.log);
  }
}

TEST(DatalightV3, NextPowerUpRebuildsFromScratch) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{5, 1023}, {}, {}, {}}}));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{1020, 5, 5, 5}));
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 5, 5, 5}));
  EXPECT_EQ(b.Translate(1000), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
  EXPECT_EQ(MapPage(b, 0, 0), flashfxref::Page(0, {{0, kMapBlock}, {1, kMapBlock}}));
}

std::vector<std::uint32_t> Blocks(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> v(count);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// R - 2 listed blocks fit; R - 1 main-area bad blocks fail the socket, and the walk then runs
// out of reserved blocks.
TEST(DatalightV3, ReserveLimits) {
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, Blocks(10, 22)}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ(b.Translate(31), (bench::PhysBlocks{31, 31, 31, 1000}));
    EXPECT_EQ(Entry(MapPage(b, 0, 3), 23), Replaces(31));
  }
  {
    // 20 in the main area and 2 in the reserve: 22 listed.
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    std::vector<std::uint32_t> bad = Blocks(10, 20);
    bad.push_back(1010);
    bad.push_back(1011);
    ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ(b.Translate(29), (bench::PhysBlocks{1000, 29, 29, 29}));
  }
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    b.ClearLog();
    EXPECT_FALSE(b.PowerUp({{{}, {}, {}, Blocks(10, 23)}}));
    EXPECT_EQ(b.Log().back(), "Reserved block array too small, need:23 blocks on DUT4 \n");
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "BlockMapGenerate found too many blocks!\n");
    EXPECT_EQ(b.Error()->file, kFile);
  }
  {
    // The host's stop answer: the pages are built, and the power-up ends with the algorithm's
    // error.
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    b.Host().SetFailPolicy(host::FailPolicy::Stop);
    EXPECT_FALSE(b.PowerUp({{Blocks(1001, 23), {}, {}, {}}}));
    EXPECT_TRUE(b.Logged("Reserved block array too small, need:23 blocks on DUT1 \n"));
    EXPECT_TRUE(b.StopAsked());
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
  }
}

// 512-byte pages hold 120 entries: a device of 5,120 blocks has R = 120, and 119 listed
// blocks are too many for the page as well as for the reserve; both lines come before the
// walk runs out of reserved blocks.
TEST(DatalightV3, MapTableLimitOfSmallPages) {
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = 5120;
  g.page_size = 512;
  g.spare_size = 16;
  g.pages_per_blk = 32;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(V3(b)->m_rba_size, 120u);
  b.ClearLog();
  EXPECT_FALSE(b.PowerUp({{Blocks(10, 119), {}, {}, {}}}));
  const std::vector<std::string> tail(b.Log().end() - 2, b.Log().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Reserved block array too small, need:119 blocks on DUT1 \n",
                                            "Map table is too small for 119 blocks on DUT1 \n"}));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}, {AlgorithmTypes::READ, 0x1, 0, 1}}));
  EXPECT_EQ(b.ErrorMessage(), "BlockMapGenerate found too many blocks!\n");
}

// Without two adjacent free reserved blocks the copies go to the top two blocks: one of them
// bad, or (with only two reserved blocks) taken by a replacement. The socket is failed.
TEST(DatalightV3, NoFreePairForTheMapFailsTheSocket) {
  {
    std::vector<std::uint32_t> alternate;  // entries 1, 3, .., 21 bad: no pair below entry 22
    for (std::uint32_t k = 1; k <= 21; k += 2) alternate.insert(alternate.begin(), 1023 - k);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, alternate, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("No two free reserved blocks for the block map on DUT2 \n"));
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    EXPECT_EQ(b.Translate(1000), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
    EXPECT_EQ(Entry(MapPage(b, 0, 1), 0), 0xFFFFFFFFu);
    EXPECT_EQ(Entry(MapPage(b, 0, 1), 1), kBadReserved);
  }
  // 100 blocks: R = 2, the pair search has no room and the map entries stay free.
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = 100;
  for (const bool user_bad : {false, true}) {
    SCOPED_TRACE(user_bad);
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{user_bad ? std::vector<std::uint32_t>{5} : std::vector<std::uint32_t>{}, {}, {}, {}}}));
    EXPECT_EQ(b.Translate(98), (bench::PhysBlocks{98, 98, 98, 98}));
    if (!user_bad) {
      EXPECT_TRUE(b.Fails().empty());
      continue;
    }
    EXPECT_TRUE(b.Logged("Reserved block array too small, need:1 blocks on DUT1 \n"));
    EXPECT_TRUE(b.Logged("No two free reserved blocks for the block map on DUT1 \n"));
    EXPECT_EQ(b.Fails().size(), 2u);
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{99, 5, 5, 5}));
  }
}

TEST(DatalightV3, BlockSizeCodes) {
  struct Case {
    std::uint32_t pages, page_size;
    std::uint8_t width;
    Bytes stored;  // bytes 12-13 of the page as sent
  };
  const Case cases[] = {
      {8, 2048, 8, {0x00, 0x40}},     // 16 KiB: the size itself, 16,384
      {16, 2048, 8, {0x0F, 0x80}},    // 32 KiB: 15
      {32, 2048, 8, {0x10, 0x00}},    // 16
      {64, 2048, 8, {0x11, 0x80}},    // 17
      {128, 2048, 8, {0x12, 0x80}},   // 18
      {256, 2048, 8, {0x13, 0x00}},   // 19
      {512, 2048, 8, {0x14, 0x80}},   // 20
      {1024, 2048, 8, {0x15, 0x00}},  // 2 MiB: 21
      {64, 1024, 16, {0x80, 0x11}},   // 1,024 words of 2 bytes: 17, bytes exchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    bench::SchemeGeometry g;
    g.pages_per_blk = c.pages;
    g.page_size = c.page_size;
    g.spare_size = c.width == 16 ? 32 : 64;
    g.data_width = c.width;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    const Bytes page = MapPage(b, 0, 0);
    ASSERT_EQ(page.size(), 2112u);
    EXPECT_EQ(Bytes(page.begin() + 12, page.begin() + 14), c.stored);
    EXPECT_EQ(Bytes(page.begin() + 20, page.begin() + 22), c.stored);
  }
}

// A 16-bit bus: the same page with the bytes of every 16-bit unit exchanged, and the
// special-mark table for the spare words.
TEST(DatalightV3, SixteenBitBus) {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Max user data size = 135168000 bytes"));
  auto* s = V3(b);
  EXPECT_TRUE(s->HasSpecialBBmark());
  const unsigned short* marks = s->GetSpecialBBmark();
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(std::vector<unsigned short>(marks, marks + 9), (std::vector<unsigned short>{3, 0, 3, 0, 0, 0, 15, 0, 0}));

  ASSERT_TRUE(b.PowerUp({{{}, {5, 9}, {}, {}}}));
  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy);
    const Bytes want8 = flashfxref::Page(copy, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(5)}, {3, Replaces(9)}});
    Bytes want(want8.size());
    for (std::size_t k = 0; k < want.size(); k += 2) {
      want[k] = want8[k + 1];
      want[k + 1] = want8[k];
    }
    const Bytes got = MapPage(b, copy, 1);
    EXPECT_EQ(got, want);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 12),
              (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7, 0x03, 0xE8, 0x80, 0x00}));
    EXPECT_EQ(Bytes(got.begin() + 40, got.begin() + 44), (Bytes{0x00, 0x05, 0x80, 0x00}));  // 0x80000005
  }
  EXPECT_EQ(b.Translate(9), (bench::PhysBlocks{9, 1020, 9, 9}));
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);  // the table went back to the host
}

TEST(DatalightV3, InsertParityBit) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  auto* s = V3(b);
  unsigned short v16 = 0;
  std::uint32_t v32 = 0xFFFFFFFF;
  ASSERT_TRUE(b.Run([&] {
    s->InsertParityBit(v16, 1, 0);
    s->InsertParityBit(v32, 1, 31);
  }));
  EXPECT_EQ(v16, 0x0001);        // no other bit set: odd parity needs the bit
  EXPECT_EQ(v32, 0x7FFFFFFFu);   // 31 other bits: already odd, the bit cleared
  ASSERT_TRUE(b.Run([&] {
    s->InsertParityBit(v16, 0, 0);
    s->InsertParityBit(v32, 0, 31);
  }));
  EXPECT_EQ(v16, 0x0000);
  EXPECT_EQ(v32, 0xFFFFFFFFu);
  unsigned short w16 = 0x8000;  // bit 15 counted for another position
  ASSERT_TRUE(b.Run([&] { s->InsertParityBit(w16, 1, 3); }));
  EXPECT_EQ(w16, 0x8000);

  for (int pos : {-1, 16}) {
    SCOPED_TRACE(pos);
    EXPECT_FALSE(b.Run([&] { s->InsertParityBit(v16, 1, pos); }));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "parity bit location invalid");
    EXPECT_EQ(b.Error()->file, kFile);
  }
  EXPECT_TRUE(b.Run([&] { s->InsertParityBit(v32, 1, 16); }));
  for (int pos : {-1, 32}) {
    EXPECT_FALSE(b.Run([&] { s->InsertParityBit(v32, 1, pos); }));
    EXPECT_EQ(b.ErrorMessage(), "parity bit location invalid");
  }
}

TEST(DatalightV3, RangeChecks) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  ImagePageInfo none{};
  EXPECT_FALSE(b.Page(1002, 0, none));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: bmp_copy<2 && bmp_copy>=0");
  EXPECT_EQ(b.Error()->file, kFile);
  EXPECT_FALSE(b.Translate(1002));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.ErrorMessage(), "Logical block 1002 beyond the 1002 programmable blocks");
  EXPECT_TRUE(b.Translate(1001));
}

TEST(DatalightV3, SettingErrors) {
  struct Case {
    std::uint32_t dev_blocks, img_blocks, page_size, spare_size;
    std::string message;  // empty: builds
  };
  const Case cases[] = {
      {1024, 1025, 2048, 64, "Image blks exceed device blks"},
      // R > E: 512-byte pages hold 120 entries, 5,163 blocks reserve 121.
      {5120, 5120, 512, 16, ""},
      {5163, 5163, 512, 16, "Reserved area of 121 blocks does not fit the block map of 120 entries or the two map blocks"},
      // R < 2 below 86 blocks.
      {86, 86, 2048, 64, ""},
      {85, 85, 2048, 64, "Reserved area of 1 blocks does not fit the block map of 504 entries or the two map blocks"},
      // An image smaller than the reserve.
      {1024, 24, 2048, 64, ""},
      {1024, 23, 2048, 64, "Image of 23 blocks is smaller than the reserved area of 24 blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bench::SchemeGeometry g;
    g.dev_blocks = c.dev_blocks;
    g.img_blocks = c.img_blocks;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    bench::SchemeBench b(g);
    EXPECT_EQ(b.Build(kId), c.message.empty()) << b.ErrorMessage();
    if (c.message.empty()) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, kFile);
  }
  // An image of exactly the reserve: no user blocks, the map copies at logical 0 and 1.
  bench::SchemeGeometry g;
  g.img_blocks = 24;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  EXPECT_TRUE(b.Logged("Max user data size = 0 bytes"));
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(b.Translate(0), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
  EXPECT_EQ(b.Translate(1), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
}

TEST(DatalightV3, NoHostMemory) {
  {
    // The map of one generation pass.
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    b.Host().RefuseAllocs(0);
    EXPECT_FALSE(b.PowerUp({}));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
    EXPECT_EQ(b.Error()->file, kFile);
  }
  {
    // The special-mark table of a 16-bit bus.
    bench::SchemeGeometry g;
    g.page_size = 1024;
    g.spare_size = 32;
    g.data_width = 16;
    bench::SchemeBench b(g);
    b.Host().RefuseAllocs(0);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
  }
}

TEST(DatalightV3, DclEccGenerate) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  auto* s = V3(b);
  std::vector<unsigned char> sector(512, 0xFF);
  EXPECT_EQ(s->DclEccGenerate(sector.data(), 512), 0xFFFFFFFFu);
  std::fill(sector.begin(), sector.end(), 0);
  EXPECT_EQ(s->DclEccGenerate(sector.data(), 512), 0xFFFFFFFFu);
  std::memcpy(sector.data(), "abc", 3);
  EXPECT_EQ(s->DclEccGenerate(sector.data(), 512), 0xFFFFFF30u);
}

}  // namespace
