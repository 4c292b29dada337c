// Helpers of the partition-scheme tests: the QMP keys of a job, the program selection calls
// Initialize makes, the per-socket block tables and destructor lines, where the skip walk puts a
// partition's data blocks, and what one three-partition job shows of a scheme's layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/partition/QmpPartitionScheme.h"
#include "host/sim_host.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace qmptest {

constexpr std::uint32_t kUnused = 0xFFFFFFFF;

struct Part {
  std::uint32_t start, end, length;
};

// Sets "<prefix> Partition n Start/End/Length" for n = 1 to `count`: the listed partitions
// first, the rest unused (all three keys 0xFFFFFFFF).
inline void SetPartitions(host::SimHost& h, const std::vector<Part>& parts, const char* prefix = "QMP",
                          std::uint32_t count = 16) {
  for (std::uint32_t n = 1; n <= count; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, kUnused, kUnused};
    const std::string base = std::string(prefix) + " Partition " + std::to_string(n) + " ";
    h.SetValue(base + "Start", p.start);
    h.SetValue(base + "End", p.end);
    h.SetValue(base + "Length", p.length);
  }
}
inline void SetPartitions(bench::SchemeBench& b, const std::vector<Part>& parts, const char* prefix = "QMP",
                          std::uint32_t count = 16) {
  SetPartitions(b.Host(), parts, prefix, count);
}

// Where a socket's data blocks go: (logical image block, physical block) pairs.
using Placement = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The skip walk worked out independently: image blocks first_logical + j (j < length) on the
// (j + 1)-th block at or after `start` that is not in `bad`; appended to `out`.
inline void PlaceSkipping(Placement& out, std::uint32_t first_logical, std::uint32_t length, std::uint32_t start,
                          const std::vector<std::uint32_t>& bad) {
  const std::set<std::uint32_t> b(bad.begin(), bad.end());
  std::uint32_t phys = start;
  for (std::uint32_t j = 0; j < length; ++j, ++phys) {
    while (b.count(phys) != 0) ++phys;
    out.emplace_back(first_logical + j, phys);
  }
}

// Every data block of these partitions on a socket with these bad blocks: within each
// partition, data block j (image block start + j) on the partition's (j + 1)-th good block.
inline Placement DataPlacement(const std::vector<Part>& parts, const std::vector<std::uint32_t>& bad) {
  Placement out;
  for (const Part& p : parts) PlaceSkipping(out, p.start, p.length, p.start, bad);
  return out;
}

// One entry of the selection calls Initialize made: a deselected block, or -1 for a
// BlockSelectApply.
constexpr std::int64_t kApply = -1;

// The BlockSelectSet / BlockSelectApply calls recorded since the last ClearCalls, in order.
// Every BlockSelectSet must take a block out of the program selection (kind 1, value 0).
inline std::vector<std::int64_t> SelectionCalls(bench::SchemeBench& b) {
  std::vector<std::int64_t> out;
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"})) {
    if (c.op == "BlockSelectApply") {
      out.push_back(kApply);
      continue;
    }
    EXPECT_EQ(c.args.at(0), 1) << "kind of the selection of block " << c.args.at(1);
    EXPECT_EQ(c.args.at(2), 0) << "value for block " << c.args.at(1);
    out.push_back(c.args.at(1));
  }
  return out;
}

// Blocks hi down to lo, as Initialize deselects a range.
inline void AppendDown(std::vector<std::int64_t>& v, std::int64_t hi, std::int64_t lo) {
  for (std::int64_t b = hi; b >= lo; --b) v.push_back(b);
}

inline QmpPartitionScheme* Qmp(bench::SchemeBench& b) { return dynamic_cast<QmpPartitionScheme*>(b.Scheme()); }

// Socket d's table (index 0 = DUT 1), all m_dev_blocks entries.
inline std::vector<std::uint32_t> Table(bench::SchemeBench& b, int d) {
  QmpPartitionScheme* s = Qmp(b);
  if (s == nullptr || s->m_log2phys_p[d] == nullptr) return {};
  return std::vector<std::uint32_t>(s->m_log2phys_p[d], s->m_log2phys_p[d] + s->m_dev_blocks);
}

// The debug lines the scheme's destruction writes.
inline std::string DestructorLines(bench::SchemeBench& b) {
  ose::sim::debug_clear();
  b.Destroy();
  return ose::sim::debug_text();
}

inline const char* kBaseDtorLines = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

// Everything a job shows of the layout: tables, selection calls, event log and failures.
struct JobOutcome {
  std::vector<std::vector<std::uint32_t>> tables;
  std::vector<std::int64_t> selection;
  std::vector<std::string> log;
  std::vector<host::FailRecord> fails;
};

// Three partitions; DUT 3 is short in partition 2 (11 bad blocks, room 10).
inline const std::vector<Part> kThreePartitionJob = {{2, 99, 80}, {100, 299, 190}, {300, 1023, 500}};
inline const bench::SocketBadBlocks kThreePartitionBad = {
    {{5, 6, 7}, {}, {120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220}, {400, 1000}}};

// Scheme `id` on that job, its keys under `prefix` with `count` partitions: the selection of
// Initialize, then the tables, log and failures of a power-up on those bad blocks.
inline JobOutcome RunThreePartitionJob(long id, const char* prefix = "QMP", std::uint32_t count = 16) {
  bench::SchemeBench b;
  SetPartitions(b, kThreePartitionJob, prefix, count);
  JobOutcome o;
  EXPECT_TRUE(b.Build(id)) << b.ErrorMessage();
  o.selection = SelectionCalls(b);
  b.ClearLog();
  EXPECT_TRUE(b.PowerUp(kThreePartitionBad)) << b.ErrorMessage();
  for (int d = 0; d < 4; ++d) o.tables.push_back(Table(b, d));
  o.log = b.Log();
  o.fails = b.Fails();
  return o;
}

}  // namespace qmptest
