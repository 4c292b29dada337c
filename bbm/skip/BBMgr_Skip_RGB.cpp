// BBMgr_Skip_RGB: linear skip with the job's required-good area.
#include "bbm/skip/BBMgr_Skip_RGB.h"

BBM_REGISTER_SCHEME("Skip with Required Good Blocks", 94, "..\\BBMgr_Skip_RGB", BBMgr_Skip_RGB::Construct)

BBMgr_Skip_RGB::~BBMgr_Skip_RGB() { ose::dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

void BBMgr_Skip_RGB::Initialize() {
  InitializeBase();
  if (m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_rgb_blk_start) == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Missed Special Feature 'Required good block area: Start block'");
    return;
  }
  if (m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_rgb_blk_count) == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Missed Special Feature 'Required good block area: Number of blocks'");
    return;
  }
  ose::dbgprintf("RequiredGood Block start=#%u, Number of Required good block=#%u\n",
                 static_cast<unsigned>(m_rgb_blk_start), static_cast<unsigned>(m_rgb_blk_count));
  MarkMapBuild({5}, SpecialBBmarkMap::BBMARK_LOW_AND);
}
