// "Lexmark RBA style" end to end through nandjob and the module: a job programs, verifies and
// reads four sockets with bad blocks; block 0 of each device then holds its table page and the
// replaced blocks hold their image blocks. A second job starts from those device files with
// "bad block detection" set: the table read back gives the same bad blocks, and the verify
// passes.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kImageBlocks = 8;
// DUT 1: an image block; DUT 2: an image block and one in the reserve; DUT 3: none; DUT 4: two.
const std::vector<std::vector<std::uint32_t>> kBad = {{2}, {5, 1020}, {}, {1, 3}};

std::string Job(const std::string& steps, bool detection, bool load) {
  std::string t = "image = \"image.img\"\nsteps = " + steps + "\nengine = \"standard\"\n\n[features]\n";
  t += "\"Bad block handling type\" = 222\n";
  t += "\"Check BB Marker In DataFile\" = 0\n";
  t += "\"Lex: Manufactory ID\" = 236\n\"Lex: Device ID\" = 218\n\"Lex: Number of Reserved blocks\" = 16\n";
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

Bytes DevicePage(const fs::path& file, std::uint32_t block, std::uint32_t page) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
  Bytes b(kImagePageBytes);
  f.read(reinterpret_cast<char*>(b.data()), kImagePageBytes);
  EXPECT_TRUE(f.good()) << file;
  return b;
}

Bytes ImagePage(const Bytes& img, std::uint32_t block, std::uint32_t page) {
  const auto at = img.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kImagePagesPerBlock + page) *
                                                            kImagePageBytes);
  return Bytes(at, at + kImagePageBytes);
}

class LexmarkJob : public NandjobRun {};

TEST_F(LexmarkJob, ProgramThenTableReadBack) {
  // The image leaves the table's entry sector erased.
  Bytes img = GenerateImage(kImageBlocks * kImagePagesPerBlock, 61);
  std::memset(img.data() + 63 * kImagePageBytes + 1024, 0xFF, 512);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));

  WriteJob("program.toml", Job(R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])",
                               false, false));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "program.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  const auto dev = [&](int dut) { return out / ("dut" + std::to_string(dut) + ".nand"); };
  // DUT 1: block 2 in 1,023.
  EXPECT_EQ(DevicePage(dev(1), 1023, 7), ImagePage(img, 2, 7));
  const Bytes t1 = DevicePage(dev(1), 0, 63);
  EXPECT_EQ(Bytes(t1.begin() + 1024, t1.begin() + 1032), (Bytes{0xFF, 0x03, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes p0 = DevicePage(dev(1), 0, 0);
  EXPECT_EQ(Bytes(p0.begin() + 68, p0.begin() + 72), (Bytes{0xEC, 0xDA, 0x00, 0x00}));
  // DUT 4: blocks 1 and 3 in 1,023 and 1,022.
  EXPECT_EQ(DevicePage(dev(4), 1023, 0), ImagePage(img, 1, 0));
  EXPECT_EQ(DevicePage(dev(4), 1022, 63), ImagePage(img, 3, 63));
  EXPECT_EQ(DevicePage(dev(3), 4, 9), ImagePage(img, 4, 9));
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{kImageBlocks} * kImageBlockBytes);
  const std::size_t at = std::size_t{2} * kImageBlockBytes;
  EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes), 0);

  WriteJob("verify.toml", Job(R"(["powerup", "verify", "powerdown"])", true, true));
  const Result v = Run("run " + (dir_ / "verify.toml").string() + " --out " + (dir_ / "out2").string());
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(LinesWith(v.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(v.out.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << v.out;
  for (const char* line :
       {"Skt4 bad blocks= < 1> 2,", "Skt3 bad blocks= < 2> 5, 1020,", "Skt1 bad blocks= < 2> 1, 3,"})
    EXPECT_NE(v.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << v.out;
}

}  // namespace
}  // namespace nandjob::e2e
