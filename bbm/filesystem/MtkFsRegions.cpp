// The MTK FS region mapping.
#include "bbm/filesystem/MtkFsRegions.h"

#include <cstdio>
#include <utility>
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

void FsMapFaultLine(const FsMapResult& r, int dut, char* line, std::size_t size) {
  switch (r.fault) {
    case FsMapFault::kValueBeyondCapacity:
      std::snprintf(line, size, "FS block table value %d of logical FS block %d exceeds the usable FS blocks on DUT%d \n",
                    static_cast<int>(r.value), static_cast<int>(r.index), dut);
      break;
    case FsMapFault::kNoPatternBlock:
      std::snprintf(line, size, "No good block for the pattern block of FS region %d on DUT%d \n",
                    static_cast<int>(r.region), dut);
      break;
    case FsMapFault::kRegionFull:
      std::snprintf(line, size, "FS region %d cannot hold logical FS block %d (table value %d) on DUT%d \n",
                    static_cast<int>(r.region), static_cast<int>(r.index), static_cast<int>(r.value), dut);
      break;
    default:
      std::snprintf(line, size, "FS block table value %d of logical FS block %d sends it back to FS region %d on DUT%d \n",
                    static_cast<int>(r.value), static_cast<int>(r.index), static_cast<int>(r.region), dut);
      break;
  }
}

FsTableResult FsTableParse(const unsigned char* bytes, std::uint32_t count, std::uint32_t usable, bool swap_pairs,
                           std::uint32_t* values) {
  for (std::uint32_t l = 0; l < count; ++l) {
    unsigned char p[4] = {bytes[4 * l], bytes[4 * l + 1], bytes[4 * l + 2], bytes[4 * l + 3]};
    if (swap_pairs) {
      std::swap(p[0], p[1]);
      std::swap(p[2], p[3]);
    }
    const std::uint32_t v = p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
                            static_cast<std::uint32_t>(p[3]) << 24;
    if (l > 0 && v < values[l - 1]) return {FsTableFault::kBelowPredecessor, l, v, values[l - 1]};
    if (v >= usable) return {FsTableFault::kBeyondUsable, l, v, usable};
    values[l] = v;
  }
  return {};
}

void FsTableFaultText(const FsTableResult& r, char* text, std::size_t size) {
  if (r.fault == FsTableFault::kBelowPredecessor)
    std::snprintf(text, size, "FS block table entry %u = %u is below its predecessor %u", r.index, r.value, r.other);
  else
    std::snprintf(text, size, "FS block table entry %u = %u is beyond the %u usable blocks of the FS area", r.index,
                  r.value, r.other);
}

WindowResult WindowsPlace(const WindowPartitions& w, const BadList& bad, std::uint32_t* map, std::uint32_t map_entries) {
  constexpr std::uint32_t kUnused = 0xFFFFFFFF;
  auto entry = [&](std::uint64_t logical) { return logical < map_entries ? map[logical] : kUnused; };
  auto last_of = [&](std::uint32_t k) { return std::uint64_t{w.start[k]} + w.size[k] - 1; };
  auto used = [&](std::uint32_t k) { return k < 16 && w.start[k] != kUnused && w.size[k] != 0; };
  // The base the predecessor of k leaves; kUnused when it is not mapped.
  auto base_after = [&](std::uint32_t prev) -> std::uint64_t {
    if (w.max[prev] != 0) {
      const std::uint32_t p = entry(w.start[prev]);
      return p == kUnused ? kUnused : std::uint64_t{p} + w.max[prev];
    }
    const std::uint32_t p = entry(last_of(prev));
    return p == kUnused ? kUnused : std::uint64_t{p} + 1;
  };
  std::uint32_t k = w.first;
  for (; k < w.end && k < 16 && used(k); ++k) {
    if (k == 0 || !used(k - 1)) return {WindowFault::kNoBase, k};
    const std::uint64_t base = base_after(k - 1);
    if (base == kUnused) return {WindowFault::kNoBase, k};
    std::uint64_t phys = base;
    for (std::uint32_t i = 0; i < w.size[k]; ++i, ++phys) {
      while (phys < map_entries && bad.Has(phys)) ++phys;
      if (phys >= map_entries) return {WindowFault::kPastDevice, k};
      if (std::uint64_t{w.start[k]} + i < map_entries) map[w.start[k] + i] = static_cast<std::uint32_t>(phys);
    }
  }
  // A windowed partition whose blocks reach its successor's base.
  for (std::uint32_t j = w.first == 0 ? 0 : w.first - 1; j + 1 < k; ++j) {
    if (!used(j) || w.max[j] == 0) continue;
    const std::uint32_t first = entry(w.start[j]);
    const std::uint32_t last = entry(last_of(j));
    if (first != kUnused && last != kUnused && std::uint64_t{last} >= std::uint64_t{first} + w.max[j])
      return {WindowFault::kOverrun, j};
  }
  return {};
}

}  // namespace mtk
