// BBMgr_Skip_With_3ByteSAMECC: the QMP walk with formatted keys, no page-size check and the
// mark map from the keys, one entry per spare byte whatever the page size.
#include "bbm/partition/BBMgr_Skip_With_3ByteSAMECC.h"

BBM_REGISTER_SCHEME("Skip With 3ByteSAMECC", 295, "..\\BBMgr_Skip_With_3ByteSAMECC",
                    BBMgr_Skip_With_3ByteSAMECC::Construct)

const QmpVariant BBMgr_Skip_With_3ByteSAMECC::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_FORMATTED,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_Skip_With_3ByteSAMECC: dtor\n",
};
