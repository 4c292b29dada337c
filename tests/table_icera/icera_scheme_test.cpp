// The ICERA layouts on the scheme bench: Initialize's checks and the file-system partition
// rules, the translation, the area checks at power-up, the header and bitmap pages per socket,
// bad header blocks, and the bitmap read-back through a page store.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/table/BBMgr_ICERA.h"
#include "bbm/table/BBMgr_ICERA_4bitECC.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"
#include "table_icera/icera_ref.h"

namespace {

using iceratest::Bytes;
using iceratest::kPage;

// Build takes these ids to choose the layout: 152 keeps the 16-bit code on its table pages, 240
// the 4-bit BCH parity.
constexpr long kId16 = 152;
constexpr long kId4 = 240;

// The cast is unchecked, so call this only after a Build with one of the two ids above. The tests
// use it to reach fields that the bench's own interface does not offer.
IceraScheme& Scheme(bench::SchemeBench& b) { return *static_cast<IceraScheme*>(b.Scheme()); }

// Page `page` of block `block` as socket s gets it; empty when it gets none.
Bytes PageOf(bench::SchemeBench& b, std::uint32_t block, std::uint32_t page, int s) {
  bench::Window w = b.MakeWindow(block, 1);
  const auto pd = b.Page(block, page, w.info);
  EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
  if (!pd) return {};
  // In per-DUT mode each socket has its own pointer; in the other mode all sockets share entry 0.
  const unsigned char* p = pd->data[pd->mode == BadBlockMgr::DATA_MODE_PER_DUT ? s : 0];
  // A null pointer means the socket is not programmed with this page. The empty result then
  // differs from every full page a test compares it with.
  if (p == nullptr) return {};
  return Bytes(p, p + b.PageBytes());
}

// Rebuilds an image page from the bench's byte function, which depends only on the absolute offset
// in the image. With 64 pages of 2,112 bytes, block 1 page 0 starts at 135,168. The block number
// is widened first so the product is formed in 64 bits.
Bytes ImagePage(const bench::SchemeBench& b, std::uint32_t block, std::uint32_t page) {
  Bytes out(b.PageBytes());
  const std::uint64_t at = (std::uint64_t{block} * b.Geometry().pages_per_blk + page) * b.PageBytes();
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = bench::SchemeBench::ImageByte(at + i);
  return out;
}

// ---- Initialize ----

struct InitCase {
  const char* name;
  // Settings applied before Build, because Initialize reads them there.
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  std::uint32_t img_blocks;
  std::uint32_t blk_bad_max;
  // 0 stands for a Build that succeeds and leaves an empty message.
  std::uint32_t code;
  const char* message;
};

// The rows sit on both sides of each limit. With four header copies an allowance of 2 passes and 3
// is refused. Four boot copies of 3 blocks from block 4 end at 16, so a file system at 15 collides
// and one at 16 fits. A first partition of 84 blocks from 16 ends exactly at 100, where the second
// may start; 200 blocks would run to 216.
TEST(IceraInitialize, ChecksRaiseTheirErrors) {
  const InitCase cases[] = {
      {"one header copy", {{"ICERA: Header Copies", 1}}, 1024, 20, 553, "Too many BB allowed in header area!"},
      {"allowance H - 1", {{"ICERA: Max BB in Header Area", 3}}, 1024, 20, 553, "Too many BB allowed in header area!"},
      {"allowance H - 2", {{"ICERA: Max BB in Header Area", 2}}, 1024, 20, 0, ""},
      {"file system inside the boot copies",
       {{"ICERA: Boot Code Blocks", 3}, {"ICERA: Filesystem Start Block", 15}}, 1024, 20, 553,
       "Filesystem start block error"},
      {"file system right after the boot copies",
       {{"ICERA: Boot Code Blocks", 3}, {"ICERA: Filesystem Start Block", 16}}, 1024, 20, 0, ""},
      {"partitions overlap",
       {{"ICERA: Filesystem 2nd Partition Start Block", 100}, {"ICERA: Filesystem 1st Partition Blocks", 200}},
       1024, 20, 553, "FS partition settings overlapped!"},
      {"partitions touch",
       {{"ICERA: Filesystem 2nd Partition Start Block", 100}, {"ICERA: Filesystem 1st Partition Blocks", 84}},
       1024, 20, 0, ""},
      {"image above the device", {}, 1025, 20, 553, "Image blks exceed device blks"},
      {"reserve as large as the device", {}, 1024, 1024, 553, "UBA start block is in RBA area."},
      {"reserve above the device", {}, 1024, 1030, 553, "RBA area exceeds device size."},
  };
  for (long id : {kId16, kId4}) {
    for (const InitCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " id " + std::to_string(id));
      bench::SchemeGeometry g;
      g.img_blocks = c.img_blocks;
      g.blk_bad_max = c.blk_bad_max;
      bench::SchemeBench b(g);
      for (const auto& [key, value] : c.keys) b.Set(key, value);
      // Build must fail exactly when the row names an error, so a check that records a code but
      // lets Initialize go on is caught too.
      EXPECT_EQ(b.Build(id), c.code == 0) << b.ErrorMessage();
      EXPECT_EQ(b.ErrorCode(), c.code);
      EXPECT_EQ(b.ErrorMessage(), c.message);
    }
  }
}

