// "None_IgnoreBB" (273): the identity mapping that leaves a socket's bad blocks out of the
// page data on that socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/skip/BBMgr_None_IgnoreBB.h"
#include "skip/skip_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;

// Drives scheme 273 on a SchemeBench with four sockets and compares its block translation, page
// data, limits, errors and host buffers with fixed values. Build comes first. PowerUp then hands
// over one bad-block list per socket, and Translate and Page answer from the per-socket maps made
// from those lists. A physical block of 0 for a nonzero logical block means that the socket is
// left out, and its page data pointer is then null. Logical block 0 translates to 0 as well but
// keeps its data.
TEST(NoneIgnoreBB, BadBlockIsLeftOutOnItsSocketOnly) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(273));
  EXPECT_NE(dynamic_cast<BBMgr_None_IgnoreBB*>(b.Scheme()), nullptr);
  ASSERT_TRUE(b.PowerUp({{{}, {7}, {}, {}}}));
  // Position i in the lists and in PhysBlocks is DUT i+1, printed as Skt 4-i. The bad block 7 in
  // position 1 therefore gives 0 there and "Skt 3" in the debug text below.
  EXPECT_EQ(b.Translate(7), (PhysBlocks{7, 0, 7, 7}));
  EXPECT_EQ(b.Translate(8), (PhysBlocks{8, 8, 8, 8}));
  bench::Window w = b.MakeWindow(7, 2);
  struct Case {
    std::uint32_t block, page;
    bool dropped;
    std::string debug;
  };
  // The drop line is expected at page 0 alone. Pages 1 and 63 of the same block are dropped
  // without text, which shows only because the debug text is cleared before each page.
  for (const Case& c : {Case{7, 0, true, "   Drop Block 7, Skt 3\n"}, Case{7, 1, true, ""}, Case{7, 63, true, ""},
                        Case{8, 0, false, ""}}) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " page " << c.page);
    ose::sim::debug_clear();
    auto page = b.Page(c.block, c.page, w.info);
    ASSERT_TRUE(page) << b.ErrorMessage();
    // The window starts at block 7, so block 8 page 0 lies one BlockBytes() into it.
    unsigned char* image = w.bytes.data() + (c.block - 7) * b.BlockBytes() + c.page * b.PageBytes();
    EXPECT_EQ(page->mode, c.dropped ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(page->data[1], c.dropped ? nullptr : image);
    for (int i : {0, 2, 3}) EXPECT_EQ(page->data[i], image) << "DUT " << i + 1;
    EXPECT_EQ(ose::sim::debug_text(), c.debug);
  }
  EXPECT_TRUE(b.Fails().empty());
}

TEST(NoneIgnoreBB, BlockZeroIsNeverLeftOutAndNothingFailsAtPowerUp) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(273));
  ASSERT_TRUE(b.PowerUp({{{0}, {}, {}, {0, 3}}}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_FALSE(b.StopAsked());
  EXPECT_EQ(b.Translate(0), (PhysBlocks{0, 0, 0, 0}));
  bench::Window w = b.MakeWindow(0, 1);
  auto page = b.Page(0, 0, w.info);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
  for (unsigned char* p : page->data) EXPECT_EQ(p, w.bytes.data());
}

TEST(NoneIgnoreBB, OnlyTheListedBadBlocksAreLeftOut) {
  // 30 bad blocks with room for 20: the list holds 21, no socket fails, the rest is programmed.
  SchemeBench b;
  ASSERT_TRUE(b.Build(273));
  std::vector<std::uint32_t> bad;
  for (std::uint32_t k = 1; k <= 30; ++k) bad.push_back(10 * k);
  ASSERT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  // The list takes one block more than the room of 20, and the count stays at 21 after power-up.
  // Blocks 10 to 210 are therefore dropped, while 220 and up translate to themselves although they
  // are bad.
  EXPECT_EQ(b.Scheme()->m_bb_listed[2], 21u);
  for (std::uint32_t k = 1; k <= 30; ++k) {
    auto phys = b.Translate(10 * k);
    ASSERT_TRUE(phys);
    EXPECT_EQ((*phys)[2], k <= 21 ? 0u : 10 * k) << "block " << 10 * k;
  }
}

TEST(NoneIgnoreBB, MapsFollowEachPowerUpAndStartAsTheIdentity) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(273));
  EXPECT_EQ(b.Translate(9), (PhysBlocks{9, 9, 9, 9}));  // before any power-up
  ASSERT_TRUE(b.PowerUp({{{9}, {}, {}, {}}}));
  EXPECT_EQ(b.Translate(9), (PhysBlocks{0, 9, 9, 9}));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {9}}}));
  // Position 0 is back to 9, so the second power-up rebuilt the maps and did not add to the first
  // one's drops.
  EXPECT_EQ(b.Translate(9), (PhysBlocks{9, 9, 9, 0}));
}

