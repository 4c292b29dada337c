// Reference model of the i.MX NFC Hamming codes and table pages for the tests, worked out bit by
// bit from the layouts (independent of the module's parity core), and a single-error decoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace imxtest {

using Bytes = std::vector<std::uint8_t>;

// Plain (not complemented) parities of `bytes` bytes: lp[2k + a_k] over the bytes' bits, cp.
struct RefNfc {
  unsigned lp[18] = {};
  unsigned cp[6] = {};
};

inline RefNfc NfcParities(const std::uint8_t* d, unsigned bytes, unsigned index_bits) {
  static constexpr unsigned kCpMask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
  RefNfc p;
  for (unsigned i = 0; i < bytes; ++i)
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((d[i] >> bit) & 1) == 0) continue;
      for (unsigned k = 0; k < index_bits; ++k) p.lp[2 * k + ((i >> k) & 1)] ^= 1;
      for (unsigned m = 0; m < 6; ++m)
        if ((kCpMask[m] >> bit) & 1) p.cp[m] ^= 1;
    }
  return p;
}

// The 24-bit sector code: bits 0-15 ~LP2..~LP17, 16-21 ~CP0..~CP5, 22 ~LP0, 23 ~LP1.
inline std::uint32_t RefEcc512(const std::uint8_t* d) {
  const RefNfc p = NfcParities(d, 512, 9);
  std::uint32_t v = 0;
  for (unsigned m = 0; m < 16; ++m) v |= (p.lp[m + 2] ^ 1u) << m;
  for (unsigned m = 0; m < 6; ++m) v |= (p.cp[m] ^ 1u) << (16 + m);
  v |= (p.lp[0] ^ 1u) << 22 | (p.lp[1] ^ 1u) << 23;
  return v;
}

// The 10-bit spare code: bit 0 ~LP2, 1 ~LP3, 2-7 ~CP0..~CP5, 8 ~LP0, 9 ~LP1.
inline std::uint32_t RefEcc3(const std::uint8_t* d) {
  const RefNfc p = NfcParities(d, 3, 2);
  std::uint32_t v = (p.lp[2] ^ 1u) | (p.lp[3] ^ 1u) << 1;
  for (unsigned m = 0; m < 6; ++m) v |= (p.cp[m] ^ 1u) << (2 + m);
  v |= (p.lp[0] ^ 1u) << 8 | (p.lp[1] ^ 1u) << 9;
  return v;
}

inline Bytes LeBytes(std::uint32_t v, int n) {
  Bytes out;
  for (int k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

// Single-error correction of 512 data bytes against a stored sector code: 0 clean, 1 one data
// bit corrected in place, 2 one code bit wrong (data untouched), -1 uncorrectable.
inline int CorrectSector(std::uint8_t* d, std::uint32_t stored) {
  const std::uint32_t diff = (stored ^ RefEcc512(d)) & 0xFFFFFF;
  if (diff == 0) return 0;
  if ((diff & (diff - 1)) == 0) return 2;
  // Back to parity order: LP0..LP17 in bits 0..17, CP0..CP5 in 18..23.
  const std::uint32_t lp = ((diff & 0xFFFF) << 2) | ((diff >> 22) & 3);
  const std::uint32_t cp = (diff >> 16) & 0x3F;
  unsigned byte = 0, bit = 0;
  for (unsigned k = 0; k < 9; ++k) {
    const unsigned pair = (lp >> (2 * k)) & 3;
    if (pair != 1 && pair != 2) return -1;
    byte |= (pair == 2 ? 1u : 0u) << k;
  }
  for (unsigned m = 0; m < 3; ++m) {
    const unsigned pair = (cp >> (2 * m)) & 3;
    if (pair != 1 && pair != 2) return -1;
    bit |= (pair == 2 ? 1u : 0u) << m;
  }
  d[byte] ^= static_cast<std::uint8_t>(1u << bit);
  return 1;
}

// A socket's table page: `base` (the template, or all FF), bytes 0..n-1 FF with the fields of
// `bad` cleared, `sig` 01 FF at n, the byte pairs swapped when `swap`, then the two codes.
inline Bytes RefImxPage(Bytes base, const std::vector<std::uint32_t>& bad, bool main_copy, bool swap,
                        std::size_t n = 512) {
  std::memset(base.data(), 0xFF, n);
  for (std::uint32_t b : bad) base[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  const std::uint8_t main_sig[4] = {0x42, 0x62, 0x74, 0x30};
  const std::uint8_t mirror_sig[4] = {0x31, 0x74, 0x62, 0x42};
  std::memcpy(base.data() + n, main_copy ? main_sig : mirror_sig, 4);
  base[n + 4] = 0x01;
  base[n + 5] = 0xFF;
  if (swap)
    for (std::size_t k = 0; k + 1 < base.size(); k += 2) std::swap(base[k], base[k + 1]);
  const Bytes e = LeBytes(RefEcc512(base.data()), 3);
  const Bytes f = LeBytes(RefEcc3(base.data() + n), 2);
  std::memcpy(base.data() + n + 6, e.data(), 3);
  std::memcpy(base.data() + n + 9, f.data(), 2);
  return base;
}

}  // namespace imxtest
