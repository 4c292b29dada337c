// BBMgr_2_1000_LogBlock_Skip: zoned skip, 1,000 logical blocks per zone of 1,024.
#include "bbm/skip/BBMgr_1000_Logical_Block_Skip_2.h"

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("1000 Logical Block Skip 2.0", 54, "..\\BBMgr_1000_Logical_Block_Skip_2",
                    BBMgr_2_1000_LogBlock_Skip::Construct)

BBMgr_2_1000_LogBlock_Skip::~BBMgr_2_1000_LogBlock_Skip() { ose::dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

void BBMgr_2_1000_LogBlock_Skip::Initialize() {
  m_zones = m_dev_blocks / ZONE_BLOCKS;
  if (m_zones == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Device does not contain the correct number of blocks for this method");
    return;
  }
  BadBlockMgr::Initialize();
}

std::uint32_t BBMgr_2_1000_LogBlock_Skip::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - 24u * m_zones;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

void BBMgr_2_1000_LogBlock_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  const std::uint64_t zone = logical / ZONE_LOGICAL;
  const std::uint64_t first = std::uint64_t{logical} + 24 * zone;
  if (first >= m_dev_blocks) {
    // Past the device before any skip; the skip only moves it further.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = first > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(first);
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  LinearSkip(static_cast<std::uint32_t>(first), phys, static_cast<std::uint32_t>(zone * ZONE_BLOCKS),
             SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}
