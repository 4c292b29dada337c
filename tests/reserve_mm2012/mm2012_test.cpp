// "BBM Mixed MM2012" on the scheme bench: the typed records and their refusals, the boot
// headers word for word, the per-socket block maps (bad loader blocks, the RAW move, the RSC and
// DSP windows), the partition-table page and the page source's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_Mixed_MM2012.h"
#include "ose/ose_sim.h"
#include "reserve_mm2012/mm2012_util.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using mm2012test::BaseRecords;
using mm2012test::Le32;
using mm2012test::Rec;
using Bytes = std::vector<std::uint8_t>;

constexpr long kId = 287;
constexpr const char* kFile = "..\\BBMgr_Mixed_MM2012";
// Translate gives this in place of a block number for a socket that gets no data for the block.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// SetJob turns the records into feature keys and hands them to the callback, which here stores
// them on the bench. It must run before Build; a test that needs a broken job changes or clears
// keys between the two.
void Job(SchemeBench& b, const std::vector<Rec>& recs, std::uint32_t rsv = 20) {
  mm2012test::SetJob([&](const std::string& k, std::uint32_t v) { b.Set(k, v); }, recs, rsv);
}

// Gives the tests the scheme's own members, such as the moved RAW range and the page buffers. The
// cast yields null if the bench holds no scheme of this class, so it is used after a successful
// Build.
BBMgr_Mixed_MM2012* Scheme(SchemeBench& b) { return dynamic_cast<BBMgr_Mixed_MM2012*>(b.Scheme()); }

// The records without those of the given kinds' type range [lo, hi].
std::vector<Rec> Without(std::vector<Rec> recs, std::uint32_t lo, std::uint32_t hi) {
  // A record's type is the top byte of its attribute. Removing records moves the later ones down,
  // so indexes and partition numbers in a shortened list differ from those of BaseRecords.
  std::erase_if(recs, [&](const Rec& r) { return (r.attribute >> 24) >= lo && (r.attribute >> 24) <= hi; });
  return recs;
}

// Build, power-up with `bad`, and a window over blocks 0 .. 199.
void BuildUp(SchemeBench& b, const std::vector<Rec>& recs, const bench::SocketBadBlocks& bad = {}) {
  // Uses the default reserve of 20. A failed ASSERT in here leaves only this helper, and the
  // calling test goes on.
  Job(b, recs);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
}

// Socket d's partition-table page as the page source gives it.
Bytes TablePage(SchemeBench& b, bench::Window& w, int d, std::uint32_t block = 0, std::uint32_t page = 63) {
  // EXPECT is used because ASSERT cannot return from a function with a result. An empty vector
  // means no page or no data for the socket, so callers check for it before they index.
  const auto p = b.Page(block, page, w.info);
  EXPECT_TRUE(p);
  if (!p) return {};
  EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  if (p->data[d] == nullptr) return {};
  return Bytes(p->data[d], p->data[d] + 2112);
}

// Reserve and selection follow from R = 20: 1,024 - 20 = 1,004 blocks, so 1003 is the last one
// selected.
TEST(Mm2012, SelectionCountsAndBlankCheck) {
  SchemeBench b;
  Job(b, BaseRecords());
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);
  EXPECT_TRUE(b.Answers().disturb_blank_check);
  for (std::uint32_t blk : {1003u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk));
  for (std::uint32_t blk : {1004u, 1023u}) EXPECT_FALSE(b.Host().BlockSelected(1, blk));
  EXPECT_EQ(Scheme(b)->m_boot_header_version, 0u);  // decision: unset is version 0
  EXPECT_EQ(Scheme(b)->m_start_boot_addr, 0u);
  EXPECT_EQ(Scheme(b)->m_dsp_checksum[0], 0xC0DE0000u);
}

