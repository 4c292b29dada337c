// BBMgr_Skip_MPF_OMAP: the Harman layout registered as "Qualcomm Multiple Partition style"
// (id 217) for OMAP targets: its mark map has 16 entries on 512-byte pages, 64 on 2,048-byte
// and 224 on 4,096-byte pages (one per spare byte on other page sizes).
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Skip_MPF_OMAP : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MPF_OMAP";
  static const QmpVariant VARIANT;

  explicit BBMgr_Skip_MPF_OMAP(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_MPF_OMAP, p); }
};
