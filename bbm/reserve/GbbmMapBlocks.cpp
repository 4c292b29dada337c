// GbbmMapBlocks: keys, plan, translation, replacement walk, PCB and map pages, spare values and
// the page tables shared by the GBBM schemes.
#include "bbm/reserve/GbbmMapBlocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

namespace {

constexpr int kDevOpRead = AlgorithmTypes::READ;

void PutLe16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Entry N's keys carry N in decimal between "Partition " and the field word.
#define GBBM_PART_KEYS(field)                                                                              \
  {"Partition 1 " field,  "Partition 2 " field,  "Partition 3 " field,  "Partition 4 " field,               \
   "Partition 5 " field,  "Partition 6 " field,  "Partition 7 " field,  "Partition 8 " field,               \
   "Partition 9 " field,  "Partition 10 " field, "Partition 11 " field, "Partition 12 " field,              \
   "Partition 13 " field, "Partition 14 " field, "Partition 15 " field, "Partition 16 " field,              \
   "Partition 17 " field, "Partition 18 " field, "Partition 19 " field, "Partition 20 " field,              \
   "Partition 21 " field, "Partition 22 " field, "Partition 23 " field, "Partition 24 " field,              \
   "Partition 25 " field, "Partition 26 " field, "Partition 27 " field, "Partition 28 " field,              \
   "Partition 29 " field, "Partition 30 " field, "Partition 31 " field}
const char* const GbbmMapBlocks::m_part_id_keys[PART_ENTRIES_MAX] = GBBM_PART_KEYS("ID");
const char* const GbbmMapBlocks::m_part_attribute_keys[PART_ENTRIES_MAX] = GBBM_PART_KEYS("Attribute");
const char* const GbbmMapBlocks::m_part_start_keys[PART_ENTRIES_MAX] = GBBM_PART_KEYS("Start");
const char* const GbbmMapBlocks::m_part_length_keys[PART_ENTRIES_MAX] = GBBM_PART_KEYS("Length");
#undef GBBM_PART_KEYS

GbbmMapBlocks::GbbmMapBlocks(BBM_CTOR_PARAMS, const char* file_name)
    : BadBlockMgr(BBM_CTOR_ARGS), m_file_name(file_name) {}

GbbmMapBlocks::~GbbmMapBlocks() { FreeAll(); }

void GbbmMapBlocks::FreeAll() {
  for (auto& kind : m_page_img)
    for (auto& p : kind) {
      delete[] p;
      p = nullptr;
    }
  for (auto& p : m_build_buf) {
    delete[] p;
    p = nullptr;
  }
  delete[] m_ff_page_p;
  m_ff_page_p = nullptr;
  delete[] m_part_records;
  m_part_records = nullptr;
}

std::uint32_t& GbbmMapBlocks::MgmtBlk(unsigned e, int d) {
  if (e < 2) return m_UPCB_blk[e][d];
  return m_LPCB_blk[d];
}

// ---------------------------------------------------------------------------------------------
// Initialisation

bool GbbmMapBlocks::ReserveAreaSet(std::uint32_t& rba_size) {
  KeysFirstRead();
  SFValueGetPrivate(m_spec_func_unlocked_start, &m_UnlockedAreaStartBlk, __LINE__, m_file_name);
  rba_size = 0;
  SFValueGetPrivate(m_spec_func_RBA_size, &rba_size, __LINE__, m_file_name);
  // The RBA also holds the management blocks; a smaller one would wrap the bad-block maximum.
  if (rba_size < MgmtBlockCount()) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "%s = %u is below %u", m_spec_func_RBA_size,
                static_cast<unsigned>(rba_size), static_cast<unsigned>(MgmtBlockCount()));
    return false;
  }
  m_blk_bad_max = rba_size - MgmtBlockCount();
  BadBlockMgr::Initialize();

  GeometryCheck();
  m_page_img_bytes = m_dev_word_size * (m_page_size + m_spare_sz);
  PageImagesAlloc();

  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, m_file_name);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, m_file_name);
  return true;
}

