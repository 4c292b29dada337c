// "Pantech Bad Block Management" (uid 118) on the scheme bench: the three areas, the block map,
// the selection, the system image and its Reed-Solomon pages, the settings refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_PantechH9_Skip.h"
#include "filesystem_pantech/h9_ref.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 118;
// Map entry of a logical block that has no place on a socket; Translate still succeeds for such a
// block and gives this value.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
using Bytes = h9ref::Bytes;
using H9 = BBMgr_PantechH9_Skip;
using Drives = std::vector<std::uint32_t>[3];

// A negative size leaves its setting unset, while 0 is written as a value. The tests call this
// before Build, which checks the sizes and refuses those that do not fit.
void Sizes(bench::SchemeBench& b, long boot, long data1, long data2) {
  if (boot >= 0) b.Set("Pantech_Skip: Boot and DMSS Size (in blocks)", static_cast<std::uint32_t>(boot));
  if (data1 >= 0) b.Set("Pantech_Skip: Data 1 Size (in blocks)", static_cast<std::uint32_t>(data1));
  if (data2 >= 0) b.Set("Pantech_Skip: Data 2 Size (in blocks)", static_cast<std::uint32_t>(data2));
}

// Gives null if the bench holds another kind of scheme. The callers dereference the result
// unchecked, so Build must have passed first.
H9* Scheme(bench::SchemeBench& b) { return dynamic_cast<H9*>(b.Scheme()); }

// Copies the image of socket s, counted from 0, so DUT 1 is s = 0. The buffer exists after a
// PowerUp that passed; after one stopped by too many bad blocks the pointer is still null.
Bytes SysImage(bench::SchemeBench& b, int s) {
  const unsigned char* p = Scheme(b)->m_sys_image_p[s];
  return Bytes(p, p + 16384);
}

// Copies the eight stored pages of 2,048 + 64 bytes for socket s, with the same need for a passed
// PowerUp as SysImage.
Bytes SysPages(bench::SchemeBench& b, int s) {
  const unsigned char* p = Scheme(b)->m_sys_pages_p[s];
  return Bytes(p, p + 8 * 2112);
}

TEST(PantechH9, AreasWithoutBadBlocks) {
  bench::SchemeBench b;
  b.Host().SelectAll(1, true);
  Sizes(b, 100, 200, 0);
  // Cleared right before Build, so the text searched below holds what Build wrote and nothing
  // earlier.
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // 20 fewer than the device's 1,024 blocks; the same 20 are missing on the 2,048-block device,
  // which gives 2,028.
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
  for (std::uint32_t x = 0; x < 1024; ++x) {
    // Area 1 starts at block 384 whatever the size of area 0, so its 200 blocks end at 583 and
    // blocks 100 to 383 are a gap.
    const bool used = x < 100 || (x >= 384 && x < 584);
    EXPECT_EQ(b.Host().BlockSelected(1, x), used) << x;
  }
  EXPECT_EQ(b.Host().ApplyCount(), 1);
  // No constructor line.
  EXPECT_EQ(ose::sim::debug_text().find("ctor"), std::string::npos) << ose::sim::debug_text();
  EXPECT_NE(ose::sim::debug_text().find("Initialize Function Out\n"), std::string::npos);
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  for (std::uint32_t x = 0; x < 1024; ++x) {
    const bool used = x < 100 || (x >= 384 && x < 584);
    const std::uint32_t want = used ? x : kNone;
    ASSERT_EQ(b.Translate(x), (bench::PhysBlocks{want, want, want, want})) << x;
  }
  // A block beyond the device is an error with code 40, unlike an unused block inside it, which
  // translates to kNone.
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 40u);
  const Drives none;
  for (int s = 0; s < 4; ++s) EXPECT_EQ(SysImage(b, s), h9ref::Image(none)) << s;
}

TEST(PantechH9, NoSizesSetMapsNothing) {
  bench::SchemeBench b;
  b.Host().SelectAll(1, true);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // Block 0 stays selected although no area has a size, while its map entry below is still kNone:
  // selection and map differ here.
  EXPECT_TRUE(b.Host().BlockSelected(1, 0));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1023));
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(0), (bench::PhysBlocks{kNone, kNone, kNone, kNone}));
}

