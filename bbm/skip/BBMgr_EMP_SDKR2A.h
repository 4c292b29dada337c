// BBMgr_EMP_SDKR2A: "EMP File System for SDKR2A". The linear skip for targets whose block 0
// (the MBBS block) and block 1 (the IFBS block) must be good, with a fixed special bad-block
// mark map: spare bytes 0, 1 and 5 must all show the mark.
#pragma once

#include "bbm/skip/BBMgr_LinearSkipCopy.h"

class BBMgr_EMP_SDKR2A : public BBMgr_LinearSkipCopy {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_EMP_SDKR2A";
  static constexpr std::uint32_t MAP_ENTRIES = 9;  // an 18-byte host buffer; the walk ends at entry 6

  explicit BBMgr_EMP_SDKR2A(BBM_CTOR_PARAMS) : BBMgr_LinearSkipCopy(BBM_CTOR_ARGS, FILE_NAME) {}
  ~BBMgr_EMP_SDKR2A() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_EMP_SDKR2A, p); }

  // The base initialisation, then the page buffers and the map, each once. Without host
  // memory for the map the scheme goes on without one.
  void Initialize() override;
  // The base checks, then blocks 0 and 1 of every socket.
  bool BadBlocksReadNotify() override;
  // True only while the scheme has a map to hand out.
  bool HasSpecialBBmark() override { return m_bbmark_map_p != nullptr; }
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }

  unsigned short* m_bbmark_map_p = nullptr;
  unsigned char* m_page_fe_p = nullptr;  // one page of 0xFE
  unsigned char* m_page_ff_p = nullptr;  // one page of 0xFF
};
