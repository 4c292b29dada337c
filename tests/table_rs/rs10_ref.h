// The GF(2^10) sector codes of the SONY table and the BB map page worked out independently:
// long division by the generator with a bit-serial field, then the two packings. Header only.
#pragma once

#include <cstdint>
#include <vector>

#include "ecc/ecc_decoders.h"

namespace rs10test {

using Bytes = std::vector<std::uint8_t>;

inline const ecc_test::RsField& Field() {
  static const ecc_test::RsField f(10, 0x409);
  return f;
}
// g0 .. g7 as exponents of a.
inline const std::vector<int>& GenExps() {
  static const std::vector<int> e = {36, 567, 403, 407, 607, 398, 385, 540};
  return e;
}

// Packs 10-bit symbols in order, bit 0 first, as one stream into bytes, bit 0 of byte 0 first.
inline Bytes Pack(const std::vector<std::uint32_t>& sym) {
  Bytes out((sym.size() * 10 + 7) / 8, 0);
  for (std::size_t j = 0; j < sym.size(); ++j)
    for (int i = 0; i < 10; ++i)
      if ((sym[j] >> i) & 1u) out[(10 * j + i) / 8] |= static_cast<std::uint8_t>(1u << ((10 * j + i) % 8));
  return out;
}

// SONY: inverted bytes as symbols, r7 first, every symbol inverted.
inline Bytes SonyParity(const Bytes& data) {
  std::vector<std::uint32_t> msg;
  for (std::uint8_t b : data) msg.push_back(static_cast<std::uint8_t>(~b));
  const auto rem = ecc_test::RsReferenceRemainder(Field(), msg, GenExps());
  std::vector<std::uint32_t> sym;
  for (int k = 7; k >= 0; --k) sym.push_back(rem[k] ^ 0x3FF);
  return Pack(sym);
}

// BB map page: plain bytes as symbols, r0 first, nothing inverted.
inline Bytes PlainParity(const Bytes& data) {
  std::vector<std::uint32_t> msg(data.begin(), data.end());
  const auto rem = ecc_test::RsReferenceRemainder(Field(), msg, GenExps());
  return Pack(rem);
}

}  // namespace rs10test
