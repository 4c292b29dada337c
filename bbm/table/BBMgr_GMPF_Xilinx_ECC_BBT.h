// BBMgr_GMPF_Xilinx_ECC_BBT: "Generic MPF NFC BBT ECC" (289), the family core's own member: the
// table page signed at page byte 2056 (spare byte 8) with "Bbt0"/"1tbB" 01 FF FF, byte pairs
// swapped on a 16-bit bus, and the Xilinx controller's 3-byte Hamming code of every 512-byte
// step at 2100 + 3k (spare bytes 52 to 63 on a 2,112-byte page). The signature record is
// covered by no ECC.
#pragma once

#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_GMPF_Xilinx_ECC_BBT : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_Xilinx_ECC_BBT";
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_GMPF_Xilinx_ECC_BBT(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_Xilinx_ECC_BBT, p); }

  // The Xilinx layout of the 3-byte Hamming code of the 512 bytes at page + offset, bit 7 first:
  //   ecc[0] = LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0
  //   ecc[1] = LP1 CP5 CP3 CP1 LP16 LP14 LP12 LP10
  //   ecc[2] = LP17 LP15 LP13 LP11 LP9 LP7 LP5 LP3
  // stored as shown when the 4,096 bits have odd parity, all three bytes inverted when even.
  static void Compute512_Xil(const unsigned char* page, unsigned char* ecc, int offset);
};
