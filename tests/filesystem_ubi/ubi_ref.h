// Reference pieces for the UBI image tests, written from the layout and independent of the
// scheme code: image headers, erase-counter headers with a bitwise CRC, the expected block
// assignment of a partition, and checks of a header's spare ECC through the BCH decoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "ecc/ecc_decoders.h"

namespace ubiref {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Part {
  std::uint32_t lstart, lsize, pstart, psize;
  std::uint8_t flag;  // 1 = UBI
};

inline void Le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Writes the header into block 0 of img (count, entries, flags); pair-swaps the entry table
// for a 16-bit bus.
inline void WriteHeader(Bytes& img, const std::vector<Part>& parts, std::uint32_t count, bool x16 = false) {
  Le32(&img[4], count);
  for (std::size_t i = 0; i < parts.size() && i < 15; ++i) {
    std::uint8_t* e = &img[512 + 16 * i];
    Le32(e, parts[i].lstart);
    Le32(e + 4, parts[i].lsize);
    Le32(e + 8, parts[i].pstart);
    Le32(e + 12, parts[i].psize);
    img[752 + i] = parts[i].flag;
  }
  if (x16)
    for (std::size_t k = 512; k < 752; k += 2) std::swap(img[k], img[k + 1]);
}

// The standard CRC-32, bit by bit (reflected 0xEDB88320), started at 0xFFFFFFFF and not
// inverted at the end: the value the UBI header carries.
inline std::uint32_t UbiCrc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c;
}

// The 64-byte erase-counter header in its big-endian form with `seq` at bytes 24-27.
inline Bytes EcHeaderBig(const std::uint8_t seq[4]) {
  Bytes h(64, 0);
  const std::uint8_t magic[4] = {0x55, 0x42, 0x49, 0x23};
  std::copy(magic, magic + 4, h.begin());
  h[4] = 1;
  Be32(&h[16], 2048);
  Be32(&h[20], 4096);
  std::copy(seq, seq + 4, h.begin() + 24);
  Be32(&h[60], UbiCrc(h.data(), 60));
  return h;
}

// Whether h begins with a big-endian erase-counter header whose magic and CRC are right; with
// `little` the header's 4-byte groups are reversed first.
inline bool EcHeaderValid(const std::uint8_t* page, bool little) {
  Bytes h(page, page + 64);
  if (little)
    for (std::size_t k = 0; k < 64; k += 4) std::reverse(h.begin() + k, h.begin() + k + 4);
  const std::uint32_t crc = static_cast<std::uint32_t>(h[60]) << 24 | h[61] << 16 | h[62] << 8 | h[63];
  return h[0] == 0x55 && h[1] == 0x42 && h[2] == 0x49 && h[3] == 0x23 && h[4] == 1 && crc == UbiCrc(h.data(), 60);
}

// Physical blocks of partition p on a socket with `bad` blocks: data first, then padding, the
// rest kNone (n = LSize + padding entries).
inline std::vector<std::uint32_t> Assign(const Part& p, const std::vector<std::uint32_t>& bad) {
  std::vector<std::uint32_t> good;
  for (std::uint32_t b = p.pstart; b < p.pstart + p.psize; ++b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) good.push_back(b);
  std::vector<std::uint32_t> out(p.flag == 1 ? p.psize : p.lsize, kNone);
  for (std::size_t k = 0; k < out.size() && k < good.size(); ++k) out[k] = good[k];
  return out;
}

// The spare ECC of a 2,048 + 64-byte page checked by the BCH decoder: every sector's codeword
// has zero syndromes. HUMAX: t = 4 over GF(2^14), the sector and 9 bytes 0xFF bit 7 first, 7
// parity bytes at spare 16 k + 9. IP8855E: t = 8 over GF(2^13), the sector bit 0 first, 13
// parity bytes at spare 12 + 13 k, bit 0 first.
inline bool SpareEccValid(const std::uint8_t* page, bool humax) {
  static const ecc_test::BchDecoder dec14(14, BCH_POLY_GF14_BRCM, 4);
  static const ecc_test::BchDecoder dec13(13, BCH_POLY_GF13, 8);
  for (int k = 0; k < 4; ++k) {
    ecc_test::BitPoly c;
    if (humax) {
      Bytes m(page + 512 * k, page + 512 * k + 512);
      m.insert(m.end(), 9, 0xFF);
      const auto mb = ecc_test::StreamBits(m.data(), m.size(), ecc_test::BitOrder::kMsbFirst);
      auto pb = ecc_test::StreamBits(page + 2048 + 16 * k + 9, 7, ecc_test::BitOrder::kMsbFirst);
      pb.resize(56);
      c = ecc_test::CodePoly(mb, pb, 56, true);
    } else {
      const auto mb = ecc_test::StreamBits(page + 512 * k, 512, ecc_test::BitOrder::kLsbFirst);
      auto pb = ecc_test::StreamBits(page + 2048 + 12 + 13 * k, 13, ecc_test::BitOrder::kLsbFirst);
      pb.resize(104);
      c = ecc_test::CodePoly(mb, pb, 104, true);
    }
    const auto& dec = humax ? dec14 : dec13;
    const std::vector<int> s = dec.Syndromes(c);
    for (std::size_t j = 1; j < s.size(); ++j)
      if (s[j] != 0) return false;
  }
  return true;
}

// The IP8855E controller's ECC of one 512-byte sector from the layout's own terms: the sector's
// bits byte 0 first, bit 0 first, divided by the t = 8 generator over GF(2^13) whose
// coefficients x^0 .. x^103 the 13 bytes C4 DF ... A8 hold (byte j bit 7 - b = x^(8j + b)); the
// 104 parity bits from x^103 down, packed bit 0 first.
inline Bytes Ip8855eSectorEcc(const std::uint8_t* sector) {
  static const std::uint8_t g[13] = {0xC4, 0xDF, 0x23, 0xA3, 0x82, 0xE1, 0xC8, 0x30, 0xDE, 0x07, 0x28, 0x9F, 0xA8};
  ecc_test::BitPoly gen(105, 0);
  for (int j = 0; j < 13; ++j)
    for (int b = 0; b < 8; ++b) gen[8 * j + b] = (g[j] >> (7 - b)) & 1;
  gen[104] = 1;
  const ecc_test::BitPoly r =
      ecc_test::ReferenceRemainder(ecc_test::StreamBits(sector, 512, ecc_test::BitOrder::kLsbFirst), gen);
  std::vector<std::uint8_t> bits(r.rbegin(), r.rend());
  return ecc_test::StreamPack(bits, ecc_test::BitOrder::kLsbFirst, 13);
}

}  // namespace ubiref
