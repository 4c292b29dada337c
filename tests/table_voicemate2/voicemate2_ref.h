// The Voicemate2 code and management block worked out from their definitions, and a bench of
// small pages (512 + 16 bytes, 2 pages a block) whose image the tests fill word by word. Header
// only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ecc/ecc_decoders.h"
#include "support/scheme_bench.h"

namespace vm2test {

using Bytes = std::vector<std::uint8_t>;

// The code of 128 or 4 bytes by its parities: column CP0..CP5 from bit 0, low LP0..LP7 (LP0..LP3
// for 4 bytes), middle LP8..LP13; column x 65,536 + middle x 256 + low.
inline std::uint32_t RefEcc(const std::uint8_t* data, std::size_t n) {
  const int a_bits = n == 128 ? 7 : 2;
  const ecc_test::HammingParity p = ecc_test::HammingReference(data, a_bits);
  std::uint32_t column = 0, low = 0, middle = 0;
  for (int m = 0; m < 6; ++m) column |= std::uint32_t{p.cp[m]} << m;
  for (int k = 0; k < 2 * a_bits; ++k) {
    if (k < 8) low |= std::uint32_t{p.lp[k]} << k;
    else middle |= std::uint32_t{p.lp[k]} << (k - 8);
  }
  return column << 16 | middle << 8 | low;
}

inline std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline void PutBe32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}
inline std::uint32_t WordEcc(std::uint32_t v) {
  std::uint8_t w[4];
  PutBe32(w, v);
  return RefEcc(w, 4);
}

inline std::uint32_t EntryAt(std::uint32_t i) { return i < 100 ? 10 + 4 * i : i < 200 ? 128 + 4 * (i - 100) : 256 + 4 * (i - 200); }

// A management block: FF, "Voicemate2", the entries (index, block) as big-endian addresses
// (block x bb) and, with codes, the two ECC records taken over the halves with the records FF.
inline Bytes RefMgmtPage(std::uint32_t page_bytes, std::uint32_t bb,
                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries, bool codes) {
  Bytes p(page_bytes, 0xFF);
  const char sig[] = "Voicemate2";
  for (int k = 0; k < 10; ++k) p[k] = static_cast<std::uint8_t>(sig[k]);
  for (const auto& [i, block] : entries) PutBe32(p.data() + EntryAt(i), block * bb);
  if (codes) {
    PutBe32(p.data() + 124, RefEcc(p.data(), 128));
    PutBe32(p.data() + 252, RefEcc(p.data() + 128, 128));
  }
  return p;
}

// The bench of small pages: main 512 + spare 16 bytes, 2 pages, so blk = 1,056 and the address
// of block b is b x 1,024; the management block has room for 68 bad blocks. The image starts
// all FF.
constexpr std::uint32_t kMain = 512;
constexpr std::uint32_t kPageBytes = 528;
constexpr std::uint32_t kPages = 2;
constexpr std::uint32_t kBlk = kPageBytes * kPages;
constexpr std::uint32_t kBb = kMain * kPages;

struct SmallBench {
  explicit SmallBench(std::uint32_t blocks = 2048) : img(std::size_t{blocks} * kBlk, 0xFF) {
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.page_size = kMain;
    g.spare_size = kPageBytes - kMain;
    g.pages_per_blk = kPages;
  }
  void Word(std::uint32_t block, std::uint32_t pos, std::uint32_t v) { PutBe32(&img[std::size_t{block} * kBlk + pos], v); }
  void Fill(std::uint32_t block, std::uint8_t v) {
    std::fill(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{block} * kBlk),
              img.begin() + static_cast<std::ptrdiff_t>(std::size_t{block + 1} * kBlk), v);
  }
  Bytes ImageBlock(std::uint32_t block) const {
    const auto at = img.begin() + static_cast<std::ptrdiff_t>(std::size_t{block} * kBlk);
    return Bytes(at, at + kBlk);
  }
  // A new bench over the image so far (set features and host limits on it, then Build).
  bench::SchemeBench& Make() {
    b = std::make_unique<bench::SchemeBench>(g);
    b->Host().SetImage(img);
    return *b;
  }
  bool Build(long id) { return b->Build(id); }

  bench::SchemeGeometry g;
  Bytes img;
  std::unique_ptr<bench::SchemeBench> b;
};

// The management block of a DUT (page 0 of logical block 0 or 65).
inline Bytes MgmtPage(bench::SchemeBench& b, int dut, std::uint32_t logical = 0) {
  bench::Window w = b.MakeWindow(0, 1);
  const auto pd = b.Page(logical, 0, w.info);
  if (!pd || pd->mode != BadBlockMgr::DATA_MODE_PER_DUT || pd->data[dut - 1] == nullptr) return {};
  return Bytes(pd->data[dut - 1], pd->data[dut - 1] + b.PageBytes());
}

// The block of entry i of a management block (its address / bb).
inline std::uint32_t EntryBlock(const Bytes& page, std::uint32_t i, std::uint32_t bb) { return Be32(&page[EntryAt(i)]) / bb; }

// The pages of logical block `block` as the scheme hands them to DUT `dut`.
inline Bytes BlockData(bench::SchemeBench& b, std::uint32_t block, int dut) {
  Bytes out;
  bench::Window w = b.MakeWindow(0, 1);
  for (std::uint32_t pg = 0; pg < b.Geometry().pages_per_blk; ++pg) {
    const auto pd = b.Page(block, pg, w.info);
    if (!pd || pd->mode != BadBlockMgr::DATA_MODE_PER_DUT) return {};
    out.insert(out.end(), pd->data[dut - 1], pd->data[dut - 1] + b.PageBytes());
  }
  return out;
}

}  // namespace vm2test
