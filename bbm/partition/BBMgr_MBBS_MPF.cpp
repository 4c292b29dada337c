// BBMgr_MBBS_MPF: partitions in three zones, each with its own bad-block rule: in place, good
// pairs, skip.
#include "bbm/partition/BBMgr_MBBS_MPF.h"

#include <cinttypes>
#include <cstdio>

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("Multi bad block scheme multi partition style", 243, "..\\BBMgr_MBBS_MPF",
                    BBMgr_MBBS_MPF::Construct)

const QmpVariant BBMgr_MBBS_MPF::VARIANT{
    .file = FILE_NAME,
    .keys = {},
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_MBBS_MPF: dtor\n",
};

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF() {
  for (auto& flags : m_bad_flag_p) {
    if (flags != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(flags);
    flags = nullptr;
  }
}

void BBMgr_MBBS_MPF::Initialize() {
  BadBlockMgr::Initialize();
  PartitionKeysReadMbbs();
  for (std::uint32_t j = 0; j < 2; ++j) {
    char key[48];
    std::snprintf(key, sizeof key, "ALG_MBBS: BBS %d partition", static_cast<int>(j));
    m_bbs_split[j] = 0;
    m_api_p->SFValueGet(key, &m_bbs_split[j]);
  }
  ZoneBoundsCheck();
  ProgramSelectionSet();
  BlockTablesAlloc();
  for (auto& flags : m_bad_flag_p) {
    if (flags != nullptr) continue;
    flags = static_cast<unsigned char*>(m_api_p->HostBufGet(m_dev_blocks));
    if (flags == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
      return;
    }
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) flags[b] = 0;
  }
  MarkMapBuild();
}

void BBMgr_MBBS_MPF::PartitionKeysReadMbbs() {
  for (std::uint32_t k = 0; k < PARTITIONS; ++k) {
    char key[48];
    std::uint32_t start = 0, length = 0, size = 0;
    std::snprintf(key, sizeof key, "ALG_MBBS: Partition %d Start", static_cast<int>(k));
    bool used = m_api_p->SFValueGet(key, &start) != 0;
    if (used) {
      std::snprintf(key, sizeof key, "ALG_MBBS: Partition %d Length", static_cast<int>(k));
      used = m_api_p->SFValueGet(key, &length) != 0;
    }
    if (used) {
      std::snprintf(key, sizeof key, "ALG_MBBS: Partition %d Size", static_cast<int>(k));
      used = m_api_p->SFValueGet(key, &size) != 0;
    }
    if (!used) {
      m_part_start[k] = m_part_end[k] = m_part_length[k] = m_part_size[k] = PART_UNUSED;
      continue;
    }
    if (length > size) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Partition size too small for data.");
      return;
    }
    // 32-bit sums, as the layout was defined: an unused partition before a used one (its Start
    // and Size 0xFFFFFFFF) counts as an overlap too. Partition 1 is not compared with 0.
    if (k >= 2 && m_part_start[k - 1] + m_part_size[k - 1] > start) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Partition overlap.");
      return;
    }
    m_part_start[k] = start;
    m_part_length[k] = length;
    m_part_size[k] = size;
    m_part_end[k] = start + size - 1;
  }
}

// Zones 1 and 2 index their tables by the partition's blocks: a used partition there must end
// on the device, and a zone-2 partition of odd size pairs its last block with End + 1, which
// must be a block of the device too. Zone 3 keeps its assertion at mapping.
void BBMgr_MBBS_MPF::ZoneBoundsCheck() {
  const std::uint64_t s0 = m_bbs_split[0];
  const std::uint64_t s1 = m_bbs_split[1];
  for (std::uint32_t k = 0; k < PARTITIONS; ++k) {
    if (m_part_start[k] == PART_UNUSED) continue;
    const bool zone1 = k <= s0;
    const bool zone2 = k >= s0 + 1 && k <= s1;
    if (!zone1 && !zone2) continue;
    const std::uint32_t start = m_part_start[k];
    const std::uint32_t end = m_part_end[k];
    if (end < start) continue;  // no block is mapped: reported short at power-up
    if (end >= m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition %" PRIu32 " [%" PRIu32 ", %" PRIu32 "] ends beyond the device's %" PRIu32 " blocks.", k,
                  start, end, m_dev_blocks);
      return;
    }
    if (zone2 && (m_part_size[k] & 1u) != 0 && std::uint64_t{end} + 1 >= m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition %" PRIu32 " [%" PRIu32 ", %" PRIu32 "] goes in pairs with an odd size %" PRIu32
                  " and ends on the device's last block.",
                  k, start, end, m_part_size[k]);
      return;
    }
  }
}

