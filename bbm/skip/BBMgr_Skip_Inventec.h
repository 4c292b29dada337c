// BBMgr_Skip_Inventec: "Skip_Inventec", the linear skip in which a bad block in blocks 0 to 9
// fails the socket.
#pragma once

#include "bbm/skip/BBMgr_SkipProtectedArea.h"

class BBMgr_Skip_Inventec : public BBMgr_SkipProtectedArea {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Inventec";

  explicit BBMgr_Skip_Inventec(BBM_CTOR_PARAMS)
      : BBMgr_SkipProtectedArea(BBM_CTOR_ARGS, FILE_NAME, "BBMgr_Skip_Inventec") {}
  ~BBMgr_Skip_Inventec() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_Inventec, p); }

  // The protected area is blocks 0 to 9; the map marks spare bytes 5, 21, 37 and 53 (OR).
  void Initialize() override;
};