void GbbmMapBlocks::Initialize() {
  std::uint32_t rba_size = 0;
  if (!ReserveAreaSet(rba_size)) return;
  char line[96];
  std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", static_cast<unsigned>(m_usRBAStartNo),
                static_cast<unsigned>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, m_file_name);
  std::snprintf(line, sizeof line, "m_usUBAStartNo=%u", static_cast<unsigned>(m_usUBAStartNo));
  m_api_p->EvtLogWrite(line);
  KeysAfterUbaRead();
  std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%u", static_cast<unsigned>(m_UnlockedAreaStartBlk));
  m_api_p->EvtLogWrite(line);
  KeysAfterUnlockedRead();

  PlanCheck();
  m_ImageBlkCount = m_img_blocks - m_usUBAStartNo;
  if (m_usRBAStartNo > m_usUBAStartNo) m_ImageBlkCount -= m_usRBABlkAmount;
  MgmtBlocksSelect();
}

void GbbmMapBlocks::GeometryCheck() {
  // The spare writers fill 16 bytes on 512-word pages and 8 on large ones; the large-page
  // tables place sectors and pieces at fixed offsets of a 2,048 + 64-byte page.
  bool fits = true;
  if (m_page_size == 512) fits = m_spare_sz_bytes >= PIECE_BYTES;
  if (m_page_size == 1024 || m_page_size == 2048) fits = m_spare_sz_bytes >= 8;
  if (UsesLargePageTable())
    fits = fits && m_mainarea_sz_bytes == LARGE_MAIN_BYTES && m_spare_sz_bytes >= LARGE_SPARE_BYTES;
  if (!fits) SpareAreaUndefined(__LINE__);
}

void GbbmMapBlocks::PageImagesAlloc() {
  for (int kind : {KIND_ULOCKPCH, KIND_LOCKPCHD, KIND_UNLOCKED_MAP, KIND_LOCKED_MAP})
    for (auto& p : m_page_img[kind])
      if (p == nullptr) p = new unsigned char[m_page_img_bytes];
  for (auto& p : m_build_buf)
    if (p == nullptr) p = new unsigned char[m_page_img_bytes];
  if (m_ff_page_p == nullptr) m_ff_page_p = new unsigned char[m_page_img_bytes];
  for (auto& kind : m_page_img)
    for (auto* p : kind)
      if (p != nullptr) std::memset(p, 0xFF, m_page_img_bytes);
  for (auto* p : m_build_buf) std::memset(p, 0xFF, m_page_img_bytes);
  std::memset(m_ff_page_p, 0xFF, m_page_img_bytes);
}

void GbbmMapBlocks::PlanCheck() {
  const std::uint64_t rba_end = std::uint64_t{m_usRBAStartNo} + m_usRBABlkAmount;
  const char* msg = nullptr;
  if (m_img_blocks > m_dev_blocks) {
    msg = "Image blks exceed device blks";
  } else if (m_usUBAStartNo >= m_dev_blocks) {
    msg = "UBA area exceeds device size.";
  } else if (rba_end > m_dev_blocks) {
    msg = "RBA area exceeds device size.";
  } else if (rba_end != m_dev_blocks) {
    msg = "RBA area is not at the end of the device";
  } else if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end) {
    msg = "UBA start block is in RBA area.";
  } else if (m_UnlockedAreaStartBlk < m_usUBAStartNo) {
    msg = "Start of second partition is below UBA start";
  } else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo) {
    msg = "Start of second partition overlaps with RBA area";
  }
  if (msg != nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, m_file_name, msg);
    return;
  }
  // The image blocks the scheme writes are the image less the blocks before the UBA and the
  // RBA's share; a shorter image would wrap that count.
  if (m_img_blocks < std::uint64_t{m_usUBAStartNo} + m_usRBABlkAmount)
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "Image blks %u shorter than UBA start %u plus RBA blks %u",
                static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(m_usUBAStartNo),
                static_cast<unsigned>(m_usRBABlkAmount));
}

void GbbmMapBlocks::MgmtBlocksSelect() {
  for (std::uint32_t b = NumBlocksReadGet(); b < NumBlocksProgGet(); ++b) {
    m_api_p->BlockSelectSet(1, b, 1);
    m_api_p->BlockSelectSet(0, b, 1);
  }
  m_api_p->BlockSelectApply();
}

// ---------------------------------------------------------------------------------------------
// Partition entries and the partition-table page

