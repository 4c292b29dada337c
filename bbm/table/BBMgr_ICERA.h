// BBMgr_ICERA: the ICERA layout with a 16-bit code per 528-byte fragment of the table pages.
//
// Fragment f covers page bytes 528 f .. 528 f + 527 (the last one the end of the main area and
// the whole spare area); its code stands least significant byte first at spare 8 + 16 f and
// reads 00 00 while it is computed, so the last fragment's code covers the others'.
// Code of d[0..n-1]: X = XOR of the offsets j whose byte d[j] has odd parity, P = XOR of all
// bytes (bits P0..P7); code = X << 4 | c3 c2 c1 c0 with
//   c0 = P0^P1^P5^P6^P7, c1 = P1^P3^P4^P7, c2 = P0^P1^P2^P4^P6, c3 = P0^P2^P3^P5.
#pragma once

#include <cstdint>

#include "bbm/table/IceraScheme.h"

class BBMgr_ICERA : public IceraScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_ICERA";

  explicit BBMgr_ICERA(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_ICERA, p); }

  // The 16-bit code of `length` bytes (528 for a fragment).
  static std::uint16_t mphalnand_ECCCalculate(const unsigned char* data, std::uint32_t length);

 protected:
  void PageCodeAdd(unsigned char* page) override;
  bool PageCodeCheck(int index, int s, unsigned char* page) override;
};
