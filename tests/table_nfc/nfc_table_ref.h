// Reference pages of the sector-layout table schemes for their tests, built from the layouts
// byte by byte, with a bit-serial model of the Reed-Solomon sector code (independent of the
// module's table-driven encoder).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>


namespace nfctest {

using Bytes = std::vector<std::uint8_t>;

inline void MapClear(Bytes& page, const std::vector<std::uint32_t>& bad) {
  for (std::uint32_t b : bad) page[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
}

// GF(2^9), x^9 + x^4 + 1, multiplied bit by bit.
inline std::uint32_t GfMul(std::uint32_t a, std::uint32_t b) {
  std::uint32_t r = 0;
  for (int k = 0; k < 9; ++k) {
    if ((b >> k) & 1) r ^= a;
    a <<= 1;
    if (a & 0x200) a ^= 0x211;
  }
  return r;
}

// The nine check bytes of 519 message bytes: the bytes inverted, read as 9-bit symbols bit 0
// first (462 symbols, the last one of 3 bits), divided by (x + a)(x + a^2)...(x + a^8); the
// remainder's coefficients x^7 down to x^0 packed bit 0 first, every byte inverted.
inline std::vector<std::uint8_t> SectorCode(const std::uint8_t* msg) {
  std::vector<std::uint32_t> g = {1};  // g[k] = coefficient of x^k
  std::uint32_t root = 1;
  for (int i = 1; i <= 8; ++i) {
    root = GfMul(root, 2);
    std::vector<std::uint32_t> n(g.size() + 1, 0);
    for (std::size_t k = 0; k < g.size(); ++k) {
      n[k + 1] ^= g[k];
      n[k] ^= GfMul(g[k], root);
    }
    g = n;
  }
  std::vector<std::uint8_t> bits;
  for (int i = 0; i < 519; ++i)
    for (int k = 0; k < 8; ++k) bits.push_back(((msg[i] ^ 0xFF) >> k) & 1);
  std::uint32_t rem[8] = {};  // rem[k]: coefficient of x^k
  for (std::size_t at = 0; at < bits.size(); at += 9) {
    std::uint32_t sym = 0;
    for (int k = 0; k < 9 && at + k < bits.size(); ++k) sym |= std::uint32_t{bits[at + k]} << k;
    const std::uint32_t f = sym ^ rem[7];
    for (int k = 7; k > 0; --k) rem[k] = rem[k - 1] ^ GfMul(f, g[k]);
    rem[0] = GfMul(f, g[0]);
  }
  std::vector<std::uint8_t> out(9, 0);
  int pos = 0;
  for (int k = 7; k >= 0; --k)
    for (int b = 0; b < 9; ++b, ++pos) out[pos / 8] |= static_cast<std::uint8_t>(((rem[k] >> b) & 1) << (pos % 8));
  for (auto& v : out) v ^= 0xFF;
  return out;
}

// Bytes 519..527 of the 528-byte sector at `at`: the check bytes of its bytes 0..518.
inline void SectorCheck(Bytes& page, std::size_t at) {
  const std::vector<std::uint8_t> code = SectorCode(page.data() + at);
  std::memcpy(page.data() + at + 519, code.data(), 9);
}

// Page 0 of a table block of the U-Boot scheme, already in sector order: the map, the record
// "Bbt0"/"1tbB" 01 FF FF at 512, sector 0's check bytes at 519; sectors 1 to 3 all FF.
inline Bytes UbootTablePage(bool main_copy, const std::vector<std::uint32_t>& bad) {
  Bytes page(2112, 0xFF);
  MapClear(page, bad);
  const std::uint8_t sig_main[4] = {0x42, 0x62, 0x74, 0x30};
  const std::uint8_t sig_mirror[4] = {0x31, 0x74, 0x62, 0x42};
  std::memcpy(page.data() + 512, main_copy ? sig_main : sig_mirror, 4);
  page[516] = 0x01;
  SectorCheck(page, 0);
  return page;
}

// The table page of the NFC multi-partition scheme: the map, the record at 512 (8-bit "Bbt0"
// 01; 16-bit 62 42 30 74 FF 01), the check bytes at 519, FF to the end.
inline Bytes LinTablePage(const std::vector<std::uint32_t>& bad, bool x16 = false) {
  Bytes page(2112, 0xFF);
  MapClear(page, bad);
  const Bytes rec = x16 ? Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01} : Bytes{0x42, 0x62, 0x74, 0x30, 0x01};
  std::memcpy(page.data() + 512, rec.data(), rec.size());
  SectorCheck(page, 0);
  return page;
}

inline unsigned Parity(unsigned v) { return static_cast<unsigned>(std::popcount(v) & 1); }

// ComputeECC_V1 from its definition: X the XOR of all bytes, the column parities of X, the row
// parities r[i] and the line parities over the rows by bit k of i.
inline Bytes RefEccV1(const std::uint8_t* d) {
  unsigned x = 0;
  for (int i = 0; i < 512; ++i) x ^= d[i];
  unsigned e = Parity(x & 0x55) | Parity(x & 0x33) << 1 | Parity(x & 0x0F) << 2;
  unsigned o = Parity(x & 0xAA) | Parity(x & 0xCC) << 1 | Parity(x & 0xF0) << 2;
  for (int k = 0; k < 9; ++k) {
    unsigned lk = 0, lk1 = 0;
    for (int i = 0; i < 512; ++i) ((i >> k) & 1 ? lk1 : lk) ^= Parity(d[i]);
    e |= lk << (k + 3);
    o |= lk1 << (k + 3);
  }
  return {static_cast<std::uint8_t>(~(o >> 8)), static_cast<std::uint8_t>(~o), static_cast<std::uint8_t>(~(e >> 8)),
          static_cast<std::uint8_t>(~e)};
}

inline Bytes RefMeccPage(bool main_copy, const std::vector<std::uint32_t>& bad, bool x16 = false) {
  Bytes p(2112, 0xFF);
  for (std::uint32_t b : bad) {
    const std::size_t i = b / 4;
    p[i < 512 ? i : i + 16] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  }
  const Bytes sig = main_copy ? Bytes{0x42, 0x62, 0x74, 0x30} : Bytes{0x31, 0x74, 0x62, 0x42};
  std::copy(sig.begin(), sig.end(), p.begin() + 512);
  p[516] = 0x01;
  if (x16)
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  const Bytes e0 = RefEccV1(p.data()), e1 = RefEccV1(p.data() + 528);
  std::copy(e0.begin(), e0.end(), p.begin() + 519);
  std::copy(e1.begin(), e1.end(), p.begin() + 1047);
  return p;
}

// The i.MX35 member's table page: table byte i at page byte i + 16 (i / 512), the record in
// sector 0's spare bytes, every sector's check bytes; on a 16-bit bus swapped afterwards when
// `swap`.
inline Bytes Imx35Page(bool main_copy, const std::vector<std::uint32_t>& bad, bool swap = false) {
  Bytes p(2112, 0xFF);
  for (std::uint32_t b : bad) p[b / 4 + 16 * (b / 2048)] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  const Bytes sig = main_copy ? Bytes{0x42, 0x62, 0x74, 0x30} : Bytes{0x31, 0x74, 0x62, 0x42};
  std::copy(sig.begin(), sig.end(), p.begin() + 512);
  p[516] = 0x01;
  for (std::size_t k = 0; k < 4; ++k) SectorCheck(p, 528 * k);
  if (swap)
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  return p;
}

// Reference page: map cleared per bad block, record at 512, swapped on 16-bit before the codes;
// sector 0's code, and sector 1's above 2,048 blocks.
inline Bytes Imx25Page(bool main_copy, const std::vector<std::uint32_t>& bad, std::uint32_t blocks = 1024, bool swap = false) {
  Bytes p(2112, 0xFF);
  for (std::uint32_t b : bad) p[b / 4 + 16 * (b / 2048)] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  const Bytes sig = main_copy ? Bytes{0x42, 0x62, 0x74, 0x30} : Bytes{0x31, 0x74, 0x62, 0x42};
  std::copy(sig.begin(), sig.end(), p.begin() + 512);
  p[516] = 0x01;
  if (swap)
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  SectorCheck(p, 0);
  if (blocks > 2048) SectorCheck(p, 528);
  return p;
}

}  // namespace nfctest
