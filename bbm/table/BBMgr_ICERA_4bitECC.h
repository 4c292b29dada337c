// BBMgr_ICERA_4bitECC: the ICERA layout with a 4-bit-correcting BCH code per fragment of the
// table pages.
//
// Code: binary BCH over GF(2^13), 52 parity bits, generator
//   g(x) = x^52 + x^34 + x^33 + x^28 + x^27 + x^25 + x^24 + x^20 + x^19 + x^16 + x^15 + x^14
//          + x^13 + x^9 + x^7 + x^6 + x^5 + x^3 + 1,
// at most 8,139 message bits. The message is the fragment's bytes in page order, each from bit 0
// to bit 7; the first bit is the highest power. The parity R (bit k the coefficient of
// x^(51 - k)) stands at spare 8 + 16 f as a 64-bit value least significant byte first (byte 6
// bits 4..7 and byte 7 zero).
// Fragment f covers page bytes 528 f .. 528 f + 527; the last one stops 8 bytes short, before
// its own parity, and covers the parities of the others (computed first).
#pragma once

#include <cstdint>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/table/IceraScheme.h"

class BBMgr_ICERA_4bitECC : public IceraScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_ICERA_4bitECC";
  static constexpr int PARITY_BITS = 52;
  static constexpr std::uint32_t MESSAGE_BITS_MAX = 8139;  // 8,191 - 52
  static constexpr std::uint32_t PARITY_FIELD_BYTES = 8;

  explicit BBMgr_ICERA_4bitECC(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_ICERA_4bitECC, p); }

  // The code, built from its generator on first use.
  static const BinaryBch& Code();
  // Parity of `length` bytes in whole 32-bit words (a last partial word padded with zero
  // bytes), cut at the code's 8,139 message bits: R bits 0..31 in parity[0], 32..51 in
  // parity[1].
  static void CalculateParity(const unsigned char* data, std::uint32_t length, std::uint32_t parity[2]);
  // Stores the parities of every fragment of a page image (in the byte order handed out); 0.
  int Calculate4bitECC(unsigned char* page);

 protected:
  void PageCodeAdd(unsigned char* page) override { Calculate4bitECC(page); }
  bool PageCodeCheck(int index, int s, unsigned char* page) override;
};
