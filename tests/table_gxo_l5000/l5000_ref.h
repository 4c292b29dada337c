// The L5000 table-block pages worked out independently: a bit-serial encoder of the page
// stream's BCH code and the signature and table pages built from their definition. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace l5000test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPage = 2112;
// g(x) of t = 4 over GF(2^13), bit i the coefficient of x^i; degree 52.
constexpr std::uint64_t kGenerator = 0x14523043AB86ABull;

// The remainder of d(x) x^52 mod g(x), data bits most significant first, one bit a step; the
// 52 remainder bits most significant first from bit 7 of byte 0, then four 0 bits.
inline Bytes BitSerialParity(const std::uint8_t* data, std::size_t bytes) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << 52) - 1;
  std::uint64_t r = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    for (int b = 7; b >= 0; --b) {
      const std::uint64_t in = (data[i] >> b) & 1u;
      const std::uint64_t feedback = in ^ ((r >> 51) & 1u);
      r = (r << 1) & kMask;
      if (feedback != 0) r ^= kGenerator & kMask;
    }
  }
  const std::uint64_t v = r << 4;  // 56 bits
  Bytes out(7);
  for (int k = 0; k < 7; ++k) out[k] = static_cast<std::uint8_t>(v >> (48 - 8 * k));
  return out;
}
inline Bytes BitSerialParity(const Bytes& d) { return BitSerialParity(d.data(), d.size()); }

inline void RefParities(Bytes& page) {
  for (std::uint32_t k = 0; k < 4; ++k) {
    const Bytes p = BitSerialParity(page.data() + 519 * k, 512);
    std::copy(p.begin(), p.end(), page.begin() + 519 * k + 512);
  }
  const Bytes t = BitSerialParity(page.data() + 2076, 29);
  std::copy(t.begin(), t.end(), page.begin() + 2105);
}

inline void Swap16(Bytes& page) {
  for (std::size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
}

inline Bytes RefSignaturePage(bool x16 = false) {
  Bytes p(kPage, 0xFF);
  p[3] = 0x00;
  p[28] = 0xBB, p[29] = 0xBB, p[30] = 0xAC, p[31] = 0xAC;
  RefParities(p);
  if (x16) Swap16(p);
  return p;
}

inline Bytes RefTablePage(const std::vector<std::uint32_t>& bad, bool x16 = false) {
  Bytes p(kPage, 0xFF);
  for (std::uint32_t b : bad)
    if (b < 1024) p[519 * (b / 256) + 2 * (b % 256) + 1] = 0x3F;
  p[2084] = 0xBB, p[2085] = 0xBB, p[2086] = 0xAC, p[2087] = 0xAC;
  RefParities(p);
  if (x16) Swap16(p);
  return p;
}

}  // namespace l5000test
