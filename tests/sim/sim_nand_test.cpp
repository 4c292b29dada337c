// The simulated NAND device driven cycle by cycle, as the engine drives it.
#include "board/sim_nand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace sim {
namespace {

using Page = std::vector<std::uint8_t>;

// A linear congruential sequence modulo 2^32, so the same seed rebuilds the same page and a test
// can compare without keeping a copy.
Page Pattern(std::uint32_t seed) {
  Page p(kNandPageBytes);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : p) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of such a sequence repeat quickly: bit 0 merely
    // alternates.
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return p;
}

// Bus-level helpers over one device.
struct Chip {
  NandDevice dev;
  // Write protect is released here, since with WP low the device refuses program and erase.
  Chip() { dev.WpSet(true); }

  void Cmd(std::uint8_t c) { dev.Command(c); }
  // Column low and high, then row low and high; the casts do the masking. Row 66 with column 2048
  // goes out as 00 08 42 00, which CycleLog checks.
  void Addr(std::uint32_t row, std::uint32_t col) {
    dev.Address(static_cast<std::uint8_t>(col));
    dev.Address(static_cast<std::uint8_t>(col >> 8));
    dev.Address(static_cast<std::uint8_t>(row));
    dev.Address(static_cast<std::uint8_t>(row >> 8));
  }
  // Leaves the device in status output, and the read counts as one poll: on a busy device it uses
  // up one step of the countdown.
  std::uint8_t Status() {
    Cmd(0x70);
    return dev.DataOut();
  }
  // Status polls until ready; returns how many showed busy (gives up after `limit`).
  int BusyPolls(int limit = 100000) {
    // The read that shows ready is not counted, and status output stays selected, so a DataOut
    // straight after this call returns the final status. On a device that stays busy the loop
    // makes limit + 1 reads and returns limit.
    Cmd(0x70);
    int busy = 0;
    while ((dev.DataOut() & kNandStatusReady) == 0 && busy < limit) ++busy;
    return busy;
  }
  // Returns with the device still busy; the caller polls before looking at the result. Data
  // shorter than the page leaves the other columns unprogrammed.
  void Program(std::uint32_t row, const Page& data, std::uint32_t col = 0) {
    Cmd(0x80);
    Addr(row, col);
    for (std::uint8_t b : data) dev.DataIn(b);
    Cmd(0x10);
  }
  // Erase takes the two row cycles without a column. Block 9 is row 576, 0x0240, sent as 40 then
  // 02.
  void Erase(std::uint32_t block) {
    const std::uint32_t row = block * kNandPagesPerBlock;
    Cmd(0x60);
    dev.Address(static_cast<std::uint8_t>(row));
    dev.Address(static_cast<std::uint8_t>(row >> 8));
    Cmd(0xD0);
  }
  // 0x00, address, 0x30, wait, 0x00: data output from `col`.
  Page Read(std::uint32_t row, std::uint32_t col = 0, std::size_t n = kNandPageBytes) {
    Cmd(0x00);
    Addr(row, col);
    Cmd(0x30);
    BusyPolls();
    // BusyPolls left status output selected; without this command Out would return status bytes
    // instead of page data.
    Cmd(0x00);
    return Out(n);
  }
  Page Out(std::size_t n) {
    Page p(n);
    for (auto& b : p) b = dev.DataOut();
    return p;
  }
};

// With 64 pages per block, block 7 page 3 is row 451.
std::uint32_t Row(std::uint32_t block, std::uint32_t page) { return block * kNandPagesPerBlock + page; }

