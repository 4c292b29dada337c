// BBMgr_QualcommMultiFormat_21: "Qualcomm Multi PartFormat 2.1", the QMP 2.1 partition scheme
// with the partition count, the data offset and each Length in the event log, and bit 31 of
// each Length cleared (the cleared value is the one used).
#pragma once

#include "bbm/partition/BBMgr_QualcommMPF_21.h"

class BBMgr_QualcommMultiFormat_21 : public BBMgr_QualcommMPF_21 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QualcommMultiFormat_21";
  static constexpr QmpVariant VARIANT = Qmp21Variant(FILE_NAME, "BBMgr_QualcommMultiFormat_21: dtor\n");

  explicit BBMgr_QualcommMultiFormat_21(BBM_CTOR_PARAMS) : BBMgr_QualcommMPF_21(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QualcommMultiFormat_21, p); }

 protected:
  void MaxPartitionsReadNotify() override;
  void DataOffsetReadNotify() override;
  void PartitionKeysReadNotify(std::uint32_t i) override;
};
