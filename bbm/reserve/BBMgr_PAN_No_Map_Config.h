// BBMgrPAN_No_Map_Config: "PAN No Map Config style". The PAN boot-area layout; a socket fails
// when its bad blocks inside the boot area outnumber the job's allowance ("# of Allowable Bad
// Blocks in Boot Area", by default the reserve's size).
#pragma once

#include "bbm/reserve/PanBootAreaScheme.h"

class BBMgrPAN_No_Map_Config : public PanBootAreaScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_PAN_No_Map_Config";
  static constexpr const char* KEY_BOOT_BAD_ALLOWED = "# of Allowable Bad Blocks in Boot Area";

  explicit BBMgrPAN_No_Map_Config(BBM_CTOR_PARAMS);
  ~BBMgrPAN_No_Map_Config() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrPAN_No_Map_Config, p); }

  std::uint32_t m_boot_bad_allowed;  // bad blocks allowed inside the boot area

 protected:
  void ReadSettings() override;
  bool ExcessCheck(int s) override;
};