TEST(IceraInitialize, MissingBuffersRaise) {
  // Counts the host buffers of a whole Initialize, then refuses each of the last thirteen: the
  // twelve page buffers and the bad-block information.
  std::size_t granted = 0;
  // Refuses one allocation further on in each round. While the refused one is still needed, Build
  // fails; once the index lies behind the last allocation, Build passes and the index equals the
  // number of allocations.
  for (;; ++granted) {
    bench::SchemeBench b;
    b.Host().RefuseAllocs(granted, 1);
    if (b.Build(kId4)) break;
    // Ends the search if Build keeps failing for some other cause.
    ASSERT_LT(granted, 100u);
  }
  // The count is unsigned, so the subtraction below would wrap if it were under 13.
  ASSERT_GE(granted, 13u);
  // The count was taken with the 4-bit layout and is used on the 16-bit one, so the test also
  // relies on both making the same number of allocations in the same order.
  for (std::size_t k = granted - 13; k < granted; ++k) {
    bench::SchemeBench b;
    b.Host().RefuseAllocs(k, 1);
    EXPECT_FALSE(b.Build(kId16));
    // The very last allocation is the bad-block information, which fails by an assertion with its
    // own code instead of the page buffers' message.
    if (k + 1 == granted) {
      EXPECT_EQ(b.ErrorCode(), 32u);
      EXPECT_EQ(b.ErrorMessage(), "assert failed: m_BadBlockInfo_p");
    } else {
      EXPECT_EQ(b.ErrorCode(), 553u) << k;
      EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.") << k;
    }
  }
}

struct PartCase {
  const char* name;
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  // An unused partition has its start at the number of blocks to program, 1,004, and no data
  // blocks.
  std::array<std::uint32_t, 5> start;
  std::array<std::uint32_t, 5> data;
  // Bad blocks the partition can absorb: the gap between the end of its data and the next start,
  // or the reserve of 20 for the last one.
  std::array<std::int32_t, 5> max;
};