TEST(Mm2012, TheRawPartitionMovesPastItsBadBlocks) {
  SchemeBench b;
  // The partition takes three blocks and must lie on good ones in a row. From 10 it meets the bad
  // 11 and restarts at 12, meets 13 and restarts at 14, and then 14 to 16 are free.
  BuildUp(b, BaseRecords(), {{{}, {11, 13}, {}, {}}});
  EXPECT_EQ(Scheme(b)->m_startRaw[1], 14u);
  EXPECT_EQ(Scheme(b)->m_endRaw[1], 16u);
  EXPECT_EQ(Scheme(b)->m_startRaw[0], 10u);
  EXPECT_EQ(b.Translate(10), (PhysBlocks{10, 14, 10, 10}));
  EXPECT_EQ(b.Translate(11), (PhysBlocks{11, 15, 11, 11}));
  EXPECT_EQ(b.Translate(12), (PhysBlocks{12, 16, 12, 12}));
  // Block 13 is bad on the second socket and still maps to itself, because only the blocks 10 to
  // 12 of the partition follow the move.
  EXPECT_EQ(b.Translate(13), (PhysBlocks{13, 13, 13, 13}));  // 1:1 outside the partitions
  bench::Window w = b.MakeWindow(0, 200);
  const Bytes t = TablePage(b, w, 1);
  ASSERT_FALSE(t.empty());
  // Words 400 and 404 of the table page hold the first and last block of the moved partition,
  // socket by socket: 14 and 16 here, 10 and 12 on a socket without bad blocks.
  EXPECT_EQ(Le32(&t[400]), 14u);
  EXPECT_EQ(Le32(&t[404]), 16u);
  const Bytes t0 = TablePage(b, w, 0);
  EXPECT_EQ(Le32(&t0[400]), 10u);
  EXPECT_EQ(Le32(&t0[404]), 12u);
  // The move puts the moved start into the selection.
  bool selected = false;
  // One matching call anywhere in the host's log is enough; its position among the other calls is
  // not checked.
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet"}))
    selected = selected || (c.args.at(1) == 14 && c.args.at(2) == 1);
  EXPECT_TRUE(selected);
}

TEST(Mm2012, BadLoaderBlocksGetNoDataOnTheirSocket) {
  SchemeBench b;
  // Loader blocks are not replaced or shifted. A bad one is dropped on its socket, and the socket
  // still passes while one of the three is good.
  BuildUp(b, BaseRecords(), {{{}, {}, {1, 3}, {}}});
  EXPECT_EQ(b.Translate(1), (PhysBlocks{1, 1, kNone, 1}));
  EXPECT_EQ(b.Translate(2), (PhysBlocks{2, 2, 2, 2}));
  EXPECT_EQ(b.Translate(3), (PhysBlocks{3, 3, kNone, 3}));
  EXPECT_TRUE(b.Fails().empty());
  bench::Window w = b.MakeWindow(0, 200);
  for (std::uint32_t blk : {1u, 2u, 3u}) {
    SCOPED_TRACE(blk);
    for (std::uint32_t page : {0u, 5u}) {
      const auto p = b.Page(blk, page, w.info);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
      // Null is expected exactly for blocks 1 and 3 on the third socket; block 2 is good there and
      // must have data.
      EXPECT_EQ(p->data[2] == nullptr, blk != 2) << page;
      EXPECT_NE(p->data[0], nullptr);
      // Page 0: the header page of loader block - 1; page p: the image page p - 1.
      const unsigned char* want =
          page == 0 ? Scheme(b)->m_boot_page_p[blk - 1] : w.bytes.data() + (blk * 64 + page - 1) * b.PageBytes();
      // Block 2, page 5, for example, takes image page 2 * 64 + 4 = 132. The shift by one makes
      // room for the header on page 0.
      EXPECT_EQ(p->data[0], want) << page;
    }
  }
}

