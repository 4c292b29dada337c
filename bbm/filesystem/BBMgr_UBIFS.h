// BBMgr_UBIFSMPF: "UBIFS Multiple Partition Style" (uid 282). The UBI partition image with the
// template page of partition i in page i + 1 of image block 0; padding that runs past the
// image's last block continues in image block 0, which goes to the device's last block on a
// socket without bad blocks.
#pragma once

#include "bbm/filesystem/UbiImageScheme.h"

class BBMgr_UBIFSMPF : public UbiImageScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_UBIFS";
  static const UbiImageVariant VARIANT;

  explicit BBMgr_UBIFSMPF(BBM_CTOR_PARAMS) : UbiImageScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_UBIFSMPF, p); }
};
