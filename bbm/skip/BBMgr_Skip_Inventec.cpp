// BBMgr_Skip_Inventec: linear skip with blocks 0 to 9 required good.
#include "bbm/skip/BBMgr_Skip_Inventec.h"

BBM_REGISTER_SCHEME("Skip_Inventec", 88, "..\\BBMgr_Skip_Inventec", BBMgr_Skip_Inventec::Construct)

BBMgr_Skip_Inventec::~BBMgr_Skip_Inventec() { ose::dbgprintf("BBMgr_Skip_Inventec: dtor\n"); }

void BBMgr_Skip_Inventec::Initialize() {
  InitializeBase();
  m_rgb_blk_start = 0;
  m_rgb_blk_count = 10;
  // The first byte of each 16-byte spare section.
  MarkMapBuild({5, 21, 37, 53}, SpecialBBmarkMap::BBMARK_LOW_OR);
}
