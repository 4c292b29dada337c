// BBMgrLexmarkRBA: reserved-area replacements, the block-0 table in three byte orders with its
// sector ECC and CRC, the table read-back and the error-bit limits.
#include "bbm/reserve/BBMgr_Lexmark_RBA.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/reserve/MonahansRelocation.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Lexmark RBA style", 222, "..\\BBMgr_Lexmark_RBA", BBMgrLexmarkRBA::Construct)

namespace {

constexpr unsigned short kLineManufactoryId = 253;
constexpr unsigned short kLineDeviceId = 256;
constexpr unsigned short kLineRsvMissed = 261;
constexpr unsigned short kLineRsvOver = 263;
constexpr unsigned short kLineNextOver = 268;
constexpr unsigned short kLineMainArea = 300;
constexpr unsigned short kLineRsvMap = 322;
constexpr unsigned short kLineTablePage = 327;
constexpr unsigned short kLineInfo = 340;
constexpr unsigned short kLinePage = 639;
constexpr unsigned short kLineOutPage0 = 679;
constexpr unsigned short kLineOutTable = 753;
constexpr unsigned short kLineTranslate = 895;

constexpr int kSelectProgram = 1;
constexpr std::uint32_t kNoReplacement = 0xFFFFFFFF;

// Page-0 fields copied into the output page: first byte, bytes.
constexpr std::uint32_t kPage0Fields[3][2] = {{68, 12}, {104, 8}, {132, 4}};

int DutOf(int s) { return static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<std::uint32_t>(s) + 1)); }

}  // namespace

