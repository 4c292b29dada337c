// BBMgr_Monahans_InternalECC: "Monahans with InternalECC". The relocation layout on a device
// whose on-chip ECC is on for every block; the table page's on-chip ECC bytes (spare 8 + 16j to
// 15 + 16j of each sector) are left 0xFF for the device to fill. Keys: those of the relocation
// layout.
#pragma once

#include "bbm/reserve/MonahansRelocation.h"

class BBMgr_Monahans_InternalECC : public MonahansRelocation {
 public:
  static constexpr const char* CLASS_NAME = "BBMgr_Monahans_InternalECC";
  static constexpr const char* FILE_NAME = "..\\BBMgr_Monahans_InternalECC";

  explicit BBMgr_Monahans_InternalECC(BBM_CTOR_PARAMS);
  ~BBMgr_Monahans_InternalECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Monahans_InternalECC, p); }

  // 15 for every block: the device's on-chip ECC is expected.
  int QueryExpOnChipECCState(int block) override;

 protected:
  void TablePageEcc(unsigned char* page) override;
};
