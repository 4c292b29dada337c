// BBMgr_1000_Logical_Block_Skip: zoned skip, 1,000 logical blocks per zone of 1,024.
#include "bbm/skip/BBMgr_1000_Logical_Block_Skip.h"

#include <cstdio>

#include "bbm/BBMgr_None.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("1000 Logical Block Skip", 21, "..\\BBMgr_1000_Logical_Block_Skip",
                    BBMgr_1000_Logical_Block_Skip::Construct)

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS), m_zones(static_cast<std::uint16_t>(m_dev_blocks / ZONE_BLOCKS)) {
  BBMgr_None::MarkerOffsetOptionRead(*this, 53, FILE_NAME, __LINE__);
}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip() {
  ose::dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n");
}

void BBMgr_1000_Logical_Block_Skip::Initialize() {
  if (m_zones == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Device does not contain the correct number of blocks for this method");
    return;
  }
  BadBlockMgr::Initialize();
}

std::uint32_t BBMgr_1000_Logical_Block_Skip::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - 24u * m_zones + 1;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

void BBMgr_1000_Logical_Block_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  std::uint64_t zone = 0, first = 0;
  if (logical != 0) {
    zone = (logical - 1) / ZONE_LOGICAL;
    first = zone == 0 ? logical : std::uint64_t{logical} + 24 * zone - 1;
  }
  if (first >= m_dev_blocks) {
    // Past the device before any skip; the skip only moves it further.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = first > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(first);
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  // Bad blocks of earlier zones are not counted: the walk starts at the zone's first block.
  LinearSkip(static_cast<std::uint32_t>(first), phys, static_cast<std::uint32_t>(zone * ZONE_BLOCKS),
             SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}

bool BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    for (std::uint32_t z = 0; z < m_zones; ++z) {
      const std::uint64_t lower = std::uint64_t{z} * ZONE_BLOCKS;
      const std::uint32_t count = ListedBadBlocksIn(i, lower, lower + ZONE_BLOCKS - 1);
      if (count <= ZONE_BAD_MAX) continue;
      char msg[96];
      std::snprintf(msg, sizeof msg, "Too many bad blocks in DUT%d (Zone %u: %u blks)", i + 1, static_cast<unsigned>(z),
                    static_cast<unsigned>(count));
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), 0, 1) == 0) stop = true;
      break;  // one report per socket
    }
  }
  return stop;
}
