// "FlashFX Pro 3.3 with BCM5892" and "Datalight FlashFX Tera" on the scheme bench: the tag and
// the software Hamming codes of their header pages (checked against a reference model and by
// correcting single-bit errors), their keys, and the Tera's own reserve and header blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_Datalight_FlashFX_Tera.h"
#include "bbm/filesystem/BBMgr_Datalight_v33_BCM5892.h"
#include "ecc/ecc_decoders.h"
#include "filesystem_flashfx/flashfx33_ref.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using flashfx33ref::Bytes;
using flashfx33ref::kHeaderBlock;
using flashfx33ref::RefSectorBytes;
using flashfx33ref::RefTagBytes;
using flashfx33ref::SectorCheck;
using flashfx33ref::TagCheck;

Bytes PageFor(bench::SchemeBench& b, std::uint32_t block, std::uint32_t page, int s, bench::Window& w) {
  const auto pd = b.Page(block, page, w.info);
  if (!pd) return {};
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return Bytes(pd->data[s], pd->data[s] + b.PageBytes());
}

// Header page 0 of block `h` as the model gives it, before the spare bytes of the scheme.
Bytes ModelPage(const bench::SchemeBench& b, const flashfx33ref::Header& hdr, const bench::Window& w,
                std::uint32_t main) {
  Bytes want = flashfx33ref::MainArea(flashfx33ref::HeaderBytes(hdr), 0, main);
  want.insert(want.end(), w.bytes.begin() + main, w.bytes.begin() + b.PageBytes());
  return want;
}

void Put(Bytes& page, std::size_t at, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (at + i < page.size()) page[at + i] = bytes[i];
}

// Every sector code of the page passes the check, and a flipped bit in each sector is corrected.
void ExpectSectorCodes(const Bytes& page, std::uint32_t main, std::uint32_t from) {
  for (std::uint32_t j = 0; j < main / 512; ++j) {
    SCOPED_TRACE(j);
    const std::uint8_t* code = page.data() + main + from + 3 * j;
    EXPECT_EQ(SectorCheck(code, page.data() + 512 * j).result, ecc_test::HammingResult::kNoError);
    Bytes damaged(page.begin() + 512 * j, page.begin() + 512 * (j + 1));
    damaged[37 + 101 * j] ^= 0x20;
    const ecc_test::HammingOutcome o = SectorCheck(code, damaged.data());
    EXPECT_EQ(o.result, ecc_test::HammingResult::kCorrected);
    EXPECT_EQ(o.byte, 37 + 101 * j);
    EXPECT_EQ(o.bit, 5);
  }
}

const flashfx33ref::Header kV33NoBad{.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}}};

// ---- 208 ----

