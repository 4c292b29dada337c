// The end-to-end fixture of the partition-scheme tests in this folder, on the shared job bench:
// power-up, program and verify of an image that must pass on every socket, and the devices'
// pages against the layout a test works out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "partition/qmp_test_util.h"
#include "support/job_bench.h"

namespace jobtest {

using jobbench::BadBlocks;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::kPages;
using jobbench::MakeImage;  // spare byte 0 of pages 0 and 1 stays 0xFF
using qmptest::DataPlacement;
using qmptest::Part;

class JobTest : public jobbench::JobBench {
 protected:
  // Every data block of the partitions on its physical block of DUT `dut` (pages 0, 1 and the
  // last checked).
  void ExpectLayout(const std::vector<Part>& parts, int dut, const std::vector<std::uint32_t>& bad,
                    const std::vector<std::uint8_t>& img) {
    for (const auto& [logical, phys] : DataPlacement(parts, bad))
      for (std::uint32_t page : {0u, 1u, kPages - 1})
        ASSERT_EQ(DevPage(dut, phys, page), ImagePage(img, logical, page))
            << "DUT " << dut << ": logical " << logical << " on block " << phys << " page " << page;
  }
  // Page `page` of `block` on DUT `dut` reads all 0xFF.
  bool Erased(int dut, std::uint32_t block, std::uint32_t page = 0) const {
    const std::vector<std::uint8_t> p = DevPage(dut, block, page);
    return std::all_of(p.begin(), p.end(), [](std::uint8_t v) { return v == 0xFF; });
  }

  // Power-up, program (job step 3) and verify (job step 10) pass on every socket.
  void RunProgramAndVerify(std::vector<std::uint8_t>& img) {
    ASSERT_TRUE(PowerUp()) << ErrorMessage();
    ASSERT_EQ(result, 0);
    host.SetCurrentOp(3);
    ASSERT_TRUE(Program(img)) << ErrorMessage();
    EXPECT_EQ(result, 0);
    host.SetCurrentOp(10);
    ASSERT_TRUE(Verify(img)) << ErrorMessage();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(host.FailReports().empty());
  }
};

}  // namespace jobtest
