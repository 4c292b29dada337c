// Reference model of the ICERA table pages, written from the layout's definition bit by bit:
// the 16-bit fragment code, the 52-bit BCH parity by its 64-bit register, the header page and
// the bitmap page of one socket (flash byte order, 2,048 + 64 byte pages).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace iceratest {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kMain = 2048;
constexpr std::uint32_t kPage = 2112;
constexpr std::uint32_t kFragment = 528;

inline int OddParity(std::uint8_t v) {
  int n = 0;
  for (int k = 0; k < 8; ++k) n += (v >> k) & 1;
  return n & 1;
}

// The 16-bit code of 528 bytes.
inline std::uint16_t RefCode16(const std::uint8_t* d) {
  unsigned x = 0, bits[8] = {};
  for (unsigned j = 0; j < kFragment; ++j) {
    if (OddParity(d[j])) x ^= j;
    for (int k = 0; k < 8; ++k) bits[k] ^= (d[j] >> k) & 1u;
  }
  const unsigned c0 = bits[0] ^ bits[1] ^ bits[5] ^ bits[6] ^ bits[7];
  const unsigned c1 = bits[1] ^ bits[3] ^ bits[4] ^ bits[7];
  const unsigned c2 = bits[0] ^ bits[1] ^ bits[2] ^ bits[4] ^ bits[6];
  const unsigned c3 = bits[0] ^ bits[2] ^ bits[3] ^ bits[5];
  return static_cast<std::uint16_t>(x << 4 | c3 << 3 | c2 << 2 | c1 << 1 | c0);
}

// The 52-bit parity register over `bytes` bytes, bit 0 of each byte first; its value as 8
// bytes, least significant first.
inline std::array<std::uint8_t, 8> RefParity52(const std::uint8_t* d, std::size_t bytes) {
  std::uint64_t r = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    for (int k = 0; k < 8; ++k) {
      const std::uint64_t fb = ((d[i] >> k) & 1u) ^ (r & 1u);
      r >>= 1;
      if (fb != 0) r ^= 0x000974798D860000ull;
    }
  }
  std::array<std::uint8_t, 8> out{};
  for (int k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(r >> (8 * k));
  return out;
}

// Adds the page code of the scheme (four_bit: the BCH parity) to a page.
inline void RefPageCode(Bytes& page, bool four_bit) {
  for (std::uint32_t f = 0; f < 4; ++f) {
    const std::uint32_t at = kMain + 8 + 16 * f;
    if (four_bit) {
      const auto p = RefParity52(page.data() + kFragment * f, f == 3 ? kFragment - 8 : kFragment);
      std::copy(p.begin(), p.end(), page.begin() + at);
    } else {
      page[at] = page[at + 1] = 0;
      const std::uint16_t c = RefCode16(page.data() + kFragment * f);
      page[at] = static_cast<std::uint8_t>(c);
      page[at + 1] = static_cast<std::uint8_t>(c >> 8);
    }
  }
}

inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Header page of copy h: the image page with its fields, the checksum and the page code.
inline Bytes RefHeaderPage(Bytes image, std::uint32_t h, std::uint32_t dev_blocks,
                           const std::array<std::uint32_t, 4>& starts, bool four_bit) {
  Le32(image, 16, dev_blocks);
  Le32(image, 20, h & 0xFF);
  for (int c = 0; c < 4; ++c) Le32(image, 24 + 4 * c, starts[c]);
  std::uint32_t sum = 0;
  for (int w = 0; w < 14; ++w) {
    const std::uint8_t* b = image.data() + 4 + 4 * w;
    sum += (std::uint32_t{b[0]} << 8 | std::uint32_t{b[1]} << 16) | b[2];
  }
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) | (sum >> 16);
  Le32(image, 0, ~sum);
  RefPageCode(image, four_bit);
  return image;
}

// Bitmap page of a socket's bad blocks.
inline Bytes RefBitmapPage(const std::vector<std::uint32_t>& bad, bool four_bit) {
  Bytes page(kPage, 0x00);
  std::fill(page.begin() + kMain, page.end(), 0xFF);
  for (std::uint32_t b : bad) page[b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
  RefPageCode(page, four_bit);
  return page;
}

// The linear skip: the logical-th good block counted from start.
inline std::uint32_t RefSkip(std::uint32_t logical, std::uint32_t start, const std::vector<std::uint32_t>& bad) {
  std::uint32_t phys = start;
  for (std::uint32_t good = start;; ++phys) {
    if (std::find(bad.begin(), bad.end(), phys) != bad.end()) continue;
    if (good == logical) return phys;
    ++good;
  }
}

}  // namespace iceratest
