// BBMgr_GMPF_BCH24_45_ECC_BBT: the family core without page ECC.
#include "bbm/table/BBMgr_GMPF_BCH24_45_ECC_BBT.h"

// Registers scheme 304 and hands the family core one constant record; page_ecc is null, so the
// record gives the core no code routine for the table page.
BBM_REGISTER_SCHEME("Generic MPF NFC BBT ECC", 304, "..\\BBMgr_GMPF_BCH24_45_ECC_BBT",
                    BBMgr_GMPF_BCH24_45_ECC_BBT::Construct)

const GmpfBbtVariant BBMgr_GMPF_BCH24_45_ECC_BBT::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_GMPF_BCH24_45_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    .signature_offset = 2059,
    .signature_bytes = 5,
    .page_ecc = nullptr,
    .swap = GmpfBbtVariant::SWAP_X16_HOST_ORDER,
};
