// BBMgr_QualcommSkipEFS: "Qualcomm MSM EFS Skip", the EFS layout with the padding check only
// (a bad EFS start block is skipped). The gap's blocks follow the boot/code part on the device
// while they stay below the EFS start; those that do not fit there also leave the host's erase
// selection, at every mapping.
#pragma once

#include "bbm/partition/QualcommEfsScheme.h"

class BBMgr_QualcommSkipEFS : public QualcommEfsScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QualcommSkipEFS";
  static const Variant VARIANT;

  explicit BBMgr_QualcommSkipEFS(BBM_CTOR_PARAMS) : QualcommEfsScheme(BBM_CTOR_ARGS, VARIANT) {}
  ~BBMgr_QualcommSkipEFS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QualcommSkipEFS, p); }
};
