// BBMgr_None_IgnoreBB: identity mapping that leaves bad blocks out per socket.
#include "bbm/skip/BBMgr_None_IgnoreBB.h"

#include "bbm/BBMgr_None.h"
#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("None_IgnoreBB", 273, "..\\BBMgr_None_IgnoreBB", BBMgr_None_IgnoreBB::Construct)

BBMgr_None_IgnoreBB::BBMgr_None_IgnoreBB(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) {
  BBMgr_None::MarkerOffsetOptionRead(*this, 48, FILE_NAME, __LINE__);
}

BBMgr_None_IgnoreBB::~BBMgr_None_IgnoreBB() {
  for (auto& map : m_blk_map_p) {
    if (map != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(map);
    map = nullptr;
  }
}

void BBMgr_None_IgnoreBB::Initialize() {
  BadBlockMgr::Initialize();
  for (auto& map : m_blk_map_p) {
    if (map != nullptr) continue;
    map = static_cast<std::uint32_t*>(m_api_p->HostBufGet(4 * m_dev_blocks));
    if (map == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, SpecialBBmarkMap::MSG_NO_MEMORY);
      return;
    }
    // The identity, so that a translation before the first power-up is well defined.
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  }
}

bool BBMgr_None_IgnoreBB::BadBlocksReadNotify() {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    std::uint32_t* map = m_blk_map_p[i];
    if (map == nullptr) continue;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
    if (m_bb_table_p[i] == nullptr) continue;
    for (std::uint32_t k = 0; k < m_bb_listed[i] && k < m_bb_table_entries; ++k) {
      const std::uint32_t b = m_bb_table_p[i][k].bad_blk_num;
      if (b < m_dev_blocks) map[b] = 0;
    }
  }
  return false;
}

void BBMgr_None_IgnoreBB::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    phys[i] = logical < m_dev_blocks && m_blk_map_p[i] != nullptr ? m_blk_map_p[i][logical] : logical;
}

std::uint32_t BBMgr_None_IgnoreBB::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

std::uint32_t BBMgr_None_IgnoreBB::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None_IgnoreBB::Dropped(int i, std::uint32_t block) const {
  return block != 0 && block < m_dev_blocks && m_blk_map_p[i] != nullptr && m_blk_map_p[i][block] == 0;
}

void BBMgr_None_IgnoreBB::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  DefaultPageDataGet(block, page, mode, data, info);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (!Dropped(i, block)) continue;
    if (page == 0) ose::dbgprintf("   Drop Block %u, Skt %d\n", static_cast<unsigned>(block), 4 - i);
    mode = DATA_MODE_PER_DUT;
    data[i] = nullptr;
  }
}
