// BBMgr_MPF_IECC: QMP partitions with the on-chip ECC boundary, its checks, identity mapping
// outside the partitions and the partition report.
#include "bbm/partition/BBMgr_MPF_IECC.h"

#include <cstdio>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER_SCHEME("MPF IECC", 257, "..\\BBMgr_MPF_IECC", BBMgr_MPF_IECC::Construct)

const QmpVariant BBMgr_MPF_IECC::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,  // not used: the scheme selects its data blocks itself
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,  // built here, 64 entries
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
    .dtor_line = nullptr,
};

void BBMgr_MPF_IECC::Initialize() {
  std::uint32_t v = 0;
  m_debug_level = 1;
  if (m_api_p->SFValueGet(m_spec_func_debug, &v)) m_debug_level = v;
  m_iecc_start_block = 0;
  if (m_api_p->SFValueGet(m_spec_func_iecc_start, &v)) m_iecc_start_block = v;
  char line[100];
  std::snprintf(line, sizeof line, "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__,
                __TIME__, static_cast<int>(m_iecc_start_block), static_cast<int>(m_debug_level));
  m_api_p->EvtLogWrite(line);

  BadBlockMgr::Initialize();
  PartitionsRead();
  m_used_partitions = 0;
  for (std::uint32_t i = 0; i < PARTITIONS; ++i)
    if (m_part_start[i] != PART_UNUSED) m_used_partitions = static_cast<std::int32_t>(i + 1);
  SelectionSet();
  BlockTablesAlloc();
  MarkMapBuild64();
}

// Each partition's keys, then its checks, in partition order. Together the checks leave only
// partitions used from partition 1 on, ascending and apart, each one's data within its range.
void BBMgr_MPF_IECC::PartitionsRead() {
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_spec_func_part_length[i] = kQmpLengthKeys[i];
    m_spec_func_part_start[i] = kQmpStartKeys[i];
    m_spec_func_part_end[i] = kQmpEndKeys[i];
  }
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    SFValueGetPrivate(m_spec_func_part_start[i], &m_part_start[i], __LINE__, FILE_NAME);
    SFValueGetPrivate(m_spec_func_part_end[i], &m_part_end[i], __LINE__, FILE_NAME);
    SFValueGetPrivate(m_spec_func_part_length[i], &m_part_length[i], __LINE__, FILE_NAME);
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] == PART_UNUSED) continue;
    const char* msg = nullptr;
    if (m_part_end[i] >= m_dev_blocks)
      msg = "Partition End Address exceeds device size.";
    else if (m_part_end[i] < m_part_start[i])
      msg = "Partition Start address exceeds end address.";
    else if (m_part_size[i] < m_part_length[i])
      msg = "Partition length exceeds partition size.";
    else if (i > 0 && m_part_start[i] <= m_part_end[i - 1])
      msg = "Partition overlap.";
    if (msg != nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, msg);
      return;
    }
  }
}

// Every block out of the program selection, then exactly the data blocks in.
void BBMgr_MPF_IECC::SelectionSet() {
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  for (std::int32_t i = 0; i < m_used_partitions; ++i) {
    // A used partition whose End is 0xFFFFFFFF escaped the checks: its data is held to the
    // device here and refused by the mapping's assertion at power-up.
    const std::uint64_t first = m_part_start[i];
    std::uint64_t last = first + m_part_length[i];
    if (last > m_dev_blocks) last = m_dev_blocks;
    for (std::uint64_t b = first; b < last; ++b) m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), 1);
  }
  m_api_p->BlockSelectApply();
}

