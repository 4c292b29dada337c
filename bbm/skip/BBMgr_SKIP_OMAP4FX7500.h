// BBMgr_SKIP_OMAP4FX7500: "SKIP OMAP4FX7500". The skip scheme with logical block 0 fixed on
// physical block 0 of every socket. A bad block 0 still counts as skipped for the other
// logical blocks, and still fails the socket at power-up.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_SKIP_OMAP4FX7500 : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_SKIP_OMAP4FX7500";

  explicit BBMgr_SKIP_OMAP4FX7500(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  ~BBMgr_SKIP_OMAP4FX7500() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SKIP_OMAP4FX7500, p); }

  using BBMgr_Skip::BlockNumTranslate;
  // Logical 0: physical 0 everywhere, no skip, no range check; others the linear skip.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;
};
