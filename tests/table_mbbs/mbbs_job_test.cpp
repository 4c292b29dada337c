// The MBBS BCH-4 table scheme end to end through nandjob and the module: a job programs,
// verifies and reads back four sockets with bad blocks; the device files then hold the
// in-place and skip partition data and each socket's table page. A second job on those device
// files with "bad block detection" 2 takes the bad blocks from the tables and writes them back
// with the version one higher.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;
using BadLists = std::vector<std::vector<std::uint32_t>>;

std::string Key(const std::string& key, std::uint32_t value) {
  return "\"" + key + "\" = " + std::to_string(value) + "\n";
}

std::string Job(const std::string& steps, const std::string& features, const BadLists& bad, bool load) {
  std::string t = "image = \"image.img\"\nsteps = " + steps + "\nengine = \"standard\"\n\n[features]\n" + features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\n";
    if (load) {
      t += "load = \"out/dut" + std::to_string(dut) + ".nand\"\n";
      continue;
    }
    t += "bad_blocks = [";
    for (std::size_t i = 0; i < bad[dut - 1].size(); ++i) t += (i ? ", " : "") + std::to_string(bad[dut - 1][i]);
    t += "]\n";
  }
  return t;
}

// Partition 0 in place [0, 5] with 3 data blocks (groups of 3), partition 1 skipping [6, 15]
// with 6. The table blocks are logical 1022 and 1023, so the image covers the device.
std::string Features(int detection) {
  std::string f = Key("Bad block handling type", 249);
  const std::uint32_t parts[2][3] = {{0, 3, 6}, {6, 6, 10}};
  for (std::uint32_t n = 0; n < 2; ++n) {
    const std::string base = "ALG_MBBS: Partition " + std::to_string(n) + " ";
    f += Key(base + "Start", parts[n][0]) + Key(base + "Length", parts[n][1]) + Key(base + "Size", parts[n][2]);
  }
  if (detection != 0) f += Key("bad block detection", static_cast<std::uint32_t>(detection));
  return f;
}

const BadLists kBad = {{1}, {7, 1023}, {}, {2, 8, 9, 1021, 1022}};

// The table's sector code, bit by bit: x^52 d(x) mod g(x), g = 0x1381A10BDA2D8F, data bit 7
// first, the 52 remainder bits from x^51 down packed bit 7 first into 8 bytes.
void Bch4Parity(const std::uint8_t* sector, std::uint8_t* parity) {
  constexpr std::uint64_t g = 0x1381A10BDA2D8FULL, top = 1ULL << 51, mask = (1ULL << 52) - 1;
  std::uint64_t r = 0;
  for (int i = 0; i < 4096; ++i) {
    const std::uint64_t in = (sector[i / 8] >> (7 - i % 8)) & 1;
    const std::uint64_t fb = ((r & top) ? 1 : 0) ^ in;
    r = (r << 1) & mask;
    if (fb) r ^= g & mask;
  }
  const std::uint64_t out = r << 12;
  for (int k = 0; k < 8; ++k) parity[k] = static_cast<std::uint8_t>(out >> (56 - 8 * k));
}

// The table page on flash: sectors of 512 bytes each followed by its parity, then spare 32..63.
Bytes TablePage(const std::vector<std::uint32_t>& bad, bool main, std::uint8_t version) {
  Bytes logic(2112, 0xFF);
  for (std::uint32_t b : bad) logic[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  std::copy_n(main ? "Bbt0" : "1tbB", 4, logic.begin() + 2048 + 56);
  logic[2048 + 60] = version;
  Bytes p(2112, 0xFF);
  for (int k = 0; k < 4; ++k) {
    std::copy_n(logic.begin() + 512 * k, 512, p.begin() + 520 * k);
    Bch4Parity(logic.data() + 512 * k, p.data() + 520 * k + 512);
  }
  std::copy_n(logic.begin() + 2080, 32, p.begin() + 2080);
  return p;
}

class MbbsJob : public NandjobRun {
 protected:
  Result RunJob(const std::string& name, const std::string& job, const fs::path& out) {
    WriteJob(name, job);
    return Run("run " + (dir_ / name).string() + " --out " + out.string());
  }
  void ExpectPass(const Result& r) {
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
        << r.out;
  }
};

TEST_F(MbbsJob, ProgramsVerifiesReadsThenReadsTheTablesBack) {
  const std::uint32_t pages = 1024 * kImagePagesPerBlock;
  WriteImage("image.img", pages, 249);
  const std::vector<std::uint8_t> img = GenerateImage(pages, 249);
  const fs::path out = dir_ / "out";
  ASSERT_NO_FATAL_FAILURE(ExpectPass(RunJob(
      "job.toml", Job(R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])", Features(0),
                      kBad, false),
      out)));
  const std::uint32_t main_block[4] = {1023, 1022, 1023, 1023}, mirror_block[4] = {1022, 1021, 1022, 1020};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const std::vector<std::uint32_t>& bad = kBad[dut - 1];
    const auto listed = [&](std::uint32_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    EXPECT_EQ(DevicePage(dev, main_block[dut - 1], 0), TablePage(bad, true, 0xFF));
    EXPECT_EQ(DevicePage(dev, mirror_block[dut - 1], 0), TablePage(bad, false, 0xFF));
    EXPECT_EQ(DevicePage(dev, main_block[dut - 1], 1), Bytes(kImagePageBytes, 0xFF)) << "no data after page 0";
    // In place: data blocks 0..2 where good.
    for (std::uint32_t l = 0; l < 3; ++l)
      if (!listed(l)) {
        for (std::uint32_t pg : {0u, 63u}) EXPECT_EQ(DevicePage(dev, l, pg), ImagePage(img, l, pg)) << l;
      }
    // Skip: logical 6..11 on the good blocks from 6.
    std::uint32_t phys = 6;
    for (std::uint32_t l = 6; l < 12; ++l, ++phys) {
      while (listed(phys)) ++phys;
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
    for (std::uint32_t b : {3u, 5u, 100u, 1019u}) EXPECT_EQ(DevicePage(dev, b, 0), Bytes(kImagePageBytes, 0xFF)) << b;
  }

  // The same devices again with "bad block detection" 2: the tables give the bad blocks, and
  // are written back with version 00.
  const Result v = RunJob("again.toml",
                          Job(R"(["powerup", "erase", "program", "verify", "powerdown"])", Features(2), kBad, true),
                          dir_ / "out2");
  ASSERT_NO_FATAL_FAILURE(ExpectPass(v));
  EXPECT_NE(v.out.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << v.out;
  EXPECT_EQ(v.out.find("Use BBMARK_DEFAULT BB mark style As error met\n"), std::string::npos) << v.out;
  for (const char* line : {"Skt3 bad blocks= < 2> 7, 1023,", "Skt1 bad blocks= < 5> 2, 8, 9, 1021, 1022,"})
    EXPECT_NE(v.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << v.out;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = dir_ / "out2" / ("dut" + std::to_string(dut) + ".nand");
    EXPECT_EQ(DevicePage(dev, main_block[dut - 1], 0), TablePage(kBad[dut - 1], true, 0x00));
  }
}

}  // namespace
}  // namespace nandjob::e2e
