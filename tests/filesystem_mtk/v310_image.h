// The IM file of the V310 layout for tests: a control block with its two image tables and
// m_ctrlInfo in logical block 0, the code-block-remap count in code image 0's first page, FMD5
// region records with their entry tables, and a pattern everywhere else; and a model of the
// layout's block placement per socket, written from the layout's rules, to check the scheme by.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace v310 {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kMain = 2048, kSpare = 64, kPage = kMain + kSpare, kPages = 64;
inline constexpr std::uint64_t kBlock = std::uint64_t{kPage} * kPages;
inline constexpr std::uint32_t kDevBlocks = 1024;
inline constexpr std::uint32_t FF = 0xFFFFFFFF;

struct Img {
  std::uint32_t start, count, flags = 0, maxBad = 0;
};

// One FMD5 region: H0 leading blocks, the map-area blocks (ceil(H7 / block main bytes): one for
// a table up to a block's main area), H3 data blocks.
struct Region {
  std::uint32_t lead = 1, groups = 2, poolStart = 0, tableSize = 3000;
  std::vector<std::uint32_t> entries;  // block << 8 | group
  std::uint32_t data = 0;              // H3
  std::uint32_t MapBlocks() const {
    return static_cast<std::uint32_t>((std::uint64_t{tableSize} + kMain * kPages - 1) / (kMain * kPages));
  }
  std::uint32_t Blocks() const { return lead + MapBlocks() + data; }
};

struct FsImage {
  std::uint32_t start;
  std::vector<Region> regions;
  std::uint32_t count = 0;  // 0: the regions' blocks
  std::uint32_t Count() const {
    if (count != 0) return count;
    std::uint32_t n = 0;
    for (const Region& r : regions) n += r.Blocks();
    return n;
  }
};

struct Layout {
  std::vector<Img> boot;
  std::vector<Img> code;  // code[0]: the code-block-remap area (its count as the image holds it)
  std::uint32_t normalCBR = 2;
  std::vector<FsImage> fs;
  std::vector<std::uint32_t> ctrl;  // phyBlkIdx
  std::uint32_t blocks = 40;        // image blocks
  // Control block fields.
  std::uint32_t pageSize = kMain, blockSize = kMain * kPages / 1024, ioWidth = 8, featureSet = 0, fdm = 0x500,
                ecc = 3, imex = 1;
  std::uint32_t bootOff = 64, imageOff = 256, ctrlOff = kPage;  // ctrlInfo from page 1 of block 0
  int bootCount = -1, imageCount = -1;                           // -1: the tables' sizes

  // The mImage entries as the image holds them.
  std::vector<Img> Images() const {
    std::vector<Img> v = code;
    for (const FsImage& f : fs) v.push_back({f.start, f.Count(), 0x04, 0});
    return v;
  }
};

// The pattern of every byte the structures leave; spare bytes 0 and 1 of every page 0xFF (the
// good-block indicator at byte 512 of the sector layout), and main byte 2,000 of pages 0 and 1
// too: in the sector layout it lands on the device's factory-mark column, and a dump of a
// programmed device is then read back without false factory marks.
inline std::uint8_t Filler(std::uint64_t offset) {
  if (offset % kPage == kMain || offset % kPage == kMain + 1) return 0xFF;
  if (offset % kPage == 2000 && offset % kBlock < 2 * kPage) return 0xFF;
  return static_cast<std::uint8_t>((offset * 7) ^ (offset >> 8) ^ (offset >> 17));
}

