// "Skip HCC EFFS" (166): the CRC and the check word with their known answers, the bad-block
// page in the last page of block 0 byte for byte, and the image pages around it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bbm/skip/BBMgr_Skip_HCC_EFFS.h"
#include "skip_ecc/skip_ecc_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using skipecc::Bytes;
using skipecc::BytesAt;
using HCC = BBMgr_Skip_HCC_EFFS;

constexpr std::uint32_t kId = 166;
constexpr std::size_t kPage = 2112;

std::uint32_t Crc(const char* text) {
  return HCC::Crc32(reinterpret_cast<const unsigned char*>(text), static_cast<std::uint32_t>(std::strlen(text)));
}

TEST(HccEffsCodes, CrcKnownAnswers) {
  EXPECT_EQ(Crc("abc"), 0x03794644u);
  EXPECT_EQ(Crc("123456789"), 0x04FC6C0Au);
  EXPECT_EQ(Crc(""), 1u);  // the register's start
}

TEST(HccEffsCodes, CheckWordOfSingleBits) {
  for (std::uint32_t n : {0u, 1u, 7u, 8u, 100u, 16383u}) {
    Bytes main(2048, 0);
    main[n / 8] = static_cast<std::uint8_t>(1u << (n % 8));
    EXPECT_EQ(HCC::CalculateECC_SpareArea(main.data(), 2048), 0xFFFFu * (n + 1)) << n;
  }
  Bytes two(2048, 0);
  two[0] = 0x03;  // bits 0 and 1: 0xFFFF ^ 0x1FFFE
  EXPECT_EQ(HCC::CalculateECC_SpareArea(two.data(), 2048), 0xFFFFu ^ 0x1FFFEu);
}

// The last page of block 0 as socket k gets it, after a power-up with `bad`.
Bytes BadBlockPage(const bench::SocketBadBlocks& bad, int k) {
  SchemeBench b;
  EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.PowerUp(bad));
  bench::Window w = b.MakeWindow(0, 1);
  const auto page = b.Page(0, 63, w.info);
  EXPECT_TRUE(page.has_value());
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return BytesAt(page->data[k], kPage);
}

TEST(HccEffsPage, SocketWithoutBadBlocks) {
  const Bytes p = BadBlockPage({}, 0);
  ASSERT_EQ(p.size(), kPage);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 16),
            (Bytes{0x42, 0x23, 0x1A, 0xBB, 0x7C, 0x8C, 0x68, 0x81, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  Bytes want(kPage, 0xFF);
  std::copy(p.begin(), p.begin() + 10, want.begin());
  const Bytes spare = {0xFF, 0xFF, 0xFF, 0xFF, 0xD9, 0xFF, 0x26, 0x00, 0x53, 0x74, 0x98, 0x78};
  std::copy(spare.begin(), spare.end(), want.begin() + 2048);
  EXPECT_EQ(p, want);
}

TEST(HccEffsPage, SocketWithBadBlocks) {
  const Bytes p = BadBlockPage({{{}, {}, {7, 300}, {}}}, 2);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 14),
            (Bytes{0x42, 0x23, 0x1A, 0xBB, 0xB2, 0xA4, 0xDC, 0xBB, 0x02, 0x00, 0x07, 0x00, 0x2C, 0x01}));
  for (std::size_t k = 14; k < 2048; ++k) ASSERT_EQ(p[k], 0xFF) << k;
  EXPECT_EQ(BytesAt(p.data() + 2048, 12),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0x00, 0x18, 0x00, 0x53, 0x74, 0x98, 0x78}));
  for (std::size_t k = 2060; k < kPage; ++k) ASSERT_EQ(p[k], 0xFF) << k;
}

TEST(HccEffsPage, EachSocketHasItsOwnPageAndOtherPagesAreTheImage) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {900}}}));
  bench::Window w = b.MakeWindow(0, 2);
  const auto last = b.Page(0, 63, w.info);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->data[0][10], 5);
  EXPECT_EQ(last->data[1][8], 0);
  EXPECT_EQ(last->data[3][10], 0x84);  // 900 = 0x0384
  EXPECT_EQ(last->data[3][11], 0x03);
  for (const auto& [blk, pg] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {0, 62}, {1, 63}}) {
    const auto page = b.Page(blk, pg, w.info);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(page->data[0], w.bytes.data() + skipecc::PageOffset(b, blk, pg));
  }
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{6, 5, 5, 5}));
  // Every power-up builds the pages anew.
  ASSERT_TRUE(b.PowerUp({}));
  const auto after = b.Page(0, 63, w.info);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->data[0][8], 0);
  EXPECT_EQ(after->data[0][10], 0xFF);
}

TEST(HccEffsPage, RefusalsAndBuffers) {
  skipecc::ExpectBigPagesRefused(kId, "Skip HCC EFFS needs 2048+64-byte pages (page of 4096+128 bytes)");
  skipecc::ExpectAllocRefused(kId, 3, 553u, "Malloc is not successful.");
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Host().OutstandingBufs(), 4u);
  ASSERT_TRUE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt4"));
  EXPECT_EQ(skipecc::DebugOf([&] { b.Destroy(); }), "BBMgr_Skip_HCC_EFFS: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
