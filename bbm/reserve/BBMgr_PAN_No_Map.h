// BBMgrPAN_No_Map: "PAN No Map style". The PAN boot-area layout; a socket fails when its whole
// bad-block list (blocks above the boot area included) is longer than the reserve.
#pragma once

#include "bbm/reserve/PanBootAreaScheme.h"

class BBMgrPAN_No_Map : public PanBootAreaScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_PAN_No_Map";

  explicit BBMgrPAN_No_Map(BBM_CTOR_PARAMS);
  ~BBMgrPAN_No_Map() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrPAN_No_Map, p); }

 protected:
  bool ExcessCheck(int s) override;
};
