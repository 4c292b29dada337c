// BBMgr_Thales_Nav_Skip: "Thales Navigation Skip", the linear skip with the image pages as
// they are.
#pragma once

#include "bbm/skip/BBMgr_LinearSkipCopy.h"

class BBMgr_Thales_Nav_Skip : public BBMgr_LinearSkipCopy {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Thales_Nav_Skip";

  explicit BBMgr_Thales_Nav_Skip(BBM_CTOR_PARAMS) : BBMgr_LinearSkipCopy(BBM_CTOR_ARGS, FILE_NAME) {}
  ~BBMgr_Thales_Nav_Skip() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Thales_Nav_Skip, p); }
};
