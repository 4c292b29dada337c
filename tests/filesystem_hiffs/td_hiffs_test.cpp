// "MTK_MTD_MP" (uid 214) on the scheme bench: the two map blocks at the bottom of the reserved
// region, replacements from the top, the map sector bytes and the program selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_TD_HIFFS.h"
#include "filesystem_hiffs/hiffs_ref.h"
#include "support/scheme_bench.h"

namespace {

// Drives the scheme through Build, PowerUp, Translate and Page on a SchemeBench and compares the
// map sectors with those hiffsref::Page builds. The reserved region is the bad block limit plus
// two map blocks: 20 + 2 = 22 blocks from 1,002 by default, with map entry k standing for physical
// block 1,002 + k. Build settles the selection calls, while the map contents depend on the bad
// blocks given to PowerUp, so the order matters. The last test needs no bench and queries the
// scheme registry directly.
constexpr long kId = 214;
using hiffsref::Bytes;
using hiffsref::kBad;
using hiffsref::kMap;
using host::HostCall;

// Reads page 0 only, the one page of a map block that differs per socket here. A missing page
// returns empty and so fails the caller's comparison.
Bytes MapPage(bench::SchemeBench& b, std::uint32_t logical, int s) {
  bench::Window w = b.MakeWindow(logical, 1);
  const auto pd = b.Page(logical, 0, w.info);
  if (!pd) return {};
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return Bytes(pd->data[s], pd->data[s] + b.PageBytes());
}

TEST(TdHiffs, WorkedExampleMapSectorsAndSelection) {
  bench::SchemeBench b;
  b.SetPatternImage();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("The two sectors(#1003, #1002) of sector table are reserved as 'BBM map blocks' and there "
                       "should be empty in your data file\n"));
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1024u);
  // Both map blocks in, the rest of the reserved region out, one apply.
  std::vector<HostCall> want = {{"BlockSelectSet", {1, 1003, 1}}, {"BlockSelectSet", {1, 1002, 1}}};
  // The 20 blocks above the map copies are left for replacements, so they are deselected although
  // the image covers them.
  for (int blk = 1004; blk < 1024; ++blk) want.push_back({"BlockSelectSet", {1, blk, 0}});
  want.push_back({"BlockSelectApply", {}});
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}), want);

  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(1002), (bench::PhysBlocks{1002, 1002, 1002, 1002}));
  EXPECT_EQ(b.Translate(1003), (bench::PhysBlocks{1003, 1003, 1003, 1003}));
  EXPECT_EQ(b.Translate(500), (bench::PhysBlocks{500, 500, 500, 500}));
  // The lower block carries the higher sequence number: 1 in 1,002, 0 in 1,003.
  const Bytes seq1 = hiffsref::Page(b.PageBytes(), 1, 0, 22, {{0, kMap}, {1, kMap}});
  const Bytes seq0 = hiffsref::Page(b.PageBytes(), 0, 0, 22, {{0, kMap}, {1, kMap}});
  const Bytes head = {0x0E, 0xC7, 0xB3, 0x5D, 0x01, 0, 0, 0, 0, 0, 0, 0};
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const Bytes p1 = MapPage(b, 1002, s), p0 = MapPage(b, 1003, s);
    EXPECT_EQ(p1, seq1);
    EXPECT_EQ(p0, seq0);
    ASSERT_EQ(p1.size(), b.PageBytes());
    EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 12), head);
    EXPECT_EQ(hiffsref::Entry(p1, 0), kMap);
    // Entry 21 is block 1,023, the last of the region, and is free. Entry 22 would lie past the
    // device, so it holds the value for no block.
    EXPECT_EQ(hiffsref::Entry(p1, 21), 0x00FFFFFFu);
    EXPECT_EQ(hiffsref::Entry(p1, 22), 0xFFFFFFFFu);
    // 12 header bytes and 120 entries of 4 bytes end at 492; zeros fill the gap up to the checksum
    // at 508.
    for (int i = 492; i < 508; ++i) EXPECT_EQ(p1[i], 0);
    for (std::size_t i = 512; i < p1.size(); ++i) ASSERT_EQ(p1[i], 0xFF) << i;
    // Same bytes but byte 4, so the checksum is one less.
    Bytes d = p1;
    // Byte 4 is the low byte of the sequence word. Clearing it lowers the 32-bit word sum by 1,
    // and after copying the checksum over as well the two copies must match byte for byte.
    d[4] = 0;
    std::uint32_t c1 = 0, c0 = 0;
    for (int i = 3; i >= 0; --i) {
      c1 = c1 << 8 | p1[508 + i];
      c0 = c0 << 8 | p0[508 + i];
    }
    EXPECT_EQ(c0, c1 - 1);
    std::memcpy(&d[508], &p0[508], 4);
    EXPECT_EQ(d, p0);
  }
  // Other pages of the map blocks carry image data.
  bench::Window w = b.MakeWindow(1002, 1);
  const auto pd = b.Page(1002, 1, w.info);
  ASSERT_TRUE(pd) << b.ErrorMessage();
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  // The offset is page 1 of block 1,002 in the image. Only page 0 is replaced by the map, so
  // anything the image has in the later pages gets programmed.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(pd->data[s][0], bench::SchemeBench::ImageByte(b.BlockBytes() * 1002 + b.PageBytes()));
}

