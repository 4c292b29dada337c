// The MTK file translation rows (99, and 157 with the FDM 4.5 code area): code partitions and
// a two-region FS area, bad blocks on four sockets in the code area and in each region (its
// first block among them); the device files then hold each socket's layout, checked against a
// model of the region rules, with the boot, table, list, super-block and pattern pages.
#include <algorithm>
#include <set>

#include "filesystem_mtk/mtk_ref.h"
#include "fs_sweep/fs_check.h"
#include "fs_sweep/fs_mtk_regions.h"

namespace fssweep {
namespace {

using mtkfs::kLogical;
using mtkfs::kRegions;
using mtkfs::Values;

// Partition 1 blocks 0-3, 2 blocks 4-9 (mapped), 3 blocks 10-19; the FS partition at 40 with
// two regions and 30 logical blocks, then the pattern blocks 70 and 71 and the table at 72.
constexpr std::uint32_t kFsStart = 40, kTable = kFsStart + kLogical + kRegions;

// The 64 keys of the MTK layout.
Features MtkKeys() {
  const std::uint32_t parts[4][4] = {{0, 4, 1, 0}, {4, 6, 1, 1}, {10, 10, 1, 0}, {kFsStart, 512, 0, kLogical}};
  Features f;
  for (int n = 1; n <= 16; ++n) {
    const std::uint32_t unused[4] = {0xFFFFFFFF, 0, 1, 0};
    const std::uint32_t* p = n <= 4 ? parts[n - 1] : unused;
    const char* names[4] = {"Start", "Size", "CodeFlag", "MFlag"};
    for (int k = 0; k < 4; ++k) f.push_back({"MTK Partition " + std::to_string(n) + " " + names[k], p[k]});
  }
  return f;
}

// The 80 keys of the FDM 4.5 layout: partition 0 blocks 0-3, 1 blocks 4-19 (its first block the
// super block), 2 blocks 20-25 in a window of 10 with table pages, 3 blocks 26-29, the FS
// partition as above; "Feature set" 0 (windows), "Version" 1.
Features Fdm45Keys() {
  const std::uint32_t parts[5][5] = {
      {0, 4, 1, 0, 0}, {4, 16, 1, 0, 0}, {20, 6, 1, 1, 10}, {26, 4, 1, 2, 0}, {kFsStart, 512, 0, 0, kLogical}};
  Features f = {{"Version", 1}, {"Feature set", 0}};
  for (int n = 1; n <= 16; ++n) {
    const std::uint32_t unused[5] = {0xFFFFFFFF, 0, 1, 0, 0};
    const std::uint32_t* p = n <= 5 ? parts[n - 1] : unused;
    const char* names[5] = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"};
    for (int k = 0; k < 5; ++k) f.push_back({"MTK Partition " + std::to_string(n) + " " + names[k], p[k]});
  }
  return f;
}

// The image, the FS block table in block 72 included.
Bytes MtkImage(std::uint32_t) {
  Bytes img = GenerateImage((kTable + 1) * kImagePagesPerBlock, 99);
  const std::vector<std::uint32_t> values = Values();
  for (std::size_t l = 0; l < values.size(); ++l)
    for (int i = 0; i < 4; ++i)
      img[std::size_t{kTable} * kImageBlockBytes + 4 * l + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(values[l] >> (8 * i));
  return img;
}

// The layout of one socket from the region rules: linear code blocks, pattern blocks the first
// good block of a region, data blocks the next good blocks of the region their value picks.
struct Model {
  std::vector<std::uint32_t> map;  // by logical block; 0xFFFFFFFF unmapped
  std::uint32_t bad_in_region[kRegions] = {};
  // With `windows` the FDM 4.5 code area: blocks 0-19 linear, partition 2 (20-25) from the block
  // after logical 19's, partition 3 (26-29) from partition 2's first block + 10.
  Model(const std::set<std::uint32_t>& bad, bool windows) : map(1024, 0xFFFFFFFF) {
    std::uint32_t p = 0;
    for (std::uint32_t l = 0; l < (windows ? 20u : kFsStart); ++l, ++p) {
      while (bad.count(p)) ++p;
      map[l] = p;
    }
    if (windows) {
      auto place = [&](std::uint32_t from, std::uint32_t count, std::uint32_t base) {
        for (std::uint32_t i = 0; i < count; ++i, ++base) {
          while (bad.count(base)) ++base;
          map[from + i] = base;
        }
      };
      place(20, 6, map[19] + 1);
      place(26, 4, map[20] + 10);
    }
    mtkfs::PlaceRegions(bad, kFsStart, kFsStart, map, bad_in_region);
  }
};

// Every sector code of a built normal page passes the decoder; the word sum is right.
void ExpectNormalSpare(const Bytes& page) {
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(page.begin() + 512 * i, page.begin() + 512 * (i + 1)),
                                           &page[2048 + 44 + 4 * static_cast<std::size_t>(i)]));
  EXPECT_EQ(Le(page, 2048 + 62, 2), mtkref::WordSum(&page[2048], 31));
}

// Block 0 page 0: logical blocks 1..3 in eight copies, zero for 4..6.
void ExpectBootPage(const Bytes& boot, const Model& m) {
  for (int copy = 0; copy < 8; ++copy)
    for (std::uint32_t k = 1; k <= 6; ++k)
      EXPECT_EQ(Le(boot, 50 + 64 * static_cast<std::size_t>(copy) + 2 * (k - 1), 2), k < 4 ? m.map[k] : 0u)
          << copy << " " << k;
  ExpectNormalSpare(boot);
}

// Pattern pages: the region's bad blocks + 12 (at 320 too for the file translation layout).
void ExpectPatternPages(const JobRun& r, int dut, const Model& m, bool at320) {
  for (std::uint32_t rg = 0; rg < kRegions; ++rg) {
    const Bytes pat = DevicePage(r.Device(dut), m.map[kFsStart + kLogical + rg], 0);
    EXPECT_EQ(Le(pat, 64, 4), m.bad_in_region[rg] + 12) << rg;
    if (at320) {
      EXPECT_EQ(Le(pat, 320, 4), m.bad_in_region[rg] + 12) << rg;
    }
    EXPECT_EQ(Le(pat, 2048 + 4, 4), m.bad_in_region[rg] + 12) << rg;
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(pat.begin() + 512 * i, pat.begin() + 512 * (i + 1)),
                                             &pat[2048 + 8 + 16 * static_cast<std::size_t>(i)]));
  }
}

