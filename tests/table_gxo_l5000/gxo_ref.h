// The GXO layout worked out independently from its definition: partitions with their roles,
// the BBT and SBT of a socket, and the BBT/SBT page byte for byte. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "table_zimg/zimg_layout_ref.h"

namespace gxotest {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kUnused = 0xFFFFFFFF;
constexpr std::uint32_t kMain = 2048;
constexpr std::uint32_t kPage = 2112;
constexpr std::uint32_t kEntries = 340;
constexpr std::uint32_t kMB = 0x4D42, kSO = 0x534F, kRO = 0x524F;

struct Part {
  std::uint32_t start, end, size, id;
};

// MB [0, 26] with 20 data blocks, the IPL partition [27, 49], SO [50, 199], RO [200, 299], the
// SBT partition [300, 339] (no data), and a last partition [340, 1023].
inline const std::vector<Part> kParts = {{0, 26, 20, kMB},    {27, 49, 10, 0x4950}, {50, 199, 140, kSO},
                                         {200, 299, 90, kRO}, {300, 339, 0, 0x5342}, {340, 1023, 600, 0}};

// What one socket's tables hold.
struct Tables {
  Bytes bbt = Bytes(kEntries, 0xFF);
  std::vector<std::uint16_t> sbt = std::vector<std::uint16_t>(kEntries, 0xFFFF);
  std::vector<std::uint32_t> unreplaced;  // bad blocks of the replaced range left without a block
};

inline int RoleIndex(const std::vector<Part>& parts, std::uint32_t id) {
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].id == id) return static_cast<int>(i);
  return -1;
}

// The replaced range is [SO Start, SBT Start); the spare pool the good blocks of the SBT
// partition below its End, lowest first, each used once.
inline Tables RefTables(const std::vector<Part>& parts, const std::vector<std::uint32_t>& bad) {
  Tables t;
  const std::set<std::uint32_t> b(bad.begin(), bad.end());
  for (std::uint32_t x : b)
    if (x < kEntries) t.bbt[x] = 0x00;
  const Part& so = parts[RoleIndex(parts, kSO)];
  const Part& sp = parts[RoleIndex(parts, kRO) + 1];
  std::vector<std::uint32_t> pool;
  for (std::uint32_t c = sp.start; c < sp.end && c < kEntries; ++c) {
    if (b.count(c) != 0)
      t.sbt[c] = 0x0000;
    else
      pool.push_back(c);
  }
  std::size_t next = 0;
  for (std::uint32_t x = so.start; x < sp.start && x < kEntries; ++x) {
    if (b.count(x) == 0) continue;
    if (next == pool.size()) {
      t.unreplaced.push_back(x);
      continue;
    }
    const std::uint32_t r = pool[next++];
    t.bbt[x] = 0x01;
    t.sbt[x] = static_cast<std::uint16_t>(r);
    t.sbt[r] = static_cast<std::uint16_t>(x);
  }
  return t;
}

// Physical block of every partition's logical blocks Start..End: the skip within the
// partition (past the device: no block), then the replaced range onto itself and its
// replacements.
inline std::map<std::uint32_t, std::uint32_t> RefMap(const std::vector<Part>& parts,
                                                     const std::vector<std::uint32_t>& bad) {
  const std::set<std::uint32_t> b(bad.begin(), bad.end());
  std::map<std::uint32_t, std::uint32_t> m;
  for (const Part& p : parts) {
    std::uint32_t phys = p.start;
    for (std::uint32_t l = p.start; l <= p.end; ++l, ++phys) {
      while (b.count(phys) != 0) ++phys;
      m[l] = phys < 1024 ? phys : kUnused;
    }
  }
  const Tables t = RefTables(parts, bad);
  const Part& so = parts[RoleIndex(parts, kSO)];
  const Part& sp = parts[RoleIndex(parts, kRO) + 1];
  for (std::uint32_t x = so.start; x < sp.start && x < kEntries; ++x) {
    if (t.bbt[x] == 0xFF) m[x] = x;
    if (t.bbt[x] == 0x01) m[x] = t.sbt[x];
  }
  return m;
}

inline void Le(Bytes& p, std::size_t at, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) p[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

inline std::uint32_t Sum(const Bytes& p, std::size_t from, std::size_t count) {
  std::uint32_t s = 0;
  for (std::size_t k = from; k < from + count; ++k) s += p[k];
  return s;
}

// The page of a socket with these tables.
inline Bytes RefPage(const Tables& t) {
  Bytes p(kPage, 0xFF);
  const std::uint8_t head[4] = {0x42, 0x42, 0x4D, 0x00};
  std::copy(head, head + 4, p.begin());
  Le(p, 4, 32, 4);
  Le(p, 8, 372, 4);
  Le(p, 12, 340, 2);
  Le(p, 14, 50, 2);
  Le(p, 16, 260, 2);
  Le(p, 18, 60, 2);
  std::copy(t.bbt.begin(), t.bbt.end(), p.begin() + 32);
  for (std::uint32_t b = 0; b < kEntries; ++b) Le(p, 372 + 2 * b, t.sbt[b], 2);
  Le(p, 20, Sum(p, 32, 340), 4);
  Le(p, 24, Sum(p, 372, 680), 4);
  Le(p, 28, Sum(p, 0, 28), 4);
  Le(p, kMain + 6, 0x4D42, 2);  // "BM"
  Le(p, kMain + 8, 0, 2);
  Le(p, kMain + 12, 1052, 4);
  for (std::uint32_t k = 0; k < 4; ++k) {
    const Bytes c = zimgtest::RefSectorCode(p.data() + 512 * k);
    for (int j = 0; j < 3; ++j) p[kMain + 16 * k + 2 + j] = static_cast<std::uint8_t>(~c[j]);
  }
  Le(p, kMain + 62, Sum(p, kMain, 62) & 0xFFFF, 2);
  return p;
}

}  // namespace gxotest