BBMgrLexmarkRBA::BBMgrLexmarkRBA(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_rsv_blk_cnt(0),
      m_rsv_next_blk(dev_blocks),
      m_swap_mode(2),
      m_manufactory_id(255),
      m_device_id(255),
      m_entries_offset(0),
      m_tbl_page_p{},
      m_rsv_map_p{},
      m_out_page_p{},
      m_analysis{-1, -1, -1, -1},
      m_BadBlockInfo_p(nullptr),
      m_max_bits_per_block(-1),
      m_no_bits_start(0),
      m_no_bits_num(0),
      m_rep_count{} {
  ose::dbgprintf("BBMgrLexmarkRBA: ctor\n");
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA() {
  ose::dbgprintf("BBMgrLexmarkRBA: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_tbl_page_p[s] != nullptr) m_api_p->HostBufFree(m_tbl_page_p[s]);
    if (m_rsv_map_p[s] != nullptr) m_api_p->HostBufFree(m_rsv_map_p[s]);
    if (m_out_page_p[s] != nullptr) m_api_p->HostBufFree(m_out_page_p[s]);
    m_tbl_page_p[s] = nullptr;
    m_rsv_map_p[s] = nullptr;
    m_out_page_p[s] = nullptr;
  }
  if (m_BadBlockInfo_p != nullptr) m_api_p->HostBufFree(m_BadBlockInfo_p);
  m_BadBlockInfo_p = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Byte orders

void BBMgrLexmarkRBA::Put32(unsigned char* out, std::uint32_t value, std::uint32_t mode) {
  static constexpr int kShift[3][4] = {{24, 16, 8, 0}, {16, 24, 0, 8}, {0, 8, 16, 24}};
  const int* shift = kShift[mode == 2 ? 2 : mode == 1 ? 1 : 0];
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> shift[i]);
}

std::uint32_t BBMgrLexmarkRBA::Get32(const unsigned char* in, std::uint32_t mode) {
  static constexpr int kShift[3][4] = {{24, 16, 8, 0}, {16, 24, 0, 8}, {0, 8, 16, 24}};
  const int* shift = kShift[mode == 2 ? 2 : mode == 1 ? 1 : 0];
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{in[i]} << shift[i];
  return value;
}

// ---------------------------------------------------------------------------------------------
// Set-up

std::uint32_t BBMgrLexmarkRBA::TablePageGet() const { return m_mainarea_sz_bytes == SECTOR_BYTES ? 30 : 63; }

std::uint32_t BBMgrLexmarkRBA::EntriesAtGet() const { return m_mainarea_sz_bytes == SECTOR_BYTES ? 0 : 1024; }

std::uint32_t BBMgrLexmarkRBA::EntriesFitGet() const {
  const std::uint32_t page = m_page_sz_bytes > ENTRIES_AT ? (m_page_sz_bytes - ENTRIES_AT) / 4 : 0;
  return std::min(SECTOR_BYTES / 4, page);
}

void BBMgrLexmarkRBA::Initialize() {
  BadBlockMgr::Initialize();
  std::uint32_t value = 0;
  if (m_api_p->SFValueGet(KEY_MANUFACTORY_ID, &value) == 0) {
    MonahansRelocation::MissedFeatureRaise(*this, KEY_MANUFACTORY_ID, kLineManufactoryId, FILE_NAME);
    return;
  }
  m_manufactory_id = value & 0xFF;
  if (m_api_p->SFValueGet(KEY_DEVICE_ID, &value) == 0) {
    MonahansRelocation::MissedFeatureRaise(*this, KEY_DEVICE_ID, kLineDeviceId, FILE_NAME);
    return;
  }
  m_device_id = value & 0xFF;
  m_rsv_blk_cnt = MonahansRelocation::ReserveCountRead(*this, KEY_RSV_COUNT, kLineRsvMissed, kLineRsvOver, FILE_NAME);
  m_rsv_next_blk = m_dev_blocks;
  if (m_api_p->SFValueGet(KEY_RSV_NEXT, &value) != 0) m_rsv_next_blk = value;
  m_swap_mode = 2;
  if (m_api_p->SFValueGet(KEY_SWAP_MODE, &value) != 0) m_swap_mode = value;
  m_max_bits_per_block = -1;
  if (m_api_p->SFValueGet(KEY_MAX_BITS_BLOCK, &value) != 0) m_max_bits_per_block = static_cast<int>(value);
  char line[96];
  std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n", m_max_bits_per_block);
  MgrLogMsg(line, static_cast<int>(sizeof line));
  m_no_bits_start = 0;
  m_no_bits_num = 0;
  if (m_api_p->SFValueGet(KEY_NO_BITS_START, &value) != 0) m_no_bits_start = value;
  if (m_api_p->SFValueGet(KEY_NO_BITS_NUM, &value) != 0) m_no_bits_num = value;
  std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n", static_cast<int>(m_no_bits_num),
                static_cast<int>(m_no_bits_start));
  MgrLogMsg(line, static_cast<int>(sizeof line));

  // Replacements Next - 1 down to Next - R stay inside the device and above block 0, the
  // table's block.
  if (m_rsv_next_blk > m_dev_blocks || m_rsv_next_blk <= m_rsv_blk_cnt) {
    MonahansRelocation::OverRangeRaise(*this, KEY_RSV_NEXT, kLineNextOver, FILE_NAME);
    return;
  }
  // The table's page and sector are laid out for 512 and 2,048 main bytes only, each rewritten
  // sector with its 16 spare bytes.
  const std::uint32_t spare_end = m_mainarea_sz_bytes == SECTOR_BYTES ? SPARE_BYTES : 3 * SPARE_BYTES;
  if ((m_mainarea_sz_bytes != SECTOR_BYTES && m_mainarea_sz_bytes != 2048) || m_spare_sz_bytes < spare_end) {
    ErrorRaiseF(ERR_SETTING, kLineMainArea, FILE_NAME,
                "Page of %u main and %u spare bytes is not supported (512 or 2048 main bytes)", m_mainarea_sz_bytes,
                m_spare_sz_bytes);
    return;
  }
  m_entries_offset = m_mainarea_sz_bytes == SECTOR_BYTES ? 30 * 512 : 63 * 2048 + 1024;

  for (std::uint32_t b = m_dev_blocks - m_rsv_blk_cnt; b < m_dev_blocks; ++b)
    m_api_p->BlockSelectSet(kSelectProgram, b, 0);
  m_api_p->BlockSelectApply();

  const std::uint32_t map_bytes = 4 * std::max<std::uint32_t>(m_rsv_blk_cnt, 1);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_rsv_map_p[s] == nullptr) m_rsv_map_p[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(map_bytes));
    if (m_rsv_map_p[s] == nullptr) {
      ErrorRaise(ERR_SETTING, kLineRsvMap, FILE_NAME, "No Enough memory allocated\n");
      return;
    }
    if (m_tbl_page_p[s] == nullptr) {
      m_tbl_page_p[s] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
      if (m_tbl_page_p[s] == nullptr) {
        ErrorRaise(ERR_SETTING, kLineTablePage, FILE_NAME, "No Enough memory allocated\n");
        return;
      }
      std::memset(m_tbl_page_p[s], 0xFF, m_page_sz_bytes);
    }
    m_rep_count[s] = 0;
  }
  if (m_BadBlockInfo_p == nullptr) {
    m_BadBlockInfo_p = static_cast<unsigned char*>(m_api_p->HostBufGet(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
      ErrorRaise(ERR_ASSERT, kLineInfo, FILE_NAME, "assert failed: m_BadBlockInfo_p");
      return;
    }
    std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  }
}

