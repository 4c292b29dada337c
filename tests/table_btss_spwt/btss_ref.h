// The Skip MPF BTSS table pages worked out independently: a bit-serial CRC-16 and BCH
// remainder, and the list and status pages built from their byte maps. Header only.
#pragma once

#include <cstdint>
#include <vector>

#include "ecc/ecc_decoders.h"

namespace btsstest {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kMain = 2048;
constexpr std::uint32_t kPage = 2112;

// CRC-16 over x^16 + x^15 + x^2 + 1, one data bit a step, bit 7 of each byte first.
inline std::uint16_t BitSerialCrc(const std::uint8_t* d, std::size_t n, std::uint16_t reg = 0x4F4E) {
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 7; b >= 0; --b) {
      const unsigned feedback = ((reg >> 15) ^ (d[i] >> b)) & 1u;
      reg = static_cast<std::uint16_t>(reg << 1);
      if (feedback != 0) reg ^= 0x8005;
    }
  }
  return reg;
}

// g(x) of t = 8 over GF(2^13): x^104 plus the lower terms, x^103 in bit 7 of byte 0.
inline ecc_test::BitPoly Generator() {
  const std::uint8_t low[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
  ecc_test::BitPoly g(105, 0);
  g[104] = 1;
  for (int j = 0; j < 104; ++j) g[j] = (low[(103 - j) / 8] >> (7 - (103 - j) % 8)) & 1;
  return g;
}

// Parity of a message given as its stream bits (highest power first): 13 bytes, x^103 first,
// bit 7 first.
inline Bytes BitSerialParityBits(const std::vector<std::uint8_t>& msg_high_first) {
  const ecc_test::BitPoly r = ecc_test::ReferenceRemainder(msg_high_first, Generator());
  Bytes out(13, 0);
  for (int n = 0; n < 104; ++n)
    if (r[103 - n]) out[n / 8] |= static_cast<std::uint8_t>(0x80 >> (n % 8));
  return out;
}
inline Bytes BitSerialParity(const std::uint8_t* d, std::size_t n) {
  return BitSerialParityBits(ecc_test::StreamBits(d, n, ecc_test::BitOrder::kMsbFirst));
}

inline void Put16(Bytes& p, std::size_t at, std::uint32_t v) {
  p[at] = static_cast<std::uint8_t>(v >> 8);
  p[at + 1] = static_cast<std::uint8_t>(v);
}
inline void PutCrc(Bytes& p, std::size_t over) {
  const std::uint16_t crc = BitSerialCrc(p.data(), over);
  p[over] = static_cast<std::uint8_t>(crc);  // low byte first
  p[over + 1] = static_cast<std::uint8_t>(crc >> 8);
}
inline void PutParities(Bytes& p) {
  for (std::size_t k = 0; k < 4; ++k) {
    const Bytes par = BitSerialParity(p.data() + 512 * k, 512);
    std::copy(par.begin(), par.end(), p.begin() + static_cast<std::ptrdiff_t>(kMain + 4 + 14 * k));
  }
}

// The list page of a socket with these bad blocks (in list order).
inline Bytes RefListPage(const std::vector<std::uint32_t>& bad) {
  Bytes p(kPage, 0xFF);
  p[0] = 0xBA, p[1] = 0xDD, p[2] = 0xB1, p[3] = 0x0C;
  Put16(p, 4, static_cast<std::uint32_t>(bad.size()));
  for (std::size_t k = 0; k < bad.size(); ++k) Put16(p, 6 + 2 * k, bad[k]);
  PutCrc(p, 6 + 2 * bad.size());
  PutParities(p);
  return p;
}

inline Bytes RefStatusPage(std::uint32_t bad_count) {
  Bytes p(kPage, 0xFF);
  p[0] = 'S', p[1] = 'T', p[2] = 'A', p[3] = 'T';
  Put16(p, 4, bad_count);
  Put16(p, 6, 1);
  Put16(p, 8, 1);
  for (int i = 10; i < 16; ++i) p[i] = 0;
  for (int i = 1266; i < 1270; ++i) p[i] = 0;
  PutCrc(p, 2020);
  PutParities(p);
  return p;
}

}  // namespace btsstest
