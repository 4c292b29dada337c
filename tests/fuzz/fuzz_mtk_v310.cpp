// Fuzz target: the IM file of the MTK WCT V310 layout. The input is xor-ed into a sound IM file
// (an all-zero input leaves it as it is): its first 48 bytes into the control block, the next
// ones into the rest of block 0's first two pages (the image tables and m_ctrlInfo), then into
// the first FS region's record and entry table and the code-block-remap count. The scheme is
// built, powered up with the input's bad blocks and asked for the pages of every image block.
#include "filesystem_mtk/v310_image.h"
#include "scheme_fuzz.h"

namespace {

constexpr long kId = 232;
constexpr std::size_t kBlock0Bytes = 2 * v310::kPage;
constexpr std::size_t kRegionBytes = 48 + 4 * 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < fuzz::kHeader) return 0;
  static const std::vector<std::uint8_t> base = v310::Build(v310::StdLayout());
  // The image is copied once; an input changes only the ranges below, which are set back from
  // the sound image first (a copy of the whole image per input took a quarter of the time).
  static std::vector<std::uint8_t> image = base;
  bench::SocketBadBlocks bad;
  for (int k = 0; k < 4; ++k)
    if (data[1 + k] != 0xFF) bad[static_cast<std::size_t>(k)].push_back((data[1 + k] * 5u) % 420);
  const std::uint8_t* in = data + fuzz::kHeader;
  std::size_t n = size - fuzz::kHeader;
  auto mix = [&](std::uint64_t at, std::size_t bytes) {
    std::copy_n(base.begin() + static_cast<std::ptrdiff_t>(at), bytes, image.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = 0; i < bytes && n > 0; ++i, ++in, --n) image[at + i] ^= *in;
  };
  mix(0, kBlock0Bytes);
  mix(22 * v310::kBlock, kRegionBytes);
  mix(6 * v310::kBlock + 20, 4);

  ose::sim::debug_clear();
  bench::SchemeBench& b = fuzz::FreshBench(bench::SchemeGeometry{});
  b.Host().SetImageView(image.data(), image.size());
  if (!b.Build(kId) || !b.PowerUp(bad)) return 0;
  ImagePageInfo info = fuzz::WholeImageWindow(image, 40);
  for (std::uint32_t block = 0; block < 40; ++block) {
    if (!b.Translate(block)) return 0;
    for (std::uint32_t page : {0u, 1u, 2u, 3u, 63u})
      if (!b.Page(block, page, info)) return 0;
  }
  return 0;
}
