// Four simulated devices driven through the engine's registers, cycle for cycle as the
// module's software path drives them: command and address cycles through the address-line
// register, per-socket address bytes through the data-select register, gang data, gang
// compares and the single-socket port.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "board/board_access.h"
#include "board/sim_board.h"
#include "board/sim_engine.h"
#include "board/sim_nand.h"

namespace sim {
namespace {

using Page = std::vector<std::uint8_t>;
using Rows = std::array<std::uint32_t, 4>;

constexpr std::uint32_t kCle = 1u << 29;
constexpr std::uint32_t kAle = 1u << 28;

Page Pattern(std::uint32_t seed) {
  Page p(kNandPageBytes);
  std::uint32_t x = seed * 2654435761u + 7;
  for (auto& b : p) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return p;
}

Rows SameRow(std::uint32_t row) { return {row, row, row, row}; }
std::uint32_t Row(std::uint32_t block, std::uint32_t page) { return block * kNandPagesPerBlock + page; }

// ---- The module's cycle primitives ----

void Lines(std::uint32_t set, std::uint32_t clear) {
  board::Write32(kAddrLineReg, (board::Read32(kAddrLineReg) | set) & ~clear);
}
void C(std::uint8_t cmd) {
  Lines(kCle, 0);
  board::Write16(kGangPort, cmd);
  Lines(0, kCle);
}
// One address cycle with a byte per socket.
void A1(const std::array<std::uint16_t, 4>& bytes) {
  for (unsigned i = 0; i < 4; ++i) board::Write16(kSocketDataReg0 + 2 * i, bytes[i]);
  const std::uint16_t select = board::Read16(kDataSelectReg);
  board::Write16(kDataSelectReg, 0xFFFF);
  Lines(kAle, 0);
  board::Write16(kGangPort, 0);
  Lines(0, kAle);
  board::Write16(kDataSelectReg, select);
  for (unsigned i = 0; i < 4; ++i) board::Write16(kSocketDataReg0 + 2 * i, 0);
}
std::array<std::uint16_t, 4> Lane(const Rows& rows, unsigned shift) {
  std::array<std::uint16_t, 4> v{};
  for (unsigned i = 0; i < 4; ++i) v[i] = static_cast<std::uint16_t>(rows[i] >> shift & 0xFF);
  return v;
}
// Two column cycles, then row low and row high, each socket its own row.
void A(std::uint32_t col, const Rows& rows) {
  A1(Lane(SameRow(col), 0));
  A1(Lane(SameRow(col), 8));
  A1(Lane(rows, 0));
  A1(Lane(rows, 8));
}
void ARow(const Rows& rows) {
  A1(Lane(rows, 0));
  A1(Lane(rows, 8));
}
std::uint16_t R() { return board::Read16(kGangPort); }
void Compare(std::uint16_t value, std::uint16_t mask) {
  board::Write16(kCompareReg, value);
  board::Write16(kCompareMaskReg, mask);
}
// Ready wait on bit 6: the polls that still flagged a socket, or -1 when one never got ready.
int BusyWait(int polls) {
  Compare(0x40, static_cast<std::uint16_t>(~0x40));
  C(0x70);
  for (int i = 0; i < polls; ++i) {
    if (R() == 0) return i;
  }
  return -1;
}
// Completion of a program or erase: bits 0, 6 and 7 compared; the flags of the last poll.
std::uint16_t Poll(int polls, int* used = nullptr) {
  Compare(0x00C0, 0xFF3E);
  C(0x70);
  std::uint16_t flags = 0;
  int i = 0;
  while (i < polls) {
    ++i;
    if ((flags = R()) == 0) break;
  }
  if (used) *used = i;
  return flags;
}
void ProgramPage(const Rows& rows, const Page& data) {
  ASSERT_GE(BusyWait(750), 0);
  C(0x80);
  A(0, rows);
  for (std::uint8_t b : data) board::Write16(kGangPort, b);
  C(0x10);
}
void ReadSetUp(const Rows& rows, std::uint32_t col = 0) {
  ASSERT_GE(BusyWait(30), 0);
  C(0x00);
  A(col, rows);
  C(0x30);
  ASSERT_GE(BusyWait(30), 0);
  C(0x00);
}
// Gang compare of a page: the OR of the flags, and the elements that flagged.
std::uint16_t VerifyPage(const Page& expected, std::vector<std::pair<std::size_t, std::uint16_t>>* hits = nullptr) {
  std::uint16_t all = 0;
  board::Write16(kCompareMaskReg, 0xFF00);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    board::Write16(kCompareReg, expected[i]);
    const std::uint16_t f = R();
    if (f != 0 && hits) hits->push_back({i, f});
    all |= f;
  }
  return all;
}
void IdCommand() {
  C(0x90);
  A1({0, 0, 0, 0});
}

class SimEngine : public ::testing::Test {
 protected:
  std::array<std::unique_ptr<NandDevice>, 4> dev_;

