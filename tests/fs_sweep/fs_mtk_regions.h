// The MTK FS area both the MTK and the WCT rows lay out: two regions of 256 blocks and 30
// logical blocks whose table values put 15 in each region, with each socket's placement by
// the region rules.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace fssweep::mtkfs {

inline constexpr std::uint32_t kRegions = 2, kLogical = 30, kRegionBlocks = 256, kRegionCapacity = 244;

// The FS block table's values of the logical blocks: 0-14 and 244-258.
inline std::vector<std::uint32_t> Values() {
  std::vector<std::uint32_t> v;
  for (std::uint32_t l = 0; l < 15; ++l) v.push_back(l);
  for (std::uint32_t l = 0; l < 15; ++l) v.push_back(kRegionCapacity + l);
  return v;
}

// One socket's FS area, the regions from physical block `phys` and the logical blocks from
// `logical`: each region's pattern block (logical + kLogical + region) its first good block,
// each data block the next good block of the region its value picks. Counts each region's bad
// blocks into `bad_in_region`.
inline void PlaceRegions(const std::set<std::uint32_t>& bad, std::uint32_t logical, std::uint32_t phys,
                         std::vector<std::uint32_t>& map, std::uint32_t (&bad_in_region)[kRegions]) {
  std::uint32_t cap[kRegions], next[kRegions];
  for (std::uint32_t rg = 0; rg < kRegions; ++rg) {
    const std::uint32_t rs = phys + kRegionBlocks * rg;
    for (std::uint32_t b = rs; b < rs + kRegionBlocks; ++b) bad_in_region[rg] += static_cast<std::uint32_t>(bad.count(b));
    cap[rg] = (rg ? cap[rg - 1] : 0) + kRegionCapacity - bad_in_region[rg];
    std::uint32_t q = rs;
    while (bad.count(q)) ++q;
    map[logical + kLogical + rg] = q;
    next[rg] = q + 1;
  }
  const std::vector<std::uint32_t> v = Values();
  for (std::uint32_t l = 0; l < kLogical; ++l) {
    std::uint32_t g = 0;
    while (cap[g] <= v[l]) ++g;
    while (bad.count(next[g])) ++next[g];
    map[logical + l] = next[g]++;
  }
}

}  // namespace fssweep::mtkfs
