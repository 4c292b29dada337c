// BBMgr_Qualcomm6280EFS: "Qualcomm MSM6280 EFS style", the MSM6100 EFS layout whose padding
// must hold every bad block of the socket, wherever it lies; a bad EFS start block is skipped.
#pragma once

#include "bbm/partition/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
 public:
  static const Variant VARIANT;

  explicit BBMgr_Qualcomm6280EFS(BBM_CTOR_PARAMS) : BBMgr_QualcommEFS(BBM_CTOR_ARGS, VARIANT) {}
  ~BBMgr_Qualcomm6280EFS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Qualcomm6280EFS, p); }
};
