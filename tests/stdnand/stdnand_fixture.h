// The job bench for the StdNand tests: the scheme preset to 1, and creation and
// initialisation as fatal steps of the test.
#pragma once

#include <gtest/gtest.h>

#include "support/job_bench.h"

namespace stdnand_test {

class StdNandTest : public jobbench::JobBench {
 protected:
  StdNandTest() { check_host_buffers = false; }

  void SetUp() override {
    JobBench::SetUp();
    Scheme(1);
  }

  // Builds the object the way AlgoCreate does, from the fixture's records, and hands it the
  // host.
  void Create() { ASSERT_TRUE(JobBench::Create()) << Error(); }

  void CreateInit() {
    Create();
    ASSERT_TRUE(Init()) << Error();
  }
};

}  // namespace stdnand_test