void BBMgr_MBBS_MPF::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  DefaultPageDataGet(block, page, mode, data, info);
  if (block >= m_dev_blocks) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_log2phys_p[d] != nullptr && m_log2phys_p[d][block] != NO_BLOCK) continue;
    mode = DATA_MODE_PER_DUT;
    data[d] = nullptr;
  }
}

void BBMgr_MBBS_MPF::ShortageReport(int d, std::uint32_t k) {
  char msg[96];
  std::snprintf(msg, sizeof msg, Variant().not_enough_fmt, static_cast<int>(k),
                static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
  m_api_p->EvtLogWrite(msg);
  m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
}

void BBMgr_MBBS_MPF::MapSocket(int d) {
  std::uint32_t* table = m_log2phys_p[d];
  unsigned char* flags = m_bad_flag_p[d];
  if (table == nullptr || flags == nullptr) return;
  SocketTableClear(d);
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) flags[b] = 0;
  const std::uint32_t listed = ListedCount(d);
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = m_bb_table_p[d][k].bad_blk_num;
    if (b < m_dev_blocks) flags[b] = 1;
  }
  const std::uint32_t s0 = m_bbs_split[0];
  const std::uint32_t s1 = m_bbs_split[1];
  MapBlocks_Branch1(d, 0, s0);
  if (std::uint64_t{s0} + 1 <= 15) MapBlocks_Branch2(d, s0 + 1, s1);
  if (std::uint64_t{s1} + 1 <= 15) MapBlocks_Branch3(d, s1 + 1, 15);
}

void BBMgr_MBBS_MPF::MapBlocks_Branch1(int socket, std::uint32_t first, std::uint32_t last) {
  std::uint32_t* table = m_log2phys_p[socket];
  const unsigned char* flags = m_bad_flag_p[socket];
  for (std::uint32_t k = first; k <= ZoneLast(last) && k >= first; ++k) {
    if (m_part_start[k] == PART_UNUSED) continue;
    const std::uint32_t start = m_part_start[k];
    const std::uint32_t end = m_part_end[k];
    if (end < start) {
      ShortageReport(socket, k);
      return;
    }
    if (end >= m_dev_blocks) return;  // refused at Initialize
    bool any_good = false;
    for (std::uint32_t b = start; b <= end; ++b) {
      table[b] = flags[b] == 0 ? b : NO_BLOCK;
      any_good = any_good || flags[b] == 0;
    }
    if (!any_good) {
      ShortageReport(socket, k);
      return;
    }
  }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch2(int socket, std::uint32_t first, std::uint32_t last) {
  std::uint32_t* table = m_log2phys_p[socket];
  const unsigned char* flags = m_bad_flag_p[socket];
  for (std::uint32_t k = first; k <= ZoneLast(last) && k >= first; ++k) {
    if (m_part_start[k] == PART_UNUSED) continue;
    const std::uint32_t start = m_part_start[k];
    const std::uint32_t end = m_part_end[k];
    if (end < start) {
      ShortageReport(socket, k);
      return;
    }
    if (end >= m_dev_blocks || (((end - start) & 1u) == 0 && end + 1 >= m_dev_blocks)) return;  // refused at Initialize
    bool any_good = false;
    for (std::uint32_t b = start; b <= end; b += 2) {
      table[b] = table[b + 1] = NO_BLOCK;
      if (flags[b] == 0 && flags[b + 1] == 0) {
        table[b] = b;
        table[b + 1] = b + 1;
        any_good = true;
      }
    }
    if (!any_good) {
      ShortageReport(socket, k);
      return;
    }
  }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch3(int socket, std::uint32_t first, std::uint32_t last) {
  (void)last;  // zone 3 runs to the last partition
  for (std::uint32_t k = first; k < PARTITIONS; ++k) PartitionWalk(socket, k);
}
