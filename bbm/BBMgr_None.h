// BBMgr_None: every logical block is the physical block of the same number on every socket.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_None";
  // Key of the mark-offset option; 1 puts the mark at offset 48 of a 2048-word page.
  static constexpr const char* m_spec_func_BB_marker_offset = "Bad Block Marker Offset";

  explicit BBMgr_None(BBM_CTOR_PARAMS);
  ~BBMgr_None() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_None, p); }

  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;

  // The mark-offset option as "None" reads it, for the schemes that take it the same way:
  // "Bad Block Marker Offset" = 1 moves the scheme's mark to `offset`; on a page other than
  // 2048 words it raises 553 at `file` and `line` and the scheme is left as it is.
  static void MarkerOffsetOptionRead(BadBlockMgr& scheme, std::uint32_t offset, const char* file, unsigned short line);
};
