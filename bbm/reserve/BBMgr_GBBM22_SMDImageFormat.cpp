// BBMgr_GBBM22_SMDImageFormat: the GBBM 2.2 layout as the family layer builds it.
#include "bbm/reserve/BBMgr_GBBM22_SMDImageFormat.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("GBBM v2.2 for SMD Image Format", 95, "..\\BBMgr_GBBM22_SMDImageFormat",
                    BBMgr_GBBM22_SMDImageFormat::Construct)

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(BBM_CTOR_PARAMS)
    : Gbbm22MgmtBlocks(BBM_CTOR_ARGS, FILE_NAME) {
  ose::dbgprintf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() {
  ose::dbgprintf("BBMgr_GBBM22_SMDImageFormat: dtor\n");
}
