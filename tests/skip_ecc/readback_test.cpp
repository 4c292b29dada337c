// "BBM_ReadBack" (140): the read range from the "BBM RB:" keys and the lines that announce it,
// image positions of device blocks (same place or moved), bad blocks left out or read, and the
// special mark map of the mark keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bbm/skip/BBMgr_ReadBack.h"
#include "skip_ecc/skip_ecc_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using skipecc::Contains;
using skipecc::DebugOf;

constexpr std::uint32_t kId = 140;

// An empty field leaves its key unset, which differs from setting it to 0: the count key with
// value 0 is a case of its own in the range table.
struct RangeKeys {
  std::optional<std::uint32_t> move = {}, first = {}, total = {}, read_bad = {};
};

// Has to run before Build, because the scheme reads the keys during Initialize.
void SetKeys(SchemeBench& b, const RangeKeys& k) {
  if (k.move) b.Set(BBMgr_ReadBack::m_spec_func_move, *k.move);
  if (k.first) b.Set(BBMgr_ReadBack::m_spec_func_first_blk, *k.first);
  if (k.total) b.Set(BBMgr_ReadBack::m_spec_func_num_blks, *k.total);
  if (k.read_bad) b.Set(BBMgr_ReadBack::m_spec_func_read_bad, *k.read_bad);
}

BBMgr_ReadBack* ReadBack(SchemeBench& b) { return dynamic_cast<BBMgr_ReadBack*>(b.Scheme()); }

// The event-log lines from the scheme's first line on.
std::vector<std::string> SchemeLines(const SchemeBench& b) {
  const auto& log = b.Log();
  // Skips whatever the bench logged before the scheme started. Without a matching line the result
  // is empty, so the comparisons in the tests fail.
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i] == "BBMgr_ReadBack::Initialize()\n") return {log.begin() + static_cast<long>(i), log.end()};
  return {};
}

// The parentheses matter: braces would make a string of the two characters with codes 58 and '!'.
const std::string kBangs(58, '!');

TEST(ReadBack, BannerAndSummaryWithoutKeys) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // Compared as a whole list, so an added, missing or reordered line fails as well as a changed
  // text. Without keys the range is the whole device, in place.
  const std::vector<std::string> want = {
      "BBMgr_ReadBack::Initialize()\n",
      "\n" + kBangs + "\n",
      "This BBM can only be used for 'Load Master' or 'Read Job'\n",
      "If you machine get dead while read or verify, Please ask Ortwell Algo Engineer\n",
      "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
      "\nAnd, it's prefered to close the 'partial download' feature\n",
      kBangs + "\n\n",
      "\nAccording the default settings and/or the special feature settings, \n",
      "This BBM will work as below information: \n",
      "Only blocks #0th ~ #1023th of the chip will be read and other location of the image file is meaningless\n",
      "#0th ~ #1023th blocks of the chip will located at the same location of the image file.\n",
      "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n",
  };
  EXPECT_EQ(SchemeLines(b), want);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1024u);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
}

