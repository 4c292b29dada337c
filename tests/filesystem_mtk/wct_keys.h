// The WCT layouts' partition keys, shared by the bench tests and the nandjob jobs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mtkkeys {

// "Max Partitions" and each partition's start, size, attribute and block limit, with their
// values (rows with start, size, attr and max).
template <typename Part>
std::vector<std::pair<std::string, std::uint32_t>> WctPartitionKeys(const std::vector<Part>& parts) {
  std::vector<std::pair<std::string, std::uint32_t>> keys = {
      {"Max Partitions", static_cast<std::uint32_t>(parts.size())}};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string p = "MTK Partition " + std::to_string(k) + " ";
    keys.emplace_back(p + "Start", parts[k].start);
    keys.emplace_back(p + "Size", parts[k].size);
    keys.emplace_back(p + "Attribute", parts[k].attr);
    keys.emplace_back(p + "Max Blks", parts[k].max);
  }
  return keys;
}

}  // namespace mtkkeys
