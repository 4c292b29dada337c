// BBMgr_GMPF_Xilinx_ECC_BBT: the family core with the Xilinx page ECC.
#include "bbm/table/BBMgr_GMPF_Xilinx_ECC_BBT.h"

#include "bbm/ecc/HammingEcc.h"

BBM_REGISTER_SCHEME("Generic MPF NFC BBT ECC", 289, "..\\BBMgr_GMPF_Xilinx_ECC_BBT",
                    BBMgr_GMPF_Xilinx_ECC_BBT::Construct)

const GmpfBbtVariant BBMgr_GMPF_Xilinx_ECC_BBT::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_GMPF_Xilinx_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    .signature_offset = 2056,
    .signature_bytes = 7,
    .page_ecc = &BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil,
    .ecc_offset = 2100,
    .ecc_steps = 0,
    .swap = GmpfBbtVariant::SWAP_X16,
};

void BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(const unsigned char* page, unsigned char* ecc, int offset) {
  // Address bits 0..2 are the bit number (CP), 3..11 the byte index (LP).
  const HammingAddressParity a = HammingParities(page + offset, 512);
  auto lp_even = [&](int k) { return (a.clear >> (3 + k)) & 1u; };  // LP(2k)
  auto lp_odd = [&](int k) { return (a.set >> (3 + k)) & 1u; };     // LP(2k + 1)
  auto cp = [&](int m) { return (m & 1 ? a.set : a.clear) >> (m / 2) & 1u; };
  unsigned b0 = lp_even(4) << 7 | lp_even(3) << 6 | lp_even(2) << 5 | lp_even(1) << 4 | lp_even(0) << 3 |
                cp(4) << 2 | cp(2) << 1 | cp(0);
  unsigned b1 = lp_odd(0) << 7 | cp(5) << 6 | cp(3) << 5 | cp(1) << 4 | lp_even(8) << 3 | lp_even(7) << 2 |
                lp_even(6) << 1 | lp_even(5);
  unsigned b2 = 0;
  for (int k = 8; k >= 1; --k) b2 = b2 << 1 | lp_odd(k);  // LP17 in bit 7 down to LP3 in bit 0
  const bool odd_parity = ((a.set ^ a.clear) & 1u) != 0;  // the parity of all 4,096 bits
  const unsigned invert = odd_parity ? 0u : 0xFFu;
  ecc[0] = static_cast<unsigned char>(b0 ^ invert);
  ecc[1] = static_cast<unsigned char>(b1 ^ invert);
  ecc[2] = static_cast<unsigned char>(b2 ^ invert);
}
