// BBMgr_Skip_Monahans_ECC: "Skip With Monahans ECC", the linear skip; the spare bytes, ECC
// included, come with the image.
#pragma once

#include "bbm/skip/BBMgr_LinearSkipCopy.h"

class BBMgr_Skip_Monahans_ECC : public BBMgr_LinearSkipCopy {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Monahans_ECC";

  explicit BBMgr_Skip_Monahans_ECC(BBM_CTOR_PARAMS) : BBMgr_LinearSkipCopy(BBM_CTOR_ARGS, FILE_NAME) {}
  ~BBMgr_Skip_Monahans_ECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_Monahans_ECC, p); }
};