// The device's 1,024 blocks less 20 reserve: 1,004 blocks to program.
TEST(IceraInitialize, FileSystemPartitionRules) {
  // In the five-partition row the gaps are 200 - 116 = 84, 300 - 250 = 50, 400 - 400 = 0 and 900 -
  // 410 = 490, and the last partition gets 20. Without a data key a partition fills its room: from
  // 16 that is 1,004 - 16 = 988 blocks, from 500 it is 504.
  const std::uint32_t n = 1004;
  const PartCase cases[] = {
      {"defaults", {}, {16, n, n, n, n}, {988, 0, 0, 0, 0}, {20, 20, 20, 20, 20}},
      {"data key 0 ignored", {{"ICERA: Filesystem 1st Partition Blocks", 0}}, {16, n, n, n, n}, {988, 0, 0, 0, 0},
       {20, 20, 20, 20, 20}},
      {"data key not below the room ignored", {{"ICERA: Filesystem 1st Partition Blocks", 988}}, {16, n, n, n, n},
       {988, 0, 0, 0, 0}, {20, 20, 20, 20, 20}},
      {"start not above the previous start",
       {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 16}},
       {16, n, n, n, n}, {100, 0, 0, 0, 0}, {20, 20, 20, 20, 20}},
      {"start not below the blocks to program",
       {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", n}},
       {16, n, n, n, n}, {100, 0, 0, 0, 0}, {20, 20, 20, 20, 20}},
      {"five partitions",
       {{"ICERA: Filesystem 1st Partition Blocks", 100},
        {"ICERA: Filesystem 2nd Partition Start Block", 200},
        {"ICERA: Filesystem 2nd Partition Blocks", 50},
        {"ICERA: Filesystem 3rd Partition Start Block", 300},
        {"ICERA: Filesystem 3rd Partition Blocks", 100},
        {"ICERA: Filesystem 4th Partition Start Block", 400},
        {"ICERA: Filesystem 4th Partition Blocks", 10},
        {"ICERA: Filesystem 5th Partition Start Block", 900},
        {"ICERA: Filesystem 5th Partition Blocks", 50}},
       {16, 200, 300, 400, 900}, {100, 50, 100, 10, 50}, {84, 50, 0, 490, 20}},
      {"an unused partition ends the chain",
       {{"ICERA: Filesystem 1st Partition Blocks", 100},
        {"ICERA: Filesystem 2nd Partition Start Block", 500},
        {"ICERA: Filesystem 3rd Partition Start Block", 300},
        {"ICERA: Filesystem 4th Partition Start Block", 700}},
       {16, 500, n, n, n}, {100, 504, 0, 0, 0}, {384, 20, 20, 20, 20}},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    for (const auto& [key, value] : c.keys) b.Set(key, value);
    ASSERT_TRUE(b.Build(kId16)) << b.ErrorMessage();
    IceraScheme& s = Scheme(b);
    for (int p = 0; p < 5; ++p) {
      EXPECT_EQ(s.m_dwFSStartBlk[p], c.start[p]) << p;
      EXPECT_EQ(s.m_dwFSDataBlks[p], c.data[p]) << p;
      EXPECT_EQ(s.m_dwFSMaxBB[p], c.max[p]) << p;
    }
  }
}

TEST(IceraInitialize, SpareBlocksAreNotProgrammed) {
  bench::SchemeBench b;
  b.Set("ICERA: Boot Code Blocks", 2);
  b.Set("ICERA: Boot Code Copies", 3);
  b.Set("ICERA: Filesystem Start Block", 20);
  b.Set("ICERA: Filesystem 1st Partition Blocks", 100);
  b.Set("ICERA: Filesystem 2nd Partition Start Block", 200);
  b.Set("ICERA: Filesystem 2nd Partition Blocks", 50);
  ASSERT_TRUE(b.Build(kId4)) << b.ErrorMessage();
  // Three boot copies of 2 blocks end at 4 + 6 = 10, and the file system starts at 20, which
  // leaves ten spare blocks.
  EXPECT_EQ(Scheme(b).m_dwBootSpareBlks, 10u);
  for (std::uint32_t blk = 0; blk < 1004; ++blk) {
    // The three gaps are the boot spare, the room behind the first partition (20 + 100 = 120 up to
    // 200) and all that follows the second (200 + 50 = 250).
    const bool spare = (blk >= 10 && blk < 20) || (blk >= 120 && blk < 200) || blk >= 250;
    EXPECT_EQ(b.Host().BlockSelected(1, blk), !spare) << blk;
  }
  EXPECT_EQ(b.Answers().bb_style, 2);
  // The header allowance is 0 here. With an allowance of 1 the answer is true, as
  // BadHeaderBlockGetsNoData checks.
  EXPECT_FALSE(b.Answers().disturb_blank_check);
  // The block count still includes the spare blocks; they are left out by selection, not by a
  // smaller count.
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
}

