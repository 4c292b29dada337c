// The SG bad-block table schemes end to end: nandjob with the module on four simulated sockets,
// a whole-device image and devices whose bad blocks carry the mark at spare byte 48 (the
// position these schemes name). Each scheme programs, verifies and reads; the device files
// then hold the image where the scheme maps it and the tables in each socket's two highest
// good blocks. For the schemes that read their tables back, a second job on the written device
// files with "bad block detection" set takes the bad blocks from the tables.
#include <algorithm>
#include <cstring>
#include <functional>

#include "app/run_fixture.h"

namespace nandjob::e2e {
namespace {

constexpr std::uint32_t kBlocks = 1024;
constexpr std::uint32_t kMarkColumn = 2048 + 48;

struct Dut {
  int dut;
  std::vector<std::uint32_t> bad;
};

// No socket has a bad block among its last two: the read-back takes no mark there, so a socket
// whose last block is bad would get its new table on that block at the second job.
const std::vector<Dut> kDuts = {{1, {3, 350}}, {2, {1, 7, 1020}}, {3, {}}, {4, {15, 600, 1021}}};

std::string Dir() { return (fs::temp_directory_path() / ("sg_bbt_e2e_" + std::to_string(getpid()))).string(); }

std::vector<std::uint8_t>& TheImage() {
  static std::vector<std::uint8_t> image;
  return image;
}

class SgBbtJob : public NandjobRun {
 protected:
  // One whole-device image (spare byte 48 erased in every page, as the scheme's mark position
  // demands) and one device file per socket with its bad blocks marked at bytes 0 and 48 of
  // pages 0 and 1, shared by the tests.
  static void SetUpTestSuite() {
    fs::create_directories(Dir());
    std::vector<std::uint8_t>& img = TheImage();
    img = GenerateImage(kBlocks * kImagePagesPerBlock, 5);
    for (std::size_t p = 0; p < img.size() / kImagePageBytes; ++p) img[p * kImagePageBytes + kMarkColumn] = 0xFF;
    std::ofstream(fs::path(Dir()) / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    std::vector<char> block(kImageBlockBytes, static_cast<char>(0xFF));
    for (const Dut& d : kDuts) {
      std::ofstream f(fs::path(Dir()) / ("fresh" + std::to_string(d.dut) + ".nand"), std::ios::binary);
      for (std::uint32_t b = 0; b < kBlocks; ++b) {
        std::fill(block.begin(), block.end(), static_cast<char>(0xFF));
        if (std::find(d.bad.begin(), d.bad.end(), b) != d.bad.end())
          for (std::uint32_t p = 0; p < 2; ++p) block[p * kImagePageBytes + 2048] = block[p * kImagePageBytes + kMarkColumn] = 0;
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(Dir());
    TheImage().clear();
    TheImage().shrink_to_fit();
  }

  // The job: the shared image, every socket loaded from `load_prefix`N.nand in `load_dir`.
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
      t += k + "Attribute\" = 0\n";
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

  // Logical block l's pages at physical block p.
  static void ExpectBlock(const fs::path& dev, std::uint32_t l, std::uint32_t p) {
    for (std::uint32_t pg : {0u, 1u, 63u}) {
      const std::vector<std::uint8_t> got = Page(dev, p, pg);
      const std::uint8_t* want = TheImage().data() + (std::size_t{l} * kImagePagesPerBlock + pg) * kImagePageBytes;
      ASSERT_EQ(std::memcmp(got.data(), want, kImagePageBytes), 0)
          << dev.filename() << ": logical " << l << " page " << pg << " not at " << p;
    }
  }

  // The k-th good block from `from` (k from 0), skipping `bad`.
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

  // The socket's two copies: header (signature, copy, bitmap length, count) and bitmap.
  static void ExpectTables(const fs::path& dev, const Dut& d, int version) {
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
      const std::uint32_t blk = HighGood(copy, d.bad);
      const std::vector<std::uint8_t> h = Page(dev, blk, 0);
      const std::uint32_t len = version == 2 ? 256 : 512;
      EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.begin() + 20),
                (std::vector<std::uint8_t>{0x42, 0x42, 0x54, 0x00, 0, 0, 0, 0, static_cast<std::uint8_t>(copy), 0, 0, 0,
                                           static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>(len >> 8), 0,
                                           0, static_cast<std::uint8_t>(d.bad.size()), 0, 0, 0}))
          << dev.filename() << " copy " << copy;
      const std::vector<std::uint8_t> m = Page(dev, blk, 1);
      for (std::uint32_t b = 0; b < kBlocks; ++b) {
        const bool bad = std::find(d.bad.begin(), d.bad.end(), b) != d.bad.end();
        ASSERT_EQ(((m[b / 4] >> (2 * (b % 4))) & 3) == 0, bad) << dev.filename() << " block " << b;
      }
      // Version 2: the first codeword's parity follows the 1,024 data bytes; the bitmap page's
      // former spare area holds parity, not FF.
      if (version == 2) {
        EXPECT_FALSE(std::all_of(m.begin() + 1024, m.begin() + 1056, [](std::uint8_t v) { return v == 0xFF; }));
      }
    }
  }
};

TEST_F(SgBbtJob, LinearImageAndVersion1Tables) {
  const fs::path out = dir_ / "out";
  WriteJob("job.toml", Job(227, "\"Hardware ECC\" = 0\n", Dir(), "fresh",
                           R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])"));
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(r.out.find("Bad blocking scheme = Skip_SG_BBT\n"), std::string::npos);
  for (const Dut& d : kDuts) {
    const fs::path dev = out / ("dut" + std::to_string(d.dut) + ".nand");
    for (std::uint32_t l : {0u, 2u, 3u, 349u, 350u, 700u, 1003u}) ExpectBlock(dev, l, GoodFrom(0, l, d.bad));
    ExpectTables(dev, d, 1);
  }
}

struct PartCase {
  int scheme;
  int version;
  std::uint32_t table_pages;
  bool reads_back;
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << "scheme " << c.scheme; }

class SgBbtPartJob : public SgBbtJob, public ::testing::WithParamInterface<PartCase> {};

TEST_P(SgBbtPartJob, PartitionsTablesAndTheReadBack) {
  const PartCase& c = GetParam();
  const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 299, 290}, {300, 1009, 700}};
  // A version-2 table page holds BCH parity at the mark position: the image check is off.
  std::string features = c.version == 1 ? "\"Hardware ECC\" = 1\n" : "";
  if (c.table_pages > 0 && c.version == 2) features += "\"Check BB Marker In DataFile\" = 0\n";
  features += Partitions(parts);
  const fs::path out = dir_ / "out";
  WriteJob("job.toml", Job(c.scheme, features, Dir(), "fresh",
                           R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])"));
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  const auto expect_layout = [&](const fs::path& dir) {
    for (const Dut& d : kDuts) {
      const fs::path dev = dir / ("dut" + std::to_string(d.dut) + ".nand");
      for (const auto& p : parts)
        for (std::uint32_t k : {0u, 1u, 50u, p[2] - 1}) ExpectBlock(dev, p[0] + k, GoodFrom(p[0], k, d.bad));
      if (c.table_pages > 0) {
        ExpectTables(dev, d, c.version);
      } else {
        // No table: the blocks behind the last partition's data stay erased.
        EXPECT_EQ(Page(dev, HighGood(0, d.bad), 0), std::vector<std::uint8_t>(kImagePageBytes, 0xFF));
      }
      if (c.table_pages == 4) {
        EXPECT_EQ(Page(dev, HighGood(0, d.bad), 2), Page(dev, HighGood(0, d.bad), 0));
      }
      if (c.table_pages == 2) {
        const std::uint32_t blk = HighGood(0, d.bad);
        const std::vector<std::uint8_t> p2 = Page(dev, blk, 2);
        EXPECT_EQ(std::memcmp(p2.data(), TheImage().data() + (std::size_t{kBlocks - 1} * kImagePagesPerBlock + 2) *
                                                               kImagePageBytes,
                              kImagePageBytes),
                  0);
      }
    }
  };
  expect_layout(out);
  if (!c.reads_back) return;

