// BBMgr_GMPF_MPC8313_ECC_BBT: the family core with the MPC8313 page layout and ECC.
#include "bbm/table/BBMgr_GMPF_MPC8313_ECC_BBT.h"

#include "bbm/ecc/HammingEcc.h"

// Registers scheme 291 and hands the family core a record that names Compute512_MPC8313 as its
// page code routine.
BBM_REGISTER_SCHEME("Generic MPF NFC BBT ECC", 291, "..\\BBMgr_GMPF_MPC8313_ECC_BBT",
                    BBMgr_GMPF_MPC8313_ECC_BBT::Construct)

const GmpfBbtVariant BBMgr_GMPF_MPC8313_ECC_BBT::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_GMPF_MPC8313_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    .signature_offset = 523,
    .signature_bytes = 5,
    .page_ecc = &BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313,
    .ecc_offset = 518,
    .ecc_steps = 1,
    .swap = GmpfBbtVariant::SWAP_X16,
};

// offset picks the 512-byte step to encode; the three code bytes, placed from 518, end before the
// signature at 523.
void BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(const unsigned char* page, unsigned char* ecc, int offset) {
  EccGen_S(page + offset, ecc);
}
