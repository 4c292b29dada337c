// BBMgr_SkipMPF: "Skip with Partition style", up to 28 SMP partitions in page units, bad
// blocks skipped per socket within each partition, and a 64-entry special mark map from the
// job's keys.
#pragma once

#include "bbm/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF : public SmpPartitionScheme28 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Partition";
  static const QmpVariant VARIANT;
  static const SmpVariant SMP;

  explicit BBMgr_SkipMPF(BBM_CTOR_PARAMS) : SmpPartitionScheme28(BBM_CTOR_ARGS, VARIANT, SMP) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SkipMPF, p); }
};
