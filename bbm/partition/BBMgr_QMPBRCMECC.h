// BBMgr_QMP_BRCM_ECC: "QMP with BRCM ECC", the QMP layout unchanged for targets with Broadcom
// ECC; the ECC bytes come with the image's spare area. Only its debug lines differ.
#pragma once

#include "bbm/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QMPBRCMECC";

  explicit BBMgr_QMP_BRCM_ECC(BBM_CTOR_PARAMS);
  ~BBMgr_QMP_BRCM_ECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QMP_BRCM_ECC, p); }

  void Initialize() override;
};
