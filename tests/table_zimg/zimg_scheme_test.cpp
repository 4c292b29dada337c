// The ZIMG layout on the scheme bench: the partition mapping and the table blocks per socket,
// the table and head pages byte for byte, the pre-programmed table blocks, the program
// selection, and the layouts and answers Initialize refuses.
#include <gtest/gtest.h>

#include <string>

#include "frame/AlgorithmTypes.h"
#include "table_zimg/zimg_test_util.h"

namespace {

using namespace zimgtest;
using bench::SocketBadBlocks;

// The bad blocks go to DUT 2 alone, so index 1 of a translation shows the shifted blocks while
// index 0 must stay the identity. kMainTable and kMirrorTable serve here as logical numbers, which
// the scheme turns into a physical block per socket.
TEST(ZimgMapping, PartitionsAndTableBlocksPerSocket) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;
    std::uint32_t main, mirror;
  };
  // The main table takes the highest good block and the mirror the next good one below. With 1021
  // and 1023 bad, the main goes to 1022, and the mirror skips 1021 and lands on 1020, still above
  // the last partition's End of 1019.
  const Case cases[] = {
      {"no bad block", {}, 1023, 1022},
      {"1023 and 1021 bad", {1021, 1023}, 1022, 1020},
      {"1022 bad", {1022}, 1023, 1021},
      {"bad blocks in partitions", {5, 101, 102, 650}, 1023, 1022},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zimg t;
    ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
    SocketBadBlocks bad{};
    bad[1] = c.bad;  // DUT 2; the others have none
    ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
    EXPECT_TRUE(t.b.Fails().empty());
    for (const auto& [logical, phys] : qmptest::DataPlacement(QmpParts(kParts), c.bad)) {
      const auto p = t.b.Translate(logical);
      ASSERT_TRUE(p);
      ASSERT_EQ((*p)[1], phys) << logical;
      ASSERT_EQ((*p)[0], logical);
    }
    EXPECT_EQ((*t.b.Translate(kMainTable))[1], c.main);
    EXPECT_EQ((*t.b.Translate(kMirrorTable))[1], c.mirror);
    // DUT 4 has no bad block, so its tables stay at 1023 and 1022 whatever DUT 2 needs.
    EXPECT_EQ((*t.b.Translate(kMainTable))[3], 1023u);
    EXPECT_EQ((*t.b.Translate(kMirrorTable))[3], 1022u);
    // Logical 1020 lies between the last partition and the table numbers, so it has no mapping,
    // even in the case where DUT 2's mirror physically occupies block 1020.
    EXPECT_EQ((*t.b.Translate(1020))[1], 0xFFFFFFFFu) << "outside every partition";
  }
}

TEST(ZimgMapping, MoreThanTwoBadBlocksAtTheTopFailTheSocket) {
  Zimg t;
  ASSERT_TRUE(t.Build());
  SocketBadBlocks bad{};
  // Going down from 1023, the first good block is 1021 and the next is 1019, which is the End of
  // partition 4: the mirror has left the four blocks kept for the tables.
  bad[1] = {1020, 1022, 1023};  // DUT 2: the main table in 1021, the mirror below 1020
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("Dut 1 BB in the BBT area exceed 2, cause BBT to block 1019\n"));
  // This check keeps the loop below from passing on an empty list; the number of records is left
  // open. The 0x2 in a record is the socket mask with bit 1 set for DUT 2, which the log line
  // counts from zero as Dut 1.
  ASSERT_FALSE(t.b.Fails().empty());
  for (const host::FailRecord& f : t.b.Fails()) EXPECT_EQ(f, (host::FailRecord{AlgorithmTypes::PROGRAM, 0x2, 1023, 1019}));
  EXPECT_EQ((*t.b.Translate(kMainTable))[1], 1021u);
  EXPECT_EQ((*t.b.Translate(kMirrorTable))[1], 1019u);
}

