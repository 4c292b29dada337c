// BBMgr_Qualcomm: "Skip Bad Blocks" under its own name and id; the base of the Qualcomm
// partition schemes.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Qualcomm";

  explicit BBMgr_Qualcomm(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  ~BBMgr_Qualcomm() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Qualcomm, p); }

  using BBMgr_Skip::BlockNumTranslate;
  void NewImageDataNotify() override;
};
