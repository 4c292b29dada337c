// "ADI With HiFFS System" (uid 163) on the scheme bench: boot partition, map copies and their
// pages with the spare ECC, replacements from the top, settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/filesystem/BBMgr_HiFFS_ADI.h"
#include "ecc/ecc_decoders.h"
#include "filesystem_hiffs/hiffs_ref.h"
#include "support/scheme_bench.h"

namespace {

// Runs the scheme on a SchemeBench: the geometry, pattern image and settings go in first, Build
// derives the layout and block selection, PowerUp supplies each socket's bad blocks, and only then
// are Translate and the map pages compared. The default device has 1,024 blocks and ends in a
// 22-block reserved region, so the region starts at block 1,002 and map entry k describes physical
// block 1,002 + k. The expected sectors come from hiffsref::Page, which knows nothing of the
// scheme. BadSettings stops at Build, which has to refuse.
constexpr long kId = 163;
using hiffsref::Bytes;
using hiffsref::kBad;
using hiffsref::kMap;
using host::HostCall;
using Entries = std::map<std::uint32_t, std::uint32_t>;

// Call it before Build: BadSettings shows that Build fails when either of the two settings is
// missing.
void Keys(bench::SchemeBench& b, std::uint32_t version, std::uint32_t bootcode) {
  b.Set("HiFFS Version", version);
  b.Set("BootCode SizeBlock", bootcode);
}

// Fetches one socket's copy of a page that must differ per socket. A missing page gives an empty
// vector, which cannot equal a full expected page, so the caller's comparison fails instead of
// reading through null.
Bytes PageOf(bench::SchemeBench& b, std::uint32_t logical, std::uint32_t page, int s) {
  ImagePageInfo info{};
  const auto pd = b.Page(logical, page, info);
  if (!pd) return {};
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return Bytes(pd->data[s], pd->data[s] + b.PageBytes());
}

// The parities of the 8-bit MakeECC layout, by code byte and bit (LP n for P(i k) is 2k + set,
// CP for bit-number parities).
std::vector<ecc_test::HammingBit> Layout8() {
  using ecc_test::CP;
  // Each triple is code byte, bit, parity. {0, 7, 11} puts parity 11 = 2 * 5 + 1, index bit 5 set,
  // into the top bit of byte 0. Nine index bits and three bit-number bits, two parities each, fill
  // the 24 bits exactly.
  return {{0, 7, 11}, {0, 6, 10}, {0, 5, 9},  {0, 4, 8},  {0, 3, 7},  {0, 2, 6},  {0, 1, 5},  {0, 0, 4},
          {1, 7, CP(1)}, {1, 6, CP(0)}, {1, 5, 17}, {1, 4, 16}, {1, 3, 15}, {1, 2, 14}, {1, 1, 13}, {1, 0, 12},
          {2, 7, 3},  {2, 6, 2},  {2, 5, 1},  {2, 4, 0},  {2, 3, CP(5)}, {2, 2, CP(4)}, {2, 1, CP(3)}, {2, 0, CP(2)}};
}

// The expected map page: the sector, then spare bytes 8..14 (ECC of the sector, FF FF FF 00).
Bytes Expected(std::uint32_t bytes, std::uint32_t main, std::uint32_t seq, std::uint32_t index, std::uint32_t free_to,
               const Entries& set) {
  Bytes p = hiffsref::Page(bytes, seq, index, free_to, set);
  // The code is computed last over the finished sector, since it covers the checksum at 508 too.
  // These bytes come from EccHiFfsAdiSector and not from a reference, so SectorEccPassesTheDecoder
  // is the test that checks them against independent parities. Byte 13 keeps the 0xFF from Page.
  EccHiFfsAdiSector(p.data(), &p[main + 8], 1);
  p[main + 11] = 0xFF;
  p[main + 12] = 0xFF;
  p[main + 14] = 0x00;
  return p;
}

TEST(AdiHiffs, WorkedExample) {
  for (std::uint32_t version : {0u, 2u}) {
    SCOPED_TRACE(version);
    bench::SchemeBench b;
    b.SetPatternImage();
    Keys(b, version, 8);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_EQ(b.Answers().prog_blocks, 1004u);
    // The first apply closes the boot padding step, which is empty here because the boot code
    // takes all 8 blocks. Each map block is then set twice, with first argument 1 and 0, and one
    // apply ends the group.
    EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}),
              (std::vector<HostCall>{{"BlockSelectApply", {}},
                                     {"BlockSelectSet", {1, 1002, 1}},
                                     {"BlockSelectSet", {0, 1002, 1}},
                                     {"BlockSelectSet", {1, 1003, 1}},
                                     {"BlockSelectSet", {0, 1003, 1}},
                                     {"BlockSelectApply", {}}}));
    ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
    EXPECT_EQ(b.Translate(1002), (bench::PhysBlocks{1002, 1002, 1002, 1002}));
    EXPECT_EQ(b.Translate(1003), (bench::PhysBlocks{1003, 1003, 1003, 1003}));
    EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{3, 3, 3, 3}));
    const Entries e = {{0, kMap}, {1, kMap}};
    for (int s = 0; s < 4; ++s) {
      // The sequence number grows with the copy: 0 in block 1,002 and 1 in 1,003. The TD scheme
      // numbers its copies the other way round.
      EXPECT_EQ(PageOf(b, 1002, 0, s), Expected(b.PageBytes(), 2048, 0, 0, 22, e));
      EXPECT_EQ(PageOf(b, 1003, 0, s), Expected(b.PageBytes(), 2048, 1, 0, 22, e));
    }
    // Pages beyond the map: blank for all sockets.
    ImagePageInfo info{};
    const auto pd = b.Page(1002, 1, info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Bytes(pd->data[0], pd->data[0] + b.PageBytes()), Bytes(b.PageBytes(), 0xFF));
    EXPECT_EQ(b.Scheme()->NumWordsProgPerPageGet(1002, 0), 2112u);
  }
}