TEST(ZimgMapping, APartitionShortOfBlocksFailsItsSocket) {
  Zimg t;
  ASSERT_TRUE(t.Build());
  SocketBadBlocks bad{};
  // Partition 1 has 100 blocks for 90 data blocks, so 10 bad ones can be skipped; with 11 the data
  // would need 101 blocks. The message counts both the partition and the socket from zero.
  for (std::uint32_t b = 10; b < 21; ++b) bad[2].push_back(b);  // DUT 3: 11 bad, room for 10
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("Not enough blocks in partition 0 on SKT 2 \n"));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
}

TEST(ZimgMapping, DataPushedOntoATableBlockFailTheSocket) {
  // Partition 4 [700, 1023] holds 320 data blocks, up to 1019, and room for 4 bad blocks.
  const std::vector<Part> parts = {{0, 99, 90}, {100, 399, 280}, {400, 699, 250}, {700, 1023, 320}};
  Zimg t(parts);
  ASSERT_TRUE(t.Build());
  SocketBadBlocks bad{};
  bad[1] = {750, 751};        // DUT 2: the data end on 1021, below the tables
  // The partition itself has 324 blocks for 320 data blocks and could absorb three bad ones. The
  // failure comes from the tables: 1019 moves up by three to 1022, which holds this socket's
  // mirror.
  bad[2] = {750, 751, 752};   // DUT 3: the last data block lands on the mirror table, 1022
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("Partition 3 data reach the BB table block 1022 on SKT 2 \n"));
  // Comparing the whole list also proves that DUT 2, whose last data block stops one short of the
  // mirror, is not failed.
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
  EXPECT_EQ((*t.b.Translate(1019))[1], 1021u);
}

TEST(ZimgPages, TablePagesByteForByte) {
  Zimg t;
  ASSERT_TRUE(t.Build());
  // DUT 4's blocks 1 to 4 cross a byte border: 1, 2 and 3 leave 03 in byte 0, and 4 leaves FC in
  // byte 1. DUT 2's bad blocks at the top also move its tables, which must not change how the
  // pages are addressed here.
  const SocketBadBlocks bad = {{{0}, {5, 300, 1021, 1023}, {}, {1, 2, 3, 4, 999}}};
  ASSERT_TRUE(t.b.PowerUp(bad));
  t.b.SetActiveDuts(0xF);  // DUT 1 failed for its bad block 0; its table is still built
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Bytes main = t.Page(kMainTable, 0, dut);
    const Bytes mirror = t.Page(kMirrorTable, 0, dut);
    EXPECT_EQ(main, RefTablePage(bad[dut - 1], true));
    EXPECT_EQ(mirror, RefTablePage(bad[dut - 1], false));
    // Spare bytes 8 to 11 hold the signature, reversed in the mirror, and byte 12 is 01 in both.
    // The bytes are spelled out so that this check does not rest on RefTablePage.
    EXPECT_EQ(Bytes(main.begin() + kMain + 8, main.begin() + kMain + 13), (Bytes{'B', 'b', 't', '0', 0x01}));
    EXPECT_EQ(Bytes(mirror.begin() + kMain + 8, mirror.begin() + kMain + 13), (Bytes{'1', 't', 'b', 'B', 0x01}));
  }
  // Known slices: only block 0 bad gives 00 00 0C and 0 for sector 0; an empty table 00 00 00.
  const Bytes dut1 = t.Page(kMainTable, 0, 1);
  // Block 0 clears bits 0 and 1 of one byte. Two flips in the same byte cancel in every line
  // parity, but they differ in the lowest bit address, so CP0 and CP1 become 1. These sit in bits
  // 2 and 3 of the third code byte, giving 0C.
  EXPECT_EQ(Bytes(dut1.begin() + kMain, dut1.begin() + kMain + 7), (Bytes{0x00, 0x00, 0x0C, 'A', 'F', 'M', 0}));
  for (std::uint32_t k = 1; k < 4; ++k)
    EXPECT_EQ(Bytes(dut1.begin() + kMain + 16 * k, dut1.begin() + kMain + 16 * k + 7),
              (Bytes{0x00, 0x00, 0x00, 'A', 'F', 'M', 0}));
  const Bytes dut3 = t.Page(kMainTable, 0, 3);
  for (std::uint32_t k = 0; k < 4; ++k)
    EXPECT_EQ(Bytes(dut3.begin() + kMain + 16 * k, dut3.begin() + kMain + 16 * k + 3), Bytes(3, 0x00));
  // Block b owns bits 2(b % 4) and up of byte b / 4, so block 0 turns FF into FC.
  EXPECT_EQ(dut1[0], 0xFC);
  EXPECT_EQ(t.Page(kMainTable, 0, 2)[255], 0x33) << "1021 and 1023 clear bits 2, 3, 6 and 7 of byte 255";

  // Other pages of the table blocks are the image's.
  bench::Window w = t.b.MakeWindow(kMainTable, 1);
  const auto pd = t.b.Page(kMainTable, 1, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  // The pointers are compared, not the contents: page 1 has to be handed out straight from the
  // window, one page of 2,112 bytes in, without a composed copy.
  EXPECT_EQ(pd->data[0], w.bytes.data() + kPage);
}

