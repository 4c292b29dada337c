// "Samsung Windows CE style": the BBFI table in the last good block (its words, count and the
// spare copies with the page code), the translation through it and the one-page image shift.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_SamMS.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 16;
constexpr std::uint32_t kPageBytes = 2112;  // 1,024 + 32 words of 16 bits
constexpr std::uint32_t kMainBytes = 2048;
constexpr std::uint32_t kBbfiLogical = 1003;
using Bytes = std::vector<std::uint8_t>;
using ecc_test::CP;

// A 16-bit device with 2,048-byte pages: M = 1,024 words, S = 32.
bench::SchemeGeometry X16() {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  return g;
}

BBMgr_SamMS* Sam(bench::SchemeBench& b) { return static_cast<BBMgr_SamMS*>(b.Scheme()); }

// The word of `block` in a socket's table pages, read from its place on the pages (M = 1,024).
std::uint16_t Word(const unsigned char* table, std::uint32_t block) {
  const std::uint32_t index = block + 1;  // word 0 is the count
  const std::uint32_t at = (index / 1024) * kPageBytes + (index % 1024) * 2;
  return static_cast<std::uint16_t>(table[at] | (table[at + 1] << 8));
}

// The 512-byte Hamming code as the table pages store it: byte 0 from bit 7 down LP7 LP6 LP5
// LP4 LP2 LP3 LP0 LP1, byte 1 LP15..LP8, byte 2 CP5..CP0 LP17 LP16.
std::vector<ecc_test::HammingBit> CodeLayout() {
  std::vector<ecc_test::HammingBit> l;
  const int byte0[8] = {1, 0, 3, 2, 4, 5, 6, 7};  // bit 0 up
  for (int i = 0; i < 8; ++i) l.push_back({0, i, byte0[i]});
  for (int i = 0; i < 8; ++i) l.push_back({1, i, 8 + i});
  const int byte2[8] = {16, 17, CP(0), CP(1), CP(2), CP(3), CP(4), CP(5)};
  for (int i = 0; i < 8; ++i) l.push_back({2, i, byte2[i]});
  return l;
}

// The spare of a completed table page: the first image page's spare, the code of the page's
// first 512 main bytes at 8-10; the code corrects one flipped data bit.
void ExpectCompletedSpare(const unsigned char* page, const unsigned char* first_image_page) {
  const unsigned char* spare = page + kMainBytes;
  for (std::uint32_t k = 0; k < 64; ++k)
    if (k < 8 || k > 10) {
      ASSERT_EQ(spare[k], first_image_page[kMainBytes + k]) << k;
    }
  const auto stored = ecc_test::ParityFromCode(spare + 8, CodeLayout(), 9, false);
  const auto outcome = ecc_test::HammingCheck(stored, ecc_test::HammingReference(page, 9));
  EXPECT_EQ(outcome.result, ecc_test::HammingResult::kNoError);
  Bytes flipped(page, page + 512);
  flipped[300] ^= 0x10;
  const auto fixed = ecc_test::HammingCheck(stored, ecc_test::HammingReference(flipped.data(), 9));
  EXPECT_EQ(fixed.result, ecc_test::HammingResult::kCorrected);
  EXPECT_EQ(fixed.byte, 300u);
  EXPECT_EQ(fixed.bit, 4);
}

void ExpectAllFF(const unsigned char* p, std::uint32_t bytes) {
  for (std::uint32_t k = 0; k < bytes; ++k) ASSERT_EQ(p[k], 0xFF) << k;
}

class WindowsCe : public ::testing::Test {
 protected:
  explicit WindowsCe(bench::SchemeGeometry g = X16()) : b(g) {}
  bool Build() {
    b.SetPatternImage();
    return b.Build(kId);
  }
  const unsigned char* Table(int d) { return Sam(b)->m_bbfi[d].m_bbfi_buf_p; }
  bench::SchemeBench b;
};

