// BBMgr_HumaxHDRMPF: the QMP walk with the literal key table and any page size.
#include "bbm/partition/BBMgr_HumaxHDRMPF.h"

BBM_REGISTER_SCHEME("Humax Multiple Partition style", 154, "..\\BBMgr_HumaxHDRMPF", BBMgr_HumaxHDRMPF::Construct)

const QmpVariant BBMgr_HumaxHDRMPF::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_HumaxHDRMPF: dtor\n",
};
