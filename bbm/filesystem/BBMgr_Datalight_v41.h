// BBMgrDatalight_v41: "Datalight FlashFX Pro 4.1". The FlashFX Pro 3.0 layout, whose two
// block-map pages get in their spare area what the 4.1 translation layer expects: a
// block-status byte 0x0F and two copies of each 512-byte sector's 3-byte Hamming ECC.
//
// Spare area of a map page (defaults, 64 spare bytes): 7 status, 8-10 ECC copy 2 of sector 0,
// 12-14 ECC copy 1 of sector 0; sector j's copies at ECC1 + 3j and ECC2 + 3j, as many sectors
// as fit between the two copies. On a 16-bit bus the ECC is computed over, and placed in, the
// page in the target's byte order; the status byte's offset counts in the page as sent. The
// bytes are added to page 0 of a map block in place at every request for it.
#pragma once

#include "bbm/filesystem/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Datalight_v41";
  static constexpr unsigned char kBlockStatus = 0x0F;

  explicit BBMgrDatalight_v41(BBM_CTOR_PARAMS);
  ~BBMgrDatalight_v41() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrDatalight_v41, p); }

  void Initialize() override;
  // As the 3.0 layout; page 0 of a map block completed with the status byte and the ECC.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  std::uint16_t m_ecc1_pos;    // spare offset of the first ECC copy
  std::uint16_t m_ecc2_pos;    // spare offset of the second ECC copy
  std::uint16_t m_status_pos;  // spare offset of the block-status byte
  std::uint8_t m_hw_ecc;       // 1: the engine's hardware ECC covers the header, no software ECC
  std::uint8_t m_header_ecc;   // 0: no status byte and no ECC

 private:
  void HeaderEccComplete(unsigned char* image);
};
