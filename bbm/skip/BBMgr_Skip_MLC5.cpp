// BBMgr_Skip_MLC5: linear skip; fixed pages of logical block 0 stay erased.
#include "bbm/skip/BBMgr_Skip_MLC5.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip bad blocks MLC5", 186, "..\\BBMgr_Skip_MLC5", BBMgr_Skip_MLC5::Construct)

BBMgr_Skip_MLC5::~BBMgr_Skip_MLC5() { ose::dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }

bool BBMgr_Skip_MLC5::PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char*) {
  return BootPageOfBlock0(block, page, 4, 9);
}
