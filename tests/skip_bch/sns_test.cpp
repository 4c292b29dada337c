// "Skip SNS": the SNS areas from their keys, the pages inside them rewritten with the BCH ECC
// of each 1,024-byte unit, all other pages the image's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/skip/BBMgr_Skip_SNS.h"
#include "ose/ose_sim.h"
#include "skip_bch/bch_layout_check.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 269;
using Area = BBMgr_Skip_SNS::SnUpdateInfo;
// As a start key this marks a partition as unused, and all four fields of an unused area hold it
// too.
constexpr std::uint32_t kUnused = 0xFFFFFFFF;

// Partitions 1.. as given (start, size); the others unused.
void SetPartitions(bench::SchemeBench& b, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& parts) {
  // Writes every key pair, not just the given ones, because Build fails when one is missing.
  for (int n = 0; n < BBMgr_Skip_SNS::SNS_PARTITIONS; ++n) {
    const bool given = n < static_cast<int>(parts.size());
    b.Set(BBMgr_Skip_SNS::m_sns_start_key[n], given ? parts[n].first : kUnused);
    b.Set(BBMgr_Skip_SNS::m_sns_size_key[n], given ? parts[n].second : 0);
  }
}

BBMgr_Skip_SNS* Sns(bench::SchemeBench& b) { return dynamic_cast<BBMgr_Skip_SNS*>(b.Scheme()); }

// Byte offset of a page inside a window that starts at logical block `first`.
std::size_t PageAt(const bench::SchemeBench& b, std::uint32_t first, std::uint32_t block, std::uint32_t page) {
  // Blocks count from the window's start, pages from the block's. The block must not lie below
  // first: the difference is unsigned and would wrap. With first 1, block 1 and page 1, the offset
  // is one page.
  return static_cast<std::size_t>((block - first) * b.BlockBytes() + std::uint64_t{page} * b.PageBytes());
}

