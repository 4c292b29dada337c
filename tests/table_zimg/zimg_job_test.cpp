// BBM ZIMG end to end through nandjob and the module: a job programs, verifies and reads back
// four sockets with bad blocks; the device files then hold the partition data, the heads and
// the tables byte for byte. A second job starts from those device files with "bad block
// detection" set: the tables read back give the bad blocks, and the verify passes.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "table_zimg/zimg_layout_ref.h"

namespace nandjob::e2e {
namespace {

using zimgtest::Bytes;
using zimgtest::Part;

// Partition 1 [0, 4] with 3 data blocks, 2 [5, 14] with 6 (the KFS0 head in 5..7), 3 [15, 24]
// with 5 (the KFS1 head in 15..17); the image covers blocks 0 to 19.
const std::vector<Part> kParts = {{0, 4, 3}, {5, 14, 6}, {15, 24, 5}};
constexpr std::uint32_t kImageBlocks = 20;
constexpr std::uint32_t kTotal = 3;
constexpr std::uint32_t kVersion = 0x00010203;

// DUT 1: a shifted data block; DUT 2: a bad KFS0 block and the top block; DUT 3: none;
// DUT 4: a bad KFS1 block and two of the top blocks.
const std::vector<std::vector<std::uint32_t>> kBad = {{1}, {6, 1023}, {}, {16, 1021, 1022}};

std::string Features(bool detection) {
  std::string f = "\"Bad block handling type\" = 75\n";
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const Part p = n <= kParts.size() ? kParts[n - 1] : Part{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::string key = "\"QMP Partition " + std::to_string(n) + " ";
    f += key + "Start\" = " + std::to_string(p.start) + "\n";
    f += key + "End\" = " + std::to_string(p.end) + "\n";
    f += key + "Length\" = " + std::to_string(p.length) + "\n";
  }
  f += "\"ZIMG: SwVersion\" = " + std::to_string(kVersion) + "\n";
  f += "\"ZIMG: TotalBlocks\" = " + std::to_string(kTotal) + "\n";
  // Spare byte 0 of the table and head pages is a code byte, not a bad-block mark.
  f += "\"Check BB Marker In DataFile\" = 0\n";
  if (detection) f += "\"bad block detection\" = 1\n\"Debug Messages in Eventlog\" = 2\n";
  return f;
}

std::string Job(const std::string& steps, bool detection, bool load) {
  std::string t = "image = \"image.img\"\nsteps = " + steps + "\nengine = \"standard\"\n\n[features]\n" +
                  Features(detection);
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

// The highest good block, then the next good block below it.
std::pair<std::uint32_t, std::uint32_t> TableBlocks(const std::vector<std::uint32_t>& bad) {
  std::vector<std::uint32_t> good;
  for (std::uint32_t b = 1023; good.size() < 2; --b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) good.push_back(b);
  return {good[0], good[1]};
}

class ZimgJob : public NandjobRun {};

TEST_F(ZimgJob, ProgramsTheLayoutAndReadsTheTablesBack) {
  const std::uint32_t pages = kImageBlocks * kImagePagesPerBlock;
  WriteImage("image.img", pages, 75);
  const std::vector<std::uint8_t> img = GenerateImage(pages, 75);
  WriteJob("program.toml",
           Job(R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])", false, false));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "program.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const std::vector<std::uint32_t>& bad = kBad[dut - 1];
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const std::map<std::uint32_t, std::uint32_t> map = zimgtest::RefMap(kParts, bad);
    // The partition data blocks after the heads, as the image holds them.
    for (std::uint32_t l : {0u, 1u, 2u, 8u, 10u, 18u, 19u})
      for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(dev, map.at(l), pg), ImagePage(img, l, pg)) << l;
    // The three copies of both heads.
    const Bytes kfs0 = zimgtest::RefHead(kVersion, zimgtest::RefEntries(5, kTotal, bad, kParts));
    const Bytes kfs1 = zimgtest::RefHead(kVersion, zimgtest::RefEntries(15, kTotal, bad, kParts));
    for (std::uint32_t copy = 0; copy < 3; ++copy) {
      for (std::uint32_t pg : {0u, 63u}) {
        ASSERT_EQ(DevicePage(dev, map.at(5 + copy), pg), zimgtest::RefHeadPage(kfs0, pg)) << copy;
        ASSERT_EQ(DevicePage(dev, map.at(15 + copy), pg), zimgtest::RefHeadPage(kfs1, pg)) << copy;
      }
    }
    // The tables in page 0 of the two highest good blocks; their other pages stay erased.
    const auto [main, mirror] = TableBlocks(bad);
    EXPECT_EQ(DevicePage(dev, main, 0), zimgtest::RefTablePage(bad, true));
    EXPECT_EQ(DevicePage(dev, mirror, 0), zimgtest::RefTablePage(bad, false));
    EXPECT_EQ(DevicePage(dev, main, 1), Bytes(kImagePageBytes, 0xFF));
  }
  // The read step gives the image of the data blocks back (from DUT 1).
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{kImageBlocks} * kImageBlockBytes);
  for (std::uint32_t l : {0u, 9u, 19u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes), 0) << l;
  }

  // The devices as programmed, in a job that reads the bad blocks from their tables: the
  // power-up takes the tables' lists, the verify passes, and the event log says which style.
  WriteJob("verify.toml", Job(R"(["powerup", "verify", "powerdown"])", true, true));
  const Result v = Run("run " + (dir_ / "verify.toml").string() + " --out " + (dir_ / "out2").string());
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(LinesWith(v.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(v.out.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << v.out;
  for (const char* line : {"BB-Signature found in device: 4  block: 1023  index: 0",
                           "BB-Signature found in device: 3  block: 1022  index: 1",
                           "BB-Signature found in device: 2  block: 1023  index: 0",
                           "BB-Signature found in device: 1  block: 1023  index: 0", "Skt3 bad blocks= < 2> 6, 1023,",
                           "Skt1 bad blocks= < 3> 16, 1021, 1022,"})
    EXPECT_NE(v.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << v.out;
}

}  // namespace
}  // namespace nandjob::e2e