  void SetUp() override {
    BoardReset();
    EngineFaultsClear();
    BoardState& b = Board();
    for (unsigned i = 0; i < 4; ++i) {
      dev_[i] = std::make_unique<NandDevice>();
      b.device[i] = dev_[i].get();
    }
    b.socket_ctrl = 0xF000;  // DUT 1-4 active
    b.supply = {330, 800, 300};
    b.device_active = true;
    b.ce_level = 0;
    b.wp_level = 1;
  }
  void TearDown() override {
    Board().device = {};
    BoardReset();
  }
  void LogAll(bool on) {
    for (auto& d : dev_) d->LogEnable(on);
  }
  Page Stored(unsigned socket, std::uint32_t row) const {
    Page p(kNandPageBytes);
    dev_[socket]->PageRead(row / kNandPagesPerBlock, row % kNandPagesPerBlock, p.data());
    return p;
  }
};

TEST_F(SimEngine, IdCheck) {
  dev_[2]->IdSet({0x98, 0xD3});
  dev_[0]->LogEnable(true);
  IdCommand();
  Compare(0x0098, 0xFF00);
  EXPECT_EQ(R(), 0);
  board::Write16(kCompareReg, 0x00D1);
  EXPECT_EQ(R(), 0x4);  // DUT 3 alone
  EXPECT_EQ(board::Read16(kReadBackReg0 + 4), kBusUpperJunk | 0xD3);
  EXPECT_EQ(board::Read16(kReadBackReg0), kBusUpperJunk | 0xD1);
  EXPECT_EQ(board::Read16(kCompareReg), 0x00D1);  // compare reads back what was written
  const std::vector<NandLogEntry> expected = {{NandCycle::kCommand, 0x90},
                                              {NandCycle::kAddress, 0x00},
                                              {NandCycle::kDataOut, 0x98},
                                              {NandCycle::kDataOut, 0xD1}};
  EXPECT_EQ(dev_[0]->Log(), expected) << NandLogText(dev_[0]->Log());
}

TEST_F(SimEngine, PageProgramAndReadBackPerSocketRows) {
  const Rows rows = {Row(100, 5), Row(200, 5), Row(300, 5), Row(1023, 63)};
  const Page data = Pattern(1);
  ProgramPage(rows, data);
  int polls = 0;
  EXPECT_EQ(Poll(750, &polls), 0);
  EXPECT_EQ(polls, 6);  // five busy polls, then ready
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Stored(i, rows[i]), data);
    EXPECT_EQ(dev_[i]->StoredPages(), 1u);  // only its own row
  }
  ReadSetUp(rows);
  EXPECT_EQ(VerifyPage(data), 0);

  // The single-socket port reads DUT 3's data, the upper byte undriven.
  Board().socket_ctrl = static_cast<std::uint16_t>(0xF000 | 2u << kSocketCtrlReadDutShift);
  ReadSetUp(rows);
  Page got(kNandPageBytes);
  bool upper_junk = true;
  for (auto& b : got) {
    const std::uint16_t v = board::Read16(kSinglePort);
    upper_junk = upper_junk && (v & 0xFF00) == kBusUpperJunk;
    b = static_cast<std::uint8_t>(v);
  }
  EXPECT_EQ(got, data);
  EXPECT_TRUE(upper_junk);
}