TEST(PantechH9, BadBlocksSkippedAndListed) {
  bench::SchemeBench b;
  Sizes(b, 100, 200, 0);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // DUT 1: 5 and 6 in area 0; DUT 2: 384; DUT 3: 200 (area 0's unused tail) and 390;
  // DUT 4: 99, 383 and 583.
  ASSERT_TRUE(b.PowerUp({{{5, 6}, {384}, {200, 390}, {99, 383, 583}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(4), (bench::PhysBlocks{4, 4, 4, 4}));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{7, 5, 5, 5}));
  // On DUT 1 the bad blocks 5 and 6 move logical 99 up by two. On DUT 4 block 99 itself is bad and
  // the data goes to 100; its bad block 383 lies above all of area 0's data and changes nothing.
  EXPECT_EQ(b.Translate(99), (bench::PhysBlocks{101, 99, 99, 100}));
  EXPECT_EQ(b.Translate(384), (bench::PhysBlocks{384, 385, 384, 384}));
  EXPECT_EQ(b.Translate(390), (bench::PhysBlocks{390, 391, 391, 390}));
  // Skips start again from zero in area 1: DUT 1's two bad blocks in area 0 leave 583 in place,
  // and the other sockets shift by their one bad block in area 1.
  EXPECT_EQ(b.Translate(583), (bench::PhysBlocks{583, 584, 584, 584}));
  EXPECT_EQ(b.Translate(100), (bench::PhysBlocks{kNone, kNone, kNone, kNone}));

  const Drives d1 = {{5, 6}, {}, {}};
  const Drives d2 = {{}, {384}, {}};
  const Drives d3 = {{}, {390}, {}};  // 200 lies in no area's data
  // 383 is left out because area 0's data ends at physical block 100 on this socket, so no data
  // was moved past it.
  const Drives d4 = {{99}, {583}, {}};
  EXPECT_EQ(SysImage(b, 0), h9ref::Image(d1));
  EXPECT_EQ(SysImage(b, 1), h9ref::Image(d2));
  EXPECT_EQ(SysImage(b, 2), h9ref::Image(d3));
  EXPECT_EQ(SysImage(b, 3), h9ref::Image(d4));
  // Drive 0's entries of DUT 1: 80 and 96.
  const Bytes img = SysImage(b, 0);
  // Record 0 starts at 2560 with an 8-byte id, so the count of 2 is at 2568 and the entries follow
  // from 2572. Each entry is the block number times 16: 5 gives 80 and 6 gives 96.
  EXPECT_EQ(Bytes(img.begin() + 2568, img.begin() + 2580), (Bytes{2, 0, 0, 0, 80, 0, 0, 0, 96, 0, 0, 0}));
}

// Compares against literal bytes as well as h9ref::Image, so a mistake shared by the reference
// builder and the scheme would still show.
TEST(PantechH9, SystemImageByteForByte) {
  bench::SchemeBench b;
  Sizes(b, 300, 100, 0);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{200}, {}, {}, {}}})) << b.ErrorMessage();
  const Bytes img = SysImage(b, 0);
  // Known bytes: the version text at both ends, the constants, the records.
  const Bytes ver = {'O', 'K', 'N', 'F', 'S', '_', 'S', 'Y', 'S', '_', 'F', 'A', 'T', '_', '1', '0', '0', 'S', 0};
  EXPECT_EQ(Bytes(img.begin(), img.begin() + 19), ver);
  EXPECT_EQ(Bytes(img.begin() + 15872, img.begin() + 15891), ver);
  EXPECT_EQ(img[19], 0xFF);
  // Bytes 524 to 527 belong to no field and keep the 0xFF fill between the third and fourth
  // values.
  EXPECT_EQ(Bytes(img.begin() + 512, img.begin() + 540),
            (Bytes{3, 0, 0, 0, 13, 0, 0, 0, 11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 1, 0, 16, 0, 0, 0, 0xF0, 0x17, 0,
                   0}));
  EXPECT_EQ(Bytes(img.begin() + 692, img.begin() + 704), (Bytes{1, 0, 1, 0, 0, 0x18, 0, 0, 0, 0x28, 0, 0}));
  EXPECT_EQ(Bytes(img.begin() + 856, img.begin() + 868), (Bytes{1, 0, 1, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0}));
  const Bytes id = {'O', 'K', 'N', 'F', 'S', '1', 'S', '0'};
  for (std::size_t r : {2560u, 4608u, 6656u}) {
    EXPECT_EQ(Bytes(img.begin() + r, img.begin() + r + 8), id);
    EXPECT_EQ(Bytes(img.begin() + r + 2040, img.begin() + r + 2048), id);
  }
  // One entry, 200 x 16 = 3200 = 0x0C80 with the low byte first; the next slot keeps its 0xFF
  // fill.
  EXPECT_EQ(Bytes(img.begin() + 2568, img.begin() + 2580), (Bytes{1, 0, 0, 0, 0x80, 0x0C, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // An empty record has a written count of 0, not erased bytes.
  EXPECT_EQ(Bytes(img.begin() + 4616, img.begin() + 4620), (Bytes{0, 0, 0, 0}));
  const Drives d = {{200}, {}, {}};
  EXPECT_EQ(img, h9ref::Image(d));
}

TEST(PantechH9, SystemPagesAndTheirCode) {
  bench::SchemeGeometry g;
  // Raised so that 370 bad blocks on one socket are accepted. With only 10 blocks in area 0,
  // logical 9 still lands on 379, below area 1's start at 384.
  g.blk_bad_max = 400;
  bench::SchemeBench b(g);
  Sizes(b, 10, 100, 0);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // DUT 1: 370 bad blocks in area 0 fill drive record 0 up to image byte 4,051 (page 1's
  // bytes 2,000..2,003); DUT 2: none.
  bench::SocketBadBlocks bad;
  // Entry k sits at image byte 2572 + 4k, so the 370th (k = 369) is at 4048, which is page 1's
  // byte 2000. A shorter list would leave those bytes 0xFF and not show whether the real value is
  // carried in unit 0's extra bytes.
  for (std::uint32_t x = 1; x <= 370; ++x) bad[0].push_back(x);
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(1), (bench::PhysBlocks{371, 1, 1, 1}));
  for (int s : {0, 1}) {
    SCOPED_TRACE(s);
    const Bytes pages = SysPages(b, s);
    const Bytes img = SysImage(b, s);
    // ImageFromPages also decodes every unit and expects zero errors, so this checks the stored
    // code along with the data.
    EXPECT_EQ(h9ref::ImageFromPages(pages.data()), img);
    // Unit 0 of pages 0 and 1: image bytes 2,000..2,003 of the chunk after the sector.
    for (int p : {0, 1}) {
      const Bytes in = h9ref::UnitInput(pages.data() + 2112 * p);
      EXPECT_EQ(Bytes(in.begin() + 512, in.begin() + 516),
                Bytes(img.begin() + 2048 * p + 2000, img.begin() + 2048 * p + 2004));
    }
  }
  const Bytes img0 = SysImage(b, 0);
  EXPECT_EQ(Bytes(img0.begin() + 4048, img0.begin() + 4052), (Bytes{0x20, 0x17, 0, 0}));  // 370 x 16
  const Bytes in = h9ref::UnitInput(SysPages(b, 0).data() + 2112);
  EXPECT_EQ(Bytes(in.begin() + 512, in.begin() + 516), (Bytes{0x20, 0x17, 0, 0}));
  const Bytes in1 = h9ref::UnitInput(SysPages(b, 1).data() + 2112);
  EXPECT_EQ(Bytes(in1.begin() + 512, in1.begin() + 516), Bytes(4, 0xFF));

  // Every unit's code corrects three symbol errors.
  std::mt19937 rng(118);
  // The seed is fixed, so a failure comes back with the same positions and error values.
  const Bytes pages = SysPages(b, 0);
  for (int p = 0; p < 8; ++p) {
    for (int u = 0; u < 4; ++u) {
      const h9ref::Symbols clean = h9ref::Codeword(pages.data() + 2112 * p + 528 * u);
      h9ref::Symbols word = clean;
      // A set, so that the three positions differ; a repeated one would leave fewer errors than
      // the count expected from the decoder. Positions run over all 526 symbols, check symbols
      // included.
      std::set<std::size_t> at;
      while (at.size() < 3) at.insert(rng() % word.size());
      // The mask is 1 to 1023, never 0, so each chosen 10-bit symbol really changes.
      for (std::size_t k : at) word[k] ^= 1 + rng() % 1023;
      // Six check symbols correct up to three wrong symbols. The decoder returns the number
      // corrected and repairs the word in place, which the next line relies on.
      ASSERT_EQ(ecc_test::RsDecode(h9ref::Gf10(), word, 6, 0), 3) << p << " " << u;
      EXPECT_EQ(word, clean);
    }
  }
}

TEST(PantechH9, PageDelivery) {
  bench::SchemeBench b;
  Sizes(b, 100, 200, 0);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}})) << b.ErrorMessage();
  const bench::Window w0 = b.MakeWindow(0, 2);
  for (std::uint32_t page : {0u, 7u, 8u, 63u}) {
    // Each request gets a fresh copy of the window's info, so none depends on what an earlier one
    // left there.
    ImagePageInfo info = w0.info;
    const auto pd = b.Page(0, page, info);
    ASSERT_TRUE(pd) << page;
    if (page < 8) {
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int s = 0; s < 4; ++s)
        EXPECT_EQ(Bytes(pd->data[s], pd->data[s] + 2112),
                  Bytes(Scheme(b)->m_sys_pages_p[s] + 2112 * page, Scheme(b)->m_sys_pages_p[s] + 2112 * (page + 1)));
    } else {
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
      // Compares pointers, not bytes: from page 8 on, the delivered data is the window's own
      // buffer.
      EXPECT_EQ(pd->data[0], w0.bytes.data() + 2112 * page);
    }
  }
  ImagePageInfo info = w0.info;
  // Page 0 of another block is common data, so the system pages depend on the block as well as the
  // page number.
  auto pd = b.Page(1, 0, info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  // The hex dump of a delivered system page goes to the debug channel.
  ose::sim::debug_clear();
  info = w0.info;
  ASSERT_TRUE(b.Page(0, 2, info));
  const std::string dbg = ose::sim::debug_text();
  // Sockets count from 0 in the dump, so 3 is the fourth.
  EXPECT_NE(dbg.find("\n\n\n SKT num = 3\n\n"), std::string::npos);
  EXPECT_NE(dbg.find("\n00000000 :"), std::string::npos);
  // Offset 0x830 is 2096, 16 bytes short of the page's 2,112, so the dump reaches into the spare
  // bytes.
  EXPECT_NE(dbg.find("\n00000830 :"), std::string::npos);
  for (const std::string& l : b.Log()) EXPECT_EQ(l.find("SKT num"), std::string::npos);
}

