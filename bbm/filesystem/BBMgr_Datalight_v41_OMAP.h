// BBMgrDatalight_v41_OMAP: "FlashFX Pro 4.1 with OMAP". The FlashFX Pro 3.0 layout for a target
// whose first blocks an OMAP boot ROM reads: the first "OMAP ECC Block Cnt" logical blocks are
// programmed with the device's on-chip ECC off (state 0), all later ones with it on (15), and
// spare byte 3 of the block-map pages, in the target's byte order, is 0x00 (offset 2 as sent
// on a 16-bit bus). "ECC store from" is checked and reported only.
#pragma once

#include "bbm/filesystem/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Datalight_v41_OMAP";
  static constexpr std::uint32_t kOmapMarkOffset = 3;  // spare byte set to 0x00 in the map pages

  explicit BBMgrDatalight_v41_OMAP(BBM_CTOR_PARAMS);
  ~BBMgrDatalight_v41_OMAP() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrDatalight_v41_OMAP, p); }

  void Initialize() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // 0 for the first m_omap_ecc_blocks logical blocks, else 15.
  int QueryExpOnChipECCState(int block) override;

  std::uint16_t m_omap_ecc_pos;     // spare offset reported for the OMAP ECC result
  std::uint32_t m_omap_ecc_blocks;  // leading logical blocks with on-chip ECC off
};