TEST_F(SimEngine, PerSocketDataAndCompareWithOwnRegister) {
  const std::array<Page, 4> data = {Pattern(10), Pattern(11), Pattern(12), Pattern(13)};
  const Rows rows = SameRow(Row(8, 0));
  ASSERT_GE(BusyWait(750), 0);
  C(0x80);
  A(0, rows);
  board::Write16(kDataSelectReg, 0xFFFF);
  for (std::size_t k = 0; k < kNandPageBytes; ++k) {
    for (unsigned i = 0; i < 4; ++i) board::Write16(kSocketDataReg0 + 2 * i, data[i][k]);
    board::Write16(kGangPort, 0);
  }
  board::Write16(kDataSelectReg, 0);
  C(0x10);
  EXPECT_EQ(Poll(750), 0);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(Stored(i, rows[i]), data[i]) << i;

  // Mode bit 3: each socket against its own data register.
  ReadSetUp(rows);
  board::Write16(kModeReg, board::Read16(kModeReg) | kModeCompareSocketData);
  board::Write16(kCompareMaskReg, 0xFF00);
  board::Write16(kCompareReg, data[0][0] ^ 0xFF);  // not used in this mode
  std::uint16_t all = 0;
  for (std::size_t k = 0; k < kNandPageBytes; ++k) {
    for (unsigned i = 0; i < 4; ++i) {
      const std::uint8_t expect = (i == 1 && k == 77) ? data[i][k] ^ 1 : data[i][k];
      board::Write16(kSocketDataReg0 + 2 * i, expect);
    }
    const std::uint16_t f = R();
    EXPECT_EQ(f, k == 77 ? 0x2 : 0) << k;
    all |= f;
  }
  EXPECT_EQ(all, 0x2);
}

TEST_F(SimEngine, BlockErase) {
  const Rows rows = {Row(4, 0), Row(5, 0), Row(6, 0), Row(7, 0)};
  for (std::uint32_t p : {0u, 1u, 63u}) {
    Rows r = rows;
    for (auto& x : r) x += p;
    ProgramPage(r, Pattern(p));
    ASSERT_EQ(Poll(750), 0);
  }
  const Rows other = SameRow(Row(8, 0));
  ProgramPage(other, Pattern(9));
  ASSERT_EQ(Poll(750), 0);

  Board().ce_level = 1;
  Board().ce_level = 0;
  ASSERT_GE(BusyWait(30), 0);
  C(0x60);
  ARow(rows);
  C(0xD0);
  int polls = 0;
  EXPECT_EQ(Poll(30000, &polls), 0);
  EXPECT_EQ(polls, 21);
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dev_[i]->StoredPages(), 1u);  // block 8 stays
    EXPECT_EQ(Stored(i, other[i]), Pattern(9));
  }
}

TEST_F(SimEngine, StatusWithWriteProtectLow) {
  const Rows rows = SameRow(Row(3, 0));
  ProgramPage(rows, Pattern(3));
  ASSERT_EQ(Poll(750), 0);
  Board().wp_level = 0;
  struct Case {
    const char* name;
    std::function<void()> op;
  };
  const Case cases[] = {
      {"program", [&] { ProgramPage(SameRow(Row(3, 1)), Pattern(4)); }},
      {"erase",
       [&] {
         C(0x60);
         ARow(rows);
         C(0xD0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.op();
    int polls = 0;
    EXPECT_EQ(Poll(750, &polls), 0xF);  // flagged on every poll
    EXPECT_EQ(polls, 750);
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(board::Read16(kReadBackReg0 + 2 * i), kBusUpperJunk | 0x60);  // ready, bit 7 low
      EXPECT_EQ(Stored(i, Row(3, 0)), Pattern(3));
      EXPECT_TRUE(dev_[i]->PageErased(3, 1));
    }
  }
}

TEST_F(SimEngine, ProgramFailureOnOneSocketOfFour) {
  const Rows rows = {Row(10, 2), Row(20, 2), Row(30, 2), Row(40, 2)};
  dev_[1]->ProgramFailAdd(20, 2);
  ProgramPage(rows, Pattern(5));
  int polls = 0;
  EXPECT_EQ(Poll(750, &polls), 0x2);
  EXPECT_EQ(polls, 750);
  EXPECT_EQ(board::Read16(kReadBackReg0 + 2), kBusUpperJunk | 0xE1);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(dev_[i]->PageErased(rows[i] / 64, 2), i == 1) << i;
  // The next page passes on all four.
  Rows next = rows;
  for (auto& r : next) ++r;
  ProgramPage(next, Pattern(6));
  EXPECT_EQ(Poll(750), 0);
}

TEST_F(SimEngine, BitFlipSeenOnOneSocketOnly) {
  const Rows rows = SameRow(Row(50, 0));
  const Page data = Pattern(7);
  ProgramPage(rows, data);
  ASSERT_EQ(Poll(750), 0);
  dev_[2]->BitFlipAdd(50, 0, 100, 0x10, false);
  std::vector<std::pair<std::size_t, std::uint16_t>> hits;
  ReadSetUp(rows);
  EXPECT_EQ(VerifyPage(data, &hits), 0x4);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].first, 100u);
  EXPECT_EQ(hits[0].second, 0x4);
  // The read-back register of the last cycle; re-read element 100 to see the flipped byte.
  ReadSetUp(rows, 100);
  Compare(data[100], 0xFF00);
  EXPECT_EQ(R(), 0x4);
  EXPECT_EQ(board::Read16(kReadBackReg0 + 4), kBusUpperJunk | (data[100] ^ 0x10));
  EXPECT_EQ(board::Read16(kReadBackReg0 + 2), kBusUpperJunk | data[100]);
}