TEST(AdiHiffs, SectorEccPassesTheDecoder) {
  bench::SchemeBench b;
  b.SetPatternImage();
  Keys(b, 2, 8);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // With 1,023 bad, block 100 goes to 1,022, so the checked sector holds entries 20 and 21 besides
  // the plain map marks.
  ASSERT_TRUE(b.PowerUp({{{100, 1023}, {}, {}, {}}})) << b.ErrorMessage();
  const Bytes p = PageOf(b, 1002, 0, 0);
  // Must stop the test on failure, because the lines below index into the page.
  ASSERT_EQ(p.size(), b.PageBytes());
  const std::uint8_t* stored = &p[2048 + 8];
  // 9 is the number of byte index bits: 2^9 = 512 bytes in the sector.
  const ecc_test::HammingParity sp = ecc_test::ParityFromCode(stored, Layout8(), 9, true);
  EXPECT_EQ(ecc_test::HammingCheck(sp, ecc_test::HammingReference(p.data(), 9)).result,
            ecc_test::HammingResult::kNoError);
  // Flips one data bit at a time, at both ends of the sector and in between. The stored code has
  // to locate the exact byte and bit, so a swapped parity pair in the layout would show here.
  for (std::size_t at : {std::size_t{0}, std::size_t{13}, std::size_t{300}, std::size_t{511}}) {
    for (int bit : {0, 5, 7}) {
      Bytes bad(p.begin(), p.begin() + 512);
      bad[at] ^= static_cast<std::uint8_t>(1 << bit);
      const auto out = ecc_test::HammingCheck(sp, ecc_test::HammingReference(bad.data(), 9));
      EXPECT_EQ(out.result, ecc_test::HammingResult::kCorrected);
      EXPECT_EQ(out.byte, at);
      EXPECT_EQ(out.bit, bit);
    }
  }
  EXPECT_EQ(p[2048 + 11], 0xFF);
  EXPECT_EQ(p[2048 + 12], 0xFF);
  EXPECT_EQ(p[2048 + 13], 0xFF);
  EXPECT_EQ(p[2048 + 14], 0x00);
  // Bytes 7 and 15 are the direct neighbours of the ECC field, 0 and 63 the ends of the spare.
  for (int i : {0, 7, 15, 63}) EXPECT_EQ(p[2048 + i], 0xFF) << i;
}

TEST(AdiHiffs, ImageBelowTheDevice) {
  bench::SchemeGeometry g;
  g.img_blocks = 1000;
  bench::SchemeBench b(g);
  b.SetPatternImage();
  Keys(b, 0, 8);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // The region's 22 blocks are taken off the image's end: 1000 - 22 = 978 data blocks, plus two
  // map copies, gives 980. Logical 978 and 979 still land on physical 1,002 and 1,003, as the
  // region stays at the device's end.
  EXPECT_EQ(b.Answers().prog_blocks, 980u);
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet"}),
            (std::vector<HostCall>{{"BlockSelectSet", {1, 978, 1}},
                                   {"BlockSelectSet", {0, 978, 1}},
                                   {"BlockSelectSet", {1, 979, 1}},
                                   {"BlockSelectSet", {0, 979, 1}}}));
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(978), (bench::PhysBlocks{1002, 1002, 1002, 1002}));
  EXPECT_EQ(b.Translate(979), (bench::PhysBlocks{1003, 1003, 1003, 1003}));
  EXPECT_EQ(PageOf(b, 979, 0, 2), Expected(b.PageBytes(), 2048, 1, 0, 22, {{0, kMap}, {1, kMap}}));
  EXPECT_EQ(b.Scheme()->NumWordsProgPerPageGet(977, 0), 2112u);  // the spare is programmed
}

