// BBMgrRBALGE22: "RBALGE22". The RBALGE25 layout at the numbers of a 4,096-block device: the
// reserve from block 3,968, the table in 3,952 and its copy in 3,953.
#pragma once

#include "bbm/reserve/BBMgr_RBA_LGE25.h"

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_RBA_LGE22";

  explicit BBMgrRBALGE22(BBM_CTOR_PARAMS);
  ~BBMgrRBALGE22() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrRBALGE22, p); }

  void Initialize() override;
};
