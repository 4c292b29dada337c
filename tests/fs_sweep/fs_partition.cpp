// The partition-key rows: "BBM_Visteon_UBI" (276) and "Skip Avaya" (267), on an image of 80
// blocks with bad blocks in their partitions; the device files then hold each socket's layout
// (and for "Skip Avaya" its partition head in page 0 of block 0). Without its keys the first
// is refused, and the second with a gap between two partitions.
#include <set>

#include "fs_sweep/fs_check.h"

namespace fssweep {
namespace {

constexpr std::uint32_t kImageBlocks = 80;

struct Part {
  std::uint32_t start, end, length;
};

// "QMP Partition n ..." for n = 1 to `count`: the given partitions, the rest unused.
Features PartitionKeys(const std::vector<Part>& parts, std::uint32_t count) {
  Features f;
  for (std::uint32_t n = 1; n <= count; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::string base = "QMP Partition " + std::to_string(n) + " ";
    f.push_back({base + "Start", p.start});
    f.push_back({base + "End", p.end});
    f.push_back({base + "Length", p.length});
  }
  return f;
}

Bytes Image(std::uint32_t id) { return GenerateImage(kImageBlocks * kImagePagesPerBlock, id); }

// Page `page` of logical block `l` as read back.
Bytes ReadPage(const JobRun& r, std::uint32_t l, std::uint32_t page) {
  const std::size_t at = (std::size_t{l} * kImagePagesPerBlock + page) * kImagePageBytes;
  EXPECT_GE(r.read.size(), at + kImagePageBytes);
  if (r.read.size() < at + kImagePageBytes) return {};
  return Bytes(r.read.begin() + static_cast<std::ptrdiff_t>(at),
               r.read.begin() + static_cast<std::ptrdiff_t>(at + kImagePageBytes));
}

// ---- Visteon: partition 1 [0, 39] with 30 data blocks below MTD1; partition 2 [40, 79] with
// 35 from MTD1 on: DUT 3's six bad blocks there drop its last data block without failing the
// socket.
const std::vector<Part> kVisteonParts = {{0, 39, 30}, {40, 79, 35}};

void CheckVisteon(const JobRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const auto& bad = r.c.bad[static_cast<std::size_t>(dut - 1)];
    const std::set<std::uint32_t> listed(bad.begin(), bad.end());
    std::set<std::uint32_t> used;
    for (const Part& p : kVisteonParts) {
      std::uint32_t phys = p.start;
      for (std::uint32_t l = p.start; l < p.start + p.length; ++l, ++phys) {
        while (listed.count(phys) != 0) ++phys;
        if (phys > p.end) {
          // Pushed past the End: the block has no place on this socket.
          EXPECT_EQ(dut, 3);
          EXPECT_EQ(l, 74u);
          continue;
        }
        used.insert(phys);
        for (std::uint32_t pg : {0u, 1u, 63u})
          ASSERT_EQ(DevicePage(r.Device(dut), phys, pg), ImagePage(r.img, l, pg)) << l;
      }
    }
    // Every other good block stays erased.
    for (std::uint32_t blk = 0; blk < 90; ++blk)
      if (used.count(blk) == 0 && listed.count(blk) == 0) {
        ASSERT_EQ(DevicePage(r.Device(dut), blk, 0), kErasedPage) << blk;
      }
  }
  for (std::uint32_t l : {0u, 29u, 40u, 74u}) EXPECT_EQ(ReadPage(r, l, 7), ImagePage(r.img, l, 7)) << l;
}

Features VisteonKeys() {
  Features f = PartitionKeys(kVisteonParts, 256);
  f.push_back({"MTD1 Start block", 40});
  return f;
}

// ---- Avaya: nine contiguous partitions over the image's 80 blocks.
const std::vector<Part> kAvayaParts = {{0, 3, 2},   {4, 7, 2},   {8, 11, 2},  {12, 15, 2}, {16, 23, 4},
                                       {24, 31, 4}, {32, 47, 8}, {48, 63, 8}, {64, 79, 8}};

void CheckAvaya(const JobRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& b = r.c.bad[static_cast<std::size_t>(dut - 1)];
    const auto skip = [&](std::uint32_t l) {
      std::uint32_t phys = l;
      for (;;) {
        std::uint32_t n = 0;
        for (std::uint32_t x : b) n += x <= phys ? 1 : 0;
        if (l + n == phys) return phys;
        phys = l + n;
      }
    };
    for (const Part& p : kAvayaParts)
      for (std::uint32_t l = p.start; l < p.start + p.length; ++l)
        for (std::uint32_t pg : {0u, 1u, 63u}) {
          if (l == 0 && pg == 0) continue;
          ASSERT_EQ(DevicePage(r.Device(dut), skip(l), pg), ImagePage(r.img, l, pg)) << l;
        }
    // The padding is not programmed: logical 2 (after partition 1's data) stays erased.
    EXPECT_EQ(DevicePage(r.Device(dut), skip(2), 0), kErasedPage);
    // The head: magic, count, each entry's start and area from this socket's skip.
    const Bytes head = DevicePage(r.Device(dut), 0, 0);
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 8), (Bytes{0xAD, 0xF1, 0x05, 0xB0, 9, 0, 0, 0}));
    EXPECT_EQ(head[2049], 0x85);
    EXPECT_EQ(head[2050], 0x19);
    std::uint32_t start = skip(0) * 0x20000;
    for (std::size_t e = 0; e < 9; ++e) {
      const std::uint32_t area = (skip(kAvayaParts[e].end) - start / 0x20000 + 1) * 0x20000;
      EXPECT_EQ(Le(head, 8 + 28 * e, 4), start) << e;
      EXPECT_EQ(Le(head, 12 + 28 * e, 4), kAvayaParts[e].length * 0x20000) << e;
      EXPECT_EQ(Le(head, 16 + 28 * e, 4), area) << e;
      start += area;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&head[8 + 28 * 3 + 12])), "nvdata");
  }
  for (std::uint32_t l : {1u, 4u, 64u, 71u}) EXPECT_EQ(ReadPage(r, l, 9), ImagePage(r.img, l, 9)) << l;
}

// Partition 5 starts one block after partition 4's end.
Features AvayaGapKeys() {
  std::vector<Part> parts = kAvayaParts;
  parts[4].start = 17;
  return PartitionKeys(parts, 9);
}

}  // namespace

std::vector<Case> PartitionCases() {
  return {
      {276, "BBM_Visteon_UBI", VisteonKeys(), Image, {{{3, 4}, {12, 45}, {41, 42, 43, 50, 60, 70}, {38, 39, 79}}},
       CheckVisteon},
      // The device files of the first job, their bad blocks marked, give the same layout again.
      {267, "Skip Avaya", PartitionKeys(kAvayaParts, 9), Image, {{{}, {1}, {5, 30, 70}, {2, 3, 50}}}, CheckAvaya, 3,
       CheckAvaya},
  };
}

std::vector<Refusal> PartitionRefusals() {
  return {
      {276, "BBM_Visteon_UBI", "..\\BBMgr_Visteon_UBI", {}, Image, 553, "Missing parameter: QMP Partition 1 Start",
       "WithoutItsKeys"},
      {267, "Skip Avaya", "..\\BBMgr_Skip_Avaya", AvayaGapKeys(), Image, 40, "", "WithAGapBetweenPartitions",
       "Partition 4 start 17 not contiguous with Parition 3 end 15\n"},
  };
}

}  // namespace fssweep
