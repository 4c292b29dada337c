// Fuzz target: the address tables of the Voicemate2 layouts (ids 51 and 65, the latter with
// four languages). The input's data fill the table blocks in turn, on a device of 2,048 blocks
// of small pages (512 + 16 bytes, 2 pages), which both layouts need at least; the scheme is
// built, powered up (which rewrites the tables per socket) and asked for the pages of the
// tables, their ECC blocks and the management blocks.
//
// Input: byte 0 picks the layout, bytes 1-4 a bad block per socket (8 x the byte; 0xFF: none),
// the rest the tables' bytes.
#include <cstring>

#include "scheme_fuzz.h"

namespace {

constexpr std::uint32_t kDevBlocks = 2048;
constexpr std::uint32_t kPages = 2;
constexpr std::size_t kBlk = kPages * (512 + 16);

struct Layout {
  long id;
  std::uint32_t areas;
  std::uint32_t first_area;                   // A(0)
  std::vector<std::uint32_t> fixed;           // fixed tables and their ECC blocks
};
const Layout kLayouts[] = {{51, 3, 524, {79, 80}}, {65, 4, 456, {80, 81, 84, 85}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < fuzz::kHeader) return 0;
  const Layout& l = kLayouts[data[0] % 2];
  bench::SocketBadBlocks bad;
  for (int k = 0; k < 4; ++k)
    if (data[1 + k] != 0xFF) bad[static_cast<std::size_t>(k)].push_back(data[1 + k] * 8u);

  std::vector<std::uint32_t> tables = l.fixed, pages = l.fixed;
  for (std::uint32_t g = 0; g < l.areas; ++g) {
    const std::uint32_t a = l.first_area + 398 * g;
    for (std::uint32_t k : {0u, 1u, 68u}) tables.push_back(a + k);
    for (std::uint32_t k : {0u, 1u, 2u, 3u, 68u, 69u}) pages.push_back(a + k);
  }
  // Erased but for the tables; only the blocks the last input wrote are erased again.
  static std::vector<std::uint8_t> image(kBlk * kDevBlocks, 0xFF);
  static std::vector<std::uint32_t> written;
  for (std::uint32_t t : written) std::memset(image.data() + t * kBlk, 0xFF, kBlk);
  written.clear();
  const std::uint8_t* body = data + fuzz::kHeader;
  std::size_t n = size - fuzz::kHeader;
  for (std::uint32_t t : tables) {
    const std::size_t take = n < kBlk ? n : kBlk;
    std::memcpy(image.data() + t * kBlk, body, take);
    if (take > 0) written.push_back(t);
    body += take;
    n -= take;
  }

  ose::sim::debug_clear();
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = kDevBlocks;
  g.page_size = 512;
  g.spare_size = 16;
  g.pages_per_blk = kPages;
  bench::SchemeBench& b = fuzz::FreshBench(g);
  const fuzz::ResetAtEnd end(b, g);
  b.Host().SetImageView(image.data(), image.size());
  b.Set("Voicemate2 - language cnt", 4);
  if (!b.Build(l.id) || !b.PowerUp(bad)) return 0;
  pages.push_back(0);
  ImagePageInfo info = fuzz::WholeImageWindow(image, kDevBlocks);
  for (std::uint32_t block : pages)
    for (std::uint32_t page = 0; page < kPages; ++page)
      if (!b.Page(block, page, info)) return 0;
  return 0;
}
