// "Skip BBT" (247): the block map page in page 0 of block 0 byte for byte, the erased rest of
// block 0, the program selection of block 0 and the special partition, and a map longer than
// one page.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/skip/BBMgr_Skip_BBT.h"
#include "skip_ecc/skip_ecc_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::HostCall;
using skipecc::Bytes;
using skipecc::BytesAt;

constexpr std::uint32_t kId = 247;
// Main and spare bytes together (2,048 + 64), so every page comparison below covers the spare area
// as well.
constexpr std::size_t kPage = 2112;

// The map page of a socket whose logical block L lies on phys[L], for the first `entries`.
Bytes MapPage(const std::vector<std::uint32_t>& phys, std::size_t entries) {
  // Starting from 0xFF makes every byte past the last entry count as erased, spare area included.
  Bytes page(kPage, 0xFF);
  for (std::size_t l = 0; l < entries; ++l) {
    // Entries are 16 bits, high byte first: block 1,003 (0x03EB) at l = 1,003 puts 0x03 in byte
    // 2,006 and 0xEB in byte 2,007. The caller must pass at least `entries` blocks, and no more
    // than 1,056 entries fit the page.
    page[2 * l] = static_cast<std::uint8_t>(phys[l] >> 8);
    page[2 * l + 1] = static_cast<std::uint8_t>(phys[l]);
  }
  return page;
}

TEST(SkipBBT, MapPageWithoutBadBlocks) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 2);
  const auto page = b.Page(0, 0, w.info);
  ASSERT_TRUE(page.has_value()) << b.ErrorMessage();
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes got = BytesAt(page->data[0], kPage);
  // 00 00, 00 01, ..., 03 EB, then 0xFF from byte 2,008 on.
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 8), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03}));
  EXPECT_EQ(got[2006], 0x03);
  EXPECT_EQ(got[2007], 0xEB);
  for (std::size_t k = 2008; k < kPage; ++k) ASSERT_EQ(got[k], 0xFF) << k;
  std::vector<std::uint32_t> identity(1004);
  for (std::uint32_t l = 0; l < 1004; ++l) identity[l] = l;
  // With no bad blocks the four sockets' maps are equal, though the mode is per DUT.
  for (unsigned char* d : page->data) EXPECT_EQ(BytesAt(d, kPage), MapPage(identity, 1004));
}

TEST(SkipBBT, MapPageWithBadBlocks) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {2, 500}, {}, {}}}));
  bench::Window w = b.MakeWindow(0, 2);
  const auto page = b.Page(0, 0, w.info);
  ASSERT_TRUE(page.has_value());
  const unsigned char* p = page->data[1];
  auto entry = [&](std::size_t l) { return p[2 * l] << 8 | p[2 * l + 1]; };
  EXPECT_EQ(entry(0), 0);
  EXPECT_EQ(entry(1), 1);
  EXPECT_EQ(entry(2), 3);
  // Logical 498 lies on 499, one further for bad block 2. Logical 499 would land on bad block 500,
  // so it moves on to 501.
  EXPECT_EQ(entry(498), 0x01F3);
  EXPECT_EQ(entry(499), 0x01F5);
  EXPECT_EQ(entry(1001), 1003);
  // The last two logical blocks' entries are not written.
  EXPECT_EQ(entry(1002), 0xFFFF);
  EXPECT_EQ(entry(1003), 0xFFFF);
  std::vector<std::uint32_t> phys(1004);
  // The shift grows by one at each bad block: none below logical 2, one up to 498, two from 499
  // on. The comparison stops at 1,002 entries, where the map reaches physical block 1,003.
  for (std::uint32_t l = 0; l < 1004; ++l) phys[l] = l < 2 ? l : (l < 499 ? l + 1 : l + 2);
  EXPECT_EQ(BytesAt(p, kPage), MapPage(phys, 1002));
  // The other sockets keep their own maps.
  EXPECT_NE(page->data[0], page->data[1]);
  // Byte 5 is the low byte of entry 2: the first socket has no bad block and keeps logical 2 on
  // block 2, where the second socket has 3.
  EXPECT_EQ(page->data[0][5], 2);
}

TEST(SkipBBT, RestOfBlockZeroIsErasedAndOtherBlocksAreTheImage) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
  bench::Window w = b.MakeWindow(0, 2);
  for (std::uint32_t pg : {1u, 5u, 63u}) {
    SCOPED_TRACE(pg);
    const auto page = b.Page(0, pg, w.info);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (unsigned char* d : page->data) EXPECT_EQ(BytesAt(d, kPage), Bytes(kPage, 0xFF));
  }
  const auto other = b.Page(1, 0, w.info);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->mode, BadBlockMgr::DATA_MODE_COMMON);
  // Pointer equality, not equal bytes: outside block 0 the page is served straight from the
  // window, without a copy.
  EXPECT_EQ(other->data[0], w.bytes.data() + skipecc::PageOffset(b, 1, 0));
  EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{4, 3, 3, 3}));
}

