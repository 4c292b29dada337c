// "Samsung GBBM2.2 For PIA File" (77): the six-block plan and its selection, the five page
// kinds (LOCKPCHD naming LPCB 1, one-sector maps, "XSRPARTI"), the 4-byte sector code of the
// large-page spare and the page tables of every geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_GBBM2_PIA_RFS121.h"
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
using gbbm::Text;

// Runs the scheme with this id on a simulated bench and compares its block plan, page images,
// spare codes, logs and errors with bytes worked out in the tests. PiaKeys supplies the settings,
// Built::Start builds the scheme and powers up with bad blocks per socket, and Page and Mgmt then
// read management pages by entry number, counted from m_ImageBlkCount. Image reads the scheme's
// own copy of a page, so a test can check the contents first and then their place on the device.
// PiaCodeReference computes the sector code independently of GetECC.
constexpr long kId = 77;

BBMgr_GBBM2_PIA_RFS121* Scheme(SchemeBench& b) { return static_cast<BBMgr_GBBM2_PIA_RFS121*>(b.Scheme()); }

// The settings have to be in place before Build reads them. The four partition values 1 to 4 all
// differ, so a swapped field shows up in the XSRPARTI record.
void PiaKeys(SchemeBench& b, const gbbm::Plan& p = {}) {
  b.Set("UBA area: Start block", p.uba);
  b.Set("Unlocked area: Start block", p.unlocked);
  b.Set("RBA area: Start block", p.rba_start);
  b.Set("RBA area: Number of blocks", p.rba_size);
  b.Set("Partition Table Format start size", 0);
  b.Set("Partition 1 ID", 1);
  b.Set("Partition 1 Attribute", 2);
  b.Set("Partition 1 Start", 3);
  b.Set("Partition 1 Length", 4);
}

// Bench, scheme and page window for one test. S, Image, Page and Mgmt need a Start that returned
// true, since the scheme comes from Build and the window is set last.
struct Built {
  explicit Built(const SchemeGeometry& g = {}) : b(g) {}
  SchemeBench b;
  bench::Window w;
  // The order is fixed: keys, Build, PowerUp, then the window, whose first block is the scheme's
  // m_ImageBlkCount and whose length is the six management blocks. On failure it returns false
  // with w untouched, and the reason is in b.ErrorMessage().
  bool Start(const gbbm::Plan& p, const SocketBadBlocks& bad = {}) {
    PiaKeys(b, p);
    if (!b.Build(kId) || !b.PowerUp(bad)) return false;
    w = b.MakeWindow(Scheme(b)->m_ImageBlkCount, 6);
    return true;
  }
  BBMgr_GBBM2_PIA_RFS121* S() { return Scheme(b); }
  // Kinds as the tests read them: 0 ULOCKPCH, 1 XSRPARTI, 2 LOCKPCHD, 3 the map of the unlocked
  // area, 4 the map of the locked area. d is the socket, counted from 0.
  Bytes Image(int kind, int d) { return BytesAt(S()->PageImageGet(kind, d), b.PageBytes()); }
  std::optional<bench::PageData> Page(std::uint32_t e, std::uint32_t page) {
    return b.Page(S()->m_ImageBlkCount + e, page, w.info);
  }
  // A missing page records a test failure and gives empty bytes, so the caller's comparison fails
  // too instead of reading an empty optional.
  Bytes Mgmt(std::uint32_t e, std::uint32_t page, int d = 0) {
    auto pd = Page(e, page);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    return pd ? BytesAt(pd->data[d], b.PageBytes()) : Bytes{};
  }
};

// The 4-byte code from its definition: address 8 x byte + bit, result bits the complement of
// P(k, v); e0 address bits 6..3, e1 10..7, e2 2..0 then 11, e3 = 1, 1 - T, 1, 1 - T, 0 0 0 0.
Bytes PiaCodeReference(const std::uint8_t* sector) {
  // par[k][v] is the parity of the set data bits whose address has value v in bit k. Twelve
  // address bits suffice, as the last address is 8 x 511 + 7 = 4095.
  int par[12][2] = {};
  int total = 0;
  for (int o = 0; o < 512; ++o)
    for (int j = 0; j < 8; ++j)
      if ((sector[o] >> j) & 1) {
        const int a = 8 * o + j;
        total ^= 1;
        for (int k = 0; k < 12; ++k) par[k][(a >> k) & 1] ^= 1;
      }
  // Packs four address bits into one byte, the first listed ending up in the top two bits; within
  // a pair the v = 1 result stands above the v = 0 result.
  auto pairs = [&](std::initializer_list<int> bits) {
    std::uint8_t v = 0;
    for (int k : bits) v = static_cast<std::uint8_t>(v << 2 | (1 - par[k][1]) << 1 | (1 - par[k][0]));
    return v;
  };
  const std::uint8_t t = static_cast<std::uint8_t>(1 - total);
  return {pairs({6, 5, 4, 3}), pairs({10, 9, 8, 7}), pairs({2, 1, 0, 11}),
          static_cast<std::uint8_t>(0x80 | t << 6 | 0x20 | t << 4)};
}