TEST(TdHiffs, ReplacementsFromTheTopAndBadMapBlock) {
  bench::SchemeBench b;
  b.SetPatternImage();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // DUT 1: block 5; DUT 2: 5 with 1,023 bad too; DUT 3: G bad; DUT 4: two data blocks.
  ASSERT_TRUE(b.PowerUp({{{5}, {5, 1023}, {1002}, {7, 9}}})) << b.ErrorMessage();
  // DUT 2 cannot use 1,023 and takes the next block down, 1,022.
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{1023, 1022, 5, 5}));
  EXPECT_EQ(b.Translate(9), (bench::PhysBlocks{9, 9, 9, 1022}));
  // Replacements are handed out in ascending order of the bad blocks: 7 gets 1,023 first, then 9
  // gets 1,022.
  EXPECT_EQ(b.Translate(7), (bench::PhysBlocks{7, 7, 7, 1023}));
  EXPECT_EQ(b.Translate(1002), (bench::PhysBlocks{1002, 1002, 1003, 1002}));
  EXPECT_EQ(b.Translate(1003), (bench::PhysBlocks{1003, 1003, 1004, 1003}));
  const std::uint32_t bytes = b.PageBytes();
  EXPECT_EQ(MapPage(b, 1002, 0), hiffsref::Page(bytes, 1, 0, 22, {{0, kMap}, {1, kMap}, {21, 5}}));
  EXPECT_EQ(MapPage(b, 1002, 1), hiffsref::Page(bytes, 1, 0, 22, {{0, kMap}, {1, kMap}, {20, 5}, {21, kBad}}));
  // A bad first region block only shifts the copies to entries 1 and 2. Unlike in the ADI scheme,
  // 1,002 gets no replacement entry of its own.
  EXPECT_EQ(MapPage(b, 1002, 2), hiffsref::Page(bytes, 1, 0, 22, {{0, kBad}, {1, kMap}, {2, kMap}}));
  EXPECT_EQ(MapPage(b, 1003, 3), hiffsref::Page(bytes, 0, 0, 22, {{0, kMap}, {1, kMap}, {21, 7}, {20, 9}}));
}

TEST(TdHiffs, RegionFullOfEntriesAndSmallImage) {
  // M 118: entries 0..119 all describe the region.
  {
  bench::SchemeGeometry g;
  g.blk_bad_max = 118;
  bench::SchemeBench b(g);
  b.SetPatternImage();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{8}, {}, {}, {}}})) << b.ErrorMessage();
  // The region has 118 + 2 = 120 blocks and starts at 1024 - 120 = 904. Block 1,023 is then entry
  // 119, the last one the sector can hold, so no entry is left over as unused.
  EXPECT_EQ(MapPage(b, 904, 0), hiffsref::Page(b.PageBytes(), 1, 0, 120, {{0, kMap}, {1, kMap}, {119, 8}}));
  }

  // An image below the device: the map copies follow the image's data, the region stays at the top.
  bench::SchemeGeometry h;
  h.img_blocks = 64;
  bench::SchemeBench c(h);
  c.SetPatternImage();
  ASSERT_TRUE(c.Build(kId)) << c.ErrorMessage();
  EXPECT_EQ(c.Answers().prog_blocks, 64u);
  // 64 - 22 = 42 gives the logical place of the copies. No deselect calls follow for 44 to 63,
  // unlike with the full-size image.
  EXPECT_EQ(c.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}),
            (std::vector<HostCall>{{"BlockSelectSet", {1, 43, 1}}, {"BlockSelectSet", {1, 42, 1}}, {"BlockSelectApply", {}}}));
  ASSERT_TRUE(c.PowerUp({})) << c.ErrorMessage();
  // Logical and physical numbers part here: the copies sit at 42 and 43 in the image but at the
  // start of the region on the device.
  EXPECT_EQ(c.Translate(42), (bench::PhysBlocks{1002, 1002, 1002, 1002}));
  EXPECT_EQ(c.Translate(43), (bench::PhysBlocks{1003, 1003, 1003, 1003}));
  EXPECT_EQ(MapPage(c, 43, 0), hiffsref::Page(c.PageBytes(), 0, 0, 22, {{0, kMap}, {1, kMap}}));
}

TEST(TdHiffs, BadSettings) {
  {
    bench::SchemeGeometry g;
    // One more than the 120 entries of a map sector.
    g.blk_bad_max = 121;
    bench::SchemeBench b(g);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_TRUE(b.Logged("ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121\n"));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find("Too many bad block allowed"), std::string::npos) << b.ErrorMessage();
  }
  {
    bench::SchemeGeometry g;
    // The map sector alone takes 512 bytes, more than this page has.
    g.page_size = 256;
    g.spare_size = 8;
    bench::SchemeBench b(g);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find("256"), std::string::npos) << b.ErrorMessage();
  }
}

TEST(TdHiffs, TwoSchemesOfOneName) {
  BadBlockMgr::BBSchemeQuery q214 = nullptr, q213 = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(214, &q214));
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(213, &q213));
  // Both uids report the same display name, so a name cannot select a scheme; the query function
  // and the file name are what differ.
  EXPECT_NE(q214, q213);
  void* f214 = nullptr;
  void* f213 = nullptr;
  // Both queries must succeed before the pointers are read as strings.
  ASSERT_TRUE(q214(BadBlockMgr::BB_QUERY_FILE_NAME, &f214) && q213(BadBlockMgr::BB_QUERY_FILE_NAME, &f213));
  EXPECT_STREQ(static_cast<const char*>(f214), "..\\BBMgr_TD_HIFFS");
  EXPECT_STREQ(static_cast<const char*>(f213), "..\\BBMgr_MTK_MTD_MP");
  const char* n214 = nullptr;
  const char* n213 = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q214, &n214));
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q213, &n213));
  EXPECT_STREQ(n214, "MTK_MTD_MP");
  EXPECT_STREQ(n213, "MTK_MTD_MP");
}

}  // namespace