// Build alone leaves the map erased; the entries appear only once PowerUp has supplied the bad
// block lists.
TEST(SkipBBT, MapHoldsErasedEntriesBeforeTheFirstPowerUp) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  bench::Window w = b.MakeWindow(0, 2);
  const auto page = b.Page(0, 0, w.info);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(BytesAt(page->data[2], kPage), Bytes(kPage, 0xFF));
}

TEST(SkipBBT, ProgramSelectionKeepsBlockZeroAndLeavesTheSpecialPartitionOut) {
  SchemeBench b;
  b.Set(BBMgr_Skip_BBT::m_spec_func_special_end_blk, 1000);
  ASSERT_TRUE(b.Build(kId));
  const auto calls = b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"});
  // 24 calls deselect blocks 1,000 to 1,023, one selects block 0 and one applies the selection,
  // which has to come last.
  ASSERT_EQ(calls.size(), 26u);
  for (std::uint32_t k = 0; k < 24; ++k) EXPECT_EQ(calls[k], (HostCall{"BlockSelectSet", {1, 1000 + k, 0}}));
  EXPECT_EQ(calls[24], (HostCall{"BlockSelectSet", {1, 0, 1}}));
  EXPECT_EQ(calls[25], (HostCall{"BlockSelectApply", {}}));
  EXPECT_TRUE(b.Host().BlockSelected(1, 999));
  // The key's value is itself the first block left out; 999 is the last one kept.
  EXPECT_FALSE(b.Host().BlockSelected(1, 1000));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1023));
  // The map still covers all 1,004 logical blocks.
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 2);
  const auto page = b.Page(0, 0, w.info);
  ASSERT_TRUE(page.has_value());
  // Entry 1,003 is still written, although blocks 1,000 to 1,003 are deselected: the selection
  // does not shorten the map.
  EXPECT_EQ(page->data[0][2006], 0x03);
  EXPECT_EQ(page->data[0][2007], 0xEB);
}

TEST(SkipBBT, SpecialPartitionKeyUnsetOrWide) {
  {
    // Without the key only block 0 is selected.
    SchemeBench plain;
    ASSERT_TRUE(plain.Build(kId));
    EXPECT_EQ(plain.Host().CallsOf({"BlockSelectSet"}).size(), 1u);
  }
  // The value keeps its low 16 bits.
  SchemeBench wide;
  // 0x10000 + 1,020 is 66,556; dropping the bits above 16 leaves 1,020.
  wide.Set(BBMgr_Skip_BBT::m_spec_func_special_end_blk, 0x10000 + 1020);
  ASSERT_TRUE(wide.Build(kId));
  EXPECT_EQ(dynamic_cast<BBMgr_Skip_BBT*>(wide.Scheme())->m_special_end_blk, 1020);
  EXPECT_TRUE(wide.Host().BlockSelected(1, 1019));
  EXPECT_FALSE(wide.Host().BlockSelected(1, 1020));
}

TEST(SkipBBT, MapOfTwoPagesWhenNoBadBlocksAreAllowed) {
  // With no room for bad blocks there are 1,024 logical blocks: page 0 carries the first
  // 1,024 entries, page 1 none (it is the page of the last entry, with nothing on it).
  SchemeGeometry g;
  g.blk_bad_max = 0;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 2);
  const auto p0 = b.Page(0, 0, w.info);
  ASSERT_TRUE(p0.has_value());
  std::vector<std::uint32_t> identity(1024);
  for (std::uint32_t l = 0; l < 1024; ++l) identity[l] = l;
  // 1,024 entries fill exactly the 2,048 main bytes, so the spare area of page 0 stays 0xFF.
  EXPECT_EQ(BytesAt(p0->data[3], kPage), MapPage(identity, 1024));
  const auto p1 = b.Page(0, 1, w.info);
  ASSERT_TRUE(p1.has_value());
  EXPECT_EQ(BytesAt(p1->data[3], kPage), Bytes(kPage, 0xFF));
}

TEST(SkipBBT, BaseChecksStillFailTheSocket) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  // PowerUp itself still succeeds; the bad block 0 shows up as a fail record for that one socket.
  ASSERT_TRUE(b.PowerUp({{{}, {}, {0}, {}}}));
  ASSERT_EQ(b.Fails().size(), 1u);
  // The mask 0x4 is bit 2, the third list's socket.
  EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 0x4, 0, 1}));
  // The log counts sockets from the other end, so the first list is Skt4 and the third is Skt2.
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt2"));
}

TEST(SkipBBT, BuffersComeFromTheHostAndGoBack) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Host().OutstandingBufs(), 8u);
  // Destroy runs inside the lambda so that its debug output is captured. The derived part goes
  // first, and BBMgr_Skip_BBT adds no line of its own. The buffer count below relies on this call
  // having run.
  EXPECT_EQ(skipecc::DebugOf([&] { b.Destroy(); }), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

TEST(SkipBBT, HostWithoutMemoryIsRefused) {
  SchemeBench refused;
  // This must precede Build, since the scheme takes its host buffers during Build.
  refused.Host().RefuseAllocs(3);
  EXPECT_FALSE(refused.Build(kId));
  EXPECT_EQ(refused.ErrorCode(), 553u);
  EXPECT_EQ(refused.ErrorMessage(), "Malloc is not successful.");
}

}  // namespace
