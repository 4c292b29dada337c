// "Samsung GBBM2" (33) and the family base: the plan checks, the block plan and translation,
// the replacement walk, the PCB and map pages with their spare values and ECC, the byte order
// of a 16-bit bus and the management pages of each geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_GBBM2.h"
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

constexpr long kId = 33;

// The cast is unchecked, so use this only after Build(kId) has succeeded. The tests go through it
// to reach the scheme's own fields and page images.
BBMgr_GBBM2* Scheme(SchemeBench& b) { return static_cast<BBMgr_GBBM2*>(b.Scheme()); }

// Built and powered up with the plan and bad blocks; the window over the management blocks.
struct Built {
  explicit Built(const SchemeGeometry& g = {}) : b(g) {}
  SchemeBench b;
  bench::Window w;
  // The keys have to be in place before Build, because Build reads them and checks the plan. The
  // window comes last, since its first block is m_ImageBlkCount, which the scheme works out. It
  // spans UPCB 1, UPCB 2 and the LPCB block. If Build or PowerUp fails, w is left as constructed,
  // so a test that expects a failure must not read pages through it.
  bool Start(const Plan& p, const SocketBadBlocks& bad) {
    gbbm::Keys(b, p);
    if (!b.Build(kId) || !b.PowerUp(bad)) return false;
    w = b.MakeWindow(Scheme(b)->m_ImageBlkCount, 3);
    return true;
  }
  // Page `page` of management block e for DUT d (0-3), as many bytes as a page image holds.
  Bytes Mgmt(std::uint32_t e, std::uint32_t page, int d = 0) {
    // e counts from the first management block: 0 is UPCB 1, 1 is UPCB 2 and 2 is the LPCB block.
    // A refused page is recorded as a failed expectation and gives an empty result.
    auto pd = b.Page(Scheme(b)->m_ImageBlkCount + e, page, w.info);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    if (!pd) return {};
    return BytesAt(pd->data[d], b.PageBytes());
  }
};

// The spare fields from offset o: FE FF FF, the page's code, 00 00, five FF.
Bytes SpareFields(const Bytes& page) {
  // These are 3 + 3 + 2 + 5 = 13 bytes. Together with a three-byte page number in front, or three
  // 0xFF bytes behind, they fill a 16-byte spare. The code is calculated from the page's main
  // bytes, not copied from its spare, so a wrong stored code shows.
  return Concat({{0xFE, 0xFF, 0xFF}, gbbm::Ecc3Reference(page.data()), {0x00, 0x00}, Fill(5, 0xFF)});
}
// Takes the low 24 bits, low byte first: 64,002 = 0xFA02 gives 02 FA 00.
Bytes PageNumber(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16)};
}

