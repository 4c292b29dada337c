// The Techsonic MODE4 and MODE5 schemes and Skip PalmOne end to end through nandjob and the
// module: a job per scheme programs, verifies and reads back four sockets with bad blocks; the
// device files then hold each socket's list page and the image on the good blocks.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "table_fixed_page/fixed_page_ref.h"

namespace nandjob::e2e {
namespace {

using fixedtest::Bytes;

// Good block g of a socket with these bad blocks (counted from block 0).
std::uint32_t GoodBlock(const std::vector<std::uint32_t>& bad, std::uint32_t g) {
  for (std::uint32_t b = 0;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (g-- == 0) return b;
  }
}

const std::vector<std::vector<std::uint32_t>> kBad = {{}, {7, 300, 1000}, {1, 2}, {5, 1023}};

class FixedPageJob : public NandjobRun {
 protected:
  void RunJob(long id, std::uint32_t blocks) {
    const std::uint32_t pages = blocks * kImagePagesPerBlock;
    WriteImage("image.img", pages, static_cast<std::uint32_t>(id));
    img_ = GenerateImage(pages, static_cast<std::uint32_t>(id));
    std::string t = "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", "
                    "\"read\", \"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
                    std::to_string(id) + "\n";
    for (int dut = 1; dut <= 4; ++dut) {
      t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
      for (std::size_t i = 0; i < kBad[dut - 1].size(); ++i) t += (i ? ", " : "") + std::to_string(kBad[dut - 1][i]);
      t += "]\n";
    }
    WriteJob("job.toml", t);
    out_ = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out_.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
        << r.out;
  }
  fs::path Dev(int dut) const { return out_ / ("dut" + std::to_string(dut) + ".nand"); }
  // The read step's image of logical blocks (DUT 1's).
  void ExpectRead(const std::vector<std::uint32_t>& blocks) const {
    const std::string read = Slurp(out_ / "read.bin");
    for (std::uint32_t l : blocks) {
      const std::size_t at = std::size_t{l} * kImageBlockBytes;
      ASSERT_GE(read.size(), at + kImageBlockBytes) << l;
      EXPECT_EQ(std::memcmp(read.data() + at, img_.data() + at, kImageBlockBytes), 0) << l;
    }
  }
  std::vector<std::uint8_t> img_;
  fs::path out_;
};

// The image fills every block the scheme programs (1,005 logical blocks, the last of them the list block).
TEST_F(FixedPageJob, TechsonicListPageInTheFirstGoodBlock) {
  for (const fixedtest::Mode* m : {&fixedtest::kMode4, &fixedtest::kMode5}) {
    SCOPED_TRACE(m->signature);
    ASSERT_NO_FATAL_FAILURE(RunJob(m->id, 1005));
    for (int dut = 1; dut <= 4; ++dut) {
      SCOPED_TRACE(dut);
      const std::vector<std::uint32_t>& bad = kBad[dut - 1];
      const Bytes table = fixedtest::TechsonicPage(*m, bad);
      for (std::uint32_t pg : {0u, 31u, 63u}) EXPECT_EQ(DevicePage(Dev(dut), 0, pg), table) << pg;
      for (std::uint32_t l : {0u, 1u, 6u, 299u, 998u, 1003u})
        for (std::uint32_t pg : {0u, 63u})
          ASSERT_EQ(DevicePage(Dev(dut), GoodBlock(bad, l + 1), pg), ImagePage(img_, l, pg)) << l;
    }
    ExpectRead({0, 500, 1003});
    fs::remove_all(out_);
  }
}

TEST_F(FixedPageJob, PalmOneListPageInPage15) {
  ASSERT_NO_FATAL_FAILURE(RunJob(39, 12));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const std::vector<std::uint32_t>& bad = kBad[dut - 1];
    EXPECT_EQ(DevicePage(Dev(dut), 0, 15), fixedtest::PalmOnePage(bad));
    for (std::uint32_t pg : {0u, 14u, 16u, 63u}) EXPECT_EQ(DevicePage(Dev(dut), 0, pg), ImagePage(img_, 0, pg)) << pg;
    for (std::uint32_t l : {1u, 6u, 7u, 11u})
      for (std::uint32_t pg : {0u, 15u, 63u})
        ASSERT_EQ(DevicePage(Dev(dut), GoodBlock(bad, l), pg), ImagePage(img_, l, pg)) << l;
  }
  ExpectRead({1, 11});
}

}  // namespace
}  // namespace nandjob::e2e
