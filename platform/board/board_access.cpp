// Address decoder of the simulated board: every bus access of the module lands here and is
// turned into a register value, a RAM byte or an engine behaviour (sim_hooks.h). An address
// the board does not decode, or an access of the wrong width or alignment, is a fault in the
// caller and throws std::logic_error naming the address.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "board/board_access.h"
#include "board/sim_board.h"
#include "board/sim_engine.h"
#include "board/sim_hooks.h"

namespace board {
namespace {

using sim::Board;
using sim::BoardState;

// Routes an access by its width and address. The data ports and the sequencer and streaming
// registers go to the engine's handlers, because an access there has effects; plain registers and
// RAMs are reached through pointers into the one shared board state. Reg16, Reg32 and RamAt return
// null for an address that is not theirs, so an accessor tries them in turn and ends in Fail when
// none matches. The run functions use the engine's block forms for the data ports and otherwise
// loop over single accesses.
constexpr std::uint32_t kImmrBase = sim::kImmrValue & 0xFFFF0000u;
constexpr std::uint32_t kBrFirst = kImmrBase + 0x100;  // BRn at +0x100 + 8n, ORn at +0x104 + 8n
// The option register of the eighth pair, at +0x13C.
constexpr std::uint32_t kBrLast = kImmrBase + 0x104 + 8 * 7;

// What lives at an address, for the messages of failed accesses.
const char* Describe(std::uint32_t a) {
  using namespace sim;
  // Only names the address and does not judge the access. Null means that nothing is known to live
  // there.
  if (a == kAddrLineReg) return "address-line register (32-bit)";
  if (a >= kSocketDataReg0 && a < kSocketDataReg0 + 8) return "per-socket data register (16-bit)";
  if (a == kDataSelectReg) return "data-select register (16-bit)";
  if (a >= kReadBackReg0 && a < kReadBackReg0 + 8) return "read-back register (16-bit)";
  if (a == kVersionReg) return "FPGA version register (32-bit, read-only)";
  if (a == kControlReg) return "control register (32-bit)";
  if (a == kPinRoutingReg) return "pin-routing register (16- or 32-bit)";
  if (a == kReg9) return "register 9 (16-bit)";
  if (a == kModeReg) return "engine mode register (16-bit)";
  if (a == kGangPort) return "gang data port (16-bit)";
  if (a == kSinglePort) return "single-socket data port (16-bit)";
  if (a == kCompareReg) return "compare register (16-bit)";
  if (a == kCompareMaskReg) return "compare-mask register (16-bit)";
  // The 3 extra bytes cover the inside of the last register, so a misaligned access to it is still
  // named.
  if (a >= kSeqRegFirst && a <= kSeqRegLast + 3) return "sequencer register (32-bit)";
  if (a >= kStreamRegFirst && a <= kStreamRegLast + 3) return "streaming register (32-bit)";
  // Unsigned subtraction checks both ends at once: an address below the base wraps to a large
  // number and fails the comparison.
  if (a - kRamBase < kRamSize) return "FPGA RAM";
  if (a - kRingBase < kRingSize) return "ring buffer";
  if (a == kSocketModeReg) return "socket-mode register (16-bit)";
  if (a == kSocketCtrlReg) return "socket-control register (16-bit)";
  if (a == kScopeReg) return "scope-pin register (16-bit)";
  if (a == kTickCounter) return "tick counter (16-bit, read-only)";
  if (a >= kBrFirst && a <= kBrLast + 3) return "memory-controller base/option register (32-bit)";
  return nullptr;
}

[[noreturn]] void Fail(const char* what, std::uint32_t addr) {
  char buf[160];
  const char* d = Describe(addr);
  // A known address here means a wrong width or alignment, or a write to something read-only; an
  // unknown one is reported as unmapped.
  if (d != nullptr)
    std::snprintf(buf, sizeof buf, "board: %s at 0x%08X: not allowed on the %s", what, addr, d);
  else
    std::snprintf(buf, sizeof buf, "board: %s at unmapped address 0x%08X", what, addr);
  throw std::logic_error(buf);
}

[[noreturn]] void FailCopy(const char* what, std::uint32_t addr, std::size_t bytes) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "board: %s of %zu bytes at 0x%08X does not lie within one FPGA RAM", what, bytes,
                addr);
  throw std::logic_error(buf);
}

// Byte memory of a RAM at `addr` for an access of `n` bytes, or null when outside the RAMs.
std::uint8_t* RamAt(std::uint32_t addr, std::size_t n) {
  BoardState& b = Board();
  std::uint32_t off = addr - sim::kRamBase;
  // The length is compared with the room left, not added to the offset, so a huge length cannot
  // wrap. Two bytes at the last offset fail, as 2 > 1.
  if (off < sim::kRamSize && n <= sim::kRamSize - off) return b.ram.data() + off;
  off = addr - sim::kRingBase;
  if (off < sim::kRingSize && n <= sim::kRingSize - off) return b.ring.data() + off;
  return nullptr;
}

