// BBMgr_GBBM22_AMAX: "AMAX GBBM v2.2", the GBBM 2.2 layout with one difference: every request
// for page 0 of logical block 0 rebuilds the management page images first (replacement walk,
// its event-log lines and socket reports included), so each program or verify pass starts from
// the current bad-block lists. The rebuild's result is not used.
#pragma once

#include "bbm/reserve/Gbbm22MgmtBlocks.h"

class BBMgr_GBBM22_AMAX : public Gbbm22MgmtBlocks {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GBBM22_AMAX";

  explicit BBMgr_GBBM22_AMAX(BBM_CTOR_PARAMS);
  ~BBMgr_GBBM22_AMAX() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GBBM22_AMAX, p); }

  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
};
