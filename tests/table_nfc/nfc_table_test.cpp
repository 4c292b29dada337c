// The sector-layout table schemes on the scheme bench: "Multiple Partition Uboot" (184), its
// table pair in the last two blocks byte for byte, the table-area failures, the page-check
// detection; "Multi-Partition w NFC an BBT" (160), its table page in page 0 of the last
// partition's blocks, the maps, the mark map and the refused layouts; the shared sector routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/table/BBMgr_MPF_Uboot.h"
#include "bbm/table/BBMgr_NFC_GMPF_LinBBT.h"
#include "bbm/ecc/ReedSolomon.h"
#include "bbm/table/NfcSectorPage.h"
#include "frame/AlgorithmTypes.h"
#include "partition_generic/partition_util.h"
#include "table_nfc/nfc_table_ref.h"

namespace {

using bench::PageStore;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using nfctest::Bytes;
using parttest::Column;
using parttest::Join;
using parttest::kUnused;
using parttest::Part;
using parttest::ProgramSelection;
using parttest::Range;
using parttest::SetQmpPartitions;

// Checks the sector code routine and the schemes 184 and 160 in memory, on a simulated bench with
// four sockets. A test sets the partitions, builds the scheme, powers up with a list of bad blocks
// per socket, and then translates blocks or programs them into a PageStore. That order matters,
// since the partitions shape the build and the bad blocks shape both the maps and the table pages.
// Stored pages are compared with the nfctest model, which is itself checked against fixed code
// bytes, so an error shared by model and encoder would still show.
bool AllFF(const Bytes& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, v.size());
  return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to),
                     [](std::uint8_t x) { return x == 0xFF; });
}

// ---------------------------------------------------------------------------------------------
// The sector routine

TEST(NfcSectorPage, GatherScatterAndInterleaveOfAFourSectorPage) {
  Bytes page(2112);
  // k * 7 alone repeats every 256 bytes; adding k / 256 shifts each stretch, so byte 0 is 0 and
  // byte 512 is 2. Sectors taken in the wrong order therefore give a mismatch.
  for (std::size_t k = 0; k < page.size(); ++k) page[k] = static_cast<std::uint8_t>(k * 7 + k / 256);
  // The code is written in place, so the expected messages have to come from a copy taken
  // beforehand.
  const Bytes before = page;
  nfc_sector_page::PageEccWrite(page.data(), 4);
  for (unsigned i = 0; i < 4; ++i) {
    // Sector i's message: data 512i.., spare group i bytes 0..6; its code in group bytes 7..15.
    Bytes msg(519);
    // For sector 1 the message is page bytes 512 to 1023 followed by 2064 to 2070, and its code
    // lands in 2071 to 2079.
    std::memcpy(msg.data(), before.data() + 512 * i, 512);
    std::memcpy(msg.data() + 512, before.data() + 2048 + 16 * i, 7);
    std::uint8_t out[16];
    nfc_sector_ecc::calc_ecc(msg.data(), out);
    // calc_ecc leaves the nine code bytes at out[7] to out[15], the same positions they take in a
    // 16-byte spare group.
    EXPECT_EQ(Bytes(page.begin() + 2048 + 16 * i + 7, page.begin() + 2048 + 16 * i + 16), Bytes(out + 7, out + 16));
    // The first seven spare bytes are part of the message; changing them would make the code wrong
    // for the page.
    EXPECT_EQ(Bytes(page.begin() + 2048 + 16 * i, page.begin() + 2048 + 16 * i + 7),
              Bytes(before.begin() + 2048 + 16 * i, before.begin() + 2048 + 16 * i + 7));
  }
  const Bytes coded = page;
  // Turns four data sectors followed by four spare groups into four runs of 528 bytes. Sector 1
  // then starts at 528 and its spare group at 1040.
  nfc_sector_page::Interleave(page.data(), 4);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(Bytes(page.begin() + 528 * i, page.begin() + 528 * i + 512),
              Bytes(coded.begin() + 512 * i, coded.begin() + 512 * i + 512));
    EXPECT_EQ(Bytes(page.begin() + 528 * i + 512, page.begin() + 528 * i + 528),
              Bytes(coded.begin() + 2048 + 16 * i, coded.begin() + 2048 + 16 * i + 16));
  }
  // An erased sector has an erased code.
  Bytes erased(528, 0xFF);
  // Byte 520 belongs to the code (519 to 527), not to the message, so the message is still all FF
  // and the routine must overwrite this byte with FF.
  erased[520] = 0x00;
  nfc_sector_page::SectorEccWrite(erased.data());
  EXPECT_TRUE(AllFF(erased));
}

