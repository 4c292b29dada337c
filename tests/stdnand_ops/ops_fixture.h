// The device operations' fixture: the shared job bench (four simulated devices, the simulated
// host and StdNand from copies of this device's records) with the skip scheme chosen, the
// operations' test scheme reset for every test, a restart within a test for tables of cases,
// and the skip layout the tests compare the devices with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stdnand_ops/ops_scheme.h"
#include "support/job_bench.h"

namespace ops_test {

using jobbench::BadBlocks;  // index 0: DUT 1
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::kPages;
using jobbench::WindowOf;

// Random image bytes of `blocks` blocks; spare byte 0 of pages 0 and 1 stays 0xFF (a byte
// there would be taken for a bad-block mark in the image).
inline std::vector<std::uint8_t> MakeImage(std::uint32_t blocks, unsigned seed = 1) {
  return jobbench::MakeImage(blocks, seed);
}

// Physical block of logical block `l` on a socket with these bad blocks, skipping them from 0.
inline std::uint32_t SkipPhys(const std::vector<std::uint32_t>& bad, std::uint32_t l) {
  return jobbench::GoodBlock(bad, 0, l);
}

class OpsTest : public jobbench::JobBench {
 protected:
  void SetUp() override {
    JobBench::SetUp();
    OpsConfigReset();
    Scheme(1);
  }

  // A fresh start within one test (for tables of cases): devices, board, object and the
  // host's job state.
  void Restart() {
    TearDown();
    host.ClearFeatures();
    host.ClearFailReports();
    host.ClearEventLog();
    host.ClearJobError();
    host.AbortAfterPolls(-1);
    host.SetFailPolicy(host::FailPolicy::GoOn);
    SetUp();
  }

  // Creates, initialises and powers up with the scheme chosen so far; false (with the error
  // in Error()) on a raise.
  using JobBench::Start;
  bool Start() { return Create() && Init() && PowerUp() && result == 0; }

  // The failures the host recorded for operation `op`.
  std::vector<host::FailRecord> Fails(int op) const {
    std::vector<host::FailRecord> out;
    for (const auto& r : host.FailReports())
      if (r.op == op) out.push_back(r);
    return out;
  }
};

}  // namespace ops_test
