// The fixed-page tables worked out independently from their definitions: the Techsonic list
// page, the PalmOne list page and a bit-serial CRC-32/MPEG-2. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixedtest {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPage = 2112;
constexpr std::uint32_t kMain = 2048;

struct Mode {
  long id;
  const char* file;
  std::string signature;
  std::uint32_t count_bytes;
};
inline const Mode kMode4{53, "..\\BBMgr_MODE4", "NAND128MMODE4", 1};
inline const Mode kMode5{72, "..\\BBMgr_MODE5", "NAND002GMODE5", 2};

inline Bytes TechsonicPage(const Mode& m, const std::vector<std::uint32_t>& bad, std::uint32_t page_bytes = kPage) {
  Bytes p(page_bytes, 0xFF);
  std::size_t at = 0;
  for (char c : m.signature) p[at++] = static_cast<std::uint8_t>(c);
  p[at++] = 0x00;  // 13
  at = 16;
  const std::uint32_t count = static_cast<std::uint32_t>(bad.size()) + 1;
  for (std::uint32_t k = 0; k < m.count_bytes; ++k) p[at++] = static_cast<std::uint8_t>(count >> (8 * k));
  p[at++] = 0x00;
  p[at++] = 0x00;
  for (std::uint32_t b : bad) {
    p[at++] = static_cast<std::uint8_t>(b);
    p[at++] = static_cast<std::uint8_t>(b >> 8);
  }
  return p;
}

// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value FFFFFFFF, most significant bit first,
// no final complement; one bit a step.
inline std::uint32_t Crc32Mpeg2(const std::uint8_t* d, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 7; b >= 0; --b) {
      const std::uint32_t bit = ((d[i] >> b) & 1u) ^ (c >> 31);
      c <<= 1;
      if (bit != 0) c ^= 0x04C11DB7;
    }
  }
  return c;
}

inline void PutLe32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The PalmOne check of n bytes: CRC-32/BZIP2 (the complement of CRC-32/MPEG-2) of all but the
// last four bytes, XORed with those four read big-endian; with four FF bytes at the end it is
// CRC-32/MPEG-2 of the bytes before them.
inline std::uint32_t PalmOneCrc(const std::uint8_t* d, std::size_t n) {
  const std::uint32_t last = std::uint32_t{d[n - 4]} << 24 | std::uint32_t{d[n - 3]} << 16 |
                             std::uint32_t{d[n - 2]} << 8 | std::uint32_t{d[n - 1]};
  return ~Crc32Mpeg2(d, n - 4) ^ last;
}

// The PalmOne page: markers, count and entries; the CRC of the main area at spare 1 (2,048-byte
// main areas) or spare 0.
inline Bytes PalmOnePage(const std::vector<std::uint32_t>& bad, std::uint32_t main = kMain,
                         std::uint32_t page_bytes = kPage) {
  Bytes p(page_bytes, 0xFF);
  p[0] = 0xCE, p[1] = 0xFA, p[2] = 0xAD, p[3] = 0xBA;
  PutLe32(p, 4, static_cast<std::uint32_t>(bad.size()));
  std::size_t at = 8;
  for (std::uint32_t b : bad) PutLe32(p, at, b), at += 4;
  p[at] = 0xAF, p[at + 1] = 0xDE, p[at + 2] = 0xFE, p[at + 3] = 0xCA;
  PutLe32(p, main + (main == 2048 ? 1 : 0), PalmOneCrc(p.data(), main));
  return p;
}

}  // namespace fixedtest
