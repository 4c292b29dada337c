// BBMgr_Skip_With_3ByteSAMECC: "Skip With 3ByteSAMECC", the QMP layout for targets whose pages
// carry a 3-byte Samsung Hamming ECC; the ECC bytes come with the image's spare area. Its keys
// are formatted at each read and no page size is refused.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Skip_With_3ByteSAMECC : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_With_3ByteSAMECC";
  static const QmpVariant VARIANT;

  explicit BBMgr_Skip_With_3ByteSAMECC(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_With_3ByteSAMECC, p); }
};