TEST(NfcSectorPage, ReferenceModelOfTheSectorCodeAgreesWithTheEncoder) {
  struct Case {
    const char* what;
    Bytes msg;
    Bytes code;
  };
  Bytes abc(519, 0xFF);
  abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
  const std::vector<Case> cases = {
      {"519 x FF", Bytes(519, 0xFF), Bytes(9, 0xFF)},
      {"519 x 00", Bytes(519, 0x00), {0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}},
      {"abc then FF", abc, {0xCF, 0x69, 0xB3, 0xA3, 0x4B, 0x2E, 0x9A, 0x76, 0xB3}},
  };
  // The model and the module's encoder are each held against the same fixed bytes. For 519 bytes
  // of FF the inverted message is zero, the remainder is zero, and inverting it gives nine FF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nfctest::SectorCode(c.msg.data()), c.code);
    // 5A occurs in none of the expected codes, so a code byte the routine failed to write would be
    // noticed.
    Bytes sector(528, 0x5A);
    std::copy(c.msg.begin(), c.msg.end(), sector.begin());
    nfc_sector_page::SectorEccWrite(sector.data());
    EXPECT_EQ(Bytes(sector.begin() + 519, sector.end()), c.code);
  }
}

// ---------------------------------------------------------------------------------------------
// 184: Multiple Partition Uboot

const std::vector<Part> kUbootParts = {{0, 99, 90}, {100, 199, 90}};