void GbbmMapBlocks::InitializePartInfo() {
  std::uint32_t count = 0;
  SFValueGetPrivate(m_spec_func_part_count, &count, __LINE__, m_file_name);
  // Only 31 entries have keys and room in the record list and the page.
  if (count > PART_ENTRIES_MAX) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "%s = %u is above %d", m_spec_func_part_count,
                static_cast<unsigned>(count), PART_ENTRIES_MAX);
    return;
  }
  m_part_entry_count = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    SFValueGetPrivate(m_part_id_keys[i], &m_dwDevicePartitionID[i], __LINE__, m_file_name);
    SFValueGetPrivate(m_part_attribute_keys[i], &m_dwDevicePartitionAttribute[i], __LINE__, m_file_name);
    SFValueGetPrivate(m_part_start_keys[i], &m_dwDevicePartitionStart[i], __LINE__, m_file_name);
    SFValueGetPrivate(m_part_length_keys[i], &m_dwDevicePartitionLength[i], __LINE__, m_file_name);
  }
  m_partition_num = static_cast<std::uint8_t>(count);
}

std::uint32_t GbbmMapBlocks::PartInfoReadGuarded(bool entry_line) {
  std::uint32_t count = PART_ENTRIES_MAX;
  for (std::uint32_t i = 0; i < PART_ENTRIES_MAX; ++i) {
    try {
      SFValueGetPrivate(m_part_id_keys[i], &m_dwDevicePartitionID[i], __LINE__, m_file_name);
      SFValueGetPrivate(m_part_attribute_keys[i], &m_dwDevicePartitionAttribute[i], __LINE__, m_file_name);
      SFValueGetPrivate(m_part_start_keys[i], &m_dwDevicePartitionStart[i], __LINE__, m_file_name);
      SFValueGetPrivate(m_part_length_keys[i], &m_dwDevicePartitionLength[i], __LINE__, m_file_name);
    } catch (...) {
      // The host's raise for the first key not set ends the list.
      count = i;
      char line[160];
      std::snprintf(line, sizeof line, "Partition info number is %d \n", static_cast<int>(count));
      m_api_p->EvtLogWrite(line);
      // With no complete entry the line shows zeros.
      const std::uint32_t last = count == 0 ? 0 : count - 1;
      const bool any = count != 0;
      std::snprintf(line, sizeof line, "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                    static_cast<int>(count), any ? static_cast<unsigned>(m_dwDevicePartitionID[last]) : 0u,
                    any ? static_cast<unsigned>(m_dwDevicePartitionAttribute[last]) : 0u,
                    any ? static_cast<unsigned>(m_dwDevicePartitionStart[last]) : 0u,
                    any ? static_cast<unsigned>(m_dwDevicePartitionLength[last]) : 0u);
      m_api_p->EvtLogWrite(line);
      break;
    }
    if (entry_line)
      ose::dbgprintf("m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                     "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                     static_cast<int>(i), static_cast<unsigned>(m_dwDevicePartitionID[i]),
                     static_cast<unsigned>(m_dwDevicePartitionAttribute[i]),
                     static_cast<unsigned>(m_dwDevicePartitionStart[i]),
                     static_cast<unsigned>(m_dwDevicePartitionLength[i]));
  }
  m_part_entry_count = count;
  return count;
}

void GbbmMapBlocks::PartitionNumFromStarts() {
  std::uint32_t n = 1;
  for (std::uint32_t i = 0; i < m_part_entry_count && i < PART_ENTRIES_MAX; ++i)
    if (m_dwDevicePartitionStart[i] != 0) ++n;
  // All 31 entries with a Start other than 0 would give a 32nd record: the arrays, the list
  // and the page hold 31.
  if (n > PART_ENTRIES_MAX) n = PART_ENTRIES_MAX;
  m_partition_num = static_cast<std::uint8_t>(n);
  ose::dbgprintf("m_partition_num = %d\n", static_cast<int>(n));
}

void GbbmMapBlocks::PartRecordsBuildFormatted() {
  if (m_part_records == nullptr) m_part_records = new PartRecord[PART_ENTRIES_MAX]();
  const std::uint64_t block_bytes = std::uint64_t{m_pages_per_blk} * m_page_size * m_dev_word_size;
  for (std::uint32_t i = 0; i < m_partition_num && i < PART_ENTRIES_MAX; ++i) {
    std::uint32_t in_bytes = 0;
    SFValueGetPrivate(m_spec_func_part_format, &in_bytes, __LINE__, m_file_name);
    PartRecord r{m_dwDevicePartitionID[i], m_dwDevicePartitionAttribute[i], m_dwDevicePartitionStart[i],
                 m_dwDevicePartitionLength[i]};
    if (in_bytes != 0 && block_bytes != 0) {
      r.start = static_cast<std::uint32_t>(r.start / block_bytes);
      r.length = static_cast<std::uint32_t>(r.length / block_bytes);
    }
    m_part_records[i] = r;
  }
}

