// BBMgr_Skip_With_ReedSolomonECC: linear skip with one logical block beyond the skip room.
#include "bbm/skip/BBMgr_Skip_With_ReedSolomonECC.h"

#include "ose/ose.h"

// Linear skip in which the program and read counts include one logical block more than the image
// or the skip room gives. Translation goes straight to the shared skip with its check on, and a
// flag is down while the base class handles new bad-block lists.
BBM_REGISTER_SCHEME("Skip With ReedSolomonECC", 242, "..\\BBMgr_Skip_With_ReedSolomonECC",
                    BBMgr_Skip_With_ReedSolomonECC::Construct)

std::uint32_t BBMgr_Skip_With_ReedSolomonECC::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  // With 1,024 blocks and a maximum of 20 bad, 1,004 are usable: an image of 1,000 blocks gives
  // 1,001, one of 2,000 gives 1,005.
  return (m_img_blocks < usable ? m_img_blocks : usable) + 1;
}

void BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4],
                                                       std::uint32_t start) {
  LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}

bool BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify() {
  m_bSetBBTable = 0;
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  std::uint32_t fill00 = 0;
  m_api_p->SFValueGet(m_spec_func_fill00, &fill00);  // read, as the target does; nothing depends on it
  m_bSetBBTable = 1;
  ose::dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable);
  return stop;
}
