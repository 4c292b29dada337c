// BBMgrFS: replacement from a reserved area at the top of the device, with the list of pairs in
// page 0 of block 0.
#include "bbm/reserve/BBMgr_FS.h"

#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("File System style", 11, "..\\BBMgr_FS", BBMgrFS::Construct)

namespace {
constexpr int kHostOptionByteOrder = 8;  // on: low byte first in the host's 16-bit data
}  // namespace

BBMgrFS::BBMgrFS(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_page_img_bytes(0),
      m_map_page_p{},
      m_page0_p{} {}

BBMgrFS::~BBMgrFS() {
  ose::dbgprintf("BBMgrFS: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_map_page_p[d] != nullptr) m_api_p->HostBufFree(m_map_page_p[d]);
    if (m_page0_p[d] != nullptr) m_api_p->HostBufFree(m_page0_p[d]);
    m_map_page_p[d] = m_page0_p[d] = nullptr;
  }
}

void BBMgrFS::Initialize() {
  m_api_p->EvtLogWrite("No image page get.\n");
  m_usRBABlkAmount = m_blk_bad_max;
  BadBlockMgr::Initialize();
  m_page_img_bytes = m_dev_word_size * (m_mainarea_sz + m_spare_sz);

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_map_page_p[d] == nullptr) {
      m_map_page_p[d] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_img_bytes));
      if (m_map_page_p[d] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Allocation of FS map Failed.");
        return;
      }
      std::memset(m_map_page_p[d], 0xFF, m_page_img_bytes);
    }
    if (m_page0_p[d] == nullptr) {
      m_page0_p[d] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_img_bytes));
      if (m_page0_p[d] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Allocation of FS map page 0 Failed.");
        return;
      }
    }
  }

  // Block 0 holds the map: it is the one required good block.
  m_needed_good_blk_start = 0;
  m_needed_good_blk_size = 1;
  for (auto& n : m_bb_listed) n = 0;

  // A maximum at or above the device size leaves no user area (the start would wrap).
  m_usRBAStartNo = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
  char line[96];
  std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                static_cast<int>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", 0);
  m_api_p->EvtLogWrite(line);

  if (m_img_blocks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Image blks exceed device blks");
    return;
  }
  if (m_dev_blocks == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "UBA area exceeds device size.");
    return;
  }
  if (m_usRBAStartNo == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "UBA start block is in RBA area.");
    return;
  }
  // Every listed block takes an entry of the map page.
  if (m_page_img_bytes < IMAGE_LEAD_BYTES || m_blk_bad_max > MapEntries()) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Bad block maximum %u exceeds the %u entries of the FS map page",
                m_blk_bad_max, m_page_img_bytes < IMAGE_LEAD_BYTES ? 0u : MapEntries());
    return;
  }

  const std::uint64_t max_bytes =
      std::uint64_t{m_dev_blocks - m_usRBABlkAmount} * m_pages_per_blk * m_page_img_bytes;
  std::snprintf(line, sizeof line, "Max user data size = %llu bytes", static_cast<unsigned long long>(max_bytes));
  m_api_p->EvtLogWrite(line);
  UserDataSizeCheck(max_bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(max_bytes));
}

std::uint32_t BBMgrFS::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgrFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrFS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    phys[d] = logical;
    const BadBlkTable* list = m_bb_table_p[d];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[d];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num == logical) {
        // A socket failed at power-up for too many bad blocks has no replacements: it takes
        // no part in the block.
        phys[d] = list[k].bad_blk_aux < m_dev_blocks ? list[k].bad_blk_aux : 0xFFFFFFFF;
        break;
      }
    }
  }
}

void BBMgrFS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                          ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block != 0 || page != 0) return;
  const unsigned char* image = data[0];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_page0_p[d] == nullptr || m_map_page_p[d] == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return;
    }
    std::memcpy(m_page0_p[d], image, IMAGE_LEAD_BYTES);
    std::memcpy(m_page0_p[d] + IMAGE_LEAD_BYTES, m_map_page_p[d] + IMAGE_LEAD_BYTES,
                m_page_img_bytes - IMAGE_LEAD_BYTES);
    data[d] = m_page0_p[d];
  }
  mode = DATA_MODE_PER_DUT;
}

void BBMgrFS::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* pages[4] = {nullptr, nullptr, nullptr, nullptr};
  BadBlockMgr::PageDataGet(block, page, mode, pages, info);
  data = pages[0];
}

bool BBMgrFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate() != 0;
}

void BBMgrFS::Put16(unsigned char* at, std::uint32_t value, bool high_first) const {
  const auto lo = static_cast<unsigned char>(value);
  const auto hi = static_cast<unsigned char>(value >> 8);
  at[0] = high_first ? hi : lo;
  at[1] = high_first ? lo : hi;
}

int BBMgrFS::BMPBufferGenerate() {
  int result = 0;
  const bool high_first = m_dev_width_bits == 16 && m_api_p->HostOptionGet(kHostOptionByteOrder) == 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    BadBlkTable* list = m_bb_table_p[d];
    unsigned char* map = m_map_page_p[d];
    if (list == nullptr || map == nullptr) continue;
    const std::uint32_t n = m_bb_listed[d];
    char line[112];
    if (n > m_blk_bad_max) {
      std::snprintf(line, sizeof line,
                    "Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n",
                    static_cast<int>(n), d + 1);
      m_api_p->EvtLogWrite(line);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1) == 0) result = 1;
      // No replacements: the socket takes no part in its bad blocks.
      for (std::uint32_t k = 0; k < n && k < m_bb_table_entries; ++k) list[k].bad_blk_aux = 0xFFFFFFFF;
      continue;
    }
    const std::uint32_t count = n < m_bb_table_entries ? n : m_bb_table_entries;
    for (std::uint32_t k = 0; k < count; ++k) {
      if (list[k].bad_blk_num != 0) continue;
      std::snprintf(line, sizeof line, "Block 0 for map table is bad on DUT%d.", d + 1);
      m_api_p->EvtLogWrite(line);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 0) == 0) result = 1;
      break;
    }

    // Entry j takes the RBA's (j+1)-th block, listed RBA blocks passed over: with the list in
    // ascending order one forward scan per entry finds them, the count carrying over.
    std::uint32_t c = 0;
    for (std::uint32_t j = 0; j < count; ++j) {
      std::uint32_t candidate = m_usRBAStartNo + j + c;
      for (std::uint32_t e = 0; e < count; ++e) {
        if (list[e].bad_blk_num == candidate) {
          ++c;
          ++candidate;
        }
      }
      list[j].bad_blk_aux = candidate;
    }
    std::memset(map + IMAGE_LEAD_BYTES, 0xFF, m_page_img_bytes - IMAGE_LEAD_BYTES);
    const std::uint32_t entries = count < MapEntries() ? count : MapEntries();
    for (std::uint32_t j = 0; j < entries; ++j) {
      unsigned char* at = map + IMAGE_LEAD_BYTES + ENTRY_BYTES * j;
      Put16(at, list[j].bad_blk_num, high_first);
      Put16(at + 2, list[j].bad_blk_aux, high_first);
    }
  }
  return result;
}
