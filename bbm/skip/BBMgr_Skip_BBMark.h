// BBMgr_Skip_BBMark: "Skip with Specail Bad Block Mark", the linear skip with a 32-entry
// special bad-block mark map: spare words 0 and 5 and the job's "Bad Block Marker Offset"
// carry the mark.
#pragma once

#include "bbm/skip/BBMgr_LinearSkipCopy.h"

class BBMgr_Skip_BBMark : public BBMgr_LinearSkipCopy {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_BBMark";
  static constexpr std::uint32_t MAP_ENTRIES = 32;  // a 64-byte host buffer

  explicit BBMgr_Skip_BBMark(BBM_CTOR_PARAMS) : BBMgr_LinearSkipCopy(BBM_CTOR_ARGS, FILE_NAME) {}
  ~BBMgr_Skip_BBMark() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_BBMark, p); }

  // The base initialisation, then the map, once per object.
  void Initialize() override;
  bool HasSpecialBBmark() override { return true; }
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }  // null before Initialize

  unsigned short* m_bbmark_map_p = nullptr;
};