TEST(DatalightV33Bcm5892, TagAndCodesOnLargePages) {
  bench::SchemeBench b;
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(208)) << b.ErrorMessage();
  const std::string dbg = ose::sim::debug_text();
  EXPECT_NE(dbg.find("BBMgrDatalight_v33_BCM5892 construct\n"), std::string::npos);
  EXPECT_LT(dbg.find("BBMgrDatalight_v33_BCM5892 Initialize()\n"), dbg.find("m_blk_bad_max = 0x18"));
  EXPECT_TRUE(b.Logged("ECC result store from #32 byte of spare area, 0 based.\n"));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1023));
  ASSERT_TRUE(b.PowerUp({{{}, {9}, {}, {}}}));

  bench::Window w = b.MakeWindow(1022, 1);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    flashfx33ref::Header hdr = kV33NoBad;
    if (s == 1) hdr.entry[1021] = 9;
    const Bytes page = PageFor(b, 1022, 0, s, w);
    Bytes want = ModelPage(b, hdr, w, 2048);
    Put(want, 2048 + 1, {0x0F, 0x42, 0x64, 0xD9, 0x12});
    for (std::uint32_t j = 0; j < 4; ++j) Put(want, 2048 + 32 + 3 * j, RefSectorBytes(want.data() + 512 * j));
    Put(want, 2048 + 44, RefTagBytes(want.data() + 2048, 32));
    EXPECT_EQ(page, want);
    ExpectSectorCodes(page, 2048, 32);
    EXPECT_EQ(TagCheck(page.data() + 2048 + 44, page.data() + 2048).result, ecc_test::HammingResult::kNoError);
    Bytes spare(page.begin() + 2048, page.begin() + 2048 + 32);
    spare[3] ^= 0x01;
    const ecc_test::HammingOutcome o = TagCheck(page.data() + 2048 + 44, spare.data());
    EXPECT_EQ(o.result, ecc_test::HammingResult::kCorrected);
    EXPECT_EQ(o.byte, 3u);
  }
  // A later request gives the same bytes; the image page is not changed.
  const Bytes first = PageFor(b, 1022, 0, 0, w);
  EXPECT_EQ(PageFor(b, 1022, 0, 0, w), first);
  EXPECT_EQ(w.bytes[2048 + 1], bench::SchemeBench::ImageByte(std::uint64_t{1022} * b.BlockBytes() + 2049));
  // Other pages and blocks are the image's.
  const auto p1 = b.Page(1022, 1, w.info);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->data[0], w.bytes.data() + b.PageBytes());

  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(),
            "BBMgrDatalight_v33_BCM5892 Destruct()\nBBMgrDatalight_v33: dtor\nBadBlockMgr: dtor\n");
}

TEST(DatalightV33Bcm5892, EccStoreFrom) {
  struct Case {
    const char* name;
    std::uint32_t page_size, spare_size;
    long key;                      // -1: not set
    std::uint32_t from;            // the offset taken
    const char* warning;           // nullptr: none
  };
  const Case cases[] = {
      {"512 + 16 default", 512, 16, -1, 8, nullptr},
      {"512 + 16, 12 accepted: one tag-code byte fits", 512, 16, 12, 12, nullptr},
      {"512 + 16, 13 refused", 512, 16, 13, 8, "WARNNING! The value 13 of [ECC store from] is invalid, max #12 allowed\n"},
      {"2,048 + 64, 60 refused", 2048, 64, 60, 32,
       "WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"},
      {"2,048 + 64, 51 accepted", 2048, 64, 51, 51, nullptr},
      {"2,048 + 64, 0: the codes inside the tag's bytes", 2048, 64, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeGeometry g;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    bench::SchemeBench b(g);
    if (c.key >= 0) b.Set("ECC store from", static_cast<std::uint32_t>(c.key));
    ASSERT_TRUE(b.Build(208)) << b.ErrorMessage();
    if (c.warning != nullptr) {
      EXPECT_TRUE(b.Logged(c.warning));
    }
    EXPECT_TRUE(b.Logged("ECC result store from #" + std::to_string(c.from) + " byte of spare area, 0 based.\n"));
    ASSERT_TRUE(b.PowerUp({}));
    bench::Window w = b.MakeWindow(1022, 1);
    const std::uint32_t main = c.page_size;
    const bool small = main == 512;
    const Bytes page = PageFor(b, 1022, 0, 2, w);
    ASSERT_EQ(page.size(), main + c.spare_size);
    flashfx33ref::Header hdr = kV33NoBad;
    hdr.log2_main = small ? 9 : 11;
    Bytes want = ModelPage(b, hdr, w, main);
    if (small)
      Put(want, main, {0x42, 0x64, 0xD9, 0x12, 0x0F});
    else
      Put(want, main + 1, {0x0F, 0x42, 0x64, 0xD9, 0x12});
    const std::uint32_t sectors = main / 512;
    for (std::uint32_t j = 0; j < sectors; ++j) Put(want, main + c.from + 3 * j, RefSectorBytes(want.data() + 512 * j));
    // Bytes past the page are not written (Put drops them as the scheme must).
    Put(want, main + c.from + 3 * sectors, RefTagBytes(want.data() + main, small ? 8 : 32));
    EXPECT_EQ(page, want);
    ExpectSectorCodes(page, main, c.from);
  }
}

TEST(DatalightV33Bcm5892, SixteenBitBusInTargetOrder) {
  bench::SchemeGeometry g;
  g.data_width = 16;
  g.page_size = 1024;
  g.spare_size = 32;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(208)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(1022, 1);
  Bytes page = PageFor(b, 1022, 0, 0, w);
  // In the target's order the main area is the header and the spare carries tag and codes.
  for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 152), flashfx33ref::HeaderBytes(kV33NoBad));
  EXPECT_EQ(Bytes(page.begin() + 2049, page.begin() + 2054), (Bytes{0x0F, 0x42, 0x64, 0xD9, 0x12}));
  ExpectSectorCodes(page, 2048, 32);
  EXPECT_EQ(Bytes(page.begin() + 2092, page.begin() + 2094), RefTagBytes(page.data() + 2048, 32));
}

