// RbaReserveScheme: the shared walk, map, table stream and socket failures of the RBA family.
#include "bbm/reserve/RbaReserveScheme.h"

#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

RbaReserveScheme::RbaReserveScheme(BBM_CTOR_PARAMS, const char* file)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_usRBAStart(0),
      m_RBASize(0),
      m_UBAStart(0),
      m_UserBlocks(0),
      m_TableBlk(0),
      m_TableCopyBlk(0),
      m_table_page_p{},
      m_stBadBlkInfo{},
      dwBlockMap{},
      m_file(file) {}

RbaReserveScheme::~RbaReserveScheme() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_table_page_p[s] != nullptr) m_api_p->HostBufFree(m_table_page_p[s]);
    if (dwBlockMap[s] != nullptr) m_api_p->HostBufFree(dwBlockMap[s]);
    m_table_page_p[s] = nullptr;
    dwBlockMap[s] = nullptr;
  }
}

std::uint32_t RbaReserveScheme::SwapEndian(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void RbaReserveScheme::PlanCheck(const unsigned short lines[4], bool rba_beyond) {
  if (m_img_blocks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, lines[0], m_file, "Image blks exceed device blks");
    return;
  }
  if (m_UBAStart >= m_dev_blocks) {
    ErrorRaise(ERR_SETTING, lines[1], m_file, "UBA area exceeds device size.");
    return;
  }
  // A device that ends at or below the reserve's start would place the fixed table and
  // reserved blocks beyond it.
  if (std::uint64_t{m_usRBAStart} + m_RBASize > m_dev_blocks || (rba_beyond && m_dev_blocks <= m_usRBAStart)) {
    ErrorRaise(ERR_SETTING, lines[2], m_file, "RBA area exceeds device size.");
    return;
  }
  if (m_usRBAStart <= m_UBAStart && std::uint64_t{m_UBAStart} <= std::uint64_t{m_usRBAStart} + m_RBASize) {
    ErrorRaise(ERR_SETTING, lines[3], m_file, "UBA start block is in RBA area.");
    return;
  }
}

void RbaReserveScheme::HostBufTake(unsigned char*& buf, std::uint32_t bytes, int fill, const char* what, int s,
                                   unsigned short line) {
  if (buf == nullptr) {
    buf = static_cast<unsigned char*>(m_api_p->HostBufGet(bytes));
    if (buf == nullptr) {
      if (s < 0) {
        ErrorRaiseF(ERR_SETTING, line, m_file, "Malloc is not successful for the %s (%u bytes).", what, bytes);
      } else {
        ErrorRaiseF(ERR_SETTING, line, m_file, "Malloc is not successful for the %s of DUT%u (%u bytes).", what,
                    SocketNumChange(static_cast<std::uint32_t>(s) + 1), bytes);
      }
      return;
    }
  }
  std::memset(buf, fill, bytes);
}

void RbaReserveScheme::AreasInitialize(int page_fill) {
  if (m_blk_bad_max > m_RBASize) m_blk_bad_max = m_RBASize;
  BadBlockMgr::Initialize();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* map = reinterpret_cast<unsigned char*>(dwBlockMap[s]);
    HostBufTake(map, m_dev_blocks * 4, 0xFF, "block map", s, __LINE__);
    dwBlockMap[s] = reinterpret_cast<std::uint32_t*>(map);
    if (map == nullptr) return;
    HostBufTake(m_table_page_p[s], m_page_sz_bytes, page_fill, "table page", s, __LINE__);
    if (m_table_page_p[s] == nullptr) return;
  }
}

void RbaReserveScheme::SectorLayoutCheck(unsigned short line) {
  if (m_mainarea_sz_bytes == 0 || m_mainarea_sz_bytes % SECTOR_BYTES != 0 ||
      SectorsGet() * SECTOR_SPARE_BYTES > m_spare_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, line, m_file,
                "Page of %u main and %u spare bytes cannot hold the sector ECC (16 spare bytes per 512)",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
  }
}

void RbaReserveScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks || dwBlockMap[0] == nullptr) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_file, "Logical block %u is outside the map of %u blocks", logical,
                m_dev_blocks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = dwBlockMap[s][logical];
}

std::uint32_t RbaReserveScheme::NumBlocksProgGet() { return m_UserBlocks + 2; }

std::uint32_t RbaReserveScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool RbaReserveScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return TablesBuild();
}

bool RbaReserveScheme::TablesBuild() {
  const bool stop_map = MapBlocks();
  const bool stop_table = BMPBufferGenerate();
  return stop_map || stop_table;
}

std::uint32_t RbaReserveScheme::ListedGet(int s) const {
  if (m_bb_table_p[s] == nullptr) return 0;
  return m_bb_listed[s] < m_bb_table_entries ? m_bb_listed[s] : m_bb_table_entries;
}

bool RbaReserveScheme::Listed(int s, std::uint32_t block) const {
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t n = ListedGet(s);
  for (std::uint32_t k = 0; k < n; ++k) {
    if (list[k].bad_blk_num == block) return true;
  }
  return false;
}

