// "Datalight FlashFX Pro 4.1" and "FlashFX Pro 4.1 with OMAP" on the scheme bench: the spare
// bytes they add to the FlashFX Pro 3.0 block-map pages, their keys and log lines, and 210
// built through the registry the way the composite schemes build it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/filesystem/BBMgr_Datalight_v41.h"
#include "bbm/filesystem/BBMgr_Datalight_v41_OMAP.h"
#include "ecc/ecc_decoders.h"
#include "filesystem_flashfx/flashfx_ref.h"
#include "frame/LM_Phapi.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using flashfxref::Bytes;
using flashfxref::kMapBlock;
using flashfxref::Replaces;
using Entries = std::map<std::uint32_t, std::uint32_t>;

// Byte offset of the spare area in a page as the bench returns it. It also holds for the 16-bit
// geometries below, where 1024 words make the same 2048 bytes.
constexpr std::uint32_t kMain = 2048;
// Map entries of a socket without bad blocks. Entry k describes physical block 1023 - k, so
// entries 0 and 1 are the two map copies in blocks 1023 and 1022.
const Entries kNoBad = {{0, kMapBlock}, {1, kMapBlock}};

// Returns a copy of page 0 of a block for socket s, so a result stays comparable after later
// requests. A refused request gives an empty vector, and callers that compare or check the size
// then fail.
Bytes MapPage(bench::SchemeBench& b, std::uint32_t block, int s) {
  ImagePageInfo info{};
  const auto pd = b.Page(block, 0, info);
  if (!pd) return {};
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return Bytes(pd->data[s], pd->data[s] + b.PageBytes());
}

// Where the 4.1 sector bytes keep the parities: byte 0 LP8..LP15, byte 1 LP0..LP7, byte 2 from
// bit 2 CP0..CP5, all complemented; LP16 and LP17 are not kept.
std::vector<ecc_test::HammingBit> Fx41Layout() {
  // Each item is byte, bit within it, and parity index. The 16 line parities and 6 column parities
  // take 22 of the 24 bits, which leaves bits 0 and 1 of byte 2 without a parity.
  std::vector<ecc_test::HammingBit> l;
  for (int i = 0; i < 8; ++i) {
    l.push_back({0, i, 8 + i});
    l.push_back({1, i, i});
  }
  for (int m = 0; m < 6; ++m) l.push_back({2, 2 + m, ecc_test::CP(m)});
  return l;
}

// Library A's check of a stored sector code against the sector as read.
ecc_test::HammingOutcome Fx41Check(const std::uint8_t* stored, const std::uint8_t* sector) {
  // The 9 address bits of a 512-byte sector give 18 line parities, but the stored code keeps 16.
  // The computed set is cut to the same 16 before the two are compared.
  const ecc_test::HammingParity kept = ecc_test::ParityFromCode(stored, Fx41Layout(), 8, true);
  ecc_test::HammingParity computed = ecc_test::HammingReference(sector, 9);
  computed.lp.resize(16);
  return ecc_test::HammingCheck(kept, computed);
}

// The spare offset counts from the start of the spare, and the sector counts 512-byte pieces of
// the main area. The size assertion keeps the three code bytes inside the page; when it fails it
// leaves this helper, not the calling test.
void ExpectEccPasses(const Bytes& page, std::uint32_t spare_offset, std::uint32_t sector) {
  ASSERT_GE(page.size(), kMain + spare_offset + 3);
  const std::uint8_t* code = page.data() + kMain + spare_offset;
  EXPECT_EQ(Fx41Check(code, page.data() + 512 * sector).result, ecc_test::HammingResult::kNoError)
      << "spare " << spare_offset << " sector " << sector;
  // These two bits carry no parity, so they have to stay at 1.
  EXPECT_EQ(code[2] & 3, 3);
}

// ---- 210 ----

