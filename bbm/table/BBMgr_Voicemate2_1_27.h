// BBMgr_Voicemate2_1: the Voicemate2 layout with one dynamic area per language, the areas
// ending with the device (A(g) = D - 398 (n - g), n = "Voicemate2 - language cnt", 4 or 5).
//
//   logical 0 / 1-64          first good block / skip from 1, cut at 64
//   65                        X, the first good block from 65
//   64 + 2j, 65 + 2j (j 1-7)  window Pj of 2 good blocks (P1 from X + 1, Pj from P(j-1) + 2)
//   80-83, 84-87              windows Q1 (from P7 + 2) and Q2 (from Q1 + 4) of 4 good blocks
//   88-128                    block 128
//   129-384, 385-448          skip from 129 cut at 384, skip from 385 cut at 448
//   449 .. A(0) - 1           skip from 449, cut at A(0) - 1
//   A(g) .. A(g) + 397        dynamic area g (g < n)
//
// Management-block entries below 100: 0 first good block from 1; 1 block 65; 2 X; 1 + 2j,
// 2 + 2j Pj and Pj + 2; 17, 18 Q1 and Q1 + 4; 19 Q2; 20, 21 Q2 + 4; 22 block 129; 23 first good
// from 129; 24 block 385; 25 first good from 385; 26 block 449. Address tables: those of the
// dynamic areas, block 80 (ECC block 81) moved into Q1 + 2 and block 84 (ECC 85) into Q2 + 2.
// Work space: 20 + 30n block images (80, 81 at 0; 84, 85 at 10; areas from 20).
#pragma once

#include <cstdint>

#include "bbm/table/Voicemate2Scheme.h"

class BBMgr_Voicemate2_1 : public Voicemate2Scheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Voicemate2_1_27";
  static constexpr const char* m_spec_func_language_cnt = "Voicemate2 - language cnt";

  explicit BBMgr_Voicemate2_1(BBM_CTOR_PARAMS);
  ~BBMgr_Voicemate2_1() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Voicemate2_1, p); }

  // As BBMgr_Voicemate2's, on this file's own working bytes.
  static std::uint32_t tools_calculate_ecc(const unsigned char* data, std::uint32_t length);
  static void calculate_ecc_column();

  std::uint32_t m_language_cnt;

 protected:
  // The language count: required, 4 or 5 (553 otherwise).
  std::uint32_t DynamicAreasGet() override;
};
