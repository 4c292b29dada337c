// Fuzz target: what the MTK WCT/SE2/CS5 layouts (178 and its V306 variant 185) read from the
// image under "FMD Version" 0x500: the region records and entry tables of the FS disk and the
// code table. Byte 0 picks the scheme, bytes 1-4 a bad block per socket, byte 5 the format (1 or
// 3); the rest is cut in three: the records at the disk's blocks 0 and 6 (with their entry
// tables) and the code table. The scheme is built, powered up and asked for the translation and
// pages of every block of the code area and the disk.
#include <string>

#include "scheme_fuzz.h"

namespace {

constexpr std::uint32_t kDevBlocks = 64;
constexpr std::uint32_t kDisk = 8, kDiskBlocks = 20, kTableBlock = 30;
constexpr std::size_t kFixed = fuzz::kHeader + 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kFixed) return 0;
  const long id = (data[0] & 1) != 0 ? 185 : 178;
  const std::uint32_t format = (data[fuzz::kHeader] & 1) != 0 ? 1 : 3;
  bench::SocketBadBlocks bad;
  for (int k = 0; k < 4; ++k)
    if (data[1 + k] != 0xFF) bad[static_cast<std::size_t>(k)].push_back(data[1 + k] % kDevBlocks);

  static std::vector<std::uint8_t> image;
  image.assign((kTableBlock + 1) * fuzz::kBlockBytes, 0xFF);
  const std::uint8_t* rest = data + kFixed;
  const std::size_t n = size - kFixed;
  const std::size_t third = n / 3;
  const std::size_t at[3] = {kDisk * fuzz::kBlockBytes, (kDisk + 6) * fuzz::kBlockBytes, kTableBlock * fuzz::kBlockBytes + 4};
  for (int i = 0; i < 3; ++i) {
    const std::size_t len = i < 2 ? third : n - 2 * third;
    std::memcpy(image.data() + at[i], rest + i * third, std::min(len, fuzz::kBlockBytes - 4));
  }
  // L of format 3's disk.
  image[kTableBlock * fuzz::kBlockBytes] = kDiskBlocks;
  image[kTableBlock * fuzz::kBlockBytes + 1] = image[kTableBlock * fuzz::kBlockBytes + 2] =
      image[kTableBlock * fuzz::kBlockBytes + 3] = 0;

  ose::sim::debug_clear();
  bench::SchemeGeometry g;
  g.dev_blocks = kDevBlocks;
  g.img_blocks = kTableBlock + 1;
  g.blk_bad_max = 4;
  bench::SchemeBench& b = fuzz::FreshBench(g);
  b.Host().SetImageView(image.data(), image.size());
  const std::uint32_t parts[5][3] = {{0, 2, 0}, {2, 2, 1}, {4, 2, 0}, {6, 2, 1}, {kDisk, kDiskBlocks, 4}};
  const std::uint32_t count = format == 1 ? 5 : 4;
  b.Set("FMD Version", 0x500);
  b.Set("Feature set", format);
  b.Set("Max Partitions", count);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::string p = "MTK Partition " + std::to_string(k) + " ";
    b.Set(p + "Start", parts[k][0]);
    b.Set(p + "Size", parts[k][1]);
    b.Set(p + "Attribute", parts[k][2]);
  }
  b.Set("Ex-Header Block", 1 | 3u << 16);
  b.Set("Ex-Header Addr", 2000);
  b.Set("FielSystem Start Block", kDisk);
  b.Set("Map Table Offset", kTableBlock * fuzz::kPagesPerBlock * 2048);
  if (!b.Build(id) || !b.PowerUp(bad)) return 0;
  for (std::uint32_t block = 0; block < kDisk + kDiskBlocks; ++block) {
    if (!b.Translate(block)) return 0;
    bench::Window w = b.MakeWindow(block, 1);
    for (std::uint32_t page : {0u, 1u, 2u, 63u})
      if (!b.Page(block, page, w.info)) return 0;
  }
  return 0;
}