TEST(DatalightV41, DefaultsStatusByteAndOneSectorCopiedTwice) {
  bench::SchemeBench b;
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(210)) << b.ErrorMessage();
  EXPECT_NE(ose::sim::debug_text().find("BBMgrDatalight_v41 construct\n"), std::string::npos);
  EXPECT_NE(ose::sim::debug_text().find("BBMgrDatalight_v41 Initialize()\n"), std::string::npos);
  // 1000 user blocks x 64 pages x 2112 bytes = 135168000, so the limit counts the spare bytes too.
  EXPECT_TRUE(b.Logged("Max user data size = 135168000 bytes"));
  EXPECT_TRUE(b.Logged("Two copies of ECC result stored from #12 and #8 of spare area, 0 based."));
  EXPECT_TRUE(b.Logged("Block Status is stored at #7th byte of spare area, 0 based. will be updated"));
  // The 1000 user blocks plus the two map copies, which are therefore logical blocks 1000 and
  // 1001.
  EXPECT_EQ(b.Answers().prog_blocks, 1002u);
  ASSERT_TRUE(b.PowerUp({{{}, {5, 9}, {}, {}}}));

  // The replacements follow the two map entries in the order the bad blocks are met: 5 goes to
  // entry 2 (block 1021) and 9 to entry 3 (block 1020).
  const Entries dut2 = {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(5)}, {3, Replaces(9)}};
  for (int s = 0; s < 4; ++s) {
    for (int copy = 0; copy < 2; ++copy) {
      SCOPED_TRACE(testing::Message() << s << "/" << copy);
      const Bytes page = MapPage(b, 1000 + copy, s);
      // The expected page starts as the 3.0 reference and gets the added bytes by hand, so
      // comparing whole pages also shows that no other spare byte changed.
      Bytes want = flashfxref::Page(copy, s == 1 ? dut2 : kNoBad);
      // The main area is the 3.0 page; the spare gets 0x0F at 7 and sector 0's ECC at 12 and 8.
      EXPECT_EQ(Bytes(page.begin(), page.begin() + kMain), Bytes(want.begin(), want.begin() + kMain));
      unsigned char ecc[3];
      // With the copies at 8 and 12 there are four bytes between them, room for one 3-byte code.
      // That is why sector 0 alone is covered at the default positions.
      EccFlashFx41Sector(want.data(), ecc);
      want[kMain + 7] = 0x0F;
      std::memcpy(&want[kMain + 8], ecc, 3);
      std::memcpy(&want[kMain + 12], ecc, 3);
      EXPECT_EQ(page, want);
      // The expected bytes above come from EccFlashFx41Sector itself. This check decodes them
      // again through the ecc_test reference parities, so a wrong code cannot pass just because
      // both sides share it.
      ExpectEccPasses(page, 8, 0);
      ExpectEccPasses(page, 12, 0);
    }
  }
  // Entry 3 of the map is physical block 1023 - 3 = 1020, and the other sockets keep block 9 in
  // place.
  EXPECT_EQ(b.Translate(9), (bench::PhysBlocks{9, 1020, 9, 9}));

  // A later request rewrites the same bytes; the next power-up rebuilds the pages and the next
  // request adds them again.
  const Bytes first = MapPage(b, 1000, 0);
  EXPECT_EQ(MapPage(b, 1000, 0), first);
  // Socket 0 had no bad blocks before and has none now, so its rebuilt page must equal the first
  // one byte for byte.
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(MapPage(b, 1000, 0), first);

  // User blocks and pages 1 onwards as the 3.0 layout.
  ImagePageInfo none{};
  const auto p1 = b.Page(1001, 1, none);
  ASSERT_TRUE(p1);
  // Blank pages are the same for every socket, so the common mode is expected here, unlike page 0.
  EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(Bytes(p1->data[0], p1->data[0] + b.PageBytes()), Bytes(b.PageBytes(), 0xFF));
  bench::Window w = b.MakeWindow(3, 1);
  const auto user = b.Page(3, 0, w.info);
  ASSERT_TRUE(user);
  // Compares addresses, not contents: a user page has to point into the image window itself.
  EXPECT_EQ(user->data[0], w.bytes.data());

  // A single bit flipped in sector 0 is located by the stored code.
  Bytes damaged = first;
  // 0x10 is bit 4, so the decoder has to report byte 100, bit 4. The code used is the copy at
  // spare offset 12.
  damaged[100] ^= 0x10;
  const ecc_test::HammingOutcome o = Fx41Check(first.data() + kMain + 12, damaged.data());
  EXPECT_EQ(o.result, ecc_test::HammingResult::kCorrected);
  EXPECT_EQ(o.byte, 100u);
  EXPECT_EQ(o.bit, 4);

  ose::sim::debug_clear();
  b.Destroy();
  // The exact match fixes the order, derived class before its bases, and rules out further debug
  // output during destruction.
  EXPECT_EQ(ose::sim::debug_text(), "BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
}

