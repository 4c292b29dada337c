// BBMgr_InfinionMPF: "Infinion Multiple Partitions style", the QMP partition layout under the
// "IMP Partition n Start/End/Length" keys (formatted at each read), any page size, and a fixed
// mark map of three positions that StdNand is offered only above 512 main words.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_InfinionMPF : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_InfinionMPF";
  static const QmpVariant VARIANT;

  explicit BBMgr_InfinionMPF(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_InfinionMPF, p); }
};
