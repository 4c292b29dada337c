// "Samsung GBBM2_UPCB" (28): the LPCB location key, management pages built over the image's
// own pages, the UPCB 2 block field, reads into the image's blocks, image pages from outside
// the host's window, and the spare values of 512-word pages on a 16-bit bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_GBBM2_UPCB.h"
#include "ose/ose_sim.h"
#include "reserve_gbbm/gbbm_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using gbbm::Bytes;
using gbbm::BytesAt;
using gbbm::Concat;
using gbbm::Fill;
using gbbm::Plan;
using gbbm::Text;

constexpr long kId = 28;
constexpr std::uint32_t kPages = 8;
constexpr std::uint32_t kPage = 2112;
// 8 * 2112 = 16,896 bytes; offsets into the image and into the windows are counted in these units.
constexpr std::uint32_t kBlock = kPages * kPage;

// Valid only after Build(kId) has succeeded, since the cast is not checked.
BBMgr_GBBM2_UPCB* Scheme(SchemeBench& b) { return static_cast<BBMgr_GBBM2_UPCB*>(b.Scheme()); }

// A device of 64 blocks of 8 pages of this device's page; the RBA from block 40.
SchemeGeometry Small(std::uint32_t img_blocks = 64) {
  // With 64 blocks a block number fits in one byte, so the expected fields below can write its
  // high byte as 0.
  SchemeGeometry g;
  g.dev_blocks = 64;
  g.img_blocks = img_blocks;
  g.pages_per_blk = kPages;
  return g;
}
// The UBA starts at 0, the unlocked area at 10, and the RBA covers 40 to 63. A 64-block image
// therefore has 64 - 24 = 40 image blocks, and the management blocks are logical 40 to 42.
const Plan kPlan{0, 10, 40, 24};

struct Built {
  explicit Built(const SchemeGeometry& g = Small()) : b(g) {}
  SchemeBench b;
  bool Start(std::uint32_t location, const SocketBadBlocks& bad, const Plan& p = kPlan) {
    // The plan and the location have to be set before Build, which fails if one is absent. The
    // pattern image lets a test calculate the image bytes it expects, with ImagePage, without
    // asking the scheme.
    gbbm::Keys(b, p);
    b.Set("LPCB location in image file", location);
    b.SetPatternImage();
    return b.Build(kId) && b.PowerUp(bad);
  }
  Bytes Page(std::uint32_t block, std::uint32_t page, bench::Window& w, int d = 0) {
    auto pd = b.Page(block, page, w.info);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    if (!pd) return {};
    // This expectation fails for a page delivered in common mode, so tests of such pages call
    // b.Page directly.
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return BytesAt(pd->data[d], kPage);
  }
};

// Image page `page` of image block `block` in the bench's pattern.
Bytes ImagePage(std::uint32_t block, std::uint32_t page) {
  Bytes p(kPage);
  for (std::uint32_t k = 0; k < kPage; ++k)
    p[k] = SchemeBench::ImageByte(std::uint64_t{block} * kBlock + page * kPage + k);
  return p;
}

// `base` with sectors 0 and 1 and pieces 0 and 1 from the page image `img`.
Bytes Over(Bytes base, const unsigned char* img) {
  // Both sectors receive the first 512 bytes of img, and both pieces its bytes 2048 to 2063.
  // Sectors and pieces 2 and 3 stay as they are in base, which is a copy, so the caller's page
  // does not change.
  std::copy(img, img + 512, base.begin());
  std::copy(img, img + 512, base.begin() + 512);
  std::copy(img + 2048, img + 2064, base.begin() + 2048);
  std::copy(img + 2048, img + 2064, base.begin() + 2064);
  return base;
}