TEST(DatalightV41, KeysPlaceTheSpareBytes) {
  struct Key {
    std::string name;
    std::uint32_t value;
  };
  // The cases pin these rules. Sector j's code lies at position + 3 * j in both copies, and the
  // number of sectors is bounded by the four in the page, the gap between the copies and the end
  // of the spare: 16 and 40 give four, 61 leaves room for one (61 + 3 = 64), equal positions give
  // none. A position of 62 would run past the spare and falls back to the default 12. Hardware ECC
  // takes effect at 1 only among the values tried, and header ECC is off at 0 but on at 5.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::uint32_t> ecc1, ecc2;  // spare offsets of the sectors' copies
    // Without its own key the status byte sits one below the second copy (8 - 1 = 7, 40 - 1 = 39),
    // or at 3 with hardware ECC. It is -1 for position 64, just past the 64-byte spare, and with
    // header ECC off, where the log lines still appear but the page gets no extra bytes.
    int status;                             // -1: none
    std::vector<std::string> lines;         // the scheme's own log lines
  };
  // The line for the default positions 12 and 8, shared by the cases that leave both position keys
  // alone.
  const char* kEccLine1216 = "Two copies of ECC result stored from #12 and #8 of spare area, 0 based.";
  const Case cases[] = {
      {"16 and 40: four sectors",
       {{"ECC1 store from", 16}, {"ECC2 store from", 40}},
       {16, 19, 22, 25},
       {40, 43, 46, 49},
       39,
       {"Two copies of ECC result stored from #16 and #40 of spare area, 0 based.",
        "Block Status is stored at #39th byte of spare area, 0 based. will be updated"}},
      {"equal positions: the status byte only",
       {{"ECC1 store from", 20}, {"ECC2 store from", 20}},
       {},
       {},
       19,
       {"Two copies of ECC result stored from #20 and #20 of spare area, 0 based.",
        "Block Status is stored at #19th byte of spare area, 0 based. will be updated"}},
      {"62 refused, 61 taken",
       {{"ECC1 store from", 62}, {"ECC2 store from", 61}},
       {12},
       {61},
       60,
       {"Two copies of ECC result stored from #12 and #61 of spare area, 0 based.",
        "Block Status is stored at #60th byte of spare area, 0 based. will be updated"}},
      {"hardware ECC",
       {{"Hardware ECC", 1}},
       {},
       {},
       3,
       {"HW ECC will be used for the header.",
        "Block Status is stored at #3th byte of spare area, 0 based. will be updated"}},
      {"hardware ECC other than 1", {{"Hardware ECC", 2}}, {12}, {8}, 7,
       {kEccLine1216, "Block Status is stored at #7th byte of spare area, 0 based. will be updated"}},
      {"status past the spare", {{"Block Status Position", 64}}, {12}, {8}, -1, {kEccLine1216}},
      {"status moved", {{"Block Status Position", 30}}, {12}, {8}, 30,
       {kEccLine1216, "Block Status is stored at #30th byte of spare area, 0 based. will be updated"}},
      {"header ECC off", {{"FlashFX: Header ECC", 0}}, {}, {}, -1,
       {kEccLine1216, "Block Status is stored at #7th byte of spare area, 0 based. will be updated"}},
      {"header ECC other than 0", {{"FlashFX: Header ECC", 5}}, {12}, {8}, 7,
       {kEccLine1216, "Block Status is stored at #7th byte of spare area, 0 based. will be updated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    for (const Key& k : c.keys) b.Set(k.name, k.value);
    ASSERT_TRUE(b.Build(210)) << b.ErrorMessage();
    // Other build messages are dropped, while the scheme's own lines keep their order, so the
    // comparison covers their number and sequence as well.
    std::vector<std::string> own;
    for (const std::string& l : b.Log())
      if (l.rfind("Two copies", 0) == 0 || l.rfind("HW ECC", 0) == 0 || l.rfind("Block Status", 0) == 0)
        own.push_back(l);
    EXPECT_EQ(own, c.lines);
    ASSERT_TRUE(b.PowerUp({}));
    for (int copy = 0; copy < 2; ++copy) {
      const Bytes page = MapPage(b, 1000 + copy, 2);
      // Starting from all 0xFF means any byte written outside the listed positions fails the
      // comparison below.
      Bytes spare(64, 0xFF);
      if (c.status >= 0) spare[c.status] = 0x0F;
      for (std::size_t j = 0; j < c.ecc1.size(); ++j) {
        unsigned char ecc[3];
        // The codes are computed from the page under test; the comparison with the plain 3.0 main
        // area at the end of the loop shows that this input was right.
        EccFlashFx41Sector(page.data() + 512 * j, ecc);
        std::memcpy(&spare[c.ecc1[j]], ecc, 3);
        std::memcpy(&spare[c.ecc2[j]], ecc, 3);
        ExpectEccPasses(page, c.ecc1[j], static_cast<std::uint32_t>(j));
        ExpectEccPasses(page, c.ecc2[j], static_cast<std::uint32_t>(j));
      }
      EXPECT_EQ(Bytes(page.begin() + kMain, page.end()), spare) << copy;
      const Bytes plain = flashfxref::Page(copy, kNoBad);
      EXPECT_EQ(Bytes(page.begin(), page.begin() + kMain), Bytes(plain.begin(), plain.begin() + kMain));
    }
  }
}

TEST(DatalightV41, SectorKnownAnswer) {
  std::vector<unsigned char> sector(512, 0);
  std::memcpy(sector.data(), "abc", 3);
  unsigned char ecc[3];
  EccFlashFx41Sector(sector.data(), ecc);
  // Traced by hand: 'a' and 'b' (0x61, 0x62) have odd parity and 'c' (0x63) even, so just bytes 0
  // and 1 count for the line parities. They set LP0 and LP1 and cancel in the rest: LP0..LP7 =
  // 0x03, stored as 0xFC, and LP8..LP15 = 0, stored as 0xFF. The XOR of the three bytes is 0x60,
  // which sets CP0..CP3 and leaves CP4 and CP5 at 0. Shifted up by two that is 0x3C, stored as
  // 0xC3.
  EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xFF, 0xFC, 0xC3}));
}

