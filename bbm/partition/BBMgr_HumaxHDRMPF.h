// BBMgr_HumaxHDRMPF: "Humax Multiple Partition style", the QMP partition layout without the
// page-size test; the mark map comes from the job's keys, one entry per spare byte.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_HumaxHDRMPF : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_HumaxHDRMPF";
  static const QmpVariant VARIANT;

  explicit BBMgr_HumaxHDRMPF(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_HumaxHDRMPF, p); }
};