TEST(Mm2012, AllThreeLoaderBlocksBadFailTheSocket) {
  SchemeBench b;
  // Four bad blocks are well within R = 20, so the failure comes from the loader rule alone. Mask
  // 0x8 is bit 3, the fourth socket.
  BuildUp(b, BaseRecords(), {{{}, {}, {}, {1, 2, 3, 50}}});
  EXPECT_TRUE(b.Logged("All three bootloader block are bad. Bad device \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x8, 0, 1}}));
}

TEST(Mm2012, TooManyBadBlocksFailTheSocketAndLeaveItsTableAlone) {
  {
    SchemeBench b;
    BuildUp(b, BaseRecords(), {{{40, 41, 42}, {}, {}, {}}});  // R = 20: fine
    EXPECT_TRUE(b.Fails().empty());
  }
  // (one bench at a time: they share the aligned pool)
  SchemeBench c;
  // BuildUp has R fixed at 20, so the steps are written out here with R = 2, which three bad
  // blocks exceed.
  Job(c, BaseRecords(), 2);
  ASSERT_TRUE(c.Build(kId)) << c.ErrorMessage();
  ASSERT_TRUE(c.PowerUp({{{}, {40, 41, 42}, {}, {}}}));
  EXPECT_TRUE(c.Logged("Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"));
  EXPECT_EQ(c.Fails(), (std::vector<host::FailRecord>{{6, 0x2, 0, 1}}));
  bench::Window w = c.MakeWindow(0, 200);
  const auto p = c.Page(0, 63, w.info);
  ASSERT_TRUE(p);
  // A failed socket gets a null page in place of a table, while the page is still served for the
  // others.
  EXPECT_EQ(p->data[1], nullptr);
  EXPECT_NE(p->data[0], nullptr);
}

TEST(Mm2012, BootHeadersWordForWord) {
  // The header layout depends on the version, so the three accepted ones are compared in full
  // against words built by the test helper, with a start address that is not 0.
  for (int version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    SchemeBench b;
    Job(b, BaseRecords());
    b.Set("bootHeaderVersion", static_cast<std::uint32_t>(version));
    b.Set("StartBootAddr", 0x80001000);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    for (std::uint32_t k = 0; k < 3; ++k) {
      const unsigned char* page = Scheme(b)->m_boot_page_p[k];
      // 128 words are the first 512 bytes of the page. What follows, up to byte 2111 and including
      // the spare, must be FF.
      std::vector<std::uint32_t> got(128);
      for (std::uint32_t w = 0; w < 128; ++w) got[w] = Le32(page + 4 * w);
      // A 3,000-byte loader on 2,048-byte pages: 2 pages.
      EXPECT_EQ(got, mm2012test::HeaderWords(version, 0x80001000, 2, k + 1)) << k;
      for (std::uint32_t i = 512; i < 2112; ++i) ASSERT_EQ(page[i], 0xFF) << i;
    }
  }
  SchemeBench b;
  Job(b, BaseRecords());
  // Version 3 gets through Build and is refused only at power-up, unlike the record errors in
  // RefusedSettings.
  b.Set("bootHeaderVersion", 3);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Not valid bootloader header version \n");
  EXPECT_EQ(b.Error()->file, kFile);
}

TEST(Mm2012, ALoaderBlockWithoutALoaderGetsNoHeaderPage) {
  SchemeBench b;
  // Leaves the loader of type 0x20 only. Block 1 then has its header page, and page 0 of block 2
  // is null on the four sockets.
  BuildUp(b, Without(BaseRecords(), 0x21, 0x22));
  bench::Window w = b.MakeWindow(0, 200);
  const auto one = b.Page(1, 0, w.info);
  const auto two = b.Page(2, 0, w.info);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->data[0], Scheme(b)->m_boot_page_p[0]);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(two->data[d], nullptr);
}

TEST(Mm2012, TablePageWithoutDspEndsInFF) {
  SchemeBench b;
  // Drops both DSP record kinds, 0xA0 and 0xB0. The table page is still built, for the RAW and RSC
  // data, but its first 400 bytes, the DSP end word and the four closing bytes stay FF.
  BuildUp(b, Without(BaseRecords(), 0xA0, 0xBF));
  bench::Window w = b.MakeWindow(0, 200);
  const Bytes t = TablePage(b, w, 0);
  ASSERT_FALSE(t.empty());
  for (std::size_t i = 0; i < 400; ++i) ASSERT_EQ(t[i], 0xFF) << i;
  EXPECT_EQ(Le32(&t[408]), 0xFFFFFFFFu);  // no DSP end
  EXPECT_EQ(Le32(&t[412]), 1023u);
  for (std::size_t i = 2044; i < 2112; ++i) ASSERT_EQ(t[i], 0xFF) << i;
}

TEST(Mm2012, TablePageWithOneAndTwoDspInstancesAndRscPartitions) {
  std::vector<Rec> recs = BaseRecords();
  // The sizes are chosen off the page boundary to show the rounding up: 70,000 / 2,048 gives 35
  // pages, and 4 * 131,072 + 1 bytes give 257.
  recs.push_back({0xA1000000, 200, 0, 70000});
  recs.push_back({0xB1000000, 210, 4, 4 * 131072 + 1});
  // The low three bytes of the RSC attribute, 0x42, become the first word of its table record. The
  // record of type 0x71 below supplies the next three words.
  recs.push_back({0x41000042, 40, 9, 2048});
  recs.push_back({0x71000000, 700, 1, 99});
  for (int instances : {1, 2}) {
    SCOPED_TRACE(instances);
    SchemeBench b;
    // The bad blocks lie behind the starts 100 and 200 but before the second partitions, so the
    // first partitions stay put and the second ones move by one.
    BuildUp(b, instances == 1 ? BaseRecords() : recs, {{{}, {101, 112, 205}, {}, {}}});
    bench::Window w = b.MakeWindow(0, 200);
    const Bytes t = TablePage(b, w, 1);
    ASSERT_FALSE(t.empty());
    // Instance 0: 100 (DUT 2's bad 101 lies after it), 128 pages; second partition 110 -> 111.
    const std::vector<std::uint32_t> first = {100, 128, 2 * 131072, 0xC0DE0000};
    // From the window start 100 up to 110 there is one bad block, 101, so 110 becomes 111. The bad
    // 112 lies behind that and does not count. 3 * 131,072 bytes are 192 pages.
    const std::vector<std::uint32_t> second = {111, 0, 192, 3 * 131072, 1, 1};
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(Le32(&t[4 * k]), first[k]) << k;
    for (std::size_t k = 0; k < second.size(); ++k) EXPECT_EQ(Le32(&t[100 + 4 * k]), second[k]) << k;
    if (instances == 2) {
      // Instance 1: 200 (bad 205 lies after it), 70,000 bytes = 35 pages; 210 -> 211.
      const std::vector<std::uint32_t> first1 = {200, 35, 70000, 0xC0DE0001};
      // The second instance counts from its own start: 205 is the one bad block between 200 and
      // 210, so its second partition begins at 211.
      const std::vector<std::uint32_t> second1 = {211, 0, 257, 4 * 131072 + 1, 1, 1};
      for (std::size_t k = 0; k < first1.size(); ++k) EXPECT_EQ(Le32(&t[200 + 4 * k]), first1[k]) << k;
      for (std::size_t k = 0; k < second1.size(); ++k) EXPECT_EQ(Le32(&t[300 + 4 * k]), second1[k]) << k;
    } else {
      for (std::size_t i = 124; i < 400; ++i) ASSERT_EQ(t[i], 0xFF) << i;
    }
    EXPECT_EQ(Le32(&t[400]), 10u);
    EXPECT_EQ(Le32(&t[404]), 12u);
    // The end word does not move with the bad blocks: it is the configured start plus 80, for the
    // last instance present.
    EXPECT_EQ(Le32(&t[408]), instances == 2 ? 280u : 180u);  // the last instance's start + 80
    EXPECT_EQ(Le32(&t[412]), 1023u);
    EXPECT_EQ(t[416], instances == 2 ? 2 : 1);
    EXPECT_EQ((Bytes{t[417], t[418], t[419]}), (Bytes{0, 0, 0}));
    const std::vector<std::uint32_t> rsc0 = {0xABCDEF, 600, 7, 1234, 20, 3, 320, 5 * 131072};
    for (std::size_t k = 0; k < rsc0.size(); ++k) EXPECT_EQ(Le32(&t[420 + 4 * k]), rsc0[k]) << k;
    if (instances == 2) {
      const std::vector<std::uint32_t> rsc1 = {0x42, 700, 1, 99, 40, 9, 1, 2048};
      for (std::size_t k = 0; k < rsc1.size(); ++k) EXPECT_EQ(Le32(&t[452 + 4 * k]), rsc1[k]) << k;
    }
    // An RSC record takes 8 words, 32 bytes. From 420 one record ends at 452 and two end at 484;
    // the rest must be FF up to the closing bytes at 2044.
    const std::size_t after = instances == 2 ? 484 : 452;
    for (std::size_t i = after; i < 2044; ++i) ASSERT_EQ(t[i], 0xFF) << i;
    EXPECT_EQ((Bytes{t[2044], t[2045], t[2046], t[2047]}), (Bytes{0x34, 0x12, 0x55, 0xAA}));
    for (std::size_t i = 2048; i < 2112; ++i) ASSERT_EQ(t[i], 0xFF) << i;
  }
}

// A block in a window moves up by the number of bad blocks between the window's start and its
// final place. The RSC window covers 20 to 44 and the DSP window 100 to 179.
TEST(Mm2012, WindowsSkipBadBlocksFromTheirStart) {
  SchemeBench b;
  BuildUp(b, BaseRecords(), {{{}, {22, 105}, {}, {}}});
  EXPECT_EQ(b.Translate(21), (PhysBlocks{21, 21, 21, 21}));
  EXPECT_EQ(b.Translate(22), (PhysBlocks{22, 23, 22, 22}));
  // 44 is the last block of the RSC window and is still shifted by the bad 22.
  EXPECT_EQ(b.Translate(44), (PhysBlocks{44, 45, 44, 44}));
  EXPECT_EQ(b.Translate(45), (PhysBlocks{45, 45, 45, 45}));  // past the window: 1:1
  // 104 lies before the bad 105 and keeps its place; from 105 on the window is shifted by one, up
  // to 179.
  EXPECT_EQ(b.Translate(104), (PhysBlocks{104, 104, 104, 104}));
  EXPECT_EQ(b.Translate(105), (PhysBlocks{105, 106, 105, 105}));
  EXPECT_EQ(b.Translate(179), (PhysBlocks{179, 180, 179, 179}));
}

TEST(Mm2012, PartitionOverflowsRaise553AtPowerUp) {
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    std::vector<std::uint32_t> bad;
    std::string message;
  };
  std::vector<Rec> long_rsc = BaseRecords();
  // The partition fills its window so far that the single bad block 30 is one too many. The DSP
  // case below is set up the same way with the bad 150.
  long_rsc[4].size_byte = 24 * 131072;  // ends at 44, the window's last block
  std::vector<Rec> long_dsp = BaseRecords();
  long_dsp[7].size_byte = 69 * 131072;  // 110 + 69 = 179
  std::vector<Rec> dsp_at_20 = Without(BaseRecords(), 0x40, 0x9F);
  // With the RSC records gone, indexes 4 and 5 are the DSP partitions. Starting them at 20 makes
  // the DSP window the upper limit for the RAW partition.
  dsp_at_20[4].start_blk = 20;  // the DSP instance's partitions (after the RAW record)
  dsp_at_20[5].start_blk = 25;
  std::vector<Rec> raw_at_1000 = Without(BaseRecords(), 0x40, 0xBF);
  raw_at_1000[3].start_blk = 1000;  // R = 20: the reserve from 1004
  // The RAW cases follow the move: bad 11, 13, 15 and 17 push the start from 10 to 18, and 18 to
  // 20 touches the limit 20. From 1000, a bad 1001 gives 1002 to 1004, which meets the reserve at
  // 1004, while a bad 1000 gives 1001 to 1003 and still fits.
  const Case cases[] = {
      {"RSC", long_rsc, {30}, "Too many bad blocks in RSC Partition\n"},
      {"DSP", long_dsp, {150}, "Too many bad blocks in ARM DSP instance 0 Partition\n"},
      {"RAW up to the RSC start", BaseRecords(), {11, 13, 15, 17}, "Too many bad blocks in RAW Persitence Partition\n"},
      {"RAW without RSC: up to the DSP start", dsp_at_20, {11, 13, 15, 17},
       "Too many bad blocks in RAW Persitence Partition\n"},
      {"RAW without RSC and DSP: up to the reserve", raw_at_1000, {1001},
       "Too many bad blocks in RAW Persitence Partition\n"},
      {"RAW without RSC and DSP below the reserve", raw_at_1000, {1000}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    Job(b, c.recs);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    const bool ok = b.PowerUp({{{}, c.bad, {}, {}}});
    // An empty message marks the case that has to be accepted.
    if (c.message.empty()) {
      EXPECT_TRUE(ok) << b.ErrorMessage();
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, kFile);
  }
  // Without an RSC partition the RAW partition stops below the first DSP start (100).
  SchemeBench b;
  Job(b, Without(BaseRecords(), 0x40, 0x9F));
  ASSERT_TRUE(b.Build(kId));
  std::vector<std::uint32_t> bad;
  for (std::uint32_t x = 11; x <= 97; x += 2) bad.push_back(x);
  // The reserve allows 20 bad blocks, so the list is cut to that many. The moved partition at 50
  // is far past 20, where the RSC start would have stopped it.
  bad.resize(20);  // 11 .. 49: the partition moves to 50 .. 52
  ASSERT_TRUE(b.PowerUp({{{}, bad, {}, {}}}));
  EXPECT_EQ(Scheme(b)->m_startRaw[1], 50u);
  EXPECT_EQ(Scheme(b)->m_endRaw[1], 52u);
}

TEST(Mm2012, RefusedSettings) {
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    std::uint32_t rsv;
    std::string message;
  };
  // Replaces the record at an index and keeps the count. The index starts at 0 and the partition
  // numbers in the messages at 1, so index 4 is Partition 5.
  const auto with = [](std::size_t at, Rec r) {
    std::vector<Rec> v = BaseRecords();
    v[at] = r;
    return v;
  };
  // BaseRecords has eight records, so one appended to it is Partition 9. After a record has been
  // taken out, the appended one is Partition 8.
  const auto plus = [](std::vector<Rec> v, Rec r) {
    v.push_back(r);
    return v;
  };
  std::vector<Rec> after_empty = BaseRecords();
  after_empty.push_back({mm2012test::kEmpty});
  after_empty.push_back({0x41000000, 40, 0, 2048});
  // The last blocks in the messages are start + length - 1: 1000 + 30 - 1 = 1029, the RSC window
  // 1010 + 25 - 1 = 1034, the DSP window 950 + 80 - 1 = 1029 and the RAW partition 1022 + 3 - 1 =
  // 1024. R = 511 gives 4 * 511 + 4 = 2,048, which is not below the main size.
  const Case cases[] = {
      {"loader start", with(0, {0x20000000, 1025, 0, 3000}), 20, "Partition start block over the device size\n"},
      {"DSP start", with(6, {0xA0000000, 1025, 0, 1}), 20, "Partition start block over the device size\n"},
      {"RSC start", with(4, {0x40000000, 1025, 0, 1}), 20, "Partition RSC start block over the device size\n"},
      {"RAW start", with(3, {0x30000000, 1025}), 20, "Partition RAW start block over the device size\n"},
      {"R over range", BaseRecords(), 1025, "the value of 'MON: Number of Reserved blocks' is over range!"},
      {"4R + 4 not below the main area", BaseRecords(), 511, "No Enough space for the BB table\n"},
      {"a fourth boot loader", plus(BaseRecords(), {0x23000000, 4, 0, 3000}), 20,
       "MM2012 Partition 9: type 0x23 is boot loader 4 (at most 3)."},
      {"a repeat within a kind", with(1, {0x22000000, 2, 0, 3000}), 20,
       "MM2012 Partition 3: type 0x22 repeats partition 2."},
      {"a missing type", plus(Without(BaseRecords(), 0x22, 0x22), {0x41000000, 40, 0, 1}), 20,
       "MM2012 Partition 8: type 0x41 has no RSC companion record of type 0x71."},
      {"a DSP instance without its second partition", plus(BaseRecords(), {0xA1000000, 200, 0, 1}), 20,
       "MM2012 Partition 9: type 0xA1 has no ARM DSP second partition of type 0xB1."},
      {"a third DSP instance", plus(BaseRecords(), {0xA2000000, 300, 0, 1}), 20,
       "MM2012 Partition 9: type 0xA2 is ARM DSP first partition 3 (at most 2)."},
      {"a typed record after the empty one", after_empty, 20, "MM2012 Partition 10: type 0x41 after the empty record 9."},
      {"no RAW record", Without(BaseRecords(), 0x30, 0x30), 20, "No RAW Persistence Partition record (type 0x30)."},
      {"an RSC partition past the device", with(4, {0x40000000, 1000, 0, 30 * 131072}), 20,
       "MM2012 Partition 5: the partition from block 1000 reaches block 1029, past the device (1024 blocks)."},
      {"an RSC window past the device", with(4, {0x40000000, 1010, 0, 1}), 20,
       "MM2012 Partition 5: the RSC window from block 1010 reaches block 1034, past the device (1024 blocks)."},
      {"a DSP window past the device", with(6, {0xA0000000, 950, 0, 1}), 20,
       "MM2012 Partition 7: the ARM DSP window from block 950 reaches block 1029, past the device (1024 blocks)."},
      {"a RAW partition past the device", with(3, {0x30000000, 1022}), 20,
       "MM2012 Partition 4: the RAW Persistence Partition from block 1022 reaches block 1024, past the device (1024 "
       "blocks)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    Job(b, c.recs, c.rsv);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, kFile);
  }
  // One bench at a time: they share the aligned pool.
  {
    // A gap: loader types 0x20 and 0x22 only.
    SchemeBench g;
    // Type 0x22 becomes the second record once 0x21 is taken out, hence Partition 2 in the
    // message.
    Job(g, Without(BaseRecords(), 0x21, 0x21));
    EXPECT_FALSE(g.Build(kId));
    EXPECT_EQ(g.ErrorMessage(), "MM2012 Partition 2: type 0x22 leaves a gap in its kind (no type 0x21).");
  }
  {
    // R missing.
    SchemeBench m;
    Job(m, BaseRecords());
    // The key is cleared after Job has set it, so the rest of the job is complete and only this
    // key is missed.
    m.Host().ClearFeature("MON: Number of Reserved blocks");
    EXPECT_FALSE(m.Build(kId));
    EXPECT_EQ(m.ErrorMessage(), "Missed Special Feature 'MON: Number of Reserved blocks'");
  }
  {
    // R = 510 fits (4R + 4 = 2,044).
    SchemeBench ok;
    Job(ok, BaseRecords(), 510);
    EXPECT_TRUE(ok.Build(kId)) << ok.ErrorMessage();
  }
  {
    // A missing record key.
    SchemeBench k;
    Job(k, BaseRecords());
    k.Host().ClearFeature("MM2012 Partition 5 SizeByte");
    EXPECT_FALSE(k.Build(kId));
    EXPECT_EQ(k.ErrorMessage(), "Missing parameter: MM2012 Partition 5 SizeByte");
  }
}

TEST(Mm2012, PageRulesInTheirOrder) {
  SchemeBench b;
  BuildUp(b, BaseRecords(), {{{}, {11}, {}, {}}});
  bench::Window w = b.MakeWindow(0, 200);
  const auto image_page = [&](std::uint32_t blk, std::uint32_t page) {
    return w.bytes.data() + (std::size_t{blk} * 64 + page) * b.PageBytes();
  };
  struct Case {
    std::uint32_t block, page;
    // kImage is the window's own page, kNothing a common page with null data, and kTables the
    // socket's table buffer.
    enum { kImage, kNothing, kTables } want;
  };
  // Block 0 carries only the table on page 63, and the RAW start block only the table on page 0.
  // Block 11 lies in the same RAW partition and comes from the image, so the rule is tied to the
  // start block. 45 and 180 are the first blocks past the two windows.
  const Case cases[] = {
      {0, 0, Case::kNothing},  {0, 62, Case::kNothing}, {0, 63, Case::kTables}, {10, 0, Case::kTables},
      {10, 1, Case::kNothing}, {10, 63, Case::kNothing}, {11, 0, Case::kImage}, {4, 0, Case::kImage},
      {20, 0, Case::kImage},   {45, 7, Case::kImage},   {180, 0, Case::kImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.page));
    const auto p = b.Page(c.block, c.page, w.info);
    ASSERT_TRUE(p);
    switch (c.want) {
      case Case::kImage:
        EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(p->data[0], image_page(c.block, c.page));
        break;
      case Case::kNothing:
        EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(p->data[d], nullptr);
        break;
      case Case::kTables:
        EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
        // Both places of the table, 0/63 and 10/0, hand out the same buffer of a socket, so the
        // two copies cannot differ.
        for (int d = 0; d < 4; ++d) EXPECT_EQ(p->data[d], Scheme(b)->m_table_page_p[d]);
        break;
    }
  }
  // Out of range: 40.
  for (const auto& [blk, page] : {std::pair{1004u, 0u}, std::pair{5u, 64u}}) {
    // 1004 is the first reserved block with R = 20, and page 64 is one past the end of a block.
    EXPECT_FALSE(b.Page(blk, page, w.info));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.Error()->file, kFile);
  }
}