// ---- Translation and the area checks ----

TEST(IceraMapping, HeaderOneToOneBootAndPartitionsSkip) {
  bench::SchemeBench b;
  b.Set("ICERA: Filesystem 1st Partition Blocks", 400);
  b.Set("ICERA: Filesystem 2nd Partition Start Block", 500);
  ASSERT_TRUE(b.Build(kId16)) << b.ErrorMessage();
  // One bad block or more in each skipping area, and none in the header. Each area counts from its
  // own start, so bad blocks of an earlier area do not shift a later one: 17 maps to 18 although 5
  // is bad as well, 450 maps to 452 past 17 and 420, and 501 maps to 502.
  const std::vector<std::uint32_t> bad = {5, 17, 420, 501};
  ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}})) << b.ErrorMessage();
  const struct {
    std::uint32_t logical, start;
  } cases[] = {{0, 0}, {3, 0}, {4, 4}, {5, 4}, {15, 4}, {16, 16}, {17, 16}, {415, 16}, {450, 16}, {500, 500}, {501, 500},
               {1003, 500}};
  for (const auto& c : cases) {
    const auto phys = b.Translate(c.logical);
    ASSERT_TRUE(phys.has_value()) << c.logical;
    // Logical 15 maps to 16 with block 5 bad: the skip itself does not stop at the end of the boot
    // area. The spare blocks are not programmed, so this does not collide with the partition.
    const std::uint32_t want = c.logical < 4 ? c.logical : iceratest::RefSkip(c.logical, c.start, bad);
    EXPECT_EQ((*phys)[0], want) << c.logical;
    // Socket 1 has no bad blocks and must keep the identity while socket 0 skips.
    EXPECT_EQ((*phys)[1], c.logical) << c.logical;
  }
}

struct AreaCase {
  const char* name;
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  // One list per socket index. The messages number the sockets the other way round: index 0 is
  // DUT4 and index 3 is DUT1.
  bench::SocketBadBlocks bad;
  std::vector<std::string> lines;
  // Expected failure masks in the order of the reports, with bit s for socket index s; DUT3 is
  // index 1 and so 0x02.
  std::vector<std::uint8_t> masks;
};

