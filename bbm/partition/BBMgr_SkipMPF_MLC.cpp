// BBMgr_SkipMPF_MLC: the Harman layout with blank-page skipping in the program step.
#include "bbm/partition/BBMgr_SkipMPF_MLC.h"

#include <cstring>
#include <new>

#include "bbm/partition/BBMgr_HarmanMPF.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Multiple Parition Skip for MLC", 153, "..\\BBMgr_SkipMPF_MLC", BBMgr_SkipMPF_MLC::Construct)

const QmpVariant BBMgr_SkipMPF_MLC::VARIANT = HarmanVariant(FILE_NAME, "BBMgr_SkipMPF_MLC: dtor\n");

// The reference covers the whole page in bytes: on a 16-bit bus a page whose second half
// holds data is not blank.
BBMgr_SkipMPF_MLC::BBMgr_SkipMPF_MLC(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {
  m_blank_page_p = new (std::nothrow) unsigned char[m_page_sz_bytes];
  if (m_blank_page_p != nullptr) std::memset(m_blank_page_p, 0xFF, m_page_sz_bytes);
}

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC() {
  delete[] m_blank_page_p;
  m_blank_page_p = nullptr;
}

void BBMgr_SkipMPF_MLC::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                    unsigned char* data[4], ImagePageInfo& info) {
  DefaultPageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  const CurrentOpRecord* op = m_api_p->CurrentOpGet();
  if (op == nullptr || op->step_code != STEP_PROGRAM || data[0] == nullptr) return;
  // Without a reference page nothing counts as blank: every page is programmed.
  if (m_blank_page_p == nullptr || std::memcmp(data[0], m_blank_page_p, m_page_sz_bytes) != 0) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
  ose::dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
}