TEST(DatalightV33Bcm5892, OtherPageSizeRefused) {
  bench::SchemeGeometry g;
  g.page_size = 4096;
  g.spare_size = 128;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(208)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(1022, 1);
  EXPECT_FALSE(b.Page(1022, 0, w.info));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Page size note supported yet!\n");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Datalight_v33_BCM5892");
}

// ---- 263 ----

TEST(DatalightFlashFxTera, DefaultsOnThisDevice) {
  bench::SchemeBench b;
  b.Set("ECC store from", 32);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(263)) << b.ErrorMessage();
  EXPECT_NE(ose::sim::debug_text().find("m_blk_bad_max = 0x14 m_ReservedAreaBlocks = 0x16\nm_ECCStoreFrom_Byte = 20\n"
                                        "Serial Number = 0x0\n"),
            std::string::npos);
  auto* t = dynamic_cast<BBMgr_Datalight_FlashFX_Tera*>(b.Scheme());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_hdr_size, 136u);
  EXPECT_EQ(t->m_ECCStoreFrom_Byte, 32u);
  EXPECT_TRUE(b.Logged("Please note the blocks from #1004 to #1023 of data file will be truncated as this is bad "
                       "block reserved area!\n"));
  for (std::uint32_t blk = 1000; blk < 1024; ++blk)
    EXPECT_EQ(b.Host().BlockSelected(1, blk), blk < 1004 || blk == 1023) << blk;
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);

  // DUT 2: highest bad block 1,022, the upper header block 1,021; DUT 3: 1,023 bad, the upper
  // block 1,022; DUT 4: both, and block 5.
  ASSERT_TRUE(b.PowerUp({{{}, {1022}, {1023}, {5, 1022, 1023}}}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(1023), (bench::PhysBlocks{1023, 1021, 1022, 1021}));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 5, 5, 1019}));
  const flashfx33ref::Header headers[4] = {
      {.reserved = 22, .named = 1022, .entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}}},
      {.reserved = 22, .named = 1020, .entry = {{1022, 1022}, {1021, 1021 | kHeaderBlock}, {1020, 1020 | kHeaderBlock}}},
      {.reserved = 22, .named = 1021, .entry = {{1023, 1023}, {1022, 1022 | kHeaderBlock}, {1021, 1021 | kHeaderBlock}}},
      {.reserved = 22,
       .named = 1020,
       .entry = {{1023, 1023}, {1022, 1022}, {1021, 1021 | kHeaderBlock}, {1020, 1020 | kHeaderBlock}, {1019, 5}}},
  };
  bench::Window w = b.MakeWindow(1023, 1);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const Bytes page = PageFor(b, 1023, 0, s, w);
    Bytes want = ModelPage(b, headers[s], w, 2048);
    Put(want, 2048, {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12});
    Put(want, 2048 + 44, {0xC2, 0xC2});
    for (std::uint32_t j = 0; j < 4; ++j) Put(want, 2048 + 32 + 3 * j, RefSectorBytes(want.data() + 512 * j));
    EXPECT_EQ(page, want);
    ExpectSectorCodes(page, 2048, 32);
  }
  bench::PageStore store(b);
  ASSERT_TRUE(b.ProgramBlocks(store, {1003, 1004, 1022, 1023}, 1));
  EXPECT_TRUE(store.Has(0, 1023, 0));
  EXPECT_TRUE(store.Has(1, 1021, 0));
  EXPECT_FALSE(store.Has(1, 1023, 0));
  EXPECT_FALSE(store.Has(0, 1022, 0));
  EXPECT_FALSE(store.Has(0, 1004, 0));

  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(), "BBMgr_Datalight_FlashFX_Tera: dtor\nBadBlockMgr: dtor\n");
}

