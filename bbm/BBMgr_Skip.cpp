// BBMgr_Skip: linear skip of each socket's bad blocks.
#include "bbm/BBMgr_Skip.h"

#include "ose/ose.h"

// Steps over each socket's own bad blocks when translating, and holds the bad-block maximum back
// from the block count so that skipping has room.
BBM_REGISTER_SCHEME("Skip Bad Blocks", 1, "..\\BBMgr_Skip", BBMgr_Skip::Construct)

BBMgr_Skip::~BBMgr_Skip() { ose::dbgprintf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) { BlockNumTranslate(logical, phys, 0); }

std::uint32_t BBMgr_Skip::NumBlocksProgGet() {
  // With 1024 device blocks and a maximum of 20, an image of 1010 blocks is cut to 1004.
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;  // unsigned, as the target has it
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) {
  LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}
