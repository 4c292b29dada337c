// BBMgr_PhoenixSkipType: the boot and file-system partitions, bad blocks skipped in each.
#include "bbm/partition/BBMgr_PhoenixSkipType.h"

#include <cinttypes>
#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Mixed style Multiple Partition", 203, "..\\BBMgr_PhoenixSkipType",
                    BBMgr_PhoenixSkipType::Construct)

BBMgr_PhoenixSkipType::BBMgr_PhoenixSkipType(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {
  ose::dbgprintf("BBMgr_PhoenixSkipType: construct\n");
}

BBMgr_PhoenixSkipType::~BBMgr_PhoenixSkipType() {
  ose::dbgprintf("BBMgr_PhoenixSkipType: dtor\n");
  for (auto& map : m_log2phys_p) {
    if (map != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(map);
    map = nullptr;
  }
}

void BBMgr_PhoenixSkipType::Initialize() {
  ose::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  m_part_start[0] = 0;
  m_part_end[0] = FS_START - 1;
  m_part_length[0] = BOOT_DATA_BLOCKS;
  m_part_spare[0] = FS_START - BOOT_DATA_BLOCKS;
  m_part_start[1] = FS_START;
  m_part_end[1] = m_dev_blocks - 1;

  // The file-system data must fit the device after the boot partition.
  std::uint32_t length = 0;
  SFValueGetPrivate(m_spec_func_fs_length, &length, __LINE__, FILE_NAME);
  const std::uint32_t room = m_dev_blocks > FS_START ? m_dev_blocks - FS_START : 0;
  if (length > room) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Invalid setting for \"%s\": %" PRIu32 " (the file-system partition holds at most %" PRIu32 " blocks)",
                m_spec_func_fs_length, length, room);
    return;
  }
  m_part_length[1] = length;
  m_part_spare[1] = room - length < 20 ? room - length : m_blk_bad_max;

  const std::uint32_t data_blocks = BOOT_DATA_BLOCKS + length;
  for (std::uint32_t b = 0; b < data_blocks; ++b) m_api_p->BlockSelectSet(1, b, 1);
  for (std::uint32_t b = data_blocks; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();

  for (auto& map : m_log2phys_p) {
    if (map != nullptr) continue;
    map = static_cast<std::uint32_t*>(m_api_p->HostBufGet(4 * m_dev_blocks));
    if (map == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
      return;
    }
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = NO_BLOCK;
  }
  if (m_dev_word_size == 2)
    m_api_p->EvtLogWrite(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
        "16bit mode.\n");
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_log2phys_p[s] != nullptr ? m_log2phys_p[s][logical] : NO_BLOCK;
}

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapSocket(s);
  return false;
}

void BBMgr_PhoenixSkipType::MapSocket(int s) {
  std::uint32_t* map = m_log2phys_p[s];
  if (map == nullptr) return;
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = NO_BLOCK;
  const BadBlkTable* list = m_bb_table_p[s];
  std::uint32_t listed = list != nullptr ? m_bb_listed[s] : 0;
  if (listed > m_bb_table_entries) listed = m_bb_table_entries;

  // Logical blocks of each walk: the boot walk 0 to 7 (its blocks 4 to 7 are then overwritten by
  // the file-system walk), the file-system walk 4 to the device's last block.
  const std::uint32_t first_logical[2] = {0, BOOT_DATA_BLOCKS};
  for (int j = 0; j < 2; ++j) {
    const std::uint32_t start = m_part_start[j];
    const std::uint32_t end = m_part_end[j];
    const std::uint32_t bad = ListedBadBlocksIn(s, start, end);
    m_part_bad_cnt[s][j] = bad;
    if (bad > m_part_spare[j]) {
      char msg[64];
      std::snprintf(msg, sizeof msg, "Not enough blocks in partition %d on skt %d \n", j,
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
    }
    if (end >= m_dev_blocks) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, FILE_NAME, "assert failed: endPart < m_dev_blocks");
      continue;
    }
    if (static_cast<std::int32_t>(first_logical[j]) < 0) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, FILE_NAME, "assert failed: logBlock >= 0");
      continue;
    }
    std::uint32_t k = 0;
    std::uint32_t phys = start;
    for (std::uint32_t logical = first_logical[j]; logical <= end; ++logical) {
      while (k < listed && list[k].bad_blk_num < start) ++k;
      while (k < listed && list[k].bad_blk_num == phys) ++phys, ++k;
      // A block the walk pushes past the device does not exist on this socket.
      map[logical] = phys < m_dev_blocks ? phys : NO_BLOCK;
      ++phys;
    }
  }
}
