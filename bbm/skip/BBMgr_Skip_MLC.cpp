// BBMgr_Skip_MLC: linear skip; fixed pages of logical block 0 stay erased.
#include "bbm/skip/BBMgr_Skip_MLC.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip Bad Blocks for MLC", 98, "..\\BBMgr_Skip_MLC", BBMgr_Skip_MLC::Construct)

BBMgr_Skip_MLC::~BBMgr_Skip_MLC() { ose::dbgprintf("BBMgr_Skip_MLC: dtor\n"); }

bool BBMgr_Skip_MLC::PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char*) {
  return BootPageOfBlock0(block, page, 2, 5);
}