// 16-bit bus: the ECC over the page in the target's byte order and placed there, the status
// byte at its offset in the page as sent.
TEST(DatalightV41, SixteenBitBus) {
  // Sizes are in words here: 1024 + 32 words are the 2112 bytes asserted below.
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  bench::SchemeBench b(g);
  b.Set("ECC1 store from", 20);
  b.Set("ECC2 store from", 40);
  ASSERT_TRUE(b.Build(210)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  const Bytes sent = MapPage(b, 1001, 0);
  ASSERT_EQ(sent.size(), 2112u);
  Bytes target(sent.size());
  // Swaps the two bytes of each word, which turns the page as sent into the order the target sees.
  for (std::size_t k = 0; k < sent.size(); k += 2) {
    target[k] = sent[k + 1];
    target[k + 1] = sent[k];
  }
  // The target's page is the 8-bit page of this layout.
  const Bytes plain = flashfxref::Page(1, kNoBad);
  EXPECT_EQ(Bytes(target.begin(), target.begin() + kMain), Bytes(plain.begin(), plain.begin() + kMain));
  // The copies at 20 and 40 are 20 bytes apart, so all four sectors fit: offsets 20 to 31 and 40
  // to 51.
  for (std::uint32_t j = 0; j < 4; ++j) {
    ExpectEccPasses(target, 20 + 3 * j, j);
    ExpectEccPasses(target, 40 + 3 * j, j);
  }
  EXPECT_EQ(sent[kMain + 39], 0x0F);  // ECC2 - 1, in the page as sent
  // The swap moves the status byte from 39 to 38 in the target's order, so 39 holds the untouched
  // neighbour.
  EXPECT_EQ(target[kMain + 39], 0xFF);
}

TEST(DatalightV41, CopyAssertionNamesItsOwnFile) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(210));
  ASSERT_TRUE(b.PowerUp({}));
  ImagePageInfo none{};
  // Block 1002 is the first one after the two map copies. Its copy number is 1002 - 1000 = 2,
  // which breaks the assertion's upper bound.
  EXPECT_FALSE(b.Page(1002, 0, none));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: bmp_copy<2 && bmp_copy>=0");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Datalight_v41");
  // Inherited raises keep the base's file text.
  EXPECT_FALSE(b.Run([&] {
    std::uint32_t v = 0;
    dynamic_cast<BBMgrDatalight_v41*>(b.Scheme())->InsertParityBit(v, 1, 40);
  }));
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Datalight_v3");
}

