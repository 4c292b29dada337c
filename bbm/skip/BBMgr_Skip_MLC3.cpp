// BBMgr_Skip_MLC3: linear skip; blank pages stay erased.
#include "bbm/skip/BBMgr_Skip_MLC3.h"

#include <cstring>

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip bad blocks MLC3", 139, "..\\BBMgr_Skip_MLC3", BBMgr_Skip_MLC3::Construct)

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(BBM_CTOR_PARAMS)
    : BBMgr_SkipPageLeaveOut(BBM_CTOR_ARGS, FILE_NAME), m_blank_page_p(new unsigned char[m_page_sz_bytes]) {
  std::memset(m_blank_page_p, 0xFF, m_page_sz_bytes);
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() {
  delete[] m_blank_page_p;
  m_blank_page_p = nullptr;
  ose::dbgprintf("BBMgr_Skip_MLC3: dtor\n");
}

bool BBMgr_Skip_MLC3::PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char* image) {
  const CurrentOpRecord* op = m_api_p->CurrentOpGet();
  if (op == nullptr || op->step_code != STEP_PROGRAM || image == nullptr) return false;
  // The page source's pointer covers the whole page stride, main and spare bytes.
  if (std::memcmp(image, m_blank_page_p, m_page_sz_bytes) != 0) return false;
  ose::dbgprintf("Page Skip on Blk = %u, Page = %u\n", static_cast<unsigned>(block), static_cast<unsigned>(page));
  return true;
}
