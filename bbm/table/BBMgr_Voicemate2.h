// BBMgr_Voicemate2: the Voicemate2 layout with three dynamic areas and a last skip area of 330
// blocks (A(g) = D - 1524 + 398g, E = D - 330).
//
//   logical 0 / 1-64          first good block / skip from 1, cut at 64
//   65 + 2r, 66 + 2r (r < 7)  window Wr of 2 good blocks (W0 from 65, Wr from W(r-1) + 2)
//   79, 80, 81                window T of 3 good blocks, from W6 + 2
//   82-192                    block 192
//   193-448, 449-512          skip from 193 cut at 448, skip from 449 cut at 512
//   513 .. A(0) - 1           skip from 513, cut at A(0) - 1
//   A(g) .. A(g) + 397        dynamic area g (g < 3)
//   E .. D - 1                skip from E (a socket with a bad block there fails at power-up)
//
// Management-block entries below 100: 0 first good block from 1; 1 block 65; 2 + 2r, 3 + 2r Wr
// and Wr + 2; 16 T; 17, 18 T + 3; 19 block 193; 20 first good from 193; 21 block 449; 22 first
// good from 449; 23 block 513; 24 E; 25 D. Address tables: those of the dynamic areas, and block
// 79 (ECC block 80) moved into block T + 2. Work space: 100 block images (areas at 0, 30, 60;
// blocks 79 and 80 at 90).
#pragma once

#include <cstdint>

#include "bbm/table/Voicemate2Scheme.h"

class BBMgr_Voicemate2 : public Voicemate2Scheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Voicemate2";
  static constexpr std::uint32_t DYN_AREAS = 3;

  explicit BBMgr_Voicemate2(BBM_CTOR_PARAMS);
  ~BBMgr_Voicemate2() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Voicemate2, p); }

  // The 24-bit code of `length` bytes (128: a management-block half; 4: an address word):
  // column x 65,536 + middle x 256 + low. Uses the file's working bytes (not reentrant).
  static std::uint32_t tools_calculate_ecc(const unsigned char* data, std::uint32_t length);
  // The column byte of the working bytes from their XOR byte.
  static void calculate_ecc_column();

 protected:
  std::uint32_t DynamicAreasGet() override { return DYN_AREAS; }
};
