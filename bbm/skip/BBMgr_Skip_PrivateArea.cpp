// BBMgr_Skip_PRA: linear skip within a private area of the job's size.
#include "bbm/skip/BBMgr_Skip_PrivateArea.h"

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip Bad Blocks within PrivateArea", 107, "..\\BBMgr_Skip_PrivateArea", BBMgr_Skip_PRA::Construct)

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() { ose::dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

void BBMgr_Skip_PRA::Initialize() {
  ose::dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
  BadBlockMgr::Initialize();
  if (m_spare_sz != 64) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Only Large page devices supportted by this BBM now");
    return;
  }
  m_private_area_blks = 33;
  if (m_api_p->SFValueGet(m_spec_func_private_area_blks, &m_private_area_blks) == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Missed Special Feature 'Blocks of Private Area'");
    return;
  }
  if (m_private_area_blks > m_dev_blocks - m_blk_bad_max) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "the value of 'Blocks of Private Area' is over range!");
    return;
  }
  ose::dbgprintf("Blocks of Private Area=#%u\n", static_cast<unsigned>(m_private_area_blks));
}

std::uint32_t BBMgr_Skip_PRA::NumBlocksProgGet() {
  return m_img_blocks < m_private_area_blks ? m_img_blocks : m_private_area_blks;
}