std::uint32_t BBMgrLexmarkRBA::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_rsv_blk_cnt); }

std::uint32_t BBMgrLexmarkRBA::NumBlocksReadGet() { return NumBlocksProgGet(); }

// ---------------------------------------------------------------------------------------------
// Replacements and table page

std::uint32_t BBMgrLexmarkRBA::ListedGet(int s) const {
  if (m_bb_table_p[s] == nullptr) return 0;
  return std::min(m_bb_listed[s], m_bb_table_entries);
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (SocketTableBuild(s)) stop = true;
  }
  return stop;
}

bool BBMgrLexmarkRBA::SocketTableBuild(int s) {
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t n = ListedGet(s);
  // Replacements of the first R entries at most: a failed socket has no room for more.
  const std::uint32_t c = std::min(n, m_rsv_blk_cnt);
  for (std::uint32_t i = 0; i < c; ++i) {
    std::uint32_t rank = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num <= list[i].bad_blk_num) ++rank;
    }
    m_rsv_map_p[s][i] = rank < m_rsv_next_blk ? m_rsv_next_blk - rank : kNoReplacement;
  }
  m_rep_count[s] = c;

  const std::uint32_t limit = std::min(m_rsv_blk_cnt, EntriesFitGet());
  if (n > limit) {
    char line[96];
    std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                  static_cast<int>(n), DutOf(s), static_cast<int>(limit));
    m_api_p->EvtLogWrite(line);
    return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0;
  }

  unsigned char* page = m_tbl_page_p[s];
  std::memset(page, 0xFF, m_page_sz_bytes);
  const std::uint32_t block_size = m_mainarea_sz * m_pages_per_blk;
  Put32(page + 68, m_manufactory_id + 256 * m_device_id, m_swap_mode);
  Put32(page + 72, block_size, m_swap_mode);
  Put32(page + 76, m_dev_blocks * block_size, m_swap_mode);
  Put32(page + 104, m_blk_bad_max, m_swap_mode);
  Put32(page + 108, m_entries_offset, m_swap_mode);
  Put32(page + 132, m_mainarea_sz_bytes, m_swap_mode);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t entry = ((list[i].bad_blk_num & 0xFFFF) << 16) | (m_rsv_map_p[s][i] & 0xFFFF);
    Put32(page + ENTRIES_AT + 4 * i, entry, m_swap_mode);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Translation

void BBMgrLexmarkRBA::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  BlockNumTranslate(logical, phys, 0);
}

void BBMgrLexmarkRBA::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t c = list == nullptr ? 0 : std::min(m_rep_count[s], ListedGet(s));
    std::uint32_t b = logical;
    // Each step follows one entry: a chain longer than the entries returns to a block already
    // visited.
    for (std::uint32_t steps = 0;; ++steps) {
      std::uint32_t k = 0;
      while (k < c && list[k].bad_blk_num != b) ++k;
      if (k == c) break;
      if (steps == c) {
        ErrorRaise(ERR_ADDRESS_RANGE, kLineTranslate, FILE_NAME);
        return;
      }
      b = m_rsv_map_p[s][k];
    }
    if (b >= m_dev_blocks) {
      ErrorRaise(ERR_ADDRESS_RANGE, kLineTranslate, FILE_NAME);
      return;
    }
    phys[s] = b;
  }
}

// ---------------------------------------------------------------------------------------------
// Pages

void BBMgrLexmarkRBA::SectorSpareFill(const unsigned char* sector, unsigned char* spare) {
  unsigned int ecc = 0;
  unsigned char crc = 0;
  GenerateECCandCRC_512(sector, &ecc, &crc);
  spare[0] = 0x00;
  for (int i = 1; i < 4; ++i) spare[i] = crc;
  for (int copy = 0; copy < 3; ++copy) {
    for (int i = 0; i < 4; ++i) spare[4 + 4 * copy + i] = static_cast<unsigned char>(ecc >> (8 * i));
  }
}