TEST(Gbbm2Upcb, LocationKeyAndItsLines) {
  struct Case {
    std::uint32_t value;
    const char* line;
    std::uint32_t location;
  };
  // Values 2 and 5 both end as location 0. The first is accepted with a line of its own; the
  // second is reported as an error, yet neither Build nor PowerUp fails.
  const Case cases[] = {
      {0, "m_LPCB_Location=0, Next block after UPCB#2", 0},
      {1, "m_LPCB_Location=1, Last block of device image", 1},
      {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 0},
      {5, "Error: m_LPCB_Location = 5 is larger than 2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Built t;
    ASSERT_TRUE(t.Start(c.value, {})) << t.b.ErrorMessage();
    EXPECT_TRUE(t.b.Logged(c.line));
    EXPECT_EQ(Scheme(t.b)->m_LPCB_Location, c.location);
    // The line follows the unlocked-area line.
    const auto& log = t.b.Log();
    const auto at = std::find(log.begin(), log.end(), std::string(c.line));
    ASSERT_NE(at, log.begin());
    EXPECT_EQ(*(at - 1), "m_UnlockedAreaStartBlk=10");
  }
  Built t;
  // kPlan covers the other keys but not the location, so the message must name that one.
  gbbm::Keys(t.b, kPlan);
  EXPECT_FALSE(t.b.Build(kId));
  EXPECT_EQ(t.b.ErrorMessage(), "Missing parameter: LPCB location in image file");
  EXPECT_EQ(t.b.Error()->file, "..\\BBMgr_GBBM2_UPCB");
}

TEST(Gbbm2Upcb, ReadCoversTheManagementBlocksAndSelectsNothing) {
  Built t;
  ASSERT_TRUE(t.Start(0, {})) << t.b.ErrorMessage();
  EXPECT_EQ(Scheme(t.b)->m_ImageBlkCount, 40u);
  // Reading covers 40 + 3 blocks, the same as programming.
  EXPECT_EQ(Scheme(t.b)->NumBlocksReadGet(), 43u);
  EXPECT_EQ(t.b.Answers().prog_blocks, 43u);
  EXPECT_TRUE(t.b.Host().CallsOf({"BlockSelectSet"}).empty());
  EXPECT_EQ(t.b.Host().CallsOf({"BlockSelectApply"}).size(), 1u);
}

TEST(Gbbm2Upcb, ManagementPagesOverTheImagesOwnPages) {
  // Location 2 is stored as 0, so both rounds have to give the same pages.
  for (std::uint32_t location : {0u, 2u}) {
    SCOPED_TRACE(location);
    Built t;
    ASSERT_TRUE(t.Start(location, {{{5}, {20, 41}, {}, {63}}})) << t.b.ErrorMessage();
    BBMgr_GBBM2_UPCB* s = Scheme(t.b);
    EXPECT_EQ(*t.b.Translate(40), (PhysBlocks{40, 40, 40, 40}));
    // DUT 2 lists 41, so its UPCB 2 moves up to 42 and its bad block 20 gets 43. On DUT 4 the
    // listed 63 pushes the LPCB block down to 62.
    EXPECT_EQ(*t.b.Translate(41), (PhysBlocks{41, 42, 41, 41}));
    EXPECT_EQ(*t.b.Translate(42), (PhysBlocks{63, 63, 63, 62}));
    bench::Window w = t.b.MakeWindow(40, 3);
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE(d);
      const std::uint32_t upcb1 = s->MgmtBlockGet(0, d), upcb2 = s->MgmtBlockGet(1, d);
      // UPCB 1 names UPCB 2, UPCB 2 names UPCB 1, in both PCB sectors.
      const Bytes u1 = t.Page(40, 0, w, d);
      EXPECT_EQ(u1, Over(ImagePage(40, 0), s->PageImageGet(0, d)));
      EXPECT_EQ(BytesAt(u1.data(), 12), Concat({Text("ULOCKPCH"), {0x01, 0x00, static_cast<std::uint8_t>(upcb2), 0x00}}));
      const Bytes u2 = t.Page(41, 0, w, d);
      Bytes want = Over(ImagePage(41, 0), s->PageImageGet(0, d));
      // The stored PCB image names UPCB 2. On UPCB 2's own page the field at byte 10, and its
      // repeat at 512 + 10 = 522, must name UPCB 1 instead; for DUT 2 that is 40 in place of 42.
      want[10] = want[522] = static_cast<std::uint8_t>(upcb1);
      want[11] = want[523] = 0;
      EXPECT_EQ(u2, want);
      const Bytes lp = t.Page(42, 0, w, d);
      EXPECT_EQ(lp, Over(ImagePage(42, 0), s->PageImageGet(2, d)));
      EXPECT_EQ(BytesAt(lp.data(), 12),
                Concat({Text("LOCKPCHD"), {0x01, 0x00, static_cast<std::uint8_t>(s->MgmtBlockGet(2, d)), 0x00}}));
      // Page 1: the map sectors twice, their header sectors twice, the map's piece four times.
      for (std::uint32_t blk : {40u, 41u, 42u}) {
        // Both UPCBs carry the unlocked map and the LPCB block the locked one. Unlike page 0,
        // nothing of the image's page shows through here.
        const unsigned char* map = s->PageImageGet(blk == 42 ? 4 : 3, d);
        const Bytes head = Concat({BytesAt(map, 4), Fill(508, 0xFF)});
        const Bytes piece = BytesAt(map + 2048, 16);
        EXPECT_EQ(t.Page(blk, 1, w, d),
                  Concat({BytesAt(map, 512), BytesAt(map, 512), head, head, piece, piece, piece, piece}));
      }
    }
    // DUT 1's block 5 is replaced by 62, and 62 - 40 = 22 = 0x16. In the next line DUT 2's block
    // 20 = 0x14 has 43 - 40 = 3.
    EXPECT_EQ(BytesAt(s->PageImageGet(4, 0), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x16, 0x00}));
    EXPECT_EQ(BytesAt(s->PageImageGet(3, 1), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x14, 0x00, 0x03, 0x00}));
    // From page 2: 0xFF, one pointer for all sockets.
    for (std::uint32_t blk : {40u, 41u, 42u}) {
      auto pd = t.b.Page(blk, 2, w.info);
      ASSERT_TRUE(pd.has_value());
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(BytesAt(pd->data[0], kPage), Fill(kPage, 0xFF));
    }
    // A read stores the three blocks in the image's blocks 40 to 42.
    for (std::uint32_t blk : {40u, 41u, 42u}) {
      auto r = t.b.PageRead(blk, 3, w.info);
      ASSERT_TRUE(r.has_value());
      // The place in the image follows the logical block, even where a socket's physical block
      // differs, as for UPCB 2 on DUT 2.
      EXPECT_EQ(*r, w.bytes.data() + (blk - 40) * kBlock + 3 * kPage);
    }
  }
}

