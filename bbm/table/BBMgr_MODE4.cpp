// BBMgr_MODE4: the Techsonic table layout, signature "NAND128MMODE4".
#include "bbm/table/BBMgr_MODE4.h"

// Scheme 53 has no logic of its own: Construct passes kVariant below to TechsonicModeTable, and
// the one-byte count tops out at 255.
BBM_REGISTER_SCHEME("Techsonic Mode4 style", 53, "..\\BBMgr_MODE4", BBMgr_MODE4::Construct)

const TechsonicVariant BBMgr_MODE4::kVariant{
    .file = BBMgr_MODE4::FILE_NAME,
    .signature = "NAND128MMODE4",
    .count_bytes = 1,
    .select_table_block = false,
    .dtor_line = "BBMgr_MODE4: dtor\n",
};