void GbbmMapBlocks::PartRecordsBuild() {
  if (m_part_records == nullptr) m_part_records = new PartRecord[PART_ENTRIES_MAX]();
  for (std::uint32_t i = 0; i < m_partition_num && i < PART_ENTRIES_MAX; ++i)
    m_part_records[i] = {m_dwDevicePartitionID[i], m_dwDevicePartitionAttribute[i], m_dwDevicePartitionStart[i],
                         m_dwDevicePartitionLength[i]};
}

void GbbmMapBlocks::PartitionPageWrite(unsigned char* img, const unsigned char signature[8], std::uint32_t version,
                                       unsigned char rest) const {
  std::memset(img, rest, m_mainarea_sz_bytes);
  std::memcpy(img, signature, 8);
  PutLe32(img + 8, version);
  PutLe32(img + 12, m_partition_num);
  for (std::uint32_t i = 0; m_part_records != nullptr && i < m_partition_num && i < PART_ENTRIES_MAX; ++i) {
    unsigned char* r = img + 16 + 16 * i;
    if (16 + 16 * (i + 1) > m_mainarea_sz_bytes) break;  // a main area of less than 512 bytes
    PutLe32(r, m_part_records[i].id);
    PutLe32(r + 4, m_part_records[i].attribute);
    PutLe32(r + 8, m_part_records[i].start);
    PutLe32(r + 12, m_part_records[i].length);
  }
}

// ---------------------------------------------------------------------------------------------
// Block counts and translation

std::uint32_t GbbmMapBlocks::NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t) {
  return (m_prog_spare != 0 || block >= m_ImageBlkCount) ? m_page_size + m_spare_sz : m_page_size;
}

std::uint32_t GbbmMapBlocks::NumWordsReadPerPageGet(std::uint32_t, std::uint32_t) {
  return m_prog_spare == 1 ? m_page_size + m_spare_sz : m_page_size;
}

void GbbmMapBlocks::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= NumBlocksProgGet()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (logical >= m_ImageBlkCount) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = MgmtBlk(logical - m_ImageBlkCount, d);
    return;
  }
  std::uint64_t p = std::uint64_t{logical} + m_usUBAStartNo;
  if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    phys[d] = static_cast<std::uint32_t>(p);
    if (p >= m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file_name, "effective block number exceeds device size");
      return;
    }
    const BadBlkTable* list = m_bb_table_p[d];
    for (std::uint32_t i = 0; list != nullptr && i < m_bb_listed[d]; ++i)
      if (list[i].bad_blk_num == p) {
        phys[d] = list[i].bad_blk_aux;
        break;
      }
  }
}

// ---------------------------------------------------------------------------------------------
// Replacement walk

bool GbbmMapBlocks::Listed(int d, std::uint32_t block) const {
  const BadBlkTable* list = m_bb_table_p[d];
  for (std::uint32_t i = 0; list != nullptr && i < m_bb_listed[d]; ++i)
    if (list[i].bad_blk_num == block) return true;
  return false;
}

bool GbbmMapBlocks::SocketFail(int d, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(kDevOpRead, static_cast<std::uint8_t>(1u << d), 0, 1) == 0;
}

