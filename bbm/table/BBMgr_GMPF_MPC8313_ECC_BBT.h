// BBMgr_GMPF_MPC8313_ECC_BBT: "Generic MPF NFC BBT ECC" (291), the family core in the 512 + 16
// byte layout of the MPC8313 controller: "Bbt0"/"1tbB" at page bytes 523 to 526, version 01 at
// 527, and the inverted SmartMedia-order Hamming code of the first 512 bytes at 518 to 520. On
// pages of several 512-byte steps only step 0 carries a code, so that the signature record stands
// (further steps' codes would fall on and after it).
#pragma once

#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_GMPF_MPC8313_ECC_BBT : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_MPC8313_ECC_BBT";
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_GMPF_MPC8313_ECC_BBT(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_MPC8313_ECC_BBT, p); }

  // EccGen_S of the 512 bytes at page + offset: LP7..LP0, LP15..LP8, CP5..CP0 LP17 LP16, inverted.
  static void Compute512_MPC8313(const unsigned char* page, unsigned char* ecc, int offset);
};
