// Helpers of the skip-scheme tests: mark maps as values, destructor lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace skiptest {

using MarkMap = std::vector<unsigned short>;

// The first `entries` codes of a map (empty for null).
inline MarkMap MapCodes(const unsigned short* map, std::uint32_t entries) {
  return map == nullptr ? MarkMap{} : MarkMap(map, map + entries);
}

// A map of `entries` codes, all 0 but the listed (index, code) pairs.
inline MarkMap MapWith(std::uint32_t entries, std::initializer_list<std::pair<std::uint32_t, unsigned short>> set) {
  MarkMap m(entries, 0);
  for (const auto& [i, code] : set) m.at(i) = code;
  return m;
}

// The debug lines the scheme's destruction writes.
inline std::string DestructorLines(bench::SchemeBench& b) {
  ose::sim::debug_clear();
  b.Destroy();
  return ose::sim::debug_text();
}

// This device on a 16-bit bus: 1,024-word main area, 32-word spare area.
inline bench::SchemeGeometry X16() {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  return g;
}

}  // namespace skiptest