// Holds the 16-bit registers that are mere storage, which callers read and write through the
// pointer. The tick counter is not among them because reading it moves it on.
std::uint16_t* Reg16(std::uint32_t addr) {
  using namespace sim;
  BoardState& b = Board();
  switch (addr) {
    case kSocketDataReg0: return &b.socket_data[0];
    case kSocketDataReg0 + 2: return &b.socket_data[1];
    case kSocketDataReg0 + 4: return &b.socket_data[2];
    case kSocketDataReg0 + 6: return &b.socket_data[3];
    case kDataSelectReg: return &b.data_select;
    case kReadBackReg0: return &b.read_back[0];
    case kReadBackReg0 + 2: return &b.read_back[1];
    case kReadBackReg0 + 4: return &b.read_back[2];
    case kReadBackReg0 + 6: return &b.read_back[3];
    case kReg9: return &b.reg9;
    case kModeReg: return &b.mode;
    case kCompareReg: return &b.compare;
    case kCompareMaskReg: return &b.compare_mask;
    case kSocketModeReg: return &b.socket_mode;
    case kSocketCtrlReg: return &b.socket_ctrl;
    case kScopeReg: return &b.scope;
    default: return nullptr;
  }
}

std::uint32_t* Reg32(std::uint32_t addr) {
  using namespace sim;
  BoardState& b = Board();
  if (addr == kAddrLineReg) return &b.addr_line;
  if (addr == kControlReg) return &b.control;
  if (addr == kPinRoutingReg) return &b.pin_routing;
  if (addr >= kBrFirst && addr <= kBrLast && (addr & 3) == 0) {
    // Base and option registers alternate every 4 bytes: +0x11C is 28 bytes in, so 28 / 8 = 3 and
    // the remainder 4 selects orr[3].
    std::uint32_t n = (addr - kBrFirst) / 8;
    return (addr - kBrFirst) % 8 == 0 ? &b.br[n] : &b.orr[n];
  }
  // The version register ends up here too. Read32 handles it separately, so a write to it finds no
  // pointer and fails.
  return nullptr;
}

// Accepts just the first byte address of each 32-bit register.
bool InSeq(std::uint32_t addr) { return addr >= sim::kSeqRegFirst && addr <= sim::kSeqRegLast && (addr & 3) == 0; }
bool InStream(std::uint32_t addr) {
  return addr >= sim::kStreamRegFirst && addr <= sim::kStreamRegLast && (addr & 3) == 0;
}

}  // namespace

namespace {

// Every 16-bit access but the data ports': off the data ports' path, so that theirs stays a leaf.
[[gnu::noinline]] std::uint16_t Read16Register(std::uint32_t addr) {
  // Tested before decoding, so an odd address fails even inside a RAM, where the bytes themselves
  // exist.
  if (addr & 1) Fail("misaligned 16-bit read", addr);
  if (std::uint16_t* r = Reg16(addr)) return *r;
  if (addr == sim::kTickCounter) {  // free-running: moves on with every read
    BoardState& b = Board();
    // Returns the value before the step, so two reads in a row differ by one unless the counter is
    // stopped.
    return b.tick_stopped ? b.tick : b.tick++;
  }
  // A 16-bit read sees the low half: 0x12345678 reads as 0x5678.
  if (addr == sim::kPinRoutingReg) return static_cast<std::uint16_t>(Board().pin_routing);
  if (const std::uint8_t* m = RamAt(addr, 2)) return static_cast<std::uint16_t>(m[0] << 8 | m[1]);
  Fail("16-bit read", addr);
}

[[gnu::noinline]] void Write16Register(std::uint32_t addr, std::uint16_t value) {
  // Goes to the engine, since a write to this port is a bus cycle and not a stored value.
  if (addr == sim::kSinglePort) return sim::EngineSingleWrite(value);
  if (addr & 1) Fail("misaligned 16-bit write", addr);
  if (std::uint16_t* r = Reg16(addr)) {
    *r = value;
    return;
  }
  if (addr == sim::kPinRoutingReg) {  // the low half of the one value
    std::uint32_t& v = Board().pin_routing;
    // The high half survives: 0x12345678 with 0xABCD written becomes 0x1234ABCD.
    v = (v & 0xFFFF0000u) | value;
    return;
  }
  if (std::uint8_t* m = RamAt(addr, 2)) {
    m[0] = static_cast<std::uint8_t>(value >> 8);
    m[1] = static_cast<std::uint8_t>(value);
    return;
  }
  // Writes to the tick counter arrive here, as it has no entry among the writable registers.
  Fail("16-bit write", addr);
}

}  // namespace

// The gang port carries nearly every access of a job, the compare register most of the rest
// (a verify writes it before each read): decode them first.
std::uint16_t Read16(std::uint32_t addr) {
  if (addr == sim::kGangPort) return sim::engine::GangRead();
  if (addr == sim::kSinglePort) return sim::engine::SingleRead();
  return Read16Register(addr);
}