// Block 5 lies in the locked area, block 200 in the unlocked one. With the RBA at 1000 to 1023,
// the two UPCBs take 1000 and 1001 from the bottom and the LPCB block takes 1023 from the top.
// Replacements continue from there, so 200 gets 1002 and 5 gets 1022. The other sockets have no
// bad blocks and keep 5 and 200 where they are.
TEST(Gbbm2, ReplacesLockedAreaDownwardsAndUnlockedAreaUpwards) {
  Built t(gbbm::SmallPages(8));
  ASSERT_TRUE(t.Start({}, {{{5, 200}, {}, {}, {}}})) << t.b.ErrorMessage();
  EXPECT_EQ(*t.b.Translate(1000), (PhysBlocks{1000, 1000, 1000, 1000}));
  EXPECT_EQ(*t.b.Translate(1001), (PhysBlocks{1001, 1001, 1001, 1001}));
  EXPECT_EQ(*t.b.Translate(1002), (PhysBlocks{1023, 1023, 1023, 1023}));
  EXPECT_EQ(*t.b.Translate(5), (PhysBlocks{1022, 5, 5, 5}));
  EXPECT_EQ(*t.b.Translate(200), (PhysBlocks{1002, 200, 200, 200}));
  EXPECT_EQ(*t.b.Translate(999), (PhysBlocks{999, 999, 999, 999}));

  const Bytes locked = t.Mgmt(2, 4);
  // After the header FE FC 01 00 come entries of four bytes: the bad block, then its replacement
  // counted from the RBA start, both low byte first. Here 05 00 is block 5 and 16 00 is 1022 -
  // 1000 = 22. The 0xFF behind it shows that the list ends after one entry.
  EXPECT_EQ(BytesAt(locked.data(), 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x16, 0x00, 0xFF}));
  EXPECT_EQ(BytesAt(locked.data() + 8, 504), Fill(504, 0xFF));
  const Bytes unlocked = t.Mgmt(0, 4);
  // C8 00 is block 200 and 02 00 is 1002 - 1000.
  EXPECT_EQ(BytesAt(unlocked.data(), 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x02, 0x00, 0xFF}));
  // A socket without bad blocks: both maps hold only their header.
  EXPECT_EQ(BytesAt(t.Mgmt(0, 63, 1).data(), 6), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(BytesAt(t.Mgmt(2, 4, 3).data(), 6), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF}));

  // The PCB pages name UPCB 2 and the LPCB block.
  EXPECT_EQ(BytesAt(t.Mgmt(0, 0).data(), 21),
            Concat({Text("ULOCKPCH"), {0x01, 0x00, 0xE9, 0x03}, Fill(8, 0x00), {0xFF}}));
  // Bytes 10 and 11 hold an absolute block number, unlike the offsets in the maps: FF 03 is 1023,
  // and E9 03 above is 1001.
  EXPECT_EQ(BytesAt(t.Mgmt(2, 1).data(), 21),
            Concat({Text("LOCKPCHD"), {0x01, 0x00, 0xFF, 0x03}, Fill(8, 0x00), {0xFF}}));
}