// Each expected list runs past the configured bytes to show that further ID reads give 0x00.
TEST(SimNand, IdBytes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> configured;  // empty: the default
    std::vector<std::uint8_t> expected;    // read after 0x90 00
  };
  const Case cases[] = {
      {"default", {}, {0x98, 0xD1, 0x00, 0x00}},
      {"further bytes", {0x98, 0xD1, 0x90, 0x26, 0x76}, {0x98, 0xD1, 0x90, 0x26, 0x76, 0x00}},
      {"wrong maker", {0xEC, 0xD1}, {0xEC, 0xD1, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    if (!c.configured.empty()) chip.dev.IdSet(c.configured);
    chip.Cmd(0x90);
    chip.dev.Address(0x00);
    EXPECT_EQ(chip.Out(c.expected.size()), c.expected);
    // A new ID command starts over.
    chip.Cmd(0x90);
    chip.dev.Address(0x00);
    EXPECT_EQ(chip.dev.DataOut(), c.expected[0]);
  }
}

TEST(SimNand, ProgramAndReadBack) {
  Chip chip;
  const Page data = Pattern(1);
  chip.Program(Row(7, 3), data);
  // Five reads show busy and the sixth shows ready. The next DataOut needs no new 0x70.
  EXPECT_EQ(chip.BusyPolls(), 5);
  EXPECT_EQ(chip.dev.DataOut(), 0xE0);  // ready, passed, not protected
  EXPECT_EQ(chip.Read(Row(7, 3)), data);
  // The array holds the page where the row says, main bytes then spare bytes.
  EXPECT_EQ(chip.dev.Byte(7, 3, 0), data[0]);
  EXPECT_EQ(chip.dev.Byte(7, 3, 2111), data[2111]);
  // One neighbour by page and one by block: a row split wrongly between the two would put the data
  // elsewhere.
  EXPECT_TRUE(chip.dev.PageErased(7, 2));
  EXPECT_TRUE(chip.dev.PageErased(6, 3));
  EXPECT_EQ(chip.dev.StoredPages(), 1u);
}

TEST(SimNand, ProgramOnlyClearsBits) {
  Chip chip;
  Page a(kNandPageBytes, 0xF0), b(kNandPageBytes, 0x3C);
  chip.Program(Row(1, 0), a);
  chip.BusyPolls();
  chip.Program(Row(1, 0), b);
  chip.BusyPolls();
  // Programming can turn 1 into 0 but not back, so the result is the AND of both pages: 0xF0 &
  // 0x3C = 0x30.
  EXPECT_EQ(chip.dev.Byte(1, 0, 100), 0x30);
  // An all-0xFF page clears no bit, so the stored byte must stay as it is.
  chip.Program(Row(1, 0), Page(kNandPageBytes, 0xFF));
  chip.BusyPolls();
  EXPECT_EQ(chip.dev.Byte(1, 0, 100), 0x30);
}

TEST(SimNand, DataInputStartsAtTheColumnOverAnErasedRegister) {
  Chip chip;
  chip.Program(Row(2, 1), Page{0x00, 0x12}, 2048);  // a mark write: spare bytes 0 and 1 only
  chip.BusyPolls();
  // Columns on both sides of the two input bytes must read 0xFF, which fails if 0x80 leaves older
  // data in the page register.
  EXPECT_EQ(chip.dev.Byte(2, 1, 2047), 0xFF);
  EXPECT_EQ(chip.dev.Byte(2, 1, 2048), 0x00);
  EXPECT_EQ(chip.dev.Byte(2, 1, 2049), 0x12);
  EXPECT_EQ(chip.dev.Byte(2, 1, 2050), 0xFF);
  // Bytes past the last column are dropped.
  chip.Program(Row(2, 2), Page(8, 0x00), 2108);
  chip.BusyPolls();
  EXPECT_EQ(chip.dev.Byte(2, 2, 2111), 0x00);
  // Columns 2108 to 2111 take four of the eight zeros. The other four must not run on into the
  // next page.
  EXPECT_EQ(chip.dev.Byte(2, 3, 0), 0xFF);
}

TEST(SimNand, EraseGivesFFAndFreesThePages) {
  Chip chip;
  for (std::uint32_t p = 0; p < kNandPagesPerBlock; ++p) {
    chip.Program(Row(9, p), Pattern(p));
    chip.BusyPolls();
  }
  chip.Program(Row(10, 0), Pattern(99));
  chip.BusyPolls();
  // 64 pages of block 9 and one of block 10; after the erase the one page of block 10 is left.
  EXPECT_EQ(chip.dev.StoredPages(), 65u);
  chip.Erase(9);
  EXPECT_EQ(chip.BusyPolls(), 20);
  EXPECT_EQ(chip.dev.DataOut(), 0xE0);
  EXPECT_EQ(chip.dev.StoredPages(), 1u);
  EXPECT_EQ(chip.Read(Row(9, 17)), Page(kNandPageBytes, 0xFF));
  EXPECT_EQ(chip.Read(Row(10, 0)), Pattern(99));
}

TEST(SimNand, WriteProtectRefusesProgramAndErase) {
  Chip chip;
  chip.Program(Row(3, 0), Pattern(3));
  chip.BusyPolls();
  chip.dev.WpSet(false);
  EXPECT_EQ(chip.Status(), 0x60);  // ready, bit 7 low
  chip.Program(Row(3, 1), Pattern(4));
  // A refused operation does not go busy and does not set the fail bit: the first status read is
  // already 0x60, so bit 7 is the sole sign of the refusal.
  EXPECT_EQ(chip.Status(), 0x60);
  chip.Erase(3);
  EXPECT_EQ(chip.Status(), 0x60);
  EXPECT_TRUE(chip.dev.PageErased(3, 1));
  EXPECT_FALSE(chip.dev.PageErased(3, 0));
  chip.dev.WpSet(true);
  EXPECT_EQ(chip.Status(), 0xE0);
}

TEST(SimNand, BusyCountdownPerOperation) {
  struct Case {
    NandOp op;
    std::uint32_t polls;  // 0: the default
    int expected;
  };
  const Case cases[] = {
      {NandOp::kRead, 0, 2},    {NandOp::kProgram, 0, 5}, {NandOp::kErase, 0, 20},
      {NandOp::kReset, 0, 2},   {NandOp::kRead, 7, 7},    {NandOp::kProgram, 1, 1},
      {NandOp::kErase, 700, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    Chip chip;
    if (c.polls != 0) chip.dev.BusyPollsSet(c.op, c.polls);
    switch (c.op) {
      case NandOp::kRead: chip.Cmd(0x00), chip.Addr(0, 0), chip.Cmd(0x30); break;
      case NandOp::kProgram: chip.Program(0, Pattern(0)); break;
      case NandOp::kErase: chip.Erase(0); break;
      case NandOp::kReset: chip.Cmd(0xFF); break;
    }
    EXPECT_TRUE(chip.dev.Busy());
    // This read uses up one busy poll, hence the + 1 below. With a countdown of 1, BusyPolls then
    // finds the device ready at once and returns 0.
    EXPECT_EQ(chip.Status() & 0x60, 0);  // a busy status shows neither ready bit
    EXPECT_EQ(chip.BusyPolls() + 1, c.expected);
    EXPECT_FALSE(chip.dev.Busy());
  }
}

// Stuck busy is set per operation, so a reset ends a stuck read, program or erase after its own
// two polls. The last part makes the reset itself stick.
TEST(SimNand, StuckBusyUntilReset) {
  for (NandOp op : {NandOp::kRead, NandOp::kProgram, NandOp::kErase}) {
    SCOPED_TRACE(static_cast<int>(op));
    Chip chip;
    chip.dev.StuckBusySet(op, true);
    if (op == NandOp::kRead) chip.Cmd(0x00), chip.Addr(0, 0), chip.Cmd(0x30);
    if (op == NandOp::kProgram) chip.Program(0, Pattern(0));
    if (op == NandOp::kErase) chip.Erase(0);
    // Returning the limit itself means that ready was not seen within that many polls.
    EXPECT_EQ(chip.BusyPolls(30000), 30000);
    chip.Cmd(0xFF);
    EXPECT_EQ(chip.BusyPolls(), 2);
  }
  Chip chip;
  chip.dev.StuckBusySet(NandOp::kReset, true);
  chip.Cmd(0xFF);
  EXPECT_EQ(chip.BusyPolls(1000), 1000);
}

TEST(SimNand, ReadSetUpToleratesStatusAndResumesOutput) {
  Chip chip;
  const Page data = Pattern(5);
  chip.Program(Row(4, 4), data);
  chip.BusyPolls();
  // Status between the address and the confirm, as the reset sequence does.
  chip.Cmd(0x00);
  chip.Addr(Row(4, 4), 100);
  // The status command between address and confirm must leave the latched row and column alone, or
  // the 0x30 below would load another page or start at another column.
  EXPECT_EQ(chip.Status(), 0xE0);
  chip.Cmd(0x30);
  chip.BusyPolls();
  chip.Cmd(0x00);  // no address: data output from the column
  EXPECT_EQ(chip.Out(10), Page(data.begin() + 100, data.begin() + 110));
  EXPECT_EQ(chip.Status(), 0xE0);
  chip.Cmd(0x00);  // resumes where output stopped
  // Columns 100 to 109 have been read, and the status read in between must not move the column, so
  // output goes on at 110.
  EXPECT_EQ(chip.dev.DataOut(), data[110]);
  // 0x00 0x30 without an address reads the page again from the latched column.
  chip.Cmd(0x00);
  chip.Cmd(0x30);
  // Output restarts at the latched column 100, not at 111 where it had got to. There is no wait
  // here: the simulated device gives data right after 0x30.
  EXPECT_EQ(chip.dev.DataOut(), data[100]);
  // Past the last column the bus reads 0xFF.
  chip.Cmd(0x00);
  chip.Addr(Row(4, 4), 2110);
  chip.Cmd(0x30);
  EXPECT_EQ(chip.Out(3), (Page{data[2110], data[2111], 0xFF}));
}

TEST(SimNand, FactoryBadBlockMarks) {
  struct Case {
    const char* name;
    // Bit mask of the marked pages: bit 0 for page 0, bit 1 for page 1, so 3 marks both.
    unsigned pages;
    bool erase_fails;
  };
  const Case cases[] = {{"both pages, erase keeps", 3, false},
                        {"page 0 only", 1, false},
                        {"page 1 only, erase fails", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    chip.dev.FactoryBadSet(12, 0x00, c.pages);
    chip.dev.EraseOfBadBlockFailsSet(c.erase_fails);
    EXPECT_TRUE(chip.dev.IsFactoryBad(12));
    EXPECT_FALSE(chip.dev.IsFactoryBad(13));
    for (std::uint32_t p = 0; p < 2; ++p) {
      const std::uint8_t mark = (c.pages >> p & 1) ? 0x00 : 0xFF;
      EXPECT_EQ(chip.Read(Row(12, p), 2048, 1)[0], mark);  // spare byte 0
    }
    // A page away from the marks shows whether the erase took effect: it is erased on success and
    // keeps its data on failure.
    chip.Program(Row(12, 5), Pattern(12));
    chip.BusyPolls();
    chip.Erase(12);
    chip.BusyPolls();
    EXPECT_EQ(chip.dev.DataOut(), c.erase_fails ? 0xE1 : 0xE0);
    EXPECT_EQ(chip.dev.PageErased(12, 5), !c.erase_fails);
    for (std::uint32_t p = 0; p < 2; ++p) {
      // The marks outlast a successful erase too, and the byte beside the mark stays 0xFF.
      EXPECT_EQ(chip.dev.Byte(12, p, 2048), (c.pages >> p & 1) ? 0x00 : 0xFF);
      EXPECT_EQ(chip.dev.Byte(12, p, 2049), 0xFF);
    }
  }
}

// A block counts as bad when spare byte 0 of page 0 or page 1 differs from 0xFF, whatever the
// value. PageWrite puts the contents straight into the array, without bus cycles.
TEST(SimNand, FactoryMarksTakenFromContents) {
  Chip chip;
  Page page(kNandPageBytes, 0xFF);
  page[2048] = 0x00;
  chip.dev.PageWrite(30, 0, page.data());
  page[2048] = 0x0F;
  chip.dev.PageWrite(31, 1, page.data());
  // The buffer is shared by the three writes, so the mark byte is restored before byte 2049 is
  // changed.
  page[2048] = 0xFF;
  page[2049] = 0x00;  // not the mark byte
  chip.dev.PageWrite(32, 0, page.data());
  EXPECT_EQ(chip.dev.FactoryBadFromContents(), 2u);
  chip.Erase(31);
  chip.BusyPolls();
  // The erase keeps the mark with its own value 0x0F, not a fixed 0x00.
  EXPECT_EQ(chip.dev.Byte(31, 1, 2048), 0x0F);
  EXPECT_FALSE(chip.dev.IsFactoryBad(32));
}

TEST(SimNand, InjectedProgramAndEraseFailures) {
  Chip chip;
  chip.dev.ProgramFailAdd(20, 3);
  chip.dev.ProgramFailAdd(21);  // every page
  chip.dev.EraseFailAdd(22);
  struct Step {
    std::uint32_t block, page;
    bool fails;
  };
  for (const Step& s : {Step{20, 3, true}, Step{20, 4, false}, Step{21, 0, true}, Step{21, 63, true}}) {
    chip.Program(Row(s.block, s.page), Pattern(s.page));
    chip.BusyPolls();
    EXPECT_EQ(chip.dev.DataOut(), s.fails ? 0xE1 : 0xE0) << s.block << "/" << s.page;
    // A failed program leaves the page as it was, here erased, so the expected value equals the
    // fail flag.
    EXPECT_EQ(chip.dev.PageErased(s.block, s.page), s.fails);
  }
  chip.Program(Row(22, 0), Pattern(0));
  chip.BusyPolls();
  chip.Erase(22);
  chip.BusyPolls();
  EXPECT_EQ(chip.dev.DataOut(), 0xE1);
  // The failed erase must also leave the data in place.
  EXPECT_FALSE(chip.dev.PageErased(22, 0));
  // The fail bit belongs to the last operation.
  chip.Erase(23);
  chip.BusyPolls();
  EXPECT_EQ(chip.dev.DataOut(), 0xE0);
  // Row 20/3 failed above; with the faults cleared the same program passes.
  chip.dev.FaultsClear();
  chip.Program(Row(20, 3), Pattern(3));
  chip.BusyPolls();
  EXPECT_EQ(chip.dev.DataOut(), 0xE0);
}

TEST(SimNand, BitFlipsOnRead) {
  Chip chip;
  const Page data = Pattern(8);
  chip.Program(Row(40, 2), data);
  chip.BusyPolls();
  chip.dev.BitFlipAdd(40, 2, 100, 0x04, false);
  // The last argument makes the flip show on the first read alone; the flip at byte 100 shows on
  // each read. The mask is XORed in, so 0x81 inverts bits 7 and 0.
  chip.dev.BitFlipAdd(40, 2, 2050, 0x81, true);
  Page first = data, later = data;
  first[100] ^= 0x04;
  first[2050] ^= 0x81;
  later[100] ^= 0x04;
  EXPECT_EQ(chip.Read(Row(40, 2)), first);
  EXPECT_EQ(chip.Read(Row(40, 2)), later);
  EXPECT_EQ(chip.Read(Row(40, 2)), later);
  EXPECT_EQ(chip.Read(Row(40, 3)), Page(kNandPageBytes, 0xFF));
  // Byte looks at the array directly and does not see the injected flips.
  EXPECT_EQ(chip.dev.Byte(40, 2, 100), data[100]);  // the array keeps its data
}

TEST(SimNand, CycleLog) {
  Chip chip;
  chip.Cmd(0x90);
  chip.dev.Address(0x00);
  chip.dev.DataOut();
  EXPECT_TRUE(chip.dev.Log().empty());  // off by default
  chip.dev.LogEnable(true);
  chip.Cmd(0x90);
  chip.dev.Address(0x00);
  chip.Out(2);
  chip.Program(Row(1, 2), Page{0x5A}, 2048);
  // The first poll after the program is still busy: both ready bits are low and bit 7 (not
  // protected) is high, hence 0x80 as the last entry.
  chip.Status();
  const std::vector<NandLogEntry> expected = {
      {NandCycle::kCommand, 0x90}, {NandCycle::kAddress, 0x00}, {NandCycle::kDataOut, 0x98},
      {NandCycle::kDataOut, 0xD1}, {NandCycle::kCommand, 0x80}, {NandCycle::kAddress, 0x00},
      {NandCycle::kAddress, 0x08}, {NandCycle::kAddress, 0x42}, {NandCycle::kAddress, 0x00},
      {NandCycle::kDataIn, 0x5A},  {NandCycle::kCommand, 0x10}, {NandCycle::kCommand, 0x70},
      {NandCycle::kDataOut, 0x80},
  };
  EXPECT_EQ(chip.dev.Log(), expected) << NandLogText(chip.dev.Log());
  EXPECT_EQ(NandLogText({{NandCycle::kCommand, 0x90}, {NandCycle::kDataIn, 0x5A}}), "C 90\nI 5A\n");
  // The logged path stores the same data as the unlogged one.
  EXPECT_EQ(chip.dev.Byte(1, 2, 2048), 0x5A);
}

// The block forms of the data cycles (the sequencer's) against the same cycles one by one, on
// two devices given the same history: data output within and past the page register's end,
// status output (each read a poll), data input into the register's end, and the logged path.
TEST(SimNand, BlockDataCyclesMatchSingleCycles) {
  struct Case {
    const char* what;
    std::uint32_t col;
    std::uint32_t n;
    bool status;
    bool log;
  };
  const Case cases[] = {
      {"data output", 100, 700, false, false},
      {"data output past the end", 2000, 300, false, false},
      {"data output at the end", 2112, 5, false, false},
      {"status output", 0, 30, true, false},
      {"logged data output", 2100, 20, false, true},
  };
  const Page page = Pattern(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chip one, block;
    for (Chip* chip : {&one, &block}) {
      chip->Program(Row(3, 4), page);
      chip->BusyPolls();
      // A length of 0 sets up the output at the column without using any of it; column 2112 is
      // just past the register's end.
      chip->Read(Row(3, 4), c.col, 0);
      chip->Cmd(0x00);
      // The erase is busy for 20 polls and the case reads 30 bytes, so the block read crosses from
      // busy to ready.
      if (c.status) chip->Erase(3);  // busy for a while: the polls count down
      if (c.status) chip->Cmd(0x70);
      // Switched on after the set-up, so the logs hold just the cycles under comparison.
      chip->dev.LogEnable(c.log);
    }
    const Page singles = one.Out(c.n);
    Page blocks(c.n);
    block.dev.DataOutBlock(blocks.data(), c.n);
    EXPECT_EQ(blocks, singles);
    EXPECT_EQ(block.dev.Log(), one.dev.Log());
    EXPECT_EQ(block.Out(4), one.Out(4));  // the column (or the busy count) moved on alike
  }
  // Data input: into the register up to its end, the rest dropped; logged or not.
  for (bool log : {false, true}) {
    SCOPED_TRACE(log ? "logged data input" : "data input");
    Chip one, block;
    const Page data = Pattern(8);
    for (Chip* chip : {&one, &block}) {
      chip->dev.LogEnable(log);
      chip->Cmd(0x80);
      chip->Addr(Row(5, 6), 1000);
    }
    // From column 1000 there is room for 1112 bytes; the remaining 388 are dropped.
    for (std::uint32_t i = 0; i < 1500; ++i) one.dev.DataIn(data[i]);
    block.dev.DataInBlock(data.data(), 1500);
    for (Chip* chip : {&one, &block}) {
      chip->Cmd(0x10);
      chip->BusyPolls();
    }
    EXPECT_EQ(block.Read(Row(5, 6)), one.Read(Row(5, 6)));
    EXPECT_EQ(block.dev.Log(), one.dev.Log());
  }
}

// Pages of erased rows go back to the store and are handed out again: a device whose rows are
// programmed, erased and programmed again holds the data of the second program only.
TEST(SimNand, ErasedPagesAreReused) {
  Chip chip;
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t b = 20; b < 40; ++b) {
      for (std::uint32_t p = 0; p < kNandPagesPerBlock; p += 9) {
        // The round is part of the seed, so data left over from the first round differs from what
        // the final reads expect.
        chip.Program(Row(b, p), Pattern(b * 100 + p + round));
        chip.BusyPolls();
      }
      if (round == 0) {
        chip.Erase(b);
        chip.BusyPolls();
      }
    }
    // Pages 0, 9, ... 63 make 8 per block, over 20 blocks 160. The first round erases each block
    // again and must end with none stored.
    EXPECT_EQ(chip.dev.StoredPages(), round == 0 ? 0u : 20u * 8u);
  }
  for (std::uint32_t b = 20; b < 40; ++b)
    for (std::uint32_t p = 0; p < kNandPagesPerBlock; ++p)
      EXPECT_EQ(chip.Read(Row(b, p)), p % 9 == 0 ? Pattern(b * 100 + p + 1) : Page(kNandPageBytes, 0xFF))
          << "block " << b << " page " << p;
}

TEST(SimNand, PowerUpStartsIdle) {
  Chip chip;
  chip.dev.PowerSet(true);
  chip.Cmd(0x80);
  chip.Addr(Row(1, 1), 0);
  // The zero byte would clear bits if the program went through, so an erased page proves that
  // nothing was written.
  chip.dev.DataIn(0x00);
  chip.dev.PowerSet(false);
  chip.dev.PowerSet(true);
  chip.Cmd(0x10);  // the set-up was lost with the supply
  EXPECT_TRUE(chip.dev.PageErased(1, 1));
  // Without its 0x80 the 0x10 counts as an unknown command.
  EXPECT_EQ(chip.dev.UnknownCommands(), 1u);
}

// Each rejected address is one past the last valid one: block 1024, page 64, column 2112. The last
// line takes the highest valid address of all three.
TEST(SimNand, FaultAddressesAreChecked) {
  NandDevice dev;
  EXPECT_THROW(dev.ProgramFailAdd(1024, 0), std::out_of_range);
  EXPECT_THROW(dev.ProgramFailAdd(0, 64), std::out_of_range);
  EXPECT_THROW(dev.EraseFailAdd(1024), std::out_of_range);
  EXPECT_THROW(dev.BitFlipAdd(0, 0, 2112, 1, false), std::out_of_range);
  EXPECT_THROW(dev.FactoryBadSet(1024), std::out_of_range);
  EXPECT_NO_THROW(dev.BitFlipAdd(1023, 63, 2111, 1, false));
}

class SimNandFile : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's files.
  std::filesystem::path dir_ = std::filesystem::path(::testing::TempDir()) /
                               ("sim_nand_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST_F(SimNandFile, SaveAndLoadRoundTrip) {
  NandDevice a;
  a.WpSet(true);
  const Page first = Pattern(100), last = Pattern(101);
  a.PageWrite(0, 0, first.data());
  a.PageWrite(1023, 63, last.data());
  a.FactoryBadSet(77);
  const std::string path = (dir_ / "socket1.bin").string();
  std::string error;
  ASSERT_TRUE(a.Save(path, error)) << error;
  // 65,536 rows of 2,112 bytes: pages that are not stored are written out too, as 0xFF.
  EXPECT_EQ(std::filesystem::file_size(path), 138412032u);

  // The file layout: row r at r * 2112, its 2,048 main bytes, then its 64 spare bytes.
  std::ifstream f(path, std::ios::binary);
  auto at = [&](std::uint64_t off) {
    f.seekg(static_cast<std::streamoff>(off));
    return static_cast<std::uint8_t>(f.get());
  };
  EXPECT_EQ(at(0), first[0]);
  EXPECT_EQ(at(2111), first[2111]);
  EXPECT_EQ(at(2112), 0xFF);
  EXPECT_EQ(at(std::uint64_t{77 * 64} * 2112 + 2048), 0x00);      // factory mark, page 0
  EXPECT_EQ(at(std::uint64_t{77 * 64 + 1} * 2112 + 2048), 0x00);  // and page 1
  EXPECT_EQ(at(std::uint64_t{77 * 64 + 1} * 2112 + 2047), 0xFF);
  EXPECT_EQ(at(138412032u - 2112), last[0]);
  EXPECT_EQ(at(138412032u - 1), last[2111]);

  NandDevice b;
  ASSERT_TRUE(b.Load(path, error)) << error;
  // The two written pages and the two marked pages of block 77. Rows that are all 0xFF in the file
  // take no storage after loading.
  EXPECT_EQ(b.StoredPages(), 4u);
  Page got(kNandPageBytes);
  b.PageRead(0, 0, got.data());
  EXPECT_EQ(got, first);
  b.PageRead(1023, 63, got.data());
  EXPECT_EQ(got, last);
  EXPECT_EQ(b.Byte(77, 1, 2048), 0x00);
  EXPECT_TRUE(b.PageErased(500, 0));
}

TEST_F(SimNandFile, LoadRefusesBadFiles) {
  const std::string short_file = (dir_ / "short.bin").string();
  {
    // The inner scope closes the stream, so all 64 rows, 135,168 bytes, are in the file before
    // Load opens it.
    std::ofstream f(short_file, std::ios::binary);
    f << std::string(2112 * 64, '\0');
  }
  NandDevice dev;
  const Page data = Pattern(1);
  // A page stored beforehand shows that a refused load leaves the contents alone.
  dev.PageWrite(5, 5, data.data());
  std::string error;
  EXPECT_FALSE(dev.Load(short_file, error));
  EXPECT_NE(error.find("135168 bytes"), std::string::npos) << error;
  EXPECT_NE(error.find("138412032 bytes"), std::string::npos) << error;
  EXPECT_NE(error.find(short_file), std::string::npos) << error;
  // The error string is reused, so the check below also shows that this failure writes its own
  // message.
  EXPECT_FALSE(dev.Load((dir_ / "missing.bin").string(), error));
  EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
  // Nothing changed.
  EXPECT_EQ(dev.StoredPages(), 1u);
  EXPECT_EQ(dev.Byte(5, 5, 7), data[7]);
  // Save does not create the missing directory; it fails and names the path.
  EXPECT_FALSE(dev.Save((dir_ / "no_such_dir" / "x.bin").string(), error));
  EXPECT_NE(error.find("no_such_dir"), std::string::npos) << error;
}

}  // namespace
}  // namespace sim
