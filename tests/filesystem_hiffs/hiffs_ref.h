// Reference HiFFS map sectors for the tests: built from entry values, independent of the
// scheme code.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace hiffsref {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kFree = 0x00FFFFFF, kMap = 0x00FFFFFC, kBad = 0x00FFFFF9, kNone = 0xFFFFFFFF;

inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t Entry(const Bytes& p, std::uint32_t k) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | p[12 + 4 * k + i];
  return v;
}

// A page of `bytes` bytes: the sector (entries 0..free_to-1 free, the rest none, `set`
// overriding), then 0xFF.
inline Bytes Page(std::uint32_t bytes, std::uint32_t seq, std::uint32_t index, std::uint32_t free_to,
                  const std::map<std::uint32_t, std::uint32_t>& set) {
  Bytes p(bytes, 0xFF);
  p[0] = 0x0E;
  p[1] = 0xC7;
  p[2] = 0xB3;
  p[3] = 0x5D;
  Le32(p, 4, seq);
  Le32(p, 8, index);
  for (std::uint32_t k = 0; k < 120; ++k) {
    const auto it = set.find(k);
    Le32(p, 12 + 4 * k, it != set.end() ? it->second : k < free_to ? kFree : kNone);
  }
  for (int i = 492; i < 508; ++i) p[i] = 0;
  std::uint32_t sum = 0;
  for (int w = 0; w < 127; ++w)
    sum += static_cast<std::uint32_t>(p[4 * w] | p[4 * w + 1] << 8 | p[4 * w + 2] << 16) |
           static_cast<std::uint32_t>(p[4 * w + 3]) << 24;
  Le32(p, 508, sum);
  return p;
}

}  // namespace hiffsref