TEST(Gbbm2Upcb, Upcb2FieldIsLittleEndianOnAnEightBitBusWhateverTheHostOrder) {
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    Built t;
    t.b.Host().SetHostOption(8, option);
    // Listing 40 moves both UPCBs up by one, so the field must hold 41. A scheme that always wrote
    // the RBA's first block would fail here.
    ASSERT_TRUE(t.Start(0, {{{40}, {}, {}, {}}})) << t.b.ErrorMessage();
    bench::Window w = t.b.MakeWindow(40, 3);
    const Bytes u2 = t.Page(41, 0, w, 0);  // DUT 1: UPCB 1 = 41, UPCB 2 = 42
    EXPECT_EQ(BytesAt(u2.data() + 10, 2), (Bytes{41, 0}));
    EXPECT_EQ(BytesAt(u2.data() + 522, 2), (Bytes{41, 0}));
  }
}

TEST(Gbbm2Upcb, LocationOneTakesAndReadsTheImagesLastBlock) {
  Built t;
  ASSERT_TRUE(t.Start(1, {})) << t.b.ErrorMessage();
  BBMgr_GBBM2_UPCB* s = Scheme(t.b);
  // Window over the image's management blocks only: block 63 comes from the host's image.
  bench::Window w = t.b.MakeWindow(40, 3);
  // The page under the LPCB sectors is that of image block 63, not 42. A page to be programmed can
  // be fetched from outside the window, but a read needs a place inside it to store its data, so
  // the same block raises 40 there.
  EXPECT_EQ(t.Page(42, 0, w, 3), Over(ImagePage(63, 0), s->PageImageGet(2, 3)));
  EXPECT_FALSE(t.b.PageRead(42, 0, w.info).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 40u);
  // A window over the whole image: the page comes from there, and the read goes there.
  bench::Window all = t.b.MakeWindow(0, 64);
  EXPECT_EQ(t.Page(42, 0, all, 1), Over(ImagePage(63, 0), s->PageImageGet(2, 1)));
  auto r = t.b.PageRead(42, 5, all.info);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, all.bytes.data() + 63 * kBlock + 5 * kPage);
  r = t.b.PageRead(41, 5, all.info);
  ASSERT_TRUE(r.has_value());
  // Only the LPCB block is redirected; UPCB 2 still reads into block 41 of the image.
  EXPECT_EQ(*r, all.bytes.data() + 41 * kBlock + 5 * kPage);
}

