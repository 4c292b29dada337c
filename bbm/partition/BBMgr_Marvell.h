// BBMgr_Marvell: "Marvell File System", the QMP partition layout for Marvell targets. The
// blocks after a used partition 16's data stay selected and the selection is never applied;
// the factory mark counts only when spare positions 0 and 5 both show it.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Marvell : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Marvell";
  static const QmpVariant VARIANT;

  explicit BBMgr_Marvell(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Marvell, p); }
};
