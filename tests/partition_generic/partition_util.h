// Helpers of the partition-scheme tests: partitions as job keys, the host's program selection
// and its recorded calls, translations of whole ranges, destructor lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace parttest {

constexpr std::uint32_t kUnused = 0xFFFFFFFF;

// One partition as the job gives it (blocks for the QMP keys, pages for the SMP keys).
struct Part {
  std::uint32_t start, end, length;
};

// The 48 "QMP Partition n Start/End/Length" keys: the listed partitions from partition 1 on,
// the rest unused (Start and End all ones, Length 0).
inline void SetQmpPartitions(bench::SchemeBench& b, const std::vector<Part>& parts) {
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, kUnused, 0};
    const std::string key = "QMP Partition " + std::to_string(n) + " ";
    b.Set(key + "Start", p.start);
    b.Set(key + "End", p.end);
    b.Set(key + "Length", p.length);
  }
}

// "SMP Partition Number" and the listed partitions' keys (in pages).
inline void SetSmpPartitions(bench::SchemeBench& b, const std::vector<Part>& parts) {
  b.Set("SMP Partition Number", static_cast<std::uint32_t>(parts.size()));
  for (std::size_t n = 1; n <= parts.size(); ++n) {
    const std::string key = "SMP Partition " + std::to_string(n) + " ";
    b.Set(key + "Start", parts[n - 1].start);
    b.Set(key + "End", parts[n - 1].end);
    b.Set(key + "Length", parts[n - 1].length);
  }
}

// The blocks in the host's program selection (kind 1), ascending.
inline std::vector<std::uint32_t> ProgramSelection(bench::SchemeBench& b) {
  std::vector<std::uint32_t> on;
  for (std::uint32_t k = 0; k < b.Geometry().dev_blocks; ++k)
    if (b.Host().BlockSelected(1, k)) on.push_back(k);
  return on;
}

// first, first + 1, ..., first + count - 1.
inline std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t k = 0; k < count; ++k) v.push_back(first + k);
  return v;
}

inline std::vector<std::uint32_t> Join(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The selection calls the scheme made, as (kind, block, on) triples; Apply as (-1, 0, 0).
struct SelectCall {
  int kind;
  std::uint32_t block;
  int on;
  bool operator==(const SelectCall&) const = default;
};
inline std::vector<SelectCall> SelectionCalls(bench::SchemeBench& b) {
  std::vector<SelectCall> out;
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"})) {
    if (c.op == "BlockSelectApply")
      out.push_back({-1, 0, 0});
    else
      out.push_back({static_cast<int>(c.args[0]), static_cast<std::uint32_t>(c.args[1]), static_cast<int>(c.args[2])});
  }
  return out;
}

// Socket `dut_index`'s physical block for each logical block of [first, first + count).
inline std::vector<std::uint32_t> Column(bench::SchemeBench& b, int dut_index, std::uint32_t first,
                                         std::uint32_t count) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t k = first; k < first + count; ++k) {
    const auto phys = b.Translate(k);
    out.push_back(phys ? (*phys)[dut_index] : 0xDEADBEEF);
  }
  return out;
}

// The debug lines the scheme's destruction writes.
inline std::string DestructorLines(bench::SchemeBench& b) {
  ose::sim::debug_clear();
  b.Destroy();
  return ose::sim::debug_text();
}

}  // namespace parttest
