// BBMgr_MODE4: the Techsonic table layout with the signature "NAND128MMODE4" and a
// one-byte count.
#pragma once

#include "bbm/table/TechsonicModeTable.h"

class BBMgr_MODE4 : public TechsonicModeTable {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MODE4";
  static const TechsonicVariant kVariant;

  explicit BBMgr_MODE4(BBM_CTOR_PARAMS) : TechsonicModeTable(BBM_CTOR_ARGS, kVariant) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MODE4, p); }
};
