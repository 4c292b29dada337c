// Software-cycle side of the simulated FPGA NAND engine (the behaviours are in sim_hooks.h):
// what the engine puts on the bus where no device drives it, and the bus faults it counts.
#pragma once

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

void GangWriteGeneral(BoardState& b, unsigned active, std::uint16_t value);
std::uint16_t GangReadGeneral(BoardState& b, unsigned active);
std::uint16_t SingleReadGeneral(BoardState& b, unsigned dut);
// A device's data cycle outside plain data input or output.
std::uint8_t DeviceRead(NandDevice& d, bool wp_high);
void DeviceWrite(NandDevice& d, std::uint8_t value);

// Plain (not legacy) lines with CLE, ALE and CE low, the supply on as the devices last saw
// it, and the bus not handed to the sequencer: every selected socket takes a data cycle.
inline bool PlainDataCycle(const BoardState& b) {
  const std::uint32_t ctl = (1u << (b.cle_line & 31)) | (1u << (b.ale_line & 31));
  const std::uint32_t odd = (b.addr_line & ctl) | (b.mode & kModeLegacy) | static_cast<std::uint32_t>(b.ce_level) |
                            b.seq_regs[kSeqDataMask] | b.seq_regs[kSeqCtrlPinMask] | b.seq_regs[kSeqStrobeSel];
  return odd == 0 && b.supply[0] != 0 && b.device_active && devices_powered;
}

inline unsigned Active(const BoardState& b) { return (b.socket_ctrl >> kSocketCtrlActiveShift) & 0xFu; }

// One RE cycle of socket i in a plain data cycle: the 16-bit value the engine sees.
inline std::uint16_t PlainRead(const BoardState& b, unsigned i) {
  NandDevice* d = b.device[i];
  if (d == nullptr) [[unlikely]]
    return kBusUpperJunk | kBusEmptyValue;
  if (d->DataOutInline()) [[likely]]
    return static_cast<std::uint16_t>(kBusUpperJunk | d->DataOutFast());
  return static_cast<std::uint16_t>(kBusUpperJunk | DeviceRead(*d, b.wp_level != 0));
}

[[gnu::always_inline]] inline void GangWrite(std::uint16_t value) {
  BoardState& b = *board_state;
  const unsigned active = Active(b);
  if (active == 0) return;
  if (!PlainDataCycle(b) || b.data_select == 0xFFFF) [[unlikely]]
    return GangWriteGeneral(b, active, value);
  const auto v = static_cast<std::uint8_t>(value);  // x8: bits 0-7 reach the device
  if (active == 0xF) [[likely]] {  // the four sockets in gang, in straight-line code
    NandDevice* const d0 = b.device[0];
    NandDevice* const d1 = b.device[1];
    NandDevice* const d2 = b.device[2];
    NandDevice* const d3 = b.device[3];
    if (d0 != nullptr && d1 != nullptr && d2 != nullptr && d3 != nullptr && d0->DataInInline() &&
        d1->DataInInline() && d2->DataInInline() && d3->DataInInline()) [[likely]] {
      d0->DataInFast(v);
      d1->DataInFast(v);
      d2->DataInFast(v);
      d3->DataInFast(v);
      return;
    }
    for (NandDevice* d : {d0, d1, d2, d3})
      if (d != nullptr) DeviceWrite(*d, v);
    return;
  }
  for (unsigned i = 0; i < 4; ++i) {
    NandDevice* d = b.device[i];
    if ((active >> i & 1) && d != nullptr) d->DataIn(v);
  }
}

[[gnu::always_inline]] inline std::uint16_t GangRead() {
  BoardState& b = *board_state;
  const unsigned active = Active(b);
  if (active == 0) return 0;
  if (!PlainDataCycle(b)) [[unlikely]]
    return GangReadGeneral(b, active);
  const auto care = static_cast<std::uint16_t>(~b.compare_mask);
  const bool own_data = (b.mode & kModeCompareSocketData) != 0;
  if (active == 0xF) [[likely]] {  // the four sockets in gang, in straight-line code
    const std::uint16_t v0 = PlainRead(b, 0), v1 = PlainRead(b, 1), v2 = PlainRead(b, 2), v3 = PlainRead(b, 3);
    b.read_back = {v0, v1, v2, v3};
    if (own_data) {
      return static_cast<std::uint16_t>(((v0 ^ b.socket_data[0]) & care ? 1u : 0u) |
                                        ((v1 ^ b.socket_data[1]) & care ? 2u : 0u) |
                                        ((v2 ^ b.socket_data[2]) & care ? 4u : 0u) |
                                        ((v3 ^ b.socket_data[3]) & care ? 8u : 0u));
    }
    const std::uint16_t e = b.compare;
    return static_cast<std::uint16_t>(((v0 ^ e) & care ? 1u : 0u) | ((v1 ^ e) & care ? 2u : 0u) |
                                      ((v2 ^ e) & care ? 4u : 0u) | ((v3 ^ e) & care ? 8u : 0u));
  }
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

[[gnu::always_inline]] inline std::uint16_t SingleRead() {
  BoardState& b = *board_state;
  const unsigned dut = (b.socket_ctrl >> kSocketCtrlReadDutShift) & 3u;
  if (!PlainDataCycle(b)) [[unlikely]]
    return SingleReadGeneral(b, dut);
  return PlainRead(b, dut);
}

}  // namespace engine
}  // namespace sim
