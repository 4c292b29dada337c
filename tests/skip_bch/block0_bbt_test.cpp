// "Skip With Block0 BBT": the per-socket table pages over block 0 with their BCH-8 parities,
// the translation from block 5, and the sockets that can't take the layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/skip/BBMgr_Skip_With_Block0_BBT.h"
#include "ose/ose_sim.h"
#include "skip_bch/bch_layout_check.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 307;
using Bytes = std::vector<std::uint8_t>;
const Bytes kErasedSectorParity = {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52};

// Table stream byte k of a built page: sector k / 512, past the lead bytes and the parities.
std::uint8_t StreamByte(const unsigned char* page, std::uint32_t k) { return page[12 + (k / 512) * 525 + k % 512]; }

// A window over block 0 only, erased (all FF) unless told otherwise.
bench::Window Block0Window(const bench::SchemeBench& b, bool erased) {
  bench::Window w = b.MakeWindow(0, 1);
  if (erased) std::memset(w.bytes.data(), 0xFF, w.bytes.size());
  return w;
}

TEST(SkipWithBlock0Bbt, TablePageOfASocketWithoutBadBlocks) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = Block0Window(b, false);
  const auto pd = b.Page(0, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const unsigned char* image = w.bytes.data();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const unsigned char* p = pd->data[i];
    ASSERT_NE(p, image);
    EXPECT_EQ(std::memcmp(p, image, 12), 0);  // lead bytes
    for (std::uint32_t k = 0; k < 24; ++k) EXPECT_EQ(StreamByte(p, k), image[12 + k]) << k;
    for (std::uint32_t k = 24; k < 28; ++k) EXPECT_EQ(StreamByte(p, k), 0x00) << k;  // count
    for (std::uint32_t k = 28; k < 28 + 1024; ++k) ASSERT_EQ(StreamByte(p, k), 0xFF) << k;
    // After the map: the image's bytes at the same place.
    for (std::uint32_t k = 1052; k < 2048; ++k)
      ASSERT_EQ(StreamByte(p, k), image[12 + (k / 512) * 525 + k % 512]) << k;
  }
  EXPECT_NE(pd->data[0], pd->data[1]);
}

TEST(SkipWithBlock0Bbt, BadBlocksInTheMapAndCountOfTheirSocketOnly) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{7, 300, 600}, {}, {}, {}}}));
  bench::Window w = Block0Window(b, false);
  const auto pd = b.Page(0, 0, w.info);
  ASSERT_TRUE(pd);
  const unsigned char* p = pd->data[0];
  EXPECT_EQ(Bytes(p + 12 + 24, p + 12 + 28), (Bytes{0x03, 0x00, 0x00, 0x00}));
  EXPECT_EQ(p[47], 0xA5);   // block 7: stream byte 35
  EXPECT_EQ(p[340], 0xA5);  // block 300: stream byte 328
  EXPECT_EQ(p[537 + 116], 0xA5);  // block 600: stream byte 628, sector 1
  int bad = 0;
  for (std::uint32_t k = 28; k < 28 + 1024; ++k) bad += StreamByte(p, k) == 0xA5;
  EXPECT_EQ(bad, 3);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(StreamByte(pd->data[i], 24), 0x00);
    EXPECT_EQ(pd->data[i][47], 0xFF);
    EXPECT_EQ(pd->data[i][340], 0xFF);
  }
}