int GbbmMapBlocks::CalculateReplacementBlks() {
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const std::uint32_t n = m_bb_listed[d];
    if (n > m_blk_bad_max) {
      char line[96];
      std::snprintf(line, sizeof line, "Reserved block array too small, need:%u blocks on DUT%d \n",
                    static_cast<unsigned>(n), d + 1);
      if (SocketFail(d, line)) result = 1;
      continue;
    }
    // Cursors are signed 64-bit so that no walk can wrap; the lists never cover the device.
    std::int64_t down = std::int64_t{m_dev_blocks} - 1;
    for (unsigned k = 0; k < MgmtBlocksDown(); ++k) {
      while (down > 0 && Listed(d, static_cast<std::uint32_t>(down))) --down;
      MgmtBlk(MgmtBlocksUp() + k, d) = static_cast<std::uint32_t>(down);
      --down;
    }
    std::int64_t up = m_usRBAStartNo;
    for (unsigned k = 0; k < MgmtBlocksUp(); ++k) {
      while (up < m_dev_blocks && Listed(d, static_cast<std::uint32_t>(up))) ++up;
      MgmtBlk(k, d) = static_cast<std::uint32_t>(up);
      ++up;
    }
    BadBlkTable* list = m_bb_table_p[d];
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t bad = list[i].bad_blk_num;
      if (bad < ReplacedFrom()) continue;
      if (bad < m_UnlockedAreaStartBlk) {
        while (down > 0 && Listed(d, static_cast<std::uint32_t>(down))) --down;
        list[i].bad_blk_aux = static_cast<std::uint32_t>(down);
        --down;
      } else if (bad < m_usRBAStartNo) {
        while (up < m_dev_blocks && Listed(d, static_cast<std::uint32_t>(up))) ++up;
        list[i].bad_blk_aux = static_cast<std::uint32_t>(up);
        ++up;
      } else {
        list[i].bad_blk_aux = bad;
      }
    }
    if (up - 1 >= down + 1) {
      ErrorRaise(ERR_CONFIG, __LINE__, m_file_name, "RBA table overflow");
      return result;
    }
    AssignmentDone(d);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Page images

void GbbmMapBlocks::PcbPageWrite(unsigned char* img, const char* signature, std::uint32_t block) const {
  std::memcpy(img, signature, 8);
  PutLe16(img + 8, 1);
  PutLe16(img + 10, block);
  std::memset(img + 12, 0, 8);
}

void GbbmMapBlocks::MapSectorWrite(unsigned char* sector, int d, std::uint32_t lower, std::uint32_t upper,
                                   std::uint32_t skip) const {
  static const unsigned char kHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
  std::memcpy(sector, kHeader, sizeof kHeader);
  const BadBlkTable* list = m_bb_table_p[d];
  std::uint32_t entries = 0;
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; list != nullptr && i < m_bb_listed[d] && entries < MAP_ENTRIES_PER_SECTOR; ++i) {
    const std::uint32_t bad = list[i].bad_blk_num;
    if (bad < lower || bad >= upper) continue;
    if (seen++ < skip) continue;
    PutLe16(sector + 4 + 4 * entries, bad);
    PutLe16(sector + 6 + 4 * entries, list[i].bad_blk_aux - m_usRBAStartNo);
    ++entries;
  }
}

int GbbmMapBlocks::PCBBufferGenerate() {
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* unlocked = m_page_img[KIND_UNLOCKED_MAP][d];
    unsigned char* locked = m_page_img[KIND_LOCKED_MAP][d];
    std::memset(unlocked, 0xFF, m_page_img_bytes);
    std::memset(locked, 0xFF, m_page_img_bytes);
    if (m_bb_listed[d] > MAP_ENTRIES_PER_SECTOR) {
      char line[96];
      std::snprintf(line, sizeof line, "Map table is too small for %u blocks on DUT%d \n",
                    static_cast<unsigned>(m_bb_listed[d]), d + 1);
      if (SocketFail(d, line)) result = 1;
      continue;
    }
    SpareGeometryCheck();
    unsigned char* ulock = m_page_img[KIND_ULOCKPCH][d];
    unsigned char* lock = m_page_img[KIND_LOCKPCHD][d];
    std::memset(ulock, 0xFF, m_page_img_bytes);
    std::memset(lock, 0xFF, m_page_img_bytes);
    PcbPageWrite(ulock, "ULOCKPCH", m_UPCB_blk[1][d]);
    PcbPageWrite(lock, "LOCKPCHD", m_LPCB_blk[d]);
    MapSectorWrite(unlocked, d, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    MapSectorWrite(locked, d, 0, m_UnlockedAreaStartBlk);
    SpareValuesWrite(ulock, KIND_ULOCKPCH);
    SpareValuesWrite(lock, KIND_LOCKPCHD);
    SpareValuesWrite(unlocked, KIND_UNLOCKED_MAP);
    SpareValuesWrite(locked, KIND_LOCKED_MAP);
  }
  return result;
}

bool GbbmMapBlocks::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate() != 0;
}

// ---------------------------------------------------------------------------------------------
// Spare values and byte order

void GbbmMapBlocks::UnderDevelopment(unsigned short line) const {
  ErrorRaise(ERR_CONFIG, line, m_file_name, "Under development.");
}