inline void Put32(Bytes& b, std::uint64_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put16(Bytes& b, std::uint64_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint32_t Get32(const Bytes& b, std::uint64_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// The image offset of main-data byte n from image offset `at` (spare areas skipped).
inline std::uint64_t MainAt(std::uint64_t at, std::uint64_t n) {
  const std::uint64_t pos = at % kPage + n;
  return (at / kPage + pos / kMain) * kPage + pos % kMain;
}
// Writes what falls inside the image (tests place tables past its end on purpose).
inline void PutMain32(Bytes& b, std::uint64_t at, std::uint64_t n, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t x = MainAt(at, n + i);
    if (x < b.size()) b[x] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

inline Bytes Build(const Layout& l) {
  Bytes img(static_cast<std::size_t>(l.blocks * kBlock));
  for (std::size_t k = 0; k < img.size(); ++k) img[k] = Filler(k);
  // Control block.
  for (int i = 0; i < 48; ++i) img[i] = 0;
  Put16(img, 0, l.pageSize);
  Put16(img, 2, l.blockSize);
  img[8] = static_cast<std::uint8_t>(l.ioWidth);
  img[9] = static_cast<std::uint8_t>(l.featureSet);
  img[10] = static_cast<std::uint8_t>(l.featureSet >> 8);
  img[11] = static_cast<std::uint8_t>(l.featureSet >> 16);
  Put16(img, 12, l.fdm);
  Put16(img, 14, l.ecc);
  Put32(img, 16, l.imex);
  Put32(img, 32, l.bootOff);
  Put32(img, 36, l.imageOff);
  Put32(img, 40, l.ctrlOff);
  const std::vector<Img> images = l.Images();
  Put16(img, 44, l.bootCount < 0 ? static_cast<std::uint32_t>(l.boot.size()) : static_cast<std::uint32_t>(l.bootCount));
  Put16(img, 46, l.imageCount < 0 ? static_cast<std::uint32_t>(images.size()) : static_cast<std::uint32_t>(l.imageCount));
  auto table = [&](std::uint32_t off, const std::vector<Img>& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      PutMain32(img, off, 16 * i, t[i].start);
      PutMain32(img, off, 16 * i + 4, t[i].count);
      PutMain32(img, off, 16 * i + 8, t[i].flags);
      PutMain32(img, off, 16 * i + 12, t[i].maxBad);
    }
  };
  table(l.bootOff, l.boot);
  table(l.imageOff, images);
  PutMain32(img, l.ctrlOff, 0, static_cast<std::uint32_t>(l.ctrl.size()));
  for (std::size_t i = 0; i < l.ctrl.size(); ++i) PutMain32(img, l.ctrlOff, 4 + 4 * i, l.ctrl[i]);
  if (!l.code.empty()) Put32(img, l.code[0].start * kBlock + 20, l.normalCBR);
  for (const FsImage& f : l.fs) {
    std::uint64_t b = f.start;
    for (const Region& r : f.regions) {
      const std::uint64_t at = b * kBlock;
      for (int i = 0; i < 48; ++i) img[at + i] = 0;
      Put32(img, at, r.lead);
      Put32(img, at + 4, r.groups);
      Put32(img, at + 8, static_cast<std::uint32_t>(r.entries.size()));
      Put32(img, at + 12, r.data);
      Put32(img, at + 20, r.poolStart);
      Put32(img, at + 28, r.tableSize);
      for (std::size_t i = 0; i < r.entries.size(); ++i) Put32(img, at + 48 + 4 * i, r.entries[i]);
      b += r.Blocks();
    }
  }
  return img;
}

// The standard layout of the tests:
//   boot image 0 blocks 1-3, boot image 1 blocks 4-5 (window 4);
//   code image 0, the code-block-remap area: 6 blocks in the image (its window), normal count
//   2, so blocks 6-9; code image 1 blocks 12-15 with mapping-table pages (flag 0x01), window 6;
//   code image 2 blocks 16-17 with flag 0x40; code image 3 blocks 18-19 the U-image, code
//   image 4 blocks 20-21 the B-image;
//   one FS image from block 22: region 0 (lead 22, map 23, data 24-29), region 1 (lead 30,
//   map 31, data 32-37), entries of two groups on physical blocks 300 on and 400 on;
//   phyBlkIdx[i] = i for 60 positions.
inline Region StdRegion(std::uint32_t base) {
  Region r;
  r.data = 6;
  r.poolStart = 6;
  for (std::uint32_t j = 0; j < 6; ++j) r.entries.push_back((base + j) << 8 | (j % 2));
  // The pools: 306 g0, 307 g1, 308 g0, 309 g1, 310 g0, 311 g0 (311 the mapping block).
  const std::uint32_t groups[6] = {0, 1, 0, 1, 0, 0};
  for (std::uint32_t j = 0; j < 6; ++j) r.entries.push_back((base + 6 + j) << 8 | groups[j]);
  return r;
}

inline Layout StdLayout() {
  Layout l;
  l.boot = {{1, 3}, {4, 2, 0, 4}};
  l.code = {{6, 6}, {12, 4, 0x01, 6}, {16, 2, 0x40}, {18, 2, 0x10}, {20, 2, 0x80}};
  l.normalCBR = 2;
  l.fs = {{22, {StdRegion(300), StdRegion(400)}}};
  for (std::uint32_t i = 0; i < 60; ++i) l.ctrl.push_back(i);
  return l;
}

// ---- the placement model, per socket ----
struct Model {
  std::vector<std::uint32_t> map = std::vector<std::uint32_t>(kDevBlocks, FF);
  std::vector<std::uint32_t> pos = std::vector<std::uint32_t>(kDevBlocks, FF);
  struct Rec {
    std::uint32_t first, limit, last;
  };
  std::vector<Rec> boot, code;
  // Per region: replaced data blocks (index u -> entry index used).
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> replaced;
  bool failed = false;
  std::uint32_t codeFirst = 0, codeBefore = 0, codeLast = 0;
};

// Places the layout on a socket with these bad blocks (none of the socket's failures expected).
inline Model Place(const Layout& l, const std::set<std::uint32_t>& bad_in) {
  Model m;
  std::set<std::uint32_t> flagged = bad_in;
  std::uint32_t top = kDevBlocks - 1;
  while (flagged.count(top)) --top;
  flagged.insert(top);
  m.map[0] = top;
  const std::uint32_t P = kPages;
  auto fl = [&](std::uint32_t b) { return flagged.count(b) != 0; };
  // Boot images.
  std::uint64_t j = 0;
  for (std::size_t i = 0; i < l.boot.size(); ++i) {
    const Img& im = l.boot[i];
    for (std::uint32_t k = im.start; k < im.start + im.count; ++k) {
      if (i == 0) {
        while (fl(static_cast<std::uint32_t>(j))) ++j;
        m.map[k] = static_cast<std::uint32_t>(j);
      } else {
        while (fl(l.ctrl[j])) ++j;
        m.map[k] = l.ctrl[j];
      }
      m.pos[k] = static_cast<std::uint32_t>(j++);
    }
    if (i == 0) {
      auto it = std::find(l.ctrl.begin(), l.ctrl.end(), m.map[im.start + im.count - 1]);
      if (it != l.ctrl.end()) j = (it - l.ctrl.begin()) + 1;
    }
    Model::Rec r;
    r.first = i == 0 ? im.start * P : m.pos[im.start] * P;
    r.last = static_cast<std::uint32_t>(j * P - 1);
    r.limit = im.maxBad ? r.first + im.maxBad * P : static_cast<std::uint32_t>(j * P);
    j = r.limit / P;
    m.boot.push_back(r);
  }
  // Code images: image 0 has twice the normal count, its own count the window.
  std::vector<Img> code = l.code;
  if (!code.empty()) {
    code[0].maxBad = code[0].count;
    code[0].count = 2 * l.normalCBR;
  }
  std::uint64_t u = m.boot.back().limit / P;
  m.codeBefore = static_cast<std::uint32_t>(u - 1);
  m.codeFirst = static_cast<std::uint32_t>(u);
  m.codeLast = static_cast<std::uint32_t>(u + code[0].maxBad - 1);
  for (std::size_t i = 0; i < code.size(); ++i) {
    const Img& im = code[i];
    if (i == 0) {
      std::uint64_t a = u + 2 * l.normalCBR;
      for (std::uint32_t k = im.start; k < im.start + im.count; ++k) {
        if (fl(l.ctrl[u])) {
          while (fl(l.ctrl[a])) ++a;
          m.map[k] = l.ctrl[a++];
        } else {
          m.map[k] = l.ctrl[u];
        }
        m.pos[k] = static_cast<std::uint32_t>(u++);
      }
      u = a;
    } else {
      std::vector<std::uint32_t> blocks, positions;
      for (std::uint32_t k = 0; k < im.count; ++k) {
        while (fl(l.ctrl[u])) ++u;
        blocks.push_back(l.ctrl[u]);
        positions.push_back(static_cast<std::uint32_t>(u++));
      }
      // Flag 0x40: the first logical block on the last block, the others one block earlier.
      if (im.flags & 0x40) {
        std::rotate(blocks.begin(), blocks.end() - 1, blocks.end());
        std::rotate(positions.begin(), positions.end() - 1, positions.end());
      }
      for (std::uint32_t k = 0; k < im.count; ++k) {
        m.map[im.start + k] = blocks[k];
        m.pos[im.start + k] = positions[k];
      }
    }
    Model::Rec r;
    r.first = i == 0 ? m.codeFirst * P : m.code[i - 1].limit + 1;
    r.last = static_cast<std::uint32_t>(u * P - 1);
    const std::uint32_t v = im.maxBad ? r.first + im.maxBad * P : static_cast<std::uint32_t>(u * P);
    r.limit = v - 1;
    u = v / P;
    m.code.push_back(r);
  }
  // FS regions.
  for (const FsImage& f : l.fs) {
    std::uint32_t D = f.start;
    for (const Region& r : f.regions) {
      std::vector<std::uint32_t> cursor(r.groups, r.poolStart);
      std::vector<std::pair<std::uint32_t, std::uint32_t>> rep;
      const std::uint32_t M = D + r.lead, A = r.MapBlocks();
      for (std::uint32_t x = 0; x < r.data; ++x) {
        const std::uint32_t e = r.entries[x];
        if (!fl(e >> 8)) {
          m.map[M + A + x] = e >> 8;
          continue;
        }
        std::uint32_t& c = cursor[e & 0xFF];
        while ((r.entries[c] & 0xFF) != (e & 0xFF) || fl(r.entries[c] >> 8)) ++c;
        m.map[M + A + x] = r.entries[c] >> 8;
        rep.push_back({x, c});
        ++c;
      }
      // The map-area blocks in order: the good group-0 entries from the top down.
      std::uint32_t mb = 0;
      for (std::uint32_t x = static_cast<std::uint32_t>(r.entries.size()) - 1; x > cursor[0] && mb < A; --x) {
        if ((r.entries[x] & 0xFF) == 0 && !fl(r.entries[x] >> 8)) m.map[M + mb++] = r.entries[x] >> 8;
      }
      m.replaced.push_back(rep);
      D += r.Blocks();
    }
  }
  return m;
}

}  // namespace v310
