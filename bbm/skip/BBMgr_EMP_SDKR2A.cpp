// BBMgr_EMP_SDKR2A: linear skip with required good boot blocks 0 and 1.
#include "bbm/skip/BBMgr_EMP_SDKR2A.h"

#include <cstdio>
#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("EMP File System for SDKR2A", 146, "..\\BBMgr_EMP_SDKR2A", BBMgr_EMP_SDKR2A::Construct)

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A() {
  ose::dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n");
  delete[] m_page_fe_p;
  delete[] m_page_ff_p;
  m_page_fe_p = m_page_ff_p = nullptr;
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);
}

void BBMgr_EMP_SDKR2A::Initialize() {
  using Map = SpecialBBmarkMap;
  BadBlockMgr::Initialize();
  const std::size_t page_bytes = std::size_t{m_dev_word_size} * (m_page_size + m_spare_sz);
  if (m_page_fe_p == nullptr) {
    m_page_fe_p = new unsigned char[page_bytes];
    std::memset(m_page_fe_p, 0xFE, page_bytes);
  }
  if (m_page_ff_p == nullptr) {
    m_page_ff_p = new unsigned char[page_bytes];
    std::memset(m_page_ff_p, 0xFF, page_bytes);
  }
  if (m_bbmark_map_p != nullptr) return;
  m_bbmark_map_p = Map::Alloc(*this, MAP_ENTRIES, Map::NO_BUFFER_NO_MAP, FILE_NAME, __LINE__);
  if (m_bbmark_map_p == nullptr) return;
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    Map::Raise(*this, ERR_SETTING, __LINE__, FILE_NAME, "device\tdata width specified niether 16\tnor\t8!?");
    return;
  }
  // Spare bytes (words) 0, 1 and 5, low byte, all three must show the mark; the same map on
  // either bus width.
  static constexpr unsigned short kCodes[] = {Map::BBMARK_LOW_AND, Map::BBMARK_LOW_AND, Map::BBMARK_NONE,
                                              Map::BBMARK_NONE,    Map::BBMARK_NONE,    Map::BBMARK_LOW_AND,
                                              Map::BBMARK_END};
  for (std::size_t k = 0; k < sizeof kCodes / sizeof kCodes[0]; ++k) m_bbmark_map_p[k] = kCodes[k];
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_bb_table_p[i] == nullptr) continue;
    for (std::uint32_t k = 0; k < m_bb_listed[i] && k < m_bb_table_entries; ++k) {
      const std::uint32_t b = m_bb_table_p[i][k].bad_blk_num;
      if (b > 1) continue;
      char msg[48];
      std::snprintf(msg, sizeof msg, b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n", i + 1);
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), 0, 0) == 0) stop = true;
    }
  }
  return stop;
}