TEST(Gbbm2, SpareOfEveryPageKindOn512WordPages) {
  Built t(gbbm::SmallPages(8));
  ASSERT_TRUE(t.Start({}, {{{5, 200}, {}, {}, {}}})) << t.b.ErrorMessage();
  struct Case {
    const char* name;
    std::uint32_t e, page;
    bool numbered;
    std::uint32_t number;
  };
  // The number belongs to the page image and not to the page that is read. ULOCKPCH is read at
  // page 1 but carries the number of its block's page 0, and the unlocked map is read at page 4
  // but carries that number plus 2. The locked map has no number, so its fields move to the front
  // of the spare.
  const Case cases[] = {
      {"ULOCKPCH", 0, 1, true, 1000 * 64},
      {"LOCKPCHD", 2, 0, true, 1023 * 64},
      {"unlocked map", 0, 4, true, 1000 * 64 + 2},
      {"locked map", 2, 63, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes page = t.Mgmt(c.e, c.page);
    // 512 main and 16 spare bytes. The slice below needs the full length, so a shorter page has to
    // end the test here.
    ASSERT_EQ(page.size(), 528u);
    const Bytes spare(page.begin() + 512, page.end());
    const Bytes want = c.numbered ? Concat({PageNumber(c.number), SpareFields(page)})
                                  : Concat({SpareFields(page), Fill(3, 0xFF)});
    EXPECT_EQ(spare, want);
  }
}

TEST(Gbbm2, SpareCodeCorrectsEverySingleBitErrorOfTheMapSector) {
  Built t(gbbm::SmallPages(8));
  // Three of the five blocks are in the locked area, so the map under test holds entries and not
  // just a header.
  ASSERT_TRUE(t.Start({}, {{{5, 7, 9, 200, 300}, {}, {}, {}}})) << t.b.ErrorMessage();
  const Bytes page = t.Mgmt(2, 4);
  const auto layout = gbbm::Ecc3Layout();
  // The locked map carries no page number, so its code follows FE FF FF directly, at offset 3 of
  // the spare. On a numbered page it would start at offset 6.
  const auto stored = ecc_test::ParityFromCode(page.data() + 512 + 3, layout, 9, false);
  // The step samples 14 positions, 0 to 481, with eight bits each: 112 flips in place of all
  // 4,096.
  for (std::size_t byte = 0; byte < 512; byte += 37) {
    for (int bit = 0; bit < 8; ++bit) {
      // A fresh copy for each flip keeps the damage to a single bit, so the check must name
      // exactly this byte and bit.
      Bytes bad(page.begin(), page.begin() + 512);
      bad[byte] ^= static_cast<std::uint8_t>(1u << bit);
      const auto r = ecc_test::HammingCheck(stored, ecc_test::HammingReference(bad.data(), 9));
      ASSERT_EQ(r.result, ecc_test::HammingResult::kCorrected);
      EXPECT_EQ(r.byte, byte);
      EXPECT_EQ(r.bit, bit);
    }
  }
}

TEST(Gbbm2, SmallPageTableServesEachManagementPage) {
  Built t(gbbm::SmallPages(8));
  ASSERT_TRUE(t.Start({}, {{{5}, {}, {}, {}}})) << t.b.ErrorMessage();
  BBMgr_GBBM2* s = Scheme(t.b);
  const Bytes ff = Fill(528, 0xFF);
  // Pages 0 and 1, 2 and 3, and 4 and 63 are the first and last pages of the table's three ranges
  // in a 64-page block.
  for (std::uint32_t page : {0u, 1u, 2u, 3u, 4u, 63u}) {
    SCOPED_TRACE(page);
    auto u1 = t.b.Page(1000, page, t.w.info);
    ASSERT_TRUE(u1.has_value());
    EXPECT_EQ(u1->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Kind 0 is the ULOCKPCH page and 3 the unlocked map; -1 marks pages expected as 0xFF. The
    // LPCB block has kinds 2 and 4 in the same places.
    const int kind = page < 2 ? 0 : page < 4 ? -1 : 3;
    // Where a page image exists, the pointers are compared and not the bytes: the page must be the
    // scheme's stored image for that very socket, not a copy.
    for (int d = 0; d < 4; ++d) {
      if (kind < 0)
        EXPECT_EQ(BytesAt(u1->data[d], 528), ff);
      else
        EXPECT_EQ(u1->data[d], s->PageImageGet(kind, d));
    }
    auto u2 = t.b.Page(1001, page, t.w.info);
    ASSERT_TRUE(u2.has_value());
    EXPECT_EQ(u2->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(BytesAt(u2->data[2], 528), ff);
    auto lp = t.b.Page(1002, page, t.w.info);
    ASSERT_TRUE(lp.has_value());
    if (page == 2 || page == 3) {
      // The image's own pages of the logical block mapped onto the LPCB block.
      EXPECT_EQ(lp->mode, BadBlockMgr::DATA_MODE_COMMON);
      // The window starts at logical block 1000, so block 1002 lies two blocks of 64 pages into
      // it, at 528 bytes a page.
      EXPECT_EQ(lp->data[0], t.w.bytes.data() + (2 * 64 + page) * 528);
    } else {
      EXPECT_EQ(lp->mode, BadBlockMgr::DATA_MODE_PER_DUT);
      EXPECT_EQ(lp->data[1], s->PageImageGet(page < 2 ? 2 : 4, 1));
    }
  }
}

TEST(Gbbm2, PlanOfUbaTwoAndTwentyRbaBlocks) {
  Built t;
  // Both selections are emptied first, so a block found selected after power-up was selected by
  // the scheme.
  t.b.Host().SelectAll(0, false);
  t.b.Host().SelectAll(1, false);
  // The plan gives the UBA start, the start of the unlocked area, the RBA start and the RBA size.
  // The image count is 1024 - 2 - 20 = 1002. Three of the 20 RBA blocks serve for management,
  // which leaves room for 17 bad blocks.
  ASSERT_TRUE(t.Start({2, 50, 1004, 20}, {})) << t.b.ErrorMessage();
  BBMgr_GBBM2* s = Scheme(t.b);
  EXPECT_EQ(s->m_ImageBlkCount, 1002u);
  EXPECT_EQ(s->m_blk_bad_max, 17u);
  EXPECT_EQ(t.b.Answers().prog_blocks, 1005u);
  // Programming includes the three management blocks, reading stops in front of them.
  EXPECT_EQ(s->NumBlocksReadGet(), 1002u);
  // Image blocks are shifted by the UBA start: 0 becomes 2, and 1001 becomes 1003, the last block
  // below the RBA.
  EXPECT_EQ((*t.b.Translate(0))[0], 2u);
  EXPECT_EQ((*t.b.Translate(1001))[0], 1003u);
  EXPECT_EQ(*t.b.Translate(1002), (PhysBlocks{1004, 1004, 1004, 1004}));
  EXPECT_EQ(*t.b.Translate(1004), (PhysBlocks{1023, 1023, 1023, 1023}));
  EXPECT_FALSE(t.b.Translate(1005).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 40u);
  for (std::uint32_t blk : {1001u, 1002u, 1003u, 1004u, 1005u}) {
    SCOPED_TRACE(blk);
    // The selection goes by logical block. Physical block 1005 holds UPCB 2, yet index 1005 must
    // stay unselected.
    const bool mgmt = blk >= 1002 && blk <= 1004;
    EXPECT_EQ(t.b.Host().BlockSelected(1, blk), mgmt);
    EXPECT_EQ(t.b.Host().BlockSelected(0, blk), mgmt);
  }
  EXPECT_TRUE(t.b.Logged("m_usRBAStartNo=1004, m_usRBABlkAmount=20"));
  EXPECT_TRUE(t.b.Logged("m_usUBAStartNo=2"));
  EXPECT_TRUE(t.b.Logged("m_UnlockedAreaStartBlk=50"));
}

TEST(Gbbm2, WalksPassOverListedBlocks) {
  // DUT 2: the device's last block; DUT 3: an RBA block that the upward walk meets, and a
  // block of the unlocked area replaced above it; DUT 4: a socket's replacement per socket.
  Built t(gbbm::SmallPages(8));
  ASSERT_TRUE(t.Start({}, {{{}, {1023, 7}, {1001, 200, 1010}, {300}}})) << t.b.ErrorMessage();
  // DUT 2 lists 1023, so its LPCB block moves down to 1022 and block 7 gets 1021.
  EXPECT_EQ(*t.b.Translate(1002), (PhysBlocks{1023, 1022, 1023, 1023}));
  // DUT 3 lists 1001, so UPCB 2 moves up to 1002 and block 200 gets 1003. Its third block, 1010,
  // lies above the point where the upward walk ends and shifts nothing.
  EXPECT_EQ(*t.b.Translate(1001), (PhysBlocks{1001, 1001, 1002, 1001}));
  EXPECT_EQ(*t.b.Translate(7), (PhysBlocks{7, 1021, 7, 7}));
  EXPECT_EQ(*t.b.Translate(200), (PhysBlocks{200, 200, 1003, 200}));
  EXPECT_EQ(*t.b.Translate(300), (PhysBlocks{300, 300, 300, 1002}));
  // The PCB pages have to follow the moved blocks: FE 03 is 1022 on DUT 2, while DUT 1 keeps FF 03
  // = 1023.
  EXPECT_EQ(BytesAt(t.Mgmt(2, 0, 1).data(), 12), Concat({Text("LOCKPCHD"), {0x01, 0x00, 0xFE, 0x03}}));
  EXPECT_EQ(BytesAt(t.Mgmt(2, 0, 0).data() + 10, 2), (Bytes{0xFF, 0x03}));
  EXPECT_EQ(BytesAt(t.Mgmt(0, 0, 2).data() + 10, 2), (Bytes{0xEA, 0x03}));  // UPCB 2 = 1,002
  // The RBA's bad blocks stand in neither map.
  EXPECT_EQ(BytesAt(t.Mgmt(0, 4, 2).data(), 12),
            (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(BytesAt(t.Mgmt(2, 4, 2).data(), 6), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF}));
}

TEST(Gbbm2, MapSectorHolds127EntriesAnd128FailTheSocket) {
  for (std::uint32_t count : {127u, 128u}) {
    SCOPED_TRACE(count);
    Built t(gbbm::SmallPages(8));
    std::vector<std::uint32_t> bad;
    for (std::uint32_t i = 0; i < count; ++i) bad.push_back(100 + i);
    // An RBA of 324 blocks leaves room for 321 bad ones, so the map sector is the limit that is
    // met first: (512 - 4) / 4 = 127 entries. The blocks run upwards from 100, the start of the
    // unlocked area, so they all go into the same map.
    ASSERT_TRUE(t.Start({0, 100, 700, 324}, {{bad, {}, {}, {}}})) << t.b.ErrorMessage();
    const Bytes map = t.Mgmt(0, 4);
    if (count == 127) {
      EXPECT_TRUE(t.b.Fails().empty());
      // The last entry ends at byte 511: block 226, replacement 702 + 126 - 700.
      EXPECT_EQ(BytesAt(map.data() + 508, 4), (Bytes{0xE2, 0x00, 0x80, 0x00}));
    } else {
      // One entry too many costs the socket its map but does not end the power-up under the
      // bench's initial fail policy. DUT 1 is reported once, and its map page is 0xFF throughout,
      // without even the header.
      EXPECT_TRUE(t.b.Logged("Map table is too small for 128 blocks on DUT1 \n"));
      ASSERT_EQ(t.b.Fails().size(), 1u);
      EXPECT_EQ(t.b.Fails()[0], (host::FailRecord{6, 0x1, 0, 1}));
      EXPECT_EQ(map, Fill(528, 0xFF));
    }
  }
}

TEST(Gbbm2, HostStoppingAtTheMapReportEndsThePowerUp) {
  Built t(gbbm::SmallPages(8));
  // The overflow is the same as in the test above, here on DUT 3. What differs is the host's
  // answer to the report, and it turns a successful power-up into one that fails with 553.
  t.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  std::vector<std::uint32_t> bad;
  for (std::uint32_t i = 0; i < 128; ++i) bad.push_back(100 + i);
  EXPECT_FALSE(t.Start({0, 100, 700, 324}, {{{}, {}, bad, {}}}));
  EXPECT_TRUE(t.b.Logged("Map table is too small for 128 blocks on DUT3 \n"));
  EXPECT_EQ(t.b.ErrorCode(), 553u);
}

TEST(Gbbm2, UpwardAndDownwardReplacementsMeeting) {
  // A list longer than the RBA holds can only come past the base check: raise the maximum
  // after Initialize (the lists keep their room).
  SchemeBench b(gbbm::SmallPages(8));
  gbbm::Keys(b, {0, 100, 1000, 24});
  ASSERT_TRUE(b.Build(kId));
  // An RBA of 24 blocks allows 24 - 3 = 21 bad ones. The 22nd replacement, counted upwards from
  // 1002, would be 1023, which the LPCB block already holds. The change has to come between Build
  // and PowerUp, so this test drives the bench directly.
  Scheme(b)->m_blk_bad_max = 22;
  std::vector<std::uint32_t> bad;
  for (std::uint32_t i = 0; i < 22; ++i) bad.push_back(100 + i);
  EXPECT_FALSE(b.PowerUp({{bad, {}, {}, {}}}));
  EXPECT_EQ(b.ErrorCode(), 552u);
  EXPECT_EQ(b.ErrorMessage(), "RBA table overflow");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_GBBM2");
}

TEST(Gbbm2, ListLongerThanTheMaximumGetsNoManagementBlocks) {
  // The base check cuts the lists first; the walk's own guard shows on a direct call.
  Built t(gbbm::SmallPages(8));
  ASSERT_TRUE(t.Start({}, {{{}, {5, 6}, {}, {}}})) << t.b.ErrorMessage();
  BBMgr_GBBM2* s = Scheme(t.b);
  s->m_blk_bad_max = 1;
  // 77 is a marker. DUT 2 lists two blocks against a maximum of one, so the walk must leave its
  // LPCB entry untouched.
  s->m_LPCB_blk[1] = 77;
  int result = -1;
  ASSERT_TRUE(t.b.Run([&] { result = s->CalculateReplacementBlks(); }));
  // The result passes on the host's decision after the report: 0 to continue, and 1 once the
  // policy is Stop.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(t.b.Logged("Reserved block array too small, need:2 blocks on DUT2 \n"));
  ASSERT_EQ(t.b.Fails().size(), 1u);
  EXPECT_EQ(t.b.Fails()[0], (host::FailRecord{6, 0x2, 0, 1}));
  EXPECT_EQ(s->m_LPCB_blk[1], 77u);
  t.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  ASSERT_TRUE(t.b.Run([&] { result = s->CalculateReplacementBlks(); }));
  EXPECT_EQ(result, 1);
}

TEST(Gbbm2, PlanChecksInOrder) {
  struct Case {
    const char* msg;
    std::uint32_t img_blocks;
    Plan plan;
  };
  // Several plans break more than one rule, so the message also fixes the order of the checks. The
  // first has an image that is too large, a UBA start past the device and an RBA that ends one
  // block early, and must report the image. The second has the same plan with a fitting image and
  // must report the UBA. In the third, 1001 + 24 = 1025 exceeds the 1,024 blocks.
  const Case cases[] = {
      {"Image blks exceed device blks", 1025, {1024, 1030, 999, 24}},
      {"UBA area exceeds device size.", 1024, {1024, 1030, 999, 24}},
      {"RBA area exceeds device size.", 1024, {1000, 0, 1001, 24}},
      {"RBA area is not at the end of the device", 1024, {1000, 0, 999, 24}},
      {"UBA start block is in RBA area.", 1024, {1000, 0, 1000, 24}},
      {"Start of second partition is below UBA start", 1024, {10, 5, 1000, 24}},
      {"Start of second partition overlaps with RBA area", 1024, {10, 1000, 1000, 24}},
      // Image shorter than the UBA start plus the RBA: the count of image blocks would wrap.
      {"Image blks 30 shorter than UBA start 10 plus RBA blks 24", 30, {10, 10, 1000, 24}},
      // The RBA must hold the three management blocks.
      {"RBA area: Number of blocks = 2 is below 3", 1024, {0, 0, 1022, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    SchemeGeometry g;
    g.img_blocks = c.img_blocks;
    SchemeBench b(g);
    gbbm::Keys(b, c.plan);
    // The checks run within Build, so these plans fail before any power-up.
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_GBBM2");
  }
  // An empty locked area is a plan that works.
  SchemeBench b;
  // The unlocked area starts at the UBA start, so no block is locked. Only a start below the UBA
  // start is refused.
  gbbm::Keys(b, {7, 7, 1000, 24});
  EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
}

TEST(Gbbm2, RequiresEachKey) {
  for (const char* key : {"Unlocked area: Start block", "RBA area: Number of blocks", "RBA area: Start block",
                          "UBA area: Start block", "OS: Start block", "OS: Number of blocks"}) {
    SCOPED_TRACE(key);
    SchemeBench b;
    gbbm::Keys(b, {});
    // All keys are set and then one is removed, so the message must name exactly that one.
    b.Host().ClearFeature(key);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), std::string("Missing parameter: ") + key);
  }
}

TEST(Gbbm2, SixteenBitBusSwapsEachPairUnlessTheHostOrdersLowByteFirst) {
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    Built t(gbbm::SmallPages(16));
    // At 0 the scheme swaps the two bytes of each pair on this bus; at 1 the page images stay low
    // byte first.
    t.b.Host().SetHostOption(8, option);
    ASSERT_TRUE(t.Start({}, {{{5}, {}, {}, {}}})) << t.b.ErrorMessage();
    const Bytes pcb = t.Mgmt(0, 0);
    ASSERT_EQ(pcb.size(), 1056u);
    if (option == 0) {
      // ULOCKPCH turns into LUCOPKHC, and the fields 01 00 E9 03 into 00 01 03 E9.
      EXPECT_EQ(BytesAt(pcb.data(), 12), (Bytes{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43, 0x00, 0x01, 0x03, 0xE9}));
      EXPECT_EQ(BytesAt(t.Mgmt(2, 4).data(), 8), (Bytes{0xFC, 0xFE, 0x00, 0x01, 0x00, 0x05, 0x00, 0x16}));
    } else {
      EXPECT_EQ(BytesAt(pcb.data(), 12), Concat({Text("ULOCKPCH"), {0x01, 0x00, 0xE9, 0x03}}));
    }
    // No spare values on this bus.
    EXPECT_EQ(BytesAt(pcb.data() + 1024, 32), Fill(32, 0xFF));
  }
}

TEST(Gbbm2, LargePageTableOnA16BitBus) {
  Built t(gbbm::LargePages16());
  t.b.Host().SetHostOption(8, 1);
  // DUT 1 has a locked and DUT 2 an unlocked bad block, so both maps differ between the two
  // sockets and a mix-up would show.
  ASSERT_TRUE(t.Start({}, {{{5}, {200}, {}, {}}})) << t.b.ErrorMessage();
  BBMgr_GBBM2* s = Scheme(t.b);
  const Bytes ff512 = Fill(512, 0xFF), ff16 = Fill(16, 0xFF);
  // A page consists of four sectors of 512 bytes and, from byte 2048, four pieces of 16 bytes:
  // 2,112 bytes. The lambdas take the first sector and first piece of a page image, and the served
  // pages are put together from these. A header sector is the map's first four bytes followed by
  // 0xFF.
  auto sector = [&](int kind, int d) { return BytesAt(s->PageImageGet(kind, d), 512); };
  auto piece = [&](int kind, int d) { return BytesAt(s->PageImageGet(kind, d) + 2048, 16); };
  auto header = [&](int kind, int d) { return Concat({BytesAt(s->PageImageGet(kind, d), 4), Fill(508, 0xFF)}); };
  const Bytes pieceWant = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(piece(0, 0), pieceWant);
  EXPECT_EQ(BytesAt(s->PageImageGet(0, 0) + 2064, 48), Fill(48, 0xFF));
  for (int d : {0, 1}) {
    SCOPED_TRACE(d);
    // Here the PCB stands on page 0 and the map on page 1, while the 512-word layout has the map
    // from page 4 on.
    EXPECT_EQ(t.Mgmt(0, 0, d), Concat({sector(0, d), sector(0, d), ff512, ff512, piece(0, d), piece(0, d), ff16, ff16}));
    EXPECT_EQ(t.Mgmt(0, 1, d), Concat({sector(3, d), sector(3, d), header(3, d), header(3, d), piece(3, d), piece(3, d),
                                       piece(3, d), piece(3, d)}));
    const Bytes img = BytesAt(t.w.bytes.data() + 2 * 64 * 2112, 2112);  // logical block 1,002, page 0
    // The image's own data remains in sectors 2 and 3, bytes 1024 to 2047, and in pieces 2 and 3,
    // bytes 2080 to 2111.
    EXPECT_EQ(t.Mgmt(2, 0, d), Concat({sector(2, d), sector(2, d), BytesAt(img.data() + 1024, 1024), piece(2, d),
                                       piece(2, d), BytesAt(img.data() + 2080, 32)}));
    EXPECT_EQ(t.Mgmt(2, 1, d), Concat({sector(4, d), sector(4, d), header(4, d), header(4, d), piece(4, d), piece(4, d),
                                       piece(4, d), piece(4, d)}));
    for (std::uint32_t e : {0u, 1u, 2u}) EXPECT_EQ(t.Mgmt(e, 2, d), Fill(2112, 0xFF));
    EXPECT_EQ(t.Mgmt(1, 0, d), Fill(2112, 0xFF));
  }
  EXPECT_EQ(BytesAt(sector(3, 1).data(), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x02, 0x00}));
  auto pd = t.b.Page(1002, 0, t.w.info);
  ASSERT_TRUE(pd.has_value());
  // Half of the page is image data that all sockets share, but the PCB half can differ, so the
  // page has to be delivered per socket.
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
}

TEST(Gbbm2, ThisDevicesManagementPagesAreUnderDevelopment) {
  Built t;
  ASSERT_TRUE(t.Start({}, {{{5}, {}, {}, {}}})) << t.b.ErrorMessage();
  // The window starts at 998, which makes 999 its second block. Pages of image blocks are served
  // in this geometry too; the refusal begins with the first management block, 1000.
  bench::Window img = t.b.MakeWindow(998, 2);
  auto pd = t.b.Page(999, 63, img.info);
  ASSERT_TRUE(pd.has_value()) << t.b.ErrorMessage();
  EXPECT_EQ(pd->data[0], img.bytes.data() + (1 * 64 + 63) * 2112);
  EXPECT_FALSE(t.b.Page(1000, 0, t.w.info).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 552u);
  EXPECT_EQ(t.b.ErrorMessage(), "Under development.");
  EXPECT_EQ(t.b.Error()->file, "..\\BBMgr_GBBM2");
}

TEST(Gbbm2, RangesOfBlocksAndPages) {
  Built t(gbbm::SmallPages(8));
  ASSERT_TRUE(t.Start({}, {})) << t.b.ErrorMessage();
  bench::Window img = t.b.MakeWindow(0, 2);
  struct Case {
    std::uint32_t block, page;
    bench::Window* w;
  };
  // 1003 is one past the LPCB block, and 64 is one past the last page, tried in a management block
  // and in an image block. The call after the loop shows that 1002 with page 63 is still in range.
  const Case cases[] = {{1003, 0, &t.w}, {1002, 64, &t.w}, {1, 64, &img}, {4000, 0, &t.w}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.block << "/" << c.page);
    EXPECT_FALSE(t.b.Page(c.block, c.page, c.w->info).has_value());
    EXPECT_EQ(t.b.ErrorCode(), 40u);
  }
  EXPECT_TRUE(t.b.Page(1002, 63, t.w.info).has_value());
}

