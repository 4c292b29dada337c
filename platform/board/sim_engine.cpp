// Software cycles of the simulated FPGA NAND engine: a gang-port write is one WE cycle on every
// enabled socket, a gang-port read one RE cycle with a per-socket compare, and the single port
// strobes the read socket only. These run for every byte of a page, so the path per access is
// a handful of loads and one inlined call per device: no allocation, no look-up, no logging.
#include <cstdio>

#include "board/sim_board.h"
#include "board/sim_engine.h"
#include "board/sim_hooks.h"
#include "board/sim_nand.h"

namespace sim {
namespace {

using engine::devices_powered;
using engine::kSeqCtrlPinMask;
using engine::kSeqDataMask;
using engine::kSeqStrobeSel;
using engine::PlainDataCycle;

constexpr unsigned kFaultMessages = 10;  // messages per kind of fault; the counters go on

EngineFaults faults;

enum class Kind { kCommand, kAddress, kData };

// What an access finds on the control lines: the sockets whose device takes the strobe
// (CE low) and the cycle type of a write. `strobe` false: no device cycle at all.
struct Lines {
  unsigned selected;
  Kind kind;
  bool strobe;
  bool cle_ale_both_high;
};

[[gnu::cold]] void CleAleBothHigh(std::uint32_t lines, std::uint16_t value) {
  if (++faults.cle_ale_both_high <= kFaultMessages) {
    std::fprintf(stderr,
                 "sim engine: write of 0x%04X with CLE and ALE both high (address lines 0x%08X): no cycle\n",
                 value, lines);
  }
}

[[gnu::cold]] void SequencerOwnsBus(const BoardState& b) {
  if (++faults.sequencer_owns_bus <= kFaultMessages) {
    std::fprintf(stderr,
                 "sim engine: software cycle while the sequencer owns the bus (masks 0x%X 0x%X 0x%X)\n",
                 b.seq_regs[kSeqDataMask], b.seq_regs[kSeqCtrlPinMask], b.seq_regs[kSeqStrobeSel]);
  }
}

inline Lines Decode(const BoardState& b, unsigned sockets) {
  const std::uint32_t lines = b.addr_line;
  Lines l{sockets, Kind::kData, true, false};
  std::uint32_t cle, ale;
  if (b.mode & kModeLegacy) [[unlikely]] {
    // The engine holds WE while SetDataPins drives the data lines: no strobe reaches a device.
    if (b.control & kControlDataPins) l.strobe = false;
    l.selected &= ~lines;  // per-socket CE lines, low = selected
    cle = lines & kLegacyCle;
    ale = lines & kLegacyAle;
  } else {
    if (b.ce_level != 0) l.selected = 0;  // common CE high
    cle = lines >> (b.cle_line & 31) & 1;
    ale = lines >> (b.ale_line & 31) & 1;
  }
  if (cle) l.kind = Kind::kCommand;
  if (ale) l.kind = Kind::kAddress;
  l.cle_ale_both_high = cle && ale;
  if ((b.seq_regs[kSeqDataMask] | b.seq_regs[kSeqCtrlPinMask] | b.seq_regs[kSeqStrobeSel]) != 0) [[unlikely]]
    SequencerOwnsBus(b);
  return l;
}

[[gnu::cold]] void PowerEdge(const BoardState& b, bool powered) {
  devices_powered = powered;
  for (NandDevice* d : b.device) {
    if (d != nullptr) d->PowerSet(powered);
  }
}

// Supply applied and the device set active; a change reaches every device in a socket.
inline bool Powered(const BoardState& b) {
  const bool powered = b.supply[0] > 0 && b.device_active;
  if (powered != devices_powered) [[unlikely]]
    PowerEdge(b, powered);
  return powered;
}

[[gnu::noinline]] void WriteCycleSlow(BoardState& b, const Lines& l, std::uint16_t value,
                                      const std::uint16_t* values) {
  const bool wp_high = b.wp_level != 0;
  for (unsigned i = 0; i < 4; ++i) {
    NandDevice* d = b.device[i];
    if (!(l.selected >> i & 1) || d == nullptr) continue;
    const auto v = static_cast<std::uint8_t>(values ? values[i] : value);
    switch (l.kind) {
      case Kind::kData: d->DataIn(v); break;
      case Kind::kCommand: d->Command(v, wp_high); break;
      case Kind::kAddress: d->Address(v); break;
    }
  }
}

// One WE cycle on the sockets in `sockets`; `values` null: every socket gets `value`. On the
// x8 bus bits 0-7 reach the device.
inline void WriteCycle(BoardState& b, unsigned sockets, std::uint16_t value, const std::uint16_t* values) {
  const Lines l = Decode(b, sockets);
  if (l.cle_ale_both_high) [[unlikely]] {
    CleAleBothHigh(b.addr_line, value);
    return;
  }
  if (!l.strobe || l.selected == 0 || !Powered(b)) return;
  if (l.kind == Kind::kData && values == nullptr) [[likely]] {
    const auto v = static_cast<std::uint8_t>(value);
    for (unsigned i = 0; i < 4; ++i) {
      NandDevice* d = b.device[i];
      if ((l.selected >> i & 1) && d != nullptr) d->DataIn(v);
    }
    return;
  }
  WriteCycleSlow(b, l, value, values);
}

// One RE cycle on socket i: the 16-bit value the engine sees.
inline std::uint16_t ReadSocket(const BoardState& b, unsigned i, const Lines& l, bool powered) {
  NandDevice* d = b.device[i];
  if (d == nullptr || !powered) return kBusUpperJunk | kBusEmptyValue;
  if (!(l.selected >> i & 1)) return kBusUpperJunk | kBusFloatingValue;
  return kBusUpperJunk | d->DataOut(b.wp_level != 0);
}

[[gnu::noinline]] void GangWriteSlow(BoardState& b, unsigned active, std::uint16_t value) {
  WriteCycle(b, active, value, b.data_select == 0xFFFF ? b.socket_data.data() : nullptr);
}

[[gnu::noinline]] std::uint16_t GangReadSlow(BoardState& b, unsigned active) {
  const Lines l = Decode(b, active);
  if (!l.strobe) return 0;
  const bool powered = Powered(b);
  const std::uint16_t care = static_cast<std::uint16_t>(~b.compare_mask);
  const bool own_data = (b.mode & kModeCompareSocketData) != 0;
  std::uint16_t flags = 0;
  for (unsigned i = 0; i < 4; ++i) {
    if (!(active >> i & 1)) continue;
    const std::uint16_t v = ReadSocket(b, i, l, powered);
    b.read_back[i] = v;
    const std::uint16_t expected = own_data ? b.socket_data[i] : b.compare;
    if ((v ^ expected) & care) flags |= static_cast<std::uint16_t>(1u << i);
  }
  return flags;
}

[[gnu::noinline]] std::uint16_t SingleReadSlow(BoardState& b, unsigned dut) {
  const Lines l = Decode(b, 1u << dut);
  if (!l.strobe) return kBusUpperJunk | kBusFloatingValue;
  return ReadSocket(b, dut, l, Powered(b));
}

}  // namespace

const EngineFaults& EngineFaultsGet() { return faults; }
void EngineFaultsClear() { faults = {}; }

namespace engine {

// The one board, fixed at load: the per-access path takes no call to find it.
BoardState* const board_state = &Board();
bool devices_powered = false;

namespace {

// One RE cycle of socket i in a plain data cycle: the 16-bit value the engine sees.
std::uint16_t PlainRead(const BoardState& b, unsigned i) {
  NandDevice* d = b.device[i];
  return static_cast<std::uint16_t>(kBusUpperJunk | (d != nullptr ? d->DataOut(b.wp_level != 0) : kBusEmptyValue));
}

}  // namespace

void GangWriteOther(std::uint16_t value) {
  BoardState& b = *board_state;
  const unsigned active = Active(b);
  if (active == 0) return;
  if (!PlainDataCycle(b) || b.data_select == 0xFFFF) return GangWriteSlow(b, active, value);
  const auto v = static_cast<std::uint8_t>(value);  // x8: bits 0-7 reach the device
  for (unsigned i = 0; i < 4; ++i) {
    NandDevice* d = b.device[i];
    if ((active >> i & 1) && d != nullptr) d->DataIn(v);
  }
}

std::uint16_t GangReadOther() {
  BoardState& b = *board_state;
  const unsigned active = Active(b);
  if (active == 0) return 0;
  if (!PlainDataCycle(b)) return GangReadSlow(b, active);
  const auto care = static_cast<std::uint16_t>(~b.compare_mask);
  const bool own_data = (b.mode & kModeCompareSocketData) != 0;
  unsigned flags = 0;
  for (unsigned i = 0; i < 4; ++i) {
    if (!(active >> i & 1)) continue;
    const std::uint16_t v = PlainRead(b, i);
    b.read_back[i] = v;
    const std::uint16_t expected = own_data ? b.socket_data[i] : b.compare;
    if ((v ^ expected) & care) flags |= 1u << i;
  }
  return static_cast<std::uint16_t>(flags);
}

std::uint16_t SingleReadOther() {
  BoardState& b = *board_state;
  const unsigned dut = (b.socket_ctrl >> kSocketCtrlReadDutShift) & 3u;
  if (!PlainDataCycle(b)) return SingleReadSlow(b, dut);
  return PlainRead(b, dut);
}

}  // namespace engine

void EngineGangWrite(std::uint16_t value) { engine::GangWrite(value); }
std::uint16_t EngineGangRead() { return engine::GangRead(); }

void EngineSingleWrite(std::uint16_t value) {
  BoardState& b = *engine::board_state;
  WriteCycle(b, 1u << ((b.socket_ctrl >> kSocketCtrlReadDutShift) & 3u), value, nullptr);
}

std::uint16_t EngineSingleRead() { return engine::SingleRead(); }

}  // namespace sim