void BBMgrLexmarkRBA::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                  unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, kLinePage, FILE_NAME);
    return;
  }
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != 0) return;
  const bool table_page = page == TablePageGet();
  if (page != 0 && !table_page) return;

  const unsigned char* image = data[0];
  const std::uint32_t sector_at = table_page ? EntriesAtGet() : 0;
  const std::uint32_t spare_at = m_mainarea_sz_bytes + (sector_at / SECTOR_BYTES) * SPARE_BYTES;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_out_page_p[s] == nullptr) {
      m_out_page_p[s] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
      if (m_out_page_p[s] == nullptr) {
        ErrorRaise(ERR_SETTING, table_page ? kLineOutTable : kLineOutPage0, FILE_NAME, "No Enough memory allocated\n");
        return;
      }
    }
    unsigned char* out = m_out_page_p[s];
    const unsigned char* table = m_tbl_page_p[s];
    if (table == nullptr) {
      ErrorRaise(ERR_ASSERT, table_page ? kLineOutTable : kLineOutPage0, FILE_NAME, "not intialized");
      return;
    }
    std::memcpy(out, image, m_page_sz_bytes);
    if (table_page) {
      const std::uint32_t n = std::min(ListedGet(s), EntriesFitGet());
      std::memcpy(out + sector_at, table + ENTRIES_AT, 4 * n);
    } else {
      for (const auto& field : kPage0Fields) std::memcpy(out + field[0], table + field[0], field[1]);
    }
    SectorSpareFill(out + sector_at, out + spare_at);
    data[s] = out;
  }
  mode = DATA_MODE_PER_DUT;
}

void BBMgrLexmarkRBA::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                      ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}

// ---------------------------------------------------------------------------------------------
// Table read-back

int BBMgrLexmarkRBA::BB_QueryStyle() { return BBMARK_TABLE; }

bool BBMgrLexmarkRBA::BB_InitialHandleBBMark() {
  for (int& marker : m_analysis) marker = -1;
  if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return true;
}

bool BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page) {
  if (index != 0) return false;
  block = 0;
  page = static_cast<int>(TablePageGet());
  return true;
}

int BBMgrLexmarkRBA::BB_TableGetNumPages() { return 1; }

bool BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  if (index != 0) return false;
  if (m_BadBlockInfo_p == nullptr || pages == nullptr) return false;
  const unsigned active = LM_Phapi::ActiveDUTMaskGet();
  const std::uint32_t entries = std::min(std::max(READ_BACK_ENTRIES, m_rsv_blk_cnt), EntriesFitGet());
  const std::uint32_t at = EntriesAtGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0 || pages[s] == nullptr) continue;
    unsigned char* page = m_tbl_page_p[s];
    std::memset(page, 0xFF, m_page_sz_bytes);
    BBTable_Flexmemcpy(page, reinterpret_cast<unsigned char*>(pages[s]), m_page_sz,
                       static_cast<unsigned char>(m_dev_width_bits));
    BBMgr_SwapEndian(page, 0, nullptr, static_cast<unsigned char>(m_dev_width_bits));

    // Every entry must name a block of the device before any of them counts.
    bool valid = true;
    for (std::uint32_t k = 0; k < entries && valid; ++k) {
      const std::uint32_t bad = Get32(page + at + 4 * k, m_swap_mode) >> 16;
      if (bad == 0xFFFF || bad < m_dev_blocks) continue;
      char line[96];
      std::snprintf(line, sizeof line, "Bad block table of DUT%d names block %u beyond the device\n", DutOf(s),
                    static_cast<unsigned>(bad));
      m_api_p->EvtLogWrite(line);
      valid = false;
    }
    if (!valid) {
      m_analysis[s] = -1;
      continue;
    }
    for (std::uint32_t k = 0; k < entries; ++k) {
      const std::uint32_t bad = Get32(page + at + 4 * k, m_swap_mode) >> 16;
      if (bad == 0xFFFF) continue;
      m_BadBlockInfo_p[bad] = static_cast<unsigned char>(m_BadBlockInfo_p[bad] | (1u << s));
      std::memmove(page + ENTRIES_AT + 4 * k, page + at + 4 * k, 4);
    }
    m_analysis[s] = 0;
  }
  return true;
}

bool BBMgrLexmarkRBA::BB_GetBadBlockInfo(unsigned char* blockMasks) {
  if (blockMasks == nullptr || m_BadBlockInfo_p == nullptr) return false;
  const unsigned active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) != 0 && m_analysis[s] == -1) return false;
  }
  std::memcpy(blockMasks, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Error-bit limits

int BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block) {
  if (block >= 0 && std::uint64_t{static_cast<std::uint32_t>(block)} >= m_no_bits_start &&
      std::uint64_t{static_cast<std::uint32_t>(block)} < std::uint64_t{m_no_bits_start} + m_no_bits_num)
    return 0;
  return ErrorBitsAllowedPerPage(block);
}

int BBMgrLexmarkRBA::TotallyErrorBitsAllowedInBlock(int) { return m_max_bits_per_block; }
