// The MBBS table page worked out bit by bit from its layout: the 2-bit block map, the record
// and version in the spare, and each sector's BCH-4 parity by long division. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mbbstest {

using Bytes = std::vector<std::uint8_t>;

// The table's sector code, bit by bit: x^52 d(x) mod g(x), g = 0x1381A10BDA2D8F, data bit 7
// first, the 52 remainder bits from x^51 down packed bit 7 first into 8 bytes.
inline void Bch4Parity(const std::uint8_t* sector, std::uint8_t* parity) {
  constexpr std::uint64_t g = 0x1381A10BDA2D8FULL, top = 1ULL << 51, mask = (1ULL << 52) - 1;
  std::uint64_t r = 0;
  for (int i = 0; i < 4096; ++i) {
    const std::uint64_t in = (sector[i / 8] >> (7 - i % 8)) & 1;
    const std::uint64_t fb = ((r & top) ? 1 : 0) ^ in;
    r = (r << 1) & mask;
    if (fb) r ^= g & mask;
  }
  const std::uint64_t out = r << 12;
  for (int k = 0; k < 8; ++k) parity[k] = static_cast<std::uint8_t>(out >> (56 - 8 * k));
}

// The table page on flash: sectors of 512 bytes each followed by its parity, then spare 32..63.
inline Bytes TablePage(const std::vector<std::uint32_t>& bad, bool main, std::uint8_t version) {
  Bytes logic(2112, 0xFF);
  for (std::uint32_t b : bad) logic[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  std::copy_n(main ? "Bbt0" : "1tbB", 4, logic.begin() + 2048 + 56);
  logic[2048 + 60] = version;
  Bytes p(2112, 0xFF);
  for (int k = 0; k < 4; ++k) {
    std::copy_n(logic.begin() + 512 * k, 512, p.begin() + 520 * k);
    Bch4Parity(logic.data() + 512 * k, p.data() + 520 * k + 512);
  }
  std::copy_n(logic.begin() + 2080, 32, p.begin() + 2080);
  return p;
}

}  // namespace mbbstest
