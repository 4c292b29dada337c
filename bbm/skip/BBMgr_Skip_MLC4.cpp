// BBMgr_Skip_MLC4: linear skip; fixed pages of logical block 0 stay erased.
#include "bbm/skip/BBMgr_Skip_MLC4.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip bad blocks MLC4", 176, "..\\BBMgr_Skip_MLC4", BBMgr_Skip_MLC4::Construct)

BBMgr_Skip_MLC4::~BBMgr_Skip_MLC4() { ose::dbgprintf("BBMgr_Skip_MLC4: dtor\n"); }

bool BBMgr_Skip_MLC4::PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char*) {
  return BootPageOfBlock0(block, page, 4, 9);
}
