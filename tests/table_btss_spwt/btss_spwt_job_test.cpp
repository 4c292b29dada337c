// Skip MPF BTSS end to end through nandjob and the module: the job programs, verifies and
// reads back four sockets with bad blocks, and block 0 of each device then holds that socket's
// list and status pages.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "table_btss_spwt/btss_ref.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Job(const std::string& features, const std::vector<std::vector<std::uint32_t>>& bad) {
  std::string t = "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", "
                  "\"read\", \"powerdown\"]\nengine = \"standard\"\n\n[features]\n" +
                  features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    for (std::size_t i = 0; i < bad[dut - 1].size(); ++i) t += (i ? ", " : "") + std::to_string(bad[dut - 1][i]);
    t += "]\n";
  }
  return t;
}

std::string Key(const std::string& key, std::uint32_t value) {
  return "\"" + key + "\" = " + std::to_string(value) + "\n";
}

class BtssJob : public NandjobRun {};

// Partitions [0, 9] with 6 data blocks and [10, 19] with 7; the image covers blocks 0 to 19.
const std::vector<std::vector<std::uint32_t>> kParts = {{0, 9, 6}, {10, 19, 7}};
const std::vector<std::vector<std::uint32_t>> kBad = {{3}, {12, 13}, {}, {1, 15, 700}};

TEST_F(BtssJob, ProgramsTheListAndStatusPagesOfEachSocket) {
  std::string f = Key("Bad block handling type", 237);
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const std::vector<std::uint32_t> p =
        n <= kParts.size() ? kParts[n - 1] : std::vector<std::uint32_t>(3, 0xFFFFFFFF);
    const std::string base = "QMP Partition " + std::to_string(n) + " ";
    f += Key(base + "Start", p[0]) + Key(base + "End", p[1]) + Key(base + "Length", p[2]) + Key(base + "Attribute", n);
  }
  const std::uint32_t pages = 20 * kImagePagesPerBlock;
  WriteImage("image.img", pages, 237);
  const std::vector<std::uint8_t> img = GenerateImage(pages, 237);
  WriteJob("job.toml", Job(f, kBad));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
      << r.out;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const std::vector<std::uint32_t>& bad = kBad[dut - 1];
    const Bytes list = btsstest::RefListPage(bad);
    // Block 0 is good on every socket: the tables go to physical block 0.
    for (std::uint32_t pg : {0u, 1u, 2u}) EXPECT_EQ(DevicePage(dev, 0, pg), list) << pg;
    EXPECT_EQ(DevicePage(dev, 0, 3), btsstest::RefStatusPage(static_cast<std::uint32_t>(bad.size())));
    for (std::uint32_t pg : {4u, 63u}) EXPECT_EQ(DevicePage(dev, 0, pg), ImagePage(img, 0, pg)) << pg;
    // The data blocks, skipping bad blocks within their partitions.
    for (const auto& p : kParts) {
      std::uint32_t phys = p[0];
      for (std::uint32_t l = p[0]; l < p[0] + p[2]; ++l, ++phys) {
        while (std::find(bad.begin(), bad.end(), phys) != bad.end()) ++phys;
        if (l == 0) continue;
        for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
      }
    }
  }
  // The read step lands each data block at its image position (DUT 1's device).
  const std::string read = Slurp(out / "read.bin");
  for (std::uint32_t l : {1u, 5u, 10u, 16u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    ASSERT_GE(read.size(), at + kImageBlockBytes) << l;
    EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes), 0) << l;
  }
}

}  // namespace
}  // namespace nandjob::e2e