TEST(PantechH9, PageRequestsOutOfRange) {
  // Beyond the image and beyond the block's pages.
  ImagePageInfo info;
  bench::SchemeGeometry g;
  g.img_blocks = 500;
  bench::SchemeBench small(g);
  Sizes(small, 100, 100, 0);
  ASSERT_TRUE(small.Build(kId)) << small.ErrorMessage();
  ASSERT_TRUE(small.PowerUp({})) << small.ErrorMessage();
  const bench::Window wl = small.MakeWindow(499, 1);
  info = wl.info;
  // The last page of the image's last block is still served; the next request goes one block
  // further.
  EXPECT_TRUE(small.Page(499, 63, info));
  info = wl.info;
  EXPECT_FALSE(small.Page(500, 0, info));
  EXPECT_EQ(small.ErrorCode(), 40u);
  EXPECT_EQ(small.ErrorMessage(), "");
  info = wl.info;
  EXPECT_FALSE(small.Page(499, 65, info));
  EXPECT_EQ(small.ErrorCode(), 40u);
}

TEST(PantechH9, AreaOverflowAtPowerUp) {
  // Area 0 full with a bad block in it; area 1 full on a 2,048-block device with one.
  bench::SchemeGeometry big;
  big.dev_blocks = 2048;
  big.img_blocks = 2048;
  struct Case {
    long boot, data1;
    std::uint32_t bad;
    bench::SchemeGeometry g;
  };
  // With 384 blocks and one bad, logical 383 would land on 384, where area 1 starts. With 640
  // blocks in area 1, logical 1023 would land on 1024. The second case needs the larger device,
  // since Build refuses more than 620 blocks there on 1,024.
  for (const Case& c : {Case{384, 0, 17, {}}, Case{10, 640, 500, big}}) {
    SCOPED_TRACE(c.boot);
    bench::SchemeBench b(c.g);
    Sizes(b, c.boot, c.data1, -1);
    // The sizes themselves are valid; the overflow shows at PowerUp, when the bad blocks are
    // known, and one socket's overflow fails the whole call.
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_FALSE(b.PowerUp({{{}, {c.bad}, {}, {}}}));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Device Block in block map exceeds device FS start.");
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_PantechH9_Skip");
  }
  // 383 blocks with one bad block still fit.
  bench::SchemeBench b;
  Sizes(b, 383, 0, 0);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{17}, {}, {}, {}}})) << b.ErrorMessage();
  // Logical 382 lands on 383, the last block of area 0, so the area is exactly full.
  EXPECT_EQ((*b.Translate(382))[0], 383u);
}

