// FPGA version presets: the register values the board presents, and what each engine offers.
#include "board/sim_presets.h"

#include <gtest/gtest.h>

#include "board/board_access.h"
#include "board/sim_board.h"

namespace sim {
namespace {

// Goes through each preset twice, by applying it and reading the version register, and by looking
// it up by name. In 0x0600F116 the version is 0xF116 and the revision 6.
TEST(SimPresets, VersionRegisterValues) {
  struct Case {
    FpgaPreset preset;
    const char* name;
    std::uint32_t reg;  // bits 0-15 version, bits 24-31 revision
    bool accepted;
  };
  const Case cases[] = {
      {FpgaPreset::kStandard, "standard", 0x00000010, true},
      {FpgaPreset::kAcceleratedF116, "f116", 0x0600F116, true},
      {FpgaPreset::kAcceleratedF110, "f110", 0x0400F110, true},
      {FpgaPreset::kOrvaneF117, "f117", 0x0200F117, true},
      {FpgaPreset::kOrvaneF112, "f112", 0x0200F112, true},
      {FpgaPreset::kWrongVersion7, "version7", 0x00000007, false},
      {FpgaPreset::kObsoleteF110Rev2, "f110-rev2", 0x0200F110, false},
      {FpgaPreset::kObsoleteF112Rev1, "f112-rev1", 0x0100F112, false},
  };
  // Stops the test when a preset is added or removed without a matching row here.
  ASSERT_EQ(FpgaPresets().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FpgaPresetApply(c.preset);
    EXPECT_EQ(board::Read32(kVersionReg), c.reg);
    const FpgaPresetInfo* found = FpgaPresetFind(c.name);
    // An assertion rather than an expectation, because the next lines dereference the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->preset, c.preset);
    EXPECT_EQ(found->accepted, c.accepted);
  }
  EXPECT_EQ(FpgaPresetFind("f999"), nullptr);
  // The loop leaves the last preset applied to the shared board, so the check below also shows
  // that a reset undoes a preset.
  BoardReset();
  EXPECT_EQ(board::Read32(kVersionReg), 0x00000010u);  // the board comes up standard
}

// The features are worked out from the register value alone, so the table can hold values that no
// preset has, such as 0x0300F111. The revision counts as well as the version: F112 streams at
// revision 2 but not at revision 1.
TEST(SimPresets, FeaturesOfEachEngine) {
  struct Case {
    std::uint32_t reg;
    bool sequencer, streaming, bit_error_ram, second_buffer;
  };
  const Case cases[] = {
      {0x00000010, false, false, false, false}, {0x0600F116, true, false, true, true},
      {0x0400F110, true, false, false, true},   {0x0300F111, true, false, false, false},
      {0x0200F117, true, true, true, false},    {0x0000F117, true, true, true, false},
      {0x0200F112, true, true, false, false},   {0x0100F112, true, false, false, false},
      {0x0000F019, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.reg);
    const FpgaFeatures f = FpgaFeaturesOf(c.reg);
    EXPECT_EQ(f.sequencer, c.sequencer);
    EXPECT_EQ(f.streaming, c.streaming);
    EXPECT_EQ(f.bit_error_ram, c.bit_error_ram);
    EXPECT_EQ(f.second_buffer, c.second_buffer);
    // The revision is the top byte: 0x0400F110 gives 4.
    EXPECT_EQ(f.revision, c.reg >> 24);
  }
}

}  // namespace
}  // namespace sim