// Keys are byte addresses in the main area alone, 0x800 per page and 0x20000 per block. The end
// page is the one that holds start + size, not the last byte before it: 0x20000 + 0x800 = 0x20800
// ends on page 1, while page 5 plus 0x400 stays on page 5.
TEST(SkipSns, AreasInBlocksAndPages) {
  struct Case {
    const char* what;
    std::uint32_t start, size;
    Area area;
  };
  // The expected areas read start block, end block, start page, end page. In the third, 0x20000 +
  // 63 * 0x800 + 0x800 = 0x40000, which is block 2 page 0, so the end page is lower than the start
  // page.
  const Case cases[] = {
      {"one block, two pages", 0x20000, 0x800, {1, 1, 0, 1}},
      {"a page inside a block", 0x20000 + 5 * 0x800, 0x400, {1, 1, 5, 5}},
      {"last page runs into the next block", 0x20000 + 63 * 0x800, 0x800, {1, 2, 63, 0}},
      {"start of the image, empty", 0, 0, {0, 0, 0, 0}},
      {"start 0xFFFFFFFF: unused", kUnused, 0x10, {kUnused, kUnused, kUnused, kUnused}},
      {"size above one page: unused", 0x1000, 0x801, {kUnused, kUnused, kUnused, kUnused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bench::SchemeBench b;
    // The case goes into the second partition and the first stays unused, so a key that landed in
    // the wrong entry would show up.
    SetPartitions(b, {{kUnused, 0}, {c.start, c.size}});  // partition 2
    ose::sim::debug_clear();
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    const Area& a = Sns(b)->SnUpdateinfo[1];
    EXPECT_EQ(a.StartBlock, c.area.StartBlock);
    EXPECT_EQ(a.EndBlock, c.area.EndBlock);
    EXPECT_EQ(a.StartPage, c.area.StartPage);
    EXPECT_EQ(a.EndPage, c.area.EndPage);
    char line[64];
    std::snprintf(line, sizeof line, "SnUpdateinfo[1].EndPage = %X\n", static_cast<unsigned>(c.area.EndPage));
    EXPECT_NE(ose::sim::debug_text().find(line), std::string::npos);
    EXPECT_EQ(Sns(b)->SnUpdateinfo[0].StartBlock, kUnused);
  }
}

TEST(SkipSns, EverySnsKeyIsRequired) {
  for (const char* missing : {"SNS Partition 1 Start", "SNS Partition 3 Size", "SNS Partition 8 Size"}) {
    bench::SchemeBench b;
    SetPartitions(b, {});
    b.Host().ClearFeature(missing);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + missing);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_SNS");
  }
}

// Each unit is 1,056 bytes: 1,024 of data, nine area bytes, 21 of parity at 1,033 to 1,053 and two
// more area bytes. The data is the image's, but the area bytes checked here are FF, not the
// image's.
TEST(SkipSns, PagesInsideGetTheEccOfBothUnits) {
  bench::SchemeBench b;
  SetPartitions(b, {{0x20000, 0x800}});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 3);
  // Unit 0 of page 0 erased, the rest of the page image data: the page is not blank.
  const std::size_t p0 = PageAt(b, 0, 1, 0);
  std::memset(w.bytes.data() + p0, 0xFF, 1024);

  for (std::uint32_t page : {0u, 1u}) {
    SCOPED_TRACE(page);
    const std::uint8_t* image = w.bytes.data() + PageAt(b, 0, 1, page);
    const auto pd = b.Page(1, page, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    const unsigned char* out = pd->data[0];
    ASSERT_NE(out, image);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(pd->data[i], out);
    for (std::uint32_t u = 0; u < 2; ++u) {
      const std::uint32_t at = u * 1056;
      EXPECT_EQ(std::memcmp(out + at, image + at, 1024), 0) << "data unit " << u;
      for (std::uint32_t k : {0u, 8u, 30u, 31u}) EXPECT_EQ(out[at + 1024 + k], 0xFF) << "unit " << u << " area " << k;
      std::uint8_t msg[1033];
      std::memcpy(msg, image + at, 1024);
      // The code covers the nine area bytes ahead of the parity as well, so they enter the message
      // as the FF written to the page, not as the image's bytes.
      std::memset(msg + 1024, 0xFF, 9);
      std::uint8_t expect[21];
      BchSnsEncode(msg, msg + 1024, expect);
      EXPECT_EQ(std::memcmp(out + at + 1033, expect, 21), 0) << "unit " << u;
    }
  }
  // A data unit of 1,024 bytes of FF: its known parity.
  const auto pd = b.Page(1, 0, w.info);
  // Page 0 is asked for again because the loop ended on page 1 and the scheme takes a single
  // buffer from the host: an earlier result can't be counted on after the next rewrite.
  ASSERT_TRUE(pd);
  const std::vector<std::uint8_t> erased_parity = {0xE5, 0x70, 0xD0, 0x61, 0xCE, 0x39, 0x8E, 0x4F, 0x90, 0xF2, 0x65,
                                                   0x1C, 0x92, 0x78, 0xB1, 0x42, 0xB3, 0x54, 0x9C, 0xB3, 0x4B};
  EXPECT_EQ(std::vector<std::uint8_t>(pd->data[0] + 1033, pd->data[0] + 1054), erased_parity);
  // The image stays as it was.
  EXPECT_EQ(w.bytes[p0 + 1033], bench::SchemeBench::ImageByte(b.BlockBytes() + 1033));
}

TEST(SkipSns, RewrittenUnitsCorrectTwelveBitErrors) {
  bench::SchemeBench b;
  SetPartitions(b, {{0x20000, 0x800}});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(1, 1);
  const auto pd = b.Page(1, 1, w.info);
  ASSERT_TRUE(pd);
  std::mt19937 rng(269);
  // Strength 12 over a 14-bit field takes 14 * 12 = 168 parity bits, exactly the 21 bytes, so no
  // fill bits remain.
  const skipbch::BchCode code{14, BCH_POLY_GF14_SNS, 12, ecc_test::BitOrder::kLsbFirst};
  for (std::uint32_t u = 0; u < 2; ++u) {
    const std::uint8_t* unit = pd->data[0] + u * 1056;  // 1,024 data bytes and area bytes 0..8, then the parity
    EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, unit, 1033, unit + 1033, rng)) << "unit " << u;
  }
}

