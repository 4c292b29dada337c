// BBMgr_QualcommEFS: "Qualcomm MSM6100 EFS style". A socket fails when the device's EFS start
// block is bad, or when more of its bad blocks lie at or below that block than the padding
// holds; the gap between the parts is not mapped.
#pragma once

#include "bbm/partition/QualcommEfsScheme.h"

class BBMgr_QualcommEFS : public QualcommEfsScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QualcommEFS";
  static const Variant VARIANT;

  explicit BBMgr_QualcommEFS(BBM_CTOR_PARAMS) : QualcommEfsScheme(BBM_CTOR_ARGS, VARIANT) {}
  ~BBMgr_QualcommEFS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QualcommEFS, p); }

 protected:
  BBMgr_QualcommEFS(BBM_CTOR_PARAMS, const Variant& variant) : QualcommEfsScheme(BBM_CTOR_ARGS, variant) {}
};
