// BBMgr_Skip_MPF_OMAP: the QMP walk with the literal key table, any page size, the map's size
// chosen by the main area.
#include "bbm/partition/BBMgr_Skip_MPF_OMAP.h"

BBM_REGISTER_SCHEME("Qualcomm Multiple Partition style", 217, "..\\BBMgr_Skip_MPF_OMAP", BBMgr_Skip_MPF_OMAP::Construct)

namespace {
constexpr QmpKeyMapSize kMapSizes[] = {{512, 16}, {2048, 64}, {4096, 224}};
}  // namespace

const QmpVariant BBMgr_Skip_MPF_OMAP::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_Skip_MPF_OMAP: dtor\n",
    .key_map_sizes = kMapSizes,
    .num_key_map_sizes = 3,
};