TEST(NoneIgnoreBB, ImageLargerThanTheDeviceIsReadableToItsEnd) {
  SchemeGeometry g;
  g.img_blocks = 1100;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(273));
  // Programming is capped at the device's 1024 blocks while reading follows the image's 1100.
  // Valid logical blocks thus run from 0 to 1099, and 1100 raises error 40 below.
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1100u);
  ASSERT_TRUE(b.PowerUp({{{1023}, {}, {}, {}}}));
  // Past the device every socket's block is the logical one, and no page is left out.
  for (std::uint32_t logical : {1024u, 1050u, 1099u}) EXPECT_EQ(b.Translate(logical), (PhysBlocks{logical, logical, logical, logical}));
  bench::Window w = b.MakeWindow(1050, 1);
  auto page = b.Page(1050, 0, w.info);
  ASSERT_TRUE(page) << b.ErrorMessage();
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(page->data[0], w.bytes.data());
  auto read = b.PageRead(1050, 5, w.info);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, w.bytes.data() + 5 * b.PageBytes());
  EXPECT_FALSE(b.Page(1100, 0, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(NoneIgnoreBB, MarkerOffsetOption) {
  struct Case {
    std::uint32_t value, page_size;
    bool ok;
    std::uint32_t offset;
  };
  for (const Case& c : {Case{1, 2048, true, 48}, Case{2, 2048, true, 0}, Case{1, 512, false, 0}}) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " page " << c.page_size);
    SchemeGeometry g;
    g.page_size = c.page_size;
    SchemeBench b(g);
    b.Set("Bad Block Marker Offset", c.value);
    ASSERT_EQ(b.Build(273), c.ok);
    if (c.ok) {
      EXPECT_EQ(b.Answers().bb_mark_offset, c.offset);
    } else {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), "Invalid setting for \"BB Marker Offset\"");
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_None_IgnoreBB");
    }
  }
}

TEST(NoneIgnoreBB, MapsComeFromTheHostAndGoBack) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(273));
  EXPECT_EQ(b.Host().OutstandingBufs(), 4u);
  // Four maps, one per socket, each with 4 bytes for each of the 1024 device blocks: 16384 bytes
  // in all.
  EXPECT_EQ(b.Host().OutstandingBytes(), 4u * 4 * 1024);
  ASSERT_TRUE(b.Run([&] { b.Scheme()->Initialize(); }));  // a second Initialize takes nothing
  EXPECT_EQ(b.Host().OutstandingBufs(), 4u);
  EXPECT_EQ(skiptest::DestructorLines(b), "BadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

TEST(NoneIgnoreBB, HostWithoutMemoryRaises) {
  // With 0 the first map is already refused; with 3 only the fourth is missing. Both must end in
  // the same error, so a partly supplied scheme is not accepted.
  for (std::size_t granted : {0u, 3u}) {
    SchemeBench b;
    b.Host().RefuseAllocs(granted);
    EXPECT_FALSE(b.Build(273));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_None_IgnoreBB");
  }
}

}  // namespace