TEST(ReadBack, ReadingBadBlocksAddsItsWarningLines) {
  SchemeBench b;
  SetKeys(b, {.move = 1, .first = 100, .total = 50, .read_bad = 1});
  ASSERT_TRUE(b.Build(kId));
  const auto lines = SchemeLines(b);
  // Three lines more than the 12 without keys. They come before the range lines, which therefore
  // move from indexes 9 and 10 to 12 and 13.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[9], "As enabled to read the bad block, Please pay attention to the below settings:\n");
  EXPECT_EQ(lines[10], "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
  EXPECT_EQ(lines[11], "___2nd, Verify may have errors because of the error-bits;\n\n");
  EXPECT_EQ(lines[12],
            "Only blocks #100th ~ #149th of the chip will be read and other location of the image file is "
            "meaningless\n");
  // The moved range starts at image block 0: 50 blocks from device block 100 end at 149 on the
  // device and at 49 in the image.
  EXPECT_EQ(lines[13], "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n");
}

TEST(ReadBack, RangeFromTheKeysWithItsFallbacks) {
  struct Case {
    const char* what;
    std::uint32_t img_blocks;
    RangeKeys keys;
    std::uint32_t first, count, readable;
  };
  // The device has 1,024 blocks in every case. A first block outside it becomes 0, and a count
  // that is 0, absent or too large becomes what is left. In place, the range must also end inside
  // the image: 500 image blocks with first block 100 leave 400. Moved, the count alone is held to
  // the image's size. The last column is the count when moved and the image's size in place.
  const Case cases[] = {
      {"no keys", 1024, {}, 0, 1024, 1024},
      {"moved 100, 50", 1024, {.move = 1, .first = 100, .total = 50}, 100, 50, 50},
      {"same place 100, 2000 does not fit", 1024, {.first = 100, .total = 2000}, 100, 924, 1024},
      {"same place 100, 50", 1024, {.first = 100, .total = 50}, 100, 50, 1024},
      {"same place, first 1024 falls back to 0", 1024, {.first = 1024}, 0, 1024, 1024},
      {"moved, first 1024 falls back to 0", 1024, {.move = 1, .first = 1024}, 0, 1024, 1024},
      {"moved 1000, 50 runs past the device", 1024, {.move = 1, .first = 1000, .total = 50}, 1000, 24, 24},
      {"moved, total 0 means the rest", 1024, {.move = 1, .first = 10, .total = 0}, 10, 1014, 1014},
      {"moved, total above the image", 600, {.move = 1, .first = 0, .total = 700}, 0, 600, 600},
      {"moved, rest capped by the image", 600, {.move = 1, .first = 100}, 100, 600, 600},
      // A count that would wrap the 32-bit sum falls back like any count that does not fit.
      {"moved, wrapping total", 1024, {.move = 1, .first = 100, .total = 0xFFFFFFF0u}, 100, 924, 924},
      {"same place, wrapping total", 1024, {.first = 100, .total = 0xFFFFFFF0u}, 100, 924, 1024},
      // Without the count key the range still ends at the device's last block.
      {"moved 100, no total", 1024, {.move = 1, .first = 100}, 100, 924, 924},
      {"same place 100, no total", 1024, {.first = 100}, 100, 924, 1024},
      {"same place, image smaller than the device", 500, {.first = 100, .total = 450}, 100, 400, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeGeometry g;
    g.img_blocks = c.img_blocks;
    SchemeBench b(g);
    SetKeys(b, c.keys);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    BBMgr_ReadBack* s = ReadBack(b);
    EXPECT_EQ(s->m_rb_first_blk, c.first);
    EXPECT_EQ(s->m_rb_num_blks, c.count);
    EXPECT_EQ(s->NumBlocksReadGet(), c.readable);
    EXPECT_EQ(s->NumBlocksProgGet(), c.readable);
    // The logged range names its last block, not the one behind it: first 1,000 with count 24
    // gives "#1000th ~ #1023th".
    const std::string range = "#" + std::to_string(c.first) + "th ~ #" + std::to_string(c.first + c.count - 1) + "th";
    EXPECT_TRUE(b.Logged("Only blocks " + range +
                         " of the chip will be read and other location of the image file is meaningless\n"));
  }
}

TEST(ReadBack, TranslationLooksUpTheDeviceBlockOfTheMovedRange) {
  SchemeBench b;
  SetKeys(b, {.move = 1, .first = 100, .total = 50});
  ASSERT_TRUE(b.Build(kId));
  // DUT 1 lists device block 20, DUT 2 device block 120 (image block 20 of the moved range).
  ASSERT_TRUE(b.PowerUp({{{20}, {120}, {}, {}}}));
  std::optional<PhysBlocks> phys;
  const std::string dbg = DebugOf([&] { phys = b.Translate(20); });
  // A socket whose block is bad gets 0 in place of a block number. The debug line counts DUTs from
  // 0, so #1 is DUT 2.
  EXPECT_EQ(phys, (PhysBlocks{120, 0, 120, 120}));
  EXPECT_TRUE(Contains(dbg, "BlockNumTranslate Bad block at dut #1, block #120\n")) << dbg;
  EXPECT_EQ(b.Translate(0), (PhysBlocks{100, 100, 100, 100}));
  // Bad block 120 does not shift what follows it: skipping would give 150 on DUT 2.
  EXPECT_EQ(b.Translate(49), (PhysBlocks{149, 149, 149, 149}));
}

TEST(ReadBack, TranslationInPlaceAndWithBadBlocksRead) {
  {
    SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {7}, {}}}));
    EXPECT_EQ(b.Translate(7), (PhysBlocks{7, 7, 0, 7}));
    EXPECT_EQ(b.Translate(8), (PhysBlocks{8, 8, 8, 8}));  // no skipping
  }
  {
    SchemeBench b;
    SetKeys(b, {.read_bad = 1});
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {7}, {}}}));
    std::optional<PhysBlocks> phys;
    const std::string dbg = DebugOf([&] { phys = b.Translate(7); });
    // With the read-bad key set, DUT 3 gets its bad block 7 like the others, and no debug line is
    // written.
    EXPECT_EQ(phys, (PhysBlocks{7, 7, 7, 7}));
    EXPECT_FALSE(Contains(dbg, "Bad block")) << dbg;
  }
}

