// BBMgr_Monahans_with_BCH_ECC: "Monahans with BCH ECC". The relocation layout; the table page
// carries the boot ROM's 30-byte BCH code, reversed, in spare bytes 32 to 61. Keys: those of the
// relocation layout. ECC hook: CalBootRomEcc over main bytes and spare bytes 0 to 31; on a
// 16-bit bus over a pair-exchanged copy from the host's memory.
#pragma once

#include "bbm/reserve/MonahansRelocation.h"

class BBMgr_Monahans_with_BCH_ECC : public MonahansRelocation {
 public:
  static constexpr const char* CLASS_NAME = "BBMgr_Monahans_with_BCH_ECC";
  static constexpr const char* FILE_NAME = "..\\BBMgr_Monahans_with_BCH_ECC";

  explicit BBMgr_Monahans_with_BCH_ECC(BBM_CTOR_PARAMS);
  ~BBMgr_Monahans_with_BCH_ECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Monahans_with_BCH_ECC, p); }

 protected:
  void EccLayoutCheck() override;
  void TablePageEcc(unsigned char* page) override;
};