TEST(IceraMapping, AreaChecksFailTheirSockets) {
  // The boot area 4 to 15 holds four one-block copies, so eight bad blocks pass and nine fail. In
  // the last row socket 0 breaks both the header and the boot limit but is reported for the header
  // only. The first partition ends at 16 + 480 = 496 and the next starts at 500, so four bad
  // blocks pass on socket 3; socket 2 has five, since 499 in the gap counts too.
  const AreaCase cases[] = {
      {"a bad header block", {}, {{{}, {2}, {}, {}}},
       {"There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"}, {0x02}},
      {"two bad header blocks, one allowed", {{"ICERA: Max BB in Header Area", 1}}, {{{}, {}, {}, {1, 3}}},
       {"There are too many bad blocks(2) within header copy area on DUT1, only #1 BB allowed\n"}, {0x08}},
      {"one bad header block allowed", {{"ICERA: Max BB in Header Area", 1}}, {{{}, {}, {}, {3}}}, {}, {}},
      {"boot spare used up", {}, {{{4, 5, 6, 7, 8, 9, 10, 11}, {}, {}, {}}}, {}, {}},
      {"boot spare exceeded", {}, {{{4, 5, 6, 7, 8, 9, 10, 11, 15}, {}, {}, {}}},
       {"There are too many bad blocks(9) within boot code copy area on DUT4, only #8 BB allowed\n"}, {0x01}},
      {"header before boot, then partitions",
       {{"ICERA: Filesystem 1st Partition Blocks", 480}, {"ICERA: Filesystem 2nd Partition Start Block", 500}},
       {{{1, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {20, 30, 40, 50, 499}, {16, 17, 18, 19}}},
       {"There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n",
        "There are too many bad blocks(5) within FS partition(0) on DUT2, only #4 BB allowed\n"},
       {0x01, 0x04}},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    for (const auto& [key, value] : c.keys) b.Set(key, value);
    ASSERT_TRUE(b.Build(kId4)) << b.ErrorMessage();
    // Drops what Build logged, so that the lines below come from power-up alone.
    b.ClearLog();
    // Power-up itself succeeds even when sockets fail, as long as the host does not answer with a
    // stop.
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    std::vector<std::string> lines;
    for (const std::string& l : b.Log())
      if (l.rfind("There are", 0) == 0) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
    // Must hold before the loop indexes the failure list.
    ASSERT_EQ(b.Fails().size(), c.masks.size());
    for (std::size_t k = 0; k < c.masks.size(); ++k)
      EXPECT_EQ(b.Fails()[k], (host::FailRecord{6, c.masks[k], 0, 1})) << k;
  }
}

TEST(IceraMapping, AStopAnswerEndsTheReports) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId16)) << b.ErrorMessage();
  // Set after Build and before power-up, so the answer applies to the area checks.
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  b.ClearLog();
  // Sockets 0 and 1 both have a bad header block. After the stop for socket 0, socket 1 is not
  // reported, which leaves the single mask 0x01.
  EXPECT_FALSE(b.PowerUp({{{1}, {2}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_EQ(b.ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0].mask, 0x01);
}

// ---- Header and bitmap pages ----

class IceraPages : public ::testing::TestWithParam<long> {
 protected:
  bool FourBit() const { return GetParam() == kId4; }
};

// Boot-code copies of 2 blocks, two of them: the header still names four copies.
TEST_P(IceraPages, HeaderAndBitmapPerSocket) {
  bench::SchemeBench b;
  b.Set("ICERA: Boot Code Blocks", 2);
  b.Set("ICERA: Boot Code Copies", 2);
  ASSERT_TRUE(b.Build(GetParam())) << b.ErrorMessage();
  const bench::SocketBadBlocks bad = {{{}, {5}, {4, 9, 100}, {1000, 1023}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  for (std::uint32_t h = 0; h < 4; ++h) {
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("copy " + std::to_string(h) + " socket " + std::to_string(s));
      std::array<std::uint32_t, 4> starts;
      // The copies start at logical 4, 6, 8 and 10. For socket 2, blocks 4 and 9 are skipped,
      // which gives 5, 7, 10 and 12.
      for (std::uint32_t c = 0; c < 4; ++c) starts[c] = iceratest::RefSkip(4 + 2 * c, 4, bad[s]);
      const Bytes header = PageOf(b, h, 0, s);
      EXPECT_EQ(header, iceratest::RefHeaderPage(ImagePage(b, h, 0), h, 1024, starts, FourBit()));
      EXPECT_EQ(PageOf(b, h, 1, s), iceratest::RefBitmapPage(bad[s], FourBit()));
      // From page 2 on, a header block holds the plain image again.
      EXPECT_EQ(PageOf(b, h, 2, s), ImagePage(b, h, 2));
    }
  }
  // Spot values of socket 2 (bad 4, 9, 100): copies at 5, 7, 10 and 12; its bitmap.
  const Bytes header = PageOf(b, 1, 0, 2);
  // Bytes 16 to 39 are six little-endian words: the device's 1,024 blocks, the copy number 1 and
  // the four boot copy starts.
  EXPECT_EQ(Bytes(header.begin() + 16, header.begin() + 40),
            (Bytes{0x00, 0x04, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 10, 0, 0, 0, 12, 0, 0, 0}));
  const Bytes bitmap = PageOf(b, 1, 1, 2);
  // Block b is bit b % 8 of byte b / 8: 4 gives 0x10 in byte 0, 9 gives 0x02 in byte 1, and 100
  // gives 0x10 in byte 12.
  EXPECT_EQ(bitmap[0], 0x10);
  EXPECT_EQ(bitmap[1], 0x02);
  EXPECT_EQ(bitmap[12], 0x10);
  // The last block, 1023, is the top bit of byte 127; 1000 is bit 0 of byte 125.
  EXPECT_EQ(PageOf(b, 0, 1, 3)[127], 0x80);
  EXPECT_EQ(PageOf(b, 0, 1, 3)[125], 0x01);
  // Blocks from the header area on come from the image for every socket.
  bench::Window w = b.MakeWindow(4, 1);
  const auto pd = b.Page(4, 0, w.info);
  ASSERT_TRUE(pd.has_value());
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST_P(IceraPages, LastFragmentCoversTheEarlierCodes) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(GetParam())) << b.ErrorMessage();
  // Only socket 1 has a bad block. Bit 700 lies in byte 87, inside fragment 0.
  ASSERT_TRUE(b.PowerUp({{{}, {700}, {}, {}}})) << b.ErrorMessage();
  const Bytes a = PageOf(b, 0, 1, 0), c = PageOf(b, 0, 1, 1);
  const std::uint32_t width = FourBit() ? 8 : 2;
  // The bitmaps differ in fragment 0 only: the codes of fragments 1 and 2 agree, fragment 3's
  // covers fragment 0's code and differs.
  for (std::uint32_t f = 0; f < 4; ++f) {
    // Fragments are 528 bytes in a row, so fragment 3 runs from byte 1,584 to the end of the spare
    // and takes in the codes at 2,056, 2,072 and 2,088. The codes therefore have to be formed in
    // order, fragment 3 last.
    const std::uint32_t at = 2048 + 8 + 16 * f;
    const bool same = Bytes(a.begin() + at, a.begin() + at + width) == Bytes(c.begin() + at, c.begin() + at + width);
    EXPECT_EQ(same, f == 1 || f == 2) << f;
  }
}

TEST_P(IceraPages, BadHeaderBlockGetsNoData) {
  bench::SchemeBench b;
  // With the default allowance of 0 the bad block would fail the socket at power-up, before its
  // page data matters.
  b.Set("ICERA: Max BB in Header Area", 1);
  ASSERT_TRUE(b.Build(GetParam())) << b.ErrorMessage();
  EXPECT_TRUE(b.Answers().disturb_blank_check);
  ASSERT_TRUE(b.PowerUp({{{}, {2}, {}, {}}})) << b.ErrorMessage();
  // Covers the header page, the bitmap page and two plain image pages.
  for (std::uint32_t page : {0u, 1u, 5u, 63u}) {
    bench::Window w = b.MakeWindow(2, 1);
    const auto pd = b.Page(2, page, w.info);
    ASSERT_TRUE(pd.has_value()) << page;
    // Even pages with the same image data for all sockets need per-DUT pointers here, since one
    // socket has to be left out.
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT) << page;
    EXPECT_EQ(pd->data[1], nullptr) << page;
    EXPECT_NE(pd->data[0], nullptr) << page;
    EXPECT_NE(pd->data[3], nullptr) << page;
  }
  // The other header blocks get data on every socket, and its bitmap names the bad one.
  EXPECT_EQ(PageOf(b, 3, 1, 1), iceratest::RefBitmapPage({2}, FourBit()));
  bench::Window w = b.MakeWindow(3, 1);
  const auto pd = b.Page(3, 7, w.info);
  ASSERT_TRUE(pd.has_value());
  for (int s = 0; s < 4; ++s) EXPECT_NE(pd->data[s], nullptr) << s;
}

// ---- Read-back ----

TEST_P(IceraPages, BitmapsReadBack) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(GetParam())) << b.ErrorMessage();
  const bench::SocketBadBlocks bad = {{{7}, {}, {20, 1023}, {100, 101, 600}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  bench::PageStore store(b);
  ASSERT_TRUE(b.ProgramBlocks(store, {0, 1, 2, 3}, 2)) << b.ErrorMessage();
  const auto map = b.TableScan(store.Reader());
  ASSERT_TRUE(map.has_value()) << b.ErrorMessage();
  EXPECT_EQ(*map, bench::SchemeBench::MapOf(bad, 1024));
  EXPECT_EQ(Scheme(b).m_dwLastTablePage, 3u);

  // One flipped bit anywhere outside the last fragment's own code fails the whole table;
  // so does a bitmap missing from the last copy.
  const struct {
    // Offset 12 flips the mark of block 96, 2,000 lies behind the 128 map bytes, and 2,048 is a
    // spare byte covered by fragment 3. The last row hits copy 3, so a scan that stops after the
    // first good copy would miss it.
    const char* name;
    int socket;
    std::uint32_t block, offset;
    // A mask for the XOR, not a bit number.
    std::uint8_t bit;
  } flips[] = {
      {"a map bit", 3, 0, 12, 0x01},       {"an unused main byte", 0, 1, 2000, 0x80},
      {"a free spare byte", 2, 2, 2048, 0x01}, {"fragment 0's code", 1, 3, 2056, 0x04},
      {"fragment 3's code", 0, 3, 2104, 0x01}, {"the last page", 3, 3, 600 / 8, 0x01},
  };
  for (const auto& f : flips) {
    SCOPED_TRACE(f.name);
    // A fresh copy for each row, so that flips do not add up.
    bench::PageStore bad_store = store;
    const Bytes page = bad_store.Get(f.socket, f.block, 1);
    bad_store.Poke(f.socket, f.block, 1, f.offset, static_cast<std::uint8_t>(page[f.offset] ^ f.bit));
    b.ClearLog();
    // The code serves for detection only at this point: a single flipped bit rejects the table
    // under the 4-bit code too, although that code could correct it.
    EXPECT_FALSE(b.TableScan(bad_store.Reader()).has_value());
    EXPECT_EQ(b.Log(), std::vector<std::string>{"BB_TableAnalyzeResult ECC mismatch!\n"});
  }
  bench::PageStore erased = store;
  // Socket 2 loses just one of its four copies, and the scan still gives no map.
  erased.EraseBlock(2, 3);
  EXPECT_FALSE(b.TableScan(erased.Reader()).has_value());
  // The store as programmed still reads back.
  EXPECT_TRUE(b.TableScan(store.Reader()).has_value());
}

INSTANTIATE_TEST_SUITE_P(BothCodes, IceraPages, ::testing::Values(kId16, kId4));

TEST(IceraReadBack, NoBitForABlockPastTheDevice) {
  for (long id : {kId16, kId4}) {
    bench::SchemeGeometry g;
    g.dev_blocks = 1020;
    // Lowered with the device, because an image larger than the device makes Initialize raise an
    // error.
    g.img_blocks = 1020;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    bench::PageStore store(b);
    // Bitmaps naming blocks 3, 1019 and the four past the device.
    Bytes page = iceratest::RefBitmapPage({3, 1019, 1020, 1021, 1022, 1023}, id == kId4);
    for (std::uint32_t h = 0; h < 4; ++h)
      for (int s = 0; s < 4; ++s) store.Put(s, h, 1, page.data());
    const auto map = b.TableScan(store.Reader());
    ASSERT_TRUE(map.has_value()) << b.ErrorMessage();
    ASSERT_EQ(map->size(), 1020u);
    std::vector<std::uint8_t> want(1020, 0);
    // Each map byte has one bit per socket, and all four sockets hold the same bitmap, hence 0x0F.
    want[3] = want[1019] = 0x0F;
    EXPECT_EQ(*map, want);
  }
}

TEST(IceraReadBack, MissingSpareBufferRaises) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId4)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{8}, {}, {}, {}}})) << b.ErrorMessage();
  bench::PageStore store(b);
  ASSERT_TRUE(b.ProgramBlocks(store, {0, 1, 2, 3}, 2)) << b.ErrorMessage();
  // Set only now, so the refusal hits the first allocation of the scan and not one made during
  // Build or programming.
  b.Host().RefuseAllocs(0, 1);
  EXPECT_FALSE(b.TableScan(store.Reader()).has_value());
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
}