TEST(MpfUboot, TablePairByteForByteAndBlankPages) {
  SchemeBench b;
  SetQmpPartitions(b, kUbootParts);
  ASSERT_TRUE(b.Build(184)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().bb_style, BBMARK_PAGECHECK);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());  // main area above 512 words
  // Blocks 1022 and 1023 lie outside both partitions, yet the scheme adds them to the selection so
  // that the tables get programmed.
  EXPECT_EQ(ProgramSelection(b), Join(Join(Range(0, 90), Range(100, 90)), {1022, 1023}));

  // Block 1019 on DUT 4 is the last one below the table area, so power-up must pass without a
  // failure.
  const SocketBadBlocks bad = {{{5, 700}, {1}, {}, {2, 3, 150, 1019}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  PageStore store(b);
  ASSERT_TRUE(b.ProgramBlocks(store, {1022, 1023})) << b.ErrorMessage();
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE("DUT " + std::to_string(s + 1));
    const Bytes main = store.Get(s, 1023, 0);
    const Bytes mirror = store.Get(s, 1022, 0);
    EXPECT_EQ(main, nfctest::UbootTablePage(true, bad[s]));
    EXPECT_EQ(mirror, nfctest::UbootTablePage(false, bad[s]));
    EXPECT_TRUE(AllFF(main, 528));  // sectors 1 to 3, their codes too
    for (std::uint32_t p = 1; p < 64; ++p) {
      ASSERT_TRUE(AllFF(store.Get(s, 1023, p))) << p;
      ASSERT_TRUE(AllFF(store.Get(s, 1022, p))) << p;
    }
  }
  // Known bytes: the map of DUT 1 (blocks 5 and 700), the record, and the fields of block 1019.
  const Bytes d1 = store.Get(0, 1023, 0);
  // Each block has two bits, four blocks to a byte, lowest first. Block 5 is byte 1, bits 2 and 3:
  // FF becomes F3. Block 700 is byte 175, bits 0 and 1: FC. Block 1019 is byte 254, bits 6 and 7:
  // 3F.
  EXPECT_EQ(d1[1], 0xF3);
  EXPECT_EQ(d1[175], 0xFC);
  EXPECT_EQ(store.Get(3, 1023, 0)[254], 0x3F);
  EXPECT_EQ(Bytes(d1.begin() + 512, d1.begin() + 519), (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
  // The empty page: its code at 519 (over the map, 256 FF and the record).
  const Bytes empty = store.Get(2, 1023, 0);
  // Fixed bytes, so this check does not depend on the reference model.
  EXPECT_EQ(Bytes(empty.begin() + 519, empty.begin() + 528),
            (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));

  // The table blocks are their own blocks on every socket; the data skip.
  EXPECT_EQ(*b.Translate(1023), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
  EXPECT_EQ(*b.Translate(1022), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
  // Block 5 is bad on DUT 1, which moves it to 6; DUT 2 has one bad block below it (1) and also
  // gives 6; DUT 3 has none; DUT 4 has two (2 and 3) and gives 7.
  EXPECT_EQ(*b.Translate(5), (bench::PhysBlocks{6, 6, 5, 7}));
  EXPECT_EQ(*b.Translate(1), (bench::PhysBlocks{1, 2, 1, 1}));
  // 1024 is the first number past the device and is refused with code 40.
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(MpfUboot, BadBlocksInTheTableAreaFailTheirSocket) {
  struct Case {
    const char* what;
    SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<FailRecord> fails;
  };
  // The area is the last four blocks, although the tables use just two of them. A socket fails
  // once, on its first bad block there: with 1021 and 1022 bad, the line names 1021 and there is
  // one record. The second number of a record is a socket mask, so DUT 3 is 0x4.
  const std::vector<Case> cases = {
      {"1020 on DUT 3", {{{}, {}, {1020}, {}}},
       {"Device failed due to bad block in table area: skt:2 blkNum:1020"}, {{7, 0x4, 0, 0}}},
      {"1023 on DUT 1: the table is not moved", {{{1023}, {}, {}, {}}},
       {"Device failed due to bad block in table area: skt:0 blkNum:1023"}, {{7, 0x1, 0, 0}}},
      {"1021 and 1022 on DUT 2: one failure", {{{}, {1021, 1022}, {}, {}}},
       {"Device failed due to bad block in table area: skt:1 blkNum:1021"}, {{7, 0x2, 0, 0}}},
      {"1019 is outside the table area", {{{}, {}, {}, {1019}}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, kUbootParts);
    ASSERT_TRUE(b.Build(184));
    // Power-up itself still succeeds; the bad block costs its socket, not the whole run.
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_EQ(b.Fails(), c.fails);
    for (const std::string& l : c.lines) EXPECT_TRUE(b.Logged(l)) << l;
    // The table's place is fixed, so 1023 translates to itself even on a socket where that block
    // is bad.
    EXPECT_EQ(*b.Translate(1023), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
  }
}

TEST(MpfUboot, RefusedDevicesAndDataOnTheTableBlocks) {
  struct Case {
    const char* what;
    SchemeGeometry g;
    // An empty string means refused with a text checked by its parts alone; otherwise the whole
    // message must match.
    const char* message;  // null: accepted
    std::vector<std::string> parts_of_message;
  };
  SchemeGeometry big;
  // Two bits per block make 2,049 map bytes for 8,196 blocks, one more than the 2,048 data bytes
  // of a page. 8,192 blocks fill the page exactly and are accepted.
  big.dev_blocks = big.img_blocks = 8196;
  SchemeGeometry odd;
  odd.dev_blocks = odd.img_blocks = 8193;  // 2,049 map bytes, rounded up
  SchemeGeometry fits;
  fits.dev_blocks = fits.img_blocks = 8192;
  SchemeGeometry small;
  small.page_size = 512;
  small.spare_size = 16;
  SchemeGeometry x16;
  // Page and spare sizes count bus words: 1,024 and 32 words of 16 bits are the 2,048 and 64 bytes
  // expected in the message.
  x16.page_size = 1024;
  x16.spare_size = 32;
  x16.data_width = 16;
  const char* too_large = "Bad block manager does not support creating tables larger than 1 page.";
  const std::vector<Case> cases = {
      {"8,196 blocks", big, too_large, {}},
      {"8,193 blocks", odd, too_large, {}},
      {"8,192 blocks", fits, nullptr, {}},
      {"a 512 + 16 byte page", small, "", {"512", "16"}},
      {"a 16-bit bus", x16, "", {"2048", "64", "16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.g);
    SetQmpPartitions(b, {{0, 9, 5}});
    const bool ok = b.Build(184);
    EXPECT_EQ(ok, c.message == nullptr) << b.ErrorMessage();
    if (ok) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_MPF_Uboot");
    if (*c.message != '\0') {
      EXPECT_EQ(b.ErrorMessage(), c.message);
    }
    for (const std::string& p : c.parts_of_message) EXPECT_NE(b.ErrorMessage().find(p), std::string::npos) << b.ErrorMessage();
  }

  // A partition whose data the walk lands on a table block: that socket fails at power-up.
  SchemeBench b;
  // The data takes logical blocks 1000 to 1021. On DUT 2 the bad block 1005 moves the last of them
  // to 1022, a table block; on the other sockets it stays at 1021.
  SetQmpPartitions(b, {{1000, 1023, 22}});
  ASSERT_TRUE(b.Build(184));
  ASSERT_TRUE(b.PowerUp({{{}, {1005}, {}, {}}}));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x2, 0, 1}}));
  EXPECT_TRUE(b.Logged("Data block 1021 of partition 0 lands on table block 1022: skt:1"));
}

TEST(MpfUboot, PageCheckStyleJudgesThreeBytesOfPageZero) {
  SchemeBench b;
  SetQmpPartitions(b, kUbootParts);
  ASSERT_TRUE(b.Build(184));
  BadBlockMgr* s = b.Scheme();
  EXPECT_EQ(s->BB_MarkGetNumPages(3), 1);
  // Page 0 of each block per socket: the bytes that differ from FF.
  struct Poke {
    int socket;
    std::uint32_t block;
    // Byte columns of page 0 that read as zero; the others read FF.
    std::vector<std::uint32_t> zero_at;
  };
  // A block counts as bad when bytes 512, 517 and 2048 are all zero. On block 9 two of them leave
  // socket 2 good, while socket 3 is bad with all three, and its extra zero at column 5 changes
  // nothing.
  const std::vector<Poke> pokes = {
      {0, 7, {512}},              // the record byte alone: good
      {1, 7, {512, 517, 2048}},   // all three: bad
      {2, 9, {517, 2048}},        // two of them: good
      {3, 9, {512, 517, 2048, 5}},
      {1, 40, {512, 517, 2048}},
  };
  // Stands in for the hardware compare. Bits set in the mask are ignored, and each column that
  // differs sets the socket's bit in `results`, so several sockets can fail in one column. A block
  // without a poke reports no difference.
  const auto read = [&](int block, int page, const std::uint16_t* expected, const std::uint16_t* masks,
                        std::uint16_t* results) {
    EXPECT_EQ(page, 0);
    for (std::uint32_t k = 0; k < 2112; ++k) {
      for (const Poke& p : pokes) {
        if (p.block != static_cast<std::uint32_t>(block)) continue;
        const bool zero = std::find(p.zero_at.begin(), p.zero_at.end(), k) != p.zero_at.end();
        const std::uint16_t word = zero ? 0x0000 : 0x00FF;
        if (((word ^ expected[k]) & ~masks[k]) != 0) results[k] |= static_cast<std::uint16_t>(1u << p.socket);
      }
    }
  };
  const auto map = b.PageCheckScan(read);
  ASSERT_TRUE(map);
  // One byte per block with a bit per bad socket: block 9 is bad on socket 3, hence 0x8.
  std::vector<std::uint8_t> want(1024, 0);
  want[7] = 0x2;
  want[9] = 0x8;
  want[40] = 0x2;
  EXPECT_EQ(*map, want);
  // A new detection starts from nothing.
  const auto again = b.PageCheckScan([](int, int, const std::uint16_t*, const std::uint16_t*, std::uint16_t*) {});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, std::vector<std::uint8_t>(1024, 0));
}

TEST(MpfUboot, DestructorGivesEveryBufferBack) {
  SchemeBench b;
  SetQmpPartitions(b, kUbootParts);
  ASSERT_TRUE(b.Build(184));
  // rfind with position 0 can match only at the start, so this must be the first line of the
  // destructor's output.
  EXPECT_EQ(parttest::DestructorLines(b).rfind("BBMgr_GenericMPF: dtor\n", 0), 0u);
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u) << b.Host().LeakReport();
}

// ---------------------------------------------------------------------------------------------
// 160: Multi-Partition w NFC an BBT

const std::vector<Part> kLinParts = {{0, 99, 50}, {1020, 1023, 2}};

TEST(NfcGmpfLinBbt, TablePagesInPageZeroOfTheLastPartition) {
  Bytes uboot_empty;
  {
    // This bench has its own scope so that it is gone before the next one is built; benches must
    // not overlap, as each starts the module's pool afresh.
    SchemeBench u;
    SetQmpPartitions(u, kUbootParts);
    ASSERT_TRUE(u.Build(184));
    ASSERT_TRUE(u.PowerUp({}));
    PageStore us(u);
    ASSERT_TRUE(u.ProgramBlocks(us, {1023}, 1));
    uboot_empty = us.Get(0, 1023, 0);
  }
  SchemeBench b;
  SetQmpPartitions(b, kLinParts);
  ASSERT_TRUE(b.Build(160)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().bb_style, 0);
  EXPECT_EQ(b.Answers().pre_prog_blocks, 0);
  EXPECT_EQ(b.Scheme()->FillBadBlocksWithZeros(), 1);
  EXPECT_EQ(ProgramSelection(b), Join(Range(0, 50), {1020, 1021}));
  // The table blocks begin where the last partition starts.
  EXPECT_EQ(static_cast<BBMgr_NFC_GMPF_LinBBT*>(b.Scheme())->m_bbt_block, 1020u);

  // Block 1020 is bad on DUT 2, so that socket's table pages have to move. This differs from 184,
  // where the table blocks are fixed.
  const SocketBadBlocks bad = {{{5, 1023}, {1020}, {}, {3, 60, 99}}};
  // Cleared first, so that the text examined below comes from the power-up.
  ose::sim::debug_clear();
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  const std::string dbg = ose::sim::debug_text();
  EXPECT_NE(dbg.find("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n"), std::string::npos) << dbg;
  // Socket numbers count from 0 here. Socket 2 has no bad blocks, and its code equals the fixed
  // bytes of 184's empty table.
  EXPECT_NE(dbg.find("\n ECC for Socket# 2: C8 7C A1 AC F5 D9 62 B7 EB \n"), std::string::npos) << dbg;
  EXPECT_NE(dbg.find("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n"), std::string::npos);

  // Socket 1 skips its bad block 1020, so the two table blocks land in 1021 and 1022. On socket 0,
  // block 5 is skipped and 4, 5, 6 become 4, 6, 7.
  EXPECT_EQ(Column(b, 1, 1020, 2), (std::vector<std::uint32_t>{1021, 1022}));
  EXPECT_EQ(Column(b, 0, 4, 3), (std::vector<std::uint32_t>{4, 6, 7}));
  PageStore store(b);
  ASSERT_TRUE(b.ProgramBlocks(store, {0, 1, 1019, 1020, 1021}, 2)) << b.ErrorMessage();
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE("DUT " + std::to_string(s + 1));
    const auto phys = *b.Translate(1020);
    const auto phys2 = *b.Translate(1021);
    // The page is looked up at the translated block, yet its map names physical blocks, so DUT 2's
    // copy in 1021 marks 1020 as bad.
    EXPECT_EQ(store.Get(s, phys[s], 0), nfctest::LinTablePage(bad[s]));
    EXPECT_EQ(store.Get(s, phys2[s], 0), nfctest::LinTablePage(bad[s]));
    // Page 1 carries the image; so does page 0 of a data block.
    auto w = b.MakeWindow(1020, 1);
    // The window holds the image bytes of the block, so page 1 starts at byte 2112.
    EXPECT_EQ(store.Get(s, phys[s], 1), Bytes(w.bytes.begin() + 2112, w.bytes.begin() + 2 * 2112));
    auto w0 = b.MakeWindow(0, 1);
    EXPECT_EQ(store.Get(s, (*b.Translate(0))[s], 0), Bytes(w0.bytes.begin(), w0.bytes.begin() + 2112));
  }
  EXPECT_EQ(store.Get(0, 1020, 0)[1], 0xF3);    // block 5
  EXPECT_EQ(store.Get(0, 1020, 0)[255], 0x3F);  // block 1023
  // The empty page equals the U-Boot scheme's main table page.
  EXPECT_EQ(store.Get(2, 1020, 0), uboot_empty);
  EXPECT_TRUE(AllFF(store.Get(2, 1020, 0), 528));

  // A read of a table page gives the image's page.
  auto w = b.MakeWindow(1020, 1);
  const auto r = b.PageRead(1020, 0, w.info);
  ASSERT_TRUE(r);
  // The pointer itself is compared: a read is given the window's own buffer, not the table page
  // that programming uses.
  EXPECT_EQ(*r, w.bytes.data());
  ose::sim::debug_clear();
  const auto p = b.Page(1021, 0, w.info);
  EXPECT_FALSE(p) << "1021 lies beyond the window";
  // The first window covers block 1020 alone, so 1021 needs one of its own before its table page
  // is handed out.
  auto w2 = b.MakeWindow(1021, 1);
  ASSERT_TRUE(b.Page(1021, 0, w2.info));
  EXPECT_NE(ose::sim::debug_text().find("\n Location of BBT is Block# 1021; page 0\n"), std::string::npos);
}

TEST(NfcGmpfLinBbt, NoTableWithOnePartitionAndNoMappingOutsideThePartitions) {
  SchemeBench b;
  SetQmpPartitions(b, {{10, 99, 50}});
  ASSERT_TRUE(b.Build(160));
  // One past the last block, so no block number of the device can count as a table block.
  EXPECT_EQ(static_cast<BBMgr_NFC_GMPF_LinBBT*>(b.Scheme())->m_bbt_block, 1024u);
  ASSERT_TRUE(b.PowerUp({{{12}, {}, {}, {}}}));
  // The first and last data blocks of a partition that starts at 10 with length 50. Both get the
  // common data straight from the window, with no table in between.
  for (std::uint32_t block : {10u, 59u}) {
    auto w = b.MakeWindow(block, 1);
    const auto p = b.Page(block, 0, w.info);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(p->data[0], w.bytes.data());
  }
  EXPECT_EQ(*b.Translate(12), (bench::PhysBlocks{13, 12, 12, 12}));
  // Outside every partition, reads included: 40.
  for (std::uint32_t block : {0u, 9u, 100u, 1024u}) {
    EXPECT_FALSE(b.Translate(block)) << block;
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_NFC_GMPF_LinBBT");
  }
  auto w = b.MakeWindow(0, 1);
  EXPECT_FALSE(b.Page(0, 64, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_FALSE(b.Page(1024, 0, w.info));
}

TEST(NfcGmpfLinBbt, SixteenBitRecordAndMarkMaps) {
  {
    SchemeGeometry g;
    g.page_size = 1024;
    g.spare_size = 32;
    g.data_width = 16;
    SchemeBench b(g);
    SetQmpPartitions(b, kLinParts);
    ASSERT_TRUE(b.Build(160)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{7}, {}, {}, {}}}));
    PageStore store(b);
    ASSERT_TRUE(b.ProgramBlocks(store, {1020}, 1));
    const Bytes p = store.Get(0, 1020, 0);
    // On a 16-bit bus the record has six bytes in a different order, and byte 518 stays FF.
    EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 519), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}));
    EXPECT_EQ(p, nfctest::LinTablePage({7}, true));
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    // Checked with ASSERT because the next steps read 64 entries through this pointer.
    ASSERT_NE(map, nullptr);
    std::vector<unsigned> want(64, 0);
    want[0] = want[5] = 1;
    want[6] = 15;
    EXPECT_EQ(std::vector<unsigned>(map, map + 64), want);
  }
  SchemeBench b;
  SetQmpPartitions(b, kLinParts);
  ASSERT_TRUE(b.Build(160));
  EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
  const unsigned short* map = b.Scheme()->GetSpecialBBmark();
  std::vector<unsigned> want(64, 0);
  // Entries 0 and 53 are the spare bytes used as marks on an 8-bit bus; on 16 bits they are
  // entries 0 and 5.
  want[0] = want[53] = 3;
  want[54] = 15;
  EXPECT_EQ(std::vector<unsigned>(map, map + 64), want);
  EXPECT_EQ(parttest::DestructorLines(b).rfind("BBMgr_NFC_GMPF_LinBBT: dtor\n", 0), 0u);
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u) << b.Host().LeakReport();
}

