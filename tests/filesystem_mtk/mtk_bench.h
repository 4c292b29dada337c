// Helpers of the MTK scheme-bench tests: the image with its FS block table, the pages a scheme
// hands out, and the checks of a built page's spare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem_mtk/mtk_ref.h"
#include "filesystem_mtk/wct_keys.h"
#include "support/scheme_bench.h"

namespace mtkbench {

using mtkref::Bytes;

// The image: `blocks` blocks of the bench pattern, the FS block table at the start of block
// `table_block`.
inline void Image(bench::SchemeBench& b, std::uint32_t blocks, std::uint32_t table_block, const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> img(static_cast<std::size_t>(blocks * b.BlockBytes()));
  for (std::size_t k = 0; k < img.size(); ++k) img[k] = bench::SchemeBench::ImageByte(k);
  for (std::size_t l = 0; l < values.size(); ++l)
    for (int i = 0; i < 4; ++i)
      img[static_cast<std::size_t>(table_block * b.BlockBytes()) + 4 * l + i] = static_cast<std::uint8_t>(values[l] >> (8 * i));
  b.Host().SetImage(std::move(img));
}

inline Bytes ImagePage(const bench::SchemeBench& b, std::uint32_t block, std::uint32_t page) {
  Bytes p(b.PageBytes());
  const std::uint64_t at = block * b.BlockBytes() + std::uint64_t{page} * b.PageBytes();
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = bench::SchemeBench::ImageByte(at + k);
  return p;
}

struct Got {
  BadBlockMgr::DATA_MODE_E mode;
  std::vector<Bytes> pages;  // per socket
};

inline Got PageOf(bench::SchemeBench& b, std::uint32_t block, std::uint32_t page) {
  bench::Window w = b.MakeWindow(block, 1);
  const auto pd = b.Page(block, page, w.info);
  Got g{BadBlockMgr::DATA_MODE_COMMON, {}};
  EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
  if (!pd) return g;
  g.mode = pd->mode;
  for (int s = 0; s < 4; ++s) {
    const unsigned char* d = pd->mode == BadBlockMgr::DATA_MODE_COMMON ? pd->data[0] : pd->data[s];
    g.pages.emplace_back(d, d + b.PageBytes());
  }
  return g;
}

inline Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
inline void Put(Bytes& p, std::size_t at, const Bytes& v) { std::copy(v.begin(), v.end(), p.begin() + at); }

// A built normal page: the four sector codes pass the decoder, the sum of spare words 0..30
// sits at 62; the spare's other bytes are the image's.
inline void ExpectNormalSpare(const Bytes& got, const Bytes& image) {
  const std::uint8_t* spare = got.data() + 2048;
  for (int i = 0; i < 4; ++i) {
    const Bytes sector(got.begin() + 512 * i, got.begin() + 512 * (i + 1));
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), sector, spare + 44 + 4 * i)) << "sector " << i;
  }
  Bytes want(image.begin() + 2048, image.end());
  std::copy(spare + 44, spare + 60, want.begin() + 44);
  const std::uint16_t sum = mtkref::WordSum(want.data(), 31);
  want[62] = static_cast<std::uint8_t>(sum);
  want[63] = static_cast<std::uint8_t>(sum >> 8);
  EXPECT_EQ(Bytes(got.begin() + 2048, got.end()), want);
}

// The main area as built, with the image's spare: compares main bytes only.
inline void ExpectMain(const Bytes& got, const Bytes& want_main) {
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 2048), Bytes(want_main.begin(), want_main.begin() + 2048));
}

// A built page of generation 2: each sector's two half codes pass the decoder; no sum, and the
// spare's other bytes are the image's (a pattern page: `pattern_sectors` chunks, their bytes
// 14-15 the code of bytes 0-7).
inline void ExpectGen2Spare(const Bytes& got, const Bytes& image, bool pattern, int pattern_sectors = 2) {
  Bytes want(image.begin() + 2048, image.end());
  for (int i = 0; i < (pattern ? pattern_sectors : 4); ++i) {
    const std::size_t at = 2048 + 16 * i;
    const Bytes sector(got.begin() + 512 * i, got.begin() + 512 * (i + 1));
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen2Half(), Bytes(sector.begin(), sector.begin() + 256), &got[at + 8]));
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen2Half(), Bytes(sector.begin() + 256, sector.end()), &got[at + 11]));
    std::copy(got.begin() + at + 8, got.begin() + at + 14, want.begin() + 16 * i + 8);
    if (pattern) {
      Bytes chunk(got.begin() + at, got.begin() + at + 8);
      chunk.resize(16, 0);
      EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen2Chunk8(), chunk, &got[at + 14]));
      std::copy(got.begin() + at + 14, got.begin() + at + 16, want.begin() + 16 * i + 14);
    }
  }
  EXPECT_EQ(Bytes(got.begin() + 2048, got.end()), want);
}

// The WCT partition keys set on the bench's host.
template <typename Part>
void WctPartitionKeys(bench::SchemeBench& b, const std::vector<Part>& parts) {
  for (const auto& [key, value] : mtkkeys::WctPartitionKeys(parts)) b.Set(key, value);
}

}  // namespace mtkbench
