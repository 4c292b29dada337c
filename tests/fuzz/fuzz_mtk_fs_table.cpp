// Fuzz target: the FS block table of the MTK file translation layouts (MTK File Trans format,
// MTK NAND FDM 4.5), read from the image. The FS partition starts at block 0 with two regions;
// input byte 5 gives L (0 to 20), the following 4 L bytes the table values (little-endian),
// bytes 1-4 a bad block per socket within the regions. The scheme is built, powered up and asked
// for page 0 of each logical FS block and pattern block.
#include "scheme_fuzz.h"

namespace {

constexpr std::uint32_t kDevBlocks = 1024;
constexpr std::uint32_t kMaxLogical = 20;

void Keys(bench::SchemeBench& b, long id, std::uint32_t logical) {
  for (int n = 1; n <= 16; ++n) {
    const std::string k = "MTK Partition " + std::to_string(n) + " ";
    const bool fs = n == 1;
    b.Set(k + "Start", fs ? 0 : 0xFFFFFFFF);
    b.Set(k + "Size", fs ? 512 : 0);
    b.Set(k + "CodeFlag", fs ? 0 : 1);
    b.Set(k + (id == 99 ? "MFlag" : "MRFlag"), fs && id == 99 ? logical : 0);
    if (id != 99) b.Set(k + "Max blocks", fs ? logical : 0);
  }
  b.Set("Version", 1);
  b.Set("Feature set", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  long id = 0;
  if (!fuzz::Pick(data, size, {99, 157}, id) || size < fuzz::kHeader + 1) return 0;
  const std::uint32_t logical = data[fuzz::kHeader] % (kMaxLogical + 1);
  bench::SocketBadBlocks bad;
  for (int k = 0; k < 4; ++k)
    if (data[1 + k] != 0xFF) bad[static_cast<std::size_t>(k)].push_back((data[1 + k] * 2u) % 512);

  const std::uint32_t table_block = logical + 2;
  // The image stays erased but for the bytes the last input wrote, which are erased again.
  static std::vector<std::uint8_t> image((kMaxLogical + 3) * fuzz::kBlockBytes, 0xFF);
  static std::size_t written_at = 0, written = 0;
  std::memset(image.data() + written_at, 0xFF, written);
  const std::size_t at = table_block * fuzz::kBlockBytes;
  const std::size_t n = size - fuzz::kHeader - 1;
  written_at = at;
  written = n < 4 * logical ? n : 4 * logical;
  std::memcpy(image.data() + at, data + fuzz::kHeader + 1, written);

  ose::sim::debug_clear();
  bench::SchemeGeometry g;
  g.dev_blocks = kDevBlocks;
  g.img_blocks = kDevBlocks;
  bench::SchemeBench& b = fuzz::FreshBench(g);
  const fuzz::ResetAtEnd end(b, g);
  // The image ends with the table block.
  b.Host().SetImageView(image.data(), at + fuzz::kBlockBytes);
  Keys(b, id, logical);
  if (!b.Build(id) || !b.PowerUp(bad)) return 0;
  // One window, refilled for each block (its memory kept across inputs).
  static bench::Window w;
  for (std::uint32_t block = 0; block < logical + 2; ++block) {
    b.MakeWindow(w, block, 1);
    if (!b.Page(block, 0, w.info) || !b.Translate(block)) return 0;
  }
  return 0;
}