Model ModelOf(const JobRun& r, int dut, bool windows) {
  const auto& bad = r.c.bad[static_cast<std::size_t>(dut - 1)];
  return Model(std::set<std::uint32_t>(bad.begin(), bad.end()), windows);
}

void CheckMtk(const JobRun& r) {
  std::vector<std::uint32_t> data;
  for (std::uint32_t l = 0; l < 20; ++l) data.push_back(l);
  for (std::uint32_t l = kFsStart; l < kFsStart + kLogical; ++l) data.push_back(l);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Model m = ModelOf(r, dut, false);
    for (std::uint32_t l : data)
      for (std::uint32_t pg : {0u, 1u, 63u}) {
        if ((l == 0 && pg == 0) || (l == 4 && (pg == 0 || pg == 63))) continue;
        ASSERT_EQ(DevicePage(r.Device(dut), m.map[l], pg), ImagePage(r.img, l, pg)) << l << " page " << pg;
      }
    ExpectBootPage(DevicePage(r.Device(dut), 0, 0), m);
    // Partition 2's table page and list page.
    const Bytes table = DevicePage(r.Device(dut), m.map[4], 0);
    for (std::uint32_t j = 0; j < 6; ++j) EXPECT_EQ(Le(table, 4 * j, 4), m.map[5 + j]) << j;
    ExpectNormalSpare(table);
    const Bytes list = DevicePage(r.Device(dut), m.map[4], 63);
    EXPECT_EQ(Le(list, 8, 4), m.map[4]);
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "ENFB");
    EXPECT_EQ(Le(list, 24, 4), m.map[10]);
    EXPECT_EQ(Le(list, 160, 2), 2u);
    ExpectNormalSpare(list);
    ExpectPatternPages(r, dut, m, true);
  }
  // The read step gives the image back (from DUT 1) where no page is built per socket.
  for (std::uint32_t l : data)
    if (l != 0 && l != 4) ExpectReadBlock(r, l);
}

