// BBMgr_QualcommMPF: "Qualcomm Multiple Partition style", the model of the QMP partition
// family: 16 partitions from the "QMP Partition n Start/End/Length" keys, bad blocks skipped
// within each partition per socket, and the special mark map built from the job's keys.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_QualcommMPF : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QualcommMPF";
  static const QmpVariant VARIANT;

  explicit BBMgr_QualcommMPF(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QualcommMPF, p); }
};