TEST(Gbbm2Pia, PlanOfTwentyRbaBlocksAndItsSelection) {
  Built t;
  // Both selections are cleared before Start, so every block found selected below was selected by
  // the scheme.
  t.b.Host().SelectAll(0, false);
  t.b.Host().SelectAll(1, false);
  ASSERT_TRUE(t.Start({0, 100, 1004, 20})) << t.b.ErrorMessage();
  EXPECT_EQ(t.S()->m_ImageBlkCount, 1004u);
  // The 20 reserved blocks less the six management blocks leave 14 for replacements.
  EXPECT_EQ(t.S()->m_blk_bad_max, 14u);
  EXPECT_EQ(t.b.Answers().prog_blocks, 1010u);
  // Entries 0 to 3 sit at the start of the reserved range, while entries 4 and 5 are taken from
  // its end downwards.
  const std::uint32_t phys[6] = {1004, 1005, 1006, 1007, 1023, 1022};
  for (std::uint32_t e = 0; e < 6; ++e)
    EXPECT_EQ(*t.b.Translate(1004 + e), (PhysBlocks{phys[e], phys[e], phys[e], phys[e]}));
  for (std::uint32_t blk = 1000; blk < 1024; ++blk) {
    // Selection follows the logical numbers 1004 to 1009, not the physical ones: 1022 and 1023
    // hold entries 5 and 4 yet stay unselected.
    const bool mgmt = blk >= 1004 && blk < 1010;
    EXPECT_EQ(t.b.Host().BlockSelected(1, blk), mgmt) << blk;
    EXPECT_EQ(t.b.Host().BlockSelected(0, blk), mgmt) << blk;
  }
  // The record rule: entry 1 with Start 3, then the record of the entry the reading stopped at.
  EXPECT_EQ(t.S()->m_partition_num, 2u);
  EXPECT_TRUE(t.b.Logged("Partition info number is 1 \n"));
}