TEST(SkipWithBlock0Bbt, SectorParities) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {7, 300, 600, 1000}, {}, {}}}));
  // An erased image: sectors 1 to 3 of a socket without bad blocks hold only FF.
  bench::Window w = Block0Window(b, true);
  const auto pd = b.Page(0, 0, w.info);
  ASSERT_TRUE(pd);
  for (std::uint32_t at : {1049u, 1574u, 2099u})
    EXPECT_EQ(Bytes(pd->data[0] + at, pd->data[0] + at + 13), kErasedSectorParity) << at;

  std::mt19937 rng(307);
  const skipbch::BchCode code{13, BCH_POLY_GF13, 8, ecc_test::BitOrder::kLsbFirst};
  for (int i : {0, 1}) {
    const unsigned char* p = pd->data[i];
    // Sector 0 covers the lead bytes too.
    EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, p, 524, p + 524, rng)) << "socket " << i << " sector 0";
    for (std::uint32_t s = 1; s < 4; ++s) {
      const unsigned char* sector = p + 12 + s * 525;
      EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, sector, 512, sector + 512, rng))
          << "socket " << i << " sector " << s;
    }
  }
  // DUT 2's bad blocks 600 and 1000 make its sectors 1 and 2 differ from the erased ones.
  EXPECT_NE(Bytes(pd->data[1] + 1049, pd->data[1] + 1062), kErasedSectorParity);
  EXPECT_NE(Bytes(pd->data[1] + 1574, pd->data[1] + 1587), kErasedSectorParity);
}

TEST(SkipWithBlock0Bbt, OtherPagesAreTheImagePages) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{7}, {}, {}, {}}}));
  bench::Window w = b.MakeWindow(0, 2);
  for (auto [block, page] : {std::pair{0u, 1u}, std::pair{0u, 63u}, std::pair{1u, 0u}}) {
    const auto pd = b.Page(block, page, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(pd->data[0], w.bytes.data() + block * b.BlockBytes() + page * b.PageBytes());
  }
}

TEST(SkipWithBlock0Bbt, TablePagesBeyondTheFirstOnALargerDevice) {
  // 4,096 blocks: map bytes 0..2,019 on page 0, 2,020..4,067 on page 1, the rest on page 2.
  bench::SchemeGeometry g;
  g.dev_blocks = 4096;
  g.img_blocks = 4096;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(dynamic_cast<BBMgr_Skip_With_Block0_BBT*>(b.Scheme())->m_BBTPages, 3u);
  ASSERT_TRUE(b.PowerUp({{{2019, 2020, 4067, 4068, 4095}, {}, {}, {}}}));
  bench::Window w = Block0Window(b, false);
  struct Case {
    std::uint32_t page, stream_byte;
    std::uint8_t value;
  };
  const Case cases[] = {{0, 28 + 2019, 0xA5}, {0, 28 + 2018, 0xFF}, {1, 0, 0xA5}, {1, 2047, 0xA5},
                        {1, 1, 0xFF},         {2, 0, 0xA5},         {2, 27, 0xA5}, {2, 26, 0xFF}};
  for (const Case& c : cases) {
    const auto pd = b.Page(0, c.page, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(StreamByte(pd->data[0], c.stream_byte), c.value) << "page " << c.page << " byte " << c.stream_byte;
  }
  // Past the last map byte on page 2: the image.
  const auto pd = b.Page(0, 2, w.info);
  const unsigned char* image = w.bytes.data() + 2 * b.PageBytes();
  EXPECT_EQ(StreamByte(pd->data[0], 28), image[12 + 28]);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(b.Page(0, 3, w.info)->mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(SkipWithBlock0Bbt, TranslationFromBlockFive) {
  struct Case {
    std::vector<std::uint32_t> bad;
    std::uint32_t logical, phys;
  };
  const Case cases[] = {
      {{}, 0, 0},         {{}, 1, 5},          {{5}, 1, 6},         {{1, 2, 3}, 1, 5},
      {{1, 2, 3}, 2, 6},  {{6, 7}, 3, 9},      {{100}, 95, 99},     {{100}, 96, 101},
  };
  for (const Case& c : cases) {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {}}}));
    const auto t = b.Translate(c.logical);
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)[0], c.phys) << "logical " << c.logical;
    EXPECT_EQ((*t)[1], c.logical == 0 ? 0u : c.logical + 4) << "logical " << c.logical;
  }
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ose::sim::debug_clear();
  b.Translate(1);
  EXPECT_NE(ose::sim::debug_text().find("Logic 1 => 0x5, 0x5, 0x5, 0x5\n"), std::string::npos);
  // Past the device on a socket that was not failed at power-up: 40.
  EXPECT_FALSE(b.Translate(1020));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_With_Block0_BBT");
}