TEST(Gbbm2, RefusesGeometriesItsPagesDoNotFit) {
  SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 8;  // 1,024 main bytes: smaller than the large-page sector offsets
  SchemeBench b(g);
  gbbm::Keys(b, {});
  // Cleared first, so the m_page_size line found below was written during this Build.
  ose::sim::debug_clear();
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 552u);
  EXPECT_EQ(b.ErrorMessage(), "Not defined spare area.");
  EXPECT_NE(ose::sim::debug_text().find("m_page_size = 1024\n"), std::string::npos);
}

TEST(Gbbm2, OtherPageSizesStopAtPowerUp) {
  struct Case {
    std::uint32_t page_size;
    const char* msg;
  };
  // These two sizes pass Build and are refused only at power-up, each with its own message,
  // whereas the 1,024-byte page above already fails in Build.
  for (const Case& c : {Case{256, "Under development."}, Case{4096, "Not defined spare area."}}) {
    SCOPED_TRACE(c.page_size);
    SchemeGeometry g;
    g.page_size = c.page_size;
    g.spare_size = 16;
    SchemeBench b(g);
    gbbm::Keys(b, {});
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_FALSE(b.PowerUp({}));
    EXPECT_EQ(b.ErrorCode(), 552u);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
  }
}

TEST(Gbbm2, SwapHelpers) {
  EXPECT_EQ(GbbmMapBlocks::SwapEndian(0x11223344u), 0x44332211u);
  unsigned char buf[5] = {1, 2, 3, 4, 5};
  GbbmMapBlocks::SwapEndianBuff(buf, 5);  // whole pairs only
  EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{2, 1, 4, 3, 5}));
}

TEST(Gbbm2, DestructorLine) {
  SchemeBench b;
  gbbm::Keys(b, {});
  ASSERT_TRUE(b.Build(kId));
  // Cleared after Build, so the line must come from the destruction.
  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_GBBM2: dtor\n"), std::string::npos);
}

}  // namespace
