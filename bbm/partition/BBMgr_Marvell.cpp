// BBMgr_Marvell: the QMP walk with the literal key table, no tail deselection and no
// BlockSelectApply, any page size, and a fixed 9-entry mark map.
#include "bbm/partition/BBMgr_Marvell.h"

BBM_REGISTER_SCHEME("Marvell File System", 105, "..\\BBMgr_Marvell", BBMgr_Marvell::Construct)

namespace {
constexpr std::uint16_t kMarks[] = {0, 5};
// Spare positions 0 and 5, the end code in entry 6, on either bus width.
constexpr QmpFixedMarkMap kMap{9, kMarks, 2, 6, kMarks, 2, 6};
}  // namespace

const QmpVariant BBMgr_Marvell::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_NO_TAIL,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FIXED,
    .fixed_map = &kMap,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
    .dtor_line = "BBMgr_Marvell: dtor\n",
};
