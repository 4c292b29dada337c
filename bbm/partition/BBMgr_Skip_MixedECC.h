// BBMgr_Skip_MixedECC: "Skip with mixed ECC", the QMP partition layout for targets that keep
// their first partition under the controller's ECC and the rest under the device's on-chip
// ECC: blocks from the Start of partition 2 on expect the on-chip ECC. Any main-area size;
// no special bad-block mark map.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Skip_MixedECC : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MixedECC";
  static const QmpVariant VARIANT;

  explicit BBMgr_Skip_MixedECC(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_MixedECC, p); }

  // 15 (on-chip ECC expected) from the Start of partition 2 on, else 0.
  int QueryExpOnChipECCState(int block) override;
};
