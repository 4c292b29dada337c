// BBMgr_GBBM22_SMDImageFormat: "GBBM v2.2 for SMD Image Format", the GBBM 2.2 layout: the image
// from the UBA start upwards with bad blocks replaced from the RBA, then six management blocks
// per socket with the PCB, partition-table, EPIA and map pages.
#pragma once

#include "bbm/reserve/Gbbm22MgmtBlocks.h"

class BBMgr_GBBM22_SMDImageFormat : public Gbbm22MgmtBlocks {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GBBM22_SMDImageFormat";

  explicit BBMgr_GBBM22_SMDImageFormat(BBM_CTOR_PARAMS);
  ~BBMgr_GBBM22_SMDImageFormat() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GBBM22_SMDImageFormat, p); }
};
