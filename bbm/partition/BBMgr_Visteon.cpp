// BBMgr_Visteon: the QMP walk over its own 256-partition columns with formatted keys.
#include "bbm/partition/BBMgr_Visteon.h"

// Runs the shared QMP code over 256 partitions by handing the base class pointers to this object's
// own columns.
BBM_REGISTER_SCHEME("BBM_Visteon", 265, "..\\BBMgr_Visteon", BBMgr_Visteon::Construct)

const QmpVariant BBMgr_Visteon::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_FORMATTED,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_Visteon: dtor\n",
};

BBMgr_Visteon::BBMgr_Visteon(BBM_CTOR_PARAMS) : QmpPartitionScheme(BBM_CTOR_ARGS, VARIANT) {
  // Each partition starts out unused and empty, so the columns hold defined values before any key
  // is read.
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_part_start[i] = PART_UNUSED;
    m_part_end[i] = PART_UNUSED;
    m_part_length[i] = 0;
    m_part_size[i] = 0;
    m_part_gap[i] = 0;
    for (auto& socket : m_part_bad_cnt) socket[i] = 0;
  }
  // The base keeps these pointers rather than copies. They are set in the body because the columns
  // do not exist yet while the base constructor runs.
  QmpPartitionTable parts;
  parts.count = PARTITIONS;
  parts.start = m_part_start;
  parts.end = m_part_end;
  parts.length = m_part_length;
  parts.size = m_part_size;
  parts.gap = m_part_gap;
  for (int d = 0; d < 4; ++d) parts.bad_cnt[d] = m_part_bad_cnt[d];
  PartitionTableSet(parts, PartitionKeyTable{});  // formatted keys: no key columns
}
