// The ZIMG layout worked out independently from its definition: partitions, table pages, block
// heads and their sector slices and check word. Header only; needs no bench.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "ecc/ecc_decoders.h"

namespace zimgtest {

using Bytes = std::vector<std::uint8_t>;

struct Part {
  std::uint32_t start, end, length;
};

constexpr std::uint32_t kBlocks = 1024;
constexpr std::uint32_t kMain = 2048;
constexpr std::uint32_t kPage = 2112;
constexpr std::uint32_t kMainTable = kBlocks - 1;
constexpr std::uint32_t kMirrorTable = kBlocks - 2;

// Partition 1 [0, 99] with 90 data blocks, 2 [100, 399] with 280 (the KFS0 head in 100..102),
// 3 [400, 699] with 250 (the KFS1 head in 400..402), 4 [700, 1019] with 300; 1020 to 1023 are
// left to the tables.
inline const std::vector<Part> kParts = {{0, 99, 90}, {100, 399, 280}, {400, 699, 250}, {700, 1019, 300}};

// The sector code of the slice of `sector` (512 bytes in the order the code reads them):
// byte 0 = LP7..LP0, byte 1 = LP15..LP8, byte 2 = CP5..CP0 LP17 LP16, from the reference.
inline Bytes RefSectorCode(const std::uint8_t* sector) {
  const ecc_test::HammingParity p = ecc_test::HammingReference(sector, 9);
  Bytes c(3, 0);
  for (int n = 0; n < 16; ++n) c[n / 8] = static_cast<std::uint8_t>(c[n / 8] | p.lp[n] << (n % 8));
  c[2] = static_cast<std::uint8_t>(p.lp[16] | p.lp[17] << 1);
  for (int m = 0; m < 6; ++m) c[2] = static_cast<std::uint8_t>(c[2] | p.cp[m] << (m + 2));
  return c;
}

// The four slices over a page's main area; `reversed`: the code reads each 4-byte group in
// reverse (the table pages).
inline void RefSlices(Bytes& page, bool reversed) {
  for (std::uint32_t k = 0; k < 4; ++k) {
    std::uint8_t sector[512];
    for (std::uint32_t o = 0; o < 512; ++o) sector[o] = page[512 * k + (reversed ? o ^ 3 : o)];
    const Bytes c = RefSectorCode(sector);
    std::uint8_t* slice = page.data() + kMain + 16 * k;
    slice[0] = c[0], slice[1] = c[1], slice[2] = c[2];
    slice[3] = 'A', slice[4] = 'F', slice[5] = 'M';
    slice[6] = static_cast<std::uint8_t>(c[2] & 3);
  }
}

// The table page of a socket with these bad blocks, as the flash holds it.
inline Bytes RefTablePage(const std::vector<std::uint32_t>& bad, bool main) {
  Bytes page(kPage, 0xFF);
  for (std::uint32_t b : bad) page[b / 4] = static_cast<std::uint8_t>(page[b / 4] & ~(3u << (2 * (b % 4))));
  RefSlices(page, true);
  const Bytes sig = main ? Bytes{0x42, 0x62, 0x74, 0x30, 0x01} : Bytes{0x31, 0x74, 0x62, 0x42, 0x01};
  std::copy(sig.begin(), sig.end(), page.begin() + kMain + 8);
  return page;
}

// The head check word from its definition, over the MSB-first table entries by long division.
inline std::uint32_t RefEntry(std::uint32_t v) {
  std::uint64_t r = std::uint64_t{v} << 32;
  for (int bit = 39; bit >= 32; --bit)
    if ((r >> bit) & 1) r ^= 0x104C11DB7ull << (bit - 32);
  return static_cast<std::uint32_t>(r);
}
inline std::uint32_t RefCheckWord(const std::vector<std::uint32_t>& words) {
  std::uint32_t c = ~words.at(0);
  for (std::size_t i = 1; i < words.size(); ++i) {
    for (int k = 0; k < 4; ++k) c = RefEntry(c & 0xFF) ^ (c >> 8);
    c ^= words[i];
  }
  return ~c;
}

// A head image's 131,072 bytes: the version, the entries, zeros, the check word; words least
// significant byte first.
inline Bytes RefHead(std::uint32_t version, const std::vector<std::uint32_t>& entries) {
  std::vector<std::uint32_t> w(32767, 0);
  w[0] = version;
  for (std::size_t j = 0; j < entries.size(); ++j) w[1 + j] = entries[j];
  w.push_back(RefCheckWord(w));
  Bytes out;
  out.reserve(131072);
  for (std::uint32_t v : w)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

// Page g of a head copy: main bytes 2,048g on of the head, the four slices in plain order.
inline Bytes RefHeadPage(const Bytes& head, std::uint32_t g) {
  Bytes page(kPage, 0xFF);
  std::copy(head.begin() + 2048 * g, head.begin() + 2048 * (g + 1), page.begin());
  RefSlices(page, false);
  return page;
}

// Where every partition's logical blocks Start to End lie on a socket with these bad blocks:
// on the partition's good blocks from Start on, in order.
inline std::map<std::uint32_t, std::uint32_t> RefMap(const std::vector<Part>& parts,
                                                     const std::vector<std::uint32_t>& bad) {
  const std::set<std::uint32_t> b(bad.begin(), bad.end());
  std::map<std::uint32_t, std::uint32_t> map;
  for (const Part& p : parts) {
    std::uint32_t phys = p.start;
    for (std::uint32_t l = p.start; l <= p.end; ++l, ++phys) {
      while (b.count(phys) != 0) ++phys;
      map[l] = phys;
    }
  }
  return map;
}

// Entries of a head whose partition starts at `start`: where logical blocks start + 3 on lie,
// counted from the block that holds logical `start`; every partition's blocks Start to End go
// to its good blocks in order.
inline std::vector<std::uint32_t> RefEntries(std::uint32_t start, std::uint32_t count,
                                             const std::vector<std::uint32_t>& bad,
                                             const std::vector<Part>& parts = kParts) {
  const std::map<std::uint32_t, std::uint32_t> map = RefMap(parts, bad);
  std::vector<std::uint32_t> out;
  for (std::uint32_t j = 0; j < count; ++j) out.push_back(map.at(start + 3 + j) - map.at(start));
  return out;
}

}  // namespace zimgtest