TEST(Gbbm2Upcb, LocationOneNeedsAnImageOfTheDevicesSize) {
  Built t(Small(60));
  ASSERT_TRUE(t.Start(1, {})) << t.b.ErrorMessage();
  // 60 - 24 = 36, so the management blocks are logical 36 to 38. Build and power-up accept the
  // shorter image, and the error appears when a page of the LPCB block is requested or read. UPCB
  // 1 does not depend on the image's last block and is still served.
  EXPECT_EQ(Scheme(t.b)->m_ImageBlkCount, 36u);
  bench::Window w = t.b.MakeWindow(36, 3);
  EXPECT_FALSE(t.b.Page(38, 0, w.info).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 40u);
  EXPECT_FALSE(t.b.PageRead(38, 0, w.info).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 40u);
  EXPECT_TRUE(t.b.Page(36, 0, w.info).has_value()) << t.b.ErrorMessage();
}

TEST(Gbbm2Upcb, ShortImageFetchRaises40) {
  Built t;
  ASSERT_TRUE(t.Start(1, {})) << t.b.ErrorMessage();
  // The image is replaced after power-up, so the short data is met when the page is fetched. Page
  // 0 of block 63 needs 2,112 bytes and finds 100.
  t.b.Host().SetImage(std::vector<std::uint8_t>(63 * kBlock + 100, 0x5A));  // ends inside block 63
  bench::Window w = t.b.MakeWindow(40, 3);
  EXPECT_FALSE(t.b.Page(42, 0, w.info).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 40u);
  EXPECT_EQ(t.b.Error()->file, "..\\BBMgr_GBBM2_UPCB");
}

TEST(Gbbm2Upcb, SpareValuesOn16Bit512WordPages) {
  SchemeGeometry g = Small();
  g.page_size = 512;
  g.spare_size = 16;
  g.data_width = 16;
  Built t(g);
  // With option 1 no byte pairs are swapped, so the expected spare values can be written in plain
  // order.
  t.b.Host().SetHostOption(8, 1);
  ASSERT_TRUE(t.Start(0, {{{5}, {}, {}, {}}})) << t.b.ErrorMessage();
  BBMgr_GBBM2_UPCB* s = Scheme(t.b);
  struct Case {
    int kind;
    bool numbered;
    std::uint32_t number;
  };
  // With eight pages a block, 40 * 8 = 320 is stored as 40 01 00 and 63 * 8 = 504 as F8 01 00. The
  // locked map again has no number.
  for (const Case& c : {Case{0, true, 40 * 8}, Case{2, true, 63 * 8}, Case{3, true, 40 * 8 + 2}, Case{4, false, 0}}) {
    SCOPED_TRACE(c.kind);
    const unsigned char* img = s->PageImageGet(c.kind, 0);
    const Bytes fields = Concat({{0xFE, 0xFF, 0xFF}, gbbm::Ecc3Reference(img), {0x00, 0x00}, Fill(5, 0xFF)});
    // The spare begins at byte 1024 and has 32 bytes: 3 + 13 + 16 with a number, 13 + 19 without.
    const Bytes want = c.numbered ? Concat({{static_cast<std::uint8_t>(c.number), static_cast<std::uint8_t>(c.number >> 8), 0},
                                            fields, Fill(16, 0xFF)})
                                  : Concat({fields, Fill(19, 0xFF)});
    EXPECT_EQ(BytesAt(img + 1024, 32), want);
  }
  // Served as the 512-word table says.
  bench::Window w = t.b.MakeWindow(40, 3);
  // Page 5 belongs to the range from page 4 on, where the LPCB block holds the locked map.
  auto pd = t.b.Page(42, 5, w.info);
  ASSERT_TRUE(pd.has_value());
  EXPECT_EQ(pd->data[0], s->PageImageGet(4, 0));
}

