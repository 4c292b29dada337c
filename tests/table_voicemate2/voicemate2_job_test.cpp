// Both Voicemate2 layouts end to end through nandjob and the module on this device: its 1,024
// blocks are fewer than either layout needs, so the job ends with the scheme's 553 before
// anything is written.
#include <string>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

class Voicemate2Job : public NandjobRun {};

TEST_F(Voicemate2Job, BothLayoutsRefuseThisDevice) {
  struct Case {
    long id;
    std::string features;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {51, "", "..\\BBMgr_Voicemate2",
       "Device of 1024 blocks: the Voicemate2 layout of 3 areas needs at least 2037 blocks."},
      {65, "\"Voicemate2 - language cnt\" = 4\n", "..\\BBMgr_Voicemate2_1_27",
       "Device of 1024 blocks: the Voicemate2 layout of 4 areas needs at least 2041 blocks."},
  };
  WriteImage("image.img", 4 * kImagePagesPerBlock, 51);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string job = "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", "
                      "\"read\", \"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
                      std::to_string(c.id) + "\n" + c.features;
    for (int dut = 1; dut <= 4; ++dut) job += "\n[[socket]]\ndut = " + std::to_string(dut) + "\n";
    WriteJob("job.toml", job);
    const fs::path out = dir_ / ("out" + std::to_string(c.id));
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const auto errors = LinesWith(r.out, "error ");
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_EQ(errors[0].rfind("error 553 (" + c.file + " line ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("): " + c.message), std::string::npos) << errors[0];
    for (int dut = 1; dut <= 4; ++dut) EXPECT_FALSE(fs::exists(out / ("dut" + std::to_string(dut) + ".nand"))) << dut;
    EXPECT_FALSE(fs::exists(out / "read.bin"));
  }
}

}  // namespace
}  // namespace nandjob::e2e
