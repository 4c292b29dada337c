// BBMgr_Skip_MixedECC: the QMP walk with the on-chip ECC boundary at partition 2.
#include "bbm/partition/BBMgr_Skip_MixedECC.h"

BBM_REGISTER_SCHEME("Skip with mixed ECC", 259, "..\\BBMgr_Skip_MixedECC", BBMgr_Skip_MixedECC::Construct)

const QmpVariant BBMgr_Skip_MixedECC::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,
    .special_mark = QmpVariant::SPECIAL_MARK_NO,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_Skip_MixedECC: dtor\n",
};

int BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int block) {
  // The block compared as unsigned: with partition 2 unused (Start 0xFFFFFFFF) no block of
  // the device reaches the boundary.
  return static_cast<std::uint32_t>(block) >= m_part_start[1] ? 15 : 0;
}
