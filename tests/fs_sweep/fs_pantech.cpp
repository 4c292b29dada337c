// The Pantech H9 row (118): four sockets with bad blocks in areas 0 and 1 and in an unused area
// tail; the device files then hold each socket's skipped areas and its system block in block
// 0's first eight pages.
#include <map>

#include "filesystem_pantech/h9_ref.h"
#include "fs_sweep/fs_check.h"

namespace fssweep {
namespace {

constexpr std::uint32_t kBootBlocks = 60;
constexpr std::uint32_t kData1Blocks = 100;

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> shift;  // first logical block -> blocks skipped from there on
  std::vector<std::uint32_t> drives[3];
};

const Socket kSockets[4] = {
    {{5, 400}, {{5, 1}, {400, 1}}, {{5}, {400}, {}}},
    {{2, 3, 384}, {{2, 2}, {384, 1}}, {{2, 3}, {384}, {}}},
    // 100 lies in area 0's unused tail: listed under no drive.
    {{59, 100, 483}, {{59, 1}, {483, 1}}, {{59}, {483}, {}}},
    {{200, 390, 391}, {{390, 2}}, {{}, {390, 391}, {}}},
};

// The physical block of a logical one: the skips that apply from the largest first block at
// or below it.
std::uint32_t PhysOf(const Socket& s, std::uint32_t logical) {
  std::uint32_t add = 0;
  for (const auto& [from, n] : s.shift)
    if (logical >= from && (logical < 384) == (from < 384)) add = n;
  return logical + add;
}

std::vector<std::uint32_t> DataBlocks() {
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t l = 0; l < kBootBlocks; ++l) blocks.push_back(l);
  for (std::uint32_t l = 384; l < 384 + kData1Blocks; ++l) blocks.push_back(l);
  return blocks;
}

// The image ends with area 1's data; the blocks between the areas are erased.
Bytes Image(std::uint32_t id) { return DataAtBlocks(DataBlocks(), 384 + kData1Blocks, id); }

void Check(const JobRun& r) {
  const std::vector<std::uint32_t> blocks = DataBlocks();
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Socket& s = kSockets[dut - 1];
    for (std::uint32_t l : blocks) {
      const std::uint32_t phys = PhysOf(s, l);
      for (std::uint32_t pg : {0u, 1u, 8u, 63u}) {
        if (l == 0 && pg < 8) continue;
        ASSERT_EQ(DevicePage(r.Device(dut), phys, pg), ImagePage(r.img, l, pg)) << l << " " << pg;
      }
    }
    Bytes pages;
    for (std::uint32_t pg = 0; pg < 8; ++pg) {
      const Bytes p = DevicePage(r.Device(dut), 0, pg);
      pages.insert(pages.end(), p.begin(), p.end());
    }
    EXPECT_EQ(h9ref::ImageFromPages(pages.data()), h9ref::Image(s.drives));
    // The unused tails stay erased.
    EXPECT_EQ(DevicePage(r.Device(dut), 300, 0), kErasedPage);
    EXPECT_EQ(DevicePage(r.Device(dut), 700, 0), kErasedPage);
  }
  // The read step gives the image back (from DUT 1), the system pages in place of block 0's
  // first eight image pages.
  for (std::uint32_t l : blocks) ExpectReadBlock(r, l, l == 0 ? 8 * std::size_t{kImagePageBytes} : 0);
}

BadLists Bad() {
  BadLists b;
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = kSockets[i].bad;
  return b;
}

}  // namespace

std::vector<Case> PantechCases() {
  const Features keys = {{"Pantech_Skip: Boot and DMSS Size (in blocks)", kBootBlocks},
                         {"Pantech_Skip: Data 1 Size (in blocks)", kData1Blocks}};
  return {{118, "Pantech Bad Block Management", keys, Image, Bad(), Check}};
}

}  // namespace fssweep