void CheckFdm45(const JobRun& r) {
  std::vector<std::uint32_t> data;
  for (std::uint32_t l = 0; l < 30; ++l) data.push_back(l);
  for (std::uint32_t l = kFsStart; l < kFsStart + kLogical; ++l) data.push_back(l);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Model m = ModelOf(r, dut, true);
    for (std::uint32_t l : data)
      for (std::uint32_t pg : {0u, 1u, 2u, 63u}) {
        if ((l == 0 && pg == 0) || (l == 4 && pg <= 2) || (l == 20 && pg == 0)) continue;
        ASSERT_EQ(DevicePage(r.Device(dut), m.map[l], pg), ImagePage(r.img, l, pg)) << l << " page " << pg;
      }
    ExpectBootPage(DevicePage(r.Device(dut), 0, 0), m);
    // The super block: the header over the image page (its spare kept), the space and list pages.
    Bytes header = ImagePage(r.img, 4, 0);
    std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, header.begin());
    EXPECT_EQ(DevicePage(r.Device(dut), m.map[4], 0), header);
    const Bytes space = DevicePage(r.Device(dut), m.map[4], 1);
    EXPECT_EQ(Le(space, 4, 4), 2u);
    EXPECT_EQ(Le(space, 8, 4), m.map[20]);
    EXPECT_EQ(Le(space, 12, 4), m.map[25]);
    EXPECT_EQ(Le(space, 16, 4), m.map[20] + 9);
    EXPECT_EQ(Le(space, 20, 4), m.map[26]);
    EXPECT_EQ(Le(space, 24, 4), m.map[29]);
    EXPECT_EQ(Le(space, 28, 4), m.map[29]);
    std::uint32_t sum = 0;
    for (std::size_t w = 0; w < 67; ++w) sum += Le(space, 4 * w, 4);
    EXPECT_EQ(Le(space, 268, 4), sum);
    ExpectNormalSpare(space);
    const Bytes list = DevicePage(r.Device(dut), m.map[4], 2);
    EXPECT_EQ(Le(list, 8, 4), m.map[20]);
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "ENFB");
    EXPECT_EQ(Le(list, 24, 4), m.map[26]);
    EXPECT_EQ(std::string(list.begin() + 28, list.begin() + 32), "RESB");
    EXPECT_EQ(Le(list, 160, 4), 2u);
    ExpectNormalSpare(list);
    const Bytes table = DevicePage(r.Device(dut), m.map[20], 0);
    for (std::uint32_t j = 0; j < 5; ++j) EXPECT_EQ(Le(table, 4 * j, 4), m.map[21 + j]) << j;
    ExpectNormalSpare(table);
    ExpectPatternPages(r, dut, m, false);
  }
  for (std::uint32_t l : data)
    if (l != 0 && l != 4 && l != 20) ExpectReadBlock(r, l);
}

}  // namespace

std::vector<Case> MtkCases() {
  // 99 - DUT 1: a code block and an FS data block; DUT 2: region 0's first block and a region-1
  // block; DUT 3: region 1's first block and a code block; DUT 4: three, one per area.
  // 157 - DUT 1: a linear code block, one in partition 2's window, an FS block; DUT 2: partition
  // 2's first block and a region-1 block; DUT 3: one in partition 3 and region 1's first block;
  // DUT 4: logical 19's block, one in the window, region 0's and region 1's first blocks.
  return {
      {99, "MTK File Trans format", MtkKeys(), MtkImage, {{{2, 45}, {40, 300}, {15, 296}, {8, 60, 297}}}, CheckMtk},
      {157, "MTK NAND FDM 4.5", Fdm45Keys(), MtkImage, {{{2, 22, 45}, {20, 300}, {31, 296}, {19, 24, 40, 297}}},
       CheckFdm45},
  };
}

std::vector<Refusal> MtkRefusals() {
  return {
      {99, "MTK File Trans format", "..\\BBMgr_MTK", {}, MtkImage, 553, "Missing parameter: MTK Partition 1 Start",
       "WithoutItsKeys"},
      {157, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45", {}, MtkImage, 553, "Missing parameter: MTK Partition 1 Start",
       "WithoutItsKeys"},
  };
}

}  // namespace fssweep