TEST(AdiHiffs, BootPartition) {
  bench::SchemeBench b;
  b.SetPatternImage();
  Keys(b, 0, 4);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  std::vector<HostCall> want;
  // Boot code takes blocks 0 to 3, so 4 to 7 are padding and get deselected (last argument 0).
  for (int blk = 4; blk < 8; ++blk) want.push_back({"BlockSelectSet", {1, blk, 0}});
  want.push_back({"BlockSelectApply", {}});
  const auto calls = b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"});
  // Guards the iterator range below, which would run past the end of a shorter list.
  ASSERT_GE(calls.size(), want.size());
  EXPECT_EQ(std::vector<HostCall>(calls.begin(), calls.begin() + 5), want);
  // DUT 1: block 2; DUT 3: five of blocks 1 to 7.
  b.PowerUp({{{2}, {}, {1, 2, 3, 4, 5}, {}}});
  EXPECT_TRUE(b.Logged("There are too many bad blocks in boot partition on the device need:4 blocks of padding on "
                       "DUT2 \n"));
  // DUT 3 has only blocks 0, 6 and 7 left for four boot blocks. It alone fails: mask 4 is bit 2,
  // and the message also counts sockets from 0, hence DUT2.
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0].mask, 4);
  if (!b.StopAsked()) {
    const std::uint32_t want_map[8] = {0, 1, 3, 4, 5, 6, 7, 8};
    for (std::uint32_t l = 0; l < 8; ++l) EXPECT_EQ((*b.Translate(l))[0], want_map[l]) << l;
  }
  // Four bad among 1 to 7 still fit.
  ASSERT_TRUE(b.PowerUp({{{2}, {}, {1, 2, 3, 4}, {}}})) << b.ErrorMessage();
  // Inside the boot partition bad blocks are skipped, not replaced from the top: with block 2 bad,
  // logical 2 moves to 3, 3 to 4 and so on.
  const std::uint32_t want_map[8] = {0, 1, 3, 4, 5, 6, 7, 8};
  for (std::uint32_t l = 0; l < 8; ++l) EXPECT_EQ((*b.Translate(l))[0], want_map[l]) << l;
  EXPECT_EQ((*b.Translate(0))[2], 0u);
  // Good blocks on DUT 3 are 0, 5, 6 and 7, so logical 1 is the second of them.
  EXPECT_EQ((*b.Translate(1))[2], 5u);
}

