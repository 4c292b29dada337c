// BBMgr_QMP_spBBM: the main-area bad-block mark of "QMP with Special BB Mark".
#include "bbm/partition/BBMgr_QMPwithSpecialBBM.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("QMP with Special BB Mark", 219, "..\\BBMgr_QMPwithSpecialBBM", BBMgr_QMP_spBBM::Construct)

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(BBM_CTOR_PARAMS) : BBMgr_QualcommMPF(BBM_CTOR_ARGS) {
  ose::dbgprintf("BBMgr_QMP_spBBM construct\n");
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM() {
  ose::dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
  delete[] m_BBTable;
  m_BBTable = nullptr;
}

void BBMgr_QMP_spBBM::Initialize() {
  ose::dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
  if (m_BBTable == nullptr) {
    m_BBTable = new (std::nothrow) std::uint8_t[m_dev_blocks];
    if (m_BBTable == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Not Enough Available Memory., NULL == m_BBTable\n");
      return;
    }
    std::memset(m_BBTable, 0, m_dev_blocks);
  }

  // Each key is taken only within the limit the values already settled leave.
  std::uint32_t v = 0;
  m_bbm_first_page = 0;
  if (m_api_p->SFValueGet(m_spec_func_bbm_first_page, &v) && v < m_pages_per_blk)
    m_bbm_first_page = static_cast<std::uint16_t>(v);
  // The default of two pages is held to the pages left in the block, so that a mark on the
  // last page never sends the scan into the next block.
  const std::uint32_t pages_left = m_pages_per_blk - m_bbm_first_page;
  m_bbm_num_pages = static_cast<std::uint16_t>(pages_left < 2 ? pages_left : 2);
  if (m_api_p->SFValueGet(m_spec_func_bbm_num_pages, &v) && v <= pages_left)
    m_bbm_num_pages = static_cast<std::uint16_t>(v);
  m_bbm_main_pos = 0;
  if (m_api_p->SFValueGet(m_spec_func_bbm_main_pos, &v) && v < m_mainarea_sz)
    m_bbm_main_pos = static_cast<std::uint16_t>(v);
  m_bbm_main_bytes = static_cast<std::uint16_t>(m_dev_word_size);
  if (m_api_p->SFValueGet(m_spec_func_bbm_main_bytes, &v) &&
      std::uint64_t{v} <= std::uint64_t{m_mainarea_sz - m_bbm_main_pos} * m_dev_word_size)
    m_bbm_main_bytes = static_cast<std::uint16_t>(v);

  char line[120];
  m_api_p->EvtLogWrite("If use the BBM specified BBM detection, then:\n");
  std::snprintf(line, sizeof line,
                "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                m_bbm_main_pos, m_bbm_main_bytes);
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", m_bbm_first_page,
                m_bbm_first_page + m_bbm_num_pages - 1);
  m_api_p->EvtLogWrite(line);
  m_api_p->EvtLogWrite("----------------------------------------------\n");
}

void BBMgr_QMP_spBBM::WidthRaise(unsigned short line) const {
  ErrorRaise(ERR_SETTING, line, FILE_NAME, "DEVICE WIDTH not supported!\n");
}

bool BBMgr_QMP_spBBM::BB_InitialHandleBBMark() {
  if (m_BBTable != nullptr) std::memset(m_BBTable, 0, m_dev_blocks);
  return true;
}

int BBMgr_QMP_spBBM::BB_MarkGetNumPages(int block) {
  (void)block;
  return m_bbm_num_pages;
}

bool BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int block, int& page, unsigned short* data, unsigned short* mask) {
  (void)block;
  page = index + m_bbm_first_page;
  // Every main-area word expected erased and left out of the compare, but for the mark.
  for (std::uint32_t k = 0; k < m_page_size; ++k) {
    data[k] = 0xFFFF;
    mask[k] = 0xFFFF;
  }
  switch (m_dev_word_size) {
    case 1:
      for (std::uint32_t i = 0; i < m_bbm_main_bytes; ++i) mask[m_bbm_main_pos + i] = 0xFF00;
      break;
    case 2:
      for (std::uint32_t j = 0; j < m_bbm_main_bytes; j += 2)
        mask[m_bbm_main_pos + j / 2] = j + 1 < m_bbm_main_bytes ? 0x0000 : 0xFF00;  // odd length: low byte only
      break;
    default:
      WidthRaise(__LINE__);
      return false;
  }
  return true;
}

unsigned BBMgr_QMP_spBBM::MarkResult(const unsigned short* result) const {
  unsigned verdict = 0;
  if (m_dev_word_size == 1) {
    for (std::uint32_t i = 0; i < m_bbm_main_bytes; ++i) verdict |= result[m_bbm_main_pos + i];
  } else {
    for (std::uint32_t j = 0; j < m_bbm_main_bytes; j += 2) verdict |= result[m_bbm_main_pos + j / 2];
  }
  return verdict;
}

int BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int index, int block, unsigned short* result) {
  (void)index;
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    WidthRaise(__LINE__);
    return 0;
  }
  const unsigned verdict = MarkResult(result) & 0x0F;
  if (m_BBTable != nullptr && block >= 0 && static_cast<std::uint32_t>(block) < m_dev_blocks)
    m_BBTable[block] = static_cast<std::uint8_t>(m_BBTable[block] | verdict);
  return static_cast<int>(verdict);
}

bool BBMgr_QMP_spBBM::BB_GetBadBlockInfo(unsigned char* out) {
  if (m_BBTable == nullptr) return false;
  std::memcpy(out, m_BBTable, m_dev_blocks);
  return true;
}
