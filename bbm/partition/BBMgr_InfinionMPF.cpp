// BBMgr_InfinionMPF: the QMP walk with formatted "IMP" keys and a fixed 55-entry mark map.
#include "bbm/partition/BBMgr_InfinionMPF.h"

BBM_REGISTER_SCHEME("Infinion Multiple Partitions style", 136, "..\\BBMgr_InfinionMPF", BBMgr_InfinionMPF::Construct)

namespace {
constexpr std::uint16_t kMarksX8[] = {0, 52, 53};
constexpr std::uint16_t kMarksX16[] = {0, 26, 27};
constexpr QmpFixedMarkMap kMap{55, kMarksX8, 3, 54, kMarksX16, 3, 28};
}  // namespace

const QmpVariant BBMgr_InfinionMPF::VARIANT{
    .file = FILE_NAME,
    .keys = {nullptr, nullptr, nullptr, "IMP Partition %d Start", "IMP Partition %d End", "IMP Partition %d Length"},
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FIXED,
    .fixed_map = &kMap,
    .special_mark = QmpVariant::SPECIAL_MARK_MAIN_ABOVE_512,
    .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
    .dtor_line = "BBMgr_InfinionMPF: dtor\n",
};