void GbbmMapBlocks::SpareAreaUndefined(unsigned short line) const {
  ose::dbgprintf("m_page_size = %d\n", static_cast<int>(m_page_size));
  ErrorRaise(ERR_CONFIG, line, m_file_name, "Not defined spare area.");
}

void GbbmMapBlocks::SpareMarks512x16(unsigned char* spare) const {
  std::memset(spare, 0xFF, m_spare_sz_bytes);
  for (std::uint32_t at : {5u, 21u})
    if (at < m_spare_sz_bytes) spare[at] = 0xFE;
}

void GbbmMapBlocks::SpareGeometryCheck() const {
  switch (m_page_size) {
    case 512:
    case 1024:
    case 2048: return;
    case 256: UnderDevelopment(__LINE__); return;
    default: SpareAreaUndefined(__LINE__); return;
  }
}

void GbbmMapBlocks::SpareValuesWrite(unsigned char* img, unsigned char kind) {
  unsigned char* spare = img + m_mainarea_sz_bytes;
  switch (m_page_size) {
    case 512:
      if (m_dev_width_bits == 8)
        SetSpareAreaValues(img, spare, kind);
      else
        SpareValues512x16(img, spare, kind);
      break;
    case 1024:
    case 2048: SetSpareAreaValuesLargeDW(img, spare, kind); break;
    case 256: UnderDevelopment(__LINE__); return;
    default: SpareAreaUndefined(__LINE__); return;
  }
  ByteOrderApply(img);
}

void GbbmMapBlocks::ByteOrderApply(unsigned char* img) {
  if (m_dev_word_size == 2 && m_api_p->HostOptionGet(8) == 0) SwapEndianBuff(img, m_page_img_bytes);
}

void GbbmMapBlocks::SpareValues512x16(unsigned char*, unsigned char* spare, unsigned char) {
  std::memset(spare, 0xFF, m_spare_sz_bytes);
}

void GbbmMapBlocks::SetSpareAreaValues(unsigned char* page, unsigned char* spare, unsigned char kind) {
  // From offset o: FE FF FF, the page's EccGen3, 00 00, five FF; the three bytes before o hold
  // the page number (24-bit little-endian) of the pages the target looks up by number.
  std::uint32_t page_no = 0;
  switch (kind) {
    case KIND_PARTITION: return;
    case KIND_ULOCKPCH: page_no = m_usRBAStartNo * m_pages_per_blk; break;
    case KIND_LOCKPCHD: page_no = (m_dev_blocks - 1) * m_pages_per_blk; break;
    case KIND_UNLOCKED_MAP: page_no = m_usRBAStartNo * m_pages_per_blk + 2; break;
    default: break;
  }
  std::uint32_t o = 0;
  if (kind == KIND_ULOCKPCH || kind == KIND_LOCKPCHD || kind == KIND_UNLOCKED_MAP) {
    spare[0] = static_cast<unsigned char>(page_no);
    spare[1] = static_cast<unsigned char>(page_no >> 8);
    spare[2] = static_cast<unsigned char>(page_no >> 16);
    o = 3;
  }
  EccGen3(page, false);
  const unsigned char fields[13] = {0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00,
                                    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(spare + o, fields, sizeof fields);
}

void GbbmMapBlocks::SetSpareAreaValuesLargeDW(unsigned char*, unsigned char* spare, unsigned char kind) {
  if (kind > SpecialKindMax()) {
    ose::dbgprintf("special_block = %d\n", static_cast<int>(kind));
    ErrorRaise(ERR_CONFIG, __LINE__, m_file_name, "Not a special block.");
    return;
  }
  static const unsigned char kFields[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
  std::memcpy(spare, kFields, sizeof kFields);
}

std::uint32_t GbbmMapBlocks::SwapEndian(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void GbbmMapBlocks::SwapEndianBuff(unsigned char* buffer, std::uint32_t length) {
  for (std::uint32_t i = 0; i + 1 < length; i += 2) {
    const unsigned char t = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = t;
  }
}

// ---------------------------------------------------------------------------------------------
// Page data

void GbbmMapBlocks::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (block < m_ImageBlkCount) {
    DefaultPageDataGet(block, page, mode, data, info);
    return;
  }
  MgmtPageGet(block - m_ImageBlkCount, page, mode, data, info);
}

const unsigned char* GbbmMapBlocks::ImagePageFetch(std::uint32_t e, std::uint32_t page, ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* pages[4] = {nullptr, nullptr, nullptr, nullptr};
  DefaultPageDataGet(m_ImageBlkCount + e, page, mode, pages, info);
  return pages[0];
}

void GbbmMapBlocks::SmallPageServe(const SmallRow* rows, std::size_t count, std::uint32_t e, std::uint32_t page,
                                   DATA_MODE_E& mode, unsigned char* data[4], ImagePageInfo& info) {
  const SmallRow* row = nullptr;
  for (std::size_t i = 0; i < count && row == nullptr; ++i)
    if (rows[i].e == e && page >= rows[i].first_page && page <= rows[i].last_page) row = &rows[i];
  mode = DATA_MODE_PER_DUT;
  if (row == nullptr || row->src == SMALL_FF) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page_p;
    return;
  }
  switch (row->src) {
    case SMALL_KIND:
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_page_img[row->kind][d];
      break;
    case SMALL_FF_COMMON:
      mode = DATA_MODE_COMMON;
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page_p;
      break;
    case SMALL_IMAGE: DefaultPageDataGet(m_ImageBlkCount + e, page, mode, data, info); break;
    case SMALL_KIND_TWICE:
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const unsigned char* img = m_page_img[row->kind][d];
        unsigned char* buf = m_build_buf[d];
        for (std::uint32_t at = 0; at < m_mainarea_sz_bytes; at += SECTOR_BYTES)
          std::memcpy(buf + at, img, std::min(SECTOR_BYTES, m_mainarea_sz_bytes - at));
        std::memcpy(buf + m_mainarea_sz_bytes, img + m_mainarea_sz_bytes, m_spare_sz_bytes);
        data[d] = buf;
      }
      break;
    default: break;
  }
}

