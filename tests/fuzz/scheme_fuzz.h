// The fuzz targets' drive of a scheme through the scheme bench, on a small device (8 blocks
// of 64 pages) so that one input runs in about a millisecond.
//
// Input layout: byte 0 picks the scheme from the target's list, bytes 1-4 give a bad block per
// socket (0xFF: none), the rest is data for the structure the target fuzzes.
#pragma once

#include <cstddef>
#include <cstdint>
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
// memory is reused, so that an input allocates no bench or host work space of its own).
inline bench::SchemeBench& FreshBench(const bench::SchemeGeometry& g) {
  static bench::SchemeBench b(g);
  b.Reset(g);
  return b;
}

// Whether the input can pick a scheme; `id` is the one picked.
inline bool Pick(const std::uint8_t* data, std::size_t size, const std::vector<long>& ids, long& id) {
  if (size < kHeader || ids.empty()) return false;
  id = ids[data[0] % ids.size()];
  return true;
}

// Builds and powers up scheme `id` with the whole image `image` at the host, then asks for every
// page of the blocks in `blocks` through a window over the whole image. A raise ends a step, as
// on the programmer; anything else the sanitizers catch is a finding.
inline void DriveImage(long id, const bench::SocketBadBlocks& bad, std::vector<std::uint8_t>& image,
                       const std::vector<std::uint32_t>& blocks) {
  ose::sim::debug_clear();
  bench::SchemeBench& b = FreshBench(SmallDevice());
  b.Host().SetImage(image.data(), image.size());
  if (!b.Build(id)) return;
  if (!b.PowerUp(bad)) return;
  ImagePageInfo info{};
  info.beg_data_p = image.data();
  info.end_data_p = image.data() + image.size() - 1;
  info.num_sectors = kBlocks;
  for (std::uint32_t block : blocks)
    for (std::uint32_t page = 0; page < 64; ++page)
      if (!b.Page(block, page, info)) return;
}

}  // namespace fuzz
