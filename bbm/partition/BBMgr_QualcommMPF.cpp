// BBMgr_QualcommMPF: the QMP partition walk with its literal key table, every deselection
// followed by BlockSelectApply, main areas of 512 to 8,192 bytes and the mark map from the keys.
#include "bbm/partition/BBMgr_QualcommMPF.h"

BBM_REGISTER_SCHEME("Qualcomm Multiple Partition style", 26, "..\\BBMgr_QualcommMPF", BBMgr_QualcommMPF::Construct)

const QmpVariant BBMgr_QualcommMPF::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_QMP,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_QualcommMPF: dtor\n",
};
