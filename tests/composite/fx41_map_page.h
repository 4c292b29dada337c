// The tagged FlashFX 4.1 block-map page that the composite schemes write for their FlashFX area,
// built from the reference Hamming parities, for the end-to-end tests of the composites.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <vector>

#include "ecc/ecc_decoders.h"
#include "image.h"

namespace compositejob {

using nandjob::kImageMainBytes;
using nandjob::kImagePageBytes;

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kMapBlock = 0x7FFFFFFF;
constexpr std::uint32_t kBadReserved = 0x7FFFFFFE;
constexpr std::uint32_t Replaces(std::uint32_t b) { return 0x80000000u | b; }
inline const Bytes kTag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

// The 4.1 bytes of a 512-byte sector from the reference parities: LP15..LP8, LP7..LP0, then
// CP5..CP0 above two 1 bits, all complemented.
inline void Fx41Sector(const std::uint8_t* sector, std::uint8_t* out) {
  const ecc_test::HammingParity p = ecc_test::HammingReference(sector, 9);
  std::uint8_t b[3] = {0, 0, 3};
  for (int i = 0; i < 8; ++i) {
    b[0] = static_cast<std::uint8_t>(b[0] | p.lp[8 + i] << i);
    b[1] = static_cast<std::uint8_t>(b[1] | p.lp[i] << i);
  }
  for (int m = 0; m < 6; ++m) b[2] = static_cast<std::uint8_t>(b[2] | p.cp[m] << (2 + m));
  out[0] = static_cast<std::uint8_t>(~b[0]);
  out[1] = static_cast<std::uint8_t>(~b[1]);
  out[2] = static_cast<std::uint8_t>(~b[2] | 3);
}

// The tagged 4.1 block-map page of a FlashFX area of `fx_blocks` blocks on this device: the 3.0
// header (first reserved block fx_blocks - R, block-size code 17, R, odd-parity bits), entry k
// for the area's block fx_blocks - 1 - k, the tag at spare 0-7, both sector-0 code copies.
inline Bytes TaggedMapPage(std::uint32_t fx_blocks, int copy, const std::map<std::uint32_t, std::uint32_t>& entries) {
  const std::uint32_t r = fx_blocks * 24 / 1024;
  auto odd = [](std::uint32_t v, int bit) { return std::popcount(v) % 2 == 0 ? v | (std::uint32_t{1} << bit) : v; };
  const std::uint32_t first = odd(fx_blocks - r, 31);
  const std::uint32_t code = odd(17, 15);
  const std::uint32_t rsv = odd(r, 15);
  Bytes p(kImagePageBytes, 0xFF);
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const Bytes sig = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
  std::copy(sig.begin(), sig.end(), p.begin());
  put(8, first, 4);
  put(12, code, 2);
  put(14, copy == 0 ? 0x0000 : 0xFFFF, 2);
  put(16, first, 4);
  put(20, code, 2);
  put(22, 2048, 2);
  put(26, rsv, 2);
  put(28, rsv, 2);
  for (const auto& [k, v] : entries) put(32 + 4 * std::size_t{k}, v, 4);
  std::copy(kTag.begin(), kTag.end(), p.begin() + kImageMainBytes);
  Fx41Sector(p.data(), &p[kImageMainBytes + 8]);
  Fx41Sector(p.data(), &p[kImageMainBytes + 12]);
  return p;
}

}  // namespace compositejob
