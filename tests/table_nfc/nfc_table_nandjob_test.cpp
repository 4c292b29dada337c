// The sector-layout table schemes end to end: nandjob with the module on four simulated sockets
// with bad blocks and a whole-device image; program, verify and read. The device files then hold
// the image where the scheme maps it and each socket's table pages: 184 in page 0 of the last
// two blocks (the rest of those blocks FF), 160 in page 0 of the last partition's blocks, with
// the first two pages of each bad block zeroed on its socket.
#include <algorithm>
#include <cstring>

#include "app/run_fixture.h"
#include "table_nfc/nfc_table_ref.h"

namespace nandjob::e2e {
namespace {

// Runs whole nandjob jobs for five table schemes and compares the device files they leave with
// pages built by nfctest and with the image. The suite setup writes the image and one device file
// per socket into Dir(), which the tests then share. RunJob turns a scheme number and a partition
// list into a job; the checks place a logical block with GoodFrom and read the device file with
// Page. The tests of 234, 220 and 252 feed their output into a second job after wiping a factory
// mark, so the stored table has to name that block.
constexpr std::uint32_t kBlocks = 1024;
// Spare bytes the schemes' marks use: 0 (both) and 53 (160's mark map).
constexpr std::uint32_t kMarkColumns[2] = {2048, 2048 + 53};

struct Dut {
  int dut;
  // Physical block numbers. Their order does not matter, as they are used for searches and for
  // clearing map bits. DUT 3's empty list covers the page whose map is all FF.
  std::vector<std::uint32_t> bad;
};

// No bad block among the last four blocks (184 fails such a socket; 160's last partition is
// read back whole).
const std::vector<Dut> kDuts = {{1, {3, 350}}, {2, {1, 7, 700}}, {3, {}}, {4, {15, 600, 1001}}};

// The process id keeps test processes that run at the same time apart, while every call within one
// process gives the same path.
std::string Dir() { return (fs::temp_directory_path() / ("nfc_table_e2e_" + std::to_string(getpid()))).string(); }

// Filled by SetUpTestSuite and emptied by TearDownTestSuite. A suite derived from this fixture
// runs both again, so the image is generated anew for it.
std::vector<std::uint8_t>& TheImage() {
  static std::vector<std::uint8_t> image;
  return image;
}

class NfcTableNandjob : public NandjobRun {
 protected:
  // The whole-device image (the mark bytes erased in every page) and per socket a device file
  // whose bad blocks carry the mark at both mark bytes of pages 0 and 1.
  static void SetUpTestSuite() {
    fs::create_directories(Dir());
    std::vector<std::uint8_t>& img = TheImage();
    img = GenerateImage(kBlocks * kImagePagesPerBlock, 160);
    // The image must not carry zeros at the mark columns: output files are loaded again by the
    // second jobs, where a programmed good block could otherwise look marked.
    for (std::size_t p = 0; p < img.size() / kImagePageBytes; ++p)
      for (std::uint32_t c : kMarkColumns) img[p * kImagePageBytes + c] = 0xFF;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a job can open it.
    std::ofstream(fs::path(Dir()) / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    std::vector<char> block(kImageBlockBytes);
    for (const Dut& d : kDuts) {
      std::ofstream f(fs::path(Dir()) / ("fresh" + std::to_string(d.dut) + ".nand"), std::ios::binary);
      for (std::uint32_t b = 0; b < kBlocks; ++b) {
        // The buffer is reused for every block. Without this refill the zeros of DUT 1's block 3
        // would also appear in block 4 and those after it.
        std::fill(block.begin(), block.end(), static_cast<char>(0xFF));
        // A bad block differs from an erased one in four bytes: columns 2048 and 2101 of pages 0
        // and 1.
        if (std::find(d.bad.begin(), d.bad.end(), b) != d.bad.end())
          for (std::uint32_t p = 0; p < 2; ++p)
            for (std::uint32_t c : kMarkColumns) block[p * kImagePageBytes + c] = 0;
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(Dir());
    TheImage().clear();
    // clear() keeps the capacity, and the image of 1,024 blocks is large; this asks for the memory
    // back before another suite starts.
    TheImage().shrink_to_fit();
  }

  static constexpr const char* kSteps =
      R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])";
  // Builds the job text. In TOML a key belongs to the last header above it, so the extra
  // `features` lines and the partition keys have to come before the first [[socket]]. Each line in
  // `features` needs its own newline. With the defaults a job starts from the fresh files; a
  // second job passes the first one's output directory and the prefix "dut".
  static std::string Job(int scheme, const std::vector<std::array<std::uint32_t, 3>>& parts,
                         const std::string& load_dir = Dir(), const std::string& prefix = "fresh",
                         const std::string& features = "", const std::string& steps = kSteps) {
    std::string t = "image = \"" + (fs::path(Dir()) / "image.img").string() + "\"\nsteps = " + steps +
                    "\nengine = \"accelerated\"\n\n[features]\n\"Bad block handling type\" = " +
                    std::to_string(scheme) + "\n" + features;
    // All 16 partitions are written. With two parts, numbers 3 to 16 get Start and End 4294967295
    // and Length 0, which marks them unused.
    for (int n = 1; n <= 16; ++n) {
      const bool used = static_cast<std::size_t>(n) <= parts.size();
      const std::string k = "\"QMP Partition " + std::to_string(n) + " ";
      t += k + "Start\" = " + std::to_string(used ? parts[n - 1][0] : 0xFFFFFFFFu) + "\n";
      t += k + "End\" = " + std::to_string(used ? parts[n - 1][1] : 0xFFFFFFFFu) + "\n";
      t += k + "Length\" = " + std::to_string(used ? parts[n - 1][2] : 0) + "\n";
    }
    for (const Dut& d : kDuts)
      t += "\n[[socket]]\ndut = " + std::to_string(d.dut) + "\nload = \"" +
           (fs::path(load_dir) / (prefix + std::to_string(d.dut) + ".nand")).string() + "\"\n";
    return t;
  }

  static nfctest::Bytes Page(const fs::path& dev, std::uint32_t block, std::uint32_t page) {
    std::ifstream f(dev, std::ios::binary);
    f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
    nfctest::Bytes v(kImagePageBytes);
    f.read(reinterpret_cast<char*>(v.data()), kImagePageBytes);
    // A missing or short file sets the fail bit and is reported here with its path. The check is
    // an EXPECT because ASSERT needs a function returning void; the caller then gets a page with
    // zeros where nothing was read.
    EXPECT_TRUE(f.good()) << dev;
    return v;
  }
  // `l` is a logical block: the image is laid out by logical address, without regard to a socket's
  // bad blocks.
  static nfctest::Bytes ImagePage(std::uint32_t l, std::uint32_t pg) {
    const std::uint8_t* at = TheImage().data() + (std::size_t{l} * kImagePagesPerBlock + pg) * kImagePageBytes;
    return nfctest::Bytes(at, at + kImagePageBytes);
  }
  // Returns the physical block of the k-th good block, counted from 0, at or after `from`. With
  // DUT 1's list {3, 350}, k = 3 from block 0 passes 0, 1 and 2, skips 3 and gives 4; k = 349
  // gives 351. The search has no upper end, so the caller must keep k within the partition's good
  // blocks.
  static std::uint32_t GoodFrom(std::uint32_t from, std::uint32_t k, const std::vector<std::uint32_t>& bad) {
    for (std::uint32_t p = from;; ++p) {
      if (std::find(bad.begin(), bad.end(), p) != bad.end()) continue;
      if (k-- == 0) return p;
    }
  }
  // Compares the first two pages, where marks and tables sit, and the last page of the block. A
  // failing ASSERT leaves this helper but not the calling test.
  static void ExpectBlock(const fs::path& dev, std::uint32_t l, std::uint32_t p) {
    for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(Page(dev, p, pg), ImagePage(l, pg)) << dev.filename() << " " << l;
  }

  void RunJob(int scheme, const std::vector<std::array<std::uint32_t, 3>>& parts, const fs::path& out) {
    WriteJob("job.toml", Job(scheme, parts));
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  }
};

TEST_F(NfcTableNandjob, UbootTablePairsInTheDeviceFiles) {
  // The partitions end at 1019, which keeps the data clear of the last four blocks.
  const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 499, 400}, {500, 1019, 400}};
  const fs::path out = dir_ / "out";
  RunJob(184, parts, out);
  for (const Dut& d : kDuts) {
    SCOPED_TRACE("DUT " + std::to_string(d.dut));
    const fs::path dev = out / ("dut" + std::to_string(d.dut) + ".nand");
    for (const auto& p : parts)
      for (std::uint32_t k : {0u, 1u, 200u, p[2] - 1}) ExpectBlock(dev, p[0] + k, GoodFrom(p[0], k, d.bad));
    // On DUT 1, block 3 clears the top two bits of map byte 0 (3F) and block 350 clears bits 4 and
    // 5 of byte 87 (CF).
    EXPECT_EQ(Page(dev, 1023, 0), nfctest::UbootTablePage(true, d.bad));
    EXPECT_EQ(Page(dev, 1022, 0), nfctest::UbootTablePage(false, d.bad));
    for (std::uint32_t pg : {1u, 2u, 63u}) {
      EXPECT_EQ(Page(dev, 1023, pg), nfctest::Bytes(kImagePageBytes, 0xFF)) << pg;
      EXPECT_EQ(Page(dev, 1022, pg), nfctest::Bytes(kImagePageBytes, 0xFF)) << pg;
    }
  }
  // The read (DUT 1) gives the data back and the table blocks as the device holds them.
  const std::string read = Slurp(out / "read.bin");
  ASSERT_EQ(read.size(), TheImage().size());
  // read.bin is ordered by logical block, so the skip is undone: DUT 1 holds logical block 3 in
  // physical block 4, yet it is compared at offset 3 here. 399 and 899 are the last data blocks of
  // the two partitions.
  for (std::uint32_t l : {0u, 3u, 399u, 500u, 899u}) {
    EXPECT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, TheImage().data() + std::size_t{l} * kImageBlockBytes,
                          kImageBlockBytes),
              0)
        << l;
  }
  const nfctest::Bytes table = nfctest::UbootTablePage(true, kDuts[0].bad);
  EXPECT_EQ(std::memcmp(read.data() + std::size_t{1023} * kImageBlockBytes, table.data(), table.size()), 0);
}

