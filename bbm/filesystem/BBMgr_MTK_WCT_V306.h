// BBMgr_MTK_WCT_V306: "MTK WCT/SE2/CS5 Style V306" (uid 185), the WCT layout's variant record
// (BBMgr_MTK_WCT.h): no debug lines; in format 1 the last code partition may be a B-Image
// (attribute bit 7) with a U-Image (bit 4) before it, which the list and space pages leave out;
// the ex-header slots are written over the ex-header pages' own bytes; the FMD5 remap records
// are cleared when new devices come, not at each remap.
#pragma once

#include "bbm/filesystem/BBMgr_MTK_WCT.h"

class BBMgr_MTK_WCT_V306 : public BBMgr_MTK_WCT {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_WCT_V306";
  static const Variant kV306;

  explicit BBMgr_MTK_WCT_V306(BBM_CTOR_PARAMS) : BBMgr_MTK_WCT(kV306, BBM_CTOR_ARGS) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK_WCT_V306, p); }

  // The base, then (FMD5) every socket's remap records cleared.
  void NewDevicesNotify() override;
};
