// BBMgr_Skip_PRA: "Skip Bad Blocks within PrivateArea", the linear skip limited to the first
// "Blocks of Private Area" logical blocks. Large-page devices only (64 spare words).
#pragma once

#include "bbm/skip/BBMgr_LinearSkipCopy.h"

class BBMgr_Skip_PRA : public BBMgr_LinearSkipCopy {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_PrivateArea";
  static constexpr const char* m_spec_func_private_area_blks = "Blocks of Private Area";

  explicit BBMgr_Skip_PRA(BBM_CTOR_PARAMS) : BBMgr_LinearSkipCopy(BBM_CTOR_ARGS, FILE_NAME) {}
  ~BBMgr_Skip_PRA() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_PRA, p); }

  // The base initialisation, the large-page check, then the private area from the job: at
  // most the device less the bad-block maximum.
  void Initialize() override;
  // The smaller of the image and the private area.
  std::uint32_t NumBlocksProgGet() override;

  std::uint32_t m_private_area_blks = 33;
};
