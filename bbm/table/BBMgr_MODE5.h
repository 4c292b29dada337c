// BBMgr_MODE5: the Techsonic table layout with the signature "NAND002GMODE5" and a
// 16-bit count; Initialize puts the table block into the program and erase selections.
#pragma once

#include "bbm/table/TechsonicModeTable.h"

class BBMgr_MODE5 : public TechsonicModeTable {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MODE5";
  static const TechsonicVariant kVariant;

  explicit BBMgr_MODE5(BBM_CTOR_PARAMS) : TechsonicModeTable(BBM_CTOR_ARGS, kVariant) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MODE5, p); }
};