TEST(Mm2012, WindowsOverrideTheBootAndRawRules) {
  // An RSC window from block 2 covers the loader blocks 2 and 3 and the RAW start 10.
  std::vector<Rec> recs = BaseRecords();
  // The window is 25 blocks long whatever the partition's size, so from 2 it reaches 26, although
  // the partition itself is one page.
  recs[4].start_blk = 2;
  recs[4].size_byte = 2048;
  recs[3].start_blk = 10;
  SchemeBench b;
  Job(b, recs);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // The RAW partition lies above the RSC start: any RAW is then "too many bad blocks".
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorMessage(), "Too many bad blocks in RAW Persitence Partition\n");
  bench::Window w = b.MakeWindow(0, 200);
  // 2, 3 and 10 would get header or table pages without the window. Block 27 is the first one past
  // it and comes from the image anyway.
  for (std::uint32_t blk : {2u, 3u, 10u, 27u}) {
    const auto p = b.Page(blk, 0, w.info);
    ASSERT_TRUE(p) << blk;
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON) << blk;
    EXPECT_EQ(p->data[0], w.bytes.data() + std::size_t{blk} * 64 * b.PageBytes()) << blk;
  }
}

TEST(Mm2012, NoDebugLinesOfItsOwnAndBuffersReturned) {
  SchemeBench b;
  BuildUp(b, BaseRecords());
  EXPECT_TRUE(b.Logged("Bad blocking scheme = BBM Mixed MM2012"));
  // Clears what Build and the power-up wrote, so that the text compared below comes from the
  // destruction alone.
  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(), "BadBlockMgr: dtor\n");
  // Counts the host buffers still held after the scheme is gone: the table pages, block maps and
  // header pages must have been given back.
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

TEST(Mm2012, WithoutHostMemoryInitializeRaises553) {
  // The four table pages, then the four block maps, then the three header pages.
  for (std::size_t after : {0u, 3u, 4u, 8u, 10u}) {
    // The number is how many allocations succeed before the refusal. Of the 4 + 4 + 3 = 11, 0 and
    // 3 hit the first and last table page, 4 the first map, 8 the first header page and 10 the
    // last one.
    SCOPED_TRACE(after);
    SchemeBench b;
    Job(b, BaseRecords());
    b.Host().RefuseAllocs(after);
    EXPECT_FALSE(b.Build(kId));
    // Ends the refusal before the results are read and the bench is taken down.
    b.Host().GrantAllocs();
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "No Enough memory allocated\n");
    EXPECT_EQ(b.Error()->file, kFile);
  }
}

}  // namespace