void Write16(std::uint32_t addr, std::uint16_t value) {
  if (addr == sim::kGangPort) return sim::engine::GangWrite(value);
  if (addr == sim::kCompareReg) {
    sim::engine::board_state->compare = value;
    return;
  }
  Write16Register(addr, value);
}

// The runs on the data ports go to the engine's block forms; any other address takes the
// single accesses.
void Write16Run(std::uint32_t addr, const std::uint8_t* src, std::size_t n) {
  if (addr == sim::kGangPort) return sim::engine::GangWriteRun(src, n);
  // Each byte goes out as a 16-bit value with a zero high byte.
  for (std::size_t i = 0; i < n; ++i) Write16(addr, src[i]);
}

void Read16Run(std::uint32_t addr, std::uint8_t* dst, std::size_t n) {
  if (addr == sim::kSinglePort) return sim::engine::SingleReadRun(dst, n);
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(Read16(addr));
}

std::size_t Read16Until(std::uint32_t addr, std::size_t n, std::uint16_t* value) {
  if (addr == sim::kGangPort) return sim::engine::GangReadUntil(n, value);
  *value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    *value = Read16(addr);
    // The count includes the read that gave the value: a hit on the third read returns 3. A hit on
    // the last read returns n, just as no hit does, so the caller has to look at *value to tell
    // them apart.
    if (*value != 0) return i + 1;
  }
  return n;
}

std::size_t Write16Read16Until(std::uint32_t write_addr, std::uint32_t addr, const std::uint8_t* src, std::size_t n,
                               std::uint16_t* value) {
  // Only the pair of compare register and gang port has a block form; any other pair takes the
  // loop below.
  if (write_addr == sim::kCompareReg && addr == sim::kGangPort) return sim::engine::GangCompareUntil(src, n, value);
  *value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The write has to precede the read, which is judged against the value just written.
    Write16(write_addr, src[i]);
    *value = Read16(addr);
    if (*value != 0) return i + 1;
  }
  return n;
}

std::uint32_t Read32(std::uint32_t addr) {
  if (addr & 3) Fail("misaligned 32-bit read", addr);
  // The handlers take offsets from the FPGA base, not bus addresses.
  if (InSeq(addr)) return sim::SequencerRead(addr - sim::kFpgaBase);
  if (InStream(addr)) return sim::StreamRead(addr - sim::kFpgaBase);
  if (const std::uint8_t* m = RamAt(addr, 4))
    return std::uint32_t{m[0]} << 24 | std::uint32_t{m[1]} << 16 | std::uint32_t{m[2]} << 8 | m[3];
  if (std::uint32_t* r = Reg32(addr)) return *r;
  if (addr == sim::kVersionReg) return Board().version;
  Fail("32-bit read", addr);
}

void Write32(std::uint32_t addr, std::uint32_t value) {
  if (addr & 3) Fail("misaligned 32-bit write", addr);
  if (InSeq(addr)) return sim::SequencerWrite(addr - sim::kFpgaBase, value);
  if (InStream(addr)) return sim::StreamWrite(addr - sim::kFpgaBase, value);
  // The most significant byte goes first: 0x12345678 is stored as 12 34 56 78, so a 16-bit read at
  // the same address gives 0x1234.
  if (std::uint8_t* m = RamAt(addr, 4)) {
    m[0] = static_cast<std::uint8_t>(value >> 24);
    m[1] = static_cast<std::uint8_t>(value >> 16);
    m[2] = static_cast<std::uint8_t>(value >> 8);
    m[3] = static_cast<std::uint8_t>(value);
    return;
  }
  if (std::uint32_t* r = Reg32(addr)) {
    *r = value;
    return;
  }
  Fail("32-bit write", addr);
}

void CopyTo(std::uint32_t addr, const void* src, std::size_t bytes) {
  // An empty copy returns before the address is decoded, so it succeeds at any address.
  if (bytes == 0) return;
  std::uint8_t* m = RamAt(addr, bytes);
  // The whole block has to fit into one RAM; otherwise it throws before a byte is copied.
  if (m == nullptr) FailCopy("copy to the board", addr, bytes);
  std::memcpy(m, src, bytes);
}

void CopyFrom(void* dst, std::uint32_t addr, std::size_t bytes) {
  if (bytes == 0) return;
  const std::uint8_t* m = RamAt(addr, bytes);
  // Checked before the copy, so the destination is unchanged when this throws.
  if (m == nullptr) FailCopy("copy from the board", addr, bytes);
  std::memcpy(dst, m, bytes);
}

std::uint32_t ImmrGet() { return sim::kImmrValue; }
std::uint32_t PvrGet() { return Board().pvr; }

// Callers restore the state by passing the returned value back, which lets such sections nest. The
// counters count calls, also those that leave the state as it was.
bool ExtIntEnableSet(bool on) {
  BoardState& b = Board();
  bool was = b.ext_int_enabled;
  b.ext_int_enabled = on;
  if (on)
    ++b.ext_int_enables;
  else
    ++b.ext_int_disables;
  return was;
}

}  // namespace board