TEST(PantechH9, TooManyBadBlocksWithTheHostStopping) {
  bench::SchemeBench b;
  Sizes(b, 100, 200, 0);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  bench::SocketBadBlocks bad;
  // One bad block more than the 20 held back from the programmable count. Shifted by 21, area 1's
  // data would end at 604, well inside the area, so the number of bad blocks stops the run and not
  // an overflow.
  for (std::uint32_t x = 0; x < 21; ++x) bad[1].push_back(400 + x);
  EXPECT_FALSE(b.PowerUp(bad));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_EQ(b.ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
  // Nothing was built: no system image, no map.
  EXPECT_EQ(Scheme(b)->m_sys_image_p[0], nullptr);
  EXPECT_EQ(b.Translate(1), (bench::PhysBlocks{kNone, kNone, kNone, kNone}));
}

TEST(PantechH9, SettingsRefused) {
  struct Case {
    const char* name;
    long boot, data1, data2;
    bench::SchemeGeometry g;
    std::string message;
  };
  bench::SchemeGeometry bad_max;
  // A record of 2,048 bytes has an 8-byte id at each end and a 4-byte count, which leaves 2,028
  // bytes or 507 entries of 4 bytes.
  bad_max.blk_bad_max = 508;
  bench::SchemeGeometry page4k;
  page4k.page_size = 4096;
  page4k.spare_size = 128;
  bench::SchemeGeometry small;
  small.dev_blocks = 1000;
  small.img_blocks = 1000;
  bench::SchemeGeometry big;
  big.dev_blocks = 2048;
  big.img_blocks = 2048;
  // The programmable count also limits the sizes: 384 + 621 = 1005 exceeds 1,004, and 1024 + 1005
  // = 2029 exceeds 2,028 on the larger device. Area 2 starts at 1024, so a single block of it is
  // already too much for a 1,024-block device.
  const std::vector<Case> cases = {
      {"boot 385", 385, 0, 0, {}, "Too many bytes in Boot and DMSS Code"},
      {"data 1 641", 0, 641, 0, {}, "Data 1 Size too large"},
      {"data 2 1024", 0, 0, 1024, {}, "Data 2 Size too large"},
      {"data 1 past the programmable blocks", 0, 621, 0, {}, "Data 1 Size too large"},
      {"data 2 on this device", 0, 0, 1, {}, "Data 2 Size too large"},
      {"data 2 past the programmable blocks", 0, 0, 1005, big, "Data 2 Size too large"},
      {"maximum above 507", 10, 10, 0, bad_max, "Maximum of 508 bad blocks exceeds the 507 entries of a drive record"},
      {"4 KB pages", 10, 10, 0, page4k, "Page of 4096 + 128 bytes is not the system block's 2048 + 64"},
      {"1,000 blocks", 10, 10, 0, small, "Device of 1000 blocks is below the areas' 1024 blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b(c.g);
    Sizes(b, c.boot, c.data1, c.data2);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    // The EXPECT lines above do not end the test, so the error may be absent here and must not be
    // dereferenced unchecked.
    if (b.Error()) {
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_PantechH9_Skip");
    }
  }
  // The largest sizes that fit this device.
  bench::SchemeBench b;
  // 384 + 620 = 1004 reaches the programmable count exactly.
  Sizes(b, 384, 620, 0);
  EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
}

TEST(PantechH9, AreaTwoOnALargerDevice) {
  bench::SchemeGeometry g;
  g.dev_blocks = 2048;
  g.img_blocks = 2048;
  bench::SchemeBench b(g);
  b.Host().SelectAll(1, true);
  Sizes(b, 10, 10, 100);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().prog_blocks, 2028u);
  // Area 2 starts at 1024, so its 100 blocks end at 1123.
  EXPECT_TRUE(b.Host().BlockSelected(1, 1123));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1124));
  EXPECT_FALSE(b.Host().BlockSelected(1, 2046));
  EXPECT_TRUE(b.Host().BlockSelected(1, 2047));  // past the areas
  ASSERT_TRUE(b.PowerUp({{{1024, 1025, 1100}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(1024), (bench::PhysBlocks{1026, 1024, 1024, 1024}));
  EXPECT_EQ(b.Translate(1097), (bench::PhysBlocks{1099, 1097, 1097, 1097}));
  // Two bad blocks put logical 1098 on 1100, which is bad too, so it moves on to 1101; 1097 stops
  // at 1099 just before it.
  EXPECT_EQ(b.Translate(1098), (bench::PhysBlocks{1101, 1098, 1098, 1098}));
  // The map of area 2 runs on past its 100 blocks to the last programmable one, 2027, while areas
  // 0 and 1 end at their set sizes.
  EXPECT_EQ(b.Translate(2027), (bench::PhysBlocks{2030, 2027, 2027, 2027}));
  EXPECT_EQ(b.Translate(2028), (bench::PhysBlocks{kNone, kNone, kNone, kNone}));
  const Drives d = {{}, {}, {1024, 1025, 1100}};
  EXPECT_EQ(SysImage(b, 0), h9ref::Image(d));
}

TEST(PantechH9, NoHostMemoryAndBuffersReturned) {
  std::set<std::string> seen;
  // Each round refuses one host allocation, a step later than the round before, to reach each of
  // the scheme's three buffers without fixing their order. It ends once all three messages were
  // seen, or after 24 rounds.
  for (std::size_t skip = 0; skip < 24 && seen.size() < 3; ++skip) {
    bench::SchemeBench b;
    Sizes(b, 10, 10, 0);
    b.Host().RefuseAllocs(skip, 1);
    const bool built = b.Build(kId);
    const bool up = built && b.PowerUp({});
    // The refusal hit no allocation in this round, so there is no error to look at.
    if (built && up) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    // Filtered by prefix, because a refusal may hit an allocation that reports another message.
    if (b.ErrorMessage().rfind("Malloc is not successful: ", 0) == 0) seen.insert(b.ErrorMessage());
  }
  EXPECT_TRUE(seen.count("Malloc is not successful: block map of 1024 blocks"));
  EXPECT_TRUE(seen.count("Malloc is not successful: system image"));
  EXPECT_TRUE(seen.count("Malloc is not successful: system pages"));

  bench::SchemeBench b;
  // Taken before Build, so it is the count to come back to once the scheme is destroyed.
  const std::size_t before = b.Host().OutstandingBufs();
  Sizes(b, 10, 10, 0);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  // A second PowerUp on the same scheme builds the buffers for new bad blocks; any buffer lost
  // from the first would show in the count after Destroy.
  ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}})) << b.ErrorMessage();
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), before);
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_PantechH9_Skip: dtor\n"), std::string::npos);
}

}  // namespace
