// Shared checks of the RBA family tests: the table page's fields and its sector ECC.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bbm/ecc/ReedSolomonInstances.h"

namespace rba {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The main area a table page should hold: big-endian header, pairs (0 = zero pair), then 0x00.
inline Bytes TableMain(std::uint32_t count, std::uint32_t redirect,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, std::uint32_t main_bytes) {
  Bytes out;
  Put32(out, 0x8192A5A7);
  Put32(out, count);
  Put32(out, redirect);
  for (const auto& [bad, rep] : pairs) {
    Put32(out, bad);
    Put32(out, rep);
  }
  out.resize(main_bytes, 0x00);
  return out;
}

// Every 512-byte sector i of the page's main area: spare bytes 16i+9..16i+15 equal `ecc` of the
// sector followed by nine bytes (spare bytes 16i..16i+8, which must be 0xFF, or 0xFF itself);
// every other spare byte 0xFF.
template <typename Ecc>
void ExpectSectorEcc(const unsigned char* page, std::uint32_t main_bytes, std::uint32_t spare_bytes, Ecc ecc) {
  const unsigned char* spare = page + main_bytes;
  for (std::uint32_t i = 0; i < main_bytes / 512; ++i) {
    unsigned char message[521];
    std::memcpy(message, page + 512 * i, 512);
    std::memset(message + 512, 0xFF, 9);
    unsigned char want[7];
    ecc(message, want);
    EXPECT_EQ(Bytes(spare + 16 * i + 9, spare + 16 * i + 16), Bytes(want, want + 7)) << "sector " << i;
  }
  for (std::uint32_t k = 0; k < spare_bytes; ++k) {
    if (k < 16 * (main_bytes / 512) && k % 16 >= 9) continue;
    ASSERT_EQ(spare[k], 0xFF) << "spare byte " << k;
  }
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

inline void Put32Le(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// RBALGE14. The table stream: little-endian header and pairs, 0x00 up to `bytes`.
inline Bytes Lge14Stream(std::uint32_t count, std::uint32_t redirect, const Pairs& pairs,
                         std::size_t bytes = 2048) {
  Bytes out;
  Put32Le(out, 0x8192A5A6);
  Put32Le(out, count);
  Put32Le(out, redirect);
  for (const auto& [bad, rep] : pairs) {
    Put32Le(out, bad);
    Put32Le(out, rep);
  }
  out.resize(bytes, 0x00);
  return out;
}

// A page of 528-byte sectors: sector i's data = stream bytes 512i..512i+511, spare bytes 0..5
// 0xFF and 6..15 the library's parity of the sector.
inline void ExpectLge14Sectors(const unsigned char* page, const Bytes& stream) {
  for (std::size_t i = 0; i < stream.size() / 512; ++i) {
    SCOPED_TRACE(i);
    const unsigned char* sector = page + 528 * i;
    EXPECT_EQ(Bytes(sector, sector + 512), Bytes(stream.begin() + 512 * i, stream.begin() + 512 * (i + 1)));
    EXPECT_EQ(Bytes(sector + 512, sector + 518), Bytes(6, 0xFF));
    Bytes data(sector, sector + 512);
    Bytes spare(16, 0xFF);
    rba_lge14_rs::Calculate_ECC(data.data(), spare.data());
    EXPECT_EQ(Bytes(sector + 512, sector + 528), spare);
  }
}

}  // namespace rba
