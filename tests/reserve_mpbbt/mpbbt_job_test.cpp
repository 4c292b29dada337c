// "MP BBT with 12BitECC" end to end on this device: its 64 spare bytes are refused before
// anything is read or programmed.
#include <gtest/gtest.h>

#include "support/job_bench.h"

namespace {

class MpBbtJob : public jobbench::JobBench {};

TEST_F(MpBbtJob, ThisDeviceIsRefused) {
  host.SetValue("MP BBT Totoal Partition:", 5);
  EXPECT_FALSE(Start(302));
  ASSERT_TRUE(host.JobError());
  EXPECT_EQ(host.JobError()->code, 553u);
  EXPECT_EQ(host.JobError()->line, 318u);
  EXPECT_EQ(host.JobError()->message, "Current only support 2048+128 8bit.");
  EXPECT_EQ(host.JobError()->file, "..\\BBMgr_MP_BBT_with_12BitECC");
  EXPECT_TRUE(host.FailReports().empty());
}

}  // namespace
