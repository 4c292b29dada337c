// Skip PalmOne on the scheme bench: the list page in page 15 of block 0 with its CRC, the early
// bad blocks, the image pages around it, the skip and its range check, and refused buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bbm/ecc/Crc32.h"
#include "bbm/table/BBMgr_Skip_PalmOne.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"
#include "table_fixed_page/fixed_page_ref.h"

namespace {

using namespace fixedtest;
using bench::SocketBadBlocks;

// The job test in fixed_page_job_test.cpp passes this same number as the "Bad block handling type"
// of its PalmOne job.
constexpr long kId = 39;

// Asks for page 15 of block 0 and copies one socket's version of it. The page must come back in
// per-DUT mode, where data is indexed from 0, so DUT 2 reads data[1]. A refused request or a null
// pointer gives an empty vector, which then fails the caller's comparison with the reference page.
Bytes TablePage(bench::SchemeBench& b, int dut, std::uint32_t bytes = kPage) {
  bench::Window w = b.MakeWindow(0, 1);
  const auto pd = b.Page(0, 15, w.info);
  EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
  if (!pd) return {};
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const unsigned char* p = pd->data[dut - 1];
  return p == nullptr ? Bytes() : Bytes(p, p + bytes);
}

// Compares whole pages with the reference first, then pins selected bytes as literals, so an error
// shared by the scheme and the reference page would still show.
TEST(PalmOne, TablePagesAndTheirCrc) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  const SocketBadBlocks bad = {{{}, {7, 300}, {4, 5, 6, 1000, 1023}, {100}}};
  ASSERT_TRUE(b.PowerUp(bad));
  for (int dut = 1; dut <= 4; ++dut) EXPECT_EQ(TablePage(b, dut), PalmOnePage(bad[dut - 1])) << dut;

  // With no bad blocks the count is 0 and the end marker follows at byte 8, so 12 bytes are used.
  const Bytes none = TablePage(b, 1);
  EXPECT_EQ(Bytes(none.begin(), none.begin() + 12),
            (Bytes{0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA}));
  EXPECT_EQ(Bytes(none.begin() + 12, none.begin() + kMain), Bytes(kMain - 12, 0xFF));
  const Bytes two = TablePage(b, 2);
  // The count and the entries are four bytes each, low byte first: 300 is 0x012C, stored as 2C 01
  // 00 00. Two entries end at byte 16, where the end marker begins.
  EXPECT_EQ(Bytes(two.begin() + 4, two.begin() + 20),
            (Bytes{0x02, 0, 0, 0, 0x07, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA}));
  // Spare byte 0 stays FF and the CRC 0x1BA9DC15 follows from spare byte 1, low byte first.
  EXPECT_EQ(Bytes(two.begin() + kMain, two.begin() + kMain + 5), (Bytes{0xFF, 0x15, 0xDC, 0xA9, 0x1B}));
  EXPECT_EQ(Bytes(two.begin() + kMain + 5, two.end()), Bytes(kPage - kMain - 5, 0xFF));
  // The last four main bytes are FF here, so the check equals the plain CRC of the 2,044 bytes
  // before them.
  EXPECT_EQ(Crc32Mpeg2(two.data(), kMain - 4), 0x1BA9DC15u);
}

TEST(PalmOne, CalcCrcAgainstTheBitSerialCrc) {
  // Data ending in four FF bytes: calc_crc is CRC-32/MPEG-2 of the bytes before them; any
  // other ending is XORed in.
  std::mt19937 rng(39);
  // Length 4 is the edge case: no bytes go through the CRC, so the result is the four bytes
  // themselves read big-endian.
  for (std::size_t n : {4u, 8u, 64u, 2048u}) {
    Bytes d(n);
    for (auto& x : d) x = static_cast<std::uint8_t>(rng());
    const auto len = static_cast<std::uint32_t>(n);
    EXPECT_EQ(BBMgr_Skip_PalmOne::calc_crc(d.data(), len), PalmOneCrc(d.data(), n)) << n;
    for (std::size_t k = n - 4; k < n; ++k) d[k] = 0xFF;
    EXPECT_EQ(BBMgr_Skip_PalmOne::calc_crc(d.data(), len), Crc32Mpeg2(d.data(), n - 4)) << n;
  }
  // Comparing addresses shows that crc32_init hands out the shared table and not a copy. Entry 1
  // of a most-significant-bit-first table is the polynomial itself, since its single set bit
  // leaves the register on the last of the eight shifts.
  EXPECT_EQ(&BBMgr_Skip_PalmOne::crc32_init(), &kCrc32MsbTable);
  EXPECT_EQ(BBMgr_Skip_PalmOne::crc32_init()[1], 0x04C11DB7u);
}

// With 512-byte main areas the CRC takes spare bytes 0 to 3, and the expected bad-block mark
// offset is 5, clear of it.
TEST(PalmOne, OtherMainAreaPutsTheCrcAtSpareZero) {
  bench::SchemeGeometry g;
  g.page_size = 512;
  g.spare_size = 16;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {7, 300}, {}, {}}}));
  EXPECT_EQ(b.Scheme()->m_bb_mark_offset, 5u);
  const Bytes p = TablePage(b, 2, 528);
  EXPECT_EQ(p, PalmOnePage({7, 300}, 512, 528));
  std::uint32_t crc = 0;
  // Reads the stored bytes from the highest address down, which rebuilds a value kept low byte
  // first.
  for (int k = 3; k >= 0; --k) crc = crc << 8 | p[512 + k];
  EXPECT_EQ(crc, Crc32Mpeg2(p.data(), 508));
  EXPECT_EQ(p[512 + 4], 0xFF);
}

