// BBMgr_2_1000_LogBlock_Skip: "1000 Logical Block Skip 2.0". Zone z of 1,024 physical blocks
// holds logical blocks 1000z to 1000z + 999 from physical 1024z on; bad blocks are skipped
// within the zone. Nothing keeps a block inside its zone: a zone with more than 24 bad blocks
// pushes its last logical blocks into the next one.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_2_1000_LogBlock_Skip : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_1000_Logical_Block_Skip_2";
  static constexpr std::uint32_t ZONE_BLOCKS = 1024;
  static constexpr std::uint32_t ZONE_LOGICAL = 1000;

  explicit BBMgr_2_1000_LogBlock_Skip(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) {}
  ~BBMgr_2_1000_LogBlock_Skip() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip, p); }

  // Counts the zones (553 for a device smaller than one), then the base initialisation.
  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image, at most the device less 24 blocks per zone.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

  std::uint32_t m_zones = 0;  // m_dev_blocks / 1024, set at Initialize
};
