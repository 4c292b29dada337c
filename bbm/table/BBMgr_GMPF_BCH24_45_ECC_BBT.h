// BBMgr_GMPF_BCH24_45_ECC_BBT: "Generic MPF NFC BBT ECC" (304), the family core with the table
// signed at page byte 2059 (spare byte 11), "Bbt0"/"1tbB" and version 01 at 2063, and no page ECC
// (the target's BCH engine covers the page itself): the spare area stays FF outside the record.
// Byte pairs are swapped on a 16-bit bus only while host option 8 (16-bit data low byte first)
// answers 0.
#pragma once

#include "bbm/table/BBMgr_GMPF_MPC8313_ECC_BBT.h"
#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_GMPF_BCH24_45_ECC_BBT : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_BCH24_45_ECC_BBT";
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_GMPF_BCH24_45_ECC_BBT(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_BCH24_45_ECC_BBT, p); }

  // Kept with the class, not used by its page.
  static void Compute512_MPC8313(const unsigned char* page, unsigned char* ecc, int offset) {
    BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(page, ecc, offset);
  }
};
