// The fuzz targets' drive of a scheme through the scheme bench, on a small device (8 blocks
// of 64 pages) so that one input runs in about a millisecond.
//
// Input layout: byte 0 picks the scheme from the target's list, bytes 1-4 give a bad block per
// socket (0xFF: none), the rest is data for the structure the target fuzzes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace fuzz {

inline constexpr std::uint32_t kBlocks = 8;
inline constexpr std::size_t kHeader = 5;
inline constexpr std::size_t kBlockBytes = 64 * (2048 + 64);

inline bench::SchemeGeometry SmallDevice() {
  bench::SchemeGeometry g;
  g.dev_blocks = kBlocks;
  g.img_blocks = kBlocks;
  g.blk_bad_max = 2;
  return g;
}

// The sockets' bad blocks from input bytes 1-4.
inline bench::SocketBadBlocks BadBlocksOf(const std::uint8_t* data) {
  bench::SocketBadBlocks bad;
  for (int k = 0; k < 4; ++k)
    if (data[1 + k] != 0xFF) bad[static_cast<std::size_t>(k)].push_back(data[1 + k] % kBlocks);
  return bad;
}

// The bench of the target, kept across inputs and reset to the fresh state for each (its
// memory is reused, so that an input allocates no bench or host work space of its own). It
// builds without the registry listing, which no input changes, and without recording the
// host calls, which no target reads.
inline bench::SchemeBench& FreshBench(const bench::SchemeGeometry& g) {
  static bench::SchemeBench b(g);
  b.Reset(g);
  b.SetListOnBuild(false);
  b.Host().SetRecordCalls(false);
  return b;
}

// Resets the bench once more when the input ends, so that what the input allocated is freed
// within it. libFuzzer runs an input a second time, looking for a leak, whenever it ends with
// more allocations than frees; a bench that kept the input's scheme and host state until the
// next input made that the case for about every other input.
class ResetAtEnd {
 public:
  ResetAtEnd(bench::SchemeBench& b, const bench::SchemeGeometry& g) : b_(b), g_(g) {}
  ~ResetAtEnd() { b_.Reset(g_); }
  ResetAtEnd(const ResetAtEnd&) = delete;
  ResetAtEnd& operator=(const ResetAtEnd&) = delete;

 private:
  bench::SchemeBench& b_;
  bench::SchemeGeometry g_;
};

// Whether the input can pick a scheme; `id` is the one picked.
inline bool Pick(const std::uint8_t* data, std::size_t size, const std::vector<long>& ids, long& id) {
  if (size < kHeader || ids.empty()) return false;
  id = ids[data[0] % ids.size()];
  return true;
}

inline constexpr std::uint32_t kPagesPerBlock = 64;
inline constexpr std::uint32_t kPageBytes = 2048 + 64;
// Pages at the start of a block that a scheme may treat apart (boot addresses, table pages).
inline constexpr std::uint32_t kLeadPages = 10;

// The pages of a block worth asking for when the input's data fill its first `data_bytes`
// bytes: every page holding data, the first kLeadPages and the last two (the pages the schemes
// treat apart). The pages between are erased and go through the same path as their erased
// neighbours, so leaving them out loses no path and saves most of an input's encoding.
inline std::vector<std::uint32_t> PagesToAsk(std::size_t data_bytes) {
  const std::size_t data_pages = (data_bytes + kPageBytes - 1) / kPageBytes;
  std::uint32_t lead = kLeadPages;
  if (data_pages + 1 > lead) lead = static_cast<std::uint32_t>(std::min<std::size_t>(data_pages + 1, kPagesPerBlock));
  std::vector<std::uint32_t> pages;
  for (std::uint32_t p = 0; p < lead; ++p) pages.push_back(p);
  for (std::uint32_t p = std::max(lead, kPagesPerBlock - 2); p < kPagesPerBlock; ++p) pages.push_back(p);
  return pages;
}

// A window over the whole image `image` of `blocks` blocks (the schemes only read it).
inline ImagePageInfo WholeImageWindow(std::vector<std::uint8_t>& image, std::uint32_t blocks) {
  ImagePageInfo info{};
  info.beg_data_p = image.data();
  info.end_data_p = image.data() + image.size() - 1;
  info.num_sectors = blocks;
  return info;
}

// Builds and powers up scheme `id` with the whole image `image` at the host, then asks for the
// pages `pages` of each block in `blocks` through a window over the whole image. A raise ends a
// step, as on the programmer; anything else the sanitizers catch is a finding.
inline void DriveImage(long id, const bench::SocketBadBlocks& bad, std::vector<std::uint8_t>& image,
                       const std::vector<std::uint32_t>& blocks, const std::vector<std::uint32_t>& pages) {
  ose::sim::debug_clear();
  bench::SchemeBench& b = FreshBench(SmallDevice());
  const ResetAtEnd end(b, SmallDevice());
  // The host reads the image in place (no copy per input).
  b.Host().SetImageView(image.data(), image.size());
  if (!b.Build(id)) return;
  if (!b.PowerUp(bad)) return;
  ImagePageInfo info = WholeImageWindow(image, kBlocks);
  for (std::uint32_t block : blocks)
    for (std::uint32_t page : pages)
      if (!b.Page(block, page, info)) return;
}

}  // namespace fuzz
