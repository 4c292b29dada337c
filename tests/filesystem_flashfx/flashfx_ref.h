// The FlashFX block-map page of this device (1,024 blocks, 64 x (2,048 + 64) bytes, 8-bit bus)
// written out from its byte map, for comparing pages the schemes deliver or the devices hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace flashfxref {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kPageBytes = 2112;
inline constexpr std::uint32_t kMain = 2048;
inline constexpr std::uint32_t kEntries = 504;

// The 32 header bytes of copy 0 on this device: R = 24, first reserved block 1,000, block-size
// code 17, page-size code 2,048, each with its odd-parity bit.
inline Bytes Header(int copy) {
  Bytes h = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C,  // signature
             0xE8, 0x03, 0x00, 0x80,                          // 1,000 | bit 31
             0x11, 0x80,                                      // 17 | bit 15
             0x00, 0x00,                                      // copy marker
             0xE8, 0x03, 0x00, 0x80, 0x11, 0x80,              // again
             0x00, 0x08,                                      // 2,048
             0xFF, 0xFF,
             0x18, 0x80, 0x18, 0x80,                          // 24 | bit 15, twice
             0xFF, 0xFF};
  if (copy == 1) h[14] = h[15] = 0xFF;
  return h;
}

// The whole page image: header, map entry k for block 1,023 - k (0xFFFFFFFF unless given in
// `entries`), spare all 0xFF.
inline Bytes Page(int copy, const std::map<std::uint32_t, std::uint32_t>& entries) {
  Bytes p(kPageBytes, 0xFF);
  const Bytes h = Header(copy);
  std::copy(h.begin(), h.end(), p.begin());
  for (const auto& [k, v] : entries)
    for (int i = 0; i < 4; ++i) p[32 + 4 * k + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return p;
}

inline constexpr std::uint32_t kMapBlock = 0x7FFFFFFF;
inline constexpr std::uint32_t kBadReserved = 0x7FFFFFFE;
inline constexpr std::uint32_t Replaces(std::uint32_t b) { return 0x80000000u | b; }

}  // namespace flashfxref