TEST(ZimgPages, SlicesOfAComposedPage) {
  // Sector 0 holds 01 at its byte 0, sector 1 80 at its byte 511, sector 2 is all FF, sector 3
  // all 00; the spare bytes the slices leave keep what the page holds (spare 7 of sector 0).
  Zimg t;
  ASSERT_TRUE(t.Build());
  Bytes page(kPage + 100, 0xFF);
  std::fill(page.begin(), page.begin() + 512, 0x00);
  page[0] = 0x01;
  std::fill(page.begin() + 512, page.begin() + 1024, 0x00);
  page[1023] = 0x80;
  std::fill(page.begin() + 1536, page.begin() + 2048, 0x00);
  // A value other than FF shows that the byte is really kept and not merely rewritten as erased.
  page[kMain + 7] = 0x12;
  ASSERT_TRUE(t.b.Run([&] { t.z().SetSpareECC(page.data()); }));
  // A single bit at byte 0, bit 0 sets the even-numbered parities, hence 55; byte 511, bit 7 sets
  // the odd ones, hence AA. The sector is read in plain order: with the table pages' 4-byte
  // reversal, byte 0 would count as byte 3 and the first code byte would be 5A. The seventh slice
  // byte repeats the low two bits of the third.
  const Bytes want[4] = {{0x55, 0x55, 0x55, 'A', 'F', 'M', 1, 0x12},
                         {0xAA, 0xAA, 0xAA, 'A', 'F', 'M', 2, 0xFF},
                         {0x00, 0x00, 0x00, 'A', 'F', 'M', 0, 0xFF},
                         {0x00, 0x00, 0x00, 'A', 'F', 'M', 0, 0xFF}};
  for (std::uint32_t k = 0; k < 4; ++k)
    EXPECT_EQ(Bytes(page.begin() + kMain + 16 * k, page.begin() + kMain + 16 * k + 8), want[k]) << k;
}

TEST(ZimgPages, TablePagesGoOnlyToActiveSockets) {
  Zimg t;
  // Bit 0 stands for DUT 1, so this mask leaves DUTs 1 and 3 in the job. An empty page means that
  // nothing was delivered to that socket.
  t.b.SetActiveDuts(0b0101);
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({}));
  EXPECT_FALSE(t.Page(kMainTable, 0, 1).empty());
  EXPECT_TRUE(t.Page(kMainTable, 0, 2).empty());
  EXPECT_FALSE(t.Page(kMirrorTable, 0, 3).empty());
  EXPECT_TRUE(t.Page(kMirrorTable, 0, 4).empty());
}

