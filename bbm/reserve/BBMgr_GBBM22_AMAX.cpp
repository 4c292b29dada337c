// BBMgr_GBBM22_AMAX: the GBBM 2.2 layout, page images rebuilt at page 0 of logical block 0.
#include "bbm/reserve/BBMgr_GBBM22_AMAX.h"

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("AMAX GBBM v2.2", 112, "..\\BBMgr_GBBM22_AMAX", BBMgr_GBBM22_AMAX::Construct)

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(BBM_CTOR_PARAMS) : Gbbm22MgmtBlocks(BBM_CTOR_ARGS, FILE_NAME) {
  ose::dbgprintf("BBMgr_GBBM22_AMAX::ctor\n");
}

BBMgr_GBBM22_AMAX::~BBMgr_GBBM22_AMAX() { ose::dbgprintf("BBMgr_GBBM22_AMAX: dtor\n"); }

void BBMgr_GBBM22_AMAX::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                    unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (block == 0 && page == 0) PCBBufferGenerate();
  Gbbm22MgmtBlocks::PageDataGet(block, page, mode, data, info);
}
