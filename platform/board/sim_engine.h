// Software-cycle side of the simulated FPGA NAND engine (the behaviours are in sim_hooks.h):
// what the engine puts on the bus where no device drives it, and the bus faults it counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/sim_board.h"
#include "board/sim_nand.h"

namespace sim {

// An x8 device drives only bits 0-7; the engine reads undefined upper bits, shown as this.
inline constexpr std::uint16_t kBusUpperJunk = 0xA500;
// Low byte read from a socket with no device or no supply, and from a device with CE high.
inline constexpr std::uint8_t kBusEmptyValue = 0x00;
inline constexpr std::uint8_t kBusFloatingValue = 0xFF;

// Engine mode register (resource 26) and control register (resource 8) bits the engine uses.
inline constexpr std::uint16_t kModeCompareSocketData = 1u << 3;  // compare with each socket's data register
inline constexpr std::uint16_t kModeLegacy = 1u << 4;             // NAND legacy mode
inline constexpr std::uint32_t kControlDataPins = 1u << 6;        // legacy: data pins driven with WE held
// Address-line register in legacy mode: bits 0-3 CE of DUT 1-4 (0 = selected), CLE, ALE.
inline constexpr std::uint32_t kLegacyCle = 1u << 4;
inline constexpr std::uint32_t kLegacyAle = 1u << 5;

struct EngineFaults {
  std::uint32_t cle_ale_both_high = 0;  // writes with CLE and ALE both high (dropped)
  std::uint32_t sequencer_owns_bus = 0;  // software cycles while the switch masks are set
};
const EngineFaults& EngineFaultsGet();
void EngineFaultsClear();

// ---- The data ports' per-access path ----
// The board's decoder runs these inline for every gang-port and single-port access; whatever
// is not a plain data cycle goes the general way in sim_engine.cpp.
namespace engine {

// The switch-mask registers that hand the bus to the sequencer (B+0x90, 0x94, 0x98).
inline constexpr unsigned kSeqDataMask = (0x90 - 0x80) / 4;
inline constexpr unsigned kSeqCtrlPinMask = (0x94 - 0x80) / 4;
inline constexpr unsigned kSeqStrobeSel = (0x98 - 0x80) / 4;

// The one board, and the supply state the devices were last told of.
extern BoardState* const board_state;
extern bool devices_powered;

// Every data-port cycle that is not the four sockets' plain data input or output.
void GangWriteOther(std::uint16_t value);
std::uint16_t GangReadOther();
std::uint16_t SingleReadOther();

// Plain (not legacy) lines with CLE, ALE and CE low, the supply on as the devices last saw
// it, and the bus not handed to the sequencer: every selected socket takes a data cycle.
inline bool PlainDataCycle(const BoardState& b) {
  const std::uint32_t ctl = (1u << (b.cle_line & 31)) | (1u << (b.ale_line & 31));
  const std::uint32_t odd = (b.addr_line & ctl) | (b.mode & kModeLegacy) | static_cast<std::uint32_t>(b.ce_level) |
                            b.seq_regs[kSeqDataMask] | b.seq_regs[kSeqCtrlPinMask] | b.seq_regs[kSeqStrobeSel];
  return odd == 0 && b.supply[0] != 0 && b.device_active && devices_powered;
}

inline unsigned Active(const BoardState& b) { return (b.socket_ctrl >> kSocketCtrlActiveShift) & 0xFu; }

// The four sockets in gang with their devices in plain data input (output): a gang-port write
// (read) is one data cycle on each. Such a cycle changes nothing but the devices' column, so
// that the answer holds for every cycle of a run of them.
inline bool GangDataIn(const BoardState& b) {
  NandDevice* const d0 = b.device[0];
  NandDevice* const d1 = b.device[1];
  NandDevice* const d2 = b.device[2];
  NandDevice* const d3 = b.device[3];
  return Active(b) == 0xF && b.data_select != 0xFFFF && PlainDataCycle(b) && d0 != nullptr && d1 != nullptr &&
         d2 != nullptr && d3 != nullptr && d0->DataInInline() && d1->DataInInline() && d2->DataInInline() &&
         d3->DataInInline();
}

inline bool GangDataOut(const BoardState& b) {
  NandDevice* const d0 = b.device[0];
  NandDevice* const d1 = b.device[1];
  NandDevice* const d2 = b.device[2];
  NandDevice* const d3 = b.device[3];
  return Active(b) == 0xF && PlainDataCycle(b) && d0 != nullptr && d1 != nullptr && d2 != nullptr && d3 != nullptr &&
         d0->DataOutInline() && d1->DataOutInline() && d2->DataOutInline() && d3->DataOutInline();
}

// The common case of a job's data cycles takes no call (and so no stack frame): the four
// sockets in gang, or the read socket, with their devices in plain data input or output.
[[gnu::always_inline]] inline void GangWrite(std::uint16_t value) {
  BoardState& b = *board_state;
  if (GangDataIn(b)) [[likely]] {
    const auto v = static_cast<std::uint8_t>(value);  // x8: bits 0-7 reach the device
    b.device[0]->DataInFast(v);
    b.device[1]->DataInFast(v);
    b.device[2]->DataInFast(v);
    b.device[3]->DataInFast(v);
    return;
  }
  GangWriteOther(value);
}

[[gnu::always_inline]] inline std::uint16_t GangRead() {
  BoardState& b = *board_state;
  NandDevice* const d0 = b.device[0];
  NandDevice* const d1 = b.device[1];
  NandDevice* const d2 = b.device[2];
  NandDevice* const d3 = b.device[3];
  if (GangDataOut(b)) [[likely]] {
    const auto v0 = static_cast<std::uint16_t>(kBusUpperJunk | d0->DataOutFast());
    const auto v1 = static_cast<std::uint16_t>(kBusUpperJunk | d1->DataOutFast());
    const auto v2 = static_cast<std::uint16_t>(kBusUpperJunk | d2->DataOutFast());
    const auto v3 = static_cast<std::uint16_t>(kBusUpperJunk | d3->DataOutFast());
    b.read_back = {v0, v1, v2, v3};
    const auto care = static_cast<std::uint16_t>(~b.compare_mask);
    if (b.mode & kModeCompareSocketData) {
      return static_cast<std::uint16_t>(((v0 ^ b.socket_data[0]) & care ? 1u : 0u) |
                                        ((v1 ^ b.socket_data[1]) & care ? 2u : 0u) |
                                        ((v2 ^ b.socket_data[2]) & care ? 4u : 0u) |
                                        ((v3 ^ b.socket_data[3]) & care ? 8u : 0u));
    }
    const std::uint16_t e = b.compare;
    return static_cast<std::uint16_t>(((v0 ^ e) & care ? 1u : 0u) | ((v1 ^ e) & care ? 2u : 0u) |
                                      ((v2 ^ e) & care ? 4u : 0u) | ((v3 ^ e) & care ? 8u : 0u));
  }
  return GangReadOther();
}

[[gnu::always_inline]] inline std::uint16_t SingleRead() {
  BoardState& b = *board_state;
  NandDevice* const d = b.device[(b.socket_ctrl >> kSocketCtrlReadDutShift) & 3u];
  if (PlainDataCycle(b) && d != nullptr && d->DataOutInline()) [[likely]]
    return static_cast<std::uint16_t>(kBusUpperJunk | d->DataOutFast());
  return SingleReadOther();
}

// Runs of data-port cycles (board::Write16Run and the like): each the same cycles, in the same
// order and with the same effects, as the loop of single accesses it stands for. A run whose
// cycles are the devices' plain data input or output moves the bytes in bulk; any other goes
// cycle by cycle.
// `n` gang-port writes of src[i].
void GangWriteRun(const std::uint8_t* src, std::size_t n);
// Gang-port reads, at most `n`, up to and including the first that gives flags: the reads made;
// `*flags` the last read's value (0 when there was none).
std::size_t GangReadUntil(std::size_t n, std::uint16_t* flags);
// As GangReadUntil, with expect[i] written to the compare register before the i-th read.
std::size_t GangCompareUntil(const std::uint8_t* expect, std::size_t n, std::uint16_t* flags);
// `n` single-port reads: the low byte of each into dst[i].
void SingleReadRun(std::uint8_t* dst, std::size_t n);

}  // namespace engine
}  // namespace sim