  // The programmed devices again, with the table read-back: DUT 1's factory mark of block 350
  // is gone, its table still names it.
  {
    std::fstream f(out / "dut1.nand", std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint32_t p = 0; p < 2; ++p) {
      for (std::uint32_t col : {2048u, kMarkColumn}) {
        f.seekp(static_cast<std::streamoff>((std::uint64_t{350} * kImagePagesPerBlock + p) * kImagePageBytes + col));
        f.put(static_cast<char>(0xFF));
      }
    }
  }
  const fs::path out2 = dir_ / "out2";
  WriteJob("again.toml", Job(c.scheme, features + "\"bad block detection\" = 1\n", out.string(), "dut",
                             R"(["powerup", "erase", "program", "verify", "powerdown"])"));
  const Result r2 = Run("run " + (dir_ / "again.toml").string() + " --out " + out2.string());
  ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
  EXPECT_EQ(LinesWith(r2.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(Slurp(out2 / "events.log").find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos)
      << Slurp(out2 / "events.log");
  expect_layout(out2);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SgBbtPartJob,
                         ::testing::Values(PartCase{244, 1, 2, false}, PartCase{272, 2, 4, true},
                                           PartCase{303, 2, 2, true}, PartCase{309, 2, 0, false}),
                         [](const ::testing::TestParamInfo<PartCase>& i) { return std::to_string(i.param.scheme); });

}  // namespace
}  // namespace nandjob::e2e