TEST(SkipSns, BlankPagesAndPagesOutsideAreTheImagePages) {
  bench::SchemeBench b;
  // Partition 1 one block (block 1, pages 0-1); partition 2 over two blocks (block 2 page 63 to
  // block 3 page 0).
  SetPartitions(b, {{0x20000, 0x800}, {0x40000 + 63 * 0x800, 0x800}});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 4);
  std::memset(w.bytes.data() + PageAt(b, 0, 1, 1), 0xFF, b.PageBytes());
  std::memset(w.bytes.data() + PageAt(b, 0, 2, 63), 0xFF, b.PageBytes());

  struct Case {
    std::uint32_t block, page;
    const char* debug;  // the blank line, or null
  };
  // A page is compared only with the limit in its own block: in partition 2, page 62 lies before
  // the start in block 2 and page 1 after the end in block 3.
  const Case cases[] = {
      {1, 1, "SN Data is blank : block = 1, page = 1\n"},  // blank, one-block partition
      {2, 63, nullptr},                                    // blank, two-block partition: no line
      {1, 2, nullptr},                                     // outside: after the partition's last page
      {0, 0, nullptr},                                     // outside: block before
      {3, 1, nullptr},                                     // outside: after partition 2's end
      {2, 62, nullptr},                                    // outside: before partition 2's start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " page " << c.page);
    ose::sim::debug_clear();
    const auto pd = b.Page(c.block, c.page, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pd->data[i], w.bytes.data() + PageAt(b, 0, c.block, c.page));
    const std::string debug = ose::sim::debug_text();
    if (c.debug != nullptr) {
      EXPECT_NE(debug.find(c.debug), std::string::npos) << debug;
    } else {
      EXPECT_EQ(debug.find("SN Data is blank"), std::string::npos);
    }
    EXPECT_EQ(debug.find("update ECC"), std::string::npos);
  }
  // Partition 2's end page in block 3 has data: rewritten.
  ose::sim::debug_clear();
  const auto pd = b.Page(3, 0, w.info);
  ASSERT_TRUE(pd);
  // Page 0 lies in the area although the start page is 63; a plain start-to-end page range would
  // leave it out.
  EXPECT_NE(pd->data[0], w.bytes.data() + PageAt(b, 0, 3, 0));
  EXPECT_NE(ose::sim::debug_text().find("update ECC : block = 3, page = 0\n"), std::string::npos);
}

TEST(SkipSns, TranslationAndCountsAreTheSkipSchemes) {
  bench::SchemeBench b;
  SetPartitions(b, {});
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
  ASSERT_TRUE(b.PowerUp({{{2, 3, 7}, {}, {}, {}}}));
  // Socket 1's good blocks run 0, 1, 4, 5, 6, 8, so logical 5 lands on 8; socket 2 has no bad
  // blocks and keeps 5.
  EXPECT_EQ((*b.Translate(5))[0], 8u);
  EXPECT_EQ((*b.Translate(5))[1], 5u);
}

// One unit with its area takes 1,056 bytes, twice the 528 of this whole page, so Build must refuse
// it.
TEST(SkipSns, RefusesPagesTooSmallForItsUnits) {
  bench::SchemeGeometry g;
  g.page_size = 512;
  g.spare_size = 16;
  bench::SchemeBench b(g);
  SetPartitions(b, {});
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_NE(b.ErrorMessage().find("main area 512, page 528 bytes"), std::string::npos) << b.ErrorMessage();
}

TEST(SkipSns, WorkPageFromTheHostGoesBack) {
  bench::SchemeBench b;
  SetPartitions(b, {});
  b.Host().RefuseAllocs();
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
  b.Host().GrantAllocs();
  ASSERT_TRUE(b.Build(kId));
  // Exactly one buffer after a refused and a granted Build also shows that the failed attempt left
  // none behind.
  EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
