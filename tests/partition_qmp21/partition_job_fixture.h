// The partition schemes' end-to-end runs on the shared job bench: images whose spare bytes 0
// to 7 of pages 0 and 1 stay clear, the job's keys by name, Initialize with the scheme's id,
// and the devices' pages against a placement the test works out (qmptest::PlaceSkipping).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "partition/qmp_test_util.h"
#include "support/job_bench.h"

namespace partjob {

using jobbench::BadBlocks;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::kPages;
using jobbench::kSpare;
inline constexpr std::uint32_t kNo = 0xFFFFFFFF;

using Page = jobbench::Bytes;
using qmptest::Placement;
using qmptest::PlaceSkipping;

class PartitionJob : public jobbench::JobBench {
 protected:
  // Random image bytes of `blocks` blocks. Spare bytes 0 to 7 of pages 0 and 1 stay 0xFF, so
  // that no mark map takes the image for one carrying a bad-block mark.
  static Page MakeImage(std::uint32_t blocks, unsigned seed = 21) { return jobbench::MakeImage(blocks, seed, 8); }

  void Set(const std::string& key, std::uint32_t value) { host.SetValue(key, value); }

  // Builds and initialises with scheme `id`; false on a raise.
  using JobBench::Init;
  bool Init(std::uint32_t id) {
    Scheme(id);
    return Create() && Init();
  }
  // The blank check's answer; a raise fails the test.
  int BlankCheck() {
    EXPECT_TRUE(JobBench::BlankCheck()) << Error();
    return result;
  }

  // True when pages 0, 1 and the last of physical `block` on `dut` hold logical block `logical`.
  bool HoldsBlock(int dut, std::uint32_t block, const Page& img, std::uint32_t logical) const {
    for (std::uint32_t p : {0u, 1u, kPages - 1})
      if (DevPage(dut, block, p) != ImagePage(img, logical, p)) return false;
    return true;
  }
  void ExpectPlacement(int dut, const Placement& where, const Page& img) const {
    for (const auto& [logical, phys] : where)
      EXPECT_TRUE(HoldsBlock(dut, phys, img, logical)) << "DUT " << dut << ": logical " << logical << " on block " << phys;
  }

  // The earlier names of the bench's members and log check, for the tests of other folders
  // that build on this fixture.
  bool Logged(const std::string& line) const { return LogHas(line); }
  host::SimHost& host_ = host;
  std::array<std::unique_ptr<sim::NandDevice>, 4>& dev_ = dev;
  StdNand*& alg_ = alg;
  int& result_ = result;
};

}  // namespace partjob
