// Software-cycle side of the simulated FPGA NAND engine (the behaviours are in sim_hooks.h):
// what the engine puts on the bus where no device drives it, and the bus faults it counts.
#pragma once

#include <cstdint>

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

}  // namespace sim