TEST(ReadBack, ReadPositionsOfTheRangeInPlace) {
  SchemeBench b;
  SetKeys(b, {.first = 100, .total = 50});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {130}}}));
  // Blocks 0 to 150 are in the window, so the refusal of block 150 comes from the read range and
  // not from the window's end.
  bench::Window w = b.MakeWindow(0, 151);
  struct Case {
    std::uint32_t block, page;
    bool read;
    const char* debug;  // written for page 0 only
  };
  const Case cases[] = {
      {99, 0, false, "PageDataGetRead Block #99 over range A\n"},
      {99, 1, false, nullptr},
      {100, 0, true, nullptr},
      {149, 63, true, nullptr},
      {150, 0, false, "PageDataGetRead Block #150 over range A\n"},
      {130, 0, false, "PageDataGetRead Bad block at dut #3, block #130\n"},
      {130, 5, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " page " << c.page);
    // Two levels of result: an empty optional is an error, while a null pointer inside it is a
    // page that is left out on purpose. The tests need both told apart.
    std::optional<unsigned char*> p;
    const std::string dbg = DebugOf([&] { p = b.PageRead(c.block, c.page, w.info); });
    ASSERT_TRUE(p.has_value()) << b.ErrorMessage();
    // Block 130 is bad on DUT 4 only, yet it is left out for all sockets, as one pointer serves
    // the four of them.
    EXPECT_EQ(*p, c.read ? w.bytes.data() + skipecc::PageOffset(b, c.block, c.page) : nullptr);
    if (c.debug != nullptr) {
      EXPECT_EQ(dbg, c.debug);
    } else {
      EXPECT_EQ(dbg, "");
    }
    // Program and verify see the same position on all four sockets.
    const auto page = b.Page(c.block, c.page, w.info);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
    for (unsigned char* d : page->data) EXPECT_EQ(d, *p);
  }
}

TEST(ReadBack, ReadPositionsOfTheMovedRange) {
  SchemeBench b;
  SetKeys(b, {.move = 1, .first = 100, .total = 50});
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {110}, {}}}));
  bench::Window w = b.MakeWindow(0, 50);
  // Image block 0 stands for device block 100 but is read into the start of the window: the
  // position follows the image block.
  EXPECT_EQ(b.PageRead(0, 0, w.info), w.bytes.data());
  EXPECT_EQ(b.PageRead(5, 0, w.info), w.bytes.data() + skipecc::PageOffset(b, 5, 0));  // device 105 is good
  std::optional<unsigned char*> p;
  std::string dbg = DebugOf([&] { p = b.PageRead(10, 0, w.info); });
  // Holds only for an optional that contains a null pointer; an empty one, which stands for an
  // error, compares unequal to nullptr.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(dbg, "PageDataGetRead Bad block at dut #2, block #110\n");
  // The first window ends at image block 49. This one reaches past block 50, so it is the range's
  // count of 50 that leaves the block out.
  bench::Window big = b.MakeWindow(0, 60);
  dbg = DebugOf([&] { p = b.PageRead(50, 0, big.info); });
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(dbg, "PageDataGetRead Block #50 over range B\n");
}

