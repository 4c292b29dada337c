// "Skip with DPS" (84): the top four logical blocks on the highest good blocks, the DPS page
// rewritten per socket (block number, bad-block count, the increasing run of entries, the last
// entry, the sector ECC over 16-bit words), the special mark map and the scheme's limits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/skip/BBMgr_Skip_DPS.h"
#include "ecc/ecc_decoders.h"
#include "skip_ecc/skip_ecc_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using skipecc::Bytes;
using skipecc::BytesAt;
using skipecc::Le32;
using skipecc::PutLe32;
using DPS = BBMgr_Skip_DPS;

constexpr std::uint32_t kId = 84;
constexpr std::uint32_t kPage = 2112;

// The sector code from its definition: data bit j of 16-bit word i (value byte 2i + 256 byte
// 2i+1) has the 12-bit address i | j << 8; bit 2k+1 of the code is the parity of the bits whose
// address has bit k set, bit 2k of those with it clear; the result is inverted.
std::uint32_t WordCode(const unsigned char* d) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t w = d[2 * i] | std::uint32_t{d[2 * i + 1]} << 8;
    for (std::uint32_t j = 0; j < 16; ++j) {
      if (((w >> j) & 1) == 0) continue;
      const std::uint32_t addr = i | j << 8;
      for (int k = 0; k < 12; ++k) v ^= 1u << (2 * k + ((addr >> k) & 1));
    }
  }
  return v ^ 0xFFFFFFu;
}

// Page offset of DPS entry i's block word, as the target's layout places it.
std::uint32_t EntryOffset(std::uint32_t i) { return i <= 8 ? 0x68 + 0x30 * i : 0x78 + 0x30 * i; }

TEST(DpsEcc, KnownAnswersAndTheWordDefinition) {
  Bytes one(512, 0), top(512, 0);
  one[1] = 0x01;
  top[511] = 0x80;
  EXPECT_EQ(DPS::make_ecc_256word(Bytes(512, 0).data()), 0xFFFFFFu);
  EXPECT_EQ(DPS::make_ecc_256word(one.data()), 0x6AAAAAu);  // stored AA AA 6A
  EXPECT_EQ(DPS::make_ecc_256word(top.data()), 0x555555u);  // stored 55 55 55
  std::mt19937 rng(84);
  for (int round = 0; round < 16; ++round) {
    const Bytes d = ecc_test::RandomBytes(512, rng);
    EXPECT_EQ(DPS::make_ecc_256word(d.data()), WordCode(d.data()));
  }
}

TEST(DpsScheme, TopBlocksOnTheHighestGoodBlocks) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;  // on DUT 1
    std::vector<std::pair<std::uint32_t, std::uint32_t>> logical_phys;
  };
  const Case cases[] = {
      {"no bad blocks", {}, {{999, 999}, {1000, 1020}, {1001, 1021}, {1002, 1022}, {1003, 1023}}},
      {"last block bad", {1023}, {{1003, 1022}, {1002, 1021}, {1001, 1020}, {1000, 1019}}},
      {"two top blocks bad", {1021, 1023}, {{1003, 1022}, {1002, 1020}, {1001, 1019}, {1000, 1018}}},
      {"skip below", {3, 500}, {{2, 2}, {3, 4}, {498, 499}, {499, 501}, {1000, 1020}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {}}}));
    for (const auto& [l, p] : c.logical_phys) {
      const auto phys = b.Translate(l);
      ASSERT_TRUE(phys.has_value()) << l;
      EXPECT_EQ((*phys)[0], p) << l;
      EXPECT_EQ((*phys)[1], l < 1000 ? l : l + 20) << l;
    }
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1000u);
  }
}

TEST(DpsScheme, ImageOfFewerThanFourBlocks) {
  SchemeGeometry g;
  g.img_blocks = 2;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 0u);
  EXPECT_EQ(b.Translate(0), (PhysBlocks{1022, 1022, 1022, 1022}));
  EXPECT_EQ(b.Translate(1), (PhysBlocks{1023, 1023, 1023, 1023}));
  EXPECT_FALSE(b.Translate(2).has_value());  // past the programmed range
  EXPECT_EQ(b.ErrorCode(), 40u);
}

// A window over the top four logical blocks whose page 0 of block 1,000 holds a DPS page.
bench::Window DpsWindow(SchemeBench& b, const std::vector<std::uint32_t>& entries, std::uint32_t block_word) {
  bench::Window w = b.MakeWindow(1000, 4);
  unsigned char* p = w.bytes.data();
  PutLe32(p, 0x34, block_word);
  for (std::uint32_t i = 0; i < 16; ++i) PutLe32(p, EntryOffset(i), i < entries.size() ? entries[i] : 0);
  return w;
}

