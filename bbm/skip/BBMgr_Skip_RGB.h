// BBMgr_Skip_RGB: "Skip with Required Good Blocks", the linear skip in which a bad block in the
// job's required-good area fails the socket.
#pragma once

#include "bbm/skip/BBMgr_SkipProtectedArea.h"

class BBMgr_Skip_RGB : public BBMgr_SkipProtectedArea {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_RGB";

  explicit BBMgr_Skip_RGB(BBM_CTOR_PARAMS) : BBMgr_SkipProtectedArea(BBM_CTOR_ARGS, FILE_NAME, "BBMgr_Skip_RGB") {}
  ~BBMgr_Skip_RGB() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_RGB, p); }

  // The protected area from the two required-good keys (both required); the map marks spare
  // byte 5.
  void Initialize() override;
};