TEST(DatalightFlashFxTera, EccStoreFromRequiredAndBounded) {
  struct Case {
    const char* name;
    std::uint32_t page_size, spare_size;
    long key;        // -1: not set
    unsigned code;   // 0: accepted
  };
  const Case cases[] = {
      {"missing", 2048, 64, -1, 545},
      {"60: the codes pass the spare", 2048, 64, 60, 553},
      {"53: one byte past", 2048, 64, 53, 553},
      {"52: the last that fits", 2048, 64, 52, 0},
      {"512 + 16, 6", 512, 16, 6, 0},
      {"512 + 16, 14 refused", 512, 16, 14, 553},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeGeometry g;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    bench::SchemeBench b(g);
    if (c.key >= 0) b.Set("ECC store from", static_cast<std::uint32_t>(c.key));
    if (c.code != 0) {
      EXPECT_FALSE(b.Build(263));
      EXPECT_EQ(b.ErrorCode(), c.code);
      if (c.code == 545) {
        EXPECT_EQ(b.ErrorMessage(), "<<ECC store from>> missed, check Database !!!");
      } else {
        EXPECT_NE(b.ErrorMessage().find("ECC store from"), std::string::npos) << b.ErrorMessage();
        EXPECT_NE(b.ErrorMessage().find(std::to_string(c.key)), std::string::npos) << b.ErrorMessage();
      }
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_Datalight_FlashFX_Tera");
      continue;
    }
    ASSERT_TRUE(b.Build(263)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    bench::Window w = b.MakeWindow(1023, 1);
    const std::uint32_t main = c.page_size;
    const bool small = main == 512;
    const Bytes page = PageFor(b, 1023, 0, 0, w);
    flashfx33ref::Header hdr{.reserved = 22, .log2_main = small ? 9u : 11u, .named = 1022,
                             .entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}}};
    Bytes want = ModelPage(b, hdr, w, main);
    if (small) {
      Put(want, main, {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF});
      Put(want, main + 11, {0xC2, 0xC2});
    } else {
      Put(want, main, {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12});
      Put(want, main + 44, {0xC2, 0xC2});
    }
    for (std::uint32_t j = 0; j < main / 512; ++j)
      Put(want, main + c.key + 3 * j, RefSectorBytes(want.data() + 512 * j));
    EXPECT_EQ(page, want);
    ExpectSectorCodes(page, main, static_cast<std::uint32_t>(c.key));
  }
}

TEST(DatalightFlashFxTera, OtherPageSizeRefused) {
  bench::SchemeGeometry g;
  g.page_size = 4096;
  g.spare_size = 128;
  bench::SchemeBench b(g);
  b.Set("ECC store from", 32);
  ASSERT_TRUE(b.Build(263)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(1023, 1);
  EXPECT_FALSE(b.Page(1023, 0, w.info));
  EXPECT_EQ(b.ErrorCode(), 545u);
  EXPECT_EQ(b.ErrorMessage(), "");
}

}  // namespace
