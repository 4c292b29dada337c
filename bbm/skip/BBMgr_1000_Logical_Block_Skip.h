// BBMgr_1000_Logical_Block_Skip: "1000 Logical Block Skip". The device is cut into zones of
// 1,024 physical blocks; zone 0 holds logical blocks 0 to 1000 at physical 0 to 1000, zone
// z >= 1 holds logical 1000z + 1 to 1000z + 1000 from physical 1024z on. Bad blocks are skipped
// within the zone, so one zone's mapping never depends on another zone's bad blocks; more than
// 22 bad blocks in a zone fail the socket at power-up.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_1000_Logical_Block_Skip";
  static constexpr const char* m_spec_func_BB_marker_offset = "Bad Block Marker Offset";
  static constexpr std::uint32_t ZONE_BLOCKS = 1024;
  static constexpr std::uint32_t ZONE_LOGICAL = 1000;
  static constexpr std::uint32_t ZONE_BAD_MAX = 22;  // bad blocks a zone may hold

  // Reads "Bad Block Marker Offset": 1 puts the mark at offset 53 of a 2048-word page.
  explicit BBMgr_1000_Logical_Block_Skip(BBM_CTOR_PARAMS);
  ~BBMgr_1000_Logical_Block_Skip() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_1000_Logical_Block_Skip, p); }

  // 553 for a device smaller than one zone, then the base initialisation.
  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image, at most the device less 24 blocks per zone, plus one (zone 0 holds 1,001).
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // The base checks, then the per-zone limit.
  bool BadBlocksReadNotify() override;

  std::uint16_t m_zones;  // m_dev_blocks / 1024, remainder dropped
};
