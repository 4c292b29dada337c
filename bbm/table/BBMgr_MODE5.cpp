// BBMgr_MODE5: the Techsonic table layout, signature "NAND002GMODE5".
#include "bbm/table/BBMgr_MODE5.h"

// Scheme 72 runs the same base code as Mode4; only kVariant differs, its two-byte count reaching
// 65,535 instead of 255.
BBM_REGISTER_SCHEME("Techsonic Mode5 style", 72, "..\\BBMgr_MODE5", BBMgr_MODE5::Construct)

const TechsonicVariant BBMgr_MODE5::kVariant{
    .file = BBMgr_MODE5::FILE_NAME,
    .signature = "NAND002GMODE5",
    .count_bytes = 2,
    .select_table_block = true,
    .dtor_line = "BBMgr_MODE5: dtor\n",
};
