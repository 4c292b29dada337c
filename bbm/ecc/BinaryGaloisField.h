// BinaryGaloisField: arithmetic in GF(2^m) as a scheme member, on the tables of the one
// Reed-Solomon library (ReedSolomonCodeGet): the field exists once in the module, and an object
// of this class holds only its parameters and a reference to those tables.
#pragma once

#include <cstdint>

#include "bbm/ecc/ReedSolomon.h"

class BinaryGaloisField {
 public:
  // GF(2^m) with field polynomial `field_poly` (bit i = coefficient of x^i), primitive element x.
  BinaryGaloisField(int m, std::uint32_t field_poly);
  BinaryGaloisField(const BinaryGaloisField&) = default;
  BinaryGaloisField& operator=(const BinaryGaloisField&) = default;

  // Element i (the elements in order 0 .. m_field_size - 1).
  std::uint32_t Element(std::uint32_t i) const { return i % m_field_size; }
  // a^i for i = 0 .. m_field_size - 1 (a^0 = a^(m_field_size - 1) = 1).
  std::uint32_t Antilog(std::uint32_t i) const { return m_code->Antilog(i); }
  // The logarithm of a non-zero element; -1 for 0.
  int Log(std::uint32_t x) const { return m_code->Log(x); }
  // The field product of a (its 16 low bits) and b.
  std::uint32_t Multiply(std::uint32_t a, std::uint32_t b) const { return m_code->Multiply(a & 0xFFFF, b); }
  // a^(i mod (m_field_size - 1)).
  std::uint32_t AlphaFromIndex(std::uint32_t i) const { return m_code->Antilog(i % (m_field_size - 1)); }
  // The degree of x as a polynomial (position of its highest set bit; 0 for 0 and 1).
  static std::uint32_t Order(std::uint32_t x);

  const ReedSolomon& Code() const { return *m_code; }

  std::uint32_t m_field_poly;  // 0x409 for GF(2^10): x^10 + x^3 + 1
  std::uint32_t m_alpha;       // the primitive element as a polynomial: 2 (x)
  std::uint32_t m_field_size;  // number of elements: 2^m

 private:
  const ReedSolomon* m_code;  // the library's code over this field, built once for the module
};