TEST(Gbbm2Pia, PagesOfABadLastBlockAndTheMapLimit) {
  Built t;
  std::vector<std::uint32_t> many;
  // Blocks 100 to 227 all lie in the unlocked area, which starts at 100. A one-sector map has room
  // for (512 - 4) / 4 = 127 pairs after its 4-byte header, so 128 is the first count that does not
  // fit.
  for (std::uint32_t i = 0; i < 128; ++i) many.push_back(100 + i);
  ASSERT_TRUE(t.Start({0, 100, 700, 324}, {{{1023, 5}, {200}, {}, many}})) << t.b.ErrorMessage();
  // DUT 1: LPCB 1 is 1,022, LPCB 2 1,021, and block 5 goes below them.
  EXPECT_EQ(BytesAt(t.Image(2, 0).data(), 21), Concat({Text("LOCKPCHD"), {1, 0, 0xFE, 0x03}, Fill(8, 0), {0xFF}}));
  EXPECT_EQ(BytesAt(t.Image(2, 1).data(), 12), Concat({Text("LOCKPCHD"), {1, 0, 0xFF, 0x03}}));
  EXPECT_EQ(BytesAt(t.Image(0, 1).data(), 12), Concat({Text("ULOCKPCH"), {1, 0, 0xBF, 0x02}}));  // UPCB 2 = 703
  // A pair is the bad block, then its replacement as an offset from the RBA start, both
  // little-endian: 0x0140 = 320, and 700 + 320 = 1020, just below LPCB 2 at 1021. Bad block 1023
  // lies in the reserved area itself and gets no pair.
  EXPECT_EQ(BytesAt(t.Image(4, 0).data(), 12), (Bytes{0xFE, 0xFC, 0x01, 0x00, 5, 0, 0x40, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Block 200 is in the unlocked area, so its replacement comes from the low end: offset 4 is
  // block 704, the first after the four low management blocks.
  EXPECT_EQ(BytesAt(t.Image(3, 1).data(), 12), (Bytes{0xFE, 0xFC, 0x01, 0x00, 200, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // One-sector maps: the second sector stays 0xFF.
  EXPECT_EQ(BytesAt(t.Image(3, 1).data() + 512, 512), Fill(512, 0xFF));
  // The 16-byte header carries the record count 2, matching m_partition_num. The partition's four
  // values follow as 32-bit words, then the second record, all zero.
  EXPECT_EQ(BytesAt(t.Image(1, 2).data(), 48), Concat({Text("XSRPARTI"), {0x00, 0x10, 0x01, 0x00}, {2, 0, 0, 0},
                                                       {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, Fill(16, 0)}));
  EXPECT_EQ(BytesAt(t.Image(1, 2).data() + 48, 2000), Fill(2000, 0xFF));
  EXPECT_TRUE(t.b.Logged("Map table is too small for 128 blocks on DUT4 \n"));
  ASSERT_EQ(t.b.Fails().size(), 1u);
  // The mask 0x8 is bit 3, socket 3 counted from 0, which the log line calls DUT4. The next check
  // shows that this socket's map image stays blank.
  EXPECT_EQ(t.b.Fails()[0], (host::FailRecord{6, 0x8, 0, 1}));
  EXPECT_EQ(t.Image(3, 3), Fill(2112, 0xFF));
}

TEST(Gbbm2Pia, LargePagesCarryTheirPagesCodes) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    Built t(wide ? gbbm::LargePages16() : SchemeGeometry{});
    t.b.Host().SetHostOption(8, 1);
    ASSERT_TRUE(t.Start({}, {{{5}, {200}, {1001}, {}}})) << t.b.ErrorMessage();
    auto sec = [&](int kind, int d) { return BytesAt(t.Image(kind, d).data(), 512); };
    // The 16 spare bytes of one sector: 0xFE at byte 5, the code at bytes 8 to 11 and 0xFF
    // elsewhere. The code is always that of the kind's first sector.
    auto piece = [&](int kind, int d) {
      return Concat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, PiaCodeReference(sec(kind, d).data()),
                     Fill(4, 0xFF)});
    };
    const Bytes ff512 = Fill(512, 0xFF), ff16 = Fill(16, 0xFF);
    for (int kind = 0; kind < 5; ++kind)
      EXPECT_EQ(BytesAt(t.Image(kind, 0).data() + 2048, 16), piece(kind, 0)) << kind;
    for (int d : {0, 1, 2}) {
      SCOPED_TRACE(d);
      // On the device the four 512-byte sectors come first and their four 16-byte spare pieces
      // after them, 2112 bytes in all. Sectors left blank have blank spare pieces as well.
      EXPECT_EQ(t.Mgmt(2, 0, d), Concat({sec(0, d), sec(0, d), ff512, ff512, piece(0, d), piece(0, d), ff16, ff16}));
      EXPECT_EQ(t.Mgmt(4, 0, d),
                Concat({sec(2, d), sec(2, d), sec(1, d), sec(1, d), piece(2, d), piece(2, d), piece(1, d), piece(1, d)}));
      for (auto [e, kind] : {std::pair<std::uint32_t, int>{2, 3}, {4, 4}}) {
        // In a map page the third and fourth sectors repeat just the 4 header bytes, but their
        // spare pieces carry the same code as the full first sector. The code is not computed
        // again for the shortened copy.
        const Bytes head = Concat({BytesAt(t.Image(kind, d).data(), 4), Fill(508, 0xFF)});
        EXPECT_EQ(t.Mgmt(e, 1, d), Concat({sec(kind, d), sec(kind, d), head, head, piece(kind, d), piece(kind, d),
                                           piece(kind, d), piece(kind, d)}));
      }
      for (auto [e, page] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {1, 9}, {3, 0}, {5, 1}, {2, 2}, {4, 63}})
        EXPECT_EQ(t.Mgmt(e, page, d), Fill(2112, 0xFF));
    }
    EXPECT_EQ(t.Page(0, 0)->mode, BadBlockMgr::DATA_MODE_COMMON);
    // Entry 3 is blank but still programmed per socket, unlike entries 0 and 1, so the mode cannot
    // be inferred from the data.
    EXPECT_EQ(t.Page(3, 0)->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(t.Page(4, 0)->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  }
  // An all-0xFF sector gives FF FF FF F0, one set bit A0 in the last byte.
  EXPECT_EQ(PiaCodeReference(Fill(512, 0xFF).data()), (Bytes{0xFF, 0xFF, 0xFF, 0xF0}));
  unsigned char ecc[4];
  const Bytes ff = Fill(512, 0xFF);
  Bytes one = Fill(512, 0);
  // Bit 4 of byte 77 has address 8 x 77 + 4 = 620, with address bits 9, 6, 5, 3 and 2 set. A set
  // address bit gives the pair 01 and a clear one 10, so the code is 59 9A 6A A0.
  one[77] = 0x10;
  SchemeBench b;
  PiaKeys(b);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  Scheme(b)->GetECC(ff.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xF0}));
  Scheme(b)->GetECC(one.data(), ecc);
  EXPECT_EQ(Bytes(ecc, ecc + 4), PiaCodeReference(one.data()));
  EXPECT_EQ(ecc[3], 0xA0);
}

TEST(Gbbm2Pia, SmallPageTablesOnBothBuses) {
  for (std::uint8_t width : {8, 16}) {
    // The conversion to int prints the width as a number; a std::uint8_t would print as a
    // character.
    SCOPED_TRACE(int{width});
    Built t(gbbm::SmallPages(width));
    t.b.Host().SetHostOption(8, 1);
    ASSERT_TRUE(t.Start({}, {{{5}, {200}, {}, {}}})) << t.b.ErrorMessage();
    const std::uint32_t bytes = t.b.PageBytes(), main = width == 8 ? 512 : 1024;
    // Source: the kind's page image (8 bits) or its first sector twice (16 bits); -1 0xFF per
    // socket, -2 0xFF common.
    auto source = [&](std::uint32_t e, std::uint32_t page) {
      if (e < 2) return -2;
      if (width == 8) {
        if (e == 2) return page < 2 ? 0 : page < 4 ? -1 : 3;
        if (e == 4) return page < 2 ? 2 : page < 4 ? 1 : 4;
      } else {
        // A 16-bit page holds two sectors, so the layout takes half as many pages as on 8 bits.
        // From page 4 on, entries 2 and 4 are common blank pages here, whereas on 8 bits the maps
        // start at page 4.
        if (e == 2) return page == 0 ? 0 : page == 1 ? -1 : page < 4 ? 3 : -2;
        if (e == 4) return page == 0 ? 2 : page == 1 ? 1 : page < 4 ? 4 : -2;
      }
      return -1;
    };
    for (std::uint32_t e = 0; e < 6; ++e)
      for (std::uint32_t page : {0u, 1u, 2u, 3u, 4u, 63u}) {
        SCOPED_TRACE(testing::Message() << e << "/" << page);
        auto pd = t.Page(e, page);
        ASSERT_TRUE(pd.has_value());
        const int src = source(e, page);
        EXPECT_EQ(pd->mode, src == -2 ? BadBlockMgr::DATA_MODE_COMMON : BadBlockMgr::DATA_MODE_PER_DUT);
        for (int d = 0; d < 4; ++d) {
          const Bytes got = BytesAt(pd->data[d], bytes);
          if (src < 0) {
            EXPECT_EQ(got, Fill(bytes, 0xFF));
          } else {
            const Bytes img = t.Image(src, d);
            // The spare starts after the main area, at 512 or 1024. The 16-bit device page is the
            // first sector twice followed by the image's own spare.
            const Bytes first(img.begin(), img.begin() + 512), spare(img.begin() + main, img.end());
            EXPECT_EQ(got, width == 8 ? img : Concat({first, first, spare}));
          }
        }
      }
    if (width == 16)
      for (int kind = 0; kind < 5; ++kind)
        EXPECT_EQ(BytesAt(t.Image(kind, 0).data() + 1024, 32),
                  Concat({Fill(5, 0xFF), {0xFE}, Fill(15, 0xFF), {0xFE}, Fill(10, 0xFF)}));
    else
      EXPECT_EQ(BytesAt(t.Image(1, 0).data() + 512, 16), Fill(16, 0xFF));
  }
}

TEST(Gbbm2Pia, RefusalsAndLines) {
  SchemeGeometry x16k2048;
  x16k2048.page_size = 2048;
  x16k2048.spare_size = 64;
  x16k2048.data_width = 16;
  struct Case {
    const char* name;
    SchemeGeometry g;
    gbbm::Plan plan;
    std::uint32_t code;
    const char* msg;
  };
  const Case cases[] = {
      {"RBA below six", {}, {0, 100, 1019, 5}, 553, "RBA area: Number of blocks = 5 is below 6"},
      {"2,048 words on 16 bits", x16k2048, {}, 552, "Not defined spare area."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b(c.g);
    PiaKeys(b, c.plan);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_GBBM2_PIA_RFS121");
  }
  SchemeBench b;
  PiaKeys(b);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  const std::string dbg = ose::sim::debug_text();
  EXPECT_NE(dbg.find("BBMgr_GBBM2_PIA_RFS121::ctor\n"), std::string::npos);
  EXPECT_EQ(dbg.find("m_Partition = "), std::string::npos);  // no per-entry line
  // Cleared again so that the search below sees just the text written by Destroy.
  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_GBBM2_PIA_RFS121: dtor\n"), std::string::npos);
}

}  // namespace