TEST(ZimgPages, BlockHeadsByteForByte) {
  struct Case {
    const char* what;
    std::uint32_t version, total;
    long head_partition;  // -1: key not set (2)
    std::uint32_t kfs0, kfs1;  // partition starts
  };
  // KFS0 starts at the head partition and KFS1 at the one after it. In the last case the 300
  // entries of KFS0 cover logical blocks 403 to 702, so they run on from partition 3 into
  // partition 4.
  const Case cases[] = {
      {"no entries", 1, 0, -1, 100, 400},
      {"entries", 0x01020304, 40, -1, 100, 400},
      {"heads in partitions 3 and 4", 7, 300, 3, 400, 700},
  };
  // DUT 2 has bad blocks inside both heads' partitions, DUT 4 none.
  const SocketBadBlocks bad = {{{}, {101, 105, 420, 403, 720}, {50}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zimg t;
    t.b.Set("ZIMG: SwVersion", c.version);
    // With a total of 0 the key stays unset, so the first case also checks that the default gives
    // a head without entries.
    if (c.total != 0) t.b.Set("ZIMG: TotalBlocks", c.total);
    if (c.head_partition > 0) t.b.Set("ZIMG: BlockHeadStartPartition", static_cast<std::uint32_t>(c.head_partition));
    ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
    ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
    for (int dut : {2, 4}) {
      SCOPED_TRACE(dut);
      // The expected head is worked out per socket because its entries follow the bad blocks. On
      // DUT 2, with 101 and 105 bad, logical 103 lies in 104 and logical 104 in 106, so KFS0's
      // entries begin 4, 6 where DUT 4 has 3, 4.
      const Bytes kfs0 = RefHead(c.version, RefEntries(c.kfs0, c.total, bad[dut - 1]));
      const Bytes kfs1 = RefHead(c.version, RefEntries(c.kfs1, c.total, bad[dut - 1]));
      for (std::uint32_t copy = 0; copy < 3; ++copy) {
        // Page 0 carries the version and, in these cases, every entry; page 1 has a main area of
        // zeros; page 63 ends with the check word.
        for (std::uint32_t g : {0u, 1u, 63u}) {
          ASSERT_EQ(t.Page(c.kfs0 + copy, g, dut), RefHeadPage(kfs0, g)) << "KFS0 copy " << copy << " page " << g;
          ASSERT_EQ(t.Page(c.kfs1 + copy, g, dut), RefHeadPage(kfs1, g)) << "KFS1 copy " << copy << " page " << g;
        }
      }
    }
    // Version 1 makes the first sector a lone 01 at byte 0, whose code is known without the
    // reference.
    if (c.total == 0 && c.version == 1) {
      const Bytes p = t.Page(c.kfs0, 0, 4);
      EXPECT_EQ(Bytes(p.begin() + kMain, p.begin() + kMain + 7), (Bytes{0x55, 0x55, 0x55, 'A', 'F', 'M', 1}));
    }
    if (c.total == 40) {
      const Bytes p = t.Page(c.kfs0, 0, 4);  // no bad block: the entries are 3, 4, 5, ...
      EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 16), (Bytes{3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}));
    }
    // The block after the three copies is the image's.
    bench::Window w = t.b.MakeWindow(c.kfs0 + 3, 1);
    const auto pd = t.b.Page(c.kfs0 + 3, 0, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  }
}

TEST(ZimgPages, MainThenMirrorArePreProgrammed) {
  Zimg t;
  ASSERT_TRUE(t.Build());
  EXPECT_EQ(t.b.Answers().pre_prog_blocks, 2);
  SocketBadBlocks bad{};
  bad[0] = {1023};
  ASSERT_TRUE(t.b.PowerUp(bad));
  // The log is compared as a whole further down, so messages from the build and the power-up must
  // be gone first.
  t.b.ClearLog();
  std::uint32_t phys[4] = {};
  int first = -1, second = -1;
  ASSERT_TRUE(t.b.Run([&] { first = t.z().GetPreProgBlock(0, phys); }));
  // The return value is the logical table block, the same for all sockets, while phys receives the
  // place on each one: DUT 1, with 1023 bad, has its main table in 1022.
  EXPECT_EQ(first, 1023);
  EXPECT_EQ(phys[0], 1022u);
  EXPECT_EQ(phys[1], 1023u);
  ASSERT_TRUE(t.b.Run([&] { second = t.z().GetPreProgBlock(1, phys); }));
  EXPECT_EQ(second, 1022);
  EXPECT_EQ(phys[0], 1021u);
  EXPECT_EQ(phys[1], 1022u);
  EXPECT_EQ(t.b.Log(), (std::vector<std::string>{"BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 1023 ",
                                                 "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 1022 "}));
  // Index 2 is the first one past the two blocks announced in pre_prog_blocks.
  EXPECT_FALSE(t.b.Run([&] { t.z().GetPreProgBlock(2, phys); }));
  EXPECT_EQ(t.b.ErrorCode(), 553u);
  EXPECT_EQ(t.b.ErrorMessage(), "GetPreProgBlock =>Paremeter Out of range");
}