// The composites build 210 by id over the top of the device and rely on its map blocks being
// its last two programmable blocks.
TEST(DatalightV41, BuiltByIdForPartOfTheDevice) {
  bench::SchemeBench b;
  BadBlockMgr::BBSchemeQuery query = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(210, &query));
  const char* name = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
  EXPECT_STREQ(name, "Datalight FlashFX Pro 4.1");
  // The bench's own scheme is not built here. Its parameters serve as a template, and the second
  // instance sees a device of 424 blocks.
  BadBlockMgr::BB_SCHEME_PARAMS p = b.Params();
  p.dev_blocks = 424;
  p.img_blocks = 424;
  BadBlockMgr* fx = nullptr;
  ASSERT_TRUE(b.Run([&] { ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(query, &p, &fx)); }));
  ASSERT_NE(fx, nullptr);
  ASSERT_TRUE(b.Run([&] { fx->Initialize(); })) << b.ErrorMessage();
  const std::uint32_t n = fx->NumBlocksProgGet();
  // 415 user blocks plus the two map copies. The reserve is 424 - 415 = 9 blocks.
  EXPECT_EQ(n, 417u);  // R = 9, U = 415
  // Bad blocks are reported between the new-device notice and the end-of-read notice, and the
  // translations below are asked for after that. The masks select sockets: 0x1 is socket 0 and 0x4
  // is socket 2.
  ASSERT_TRUE(b.Run([&] {
    fx->NewDevicesNotify();
    fx->ReportBadBlock(0x1, 100);
    fx->ReportBadBlock(0x4, 423);
    EXPECT_FALSE(fx->BadBlocksReadNotify());
  }));
  std::uint32_t lower[4], upper[4], user[4];
  ASSERT_TRUE(b.Run([&] {
    fx->BlockNumTranslate(n - 2, lower);
    fx->BlockNumTranslate(n - 1, upper);
    fx->BlockNumTranslate(100, user);
  }));
  // Socket 2 lost block 423, so both its map copies move down by one, to 421 and 422. Socket 0
  // keeps its copies at 422 and 423 and puts the replacement for block 100 in the next block down,
  // 421.
  EXPECT_EQ(bench::PhysBlocks(std::to_array(lower)), (bench::PhysBlocks{422, 422, 421, 422}));
  EXPECT_EQ(bench::PhysBlocks(std::to_array(upper)), (bench::PhysBlocks{423, 423, 422, 423}));
  EXPECT_EQ(bench::PhysBlocks(std::to_array(user)), (bench::PhysBlocks{421, 100, 100, 100}));
  ImagePageInfo none{};
  // Preset to the other mode, so the expectation below shows that PageDataGet set it.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {};
  ASSERT_TRUE(b.Run([&] { fx->PageDataGet(n - 1, 0, mode, data, none); }));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  ASSERT_NE(data[0], nullptr);
  EXPECT_EQ(data[0][8], 415 & 0xFF);   // first reserved block 415 of the 424 ...
  EXPECT_EQ(data[0][26], 9);           // ... and R = 9
  EXPECT_EQ(data[0][kMain + 7], 0x0F);
  // The test built this instance itself and has to delete it; the pointer count must fall by
  // exactly one.
  const std::uint32_t live = LM_Phapi::pKQCurPtrNum;
  fx->DeleteObj();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, live - 1);
}

// ---- 212 ----

