// The relocation schemes end to end on this device: StdNand on four simulated sockets with
// factory bad blocks; program, verify and read back, one job per scheme.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_bench.h"

namespace {

using jobbench::Bytes;
using jobbench::kPageBytes;
using jobbench::MakeImage;

struct JobCase {
  std::uint32_t id;
  const char* rsv_key;
};

class MonahansJob : public jobbench::JobBench, public ::testing::WithParamInterface<JobCase> {};

TEST_P(MonahansJob, ProgramVerifyRead) {
  const JobCase& c = GetParam();
  host.SetValue(c.rsv_key, 16);
  host.SetValue("Spare area", 4);
  FactoryBad({{{3, 1023}, {}, {5}, {}}});
  ASSERT_TRUE(Start(c.id)) << Error();
  Bytes img = MakeImage(8, c.id);
  host.SetImage(img);
  const auto [prog, verify] = ProgramAndVerify(img);
  EXPECT_EQ(prog, 0);
  EXPECT_EQ(verify, 0);
  EXPECT_TRUE(host.FailReports().empty());

  // Block 3 of DUT 1 goes to 1022 (1023 is bad), block 5 of DUT 3 to 1023.
  EXPECT_TRUE(HoldsBlock(1, 1022, img, 3));
  EXPECT_TRUE(HoldsBlock(3, 1023, img, 5));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 3));
  EXPECT_TRUE(HoldsBlock(1, 4, img, 4));

  const Bytes t1 = DevPage(1, 0, 63);
  EXPECT_EQ(Bytes(t1.begin(), t1.begin() + 12),
            (Bytes{0x4E, 0x52, 0x02, 0x00, 0x03, 0x00, 0xFE, 0x03, 0xFF, 0x03, 0xFF, 0xFF}));
  const Bytes t3 = DevPage(3, 0, 63);
  EXPECT_EQ(Bytes(t3.begin(), t3.begin() + 8), (Bytes{0x4E, 0x52, 0x01, 0x00, 0x05, 0x00, 0xFF, 0x03}));
  const Bytes t2 = DevPage(2, 0, 63);
  EXPECT_EQ(Bytes(t2.begin(), t2.begin() + 4), (Bytes{0x4E, 0x52, 0x00, 0x00}));
  for (std::uint32_t k = 4; k < 68; ++k) ASSERT_EQ(t2[k], 0xFF) << k;
  const Bytes image_page = ImagePage(img, 0, 63);
  // The image's bytes after the table (spare bytes 8 on can hold the device's on-chip ECC).
  EXPECT_EQ(Bytes(t1.begin() + 68, t1.begin() + 2048 + 8), Bytes(image_page.begin() + 68, image_page.begin() + 2056));

  // Read-back of DUT 1: the image through the replacements; block 0's last page as stored.
  host.SetReadDut(1);
  Bytes out(img.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  const std::size_t table_at = std::size_t{63} * kPageBytes;
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(table_at)),
            Bytes(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(table_at)));
  EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(table_at + kPageBytes), out.end()),
            Bytes(img.begin() + static_cast<std::ptrdiff_t>(table_at + kPageBytes), img.end()));
}

INSTANTIATE_TEST_SUITE_P(Schemes, MonahansJob,
                         ::testing::Values(JobCase{108, "MON: Number of Reserved blocks"},
                                           JobCase{201, "MON: Number of Reserved blocks"},
                                           JobCase{230, "MON: Number of Reserved blocks"},
                                           JobCase{233, "MON: Number of Reserved blocks"},
                                           JobCase{248, "MON: Number of Reserved blocks"},
                                           JobCase{286, "MON: Number of Reserved blocks"},
                                           JobCase{225, "RBA area: Number of blocks"}),
                         [](const ::testing::TestParamInfo<JobCase>& i) { return "Id" + std::to_string(i.param.id); });

}  // namespace
