// BBMgr_MTK6516: linear skip with the MTK re-mark block in the device's last block.
#include "bbm/skip/BBMgr_MTK_Android_NAND_6516.h"

#include <cstdio>
#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MTK Android Nand Writer 6516", 238, "..\\BBMgr_MTK_Android_NAND_6516", BBMgr_MTK6516::Construct)

BBMgr_MTK6516::~BBMgr_MTK6516() {
  for (auto& page : m_list_page_p) {
    if (page != nullptr) m_api_p->HostBufFree(page);
    page = nullptr;
  }
  if (m_text_page_p != nullptr) m_api_p->HostBufFree(m_text_page_p);
  if (m_blank_page_p != nullptr) m_api_p->HostBufFree(m_blank_page_p);
  m_text_page_p = m_blank_page_p = nullptr;
  ose::dbgprintf("BBMgr_MTK6516: dtor\n");
}

unsigned char* BBMgr_MTK6516::PageMake() {
  auto* page = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
  if (page == nullptr) ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, SpecialBBmarkMap::MSG_NO_MEMORY);
  return page;
}

void BBMgr_MTK6516::Initialize() {
  BadBlockMgr::Initialize();
  // The target's re-mark block is laid out for 2,048 + 64-byte pages.
  if (m_mainarea_sz_bytes != MAIN_BYTES || m_spare_sz_bytes != SPARE_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "MTK Android Nand Writer 6516 needs 2048+64-byte pages (page of %u+%u bytes)",
                static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    return;
  }
  std::uint32_t pos = MARK_POS_DEFAULT;
  if (m_api_p->SFValueGet(m_spec_func_mark_pos, &pos) == 0 || pos == MARK_POS_DEFAULT_CODE) pos = MARK_POS_DEFAULT;
  // The mark byte lies at main bytes + 2 x position and must be a byte of the page.
  if (std::uint64_t{m_mainarea_sz_bytes} + 2 * std::uint64_t{pos} >= m_page_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Invalid setting for \"%s\": %u (the mark byte would lie outside the page)", m_spec_func_mark_pos,
                static_cast<unsigned>(pos));
    return;
  }
  m_mark_pos = pos;

  for (auto& page : m_list_page_p) {
    if (page != nullptr) continue;
    if ((page = PageMake()) == nullptr) return;
    std::memset(page, 0, m_page_sz_bytes);
  }
  if (m_text_page_p == nullptr && (m_text_page_p = PageMake()) == nullptr) return;
  if (m_blank_page_p == nullptr && (m_blank_page_p = PageMake()) == nullptr) return;
  std::memset(m_blank_page_p, 0xFF, m_page_sz_bytes);
  std::memset(m_text_page_p, 0xFF, m_page_sz_bytes);
  std::memcpy(m_text_page_p, REMARK_TEXT, std::strlen(REMARK_TEXT) + 1);
  m_text_page_p[m_mainarea_sz_bytes + 2 * m_mark_pos] = 0;
  if (m_dev_word_size == 2) SwapBuff(m_text_page_p, TEXT_SWAP_BYTES);

  const std::uint32_t blocks = NumBlocksProgGet();
  m_remark_blk = static_cast<std::uint16_t>(blocks - 1);
  m_api_p->BlockSelectSet(1, blocks - 1, 1);
  m_api_p->BlockSelectApply();
  ose::dbgprintf("BBMgr_MTK6516::Initialize\n");
}

std::uint32_t BBMgr_MTK6516::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return (m_img_blocks < usable ? m_img_blocks : usable) + 1;
}

void BBMgr_MTK6516::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  BlockNumTranslate(logical, phys, 0);
}

void BBMgr_MTK6516::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) {
  if (logical == m_remark_blk) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = m_dev_blocks - 1;  // good or not
    return;
  }
  LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}

void BBMgr_MTK6516::SwapBuff(unsigned char* buffer, std::uint32_t bytes) {
  for (std::uint32_t k = 0; k + 1 < bytes; k += 2) {
    const unsigned char t = buffer[k];
    buffer[k] = buffer[k + 1];
    buffer[k + 1] = t;
  }
}

bool BBMgr_MTK6516::BadBlocksReadNotify() {
  m_bSetBBTable = 0;
  bool over[MAX_SOCKET_NUM];
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) over[i] = m_bb_listed[i] > m_blk_bad_max;
  bool stop = BadBlockMgr::BadBlocksReadNotify();

  // With as many bad blocks as allowed, all below it, the last image block lands on the
  // device's last block, where the re-mark block goes: the two would be written into one.
  if (m_remark_blk > 0) {
    std::uint32_t phys[4];
    LinearSkip(m_remark_blk - 1u, phys, 0, SKIP_CHECK_NONE, FILE_NAME, __LINE__);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      if (over[i] || phys[i] < m_dev_blocks - 1) continue;
      char msg[96];
      std::snprintf(msg, sizeof msg, "Last image block falls on the re-mark block on Skt%u",
                    static_cast<unsigned>(SocketNumChange(i + 1)));
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), 0, 1) == 0) stop = true;
    }
  }

  ose::dbgprintf("MARK = %s\n", REMARK_TEXT);
  std::uint32_t fill00 = 0;
  m_api_p->SFValueGet(m_spec_func_fill00, &fill00);  // read, as the target does; the list page does not depend on it
  m_bSetBBTable = 1;
  ose::dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable);
  return stop;
}

void BBMgr_MTK6516::ListPageBuild(int socket) {
  unsigned char* page = m_list_page_p[socket];
  std::memset(page, 0, m_page_sz_bytes);
  std::uint32_t n = m_bb_table_p[socket] == nullptr ? 0 : m_bb_listed[socket];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  if (n > m_page_sz_bytes / 4) n = m_page_sz_bytes / 4;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t blk = m_bb_table_p[socket][k].bad_blk_num;
    for (int b = 0; b < 4; ++b) page[4 * k + b] = static_cast<unsigned char>(blk >> (24 - 8 * b));
  }
}

void BBMgr_MTK6516::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block != m_remark_blk || m_text_page_p == nullptr) return;

  const std::uint32_t last = m_pages_per_blk - 1;
  unsigned char* common = m_blank_page_p;
  if (page == 0 || page == 1 || page + 2 == m_pages_per_blk || page + 4 == m_pages_per_blk) {
    common = m_text_page_p;
  } else if (page == last) {
    if (m_bSetBBTable == 0) return;  // before the lists are known: the image page
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      ListPageBuild(i);
      data[i] = m_list_page_p[i];
    }
    return;
  }
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = common;
}