// The expected results fit a count over blocks 0 to 3 that reports from the third bad one on: {1,
// 3, 4} has two there and stays silent, {1, 2, 3} gives one line, and {0, 1, 2, 3} gives two
// besides the line for block 0. Sockets are numbered from 0 in the text, so DUT 3 is Skt2, and bit
// 2 (0x4) in the fail record.
TEST(PalmOne, EarlyBadBlocks) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;  // DUT 3's
    std::vector<std::string> lines;
    std::vector<host::FailRecord> fails;
  };
  const std::string line = "Too many early bad blocks on Skt2";
  const host::FailRecord fail{AlgorithmTypes::READ, 0x4, 0, 1};
  const Case cases[] = {
      {"two of them", {1, 3, 4}, {}, {}},
      {"1, 2 and 3", {1, 2, 3}, {line}, {fail}},
      {"0 to 3", {0, 1, 2, 3}, {"Block 0 is bad on Skt2", line, line}, {fail, fail, fail}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    // Drops what the build logged, so the lines compared below come from power-up.
    b.ClearLog();
    SocketBadBlocks bad{};
    bad[2] = c.bad;
    // Power-up still succeeds in the cases that record fails, and the list page is built with the
    // full list.
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
    std::vector<std::string> lines;
    for (const std::string& l : b.Log())
      if (l.rfind("Skt", 0) != 0) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(b.Fails(), c.fails);
    EXPECT_EQ(TablePage(b, 3), PalmOnePage(c.bad));
  }
}

// Probes the neighbours of the list page: the pages on either side of it and the same page number
// in the next block.
TEST(PalmOne, OnlyPage15OfBlock0IsReplaced) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {0}, {}, {}}}));
  bench::Window w = b.MakeWindow(0, 2);
  for (const auto& [block, page] : {std::pair{0u, 14u}, std::pair{0u, 16u}, std::pair{1u, 15u}}) {
    const auto pd = b.Page(block, page, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    // The pointer must lead into the window itself, so the image page is passed on without a copy.
    // Block 1 page 15 is page 79 of the window.
    EXPECT_EQ(pd->data[0], w.bytes.data() + (std::size_t{block} * 64 + page) * kPage) << block << " " << page;
  }
  // Logical block 0 is each socket's first good block.
  EXPECT_EQ((*b.Translate(0))[1], 1u);
  EXPECT_EQ((*b.Translate(0))[0], 0u);
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
}

// Twenty bad blocks below the probed range shift logical block 1003 to 1023, the last block, and
// 1004 to 1024, which does not exist. Mask 0x7 leaves DUT 4 inactive, yet its list still causes
// the refusal.
TEST(PalmOne, TranslationPastTheDeviceOnEverySocket) {
  std::vector<std::uint32_t> twenty;
  for (std::uint32_t k = 10; k < 30; ++k) twenty.push_back(k);
  for (unsigned active : {0xFu, 0x7u}) {
    SCOPED_TRACE(active);
    bench::SchemeBench b;
    b.SetActiveDuts(active);
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, twenty}}));
    EXPECT_EQ((*b.Translate(1003))[3], 1023u);
    EXPECT_FALSE(b.Translate(1004)) << "DUT 4, active or not";
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_PalmOne");
    EXPECT_EQ(b.ErrorMessage(), "");
  }
}

TEST(PalmOne, AListPastTheMainAreaIsRefused) {
  // 32 main bytes: markers and count leave room for 5 entries.
  bench::SchemeGeometry g;
  g.page_size = 32;
  g.spare_size = 8;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // Five entries fill the main area exactly: 8 bytes of marker and count, 20 of entries and 4 of
  // end marker make 32.
  ASSERT_TRUE(b.PowerUp({{{}, {1, 2, 4, 5, 6}, {}, {}}}));
  EXPECT_EQ(TablePage(b, 2, 40), PalmOnePage({1, 2, 4, 5, 6}, 32, 40));
  // A sixth entry needs 36 bytes. Power-up accepts the list; the refusal comes when page 15 is
  // requested.
  ASSERT_TRUE(b.PowerUp({{{}, {1, 2, 4, 5, 6, 7}, {}, {}}}));
  bench::Window w = b.MakeWindow(0, 1);
  EXPECT_FALSE(b.Page(0, 15, w.info));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Bad-block list of 6 entries on DUT2 does not fit the 32-byte main area");
}

// Moves a single refused allocation one place further on each pass, until a build completes
// without meeting it. That covers each buffer the build asks for without fixing their number here.
TEST(PalmOne, RefusedBuffersAndDestructor) {
  for (std::size_t granted = 0;; ++granted) {
    // Bounds the loop in case the refusal count never reaches zero.
    ASSERT_LT(granted, 40u);
    bench::SchemeBench b;
    b.Host().RefuseAllocs(granted, 1);
    const bool built = b.Build(kId);
    if (b.Host().AllocRefusals() == 0) {
      EXPECT_TRUE(built);
      break;
    }
    EXPECT_FALSE(built) << granted;
    EXPECT_EQ(b.ErrorCode(), 553u) << granted;
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.") << granted;
  }
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  // Clears the build's debug text so that the destructor lines stand alone, derived class before
  // base.
  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(), "BBMgr_Skip_PalmOne: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