TEST(NfcGmpfLinBbt, RefusedLayoutsAndMissingMemory) {
  struct Case {
    const char* what;
    SchemeGeometry g;
    std::vector<Part> parts;
    std::vector<std::string> in_message;  // empty: accepted
  };
  SchemeGeometry big;
  big.dev_blocks = big.img_blocks = 2052;
  SchemeGeometry fits;
  fits.dev_blocks = fits.img_blocks = 2048;
  SchemeGeometry x32;
  x32.data_width = 32;
  x32.page_size = 512;
  x32.spare_size = 16;
  // The limits are tried on both sides. The map has to end before the record at byte 512: 2,048
  // blocks need exactly 512 bytes, while 2,052 need 513. Sharing the single block 99 already
  // counts as overlap, and Length 30 exceeds the 24 blocks from 1000 to 1023.
  const std::vector<Case> cases = {
      {"overlapping", {}, {{0, 99, 50}, {99, 199, 50}}, {"Partition 2", "partition 1", "99"}},
      {"out of order", {}, {{500, 599, 50}, {0, 99, 50}}, {"Partition 2", "partition 1", "500"}},
      {"after an unused partition, in order", {}, {{0, 99, 50}, {kUnused, kUnused, 0}, {200, 299, 50}}, {}},
      {"Start beyond the device", {}, {{1025, 1023, 0}}, {"Partition Start Address is invalid value."}},
      {"End beyond the device", {}, {{0, 1024, 0}}, {"Partition End Address exceeds device size."}},
      {"Length beyond the device", {}, {{1000, 1023, 30}}, {"Partition Length is invalid value."}},
      {"2,052 blocks", big, {{0, 99, 50}}, {"2052"}},
      {"2,048 blocks", fits, {{0, 99, 50}, {2040, 2047, 2}}, {}},
      {"a 32-bit bus", x32, {{0, 99, 50}}, {"device data width specified niether 16 nor 8!?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.g);
    SetQmpPartitions(b, c.parts);
    const bool ok = b.Build(160);
    EXPECT_EQ(ok, c.in_message.empty()) << b.ErrorMessage();
    if (ok) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    for (const std::string& m : c.in_message) EXPECT_NE(b.ErrorMessage().find(m), std::string::npos) << b.ErrorMessage();
  }
  int refused = 0;
  for (std::size_t after = 0; after < 30; ++after) {
    SchemeBench b;
    SetQmpPartitions(b, kLinParts);
    // Lets `after` allocations through and then refuses one, so the loop moves the failure along
    // the build step by step.
    b.Host().RefuseAllocs(after, 1);
    // A build that succeeds was not stopped by the refusal at this position, so it has no error to
    // check.
    if (b.Build(160)) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    // Every failed build must report 553, but just those with this message count towards the 12:
    // three buffers for each of four sockets.
    if (b.ErrorMessage() == "No Enough memory allocated\n") ++refused;
  }
  EXPECT_EQ(refused, 12);  // per socket: the map, the page, the work area
}

TEST(NfcGmpfLinBbt, SocketsShortOfBlocksAndOverTheLimit) {
  {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 9, 8}, {1020, 1023, 2}});
  ASSERT_TRUE(b.Build(160));
  // Three bad blocks leave seven good ones in the ten blocks of partition 0, one fewer than its
  // length of 8.
  ASSERT_TRUE(b.PowerUp({{{1, 2, 3}, {}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on DUT4 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x1, 0, 1}}));
  }

  // One bench at a time (each starts the module's pool afresh). Over m_blk_bad_max (20): the base's failure and cut list; the scheme's own line stays silent.
  SchemeBench m;
  SetQmpPartitions(m, {{0, 99, 50}, {1020, 1023, 2}});
  ASSERT_TRUE(m.Build(160));
  SocketBadBlocks many;
  // 21 bad blocks, one over the limit. They leave 79 good blocks in partition 0 for a length of
  // 50, so the failure comes from the limit and not from a shortage.
  for (std::uint32_t k = 0; k < 21; ++k) many[1].push_back(10 + k);
  m.PowerUp(many);
  // Must hold before the first record is indexed.
  ASSERT_FALSE(m.Fails().empty());
  EXPECT_EQ(m.Fails()[0], (FailRecord{6, 0x2, 0, 1}));
  for (const std::string& l : m.Log()) EXPECT_EQ(l.find("Found too many bad blocks"), std::string::npos) << l;
}

}  // namespace
