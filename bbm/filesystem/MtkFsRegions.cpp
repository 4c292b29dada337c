// The MTK FS region mapping.
#include "bbm/filesystem/MtkFsRegions.h"

#include <vector>

#include "ose/ose.h"

namespace mtk {

std::uint32_t BadList::In(std::uint64_t lower, std::uint64_t upper) const {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < count; ++i)
    if (entries[i].bad_blk_num >= lower && entries[i].bad_blk_num <= upper) ++n;
  return n;
}

bool BadList::Has(std::uint64_t block) const { return In(block, block) != 0; }

FsMapResult FsRegionsMap(const FsRegionLayout& layout, const std::uint32_t* table, const BadList& bad,
                         std::uint32_t* map, std::uint32_t map_entries, std::uint32_t* bad_per_region, int socket,
                         bool debug) {
  const std::uint32_t regions = layout.regions;
  auto start_of = [&](std::uint32_t r) { return std::uint64_t{layout.region_start} + std::uint64_t{kRegionBlocks} * r; };
  auto put = [&](std::uint64_t index, std::uint64_t block) {
    if (index < map_entries) map[index] = static_cast<std::uint32_t>(block);
  };

  // Bad blocks and cumulative capacities (a region with more than 244 bad blocks lowers it).
  std::vector<std::int64_t> cap(regions);
  std::int64_t total = 0;
  for (std::uint32_t r = 0; r < regions; ++r) {
    bad_per_region[r] = bad.In(start_of(r), start_of(r) + kRegionBlocks - 1);
    total += std::int64_t{kRegionUsable} - bad_per_region[r];
    cap[r] = total;
    if (debug) ose::dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", socket, static_cast<int>(r), static_cast<int>(bad_per_region[r]));
  }

  FsMapResult result;
  // Pattern blocks: the first good block of each region, searched within the region.
  for (std::uint32_t r = 0; r < regions; ++r) {
    std::uint64_t p = start_of(r);
    while (p < start_of(r) + kRegionBlocks && bad.Has(p)) ++p;
    if (p == start_of(r) + kRegionBlocks) {
      if (result.fault == FsMapFault::kNone) result = {FsMapFault::kNoPatternBlock, 0, 0, r};
      continue;
    }
    put(std::uint64_t{layout.pattern_index} + r, p);
    if (debug) ose::dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(layout.pattern_index + r), static_cast<int>(p));
  }
  if (result.fault != FsMapFault::kNone) return result;

  // Data blocks: the c-th good block after the region's pattern block, c counted per region.
  std::uint32_t region = 0;
  std::uint64_t c = 0;
  for (std::uint32_t l = 0; l < layout.logical_blocks; ++l) {
    const std::uint32_t v = table[l];
    std::uint32_t g = 0;
    for (std::uint32_t r = 0; r < regions; ++r)
      if (cap[r] <= std::int64_t{v}) ++g;
    if (g >= regions) return {FsMapFault::kValueBeyondCapacity, l, v, g};
    if (g < region) return {FsMapFault::kRegionBack, l, v, g};
    if (g > region) {
      region = g;
      c = 0;
    }
    ++c;
    const std::uint64_t rs = start_of(g);
    std::uint64_t phys = rs + c;
    for (std::uint64_t prev = 0; phys != prev && phys < rs + kRegionBlocks;) {
      prev = phys;
      phys = rs + c + bad.In(rs, phys);
    }
    if (phys >= rs + kRegionBlocks) return {FsMapFault::kRegionFull, l, v, g};
    put(std::uint64_t{layout.data_index} + l, phys);
  }
  return result;
}

}  // namespace mtk