// Without header copies no bitmap is read, and none is taken.
TEST(IceraReadBack, NoHeaderCopiesGiveNoInformation) {
  for (long id : {kId16, kId4}) {
    bench::SchemeBench b;
    b.Set("ICERA: Header Copies", 0);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    bench::PageStore store(b);
    EXPECT_FALSE(b.TableScan(store.Reader()).has_value()) << id;
    // The missing map is not an error here; the caller has to tell the two apart by the error
    // code.
    EXPECT_EQ(b.ErrorCode(), 0u);
  }
}

TEST(IceraReadBack, SixteenBitBusRoundTrip) {
  for (long id : {kId16, kId4}) {
    SCOPED_TRACE(id);
    bench::SchemeGeometry g;
    // Sizes count 16-bit words: 1,024 + 32 words are the same 2,048 + 64 bytes as on the 8-bit
    // bus.
    g.page_size = 1024;
    g.spare_size = 32;
    g.data_width = 16;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    const bench::SocketBadBlocks bad = {{{9}, {}, {300}, {1001}}};
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
    // Page images hold every byte pair exchanged: the flash page is the reference's.
    auto swapped = [](Bytes p) {
      // The exchange is its own inverse, so the same helper turns a bus page into flash order and
      // back.
      for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
      return p;
    };
    EXPECT_EQ(swapped(PageOf(b, 1, 1, 2)), iceratest::RefBitmapPage(bad[2], id == kId4));
    std::array<std::uint32_t, 4> starts;
    for (std::uint32_t c = 0; c < 4; ++c) starts[c] = iceratest::RefSkip(4 + c, 4, bad[0]);
    // The reference works in flash order, so the image page is exchanged before the fields,
    // checksum and code go in.
    EXPECT_EQ(swapped(PageOf(b, 2, 0, 0)),
              iceratest::RefHeaderPage(swapped(ImagePage(b, 2, 0)), 2, 1024, starts, id == kId4));
    bench::PageStore store(b);
    ASSERT_TRUE(b.ProgramBlocks(store, {0, 1, 2, 3}, 2)) << b.ErrorMessage();
    const auto map = b.TableScan(store.Reader());
    ASSERT_TRUE(map.has_value()) << b.ErrorMessage();
    EXPECT_EQ(*map, bench::SchemeBench::MapOf(bad, 1024));
  }
}

TEST(IceraReadBack, DestructorLine) {
  for (const auto& [id, line] : {std::pair<long, std::string>{kId16, "BBMgr_ICERA: dtor\n"},
                                 std::pair<long, std::string>{kId4, "BBMgr_ICERA_4bitECC: dtor\n"}}) {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(id));
    // Empties the trace after Build, so the line found below was written by the destruction.
    ose::sim::debug_clear();
    b.Destroy();
    EXPECT_NE(ose::sim::debug_text().find(line), std::string::npos) << id;
  }
}

}  // namespace