const GbbmMapBlocks::LargeRow* GbbmMapBlocks::LargePageServe(const LargeRow* rows, std::size_t count,
                                                             std::uint32_t e, std::uint32_t page,
                                                             DATA_MODE_E& mode, unsigned char* data[4],
                                                             ImagePageInfo& info) {
  const LargeRow* row = nullptr;
  for (std::size_t i = 0; i < count && row == nullptr; ++i)
    if (rows[i].e == e && page >= rows[i].first_page && page <= rows[i].last_page) row = &rows[i];
  if (row == nullptr || row->form != LARGE_BUILT) {
    mode = (row != nullptr && row->form == LARGE_FF_COMMON) ? DATA_MODE_COMMON : DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page_p;
    return row;
  }
  const unsigned char* image = row->from_image ? ImagePageFetch(e, page, info) : nullptr;
  if (row->from_image && image == nullptr) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return row;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_build_buf[d];
    if (image != nullptr)
      std::memcpy(buf, image, m_page_img_bytes);
    else
      std::memset(buf, 0xFF, m_page_img_bytes);
    for (int s = 0; s < 4; ++s) {
      unsigned char* dst = buf + SECTOR_BYTES * s;
      const SectorSrc& src = row->sectors[s];
      switch (src.src) {
        case SEC_FF: std::memset(dst, 0xFF, SECTOR_BYTES); break;
        case SEC_IMAGE: break;
        case SEC_KIND: std::memcpy(dst, m_page_img[src.kind][d] + SECTOR_BYTES * src.sector, SECTOR_BYTES); break;
        case SEC_HEADER:
          std::memcpy(dst, m_page_img[src.kind][d], 4);
          std::memset(dst + 4, 0xFF, SECTOR_BYTES - 4);
          break;
      }
    }
    for (int s = 0; s < 4; ++s) {
      unsigned char* dst = buf + LARGE_MAIN_BYTES + PIECE_BYTES * s;
      const PieceSrc& src = row->pieces[s];
      switch (src.src) {
        case PIECE_FF: std::memset(dst, 0xFF, PIECE_BYTES); break;
        case PIECE_IMAGE: break;
        case PIECE_KIND:
        case PIECE_ECC:
          std::memcpy(dst, m_page_img[src.kind][d] + m_mainarea_sz_bytes, PIECE_BYTES);
          if (src.src == PIECE_ECC) {
            EccGen3(m_page_img[src.ecc_kind][d] + SECTOR_BYTES * src.ecc_sector, true);
            std::memcpy(dst + 8, ecc_gen, 3);
          }
          break;
      }
    }
    data[d] = buf;
  }
  // Set last: fetching the image page set the common mode.
  mode = DATA_MODE_PER_DUT;
  return row;
}
