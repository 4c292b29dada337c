// BBMgrDatalight_v3MVECC: "FlashFX Pro 3.0 with MarvelECC". The FlashFX Pro 3.0 layout for a
// target whose controller checks the block-map pages with the Monahans 6-byte ECC: the map is
// built by the top-run walk (the map takes the highest two adjacent good blocks, a good block
// right above a bad one is given up, replacements go down from below the map), and the ECC of
// every 512-byte sector of a map page goes into its spare from byte 40 (six bytes a sector; on a
// 16-bit bus the bytes of each pair exchanged). It shares the layout, not BBMgrDatalight_v3:
// it has no BlockMapGenerate.
#pragma once

#include "bbm/filesystem/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v3MVECC : public FlashFxV3Layout {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Datalight_v3_MVECC";
  static constexpr std::uint32_t kEccSpareOffset = 40;

  explicit BBMgrDatalight_v3MVECC(BBM_CTOR_PARAMS);
  ~BBMgrDatalight_v3MVECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrDatalight_v3MVECC, p); }

  // As the layout's; a spare too short for the ECC of every sector raises 553.
  void Initialize() override;
  bool BMPBufferGenerate() override;
};
