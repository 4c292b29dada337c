// "Lexmark RBA style" (id 222) on the scheme bench: the three byte orders of the table fields,
// the replacement chains, the table pages with their sector spare, the read-back, the setting
// checks and the error-bit limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr long kId = 222;
// Error()->file is compared with this text, so a passing check shows that the raise came from the
// scheme under test and not from the bench.
constexpr const char* kFile = "..\\BBMgr_Lexmark_RBA";

// Copies into a vector so that a failed comparison prints the bytes. Nothing checks the bounds:
// from + n must stay inside the page buffer behind p.
Bytes At(const unsigned char* p, std::size_t from, std::size_t n) { return Bytes(p + from, p + from + n); }

// Sets the required keys (R reserve blocks) and builds the scheme; false when a raise ended it.
bool BuildLex(bench::SchemeBench& b, std::uint32_t rsv, std::uint32_t next = 0, int mode = -1) {
  b.Set("Lex: Manufactory ID", 0x1EC);  // only the low byte counts
  b.Set("Lex: Device ID", 0xDA);
  b.Set("Lex: Number of Reserved blocks", rsv);
  // Zero stands for an unset key, so this helper cannot set the key to 0 itself. In the same way a
  // negative mode leaves the swap mode unset.
  if (next != 0) b.Set("Lex: Next Block of Reserved Area", next);
  if (mode >= 0) b.Set("Lex: Data Swap Mode", static_cast<std::uint32_t>(mode));
  return b.Build(kId);
}

// The 16-byte spare a rewritten sector should carry, from the library routine.
Bytes SpareOf(const unsigned char* sector) {
  unsigned int ecc = 0;
  unsigned char crc = 0;
  GenerateECCandCRC_512(sector, &ecc, &crc);
  // One zero byte and the CRC three times fill bytes 0 to 3. The loop below adds the 4-byte ECC
  // three times, low byte first, which makes 4 + 3 * 4 = 16 bytes.
  Bytes out = {0x00, crc, crc, crc};
  for (int copy = 0; copy < 3; ++copy)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(ecc >> (8 * i)));
  return out;
}

// One swap mode with the bytes expected for it: ids at byte 68 of page 0, and the two table
// entries at bytes 1024 and 1028 of page 63. An entry pairs the replacement block with the bad
// block.
struct ModeCase {
  int mode;  // -1: the key unset
  Bytes ids;
  Bytes entry5;
  Bytes entry9;
};

class LexModes : public ::testing::TestWithParam<ModeCase> {};

