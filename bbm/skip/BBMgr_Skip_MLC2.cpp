// BBMgr_Skip_MLC2: linear skip; fixed pages of logical block 0 stay erased.
#include "bbm/skip/BBMgr_Skip_MLC2.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip bad blocks MLC2", 138, "..\\BBMgr_Skip_MLC2", BBMgr_Skip_MLC2::Construct)

BBMgr_Skip_MLC2::~BBMgr_Skip_MLC2() { ose::dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }

bool BBMgr_Skip_MLC2::PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char*) {
  return BootPageOfBlock0(block, page, 4, 9);
}