TEST(Gbbm2Upcb, Upcb2FieldFollowsTheSwappedPageImagesOnA16BitBus) {
  SchemeGeometry g = Small();
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    Built t(g);
    t.b.Host().SetHostOption(8, option);
    ASSERT_TRUE(t.Start(0, {{{40}, {}, {}, {}}})) << t.b.ErrorMessage();
    BBMgr_GBBM2_UPCB* s = Scheme(t.b);
    bench::Window w = t.b.MakeWindow(40, 3);
    const Bytes u2 = t.Page(41, 0, w, 0);  // DUT 1: UPCB 1 = 41
    // The number patched in for UPCB 2 must have the byte order of the image around it: high byte
    // first when the pairs are swapped, so 41 becomes 0, 41.
    const Bytes field = option == 0 ? Bytes{0, 41} : Bytes{41, 0};
    EXPECT_EQ(BytesAt(u2.data() + 10, 2), field);
    EXPECT_EQ(BytesAt(u2.data() + 522, 2), field);
    // The rest of the PCB sectors as the page image holds them, the image page behind them.
    const unsigned char* pcb = s->PageImageGet(0, 0);
    // Bytes 10 and 11 are left out of the comparison, because there the page differs from the
    // stored image on purpose.
    EXPECT_EQ(BytesAt(u2.data(), 10), BytesAt(pcb, 10));
    EXPECT_EQ(BytesAt(u2.data() + 12, 500), BytesAt(pcb + 12, 500));
    EXPECT_EQ(BytesAt(u2.data() + 1024, 1024), BytesAt(ImagePage(41, 0).data() + 1024, 1024));
    // Confirms that the stored image was swapped in the first round and not in the second, without
    // which the field's order would prove nothing.
    EXPECT_EQ(BytesAt(pcb, 2), option == 0 ? (Bytes{'L', 'U'}) : (Bytes{'U', 'L'}));
  }
}

TEST(Gbbm2Upcb, RefusesGeometriesItsPagesDoNotFit) {
  struct Case {
    std::uint32_t page_size, spare_size;
    std::uint8_t width;
  };
  // The layout needs 2,048 main bytes. The first case has 1,024, the second 2,048 words of two
  // bytes = 4,096, and both are refused in Build.
  for (const Case& c : {Case{1024, 32, 8}, Case{2048, 64, 16}}) {
    SCOPED_TRACE(c.page_size);
    SchemeGeometry g = Small();
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    g.data_width = c.width;
    SchemeBench b(g);
    gbbm::Keys(b, kPlan);
    b.Set("LPCB location in image file", 0);
    ose::sim::debug_clear();
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 552u);
    EXPECT_EQ(b.ErrorMessage(), "Not defined spare area.");
    EXPECT_NE(ose::sim::debug_text().find("m_page_size = " + std::to_string(c.page_size) + "\n"), std::string::npos);
  }
}

TEST(Gbbm2Upcb, DestructorLine) {
  Built t;
  ASSERT_TRUE(t.Start(0, {}));
  // Cleared after power-up, so the line found below comes from Destroy.
  ose::sim::debug_clear();
  t.b.Destroy();
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_GBBM2_UPCB: dtor\n"), std::string::npos);
}

}  // namespace
