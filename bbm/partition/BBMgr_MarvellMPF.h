// MarvellMPF: "Marvell Multiple Partition style", the QMP partition layout under the
// "MMP Partition n Start/End/Length" keys, any page size, and a fixed mark map whose two
// positions (spare byte 0 and 90, or word 0 and 45) must both show the mark.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class MarvellMPF : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MarvellMPF";
  static const QmpVariant VARIANT;

  explicit MarvellMPF(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(MarvellMPF, p); }
};
