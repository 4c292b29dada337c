// BBMgr_Monahans_InternalECC_V2: "Monahans with InternalECC V2". The relocation layout with the
// device's on-chip ECC from block "OMAP ECC Block Cnt" (default 1) on; below it the 6-byte
// sector code. Keys: those of the relocation layout and "OMAP ECC Block Cnt" (read right after
// the base initialisation). ECC hook: with a count above 0 the member ECC_Monahans_6BYTE, else
// the on-chip ECC bytes left 0xFF.
#pragma once

#include "bbm/reserve/MonahansRelocation.h"

class BBMgr_Monahans_InternalECC_V2 : public MonahansRelocation {
 public:
  static constexpr const char* CLASS_NAME = "BBMgr_Monahans_InternalECC_V2";
  static constexpr const char* FILE_NAME = "..\\BBMgr_Monahans_InternalECC_V2";
  static constexpr const char* KEY_OMAP_ECC_BLOCKS = "OMAP ECC Block Cnt";

  explicit BBMgr_Monahans_InternalECC_V2(BBM_CTOR_PARAMS);
  ~BBMgr_Monahans_InternalECC_V2() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Monahans_InternalECC_V2, p); }

  // 0 below block m_omap_ecc_blocks (signed), else 15.
  int QueryExpOnChipECCState(int block) override;
  // The 6-byte code of a 512-byte sector (the library's).
  void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char width);

  std::int32_t m_omap_ecc_blocks;  // first block with the on-chip ECC

 protected:
  void AfterBaseInitialize() override;
  void TablePageEcc(unsigned char* page) override;
  void SectorEcc6(const unsigned char* sector, unsigned char* ecc) override;
};
