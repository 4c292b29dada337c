// "H4XX UBIFS Style": templates at 2,112-byte steps of the header block, the blank-block rule.
#include "bbm/filesystem/BBMgr_H4XX_UBIFS.h"

BBM_REGISTER_SCHEME("H4XX UBIFS Style", 260, "..\\BBMgr_H4XX_UBIFS", BBMgr_H4XX_UBIFS::Construct)

const UbiImageVariant BBMgr_H4XX_UBIFS::VARIANT{
    .file = FILE_NAME,
    .class_name = "BBMgr_H4XX_UBIFS",
    .templates = UbiImageVariant::TEMPLATE_IMAGE_2112_STEP,
    .pad_rule = UbiImageVariant::PAD_BELOW_LAST,
    .blank_block_rule = true,
    .hdr_deselect_blocks = 1,
    .reselect_zero_block = false,
    .deselect_tail = true,
    .fixed_2112_geometry = false,
};
