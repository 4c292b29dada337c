// BBMgr_Skip_BCH4: the QMP walk with the literal key table and nothing after the block tables.
#include "bbm/partition/BBMgr_Skip_BCH4.h"

BBM_REGISTER_SCHEME("Skip BCH4", 311, "..\\BBMgr_Skip_BCH4", BBMgr_Skip_BCH4::Construct)

const QmpVariant BBMgr_Skip_BCH4::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,
    .special_mark = QmpVariant::SPECIAL_MARK_NO,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = "BBMgr_Skip_BCH4: dtor\n",
};
