// The ICERA layouts end to end through nandjob and the module: a job programs, verifies and
// reads back four sockets with bad blocks outside the header area; the device files then hold
// the header and bitmap pages and the image data byte for byte. A second job starts from those
// device files with "bad block detection" set: the bitmaps read back give the bad blocks, and
// the verify passes.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "table_icera/icera_ref.h"

namespace nandjob::e2e {
namespace {

using iceratest::Bytes;

// Header copies 0..3, boot code 4..15 (four copies of one block, eight spare), the file
// system from block 16 to the end of the 24-block image.
constexpr std::uint32_t kImageBlocks = 24;

// DUT 1: a boot block; DUT 2: a partition block and one past the image; DUT 3: none;
// DUT 4: two boot blocks and one behind the image.
const std::vector<std::vector<std::uint32_t>> kBad = {{5}, {17, 600}, {}, {9, 10, 30}};

std::string Job(long id, const std::string& steps, bool detection, bool load) {
  std::string t = "image = \"image.img\"\nsteps = " + steps + "\nengine = \"standard\"\n\n[features]\n";
  t += "\"Bad block handling type\" = " + std::to_string(id) + "\n";
  // Spare byte 0 of the header pages comes from the image, not a bad-block mark.
  t += "\"Check BB Marker In DataFile\" = 0\n";
  if (detection) t += "\"bad block detection\" = 1\n";
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\n";
    if (load) {
      t += "load = \"out/dut" + std::to_string(dut) + ".nand\"\n";
      continue;
    }
    t += "bad_blocks = [";
    for (std::size_t i = 0; i < kBad[dut - 1].size(); ++i) t += (i ? ", " : "") + std::to_string(kBad[dut - 1][i]);
    t += "]\n";
  }
  return t;
}

class IceraJob : public NandjobRun {
 protected:
  void ProgramAndReadBack(long id) {
    const bool four_bit = id == 240;
    const std::uint32_t pages = kImageBlocks * kImagePagesPerBlock;
    WriteImage("image.img", pages, 47);
    const std::vector<std::uint8_t> img = GenerateImage(pages, 47);
    WriteJob("program.toml",
             Job(id, R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])", false, false));
    const fs::path out = dir_ / "out";
    const Result r = Run("run " + (dir_ / "program.toml").string() + " --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

    for (int dut = 1; dut <= 4; ++dut) {
      SCOPED_TRACE(dut);
      const std::vector<std::uint32_t>& bad = kBad[dut - 1];
      const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
      std::array<std::uint32_t, 4> starts;
      for (std::uint32_t c = 0; c < 4; ++c) starts[c] = iceratest::RefSkip(4 + c, 4, bad);
      for (std::uint32_t h = 0; h < 4; ++h) {
        ASSERT_EQ(DevicePage(dev, h, 0), iceratest::RefHeaderPage(ImagePage(img, h, 0), h, 1024, starts, four_bit));
        ASSERT_EQ(DevicePage(dev, h, 1), iceratest::RefBitmapPage(bad, four_bit));
        ASSERT_EQ(DevicePage(dev, h, 63), ImagePage(img, h, 63));
      }
      // The boot copies and the partition; logical 8..15 are the boot area's spare, not programmed.
      for (std::uint32_t l = 4; l < kImageBlocks; ++l) {
        if (l >= 8 && l < 16) continue;
        const std::uint32_t phys = iceratest::RefSkip(l, l < 16 ? 4 : 16, bad);
        for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
      }
    }
    // The read step gives the image back (from DUT 1).
    const std::string read = Slurp(out / "read.bin");
    ASSERT_GE(read.size(), std::size_t{kImageBlocks} * kImageBlockBytes);
    for (std::uint32_t l : {2u, 6u, 20u}) {
      const std::size_t at = std::size_t{l} * kImageBlockBytes + 2 * kImagePageBytes;
      EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes - 2 * kImagePageBytes), 0) << l;
    }

    // The devices as programmed, in a job that takes the bad blocks from their bitmaps.
    WriteJob("verify.toml", Job(id, R"(["powerup", "verify", "powerdown"])", true, true));
    const Result v = Run("run " + (dir_ / "verify.toml").string() + " --out " + (dir_ / "out2").string());
    ASSERT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(LinesWith(v.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
    EXPECT_NE(v.out.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << v.out;
    for (const char* line : {"Skt4 bad blocks= < 1> 5,", "Skt3 bad blocks= < 2> 17, 600,",
                             "Skt1 bad blocks= < 3> 9, 10, 30,"})
      EXPECT_NE(v.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << v.out;
  }
};

TEST_F(IceraJob, SixteenBitCode) { ProgramAndReadBack(152); }
TEST_F(IceraJob, FourBitCode) { ProgramAndReadBack(240); }

}  // namespace
}  // namespace nandjob::e2e