TEST(AdiHiffs, ReplacementsAndBadMapBlock) {
  bench::SchemeBench b;
  b.SetPatternImage();
  Keys(b, 2, 8);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // DUT 1: a data block; DUT 2: the same with 1,023 bad; DUT 3: 1,023 alone; DUT 4: R bad.
  ASSERT_TRUE(b.PowerUp({{{100}, {3, 100, 1023}, {1023}, {1002}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(100), (bench::PhysBlocks{1023, 1022, 100, 100}));
  EXPECT_EQ(b.Translate(1002), (bench::PhysBlocks{1002, 1002, 1002, 1003}));
  EXPECT_EQ(b.Translate(1003), (bench::PhysBlocks{1003, 1003, 1003, 1004}));
  const std::uint32_t n = b.PageBytes();
  EXPECT_EQ(PageOf(b, 1002, 0, 0), Expected(n, 2048, 0, 0, 22, {{0, kMap}, {1, kMap}, {21, 100}}));
  // Entry 21 is block 1,023, found bad, so 100 went to 1,022, entry 20. Bad block 3 lies in the
  // boot partition and leaves no entry.
  EXPECT_EQ(PageOf(b, 1002, 0, 1), Expected(n, 2048, 0, 0, 22, {{0, kMap}, {1, kMap}, {21, kBad}, {20, 100}}));
  // Block 1,023 is bad here too, yet entry 21 stays free: no block needed replacing, so the search
  // from the top never reached it.
  EXPECT_EQ(PageOf(b, 1002, 0, 2), Expected(n, 2048, 0, 0, 22, {{0, kMap}, {1, kMap}}));
  // With 1,002 bad both copies move up one block, and 1,002 itself also takes a replacement entry
  // at the top.
  EXPECT_EQ(PageOf(b, 1003, 0, 3), Expected(n, 2048, 1, 0, 22, {{0, kBad}, {1, kMap}, {2, kMap}, {21, 1002}}));
}

TEST(AdiHiffs, MapOverSeveralPages) {
  bench::SchemeGeometry g;
  g.blk_bad_max = 200;  // T = 202: two pages per copy
  bench::SchemeBench b(g);
  b.SetPatternImage();
  Keys(b, 2, 8);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{50}, {}, {}, {}}})) << b.ErrorMessage();
  const std::uint32_t n = b.PageBytes();
  // 1024 - 202 = 822 is the first block of the region.
  EXPECT_EQ(b.Translate(822), (bench::PhysBlocks{822, 822, 822, 822}));
  EXPECT_EQ(PageOf(b, 822, 0, 0), Expected(n, 2048, 0, 0, 120, {{0, kMap}, {1, kMap}}));
  // A page holds 120 entries, so the second has 202 - 120 = 82. Block 1,023 is entry 201, which is
  // 120 + 81.
  EXPECT_EQ(PageOf(b, 822, 1, 0), Expected(n, 2048, 1, 1, 82, {{81, 50}}));
  // Sequence numbers run on across pages: copy 0 uses 0 and 1, copy 1 uses 2 and 3.
  EXPECT_EQ(PageOf(b, 823, 0, 0), Expected(n, 2048, 2, 0, 120, {{0, kMap}, {1, kMap}}));
  EXPECT_EQ(PageOf(b, 823, 1, 0), Expected(n, 2048, 3, 1, 82, {{81, 50}}));
  ImagePageInfo info{};
  const auto pd = b.Page(823, 2, info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(AdiHiffs, SixteenBitBusSwapsByHostOption) {
  bench::SchemeGeometry g;
  g.data_width = 16;
  // Sizes are in words here: 1024 + 32 words make the same 2048 + 64 bytes as on the 8-bit bus.
  g.page_size = 1024;
  g.spare_size = 32;
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    bench::SchemeBench b(g);
    b.SetPatternImage();
    b.Host().SetHostOption(8, option);
    Keys(b, 2, 8);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
    Bytes want = hiffsref::Page(b.PageBytes(), 0, 0, 22, {{0, kMap}, {1, kMap}});
    EccHiFfsAdiSector(want.data(), &want[2048 + 8], 2);
    want[2048 + 14] = 0;
    // The swap comes after the ECC and covers the spare as well, so the zero set at spare byte 14
    // ends up at byte 15.
    if (option == 0)
      for (std::size_t k = 0; k + 1 < want.size(); k += 2) std::swap(want[k], want[k + 1]);
    EXPECT_EQ(PageOf(b, 1002, 0, 1), want);
  }
}

TEST(AdiHiffs, BadSettings) {
  struct Case {
    const char* name;
    bench::SchemeGeometry g;
    bool version, bootcode;
    std::uint32_t bootcode_value;
    std::string text;
  };
  bench::SchemeGeometry big_image;
  big_image.img_blocks = 1025;
  bench::SchemeGeometry big_reserve;
  // 1,023 bad blocks plus the two map copies need 1,025 blocks, one more than the device has.
  big_reserve.blk_bad_max = 1023;
  bench::SchemeGeometry small_spare;
  // The ECC field reaches spare byte 14, so 8 bytes cannot hold it.
  small_spare.spare_size = 8;
  const std::vector<Case> cases = {
      {"no version", {}, false, true, 8, "Missing parameter: HiFFS Version"},
      {"no bootcode", {}, true, false, 8, "Missing parameter: BootCode SizeBlock"},
      {"image", big_image, true, true, 8, "Image blks exceed device blks"},
      {"reserve", big_reserve, true, true, 8, "RBA area exceeds device size."},
      {"bootcode 9", {}, true, true, 9, "BootCode SizeBlock"},
      {"spare", small_spare, true, true, 8, "8 spare"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b(c.g);
    if (c.version) b.Set("HiFFS Version", 2);
    if (c.bootcode) b.Set("BootCode SizeBlock", c.bootcode_value);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    // All cases share one error code, so the text is what tells the causes apart.
    EXPECT_NE(b.ErrorMessage().find(c.text), std::string::npos) << b.ErrorMessage();
  }
}

}  // namespace