void BBMgr_MPF_IECC::MarkMapBuild64() {
  using Map = SpecialBBmarkMap;
  if (m_bbmark_map_p != nullptr) return;  // built once for the life of the scheme
  unsigned short* map = Map::Alloc(*this, MAP_ENTRIES, Map::NO_BUFFER_NO_MAP, FILE_NAME, __LINE__);
  if (map == nullptr) return;  // no map: HasSpecialBBmark answers false
  m_bbmark_map_p = map;
  std::uint32_t valid = 0, offset = 0, masks = 0;
  if (!m_api_p->SFValueGet(Map::m_spec_func_BB_mark_valid, &valid)) valid = 0;
  if (!m_api_p->SFValueGet(Map::m_spec_func_BB_marker_offset, &offset)) offset = 0;
  if (!m_api_p->SFValueGet(Map::m_spec_func_BB_mark_masks, &masks)) masks = 0;
  // The offset indexes the 64 entries: one at or past the end code is refused.
  if (valid != 0) Map::OffsetCheck(*this, offset, MAP_ENTRIES, Map::m_spec_func_BB_marker_offset, FILE_NAME, __LINE__);
  switch (m_dev_word_size) {
    case 1:
      map[m_page_size == 512 ? 5 : 0] = Map::BBMARK_LOW_AND;
      if (valid != 0) map[offset] = Map::BBMARK_LOW_AND;
      break;
    case 2: {
      const bool small_page = m_page_size == 256;
      map[0] = Map::BBMARK_WORD_AND;
      if (small_page) map[5] = Map::BBMARK_WORD_AND;
      if (valid == 0) break;
      map[offset] = Map::BBMARK_WORD_AND;
      if (masks == 1 || masks == 2) {
        const unsigned short code = masks == 1 ? Map::BBMARK_LOW_AND : Map::BBMARK_HIGH_AND;
        map[offset] = code;
        map[0] = code;
        if (small_page) map[5] = code;
      }
      break;
    }
    default:
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "device data width specified nither 16 nor 8!?");
      return;
  }
}

void BBMgr_MPF_IECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t physical[4]) {
  if (logical > m_dev_blocks - 1) {
    ErrorRaise(ERR_CONFIG, __LINE__, FILE_NAME, "Wrong Block # Passed In");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = m_log2phys_p[d] != nullptr ? m_log2phys_p[d][logical] : NO_BLOCK;
}

bool BBMgr_MPF_IECC::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index > 3) return false;
  page = 0;
  block = static_cast<int>(m_dev_blocks) - 4 + index;
  return true;
}

int BBMgr_MPF_IECC::QueryExpOnChipECCState(int block) {
  return static_cast<std::uint32_t>(block) < m_iecc_start_block ? 0 : 15;
}

void BBMgr_MPF_IECC::MapBlocks() {
  QmpPartitionScheme::MapBlocks();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    std::uint32_t* table = m_log2phys_p[d];
    if (table == nullptr) continue;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) {
      bool inside = false;
      for (std::int32_t i = 0; i < m_used_partitions && !inside; ++i)
        inside = m_part_start[i] <= b && b <= m_part_end[i];
      if (!inside) table[b] = b;
    }
  }
}

bool BBMgr_MPF_IECC::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (stop) return stop;
  MapBlocks();
  const unsigned active = LM_Phapi::ActiveDUTMaskGet();
  for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) {
    if ((active >> d & 1) == 0) continue;
    for (std::int32_t k = 0; k < m_used_partitions; ++k) PrintPartitionTable(d, k);
  }
  for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) PrintMappedBlocks(d);
  return stop;
}

void BBMgr_MPF_IECC::PrintPartitionTable(int socket, int partition) {
  if (socket < 0 || socket >= MAX_SOCKET_NUM || partition < 0 || partition >= static_cast<int>(PARTITIONS)) return;
  if (partition == 0) m_api_p->EvtLogWrite("Skt P StartB EndB Size BB");
  if (m_part_start[partition] == PART_UNUSED) return;
  char line[100];
  std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", 4 - socket, partition,
                static_cast<int>(m_part_start[partition]), static_cast<int>(m_part_end[partition]),
                static_cast<int>(m_part_length[partition]), static_cast<int>(m_part_bad_cnt[socket][partition]));
  m_api_p->EvtLogWrite(line);
}

void BBMgr_MPF_IECC::PrintMappedBlocks(int socket) {
  if (socket < 0 || socket >= MAX_SOCKET_NUM || m_bb_table_p[socket] == nullptr) return;
  const std::uint32_t listed = m_bb_listed[socket] < m_bb_table_entries ? m_bb_listed[socket] : m_bb_table_entries;
  char line[100];
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t bad = m_bb_table_p[socket][k].bad_blk_num;
    const std::uint32_t to =
        m_log2phys_p[socket] != nullptr && bad < m_dev_blocks ? m_log2phys_p[socket][bad] : NO_BLOCK;
    std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> %d", 4 - socket, static_cast<int>(bad),
                  static_cast<int>(to));
    m_api_p->EvtLogWrite(line);
  }
}
