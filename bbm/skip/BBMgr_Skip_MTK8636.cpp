// BBMgr_Skip_MTK8636: linear skip with bad blocks found by a check of two main-area bytes.
#include "bbm/skip/BBMgr_Skip_MTK8636.h"

#include <cstring>
#include <new>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip MTK8636", 290, "..\\BBMgr_Skip_MTK8636", BBMgr_Skip_MTK8636::Construct)

BBMgr_Skip_MTK8636::BBMgr_Skip_MTK8636(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {
  ose::dbgprintf("BBMgr_Skip_MTK8636: Ctor\n");
}

BBMgr_Skip_MTK8636::~BBMgr_Skip_MTK8636() {
  ose::dbgprintf("BBMgr_Skip_MTK8636: dtor\n");
  delete[] m_blk_bad_mask_p;
  m_blk_bad_mask_p = nullptr;
}

void BBMgr_Skip_MTK8636::Initialize() {
  BadBlockMgr::Initialize();
  if (m_blk_bad_mask_p == nullptr) {
    m_blk_bad_mask_p = new (std::nothrow) unsigned char[m_dev_blocks];
    if (m_blk_bad_mask_p == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Not Enough Available Memory.");
      return;
    }
    std::memset(m_blk_bad_mask_p, 0, m_dev_blocks);
  }
  ose::dbgprintf("BBMARKPOS1 = 0x%d\n", static_cast<int>(MarkPos1()));
  ose::dbgprintf("BBMARKPOS2 = 0x%d\n", static_cast<int>(MarkPos2()));
  if (m_dev_word_size != 1) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Current only support 8 bit device.");
    return;
  }
  if (m_page_size != 2048 || m_spare_sz != 64) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Current only support 2048+64 8bit.");
    return;
  }
}

bool BBMgr_Skip_MTK8636::BB_InitialHandleBBMark() {
  if (m_blk_bad_mask_p != nullptr) std::memset(m_blk_bad_mask_p, 0, m_dev_blocks);
  return true;
}

bool BBMgr_Skip_MTK8636::BB_MarkQueryPage(int index, int, int& page, unsigned short* compareData,
                                          unsigned short* compareMask) {
  page = index;
  const std::uint32_t p1 = MarkPos1(), p2 = MarkPos2();
  compareData[p1] = 0x0000;
  compareData[p2] = 0x0000;
  // Mask bits set are not compared: only the low byte at the two positions counts.
  for (std::uint32_t k = 0; k < m_page_sz; ++k) compareMask[k] = 0xFFFF;
  compareMask[p1] = 0xFF00;
  compareMask[p2] = 0xFF00;
  return true;
}

int BBMgr_Skip_MTK8636::BB_MarkAnalyzePageResult(int, int block, unsigned short* mismatch) {
  const unsigned active = ActiveDUTMaskGet() & 0xFFu;
  // A socket whose byte did not differ from 0x00 at either position carries the mark.
  const unsigned bad = (active & ~unsigned{mismatch[MarkPos1()]}) | (active & ~unsigned{mismatch[MarkPos2()]});
  if (bad != 0 && m_blk_bad_mask_p != nullptr && block >= 0 && static_cast<std::uint32_t>(block) < m_dev_blocks) {
    m_blk_bad_mask_p[block] = static_cast<unsigned char>(m_blk_bad_mask_p[block] | (bad & 0xFFu));
  }
  return 0;
}

bool BBMgr_Skip_MTK8636::BB_GetBadBlockInfo(unsigned char* blockMasks) {
  if (m_blk_bad_mask_p == nullptr) {
    std::memset(blockMasks, 0, m_dev_blocks);
  } else {
    std::memcpy(blockMasks, m_blk_bad_mask_p, m_dev_blocks);
  }
  return true;
}