TEST_F(WindowsCe, OneBadBlock) {
  ASSERT_TRUE(Build()) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().bb_mark_offset, 2u);
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());

  const BBMgr_SamMS::BbfiRecord& r = Sam(b)->m_bbfi[0];
  EXPECT_EQ(r.m_bbfi_blk, 1023u);
  EXPECT_EQ(r.m_bbfi_count, 1u);
  const unsigned char* t = Table(0);
  EXPECT_EQ(Bytes(t, t + 2), (Bytes{0x01, 0x00}));     // the count
  EXPECT_EQ(Bytes(t + 12, t + 14), (Bytes{0xFE, 0x03}));  // block 5 -> 1,022
  for (std::uint32_t blk = 0; blk < 1024; ++blk)
    if (blk != 5) {
      ASSERT_EQ(Word(t, blk), 0xFFFF) << blk;
    }

  // Page 1 is completed by block 1,022's word; its code covers 0xFFFF in word 0, not the count.
  Bytes page1(t, t + kPageBytes);
  page1[0] = page1[1] = 0xFF;
  Bytes first_page(kPageBytes);
  for (std::uint32_t k = 0; k < kPageBytes; ++k) first_page[k] = bench::SchemeBench::ImageByte(k);
  ExpectCompletedSpare(page1.data(), first_page.data());
  // Block 1,023's word opens page 2, which is not completed: its spare stays 0xFF.
  EXPECT_EQ(Bytes(t + kPageBytes, t + kPageBytes + 2), (Bytes{0xFF, 0xFF}));
  ExpectAllFF(t + kPageBytes + kMainBytes, 64);
  ExpectAllFF(t + 2 * kPageBytes, Sam(b)->m_bbfi_buf_bytes - 2 * kPageBytes);

  // The other sockets: count 0, all words good.
  EXPECT_EQ(Bytes(Table(1), Table(1) + 2), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Word(Table(1), 5), 0xFFFF);

  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{1022, 5, 5, 5}));
  EXPECT_EQ(b.Translate(6), (bench::PhysBlocks{6, 6, 6, 6}));
  EXPECT_EQ(b.Translate(kBbfiLogical), (bench::PhysBlocks{1023, 1023, 1023, 1023}));

  // The BBFI block's pages: the image's first page, then the socket's table pages.
  bench::Window w = b.MakeWindow(0, 1);
  const auto p0 = b.Page(kBbfiLogical, 0, w.info);
  ASSERT_TRUE(p0);
  EXPECT_EQ(p0->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(Bytes(p0->data[2], p0->data[2] + kPageBytes), first_page);
  const auto p2 = b.Page(kBbfiLogical, 2, w.info);
  ASSERT_TRUE(p2);
  EXPECT_EQ(p2->data[0], Table(0) + kPageBytes);
  EXPECT_EQ(p2->data[3], Table(3) + kPageBytes);
  const auto p63 = b.Page(kBbfiLogical, 63, w.info);
  ASSERT_TRUE(p63);
  EXPECT_EQ(p63->data[1], Table(1) + 62 * kPageBytes);
  EXPECT_FALSE(b.Page(kBbfiLogical, 64, w.info));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Bad pBFFI");
}

// Replacements go down from the block below the BBFI block, listed candidates passed over and
// counted; the count adds the listed blocks again.
TEST_F(WindowsCe, SeveralBadBlocksAndTheLastBlockBad) {
  ASSERT_TRUE(Build());
  ASSERT_TRUE(b.PowerUp({{{}, {1023}, {5, 1021, 1022}, {}}}));
  EXPECT_TRUE(b.Fails().empty());

  // DUT 2: the BBFI block is 1,022, the count starts at 1; the bad last block gets 1,021.
  EXPECT_EQ(Sam(b)->m_bbfi[1].m_bbfi_blk, 1022u);
  EXPECT_EQ(Sam(b)->m_bbfi[1].m_bbfi_count, 2u);
  EXPECT_EQ(Word(Table(1), 1023), 1021);
  EXPECT_EQ(Bytes(Table(1), Table(1) + 2), (Bytes{0x02, 0x00}));

  // DUT 3: 5 -> 1,020 (1,022 and 1,021 passed over), 1,021 -> 1,019, 1,022 -> 1,018; count 5.
  EXPECT_EQ(Sam(b)->m_bbfi[2].m_bbfi_blk, 1023u);
  EXPECT_EQ(Word(Table(2), 5), 1020);
  EXPECT_EQ(Word(Table(2), 1021), 1019);
  EXPECT_EQ(Word(Table(2), 1022), 1018);
  EXPECT_EQ(Sam(b)->m_bbfi[2].m_bbfi_count, 5u);

  EXPECT_EQ(b.Translate(kBbfiLogical), (bench::PhysBlocks{1023, 1022, 1023, 1023}));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 5, 1020, 5}));
}

