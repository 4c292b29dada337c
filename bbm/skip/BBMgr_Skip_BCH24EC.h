// BBMgr_Skip_BCH24EC: "Skip BCH24-EC", the skip scheme; the BCH bytes come with the image.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
 public:
  explicit BBMgr_Skip_BCH24EC(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  ~BBMgr_Skip_BCH24EC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_BCH24EC, p); }
};
