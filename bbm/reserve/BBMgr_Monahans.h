// BBMgr_Monahans: "Monahans BBM". The "N" "R" relocation table in the last page of block 0, the
// reserve at the top of the device, the table page's 6-byte sector codes with "Spare area" set.
// Keys: "MON: Number of Reserved blocks" (required), "MON: Next Block of Reserved Area", "MON:
// Force filling FF to reserved bad block tables", "Spare area". ECC hook: the library's 6-byte
// code at the bus width.
#pragma once

#include "bbm/reserve/MonahansRelocation.h"

class BBMgr_Monahans : public MonahansRelocation {
 public:
  static constexpr const char* CLASS_NAME = "BBMgr_Monahans";
  static constexpr const char* FILE_NAME = "..\\BBMgr_Monahans";

  explicit BBMgr_Monahans(BBM_CTOR_PARAMS);
  ~BBMgr_Monahans() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Monahans, p); }
};