TEST(DpsScheme, PageZeroOfTheTopBlocksIsRewrittenPerSocket) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {3, 10}, {1022, 1023}, {}}}));
  const std::vector<std::uint32_t> entries = {2, 8, 12, 0, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 1023};
  bench::Window w = DpsWindow(b, entries, 5);
  const Bytes image = w.bytes;
  for (std::uint32_t blk = 1000; blk < 1004; ++blk) {
    SCOPED_TRACE(blk);
    const auto page = b.Page(blk, 0, w.info);
    ASSERT_TRUE(page.has_value()) << b.ErrorMessage();
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const unsigned char* src = image.data() + (blk - 1000) * 64 * kPage;
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const unsigned char* p = page->data[k];
      ASSERT_NE(p, nullptr);
      const std::uint32_t bad = k == 1 || k == 2 ? 2 : 0;
      for (std::uint32_t s = 0; s < 4; ++s) {
        const std::uint32_t ecc = WordCode(p + 528 * s);
        EXPECT_EQ(BytesAt(p + 528 * s + 518, 3),
                  (Bytes{static_cast<std::uint8_t>(ecc), static_cast<std::uint8_t>(ecc >> 8),
                         static_cast<std::uint8_t>(ecc >> 16)}));
      }
      EXPECT_EQ(Le32(p, 0x44), bad);
      if (blk != 1000) continue;  // pattern pages: the fields above are what every page gets
      // The whole page: DUT 2 moves 5 to 6, and its run 2, 8, 12 becomes 2, 9, 14 (the fourth
      // entry ends the run); DUT 3 moves entry 15 below its two bad top blocks.
      Bytes want(src, src + kPage);
      std::vector<std::uint32_t> e = entries;
      if (k == 1) e[1] = 9, e[2] = 14;
      if (k == 2) e[15] = 1021;
      PutLe32(want.data(), 0x34, k == 1 ? 6 : 5);
      PutLe32(want.data(), 0x44, bad);
      for (std::uint32_t i = 0; i < 16; ++i) PutLe32(want.data(), EntryOffset(i), e[i]);
      for (std::uint32_t s = 0; s < 4; ++s) {
        const std::uint32_t ecc = WordCode(want.data() + 528 * s);
        for (int n = 0; n < 3; ++n) want[528 * s + 518 + n] = static_cast<std::uint8_t>(ecc >> (8 * n));
      }
      EXPECT_EQ(BytesAt(p, kPage), want);
    }
  }
  // The host's image is left as it was.
  EXPECT_EQ(w.bytes, image);
}

TEST(DpsScheme, RunOfFourteenIncreasingEntriesLeavesEntryFourteen) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{1}, {}, {}, {}}}));
  std::vector<std::uint32_t> entries;
  for (std::uint32_t i = 0; i < 15; ++i) entries.push_back(10 * (i + 1));
  entries.push_back(900);
  bench::Window w = DpsWindow(b, entries, 0);
  const auto page = b.Page(1000, 0, w.info);
  ASSERT_TRUE(page.has_value());
  const unsigned char* p = page->data[0];
  for (std::uint32_t i = 0; i < 14; ++i) EXPECT_EQ(Le32(p, EntryOffset(i)), entries[i] + 1) << i;
  EXPECT_EQ(Le32(p, EntryOffset(14)), 150u);
  EXPECT_EQ(Le32(p, 0x348), 900u);
  EXPECT_EQ(Le32(p, 0x34), 0u);  // block 1 lies above block 0
}

TEST(DpsScheme, OtherPagesAreTheImage) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
  bench::Window w = b.MakeWindow(999, 5);
  for (const auto& [blk, pg] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1000, 1}, {1003, 63}, {999, 0}}) {
    const auto page = b.Page(blk, pg, w.info);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(page->data[0], w.bytes.data() + ((blk - 999) * 64 + pg) * kPage);
  }
  unsigned char* read = nullptr;
  ASSERT_TRUE(b.Run([&] { b.Scheme()->PageDataGetRead(999, 0, read, w.info); }));
  EXPECT_EQ(read, w.bytes.data());
}

TEST(DpsScheme, MarkMapOnBothBuses) {
  {
    SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    std::vector<unsigned short> want(56, 0);
    want[0] = 3;
    want[53] = 3;
    want[54] = 15;
    EXPECT_EQ(std::vector<unsigned short>(map, map + 56), want);
  }
  SchemeGeometry x16;
  x16.page_size = 1024;
  x16.spare_size = 32;
  x16.data_width = 16;
  SchemeBench b(x16);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  const unsigned short* map = b.Scheme()->GetSpecialBBmark();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 15);
}

TEST(DpsScheme, RefusalsAndBuffers) {
  skipecc::ExpectAllocRefused(kId, 1, 553u, "Allocation of DPS Failed.");  // the map, then no DPS page
  skipecc::ExpectAllocRefused(kId, 0, std::nullopt, "Malloc is not successful.");
  skipecc::ExpectBigPagesRefused(kId, "Skip with DPS needs 2048+64-byte pages (page of 4224 bytes)");
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Host().OutstandingBufs(), 5u);
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {0}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt1"));
  EXPECT_EQ(skipecc::DebugOf([&] { b.Destroy(); }), "BBMgr_Skip_DPS: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
