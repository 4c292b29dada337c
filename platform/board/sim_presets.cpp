// FPGA version presets of the simulated board.
#include "board/sim_presets.h"

#include <stdexcept>

#include "board/sim_board.h"

namespace sim {

// A static table ties each preset to a version, a revision and an accepted flag. Lookups scan it
// by enum or by name, and applying a preset packs its two numbers into the board's version
// register. Feature decoding works from a register value alone and does not consult the table, so
// a new engine kind has to be added in both places.
const std::array<FpgaPresetInfo, 8>& FpgaPresets() {
  static constexpr std::array<FpgaPresetInfo, 8> kPresets{{
      {FpgaPreset::kStandard, "standard", 0x0010, 0, true},
      {FpgaPreset::kAcceleratedF116, "f116", 0xF116, 6, true},
      {FpgaPreset::kAcceleratedF110, "f110", 0xF110, 4, true},
      {FpgaPreset::kOrvaneF117, "f117", 0xF117, 2, true},
      {FpgaPreset::kOrvaneF112, "f112", 0xF112, 2, true},
      {FpgaPreset::kWrongVersion7, "version7", 0x0007, 0, false},
      {FpgaPreset::kObsoleteF110Rev2, "f110-rev2", 0xF110, 2, false},
      {FpgaPreset::kObsoleteF112Rev1, "f112-rev1", 0xF112, 1, false},
  }};
  return kPresets;
}

const FpgaPresetInfo& FpgaPresetGet(FpgaPreset preset) {
  for (const FpgaPresetInfo& p : FpgaPresets()) {
    if (p.preset == preset) return p;
  }
  throw std::invalid_argument("unknown FPGA preset");
}

// The pointer leads into the static table, so it stays valid and must not be freed.
const FpgaPresetInfo* FpgaPresetFind(std::string_view name) {
  for (const FpgaPresetInfo& p : FpgaPresets()) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

void FpgaPresetApply(FpgaPreset preset) {
  const FpgaPresetInfo& p = FpgaPresetGet(preset);
  // For example 0xF110 at revision 4 becomes 0x0400F110.
  Board().version = FpgaVersionValue(p.version, p.revision);
}

FpgaFeatures FpgaFeaturesOf(std::uint32_t version_reg) {
  const std::uint32_t v = version_reg & 0xFFFF;
  FpgaFeatures f;
  f.revision = static_cast<std::uint8_t>(version_reg >> 24);
  const bool orvane = v == 0xF112 || v == 0xF117;
  f.sequencer = orvane || v == 0xF110 || v == 0xF111 || v == 0xF116;
  // 0x0100F112 therefore has a sequencer but no streaming.
  f.streaming = v == 0xF117 || (v == 0xF112 && f.revision >= 2);
  f.bit_error_ram = v == 0xF116 || v == 0xF117;
  f.second_buffer = f.sequencer && !orvane && f.revision >= 4;
  return f;
}

}  // namespace sim
