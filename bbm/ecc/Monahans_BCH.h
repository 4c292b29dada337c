// The boot ROM's page code: a binary BCH code over GF(2^15) (x^15 + x + 1) correcting 16 bit
// errors, 30 parity bytes after 2,048 data and 32 spare bytes. Class BCH holds the field tables
// and the generator in exponent form; CalBootRomEcc encodes a page with it.
#pragma once

#include <array>
#include <cstdint>

class BCH {
 public:
  static constexpr int FIELD_SIZE = 32768;     // table entries; exponents 0..32766
  static constexpr int ZERO = 0x7FFF;          // exponent form of the zero element
  static constexpr int NUM_ROOTS = 240;        // generator degree
  static constexpr int MSG_DEGREE = 16879;     // 2,080 message bytes times x^240

  // Exponent table, generator as the product of (x + a^r) over the roots, then one bit per
  // coefficient; a coefficient other than 0 or 1 writes "BCH constructor error!\n".
  BCH();

  // Exponent form: ZERO when either is ZERO, else (a + b) mod 0x7FFF.
  static int multiply(int a, int b);
  // Exponent of a^a + a^b. Exponents outside 0..0x7FFF raise 39 (ZERO if the raise returns).
  int add(int a, int b) const;
  // out[0..degP + degQ] = p times q, all in exponent form. out must not overlap p or q.
  void polyMult(const int* p, int degP, const int* q, int degQ, int* out) const;
  // rem[i] = coefficient of x^i (i < degGen) of msg(x) mod gen(x); one coefficient 0 or 1 per
  // entry, index = power. gen[degGen] must be 1 and 1 <= degGen <= 576, degMsg >= 0, else 39.
  void findRemainderGF2(const int* msg, int degMsg, const int* gen, int degGen, int* rem) const;
  // Clears msg[0..239] and sets rem = msg mod g with message degree 16879.
  void encode(int* msg, int* rem) const;

  // Generator coefficients g0 (x^0) .. g240, 0 or 1.
  const int* GeneratorGet() const { return m_generator; }

  // Entry e = a^e as an integer for e = 0..32766; entry 32767 = 0.
  static const std::array<int, FIELD_SIZE> exp2IntConversionTable;
  // The generator's root exponents, ascending: the cyclotomic cosets of 1, 3, ..., 31.
  static const std::array<int, NUM_ROOTS> root;
  // Field polynomial coefficients from x^15 down to x^0.
  static const std::array<int, 16> pp;

 private:
  int m_int2ExpTable[FIELD_SIZE];  // element value -> exponent; entry 0 = ZERO
  int m_generator[NUM_ROOTS + 1];
};

// 30 parity bytes of the 2,080 bytes at in into out. Message bit j of byte i is the coefficient
// of x^(16879 - 8i - j); parity byte k holds x^(8k) in bit 7 down to x^(8k+7) in bit 0.
void CalBootRomEcc(const unsigned char* in, unsigned char* out);