// Takes one mode through selection, translation, page 0, page 63 and the read-back. Sockets 1 to 3
// have no bad blocks, so they show what a page looks like when only the fields common to the
// sockets change.
TEST_P(LexModes, FieldsEntriesAndSpare) {
  const ModeCase& c = GetParam();
  bench::SchemeBench b;
  ASSERT_TRUE(BuildLex(b, 16, 0, c.mode)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().bb_style, 2);
  // 1,024 blocks less the 16 reserved ones leaves 1,008, so block 1007 is the last one selected
  // and 1008 the first one left out.
  EXPECT_EQ(b.Answers().prog_blocks, 1008u);
  EXPECT_TRUE(b.Host().BlockSelected(1, 1007));
  for (std::uint32_t blk = 1008; blk < 1024; ++blk) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  // The list is given as 9, 5 on purpose. Replacements are handed out downward from 1023 in
  // ascending order of the bad blocks, so 5 gets 1023 and 9 gets 1022.
  ASSERT_TRUE(b.PowerUp({{{9, 5}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{1023, 5, 5, 5}));
  EXPECT_EQ(b.Translate(9), (bench::PhysBlocks{1022, 9, 9, 9}));
  EXPECT_EQ(b.Translate(6), (bench::PhysBlocks{6, 6, 6, 6}));

  bench::Window w = b.MakeWindow(0, 1);
  const std::uint32_t pb = 2112;
  const auto p0 = b.Page(0, 0, w.info);
  ASSERT_TRUE(p0) << b.ErrorMessage();
  EXPECT_EQ(p0->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const unsigned char* image0 = w.bytes.data();
  for (int s = 0; s < 4; ++s) {
    const unsigned char* p = p0->data[s];
    // The page must be a separate buffer: the fields are patched into a copy, and the caller's
    // image stays as it was.
    ASSERT_NE(p, image0);
    EXPECT_EQ(At(p, 68, 4), c.ids) << s;
    for (std::uint32_t k = 0; k < 2048; ++k) {
      // These three ranges hold the patched fields: 68 to 79, 104 to 111 and 132 to 135. A field
      // written one byte off its place shows up in the comparison below.
      if ((k >= 68 && k < 80) || (k >= 104 && k < 112) || (k >= 132 && k < 136)) continue;
      ASSERT_EQ(p[k], image0[k]) << s << " byte " << k;
    }
    // The fields lie in the first 512 bytes, so only that sector's 16 spare bytes are rebuilt,
    // over the patched data. The other 48 spare bytes must still be the image's.
    EXPECT_EQ(At(p, 2048, 16), SpareOf(p)) << s;
    EXPECT_EQ(std::memcmp(p + 2064, image0 + 2064, 48), 0) << s;
  }
  // The numeric fields are checked only for mode 2 and the unset key, which expect the same bytes.
  // The other modes are covered by the ids and the two entries.
  if (c.mode == 2 || c.mode == -1) {
    // 2,048 * 64 = 131,072 is 0x00020000, stored as 00 00 02 00. Times 1,024 blocks it is
    // 0x08000000, stored as 00 00 00 08.
    const unsigned char* p = p0->data[0];
    // Block of 2,048 x 64 words, device of 1,024 blocks, 20 bad at most, entries at 130,048,
    // main area of 2,048.
    EXPECT_EQ(At(p, 72, 8), (Bytes{0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08}));
    // 20 is 0x14. The entries start at 63 * 2,048 + 1,024 = 130,048 = 0x0001FC00, which is 1,024
    // main bytes before the end of the block.
    EXPECT_EQ(At(p, 104, 8), (Bytes{0x14, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x01, 0x00}));
    EXPECT_EQ(At(p, 132, 4), (Bytes{0x00, 0x08, 0x00, 0x00}));
  }

  const auto p63 = b.Page(0, 63, w.info);
  ASSERT_TRUE(p63) << b.ErrorMessage();
  EXPECT_EQ(p63->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const unsigned char* image63 = w.bytes.data() + 63 * pb;
  const unsigned char* t = p63->data[0];
  // List order (the bench reports ascending).
  EXPECT_EQ(At(t, 1024, 4), c.entry5);
  EXPECT_EQ(At(t, 1028, 4), c.entry9);
  // The two entries take 8 bytes. From byte 1032 on, the main area and the spare of the first two
  // sectors, up to byte 2079, must equal the image.
  EXPECT_EQ(std::memcmp(t + 1032, image63 + 1032, 2048 + 32 - 1032), 0);
  EXPECT_EQ(std::memcmp(t, image63, 1024), 0);
  // Entries begin at byte 1024, in the third 512-byte sector, so the spare to rebuild is the third
  // group of 16 bytes, at 2048 + 32. The fourth group keeps the image's bytes.
  EXPECT_EQ(At(t, 2048 + 32, 16), SpareOf(t + 1024));
  EXPECT_EQ(std::memcmp(t + 2048 + 48, image63 + 2048 + 48, 16), 0);
  // A socket without bad blocks: its sector as in the image.
  EXPECT_EQ(std::memcmp(p63->data[1], image63, 2048 + 32), 0);

  // Other pages and the read-back: the image page.
  const auto p1 = b.Page(0, 1, w.info);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
  // Comparing pointers, not contents, shows that an ordinary page is handed out straight from the
  // window without a copy.
  EXPECT_EQ(p1->data[0], w.bytes.data() + pb);
  // The read direction gets the plain image page even for the table page, so the per-socket
  // entries checked above are not part of it.
  const auto back = b.PageRead(0, 63, w.info);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, image63);
}

// Bad block 5 with replacement 1023 makes the word 0x000503FF. Mode 2 stores it low byte first, FF
// 03 05 00; mode 1 exchanges the two halves, 05 00 FF 03; mode 0 stores it high byte first, 00 05
// 03 FF. The unset key expects the bytes of mode 2.
INSTANTIATE_TEST_SUITE_P(Lexmark, LexModes,
                         ::testing::Values(ModeCase{2, {0xEC, 0xDA, 0x00, 0x00}, {0xFF, 0x03, 0x05, 0x00},
                                                    {0xFE, 0x03, 0x09, 0x00}},
                                           ModeCase{-1, {0xEC, 0xDA, 0x00, 0x00}, {0xFF, 0x03, 0x05, 0x00},
                                                    {0xFE, 0x03, 0x09, 0x00}},
                                           ModeCase{1, {0x00, 0x00, 0xEC, 0xDA}, {0x05, 0x00, 0xFF, 0x03},
                                                    {0x09, 0x00, 0xFE, 0x03}},
                                           ModeCase{0, {0x00, 0x00, 0xDA, 0xEC}, {0x00, 0x05, 0x03, 0xFF},
                                                    {0x00, 0x09, 0x03, 0xFE}}));

// With no bad blocks listed the table sector stays erased, yet its spare is still written, on the
// four sockets alike.
TEST(Lexmark, ErasedSectorSpare) {
  bench::SchemeBench b;
  ASSERT_TRUE(BuildLex(b, 16)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(0, 1);
  // A page takes 2,048 + 64 = 2,112 bytes in the window, so page 63 starts at 63 * 2112. It has to
  // be erased before the page is asked for.
  std::memset(w.bytes.data() + 63 * 2112, 0xFF, 2112);
  const auto p = b.Page(0, 63, w.info);
  ASSERT_TRUE(p) << b.ErrorMessage();
  // These bytes are spelled out rather than taken from SpareOf, so the case also pins the library
  // routine's results for 512 bytes of FF: CRC 0x96 and ECC 0.
  Bytes want = {0x00, 0x96, 0x96, 0x96};
  want.resize(16, 0x00);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(At(p->data[s], 2048 + 32, 16), want) << s;
}

// A replacement can itself be a listed bad block. Translation then follows the list again until it
// reaches a block that is not listed, and has to stop when there is no such block.
TEST(Lexmark, ReplacementChains) {
  {
    bench::SchemeBench b;
    ASSERT_TRUE(BuildLex(b, 16)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{5, 1023}, {}, {}, {}}})) << b.ErrorMessage();
    // 5 is given 1023 and 1023 is given 1022, so the chain 5, 1023, 1022 ends at 1022.
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{1022, 5, 5, 5}));
  }
  {
    // Next below the device: the replacements lie among the image's blocks; 998 is its own
    // replacement and its chain never ends.
    bench::SchemeBench b;
    // With 1000 as the next block, replacements run downward from 999: 5 gets 999, and 998, second
    // in the list, gets 998.
    ASSERT_TRUE(BuildLex(b, 16, 1000)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{5, 998}, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{999, 5, 5, 5}));
    EXPECT_FALSE(b.Translate(998));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.Error()->line, 895);
    // The limit for translation is the device and not the selection: 1023 lies in the reserve and
    // still maps to itself, while 1024 is refused.
    EXPECT_EQ(b.Translate(1023), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
    EXPECT_FALSE(b.Translate(1024));
    EXPECT_EQ(b.ErrorCode(), 40u);
  }
  {
    // Two listed blocks naming each other: 40, not a loop.
    bench::SchemeBench b;
    ASSERT_TRUE(BuildLex(b, 16, 1000)) << b.ErrorMessage();
    // 998 gets 999 and 999 gets 998, so neither leads to a good block.
    ASSERT_TRUE(b.PowerUp({{{{998, 999}}, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_FALSE(b.Translate(998));
    EXPECT_EQ(b.ErrorCode(), 40u);
  }
}

TEST(Lexmark, PageRangeAndFiles) {
  bench::SchemeBench b;
  ASSERT_TRUE(BuildLex(b, 16)) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(0, 1);
  // 1008 is the first reserved block with R = 16, and page 64 is one past a 64-page block. Both
  // are refused with code 40, and the bench has had no power-up at this point.
  EXPECT_FALSE(b.Page(1008, 0, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->line, 639);
  EXPECT_EQ(b.Error()->file, kFile);
  EXPECT_FALSE(b.Page(0, 64, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

// With 32 pages of 512 bytes the block has 16,384 main bytes, and the entries again start 1,024
// before its end: 15,360 = 30 * 512. That puts the table on page 30, not on the last page.
TEST(Lexmark, SmallPageGeometry) {
  bench::SchemeGeometry g;
  g.pages_per_blk = 32;
  g.page_size = 512;
  g.spare_size = 16;
  bench::SchemeBench b(g);
  ASSERT_TRUE(BuildLex(b, 16)) << b.ErrorMessage();
  int block = -1, page = -1;
  ASSERT_TRUE(b.Run([&] { EXPECT_TRUE(b.Scheme()->BB_TableQueryPage(0, block, page)); }));
  EXPECT_EQ(block, 0);
  EXPECT_EQ(page, 30);
  ASSERT_TRUE(b.PowerUp({{{5, 9}, {}, {}, {}}})) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(0, 1);
  const auto p0 = b.Page(0, 0, w.info);
  ASSERT_TRUE(p0) << b.ErrorMessage();
  // Entries at 15,360 (page 30), main area of 512.
  EXPECT_EQ(At(p0->data[0], 108, 4), (Bytes{0x00, 0x3C, 0x00, 0x00}));
  EXPECT_EQ(At(p0->data[0], 132, 4), (Bytes{0x00, 0x02, 0x00, 0x00}));
  EXPECT_EQ(At(p0->data[0], 512, 16), SpareOf(p0->data[0]));
  const auto p30 = b.Page(0, 30, w.info);
  ASSERT_TRUE(p30) << b.ErrorMessage();
  const unsigned char* t = p30->data[0];
  // On this geometry the entries start at byte 0 of the page. The replacements 1023 and 1022 come
  // first in their entries, followed by the bad blocks 5 and 9.
  EXPECT_EQ(At(t, 0, 8), (Bytes{0xFF, 0x03, 0x05, 0x00, 0xFE, 0x03, 0x09, 0x00}));
  EXPECT_EQ(std::memcmp(t + 8, w.bytes.data() + 30 * 528 + 8, 504), 0);
  EXPECT_EQ(At(t, 512, 16), SpareOf(t));
  const auto p31 = b.Page(0, 31, w.info);
  ASSERT_TRUE(p31);
  // Page 31, the last of the block, carries no table here and comes straight from the image.
  EXPECT_EQ(p31->mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(Lexmark, SettingChecks) {
  struct Case {
    const char* unset;        // required key left out (null: all set)
    std::uint32_t rsv;
    std::uint32_t next;       // 0: unset
    std::uint32_t main_bytes;
    unsigned short line;
    std::string message;
  };
  // R may not exceed the device's 1,024 blocks. The next block is refused at 1,025 and also when
  // it equals R, as 16 with 16. With R = 1,024 and the key unset the same check fails, since
  // replacements then start at the end of the device.
  const Case cases[] = {
      {"Lex: Manufactory ID", 16, 0, 2048, 253, "Missed Special Feature 'Lex: Manufactory ID'"},
      {"Lex: Device ID", 16, 0, 2048, 256, "Missed Special Feature 'Lex: Device ID'"},
      {"Lex: Number of Reserved blocks", 16, 0, 2048, 261,
       "Missed Special Feature 'Lex: Number of Reserved blocks'"},
      {nullptr, 1025, 0, 2048, 263, "the value of 'Lex: Number of Reserved blocks' is over range!"},
      {nullptr, 16, 1025, 2048, 268, "the value of 'Lex: Next Block of Reserved Area' is over range!"},
      {nullptr, 16, 16, 2048, 268, "the value of 'Lex: Next Block of Reserved Area' is over range!"},
      {nullptr, 1024, 0, 2048, 268, "the value of 'Lex: Next Block of Reserved Area' is over range!"},
      {nullptr, 16, 0, 1024, 300, "Page of 1024 main and 32 spare bytes is not supported (512 or 2048 main bytes)"},
  };
  for (const Case& c : cases) {
    bench::SchemeGeometry g;
    g.page_size = c.main_bytes;
    // The spare follows the main size, 64 bytes for 2,048 and 32 for 1,024, which gives the sizes
    // named in the last message.
    g.spare_size = c.main_bytes / 32;
    bench::SchemeBench b(g);
    // The null test has to come first, because building a std::string from a null pointer is
    // undefined.
    if (c.unset == nullptr || std::string(c.unset) != "Lex: Manufactory ID") b.Set("Lex: Manufactory ID", 0xEC);
    if (c.unset == nullptr || std::string(c.unset) != "Lex: Device ID") b.Set("Lex: Device ID", 0xDA);
    if (c.unset == nullptr || std::string(c.unset) != "Lex: Number of Reserved blocks")
      b.Set("Lex: Number of Reserved blocks", c.rsv);
    if (c.next != 0) b.Set("Lex: Next Block of Reserved Area", c.next);
    EXPECT_FALSE(b.Build(kId)) << c.message;
    EXPECT_EQ(b.ErrorCode(), 553u) << c.message;
    // Stops here if no error was recorded, since the next lines dereference it.
    ASSERT_TRUE(b.Error()) << c.message;
    EXPECT_EQ(b.Error()->line, c.line) << c.message;
    EXPECT_EQ(b.Error()->file, kFile) << c.message;
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
}

TEST(Lexmark, TooManyBadBlocks) {
  {
    bench::SchemeBench b;
    ASSERT_TRUE(BuildLex(b, 2)) << b.ErrorMessage();
    // Three bad blocks against R = 2 fail only the second socket, and the power-up itself still
    // succeeds. The log counts sockets from the other end: index 1 is DUT3, index 3 is DUT1.
    ASSERT_TRUE(b.PowerUp({{{{5, 9}}, {3, 7, 11}, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"));
    ASSERT_EQ(b.Fails().size(), 1u);
    // The second value is a socket mask: 2 is bit 1, the second socket.
    EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 2, 0, 1}));
    // The failed socket's first R blocks keep their replacements; the block beyond translates
    // to itself.
    EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{3, 1023, 3, 3}));
    EXPECT_EQ(b.Translate(11), (bench::PhysBlocks{11, 11, 11, 11}));
    EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{1023, 5, 5, 5}));
    // Its table page stays empty.
    bench::Window w = b.MakeWindow(0, 1);
    const auto p = b.Page(0, 63, w.info);
    ASSERT_TRUE(p);
    EXPECT_EQ(At(p->data[1], 1024, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(At(p->data[0], 1024, 4), (Bytes{0xFF, 0x03, 0x05, 0x00}));
  }
  {
    // The host ending the job on the failure: the power-up asks to stop.
    bench::SchemeBench b;
    // The same kind of failure under the Stop policy turns into a failed power-up with a stop
    // request, where the default policy above lets it go on.
    b.Host().SetFailPolicy(host::FailPolicy::Stop);
    ASSERT_TRUE(BuildLex(b, 1)) << b.ErrorMessage();
    EXPECT_FALSE(b.PowerUp({{{}, {}, {}, {4, 8}}}));
    EXPECT_TRUE(b.StopAsked());
    EXPECT_EQ(b.ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
    EXPECT_TRUE(b.Logged("Found too many bad blocks: 2, on DUT1, max allowed is 1 \n"));
  }
  {
    // A 512-byte page's table holds 88 entries.
    bench::SchemeGeometry g;
    g.pages_per_blk = 32;
    g.page_size = 512;
    g.spare_size = 16;
    // The geometry's bad-block limit and R = 100 both lie above 89, so the table size is the bound
    // that counts: 88 entries of 4 bytes.
    g.blk_bad_max = 200;
    bench::SchemeBench b(g);
    ASSERT_TRUE(BuildLex(b, 100)) << b.ErrorMessage();
    std::vector<std::uint32_t> many;
    // Lists blocks 100 to 188, one more than the table can hold.
    for (std::uint32_t k = 0; k < 89; ++k) many.push_back(100 + k);
    ASSERT_TRUE(b.PowerUp({{many, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Found too many bad blocks: 89, on DUT4, max allowed is 88 \n"));
    ASSERT_EQ(b.Fails().size(), 1u);
  }
}

TEST(Lexmark, ErrorBitLimits) {
  {
    bench::SchemeBench b;
    ASSERT_TRUE(BuildLex(b, 16)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Only #-1 error-bits allowed at maximum per block\n"));
    EXPECT_TRUE(b.Logged("#0 Block(s) from #0 DO NOT allow error-bits\n"));
    // With the key unset the limit reads -1, the same value that the log line shows.
    EXPECT_EQ(b.Scheme()->TotallyErrorBitsAllowedInBlock(3), -1);
    EXPECT_EQ(b.Scheme()->ErrorBitsAllowedPerSector(0), -1);
  }
  bench::SchemeBench b;
  b.Set("Max Error Bits Per Block", 12);
  b.Set("No Error Bits Area: Start Block", 10);
  b.Set("No Error Bits Area: Num Blocks", 4);
  ASSERT_TRUE(BuildLex(b, 16)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Only #12 error-bits allowed at maximum per block\n"));
  EXPECT_TRUE(b.Logged("#4 Block(s) from #10 DO NOT allow error-bits\n"));
  EXPECT_EQ(b.Scheme()->TotallyErrorBitsAllowedInBlock(3), 12);
  // The area of 4 blocks from 10 covers 10 to 13. Blocks 9 and 14 on either side keep -1, so both
  // edges are checked.
  for (int blk : {10, 11, 13}) EXPECT_EQ(b.Scheme()->ErrorBitsAllowedPerSector(blk), 0) << blk;
  for (int blk : {0, 9, 14}) EXPECT_EQ(b.Scheme()->ErrorBitsAllowedPerSector(blk), -1) << blk;
}

// Programs block 0 of a bench with bad blocks, then reads the table back on a fresh bench.
class LexReadBack : public ::testing::TestWithParam<int> {};

TEST_P(LexReadBack, SameBadBlocksBack) {
  const int mode = GetParam();
  // The lists mix an unsorted one, an empty one and one with block 1023, which lies in the reserve
  // and is also the first replacement handed out.
  const bench::SocketBadBlocks bad = {{{9, 5, 700}, {}, {1, 1023}, {42}}};
  bench::SchemeBench writer;
  ASSERT_TRUE(BuildLex(writer, 16, 0, mode)) << writer.ErrorMessage();
  ASSERT_TRUE(writer.PowerUp(bad)) << writer.ErrorMessage();
  // The table page of an image whose entry sector is erased.
  bench::PageStore store(writer);
  bench::Window w = writer.MakeWindow(0, 1);
  // Bytes after the last entry keep what the image has there. Without this erase the reader would
  // take leftover image data for further entries.
  std::memset(w.bytes.data() + 63 * 2112 + 1024, 0xFF, 512);
  const auto p = writer.Page(0, 63, w.info);
  ASSERT_TRUE(p) << writer.ErrorMessage();
  for (int s = 0; s < 4; ++s) store.Put(s, 0, 63, p->data[s]);
  writer.Destroy();  // one scheme in the pool at a time

  bench::SchemeBench reader;
  ASSERT_TRUE(BuildLex(reader, 16, 0, mode)) << reader.ErrorMessage();
  const auto map = reader.TableScan(store.Reader());
  ASSERT_TRUE(map) << reader.ErrorMessage();
  // The map has one byte for a block with one bit for a socket, and it must come out the same
  // whatever byte order wrote the table.
  EXPECT_EQ(*map, bench::SchemeBench::MapOf(bad, 1024));
}

// The unset key is left out because LexModes expects the same bytes for it as for mode 2.
INSTANTIATE_TEST_SUITE_P(Lexmark, LexReadBack, ::testing::Values(2, 1, 0));

TEST(Lexmark, ReadBackProtocol) {
  bench::SchemeBench b;
  ASSERT_TRUE(BuildLex(b, 16)) << b.ErrorMessage();
  EXPECT_EQ(b.Scheme()->BB_TableGetNumPages(), 1);
  int block = -1, page = -1;
  // Only index 0 is a table page. Index 1 is refused by the query and by the analysis, which is
  // given a null buffer here.
  ASSERT_TRUE(b.Run([&] {
    EXPECT_TRUE(b.Scheme()->BB_TableQueryPage(0, block, page));
    EXPECT_FALSE(b.Scheme()->BB_TableQueryPage(1, block, page));
    EXPECT_FALSE(b.Scheme()->BB_TableAnalyzeResult(1, nullptr));
  }));
  EXPECT_EQ(block, 0);
  EXPECT_EQ(page, 63);

  // An active socket not read yet: no information.
  std::vector<std::uint8_t> info(1024, 0xAA);
  ASSERT_TRUE(b.Run([&] {
    EXPECT_TRUE(b.Scheme()->BB_InitialHandleBBMark());
    // Right after the reset no socket has been analysed, so no map is given even though the buffer
    // is valid. A null buffer is refused as well.
    EXPECT_FALSE(b.Scheme()->BB_GetBadBlockInfo(info.data()));
    EXPECT_FALSE(b.Scheme()->BB_GetBadBlockInfo(nullptr));
  }));

  // Erased devices: nothing marked, every socket read.
  bench::PageStore erased(b);
  const auto none = b.TableScan(erased.Reader());
  ASSERT_TRUE(none) << b.ErrorMessage();
  EXPECT_EQ(*none, std::vector<std::uint8_t>(1024, 0));

  // Entries with FF FF as the bad block are passed over; one naming a block past the device
  // leaves its socket unread.
  bench::PageStore store(b);
  const std::uint32_t at = 1024;
  for (int s = 0; s < 4; ++s) {
    for (std::uint32_t k = 0; k < 4; ++k) store.Poke(s, 0, 63, at + k, Bytes{0xFF, 0x03, 0x05, 0x00}[k]);
    // The bad block is the second half of an entry, so 00 00 FF FF counts as empty although its
    // first half is not FF. The entry after it is still read, which is why block 9 is expected in
    // the map.
    for (std::uint32_t k = 0; k < 4; ++k) store.Poke(s, 0, 63, at + 4 + k, Bytes{0x00, 0x00, 0xFF, 0xFF}[k]);
    for (std::uint32_t k = 0; k < 4; ++k) store.Poke(s, 0, 63, at + 8 + k, Bytes{0xFE, 0x03, 0x09, 0x00}[k]);
  }
  const auto map = b.TableScan(store.Reader());
  ASSERT_TRUE(map) << b.ErrorMessage();
  std::vector<std::uint8_t> want(1024, 0);
  // 0x0F has the bits of the four sockets, as the same entries were put on each of them.
  want[5] = want[9] = 0x0F;
  EXPECT_EQ(*map, want);

  // Entry 63 lies far behind the three used ones, so the scan has to pass over the blank entries
  // between and not end at the first. Only its bad-block half is changed, to 00 04 = 0x0400.
  store.Poke(2, 0, 63, at + 4 * 63 + 2, 0x00);
  store.Poke(2, 0, 63, at + 4 * 63 + 3, 0x04);  // block 1,024
  b.ClearLog();
  EXPECT_FALSE(b.TableScan(store.Reader()));
  EXPECT_TRUE(b.Logged("Bad block table of DUT2 names block 1024 beyond the device\n"));
  // With that socket inactive the others count.
  b.SetActiveDuts(0xB);
  const auto rest = b.TableScan(store.Reader());
  ASSERT_TRUE(rest) << b.ErrorMessage();
  EXPECT_EQ((*rest)[5], 0x0B);
}

}  // namespace
