// Fuzz target: what the MTK WCT/SE2/CS5 layout reads from the image and the job: the FS block
// table's header L and values at "Map Table Offset", the ex-header record's address and blocks,
// the window size. Input byte 5 picks the format (1 to 3) and partition 2's window (its upper
// bits), bytes 6-9 "Ex-Header Addr", bytes 10-13 "Ex-Header Block", the rest the table block
// (L, then the values). The scheme is built, powered up and asked for pages of the code blocks,
// the FS blocks and the ex-header blocks.
#include <string>

#include "scheme_fuzz.h"

namespace {

constexpr std::uint32_t kDevBlocks = 1024;
constexpr std::uint32_t kFsL = 16, kFsP = 24, kTableBlock = 20;
constexpr std::size_t kFixed = fuzz::kHeader + 9;

std::uint32_t Le(const std::uint8_t* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kFixed) return 0;
  const std::uint32_t format = 1 + data[fuzz::kHeader] % 3;
  const std::uint32_t window = data[fuzz::kHeader] >> 4;
  bench::SocketBadBlocks bad;
  for (int k = 0; k < 4; ++k)
    if (data[1 + k] != 0xFF) bad[static_cast<std::size_t>(k)].push_back((data[1 + k] * 3u) % 600);

  // The image stays erased but for the table block's bytes the last input wrote, which are
  // erased again.
  static std::vector<std::uint8_t> image((kTableBlock + 1) * fuzz::kBlockBytes, 0xFF);
  static std::size_t written = 0;
  std::uint8_t* const table = image.data() + kTableBlock * fuzz::kBlockBytes;
  std::memset(table, 0xFF, written);
  const std::size_t n = size - kFixed;
  const std::size_t room = fuzz::kBlockBytes;
  written = n < room ? n : room;
  std::memcpy(table, data + kFixed, written);

  ose::sim::debug_clear();
  bench::SchemeGeometry g;
  g.dev_blocks = kDevBlocks;
  g.img_blocks = kTableBlock + 1;
  bench::SchemeBench& b = fuzz::FreshBench(g);
  const fuzz::ResetAtEnd end(b, g);
  b.Host().SetImageView(image.data(), image.size());
  const std::uint32_t parts[4][4] = {{0, 2, 0, 0}, {2, 4, 1, 0}, {6, 2, 1, window}, {8, 2, 1 | 0x20, 0}};
  b.Set("Feature set", format);
  b.Set("Max Partitions", 4);
  for (int k = 0; k < 4; ++k) {
    const std::string p = "MTK Partition " + std::to_string(k) + " ";
    b.Set(p + "Start", parts[k][0]);
    b.Set(p + "Size", parts[k][1]);
    b.Set(p + "Attribute", parts[k][2]);
    b.Set(p + "Max Blks", parts[k][3]);
  }
  b.Set("Ex-Header Addr", Le(data + fuzz::kHeader + 1));
  b.Set("Ex-Header Block", Le(data + fuzz::kHeader + 5));
  b.Set("FielSystem Start Block", kFsL);
  b.Set("FielSystem Start Physical Block", kFsP);
  b.Set("FileSystem Physical number of Blocks", 512);
  b.Set("Map Table Offset", static_cast<std::uint32_t>(kTableBlock * fuzz::kBlockBytes));
  if (!b.Build(178) || !b.PowerUp(bad)) return 0;
  // One window, refilled for each block (its memory kept across inputs).
  static bench::Window w;
  for (std::uint32_t block = 0; block < kTableBlock; ++block) {
    if (!b.Translate(block)) return 0;
    b.MakeWindow(w, block, 1);
    for (std::uint32_t page : {0u, 1u, 63u})
      if (!b.Page(block, page, w.info)) return 0;
  }
  return 0;
}
