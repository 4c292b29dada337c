// Helpers of the QMP 2.1 family tests: the job's keys (partitions counted from 0), the program
// selection calls of Initialize, the per-socket block tables and the destructor lines (the last
// three as the other partition tests read them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbm/partition/QmpPartitionScheme.h"
#include "partition/qmp_test_util.h"
#include "support/scheme_bench.h"

namespace qmp21 {

constexpr std::uint32_t kNo = 0xFFFFFFFF;  // no block; an unused partition's keys
constexpr std::uint32_t kBlockBytes = (2048 + 64) * 64;  // one image block of this device
using qmptest::kApply;  // a BlockSelectApply among the selection calls

struct Part {
  std::uint32_t start, end, length;
};

// "QMP Max Partitions" = count, "QMP Data Offset" = offset, and "QMP Partition i Start/End/
// Length" for i = 0 to count - 1: the listed partitions first, the rest unused.
inline void SetJob(bench::SchemeBench& b, std::uint32_t count, std::uint32_t offset, const std::vector<Part>& parts) {
  b.Set("QMP Max Partitions", count);
  b.Set("QMP Data Offset", offset);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Part p = i < parts.size() ? parts[i] : Part{kNo, kNo, kNo};
    const std::string base = "QMP Partition " + std::to_string(i) + " ";
    b.Set(base + "Start", p.start);
    b.Set(base + "End", p.end);
    b.Set(base + "Length", p.length);
  }
}

// The BlockSelectSet / BlockSelectApply calls since the last ClearCalls: each deselected block
// (every call must take a block out of the program selection), kApply for an apply.
using qmptest::SelectionCalls;

// Blocks lo to hi, ascending, as the data-range selection takes them out.
inline void AppendUp(std::vector<std::int64_t>& v, std::int64_t lo, std::int64_t hi) {
  for (std::int64_t b = lo; b <= hi; ++b) v.push_back(b);
}

// The calls of a selection that keeps exactly the blocks `kept` of a device of `dev` blocks,
// after the blocks below the data offset were taken out (`offset_blocks`).
inline std::vector<std::int64_t> KeepOnly(const std::vector<std::uint32_t>& kept, std::uint32_t offset_blocks,
                                          std::uint32_t dev = 1024) {
  std::vector<std::int64_t> v;
  AppendUp(v, 0, std::int64_t{offset_blocks} - 1);
  for (std::uint32_t b = 0; b < dev; ++b) {
    bool keep = false;
    for (std::uint32_t k : kept) keep = keep || k == b;
    if (!keep) v.push_back(b);
  }
  v.push_back(kApply);
  return v;
}

inline QmpPartitionScheme* Scheme(bench::SchemeBench& b) { return qmptest::Qmp(b); }

// Socket d's table (index 0 = DUT 1), and the debug lines the scheme's destruction writes.
using qmptest::DestructorLines;
using qmptest::Table;

inline const std::string kBaseDtorLines = qmptest::kBaseDtorLines;

}  // namespace qmp21