TEST(ZimgInitialize, ProgramSelection) {
  // Partition 3 holds two data blocks: its third head block lies beyond them.
  const std::vector<Part> parts = {{0, 99, 90}, {100, 399, 280}, {400, 699, 2}, {700, 1019, 300}};
  Zimg t(parts);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  host::SimHost& h = t.b.Host();
  // Selected are the data blocks from Start to Start + length - 1, the three copies of each head
  // and the two tables. Block 402 is past partition 3's two data blocks and is selected for the
  // third KFS1 copy; 403 is not.
  for (std::uint32_t b : {0u, 89u, 100u, 379u, 400u, 401u, 402u, 700u, 999u, 1022u, 1023u})
    EXPECT_TRUE(h.BlockSelected(1, b)) << b;
  for (std::uint32_t b : {90u, 99u, 380u, 399u, 403u, 699u, 1000u, 1021u}) EXPECT_FALSE(h.BlockSelected(1, b)) << b;
}

TEST(ZimgInitialize, RefusedSettings) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::vector<std::pair<const char*, std::uint32_t>> keys;
    std::string message;
  };
  const Part unused{qmptest::kUnused, qmptest::kUnused, qmptest::kUnused};
  // Several cases sit one step past a limit. A head has 32,768 words, of which the version and the
  // check word leave 32,766 for entries. With 322 entries from partition 4, the last is logical
  // 700 + 3 + 321 = 1024, one past the device. Head partition 16 would leave no following
  // partition for KFS1.
  const Case cases[] = {
      {"partition 1 unused", {unused, {100, 399, 280}}, {}, "Partition 1 is unused (its Start is 0xFFFFFFFF)."},
      {"a hole", {{0, 99, 90}, unused, {400, 699, 250}}, {}, "Partition 3 is used after unused partition 2."},
      {"overlap", {{0, 99, 90}, {90, 399, 280}}, {},
       "Partition overlap: partition 2 Start 90 is not above partition 1 End 99."},
      {"End beyond the device", {{0, 99, 90}, {100, 1024, 280}}, {}, "Partition End Address exceeds device size."},
      {"too many entries", kParts, {{"ZIMG: TotalBlocks", 32767}},
       "ZIMG: TotalBlocks = 32767 exceeds the 32766 entries of a block head."},
      {"head partition 0", kParts, {{"ZIMG: BlockHeadStartPartition", 0}},
       "ZIMG: BlockHeadStartPartition = 0 is outside 1 to 15."},
      {"head partition 16", kParts, {{"ZIMG: BlockHeadStartPartition", 16}},
       "ZIMG: BlockHeadStartPartition = 16 is outside 1 to 15."},
      {"entries in an unused partition", {{0, 99, 90}, {100, 399, 280}}, {{"ZIMG: TotalBlocks", 1}},
       "ZIMG: TotalBlocks = 1: partition 3 holds a block head but is unused."},
      {"entries past the device", kParts, {{"ZIMG: TotalBlocks", 322}, {"ZIMG: BlockHeadStartPartition", 3}},
       "ZIMG: TotalBlocks = 322: the head entries of partition 4 (Start 700) end past the device's 1024 blocks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zimg t(c.parts);
    for (const auto& [key, value] : c.keys) t.b.Set(key, value);
    EXPECT_FALSE(t.Build());
    EXPECT_EQ(t.b.ErrorCode(), 553u);
    EXPECT_EQ(t.b.ErrorMessage(), c.message);
    EXPECT_EQ(t.b.Error()->file, "..\\BBMgr_BBM_ZIMG");
  }
  // The largest layouts that fit.
  Zimg fits;
  // One entry fewer ends at logical 1023. That is beyond partition 4's End of 1019, so the limit
  // is the device and not the partition.
  fits.b.Set("ZIMG: TotalBlocks", 321);
  fits.b.Set("ZIMG: BlockHeadStartPartition", 3);
  EXPECT_TRUE(fits.Build()) << fits.b.ErrorMessage();
  EXPECT_TRUE(fits.b.PowerUp({})) << fits.b.ErrorMessage();
}