void RbaReserveScheme::ReplacementWalk(int s, const WalkRule& rule) {
  BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t n = ListedGet(s);
  for (std::uint32_t k = 0; k < n; ++k) list[k].bad_blk_aux = NO_REPLACEMENT;
  // Signed, so that a candidate lowered past block 0 is still below the floor.
  std::int64_t j = rule.top;
  std::uint32_t cnt = rule.count_start;
  const auto goes_on = [&] { return rule.above_floor ? j > rule.floor : j >= std::int64_t{rule.floor}; };
  for (std::uint32_t k = 0; k < n && goes_on(); ++k) {
    if (list[k].bad_blk_num >= rule.eligible_below) continue;
    while (j >= std::int64_t{rule.floor} && Listed(s, static_cast<std::uint32_t>(j))) {
      --j;
      ++cnt;
    }
    if (j < std::int64_t{rule.floor}) break;
    list[k].bad_blk_aux = static_cast<std::uint32_t>(j);
    ose::dbgprintf("Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n",
                   static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)),
                   static_cast<int>(list[k].bad_blk_num), static_cast<int>(j));
    --j;
    if (rule.count_handouts) ++cnt;
  }
  m_stBadBlkInfo[s].dwBadBlkCnt = cnt;
  m_stBadBlkInfo[s].dwReDirectBlkIdx = static_cast<std::uint32_t>(j);
  ose::dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", static_cast<unsigned>(cnt),
                 static_cast<unsigned>(cnt));
  ose::dbgprintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", static_cast<unsigned>(j),
                 static_cast<unsigned>(j));
}

void RbaReserveScheme::MapFill(int s, const char* log) {
  std::uint32_t* map = dwBlockMap[s];
  for (std::uint32_t m = 0; m < m_dev_blocks; ++m) map[m] = m_UBAStart + m;
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t n = ListedGet(s);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (list[k].bad_blk_aux == NO_REPLACEMENT || b < m_UBAStart || b - m_UBAStart >= m_dev_blocks) continue;
    map[b - m_UBAStart] = list[k].bad_blk_aux;
    ose::dbgprintf(log, static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)), static_cast<int>(b),
                   static_cast<int>(list[k].bad_blk_aux));
  }
}

bool RbaReserveScheme::SocketFail(int s, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0;
}

bool RbaReserveScheme::UnreplacedCheck(int s, std::uint32_t limit, std::uint32_t lowest) {
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t n = ListedGet(s);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b < lowest || b >= limit || list[k].bad_blk_aux != NO_REPLACEMENT) continue;
    char line[96];
    std::snprintf(line, sizeof line, "Bad block %d has no replacement block on DUT%d \n",
                  static_cast<int>(list[k].bad_blk_num),
                  static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    return SocketFail(s, line);
  }
  return false;
}

bool RbaReserveScheme::TableStreamWrite(int s, std::uint32_t pair_limit, bool big_endian, unsigned char* out,
                                        std::uint32_t room) {
  const auto put = [&](std::uint32_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      out[at + static_cast<std::uint32_t>(i)] = static_cast<unsigned char>(value >> shift);
    }
  };
  if (room < HEADER_BYTES) return false;
  const BadBlkInfo& info = m_stBadBlkInfo[s];
  put(0, info.dwSignature);
  put(4, info.dwBadBlkCnt);
  put(8, info.dwReDirectBlkIdx);

  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t n = ListedGet(s);
  const std::uint32_t fit = (room - HEADER_BYTES) / PAIR_BYTES;
  std::uint32_t pair = 0;
  for (std::uint32_t k = 0; k < n && pair < fit; ++k) {
    if (list[k].bad_blk_num >= pair_limit) continue;
    const std::uint32_t at = HEADER_BYTES + PAIR_BYTES * pair++;
    put(at, list[k].bad_blk_num);
    put(at + 4, list[k].bad_blk_aux == NO_REPLACEMENT ? 0 : list[k].bad_blk_aux);
  }
  // Zero pairs up to the listed count.
  for (; pair < n && pair < fit; ++pair) std::memset(out + HEADER_BYTES + PAIR_BYTES * pair, 0, PAIR_BYTES);
  if (n <= fit) return false;
  return TableTooSmallFail(s, n);
}

bool RbaReserveScheme::TableTooSmallFail(int s, std::uint32_t listed) {
  char line[96];
  std::snprintf(line, sizeof line, "Bad block table too small for %d bad blocks on DUT%d \n", static_cast<int>(listed),
                static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
  return SocketFail(s, line);
}

void RbaReserveScheme::MapListingLog() const {
  ose::dbgprintf("============Bad Block ReAlocate Debug Log============\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (dwBlockMap[s] == nullptr) continue;
    ose::dbgprintf("SOCKET = %d\n", static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    for (std::uint32_t m = 0; m < m_dev_blocks; ++m) {
      if (dwBlockMap[s][m] != m) {
        ose::dbgprintf("Log Block#%d\t Phy Block#%d\n", static_cast<int>(m), static_cast<int>(dwBlockMap[s][m]));
      }
    }
    ose::dbgprintf("-------------------------\n");
  }
  ose::dbgprintf("============Bad Block ReAlocate Debug Log============\n");
}

void RbaReserveScheme::SectorEccFill(unsigned char* main, unsigned char* spare, bool spare_in_message,
                                     void (*ecc)(const unsigned char* message, unsigned char* parity)) const {
  unsigned char message[SECTOR_BYTES + SECTOR_ECC_AT];
  const std::uint32_t sectors = SectorsGet();
  for (std::uint32_t i = 0; i < sectors; ++i) {
    unsigned char* sector_spare = spare + SECTOR_SPARE_BYTES * i;
    std::memcpy(message, main + SECTOR_BYTES * i, SECTOR_BYTES);
    if (spare_in_message) {
      std::memcpy(message + SECTOR_BYTES, sector_spare, SECTOR_ECC_AT);
    } else {
      std::memset(message + SECTOR_BYTES, 0xFF, SECTOR_ECC_AT);
    }
    ecc(message, sector_spare + SECTOR_ECC_AT);
  }
}
