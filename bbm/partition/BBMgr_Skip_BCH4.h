// BBMgr_Skip_BCH4: "Skip BCH4", the QMP layout for targets whose pages carry a 4-bit BCH ECC;
// the ECC bytes come with the image's spare area. No page-size check and no special mark map:
// StdNand looks for the factory mark at its own position.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Skip_BCH4 : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_BCH4";
  static const QmpVariant VARIANT;

  explicit BBMgr_Skip_BCH4(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_BCH4, p); }
};
