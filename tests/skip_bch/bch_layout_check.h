// Proof that a parity field a layout writes corrects what its code promises: the message and
// parity bytes, as they lie in the page, make the code polynomial; every syndrome is zero, and
// t random bit errors anywhere in message and parity are corrected back to it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "ecc/ecc_decoders.h"

namespace skipbch {

struct BchCode {
  int m;
  std::uint32_t poly;
  int t;
  ecc_test::BitOrder order;
};

inline ::testing::AssertionResult CorrectsWithinStrength(const BchCode& c, const std::uint8_t* msg,
                                                         std::size_t msg_bytes, const std::uint8_t* parity,
                                                         std::mt19937& rng, int trials = 2) {
  const ecc_test::BchDecoder dec(c.m, c.poly, c.t);
  const std::size_t d = static_cast<std::size_t>(c.m * c.t);
  const std::vector<std::uint8_t> pbits = ecc_test::StreamBits(parity, (d + 7) / 8, c.order);
  for (std::size_t n = d; n < pbits.size(); ++n)
    if (pbits[n] != 0) return ::testing::AssertionFailure() << "fill bit " << n << " of the parity is set";
  const ecc_test::BitPoly sent =
      ecc_test::CodePoly(ecc_test::StreamBits(msg, msg_bytes, c.order),
                         std::vector<std::uint8_t>(pbits.begin(), pbits.begin() + static_cast<long>(d)), d, true);
  const std::vector<int> s = dec.Syndromes(sent);
  if (!std::all_of(s.begin() + 1, s.end(), [](int v) { return v == 0; }))
    return ::testing::AssertionFailure() << "the stored parity does not make a codeword";
  for (int trial = 0; trial < trials; ++trial) {
    ecc_test::BitPoly received = sent;
    ecc_test::FlipRandomBits(received, c.t, rng);
    const int fixed = dec.Decode(received);
    if (fixed != c.t || received != sent)
      return ::testing::AssertionFailure() << c.t << " errors not corrected (decoder answered " << fixed << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace skipbch