TEST(ZimgInitialize, GeometriesTheLayoutCannotHold) {
  struct Case {
    const char* what;
    bench::SchemeGeometry g;
  };
  // A table page gives two bits to a block, so 2,048 main bytes cover 8,192 blocks and 8,193 is
  // one too many. A head of 131,072 bytes fills 64 pages, twice what a 32-page block offers.
  bench::SchemeGeometry small_pages, short_blocks, big_device;
  small_pages.page_size = 512;
  small_pages.spare_size = 16;
  short_blocks.pages_per_blk = 32;
  big_device.dev_blocks = big_device.img_blocks = 8193;
  for (const Case& c : {Case{"512-byte pages", small_pages}, Case{"32 pages a block", short_blocks},
                        Case{"8,193 blocks", big_device}}) {
    SCOPED_TRACE(c.what);
    Zimg t(kParts, c.g);
    EXPECT_FALSE(t.Build());
    EXPECT_EQ(t.b.ErrorCode(), 553u);
    EXPECT_EQ(t.b.ErrorMessage().rfind("Device geometry not supported: ", 0), 0u) << t.b.ErrorMessage();
  }
}

TEST(ZimgInitialize, RefusedHostBuffersEndTheCall) {
  // Every refusal from the first on ends Initialize with a 553; the scheme's own buffers name
  // it "No memory while Malloc".
  bool ours = false;
  // Each round lets one more request through before a single refusal, so every request of Build is
  // refused once in turn. The loop ends when Build finishes without reaching the refusal; the
  // bound of 100 stops it if that does not happen.
  for (std::size_t granted = 0;; ++granted) {
    ASSERT_LT(granted, 100u);
    Zimg t;
    t.b.Host().RefuseAllocs(granted, 1);
    const bool built = t.Build();
    if (t.b.Host().AllocRefusals() == 0) {
      EXPECT_TRUE(built);
      break;
    }
    EXPECT_FALSE(built) << granted;
    EXPECT_EQ(t.b.ErrorCode(), 553u) << granted;
    // Other refusals may carry a different text, so it is enough that this one turns up at least
    // once.
    ours = ours || t.b.ErrorMessage() == "No memory while Malloc";
  }
  EXPECT_TRUE(ours);

  // The work buffers of power-up and page building.
  Zimg t;
  ASSERT_TRUE(t.Build());
  t.b.Host().RefuseAllocs(0, 1);
  EXPECT_FALSE(t.b.PowerUp({}));
  EXPECT_EQ(t.b.ErrorMessage(), "Error while malloc for tmp_buff: no memory\n");
  t.b.Host().GrantAllocs();
  // The power-up is repeated with memory granted before the next refusal is set, so that refusal
  // meets the page building and not the power-up.
  ASSERT_TRUE(t.b.PowerUp({}));
  t.b.Host().RefuseAllocs(0, 1);
  bench::Window w = t.b.MakeWindow(kMainTable, 1);
  EXPECT_FALSE(t.b.Page(kMainTable, 0, w.info));
  EXPECT_EQ(t.b.ErrorMessage(), "No memory while Malloc");
}

}  // namespace
