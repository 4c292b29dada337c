// The FlashFX Pro 3.3 "dBBM5.00" header written out from its byte map, with a bit-by-bit CRC-32,
// for comparing the header pages the schemes deliver or the devices hold.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ecc/ecc_decoders.h"

namespace flashfx33ref {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kHeaderBlock = 0x10000000;

// zlib's CRC-32, one bit at a time.
inline std::uint32_t Crc32(const std::uint8_t* d, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

struct Header {
  std::uint32_t dev_blocks = 1024;
  std::uint32_t reserved = 26;  // R
  std::uint32_t serial = 0;
  std::uint32_t pages = 64;
  std::uint32_t log2_main = 11;
  std::uint32_t named = 1023;                   // offset 36
  std::map<std::uint32_t, std::uint32_t> entry;  // block (of the reserve) -> entry value
};

inline void Le(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The HS = 48 + 4 R header bytes.
inline Bytes HeaderBytes(const Header& h) {
  Bytes b(48 + 4 * h.reserved, 0xFF);
  const char* sig = "dBBM5.00";
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(sig[i]);
  Le(b, 8, h.serial, 4);
  Le(b, 12, 12, 4);
  Le(b, 16, h.pages, 2);
  b[18] = static_cast<std::uint8_t>(h.log2_main);
  b[19] = 0;
  Le(b, 20, h.reserved, 2);
  Le(b, 22, 0, 2);
  Le(b, 24, h.dev_blocks - h.reserved, 4);
  Le(b, 28, h.reserved, 4);
  Le(b, 32, 1, 4);
  Le(b, 36, h.named, 4);
  Le(b, 40, 0, 4);
  Le(b, 44, 0, 4);
  for (const auto& [block, v] : h.entry) Le(b, 44 + 4 * (h.dev_blocks - block), v, 4);
  Le(b, 44, Crc32(b.data(), b.size()), 4);
  return b;
}

// The main area of header page p: header bytes p x main .. on, 0xFF past the header.
inline Bytes MainArea(const Bytes& header, std::uint32_t page, std::uint32_t main) {
  Bytes m(main, 0xFF);
  for (std::uint32_t i = 0; i < main && page * main + i < header.size(); ++i) m[i] = header[page * main + i];
  return m;
}

// The NANDCalcSwEcc code from the reference parities: bit k (k < 3) the set parity of
// bit-number bit k, bit 3 + m that of byte-index bit m; bits 12 + k and 15 + m the clear ones.
inline std::uint32_t RefNandCalcCode(const std::uint8_t* block512) {
  const ecc_test::HammingParity p = ecc_test::HammingReference(block512, 9);
  std::uint32_t code = 0;
  for (int k = 0; k < 3; ++k) code |= std::uint32_t{p.cp[2 * k + 1]} << k | std::uint32_t{p.cp[2 * k]} << (12 + k);
  for (int m = 0; m < 9; ++m) code |= std::uint32_t{p.lp[2 * m + 1]} << (3 + m) | std::uint32_t{p.lp[2 * m]} << (15 + m);
  return code;
}

// The three stored bytes of a 512-byte sector: the code's bits 0-7, 8-15, 16-23 complemented.
inline Bytes RefSectorBytes(const std::uint8_t* sector) {
  const std::uint32_t code = RefNandCalcCode(sector);
  return {static_cast<std::uint8_t>(~code), static_cast<std::uint8_t>(~code >> 8), static_cast<std::uint8_t>(~code >> 16)};
}

// The two stored tag-code bytes over the first t spare bytes followed by 0xFF to 512 bytes:
// bits 0-7 and 12-19 complemented.
inline Bytes RefTagBytes(const std::uint8_t* spare, std::uint32_t t) {
  Bytes block(512, 0xFF);
  for (std::uint32_t i = 0; i < t; ++i) block[i] = spare[i];
  const std::uint32_t code = RefNandCalcCode(block.data());
  return {static_cast<std::uint8_t>(~code), static_cast<std::uint8_t>(~code >> 12)};
}

// Where a NANDCalcSwEcc code keeps each parity: bit k (k < 3) the set parity of bit-number bit
// k, bit 3 + m that of byte-index bit m; bit 12 + k and 15 + m the clear parities. A stored
// code byte i holds code bits bit_base[i] .. bit_base[i] + 7, complemented.
inline std::vector<ecc_test::HammingBit> NandCalcLayout(std::vector<int> bit_base, int a_bits) {
  auto parity_of = [&](int code_bit) {
    const bool set = code_bit < 12;
    const int k = code_bit % 12;
    if (k < 3) return ecc_test::CP(2 * k + (set ? 1 : 0));
    return 2 * (k - 3) + (set ? 1 : 0);
  };
  std::vector<ecc_test::HammingBit> l;
  for (std::size_t i = 0; i < bit_base.size(); ++i)
    for (int b = 0; b < 8; ++b) {
      const int code_bit = bit_base[i] + b;
      const int p = parity_of(code_bit);
      if (p < 100 && p >= 2 * a_bits) continue;
      l.push_back({static_cast<int>(i), b, p});
    }
  return l;
}

// Library A's check of a stored sector code against 512 bytes read back.
inline ecc_test::HammingOutcome SectorCheck(const std::uint8_t* stored, const std::uint8_t* sector) {
  const auto kept = ecc_test::ParityFromCode(stored, NandCalcLayout({0, 8, 16}, 9), 9, true);
  return ecc_test::HammingCheck(kept, ecc_test::HammingReference(sector, 9));
}

// The same for the tag code over the first 32 spare bytes (a 32-byte block: 5 index bits).
inline ecc_test::HammingOutcome TagCheck(const std::uint8_t* stored, const std::uint8_t* spare32) {
  const auto kept = ecc_test::ParityFromCode(stored, NandCalcLayout({0, 12}, 5), 5, true);
  return ecc_test::HammingCheck(kept, ecc_test::HammingReference(spare32, 5));
}

}  // namespace flashfx33ref