TEST_F(NfcTableNandjob, LinTablePagesAndZeroedBadBlocksInTheDeviceFiles) {
  const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 1019, 1000}, {1020, 1023, 2}};
  const fs::path out = dir_ / "out";
  RunJob(160, parts, out);
  for (const Dut& d : kDuts) {
    SCOPED_TRACE("DUT " + std::to_string(d.dut));
    const fs::path dev = out / ("dut" + std::to_string(d.dut) + ".nand");
    // On DUT 4, logical block 999 is moved to 1001 by the bad blocks 15 and 600; 1001 is bad
    // itself, so the data is expected in 1002.
    for (std::uint32_t l : {0u, 1u, 500u, 999u}) ExpectBlock(dev, l, GoodFrom(0, l, d.bad));
    // No socket has a bad block from 1020 up, so logical and physical numbers agree here. Both
    // blocks carry the same page, unlike the pair of 184, and page 1 keeps the image.
    for (std::uint32_t l : {1020u, 1021u}) {
      EXPECT_EQ(Page(dev, l, 0), nfctest::LinTablePage(d.bad)) << l;
      EXPECT_EQ(Page(dev, l, 1), ImagePage(l, 1)) << l;
    }
    // The fresh files had zeros in the mark bytes alone, so whole pages of zeros can come only
    // from the job.
    for (std::uint32_t b : d.bad)
      for (std::uint32_t pg : {0u, 1u}) EXPECT_EQ(Page(dev, b, pg), nfctest::Bytes(kImagePageBytes, 0x00)) << b;
  }
  const std::string read = Slurp(out / "read.bin");
  ASSERT_EQ(read.size(), TheImage().size());
  for (std::uint32_t l : {0u, 3u, 500u, 999u}) {
    EXPECT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, TheImage().data() + std::size_t{l} * kImageBlockBytes,
                          kImageBlockBytes),
              0)
        << l;
  }
  const nfctest::Bytes table = nfctest::LinTablePage(kDuts[0].bad);
  EXPECT_EQ(std::memcmp(read.data() + std::size_t{1020} * kImageBlockBytes, table.data(), table.size()), 0);
}

