// The i.MX NFC table schemes end to end: nandjob with the module on four simulated sockets, a
// whole-device image and devices with factory bad blocks. Each scheme programs, verifies and
// reads; the device files then hold the image where the scheme maps it and each socket's table
// page(s) in the i.MX NFC layout. A second job on the written device files with "bad block
// detection" set takes the bad blocks from the tables (a factory mark removed in between).
#include <algorithm>
#include <cstring>

#include "app/run_fixture.h"
#include "table/imx_nfc_test_util.h"

namespace nandjob::e2e {
namespace {

constexpr std::uint32_t kBlocks = 1024;

struct Dut {
  int dut;
  std::vector<std::uint32_t> bad;
};

// Bad blocks in the reserved area of the main and mirror tables ("fresh" devices); none in the
// table partition for the template table ("plain" devices), whose lower blocks stay in place.
const std::vector<Dut> kDuts = {{1, {3, 350}}, {2, {1, 7, 1023}}, {3, {}}, {4, {15, 600, 1021}}};
const std::vector<Dut> kPlainDuts = {{1, {3, 350}}, {2, {1, 7}}, {3, {}}, {4, {15, 600}}};

std::string Dir() { return (fs::temp_directory_path() / ("imx_bbt_e2e_" + std::to_string(getpid()))).string(); }

std::vector<std::uint8_t>& TheImage() {
  static std::vector<std::uint8_t> image;
  return image;
}

class ImxBbtJob : public NandjobRun {
 protected:
  // One whole-device image whose last block's page 0 begins with the main record, and one device
  // file per socket with its bad blocks marked at spare byte 0 of pages 0 and 1.
  static void SetUpTestSuite() {
    fs::create_directories(Dir());
    std::vector<std::uint8_t>& img = TheImage();
    img = GenerateImage(kBlocks * kImagePagesPerBlock, 40);
    const std::uint8_t record[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::memcpy(img.data() + std::size_t{kBlocks - 1} * kImageBlockBytes, record, sizeof record);
    std::ofstream(fs::path(Dir()) / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    DevicesWrite("fresh", kDuts);
    DevicesWrite("plain", kPlainDuts);
  }
  static void DevicesWrite(const std::string& prefix, const std::vector<Dut>& duts) {
    std::vector<char> block(kImageBlockBytes, static_cast<char>(0xFF));
    for (const Dut& d : duts) {
      std::ofstream f(fs::path(Dir()) / (prefix + std::to_string(d.dut) + ".nand"), std::ios::binary);
      for (std::uint32_t b = 0; b < kBlocks; ++b) {
        std::fill(block.begin(), block.end(), static_cast<char>(0xFF));
        if (std::find(d.bad.begin(), d.bad.end(), b) != d.bad.end())
          for (std::uint32_t p = 0; p < 2; ++p) block[p * kImagePageBytes + 2048] = 0;
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(Dir());
    TheImage().clear();
    TheImage().shrink_to_fit();
  }

  std::string Job(int scheme, const std::string& features, const std::string& load_dir, const std::string& prefix,
                  const std::string& steps) const {
    std::string t = "image = \"" + (fs::path(Dir()) / "image.img").string() + "\"\nsteps = " + steps +
                    "\nengine = \"accelerated\"\n\n[features]\n\"Bad block handling type\" = " +
                    std::to_string(scheme) + "\n" + features;
    for (const Dut& d : kDuts)
      t += "\n[[socket]]\ndut = " + std::to_string(d.dut) + "\nload = \"" +
           (fs::path(load_dir) / (prefix + std::to_string(d.dut) + ".nand")).string() + "\"\n";
    return t;
  }

  static std::string Partitions(const std::vector<std::array<std::uint32_t, 3>>& parts) {
    std::string t;
    for (int n = 1; n <= 16; ++n) {
      const bool used = static_cast<std::size_t>(n) <= parts.size();
      const std::string k = "\"QMP Partition " + std::to_string(n) + " ";
      t += k + "Start\" = " + std::to_string(used ? parts[n - 1][0] : 0xFFFFFFFFu) + "\n";
      t += k + "End\" = " + std::to_string(used ? parts[n - 1][1] : 0xFFFFFFFFu) + "\n";
      t += k + "Length\" = " + std::to_string(used ? parts[n - 1][2] : 0) + "\n";
    }
    return t;
  }

  static std::vector<std::uint8_t> Page(const fs::path& dev, std::uint32_t block, std::uint32_t page) {
    std::ifstream f(dev, std::ios::binary);
    f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
    std::vector<std::uint8_t> v(kImagePageBytes);
    f.read(reinterpret_cast<char*>(v.data()), kImagePageBytes);
    EXPECT_TRUE(f.good()) << dev;
    return v;
  }
  static std::vector<std::uint8_t> ImagePage(std::uint32_t block, std::uint32_t page) {
    const std::uint8_t* p = TheImage().data() + (std::size_t{block} * kImagePagesPerBlock + page) * kImagePageBytes;
    return std::vector<std::uint8_t>(p, p + kImagePageBytes);
  }

  // Logical block l's pages at physical block p.
  static void ExpectBlock(const fs::path& dev, std::uint32_t l, std::uint32_t p) {
    for (std::uint32_t pg : {0u, 1u, 63u})
      ASSERT_EQ(Page(dev, p, pg), ImagePage(l, pg)) << dev.filename() << ": logical " << l << " page " << pg
                                                    << " not at " << p;
  }

  static std::uint32_t GoodFrom(std::uint32_t from, std::uint32_t k, const std::vector<std::uint32_t>& bad) {
    for (std::uint32_t p = from;; ++p) {
      if (std::find(bad.begin(), bad.end(), p) != bad.end()) continue;
      if (k-- == 0) return p;
    }
  }
  static std::uint32_t HighGood(std::uint32_t k, const std::vector<std::uint32_t>& bad) {
    for (std::uint32_t p = kBlocks; p-- > 0;) {
      if (std::find(bad.begin(), bad.end(), p) != bad.end()) continue;
      if (k-- == 0) return p;
    }
    return 0;
  }

  // The run of one job: status 0 and every socket passing.
  void RunJob(const std::string& name, const std::string& text, const fs::path& out) {
    WriteJob(name, text);
    const Result r = Run("run " + (dir_ / name).string() + " --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
        << r.out;
  }

  // DUT 1's factory mark of block 350 removed: only its table still names the block.
  static void ForgetMark350(const fs::path& out) {
    std::fstream f(out / "dut1.nand", std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint32_t p = 0; p < 2; ++p) {
      f.seekp(static_cast<std::streamoff>((std::uint64_t{350} * kImagePagesPerBlock + p) * kImagePageBytes + 2048));
      f.put(static_cast<char>(0xFF));
    }
  }
};

TEST_F(ImxBbtJob, Id173TemplateTableProgramVerifyReadAndReadBack) {
  // The table partition selected from its Start: its Length must reach the main table block.
  const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 399, 390}, {1020, 1023, 4}};
  const std::string features = Partitions(parts);
  const fs::path out = dir_ / "out";
  RunJob("job.toml",
         Job(173, features, Dir(), "plain", R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])"),
         out);
  const auto expect_layout = [&](const fs::path& dir) {
    for (const Dut& d : kPlainDuts) {
      SCOPED_TRACE("DUT " + std::to_string(d.dut));
      const fs::path dev = dir / ("dut" + std::to_string(d.dut) + ".nand");
      for (std::uint32_t l : {0u, 2u, 3u, 349u, 350u, 389u}) ExpectBlock(dev, l, GoodFrom(0, l, d.bad));
      // The main table on the image's template page; its other pages the image's last block.
      EXPECT_EQ(Page(dev, 1023, 0), imxtest::RefImxPage(ImagePage(kBlocks - 1, 0), d.bad, true, false));
      EXPECT_EQ(Page(dev, 1023, 1), ImagePage(kBlocks - 1, 1));
      EXPECT_EQ(Page(dev, 1023, 63), ImagePage(kBlocks - 1, 63));
      // No mirror: the rest of the table partition holds the image's blocks.
      ExpectBlock(dev, 1022, 1022);
      ExpectBlock(dev, 1020, 1020);
    }
  };
  expect_layout(out);

  ForgetMark350(out);
  const fs::path out2 = dir_ / "out2";
  RunJob("again.toml",
         Job(173, features + "\"bad block detection\" = 1\n", out.string(), "dut",
             R"(["powerup", "erase", "program", "verify", "powerdown"])"),
         out2);
  const std::string events = Slurp(out2 / "events.log");
  EXPECT_NE(events.find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << events;
  EXPECT_NE(events.find("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 800"), std::string::npos);
  expect_layout(out2);
}

TEST_F(ImxBbtJob, Id270MainAndMirrorTablesProgramVerifyReadAndReadBack) {
  const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 399, 390}, {400, 1019, 600}};
  const std::string features = Partitions(parts);
  const fs::path out = dir_ / "out";
  RunJob("job.toml",
         Job(270, features, Dir(), "fresh", R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])"),
         out);
  const std::vector<std::uint8_t> erased(kImagePageBytes, 0xFF);
  const auto expect_layout = [&](const fs::path& dir) {
    for (const Dut& d : kDuts) {
      SCOPED_TRACE("DUT " + std::to_string(d.dut));
      const fs::path dev = dir / ("dut" + std::to_string(d.dut) + ".nand");
      for (std::uint32_t l : {0u, 3u, 350u, 389u}) ExpectBlock(dev, l, GoodFrom(0, l, d.bad));
      for (std::uint32_t k : {0u, 200u, 599u}) ExpectBlock(dev, 400 + k, GoodFrom(400, k, d.bad));
      // Main and mirror on the two highest good blocks; their other pages erased.
      const std::uint32_t main = HighGood(0, d.bad), mirror = HighGood(1, d.bad);
      EXPECT_EQ(Page(dev, main, 0), imxtest::RefImxPage(erased, d.bad, true, false));
      EXPECT_EQ(Page(dev, mirror, 0), imxtest::RefImxPage(erased, d.bad, false, false));
      EXPECT_EQ(Page(dev, main, 1), erased);
      EXPECT_EQ(Page(dev, mirror, 63), erased);
    }
  };
  expect_layout(out);

  ForgetMark350(out);
  const fs::path out2 = dir_ / "out2";
  RunJob("again.toml",
         Job(270, features + "\"bad block detection\" = 1\n", out.string(), "dut",
             R"(["powerup", "erase", "program", "verify", "powerdown"])"),
         out2);
  const std::string events = Slurp(out2 / "events.log");
  EXPECT_NE(events.find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << events;
  expect_layout(out2);
}

}  // namespace
}  // namespace nandjob::e2e