TEST(ReadBack, PageBeyondTheWindowIsRefused) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(10, 2);
  // Page 63 of block 11 is the window's last page, so it fits exactly and moving the end by one
  // byte is enough to refuse it.
  EXPECT_TRUE(b.PageRead(11, 63, w.info).has_value());
  w.info.end_data_p -= 1;  // one byte short of the page's last byte
  EXPECT_FALSE(b.PageRead(11, 63, w.info).has_value());
  EXPECT_EQ(b.ErrorCode(), 40u);
  // Block 9 lies in the read range, which is the whole device here, so the window alone is the
  // reason for this error.
  EXPECT_FALSE(b.PageRead(9, 0, w.info).has_value());  // before the window
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(ReadBack, NoChecksOfTheBadBlocks) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  std::vector<std::uint32_t> many;
  for (std::uint32_t k = 0; k < 25; ++k) many.push_back(k);  // block 0 and more than the maximum
  ASSERT_TRUE(b.PowerUp({{many, {}, {}, {}}}));
  // The power-up must neither ask for a stop nor fail a DUT, although DUT 1 lists 25 bad blocks, 0
  // to 24.
  EXPECT_FALSE(b.StopAsked());
  EXPECT_TRUE(b.Fails().empty());
}

TEST(ReadBack, MarkMapFromTheMarkKeys) {
  SchemeBench b;
  b.Set(BBMgr_ReadBack::m_spec_func_mark_style, 3);
  b.Set(BBMgr_ReadBack::m_spec_func_mark_location, 5);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
  const unsigned short* map = b.Scheme()->GetSpecialBBmark();
  ASSERT_NE(map, nullptr);
  // The map has 65 entries: 0 before the mark, the style at the mark's location, and 15 from there
  // to the end. Location 5 and style 3 give five zeros, one 3 and 59 times 15.
  std::vector<unsigned short> want(65, 15);
  for (int i = 0; i < 5; ++i) want[i] = 0;
  want[5] = 3;
  EXPECT_EQ(std::vector<unsigned short>(map, map + 65), want);
  EXPECT_TRUE(b.Logged("BB mark located at #5th of spare area, style is 0x3\n"));
  // The map is a buffer of the host. Initialize may run more than once, so the count has to stay
  // at 1 and not grow with each call.
  EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
  // A second Initialize reads the keys again and keeps one map.
  ASSERT_TRUE(b.Run([&] { b.Scheme()->Initialize(); }));
  EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
  // The scheme sits directly on BadBlockMgr, so the list has no line of a skip class between the
  // two.
  EXPECT_EQ(DebugOf([&] { b.Destroy(); }), "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

TEST(ReadBack, MarkKeysRefused) {
  struct Case {
    std::optional<std::uint32_t> location;
    const char* message;
  };
  for (const Case& c : {Case{std::nullopt, "'BBM RB: BB Mark Location' missed"},
                        Case{64, "'BBM RB: BB Mark Location' has bad value"}}) {
    SCOPED_TRACE(c.message);
    SchemeBench b;
    b.Set(BBMgr_ReadBack::m_spec_func_mark_style, 3);
    // The location is needed as soon as a nonzero style is set: leaving it out and giving the
    // value 64 are refused with different messages.
    if (c.location) b.Set(BBMgr_ReadBack::m_spec_func_mark_location, *c.location);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
  // Style 0 offers no map and needs no location.
  SchemeBench b;
  b.Set(BBMgr_ReadBack::m_spec_func_mark_style, 0);
  ASSERT_TRUE(b.Build(kId));
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  // No map is wanted, so no host buffer may be taken for one.
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
