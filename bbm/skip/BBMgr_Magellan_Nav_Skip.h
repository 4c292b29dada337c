// BBMgr_Magellan_Nav_Skip: "Magellan Navigation large blocks", the linear skip with a special
// bad-block mark map in which spare byte 5 alone carries the mark.
#pragma once

#include "bbm/skip/BBMgr_LinearSkipCopy.h"

class BBMgr_Magellan_Nav_Skip : public BBMgr_LinearSkipCopy {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Magellan_Nav_Skip";
  static constexpr std::uint32_t MAP_ENTRIES = 64;  // a 128-byte host buffer

  explicit BBMgr_Magellan_Nav_Skip(BBM_CTOR_PARAMS) : BBMgr_LinearSkipCopy(BBM_CTOR_ARGS, FILE_NAME) {}
  ~BBMgr_Magellan_Nav_Skip() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Magellan_Nav_Skip, p); }

  // The map, once per object, then the base initialisation.
  void Initialize() override;
  bool HasSpecialBBmark() override { return true; }
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }

  unsigned short* m_bbmark_map_p = nullptr;
};
