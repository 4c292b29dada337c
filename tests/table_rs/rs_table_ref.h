// The SONY table page and the mixed-style BB map page built byte by byte from their layouts,
// with the sector codes of rs10_ref.h. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "table_rs/rs10_ref.h"

namespace rs10test {

// A SONY table copy: the 2-bit map in sector 0 with its parity at 512, the record at 522 with
// its parity at 530.
inline Bytes SonyPage(const std::vector<std::uint32_t>& bad, bool main) {
  Bytes p(2112, 0xFF);
  for (std::uint32_t b : bad) p[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  const Bytes parity = SonyParity(Bytes(p.begin(), p.begin() + 512));
  std::copy(parity.begin(), parity.end(), p.begin() + 512);
  const Bytes record =
      main ? Bytes{0x01, 'B', 'b', 't', '0', 0xFF, 0xFF, 0xFF} : Bytes{0x01, '1', 't', 'b', 'B', 0xFF, 0xFF, 0xFF};
  std::copy(record.begin(), record.end(), p.begin() + 522);
  const Bytes rp = SonyParity(record);
  std::copy(rp.begin(), rp.end(), p.begin() + 530);
  return p;
}

// A BB map page over the image's page 0: sectors of 528 bytes, the map in the data of the
// first ones, the record at 514, the 01 code byte at 1040, each sector's parity at 518.
inline Bytes MapPage(const Bytes& image_page, const std::vector<std::uint32_t>& bad, bool last) {
  Bytes p = image_page;
  for (std::uint32_t i = 0; i < 4; ++i) std::fill(p.begin() + 528 * i, p.begin() + 528 * i + 512, 0xFF);
  for (std::uint32_t b : bad)
    if (b < 2048) p[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  std::copy_n(last ? "Bbt0" : "1tbB", 4, p.begin() + 514);
  p[1040] = 0x01;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const Bytes par = PlainParity(Bytes(p.begin() + 528 * i, p.begin() + 528 * i + 512));
    std::copy(par.begin(), par.end(), p.begin() + 528 * i + 518);
  }
  return p;
}

}  // namespace rs10test
