// MarvellMPF: the QMP walk with the "MMP" literal key table and a fixed 225-entry mark map.
#include "bbm/partition/BBMgr_MarvellMPF.h"

BBM_REGISTER_SCHEME("Marvell Multiple Partition style", 283, "..\\BBMgr_MarvellMPF", MarvellMPF::Construct)

namespace {
const char* const kStartKeys[16] = {QMP_PARTITION_KEY_TEXTS("MMP", "Start")};
const char* const kEndKeys[16] = {QMP_PARTITION_KEY_TEXTS("MMP", "End")};
const char* const kLengthKeys[16] = {QMP_PARTITION_KEY_TEXTS("MMP", "Length")};

constexpr std::uint16_t kMarksX8[] = {0, 90};
constexpr std::uint16_t kMarksX16[] = {0, 45};
// Room for entries 0 to 224: the end code in 224 on an 8-bit bus, in 112 on a 16-bit bus.
constexpr QmpFixedMarkMap kMap{225, kMarksX8, 2, 224, kMarksX16, 2, 112};
}  // namespace

const QmpVariant MarvellMPF::VARIANT{
    .file = FILE_NAME,
    .keys = {kStartKeys, kEndKeys, kLengthKeys, nullptr, nullptr, nullptr},
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FIXED,
    .fixed_map = &kMap,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "MarvellMPF: dtor\n",
};