TEST_F(WindowsCe, TooManyBadBlocksAtTheTop) {
  ASSERT_TRUE(Build());
  bench::SocketBadBlocks bad;
  for (std::uint32_t blk = 1004; blk < 1024; ++blk) bad[0].push_back(blk);  // 20 = max: BBFI search
  for (std::uint32_t blk = 1005; blk < 1024; ++blk) bad[2].push_back(blk);  // 19: after the table
  ASSERT_TRUE(b.PowerUp(bad));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1},
                                                      {AlgorithmTypes::READ, 0x4, 0, 1}}));
  EXPECT_TRUE(b.Logged("Number of bad blocks exceeds maximum on dut4"));
  EXPECT_TRUE(b.Logged("Number of bad blocks exceeds maximum on dut2"));
  // DUT 1 failed at the search: its table stays 0xFF.
  ExpectAllFF(Table(0), Sam(b)->m_bbfi_buf_bytes);
  EXPECT_EQ(b.Translate(1010)->at(0), 1010u);
  // DUT 3 got its whole table: BBFI 1,004, each of the 19 counted twice.
  EXPECT_EQ(Sam(b)->m_bbfi[2].m_bbfi_blk, 1004u);
  EXPECT_EQ(Sam(b)->m_bbfi[2].m_bbfi_count, 38u);
  EXPECT_EQ(Word(Table(2), 1005), 1003);
  EXPECT_EQ(Word(Table(2), 1023), 985);
}

TEST_F(WindowsCe, OnePageShift) {
  ASSERT_TRUE(Build());
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 2);  // the range: logical blocks 0 and 1
  const std::uint64_t block_bytes = b.BlockBytes();
  auto image_page = [&](std::uint64_t block, std::uint64_t page) {
    Bytes p(kPageBytes);
    for (std::uint32_t k = 0; k < kPageBytes; ++k)
      p[k] = bench::SchemeBench::ImageByte(block * block_bytes + page * kPageBytes + k);
    return p;
  };
  auto got = [&](std::uint32_t block, std::uint32_t page) {
    const auto pd = b.Page(block, page, w.info);
    EXPECT_TRUE(pd) << b.ErrorMessage();
    if (!pd) return Bytes();
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    return Bytes(pd->data[0], pd->data[0] + kPageBytes);
  };
  EXPECT_EQ(got(0, 0), image_page(0, 1));
  EXPECT_EQ(got(0, 62), image_page(0, 63));
  EXPECT_EQ(got(0, 63), image_page(1, 0));
  EXPECT_EQ(got(1, 0), image_page(1, 1));
  // The range's last block takes the next block's first page from the image.
  EXPECT_EQ(got(1, 63), image_page(2, 0));
  // A read stores each page where it stands in the image: no shift.
  EXPECT_EQ(b.PageRead(0, 5, w.info), std::optional<unsigned char*>(w.bytes.data() + 5 * kPageBytes));
}

TEST(WindowsCeImage, PagesBeyondTheImageAndShortReads) {
  bench::SchemeGeometry g = X16();
  g.img_blocks = 2;
  bench::SchemeBench b(g);
  b.SetPatternImage();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 2);
  // The page after the image's last block is 0xFF, not fetched.
  const auto last = b.Page(1, 63, w.info);
  ASSERT_TRUE(last) << b.ErrorMessage();
  ExpectAllFF(last->data[0], kPageBytes);

  // The host's image ends within block 1: fetching its first page comes up short.
  Bytes image(b.BlockBytes() + 100, 0x5A);
  b.Host().SetImage(image);
  bench::Window w1 = b.MakeWindow(0, 1);
  EXPECT_FALSE(b.Page(0, 63, w1.info));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Image read at offset 135168 gave 100 of 2112 bytes");

  // The first page at Initialize.
  b.Host().SetImage(Bytes(1000, 0));
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorMessage(), "Image read at offset 0 gave 1000 of 2112 bytes");
}

TEST(WindowsCeSetup, Refusals) {
  struct Case {
    bench::SchemeGeometry g;
    std::size_t refuse_after;  // SIZE_MAX: memory for all
    std::string message;
  };
  bench::SchemeGeometry x8;  // this device
  bench::SchemeGeometry big_max = X16();
  big_max.blk_bad_max = 1024;
  bench::SchemeGeometry few_pages = X16();
  few_pages.pages_per_blk = 2;  // one table page for 1,025 words
  const Case cases[] = {
      {x8, SIZE_MAX, "BBFI table needs a 16-bit bus (bus width 8)"},
      {big_max, SIZE_MAX, "Bad block maximum 1024 leaves no block for the BBFI (1024 blocks)"},
      {few_pages, SIZE_MAX, "BBFI table of 1024 blocks does not fit in 1 pages"},
      {X16(), 0, "Malloc is not successful: m_first_page_p (2112 bytes)"},
      {X16(), 2, "Malloc is not successful: m_first_spare_p (64 bytes)"},
      {X16(), 5, "Malloc is not successful: BBFI table of DUT3 (133056 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bench::SchemeBench b(c.g);
    b.SetPatternImage();
    if (c.refuse_after != SIZE_MAX) b.Host().RefuseAllocs(c.refuse_after);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_SamMS");
  }
}

}  // namespace
