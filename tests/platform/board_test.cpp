// The simulated board's address decoder: register file, RAMs, processor registers and the
// loud failure of accesses the board does not decode.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board_access.h"
#include "board/sim_board.h"

namespace {

// Drives the board accessors the module uses (16-bit and 32-bit reads and writes, block copies)
// against the one simulated state behind sim::Board(). Most tests work from both sides: a value
// written by address must show up in the state's field, and a field set directly must show up at
// the address. Because that state outlives a test, it is reset before and after each one. Accesses
// that do not fit the address map must end in a std::logic_error instead of returning some value.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::BoardReset(); }
  void TearDown() override { sim::BoardReset(); }
};

// Pairs a bus address with a pointer to the state member behind it, so one loop can reach the same
// register from both sides. A wrong pairing of address and field fails under the name given here.
struct Reg16Case {
  const char* name;
  std::uint32_t addr;
  std::uint16_t sim::BoardState::*field;
};

// Plain 16-bit storage: what is written reads back, and a read-modify-write keeps the other bits.
TEST_F(BoardTest, SixteenBitRegistersAreReadModifyWriteStorage) {
  const Reg16Case cases[] = {
      {"data select", sim::kDataSelectReg, &sim::BoardState::data_select},
      {"register 9", sim::kReg9, &sim::BoardState::reg9},
      {"mode", sim::kModeReg, &sim::BoardState::mode},
      {"compare", sim::kCompareReg, &sim::BoardState::compare},
      {"compare mask", sim::kCompareMaskReg, &sim::BoardState::compare_mask},
      {"socket mode", sim::kSocketModeReg, &sim::BoardState::socket_mode},
      {"socket control", sim::kSocketCtrlReg, &sim::BoardState::socket_ctrl},
      {"scope", sim::kScopeReg, &sim::BoardState::scope},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board::Write16(c.addr, 0xA5C3);
    EXPECT_EQ(sim::Board().*c.field, 0xA5C3);
    // Traced: 0xA5C3 with bit 4 set is 0xA5D3, and with bit 15 cleared 0x25D3. The casts are
    // needed because | and ~ work on int.
    board::Write16(c.addr, static_cast<std::uint16_t>(board::Read16(c.addr) | 0x0010));
    board::Write16(c.addr, static_cast<std::uint16_t>(board::Read16(c.addr) & ~0x8000));
    EXPECT_EQ(board::Read16(c.addr), 0x25D3);
    sim::Board().*c.field = 0x1234;  // the engine side sets it: the module sees it
    EXPECT_EQ(board::Read16(c.addr), 0x1234);
  }
}

TEST_F(BoardTest, PerSocketRegistersAreFourDistinctRegisters) {
  for (int n = 0; n < 4; ++n) {
    board::Write16(sim::kSocketDataReg0 + 2 * n, static_cast<std::uint16_t>(0x100 + n));
    board::Write16(sim::kReadBackReg0 + 2 * n, static_cast<std::uint16_t>(0x200 + n));
  }
  // Reading starts only after all eight registers are written, so two that shared storage would
  // show the later value: socket 0 would read 0x101 instead of 0x100 if it shared with socket 1.
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(sim::Board().socket_data[n], 0x100 + n);
    EXPECT_EQ(board::Read16(sim::kSocketDataReg0 + 2 * n), 0x100 + n);
    EXPECT_EQ(board::Read16(sim::kReadBackReg0 + 2 * n), 0x200 + n);
  }
}

TEST_F(BoardTest, ThirtyTwoBitRegisters) {
  board::Write32(sim::kAddrLineReg, 0x20000000);
  board::Write32(sim::kAddrLineReg, board::Read32(sim::kAddrLineReg) | 0x10000000);
  EXPECT_EQ(sim::Board().addr_line, 0x30000000u);
  board::Write32(sim::kControlReg, 0x8000003F);
  board::Write32(sim::kControlReg, board::Read32(sim::kControlReg) & ~0x80000000u);
  EXPECT_EQ(board::Read32(sim::kControlReg), 0x3Fu);
  // The version can only be set through the state, since bus writes to its address are refused, as
  // the last test checks.
  sim::Board().version = 0x0400F110;
  EXPECT_EQ(board::Read32(sim::kVersionReg), 0x0400F110u);
  // Sequencer configuration reads back what was written.
  board::Write32(sim::kSeqRegFirst + 4, 0x3304);
  EXPECT_EQ(board::Read32(sim::kSeqRegFirst + 4), 0x3304u);
}

TEST_F(BoardTest, PinRoutingIsOneValueForBothWidths) {
  board::Write32(sim::kPinRoutingReg, 0x00AB0FFF);
  // The 16-bit access uses the register's own address yet reaches the low half: 0x0FFF is cleared,
  // 0x0800 set, and the upper half 0x00AB survives. The RAMs differ here, as a 16-bit read at a
  // word's address gives its upper half.
  board::Write16(sim::kPinRoutingReg, static_cast<std::uint16_t>((board::Read16(sim::kPinRoutingReg) & ~0x0FFF) | 0x0800));
  EXPECT_EQ(board::Read32(sim::kPinRoutingReg), 0x00AB0800u);
  EXPECT_EQ(board::Read16(sim::kPinRoutingReg), 0x0800);
}

