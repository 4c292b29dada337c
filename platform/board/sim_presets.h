// FPGA engine versions the simulated board can present in its version register (bits 0-15
// version, bits 24-31 revision), and what each engine kind offers, for the sequencer and the
// streaming loader to follow.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sim {

enum class FpgaPreset : std::uint8_t {
  kStandard,          // software cycles only
  kAcceleratedF116,   // page sequencer, bit-error record RAM, busy-poll delay, second buffer
  kAcceleratedF110,   // page sequencer, no record RAM, nibble bit-error counts
  kOrvaneF117,        // sequencer with streaming and bit-error record RAM
  kOrvaneF112,        // sequencer with streaming
  kWrongVersion7,     // refused: below the lowest standard version
  kObsoleteF110Rev2,  // refused: accelerated engine revision too old
  kObsoleteF112Rev1,  // refused: streaming engine revision too old
};

struct FpgaPresetInfo {
  FpgaPreset preset;
  const char* name;  // as a job file names it
  std::uint16_t version;
  std::uint8_t revision;
  bool accepted;  // false: the module refuses this engine at initialisation
};

inline constexpr std::uint32_t FpgaVersionValue(std::uint16_t version, std::uint8_t revision) {
  return version | std::uint32_t{revision} << 24;
}

const std::array<FpgaPresetInfo, 8>& FpgaPresets();
const FpgaPresetInfo& FpgaPresetGet(FpgaPreset preset);
const FpgaPresetInfo* FpgaPresetFind(std::string_view name);  // null when unknown
// Writes the preset into the board's version register.
void FpgaPresetApply(FpgaPreset preset);

// What the engine in the version register offers.
struct FpgaFeatures {
  bool sequencer = false;      // page sequencer and its RAMs (0xF110, 0xF111, 0xF116, 0xF112, 0xF117)
  bool streaming = false;      // streaming loader and ring (0xF112 from revision 2, 0xF117)
  bool bit_error_ram = false;  // bit-error records, byte-wide totals (0xF116, 0xF117); else nibbles
  bool second_buffer = false;  // second page buffer at B+0x14000 (non-streaming, revision 4 on)
  std::uint8_t revision = 0;
};
FpgaFeatures FpgaFeaturesOf(std::uint32_t version_reg);

}  // namespace sim
