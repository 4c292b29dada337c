// BBMgr_Skip_SNS: linear skip with BCH-protected SN data areas.
#include "bbm/skip/BBMgr_Skip_SNS.h"

#include <cstring>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip SNS", 269, "..\\BBMgr_Skip_SNS", BBMgr_Skip_SNS::Construct)

const char* const BBMgr_Skip_SNS::m_sns_start_key[SNS_PARTITIONS] = {
    "SNS Partition 1 Start", "SNS Partition 2 Start", "SNS Partition 3 Start", "SNS Partition 4 Start",
    "SNS Partition 5 Start", "SNS Partition 6 Start", "SNS Partition 7 Start", "SNS Partition 8 Start"};
const char* const BBMgr_Skip_SNS::m_sns_size_key[SNS_PARTITIONS] = {
    "SNS Partition 1 Size", "SNS Partition 2 Size", "SNS Partition 3 Size", "SNS Partition 4 Size",
    "SNS Partition 5 Size", "SNS Partition 6 Size", "SNS Partition 7 Size", "SNS Partition 8 Size"};

BBMgr_Skip_SNS::BBMgr_Skip_SNS(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS), m_work_page_p(nullptr) {
  for (int n = 0; n < SNS_PARTITIONS; ++n) {
    m_sns_start[n] = SNS_UNUSED;
    m_sns_size[n] = 0;
    SnUpdateinfo[n] = {SNS_UNUSED, SNS_UNUSED, SNS_UNUSED, SNS_UNUSED};
  }
}

BBMgr_Skip_SNS::~BBMgr_Skip_SNS() {
  if (m_work_page_p != nullptr) m_api_p->HostBufFree(m_work_page_p);
  m_work_page_p = nullptr;
}

void BBMgr_Skip_SNS::Initialize() {
  BadBlockMgr::Initialize();

  // The rewrite assumes pages of whole units, each 1,024 data bytes and a 32-byte ECC area;
  // a page that can't hold them would be written past its end.
  const std::uint32_t units = (m_mainarea_sz_bytes + UNIT_DATA_BYTES - 1) / UNIT_DATA_BYTES;
  if (units == 0 || m_pages_per_blk == 0 || std::uint64_t{units} * UNIT_BYTES > m_page_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Skip SNS needs pages of 1024-byte units with 32-byte ECC areas: main area %u, page %u bytes",
                m_mainarea_sz_bytes, m_page_sz_bytes);
    return;
  }

  const std::uint64_t block_words = std::uint64_t{m_page_size} * m_pages_per_blk;
  const std::uint32_t page_words = m_page_size;
  for (int n = 0; n < SNS_PARTITIONS; ++n) {
    std::uint32_t start = SNS_UNUSED, size = 0;
    SFValueGetPrivate(m_sns_start_key[n], &start, __LINE__, FILE_NAME);
    SFValueGetPrivate(m_sns_size_key[n], &size, __LINE__, FILE_NAME);
    m_sns_start[n] = start;
    m_sns_size[n] = size;
    SnUpdateInfo& a = SnUpdateinfo[n];
    if (start == SNS_UNUSED || size > page_words) {
      a = {SNS_UNUSED, SNS_UNUSED, SNS_UNUSED, SNS_UNUSED};
    } else {
      a.StartBlock = static_cast<std::uint32_t>(start / block_words);
      a.StartPage = static_cast<std::uint32_t>((start % block_words) / page_words);
      a.EndBlock = a.StartBlock + static_cast<std::uint32_t>(size / block_words);
      a.EndPage = a.StartPage + static_cast<std::uint32_t>((size % block_words) / page_words);
      while (a.EndPage >= m_pages_per_blk) {
        a.EndPage -= m_pages_per_blk;
        ++a.EndBlock;
      }
    }
    ose::dbgprintf("SnUpdateinfo[%d].StartBlock = %X\n", n, static_cast<unsigned>(a.StartBlock));
    ose::dbgprintf("SnUpdateinfo[%d].EndBlock = %X\n", n, static_cast<unsigned>(a.EndBlock));
    ose::dbgprintf("SnUpdateinfo[%d].StartPage = %X\n", n, static_cast<unsigned>(a.StartPage));
    ose::dbgprintf("SnUpdateinfo[%d].EndPage = %X\n", n, static_cast<unsigned>(a.EndPage));
  }

  m_api_p->BlockSelectApply();
  if (!HostBufOnce(m_work_page_p, m_page_sz_bytes, FILE_NAME, __LINE__, "Malloc is not successful.", 0xFF,
                   m_page_sz_bytes))
    return;
}

bool BBMgr_Skip_SNS::PageInPartition(int n, std::uint32_t block, std::uint32_t page) const {
  const SnUpdateInfo& a = SnUpdateinfo[n];
  if (a.StartBlock == SNS_UNUSED) return false;
  if (block < a.StartBlock || block > a.EndBlock) return false;
  if (block == a.StartBlock && page < a.StartPage) return false;
  if (block == a.EndBlock && page > a.EndPage) return false;
  return true;
}

void BBMgr_Skip_SNS::iGenBch(const unsigned char* data, unsigned char* ecc_area) {
  BchSnsEncode(data, ecc_area, ecc_area + ECC_MSG_SPARE_BYTES);
  ecc_area[30] = 0xFF;
  ecc_area[31] = 0xFF;
}

void BBMgr_Skip_SNS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  BBMgr_Skip::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  unsigned char* image = data[0];
  for (int n = 0; n < SNS_PARTITIONS; ++n) {
    if (!PageInPartition(n, block, page)) continue;
    bool blank = true;
    for (std::uint32_t k = 0; k < m_page_sz_bytes && blank; ++k) blank = image[k] == 0xFF;
    if (blank) {
      if (SnUpdateinfo[n].StartBlock == SnUpdateinfo[n].EndBlock)
        ose::dbgprintf("SN Data is blank : block = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));
      for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = image;
      return;
    }
    if (m_work_page_p == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return;
    }
    ose::dbgprintf("update ECC : block = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));
    std::memcpy(m_work_page_p, image, m_page_sz_bytes);
    const std::uint32_t units = (m_mainarea_sz_bytes + UNIT_DATA_BYTES - 1) / UNIT_DATA_BYTES;
    for (std::uint32_t u = 0; u < units; ++u) {
      unsigned char* unit = m_work_page_p + u * UNIT_BYTES;
      unsigned char* area = unit + UNIT_DATA_BYTES;
      std::memset(area, 0xFF, UNIT_ECC_BYTES);
      iGenBch(unit, area);
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_work_page_p;
  }
}
