// Software cycles of the simulated FPGA NAND engine: a gang-port write is one WE cycle on every
// enabled socket, a gang-port read one RE cycle with a per-socket compare, and the single port
// strobes the read socket only. These run for every byte of a page, so the path per access is
// a handful of loads and one inlined call per device: no allocation, no look-up, no logging.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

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

namespace {

// The first of `n` bytes at which (p[i] ^ want) & care is not 0, or `n`; `want` from the
// buffer `w` when it is not null, else the byte `t`. Eight bytes a step.
std::size_t FirstMismatch(const std::uint8_t* p, const std::uint8_t* w, std::uint8_t t, std::uint8_t care,
                          std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t care8 = care * kOnes;
  const std::uint64_t t8 = t * kOnes;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, e = t8;
    std::memcpy(&a, p + i, 8);
    if (w != nullptr) std::memcpy(&e, w + i, 8);
    const std::uint64_t x = (a ^ e) & care8;
    if (x != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return i + static_cast<std::size_t>(std::countr_zero(x) / 8);
      else
        return i + static_cast<std::size_t>(std::countl_zero(x) / 8);
    }
  }
  for (; i < n; ++i) {
    if ((p[i] ^ (w != nullptr ? w[i] : t)) & care) return i;
  }
  return n;
}

// The bulk part of a gang read run on devices in plain data output: up to `n` reads, within
// the bytes every page register still holds, compared with expect[i] (`expect` not null) or
// with the compare register. Returns the reads made, up to and including the first with
// flags; those reads' effects are done (columns, read-back, compare register).
std::size_t GangReadBulk(BoardState& b, const std::uint8_t* expect, std::size_t n, std::uint16_t* flags) {
  *flags = 0;
  std::size_t m = n;
  for (NandDevice* d : b.device) m = std::min<std::size_t>(m, d->DataOutLeft());
  if (m == 0) return 0;
  const auto care = static_cast<std::uint16_t>(~b.compare_mask);
  const bool own_data = (b.mode & kModeCompareSocketData) != 0;
  std::array<std::uint16_t, 4> want{};  // the expected values when no buffer gives them
  for (unsigned k = 0; k < 4; ++k) {
    want[k] = own_data ? b.socket_data[k] : b.compare;
    // The upper byte the engine reads is the same on every cycle: compared bytes from a buffer
    // have it 0.
    const std::uint16_t hi = expect != nullptr && !own_data ? 0 : want[k];
    if ((kBusUpperJunk ^ hi) & care & 0xFF00) return 0;  // the first read has flags: go cycle by cycle
  }
  const std::uint8_t* wbuf = own_data ? nullptr : expect;
  std::size_t hit = m;
  for (unsigned k = 0; k < 4; ++k) {
    hit = FirstMismatch(b.device[k]->DataOutPeek(), wbuf, static_cast<std::uint8_t>(want[k]),
                        static_cast<std::uint8_t>(care), hit);
  }
  const std::size_t made = hit < m ? hit + 1 : m;
  const std::size_t last = made - 1;
  if (expect != nullptr) b.compare = expect[last];
  unsigned f = 0;
  for (unsigned k = 0; k < 4; ++k) {
    NandDevice* d = b.device[k];
    const auto v = static_cast<std::uint16_t>(kBusUpperJunk | d->DataOutPeek()[last]);
    d->DataOutSkip(static_cast<std::uint32_t>(made));
    b.read_back[k] = v;
    const std::uint16_t e = own_data ? b.socket_data[k] : b.compare;
    if ((v ^ e) & care) f |= 1u << k;
  }
  *flags = static_cast<std::uint16_t>(f);
  return made;
}

}  // namespace

void GangWriteRun(const std::uint8_t* src, std::size_t n) {
  BoardState& b = *board_state;
  if (n != 0 && GangDataIn(b)) {
    for (NandDevice* d : b.device) d->DataInBlock(src, static_cast<std::uint32_t>(n));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) GangWrite(src[i]);
}

std::size_t GangReadUntil(std::size_t n, std::uint16_t* flags) {
  BoardState& b = *board_state;
  std::size_t i = 0;
  *flags = 0;
  if (n != 0 && GangDataOut(b)) {
    i = GangReadBulk(b, nullptr, n, flags);
    if (*flags != 0) return i;
  }
  for (; i < n; ++i) {
    *flags = GangRead();
    if (*flags != 0) return i + 1;
  }
  return n;
}

std::size_t GangCompareUntil(const std::uint8_t* expect, std::size_t n, std::uint16_t* flags) {
  BoardState& b = *board_state;
  std::size_t i = 0;
  *flags = 0;
  if (n != 0 && GangDataOut(b)) {
    i = GangReadBulk(b, expect, n, flags);
    if (*flags != 0) return i;
  }
  for (; i < n; ++i) {
    b.compare = expect[i];
    *flags = GangRead();
    if (*flags != 0) return i + 1;
  }
  return n;
}

void SingleReadRun(std::uint8_t* dst, std::size_t n) {
  BoardState& b = *board_state;
  NandDevice* const d = b.device[(b.socket_ctrl >> kSocketCtrlReadDutShift) & 3u];
  if (n != 0 && PlainDataCycle(b) && d != nullptr && d->DataOutInline()) {
    d->DataOutBlock(dst, static_cast<std::uint32_t>(n));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(SingleRead());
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
