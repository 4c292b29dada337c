// BBMgr_Visteon_UBI: the QMP walk over 256 partitions, with UBI partitions from
// "MTD1 Start block" on.
#include "bbm/filesystem/BBMgr_Visteon_UBI.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("BBM_Visteon_UBI", 276, "..\\BBMgr_Visteon_UBI", BBMgr_Visteon_UBI::Construct)

const QmpVariant BBMgr_Visteon_UBI::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_FORMATTED,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_QMP,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_Visteon_UBI: dtor\n",
    .end_check_greater = true,
    .walk_within_end = true,
};

BBMgr_Visteon_UBI::BBMgr_Visteon_UBI(BBM_CTOR_PARAMS)
    : QmpPartitionScheme(BBM_CTOR_ARGS, VARIANT),
      m_MTD1_StartBLK(NO_MTD_START),
      m_MTD2_StartBLK(NO_MTD_START),
      m_MTD3_StartBLK(NO_MTD_START),
      m_MTD4_StartBLK(NO_MTD_START) {
  const QmpPartitionTable parts =
      PartitionColumnsReset(m_part_start, m_part_end, m_part_length, m_part_size, m_part_gap, m_part_bad_cnt);
  PartitionTableSet(parts, PartitionKeyTable{});  // formatted keys: no key columns
}

void BBMgr_Visteon_UBI::Initialize() {
  QmpPartitionScheme::Initialize();
  static const char* const kKeys[4] = {"MTD1 Start block", "MTD2 Start block", "MTD3 Start block",
                                       "MTD4 Start block"};
  static const char* const kLines[4] = {"m_MTD1_StartBLK=%x\n", "m_MTD2_StartBLK=%x\n", "m_MTD3_StartBLK=%x\n",
                                        "m_MTD4_StartBLK=%x\n"};
  std::uint32_t* const members[4] = {&m_MTD1_StartBLK, &m_MTD2_StartBLK, &m_MTD3_StartBLK, &m_MTD4_StartBLK};
  for (int k = 0; k < 4; ++k) {
    std::uint32_t value = 0;
    if (m_api_p->SFValueGet(kKeys[k], &value) == 0) continue;
    *members[k] = value;
    char line[40];
    std::snprintf(line, sizeof line, kLines[k], static_cast<unsigned>(value));
    m_api_p->EvtLogWrite(line);
  }
}

void BBMgr_Visteon_UBI::PartitionChecks(int d, std::uint32_t i) {
  // A UBI partition's shortage only costs its last logical blocks, which the walk leaves out.
  if (m_part_start[i] < m_MTD1_StartBLK) ShortageCheck(d, i);
}

void BBMgr_Visteon_UBI::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                    unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_log2phys_p[d] != nullptr && m_log2phys_p[d][block] != NO_BLOCK) continue;
    mode = DATA_MODE_PER_DUT;
    data[d] = nullptr;
  }
}