TEST_F(SimEngine, FactoryMarkRead) {
  dev_[3]->FactoryBadSet(60);
  dev_[1]->FactoryBadSet(60, 0x00, 2);  // page 1 only
  for (std::uint32_t page : {0u, 1u}) {
    SCOPED_TRACE(page);
    C(0x00);
    A(2048, SameRow(Row(60, page)));
    C(0x30);
    ASSERT_GE(BusyWait(30), 0);
    C(0x00);
    Compare(0xFFFF, 0xFF00);
    EXPECT_EQ(R(), page == 0 ? 0x8 : 0xA);
  }
}

TEST_F(SimEngine, WhichSocketsTakeTheCycles) {
  struct Case {
    const char* name;
    std::function<void(BoardState&)> setup;
    std::uint16_t maker_flags;  // gang compare of the first ID byte
    unsigned logged;            // sockets whose device saw any cycle
  };
  const Case cases[] = {
      {"all four", [](BoardState&) {}, 0x0, 0xF},
      {"DUT 2 disabled", [](BoardState& b) { b.socket_ctrl = 0xD000; }, 0x0, 0xD},
      {"CE high", [](BoardState& b) { b.ce_level = 1; }, 0xF, 0x0},
      {"no supply", [](BoardState& b) { b.supply[0] = 0; }, 0xF, 0x0},
      {"device not active", [](BoardState& b) { b.device_active = false; }, 0xF, 0x0},
      {"DUT 4 socket empty", [](BoardState& b) { b.device[3] = nullptr; }, 0x8, 0x7},
      {"no socket active", [](BoardState& b) { b.socket_ctrl = 0; }, 0x0, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    LogAll(true);
    c.setup(Board());
    IdCommand();
    Compare(0x0098, 0xFF00);
    EXPECT_EQ(R(), c.maker_flags);
    unsigned logged = 0;
    for (unsigned i = 0; i < 4; ++i) logged |= dev_[i]->Log().empty() ? 0u : 1u << i;
    EXPECT_EQ(logged, c.logged);
  }
  // What the engine reads where no device drives the bus.
  SetUp();
  Board().device[3] = nullptr;
  Board().ce_level = 1;
  Compare(0, 0);
  R();
  EXPECT_EQ(board::Read16(kReadBackReg0), kBusUpperJunk | kBusFloatingValue);
  EXPECT_EQ(board::Read16(kReadBackReg0 + 6), kBusUpperJunk | kBusEmptyValue);
}

// Sockets left out of a command end up in another state than the rest: each still answers
// from its own state in the same gang cycle.
TEST_F(SimEngine, SocketsInDifferentStatesShareAGangCycle) {
  const Rows rows = SameRow(Row(70, 1));
  const Page data = Pattern(70);
  ProgramPage(rows, data);
  ASSERT_EQ(Poll(750), 0);
  ReadSetUp(rows);
  C(0x70);                        // every socket to status output
  Board().socket_ctrl = 0xB000;   // DUT 3 out while the others return to data output
  C(0x00);
  Board().socket_ctrl = 0xF000;
  Compare(data[0], 0xFF00);
  EXPECT_EQ(R(), data[0] == 0xE0 ? 0x0 : 0x4);
  EXPECT_EQ(board::Read16(kReadBackReg0 + 4), kBusUpperJunk | 0xE0);
  EXPECT_EQ(board::Read16(kReadBackReg0 + 6), kBusUpperJunk | data[0]);
  board::Write16(kCompareReg, data[1]);
  EXPECT_EQ(R(), data[1] == 0xE0 ? 0x0 : 0x4);

  // Data input: DUT 2 was left out of the program set-up and ignores the data.
  Board().socket_ctrl = 0xD000;
  C(0x80);
  A(0, SameRow(Row(71, 0)));
  Board().socket_ctrl = 0xF000;
  for (std::uint8_t b : data) board::Write16(kGangPort, b);
  C(0x10);
  EXPECT_EQ(Poll(750), 0);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(dev_[i]->PageErased(71, 0), i == 1) << i;
  EXPECT_EQ(Stored(0, Row(71, 0)), data);
}

TEST_F(SimEngine, CompareMaskDecidesOverTheUndrivenUpperByte) {
  IdCommand();
  Compare(0x0098, 0x0000);
  EXPECT_EQ(R(), 0xF);  // 0xA598 against 0x0098
  Compare(0x00D1, 0xFF00);
  EXPECT_EQ(R(), 0x0);
  IdCommand();
  Compare(0xA598, 0x0000);
  EXPECT_EQ(R(), 0x0);
}

TEST_F(SimEngine, RegisterWritesStartNoCycle) {
  LogAll(true);
  Compare(0x1234, 0x5678);
  for (unsigned i = 0; i < 4; ++i) board::Write16(kSocketDataReg0 + 2 * i, 0xAA55);
  board::Write16(kDataSelectReg, 0xFFFF);
  board::Write16(kReg9, 0xFF);
  for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(dev_[i]->Log().empty()) << i;
}

TEST_F(SimEngine, CleAndAleBothHighIsAFault) {
  LogAll(true);
  Lines(kCle | kAle, 0);
  board::Write16(kGangPort, 0x90);
  Lines(0, kCle | kAle);
  EXPECT_EQ(EngineFaultsGet().cle_ale_both_high, 1u);
  for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(dev_[i]->Log().empty()) << i;
  EngineFaultsClear();  // the fault was the point
}

TEST_F(SimEngine, SoftwareCycleWhileSequencerOwnsTheBusIsCounted) {
  board::Write32(kSeqRegFirst + 0x10, 0xFF);  // data mask
  board::Write16(kGangPort, 0);
  EXPECT_EQ(EngineFaultsGet().sequencer_owns_bus, 1u);
  board::Write32(kSeqRegFirst + 0x10, 0);
  R();
  EXPECT_EQ(EngineFaultsGet().sequencer_owns_bus, 1u);
  EngineFaultsClear();  // the fault was the point
}

TEST_F(SimEngine, LegacyModeLines) {
  LogAll(true);
  board::Write16(kModeReg, kModeLegacy);
  // CE of DUT 2 low only; CLE and ALE are lines 4 and 5.
  board::Write32(kAddrLineReg, 0xD);
  Lines(kLegacyCle, 0);
  board::Write16(kGangPort, 0x90);
  Lines(0, kLegacyCle);
  Lines(kLegacyAle, 0);
  board::Write16(kGangPort, 0x00);
  Lines(0, kLegacyAle);
  Compare(0x0098, 0xFF00);
  EXPECT_EQ(R(), 0xD);  // the deselected sockets read floating data
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(dev_[i]->Log().empty(), i != 1) << i;
  // Data pins driven with WE held: no cycle reaches a device.
  dev_[1]->LogClear();
  board::Write32(kControlReg, board::Read32(kControlReg) | kControlDataPins);
  board::Write32(kAddrLineReg, board::Read32(kAddrLineReg) | 0x40);
  board::Write16(kGangPort, 0xFFFF);
  board::Write32(kControlReg, board::Read32(kControlReg) & ~kControlDataPins);
  EXPECT_TRUE(dev_[1]->Log().empty());
  // WE line left high: ordinary cycles go on.
  board::Write16(kCompareReg, 0x00D1);
  EXPECT_EQ(R(), 0xD);
  EXPECT_EQ(dev_[1]->Log().size(), 1u);
}

TEST_F(SimEngine, SingleSocketPortStrobesOnlyTheReadSocket) {
  Board().socket_ctrl = static_cast<std::uint16_t>(0xF000 | 1u << kSocketCtrlReadDutShift);  // DUT 2
  IdCommand();
  LogAll(true);
  EXPECT_EQ(board::Read16(kSinglePort), kBusUpperJunk | 0x98);
  Lines(kCle, 0);
  board::Write16(kSinglePort, 0xFF);
  Lines(0, kCle);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(dev_[i]->Log().size(), i == 1 ? 2u : 0u) << i;
  EXPECT_EQ(dev_[1]->Log()[1], (NandLogEntry{NandCycle::kCommand, 0xFF}));
}

}  // namespace
}  // namespace sim