TEST_F(BoardTest, RamsAreByteMemoryWithBigEndianWords) {
  struct Ram {
    const char* name;
    std::uint32_t base, size;
    std::uint8_t* bytes;
  };
  // The byte pointers go straight to the state's arrays, so the byte order is checked without
  // using the accessors under test.
  const Ram rams[] = {{"FPGA RAM", sim::kRamBase, sim::kRamSize, sim::Board().ram.data()},
                      {"ring", sim::kRingBase, sim::kRingSize, sim::Board().ring.data()}};
  for (const auto& r : rams) {
    SCOPED_TRACE(r.name);
    board::Write32(r.base, 0x11223344);
    EXPECT_EQ(std::vector<std::uint8_t>(r.bytes, r.bytes + 4), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(board::Read16(r.base), 0x1122);
    EXPECT_EQ(board::Read16(r.base + 2), 0x3344);
    board::Write16(r.base + 6, 0xBEEF);
    // The halfword at offset 6 is the low half of the word at offset 4; the upper half reads 0
    // because nothing has written bytes 4 and 5 since the reset.
    EXPECT_EQ(board::Read32(r.base + 4), 0x0000BEEFu);

    // A block copy keeps buffer order, and may end exactly at the RAM's end.
    const std::uint8_t page[6] = {1, 2, 3, 4, 5, 6};
    board::CopyTo(r.base + r.size - 6, page, sizeof page);
    // The copy puts bytes 1 to 6 in the last six places, so the last word holds 3, 4, 5, 6.
    EXPECT_EQ(board::Read32(r.base + r.size - 4), 0x03040506u);
    std::uint8_t back[6] = {};
    board::CopyFrom(back, r.base + r.size - 6, sizeof back);
    EXPECT_EQ(std::memcmp(back, page, sizeof page), 0);
    EXPECT_EQ(board::Read32(r.base + r.size - 4), 0x03040506u);
    // Starting one byte later, six bytes would end one past the RAM, and both directions must
    // refuse that.
    EXPECT_THROW(board::CopyTo(r.base + r.size - 5, page, sizeof page), std::logic_error);
    EXPECT_THROW(board::CopyFrom(back, r.base + r.size - 5, sizeof back), std::logic_error);
  }
}

TEST_F(BoardTest, TickCounterMovesOnWithEveryReadAndWraps) {
  // A read returns the current value and then advances it, so starting two below the top shows the
  // wrap on the third read. Code that measures time with this counter has to take differences in
  // 16 bits.
  sim::Board().tick = 0xFFFE;
  EXPECT_EQ(board::Read16(sim::kTickCounter), 0xFFFE);
  EXPECT_EQ(board::Read16(sim::kTickCounter), 0xFFFF);
  EXPECT_EQ(board::Read16(sim::kTickCounter), 0x0000);
}

// The upper half of the IMMR value is the register base, and each chip select has a pair of
// registers 8 bytes apart: for n = 3, Br reads offset 0x118 and Or reads 0x11C.
std::uint32_t Br(int n) { return board::Read32((board::ImmrGet() & 0xFFFF0000u) + 0x100 + 8 * n); }
std::uint32_t Or(int n) { return board::Read32((board::ImmrGet() & 0xFFFF0000u) + 0x104 + 8 * n); }

TEST_F(BoardTest, BoardTypesShowInTheMemoryController) {
  // Power-on: type 1, FPGA on chip select 3, three wait states in OR3 bits 4-7.
  EXPECT_EQ(Br(3), 0xFA400001u);
  EXPECT_EQ(Or(3) >> 4 & 0xF, 3u);
  // Only the top 12 bits are compared, which hold the base address 0xFA4 without the flag bits
  // below.
  EXPECT_NE(Br(0) >> 20, 0xFA4u);

  // Type 2 moves the FPGA to chip select 0, and the second argument, here 7, appears as the wait
  // states of that chip select's OR register.
  sim::BoardTypeSet(2, 7);
  EXPECT_EQ(Br(0) >> 20, 0xFA4u);
  EXPECT_NE(Br(3) >> 20, 0xFA4u);
  EXPECT_EQ(Or(0) >> 4 & 0xF, 7u);

  // With type 0 neither of the two chip selects points at the FPGA base.
  sim::BoardTypeSet(0);
  EXPECT_NE(Br(0) >> 20, 0xFA4u);
  EXPECT_NE(Br(3) >> 20, 0xFA4u);

  sim::BoardTypeSet(1, 5);
  // The wait-state field is read-modify-written like any register.
  const std::uint32_t or3 = (sim::kImmrValue & 0xFFFF0000u) + 0x104 + 24;
  // The write replaces the wait states 5 by 9 and sets bit 15 as well; both must arrive in the
  // state's own copy of OR3.
  board::Write32(or3, (board::Read32(or3) & ~0xF0u) | 0x90u | 0x8000u);
  EXPECT_EQ(sim::Board().orr[3] >> 4 & 0xF, 9u);
  EXPECT_EQ(sim::Board().orr[3] & 0x8000u, 0x8000u);
  // Types end at 2, and the wait states must fit a four-bit field, so 16 is refused.
  EXPECT_THROW(sim::BoardTypeSet(3), std::logic_error);
  EXPECT_THROW(sim::BoardTypeSet(1, 16), std::logic_error);
}

TEST_F(BoardTest, ExternalInterruptSwitchReturnsPreviousStateAndCounts) {
  // The return value is the state before the call, which lets a caller put back what it found. The
  // second call changes nothing but is still counted, hence two disables.
  EXPECT_TRUE(board::ExtIntEnableSet(false));
  EXPECT_FALSE(board::ExtIntEnableSet(false));
  EXPECT_FALSE(board::ExtIntEnableSet(true));
  EXPECT_EQ(sim::Board().ext_int_disables, 2u);
  EXPECT_EQ(sim::Board().ext_int_enables, 1u);
  EXPECT_TRUE(sim::Board().ext_int_enabled);
}

TEST_F(BoardTest, ResetRestoresPowerOnStateAndKeepsDevices) {
  // The marker is only compared, so the cast pointer must not be dereferenced while it sits in the
  // device table.
  auto* dev = reinterpret_cast<sim::NandDevice*>(&sim::Board());  // any non-null marker
  sim::Board().device[2] = dev;
  board::Write16(sim::kSocketCtrlReg, 0xF000);
  board::Write32(sim::kRamBase, 0xFFFFFFFF);
  sim::Board().supply = {330, 800, 300};
  sim::BoardTypeSet(2);
  sim::BoardReset();
  EXPECT_EQ(sim::Board().socket_ctrl, 0);
  EXPECT_EQ(board::Read32(sim::kRamBase), 0u);
  EXPECT_EQ(sim::Board().supply[0], 0u);
  EXPECT_EQ(sim::Board().version, 0x0010u);
  EXPECT_EQ(Br(3), 0xFA400001u);
  EXPECT_EQ(sim::Board().device[2], dev);
  // The reset in TearDown keeps devices, so without this line the marker would reach the following
  // tests as if it were a real device.
  sim::Board().device[2] = nullptr;
}

enum class Access { R16, W16, R32, W32 };

// Performs one access of the given width; values read are dropped and writes store 0, as the
// callers only care whether the access is refused.
void Do(Access a, std::uint32_t addr) {
  switch (a) {
    case Access::R16: (void)board::Read16(addr); break;
    case Access::W16: board::Write16(addr, 0); break;
    case Access::R32: (void)board::Read32(addr); break;
    case Access::W32: board::Write32(addr, 0); break;
  }
}

TEST_F(BoardTest, UndecodedAccessesFailNamingTheAddress) {
  struct Case {
    Access access;
    std::uint32_t addr;
    const char* text;  // part of the message
  };
  const Case cases[] = {
      {Access::R16, 0x12345678, "unmapped address 0x12345678"},
      {Access::W32, 0xFA80004C, "unmapped address 0xFA80004C"},
      {Access::R32, 0xFA800060, "unmapped address 0xFA800060"},   // between the ports and the sequencer
      {Access::R16, sim::kRamBase + sim::kRamSize, "unmapped"},   // one past the RAMs
      {Access::R32, sim::kSocketCtrlReg, "0xFA900002"},          // misaligned, and 16-bit
      {Access::R32, sim::kSocketModeReg, "socket-mode register"}, // 16-bit register read as 32
      {Access::R16, sim::kAddrLineReg, "address-line register"},  // 32-bit register read as 16
      {Access::W16, sim::kVersionReg, "FPGA version register"},
      {Access::W32, sim::kVersionReg, "read-only"},
      {Access::W16, sim::kTickCounter, "tick counter"},
      {Access::R32, sim::kGangPort, "gang data port"},
      {Access::W32, sim::kSeqRegFirst + 2, "misaligned"},
      {Access::R16, sim::kSeqRegFirst, "sequencer register"},
      {Access::R16, sim::kStreamRegFirst, "streaming register"},
      {Access::R16, sim::kRamBase + 1, "misaligned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // Reaching the next line means the access was accepted, which is reported without ending the
      // loop. A refusal must also carry the row's text, so one raised for another reason fails
      // too.
      Do(c.access, c.addr);
      ADD_FAILURE() << "no failure";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
  // Block copies are for the RAMs: a register is refused even when the length equals its width.
  EXPECT_THROW(board::CopyTo(sim::kCompareReg, "ab", 2), std::logic_error);
}

}  // namespace