TEST(SkipWithBlock0Bbt, SocketsWithBlocksOneToFourBadFailInOneReport) {
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{1, 2, 3}, {1, 2, 3, 4}, {}, {1, 2, 3, 4, 9}}}));
    ASSERT_EQ(b.Fails().size(), 1u);
    EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 0b1010, 0, 1}));
    EXPECT_FALSE(b.StopAsked());
  }
  // The host ends the operation: power-up ends with the framework's error.
  bench::SchemeBench stop;
  ASSERT_TRUE(stop.Build(kId));
  stop.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(stop.PowerUp({{{}, {1, 2, 3, 4}, {}, {}}}));
  EXPECT_TRUE(stop.StopAsked());
  EXPECT_EQ(stop.ErrorCode(), 553u);
}

// Logical blocks 1 to 1,003 need 1,003 good blocks from block 5 on: 16 bad blocks there fit,
// 17 don't, although the socket is within its 20.
TEST(SkipWithBlock0Bbt, SocketWithTooFewGoodBlocksFromBlockFiveFailsAtPowerUp) {
  auto from = [](std::uint32_t first, std::uint32_t n) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t k = 0; k < n; ++k) v.push_back(first + k);
    return v;
  };
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ASSERT_EQ(b.Answers().prog_blocks, 1004u);
    ASSERT_TRUE(b.PowerUp({{from(500, 16), from(500, 17), {}, {}}}));
    ASSERT_EQ(b.Fails().size(), 1u);
    EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 0b0010, 0, 1}));
    EXPECT_TRUE(b.Logged("Not enough good blocks from block 5 on Skt3, need:1003 blocks, have:1002"));
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 1004u);
    // The last block: on DUT 1 the last device block; DUT 2 takes no part; no raise.
    const auto t = b.Translate(1003);
    ASSERT_TRUE(t) << b.ErrorMessage();
    EXPECT_EQ(*t, (bench::PhysBlocks{1023, 0xFFFFFFFF, 1007, 1007}));
    EXPECT_EQ((*b.Translate(900))[1], 904u + 17);
  }

  // Bad blocks among 1 to 4 count against the limit, not against the room from block 5.
  bench::SchemeBench c;
  ASSERT_TRUE(c.Build(kId));
  std::vector<std::uint32_t> bad = {1, 2, 3};
  for (std::uint32_t k : from(500, 16)) bad.push_back(k);
  ASSERT_TRUE(c.PowerUp({{bad, {}, {}, {}}}));
  EXPECT_TRUE(c.Fails().empty());
}

TEST(SkipWithBlock0Bbt, InitializeSelectsBlockZeroAndRefusesOtherPageLayouts) {
  {
    bench::SchemeBench b;
    b.Host().SelectAll(1, false);
    ASSERT_TRUE(b.Build(kId));
    EXPECT_TRUE(b.Host().BlockSelected(1, 0));
    EXPECT_FALSE(b.Host().BlockSelected(1, 1));
  }
  {
    bench::SchemeGeometry g;
    g.page_size = 512;
    g.spare_size = 16;
    bench::SchemeBench small(g);
    EXPECT_FALSE(small.Build(kId));
    EXPECT_EQ(small.ErrorCode(), 553u);
    EXPECT_NE(small.ErrorMessage().find("main area 512, page 528 bytes"), std::string::npos) << small.ErrorMessage();
  }

  bench::SchemeBench refused;
  refused.Host().RefuseAllocs(1);
  EXPECT_FALSE(refused.Build(kId));
  EXPECT_EQ(refused.ErrorCode(), 553u);
  EXPECT_EQ(refused.ErrorMessage(), "Malloc is not successful.");
}

TEST(SkipWithBlock0Bbt, BuffersGoBackWithTheScheme) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Host().OutstandingBufs(), 8u);
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
