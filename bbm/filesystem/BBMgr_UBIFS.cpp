// "UBIFS Multiple Partition Style": templates from the header block, padding cut at the image's
// end continued in block 0.
#include "bbm/filesystem/BBMgr_UBIFS.h"

BBM_REGISTER_SCHEME("UBIFS Multiple Partition Style", 282, "..\\BBMgr_UBIFS", BBMgr_UBIFSMPF::Construct)

const UbiImageVariant BBMgr_UBIFSMPF::VARIANT{
    .file = FILE_NAME,
    .class_name = "BBMgr_UBIFSMPF",
    .templates = UbiImageVariant::TEMPLATE_IMAGE_PAGE_STEP,
    .pad_rule = UbiImageVariant::PAD_IN_BLOCK0,
    .blank_block_rule = false,
    .hdr_deselect_blocks = 1,
    .reselect_zero_block = false,
    .deselect_tail = true,
    .fixed_2112_geometry = false,
};