// 234 and 220: the table pair in the device files; a second job on them with "bad block detection" takes
// the bad blocks from the tables (DUT 1's factory mark of block 350 is gone, its table names it).
using RefPage = nfctest::Bytes (*)(bool main_copy, const std::vector<std::uint32_t>& bad, bool);

// A suite of its own that inherits the shared setup and the helpers; the two tests differ in
// scheme number and reference page.
class ReadBackNandjob : public NfcTableNandjob {
 protected:
  void TablesThenReadBack(int id, RefPage ref);
};

TEST_F(ReadBackNandjob, Mecc234) { TablesThenReadBack(234, nfctest::RefMeccPage); }
TEST_F(ReadBackNandjob, Imx35_220) { TablesThenReadBack(220, nfctest::Imx35Page); }

void ReadBackNandjob::TablesThenReadBack(int id, RefPage ref) {
  const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 499, 400}, {1020, 1023, 2}};
  const fs::path out = dir_ / "out";
  RunJob(id, parts, out);
  // Applied to both outputs, as the second job must reproduce the layout of the first. Logical
  // blocks 349 and 350 lie where DUT 1 skips block 350: they belong in 351 and 352.
  const auto expect_layout = [&](const fs::path& dir) {
    for (const Dut& d : kDuts) {
      SCOPED_TRACE("DUT " + std::to_string(d.dut));
      const fs::path dev = dir / ("dut" + std::to_string(d.dut) + ".nand");
      for (std::uint32_t k : {0u, 3u, 349u, 350u, 399u}) ExpectBlock(dev, k, GoodFrom(0, k, d.bad));
      EXPECT_EQ(Page(dev, 1023, 0), ref(true, d.bad, false));
      EXPECT_EQ(Page(dev, 1022, 0), ref(false, d.bad, false));
      // Unlike 184, these schemes replace page 0 alone; page 1 of the table block comes from the
      // image at the same block number.
      EXPECT_EQ(Page(dev, 1023, 1), ImagePage(1023, 1));
    }
  };
  expect_layout(out);
  {
    // Opening for both input and output keeps the contents, where output alone would truncate the
    // file. The enclosing scope closes it before the second job loads it.
    std::fstream f(out / "dut1.nand", std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint32_t p = 0; p < 2; ++p)
      for (std::uint32_t c : kMarkColumns) {
        f.seekp(static_cast<std::streamoff>((std::uint64_t{350} * kImagePagesPerBlock + p) * kImagePageBytes + c));
        f.put(static_cast<char>(0xFF));
      }
  }
  const fs::path out2 = dir_ / "out2";
  // Loads the dutN.nand files of the first run and turns on the detection. The steps leave out
  // "read", so this run is judged by its device files and its log.
  WriteJob("again.toml", Job(id, parts, out.string(), "dut", "\"bad block detection\" = 1\n",
                             R"(["powerup", "erase", "program", "verify", "powerdown"])"));
  const Result r2 = Run("run " + (dir_ / "again.toml").string() + " --out " + out2.string());
  ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
  EXPECT_EQ(LinesWith(r2.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  const std::string events = Slurp(out2 / "events.log");
  EXPECT_NE(events.find("BB-Signature found in device: 4  block: 1023  index: 3"), std::string::npos) << events;
  // If block 350 were taken as good, DUT 1 would hold logical block 349 in 350 instead of 351, and
  // the new table would no longer name 350.
  expect_layout(out2);
}

// 252: four table blocks at the top of the last partition (pages 1 to 63 of the pair erased, the
// other two with the image); the second job reads the tables back, its lines on the debug channel.
TEST_F(NfcTableNandjob, Imx25FourTableBlocksThenReadBack) {
  const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 499, 400}, {1000, 1023, 4}};
  const fs::path out = dir_ / "out";
  RunJob(252, parts, out);
  const auto expect_layout = [&](const fs::path& dir) {
    for (const Dut& d : kDuts) {
      SCOPED_TRACE("DUT " + std::to_string(d.dut));
      const fs::path dev = dir / ("dut" + std::to_string(d.dut) + ".nand");
      for (std::uint32_t k : {0u, 3u, 349u, 350u, 399u}) ExpectBlock(dev, k, GoodFrom(0, k, d.bad));
      EXPECT_EQ(Page(dev, 1023, 0), nfctest::Imx25Page(true, d.bad));
      EXPECT_EQ(Page(dev, 1022, 0), nfctest::Imx25Page(false, d.bad));
      for (std::uint32_t pg : {1u, 63u}) {
        EXPECT_EQ(Page(dev, 1023, pg), nfctest::Bytes(kImagePageBytes, 0xFF)) << pg;
        EXPECT_EQ(Page(dev, 1022, pg), nfctest::Bytes(kImagePageBytes, 0xFF)) << pg;
      }
      // These two blocks hold the image at their own numbers, even on DUT 4, where block 1001 of
      // the same partition is bad: the four top blocks do not take part in the skip.
      for (std::uint32_t l : {1020u, 1021u}) ExpectBlock(dev, l, l);
    }
  };
  expect_layout(out);
  {
    std::fstream f(out / "dut1.nand", std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint32_t p = 0; p < 2; ++p)
      for (std::uint32_t c : kMarkColumns) {
        // Each put() moves the position on by one byte, so every mark byte needs its own seek.
        f.seekp(static_cast<std::streamoff>((std::uint64_t{350} * kImagePagesPerBlock + p) * kImagePageBytes + c));
        f.put(static_cast<char>(0xFF));
      }
  }
  const fs::path out2 = dir_ / "out2";
  WriteJob("again.toml", Job(252, parts, out.string(), "dut", "\"bad block detection\" = 1\n",
                             R"(["powerup", "erase", "program", "verify", "powerdown"])"));
  const Result r2 = Run("run " + (dir_ / "again.toml").string() + " --out " + out2.string());
  ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
  EXPECT_EQ(LinesWith(r2.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  const std::string dbg = Slurp(out2 / "debug.log");
  // For this scheme the line is looked for in debug.log; the trailing newline makes the match
  // cover the end of the line.
  EXPECT_NE(dbg.find("BB-Signature found in device: 4  block: 1023  index: 3\n"), std::string::npos) << dbg;
  expect_layout(out2);
}

}  // namespace
}  // namespace nandjob::e2e
