// What the family row files share: the device-file and image page readers of the nandjob run
// fixture, and the images most layouts take.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fs_sweep/fs_cases.h"
#include "run_fixture.h"

namespace fssweep {

using nandjob::GenerateImage;
using nandjob::kDeviceBlocks;
using nandjob::kImageBlockBytes;
using nandjob::kImageMainBytes;
using nandjob::kImagePageBytes;
using nandjob::kImagePagesPerBlock;
using nandjob::e2e::DevicePage;
using nandjob::e2e::ImagePage;

inline const Bytes kErasedPage(kImagePageBytes, 0xFF);

// A device-sized image whose first `data_blocks` blocks hold generated data and the rest is
// erased (the job skips those pages as free).
inline Bytes DataThenErased(std::uint32_t data_blocks, std::uint32_t seed) {
  Bytes img = GenerateImage(data_blocks * kImagePagesPerBlock, seed);
  img.resize(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  return img;
}

// An image of `image_blocks` blocks holding generated data, block after block, at the listed
// image blocks; every other block erased.
inline Bytes DataAtBlocks(const std::vector<std::uint32_t>& blocks, std::uint32_t image_blocks,
                          std::uint32_t seed) {
  Bytes img(std::size_t{image_blocks} * kImageBlockBytes, 0xFF);
  const Bytes data = GenerateImage(static_cast<std::uint32_t>(blocks.size()) * kImagePagesPerBlock, seed);
  for (std::size_t i = 0; i < blocks.size(); ++i)
    std::memcpy(img.data() + std::size_t{blocks[i]} * kImageBlockBytes, data.data() + i * kImageBlockBytes,
                kImageBlockBytes);
  return img;
}

// The bad-block lists of four socket rows that each carry `bad`.
template <typename S>
BadLists BadOf(const S* sockets) {
  BadLists b;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = sockets[i].bad;
  return b;
}

// Pages `pages` of each logical block in `blocks` on DUT `dut`'s device file hold the image's,
// at the block's own place or where `moved` (logical -> physical) puts it.
inline void ExpectBlocksAt(const JobRun& r, int dut, const std::vector<std::uint32_t>& blocks,
                           const std::map<std::uint32_t, std::uint32_t>& moved,
                           const std::vector<std::uint32_t>& pages = {0, 1, 63}) {
  for (std::uint32_t l : blocks) {
    const auto it = moved.find(l);
    const std::uint32_t phys = it == moved.end() ? l : it->second;
    for (std::uint32_t pg : pages) ASSERT_EQ(DevicePage(r.Device(dut), phys, pg), ImagePage(r.img, l, pg)) << l;
  }
}

// The features' lines of a job file.
inline std::string FeatureLines(const Features& f) {
  std::string t;
  for (const Feature& k : f)
    t += "\"" + k.key + "\" = " + (k.text.empty() ? std::to_string(k.num) : "\"" + k.text + "\"") + "\n";
  return t;
}

// The read step's logical block `l` against the image's, whole or from byte `skip` on.
inline void ExpectReadBlock(const JobRun& r, std::uint32_t l, std::size_t skip = 0) {
  const std::size_t at = std::size_t{l} * kImageBlockBytes + skip;
  ASSERT_GE(r.read.size(), std::size_t{l + 1} * kImageBlockBytes) << "read block " << l;
  EXPECT_EQ(std::memcmp(r.read.data() + at, r.img.data() + at, kImageBlockBytes - skip), 0) << "read block " << l;
}

inline std::uint32_t Le(const Bytes& p, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace fssweep
