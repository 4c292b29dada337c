// BinaryGaloisField: GF(2^m) arithmetic on the Reed-Solomon library's field tables.
#include "bbm/ecc/BinaryGaloisField.h"

BinaryGaloisField::BinaryGaloisField(int m, std::uint32_t field_poly)
    : m_field_poly(field_poly), m_alpha(2), m_field_size(1u << m), m_code(&ReedSolomonCodeGet(m, field_poly)) {}

std::uint32_t BinaryGaloisField::Order(std::uint32_t x) {
  std::uint32_t order = 0;
  while (x > 1) x >>= 1, ++order;
  return order;
}