TEST(DatalightV41Omap, OnChipEccStateAndLogLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    // The first blocks up to this count answer 0 and the others 15; without the key the count is
    // 4.
    int zero_blocks;           // blocks with state 0
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no keys", {}, 4, {"OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
      {"block count 0", {{"OMAP ECC Block Cnt", 0}}, 0, {"OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
      {"block count 10", {{"OMAP ECC Block Cnt", 10}}, 10, {"OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
      {"ECC store from 52",
       {{"ECC store from", 52}},
       4,
       {"WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n",
        "OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
      {"ECC store from 51", {{"ECC store from", 51}}, 4, {"OMAP ECC result store from #51 byte of spare area, 0 based.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    for (const auto& [k, v] : c.keys) b.Set(k, v);
    ose::sim::debug_clear();
    ASSERT_TRUE(b.Build(212)) << b.ErrorMessage();
    EXPECT_NE(ose::sim::debug_text().find("BBMgrDatalight_v41_OMAP construct\n"), std::string::npos);
    std::vector<std::string> own;
    // The warning about a refused position does not contain "OMAP ECC", so it needs its own
    // condition.
    for (const std::string& l : b.Log())
      if (l.find("OMAP ECC") != std::string::npos || l.find("WARNNING") != std::string::npos) own.push_back(l);
    EXPECT_EQ(own, c.lines);
    BadBlockMgr* s = b.Scheme();
    // Probes both sides of the limits 4 and 10, the last user block 999 and the two map blocks.
    for (int blk : {0, 3, 4, 9, 10, 999, 1000, 1001})
      EXPECT_EQ(s->QueryExpOnChipECCState(blk), blk < c.zero_blocks ? 0 : 15) << blk;
  }
}

TEST(DatalightV41Omap, SpareByteThreeCleared) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(212));
  ASSERT_TRUE(b.PowerUp({{{1023}, {}, {}, {7}}}));
  // Block 1023 is bad on this socket, so entry 0 marks it and the map copies follow in entries 1
  // and 2, blocks 1022 and 1021.
  const Entries dut1 = {{0, flashfxref::kBadReserved}, {1, kMapBlock}, {2, kMapBlock}};
  const Entries dut4 = {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(7)}};
  for (int s = 0; s < 4; ++s) {
    for (int copy = 0; copy < 2; ++copy) {
      SCOPED_TRACE(testing::Message() << s << "/" << copy);
      Bytes want = flashfxref::Page(copy, s == 0 ? dut1 : s == 3 ? dut4 : kNoBad);
      // The single byte by which this scheme's page differs from the 3.0 reference.
      want[kMain + 3] = 0x00;
      EXPECT_EQ(MapPage(b, 1000 + copy, s), want);
      EXPECT_EQ(MapPage(b, 1000 + copy, s), want);  // again: the same bytes
    }
  }
  // The replacement is entry 2 on the last socket, block 1023 - 2 = 1021.
  EXPECT_EQ(b.Translate(7), (bench::PhysBlocks{7, 7, 7, 1021}));
  ImagePageInfo none{};
  const auto p5 = b.Page(1000, 5, none);
  ASSERT_TRUE(p5);
  // Page 5 of a map block stays blank, without the cleared spare byte of page 0.
  EXPECT_EQ(Bytes(p5->data[2], p5->data[2] + b.PageBytes()), Bytes(b.PageBytes(), 0xFF));
  ose::sim::debug_clear();
  b.Destroy();
  // No line of BBMgrDatalight_v41 appears between the two, unlike for scheme 210: this class goes
  // straight to the 3.0 base.
  EXPECT_EQ(ose::sim::debug_text(), "BBMgrDatalight_v41_OMAP Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
}

TEST(DatalightV41Omap, SixteenBitBusClearsOffsetTwoAsSent) {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(212)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  for (int copy = 0; copy < 2; ++copy) {
    const Bytes sent = MapPage(b, 1000 + copy, 3);
    Bytes spare(64, 0xFF);
    // Offset 2 as sent is offset 3 once the bytes of each word are swapped, the same place in the
    // target's order as on the 8-bit bus.
    spare[2] = 0x00;
    EXPECT_EQ(Bytes(sent.begin() + kMain, sent.end()), spare);
    // The header's first word is swapped as well: the target reads 0xDB, then 0xC0.
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 2), (Bytes{0xC0, 0xDB}));
  }
}

}  // namespace
