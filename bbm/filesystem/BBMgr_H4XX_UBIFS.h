// BBMgr_H4XX_UBIFS: "H4XX UBIFS Style" (uid 260). The UBI partition image with the template page
// of partition i at image offset (i + 1) x 2,112; a data block whose page 0 is blank in the
// image gets the template at page 0 and nothing else, a padding block its template only where
// the image holds a blank page 0; padding must end before the image's last block.
#pragma once

#include "bbm/filesystem/UbiImageScheme.h"

class BBMgr_H4XX_UBIFS : public UbiImageScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_H4XX_UBIFS";
  static const UbiImageVariant VARIANT;

  explicit BBMgr_H4XX_UBIFS(BBM_CTOR_PARAMS) : UbiImageScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_H4XX_UBIFS, p); }
};
