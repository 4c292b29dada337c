// The i.MX28 table scheme (281) end to end: nandjob with the module on four simulated sockets and
// a small image holding an FCB page and a DBBT template. The first job builds each socket's DBBT
// pages and leaves the boot-area bad blocks out; the second reads the bad blocks back from
// DBBT pages in the power-up search's layout.
#include <algorithm>
#include <cstring>

#include "app/run_fixture.h"
#include "bbm/table/Imx28BootPages.h"

namespace nandjob::e2e {
namespace {

// Every device file holds this many blocks, while the image covers only the first 16. DUT 4's bad
// block 600 therefore lies beyond the image, yet is still expected in its table.
constexpr std::uint32_t kBlocks = 1024;
constexpr std::uint32_t kImageBlocks = 16;

// The expected table page takes its entries from bad in list order, so reordering a list changes
// the bytes the test compares.
struct Dut {
  int dut;
  std::vector<std::uint32_t> bad;
};

// DUT 2 with a bad DBBT block, DUT 4 with a bad FCB block, DUT 1 with one in partition 3.
const std::vector<Dut> kDuts = {{1, {13}}, {2, {5}}, {3, {}}, {4, {2, 600}}};

// The process id keeps runs in parallel processes apart, and each call within one process gives
// the same path.
std::string Dir() { return (fs::temp_directory_path() / ("imx28_e2e_" + std::to_string(getpid()))).string(); }

// Filled once in SetUpTestSuite and shared by both tests. A test that needs other contents edits a
// copy.
std::vector<std::uint8_t>& TheImage() {
  static std::vector<std::uint8_t> image;
  return image;
}

// The pointer goes straight into the shared vector without a range check. The block must be below
// kImageBlocks, and resizing the image invalidates the pointer.
std::uint8_t* ImagePageP(std::uint32_t block, std::uint32_t page) {
  return TheImage().data() + (std::size_t{block} * kImagePagesPerBlock + page) * kImagePageBytes;
}

// The image and the fresh device files are made once per suite. The first job loads the fresh
// files directly; the second edits copies, so neither test depends on the other having run.
class Imx28Job : public NandjobRun {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(Dir());
    std::vector<std::uint8_t>& img = TheImage();
    img = GenerateImage(kImageBlocks * kImagePagesPerBlock, 28);
    // The FCB page: checksum of bytes 16 .. 523 at 12, one parity byte per FCB byte from 524.
    std::uint8_t* f = ImagePageP(0, 0);
    // The checksum goes in before the parity loop, because the parity covers bytes 12 to 523 and
    // so includes the four checksum bytes at 12.
    imx28::CheckSum(f, f + 12, 16, 508);
    for (std::size_t i = 0; i < 512; ++i) f[524 + i] = imx28::FcbParity(f[12 + i]);
    // The DBBT template: "DBBT" at 14, chunk 3 of 00 with FF at page byte 2048.
    std::uint8_t* t = ImagePageP(4, 0);
    std::memcpy(t + 14, imx28::DBBT_SIGNATURE, 4);
    // Chunk 3 spans page bytes 1585 to 2096, so this fill also clears byte 2048. The FF there has
    // to be written afterwards.
    std::memset(t + imx28::ChunkDataOffset(3), 0, 512);
    t[2048] = 0xFF;
    std::ofstream(fs::path(Dir()) / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    DevicesWrite();
  }
  // Writes one erased device per DUT. A bad block is marked by 00 at byte 2048 of its pages 0 and
  // 1, and everything else is FF.
  static void DevicesWrite() {
    std::vector<char> block(kImageBlockBytes, static_cast<char>(0xFF));
    for (const Dut& d : kDuts) {
      std::ofstream f(fs::path(Dir()) / ("fresh" + std::to_string(d.dut) + ".nand"), std::ios::binary);
      for (std::uint32_t b = 0; b < kBlocks; ++b) {
        // The buffer is reused for each block. Without this refill DUT 1's mark for block 13 would
        // be written into block 14 and all later blocks too.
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

  // Writes the keys of all 16 partitions; unused ones get FFFFFFFF as Start and End and 0 as
  // Length. Partition 1 is exactly as long as its range, while partition 3 spans blocks 12 to 15
  // with Length 2.
  static std::string Features(std::uint32_t create) {
    const std::vector<std::array<std::uint32_t, 3>> parts = {{0, 7, 8}, {8, 11, 4}, {12, 15, 2}};
    std::string t = "\"iMX DBBT Create?\" = " + std::to_string(create) + "\n";
    for (int n = 1; n <= 16; ++n) {
      // Guards the indexing below: parts[n - 1] is evaluated only for n up to 3.
      const bool used = static_cast<std::size_t>(n) <= parts.size();
      const std::string k = "\"QMP Partition " + std::to_string(n) + " ";
      t += k + "Start\" = " + std::to_string(used ? parts[n - 1][0] : 0xFFFFFFFFu) + "\n";
      t += k + "End\" = " + std::to_string(used ? parts[n - 1][1] : 0xFFFFFFFFu) + "\n";
      t += k + "Length\" = " + std::to_string(used ? parts[n - 1][2] : 0) + "\n";
    }
    return t;
  }

  // The features text must come before the first socket entry, since in TOML a key after that
  // header would belong to the socket. Steps is inserted as a ready-made array.
  static std::string Job(const std::string& features, const std::string& load_dir, const std::string& prefix,
                         const std::string& steps) {
    std::string t = "image = \"" + (fs::path(Dir()) / "image.img").string() + "\"\nsteps = " + steps +
                    "\nengine = \"accelerated\"\n\n[features]\n\"Bad block handling type\" = 281\n" + features;
    for (const Dut& d : kDuts)
      t += "\n[[socket]]\ndut = " + std::to_string(d.dut) + "\nload = \"" +
           (fs::path(load_dir) / (prefix + std::to_string(d.dut) + ".nand")).string() + "\"\n";
    return t;
  }

  // A read past the end of the file sets the stream's fail state, so a device file that is too
  // short fails the test here.
  static std::vector<std::uint8_t> Page(const fs::path& dev, std::uint32_t block, std::uint32_t page) {
    std::ifstream f(dev, std::ios::binary);
    f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
    std::vector<std::uint8_t> v(kImagePageBytes);
    f.read(reinterpret_cast<char*>(v.data()), kImagePageBytes);
    EXPECT_TRUE(f.good()) << dev;
    return v;
  }
  // Opening with both in and out keeps the existing contents; out alone would truncate the device
  // file.
  static void PagePut(const fs::path& dev, std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& v) {
    std::fstream f(dev, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
  }
  // Returns a copy, so a caller can patch the page without touching the shared image.
  static std::vector<std::uint8_t> ImagePage(std::uint32_t block, std::uint32_t page) {
    const std::uint8_t* p = ImagePageP(block, page);
    return std::vector<std::uint8_t>(p, p + kImagePageBytes);
  }

  // A fatal assertion needs a void function, hence the events pointer. It leaves only this
  // function: after a failed run the caller goes on with empty events.
  void RunJob(const std::string& name, const std::string& text, const fs::path& out, std::string* events) {
    WriteJob(name, text);
    const Result r = Run("run " + (dir_ / name).string() + " --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
        << r.out;
    *events = Slurp(out / "events.log");
  }
};

// Low byte first: 600 is 0x258 and becomes 58 02 00 00.
void Le32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST_F(Imx28Job, DbbtCreatedPerSocketAndBootAreaBadBlocksLeftOut) {
  const fs::path out = dir_ / "out";
  std::string events;
  RunJob("job.toml", Job(Features(1), Dir(), "fresh", R"(["powerup", "erase", "program", "verify", "powerdown"])"),
         out, &events);
  EXPECT_NE(events.find("FCB  Blk:0 P:0 S:840 ECC-SED: recalculated & Verified with image."), std::string::npos)
      << events;
  const std::vector<std::uint8_t> erased(kImagePageBytes, 0xFF);
  for (const Dut& d : kDuts) {
    SCOPED_TRACE("DUT " + std::to_string(d.dut));
    const fs::path dev = out / ("dut" + std::to_string(d.dut) + ".nand");
    const auto bad = [&](std::uint32_t b) { return std::find(d.bad.begin(), d.bad.end(), b) != d.bad.end(); };
    const std::uint32_t count = static_cast<std::uint32_t>(d.bad.size());
    std::vector<std::uint8_t> hdr = ImagePage(4, 0);
    Le32(hdr, 22, count);
    // Integer division: two entries give 8 / 2048 + 1 = 1 page, and 512 entries would give 2.
    Le32(hdr, 26, 4 * count / 2048 + 1);
    // The order matters: the checksum covers the count and page count just written, and the parity
    // of chunk 0 covers the checksum at byte 10.
    imx28::CheckSum(hdr.data(), hdr.data() + 10, 14, 508);
    imx28::PageParityWrite(hdr.data());
    std::vector<std::uint8_t> tbl(kImagePageBytes, 0x00);
    std::fill(tbl.begin() + 1, tbl.begin() + 10, 0xFF);
    tbl[2048] = 0xFF;
    Le32(tbl, 14, count);
    for (std::uint32_t i = 0; i < count; ++i) Le32(tbl, 18 + 4 * i, d.bad[i]);
    imx28::PageParityWrite(tbl.data());
    for (std::uint32_t b = 0; b < 8; ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      if (bad(b)) {
        // Page 2 is compared because pages 0 and 1 of a bad block carry the 00 mark and would not
        // equal an erased page.
        EXPECT_EQ(Page(dev, b, 2), erased);
        continue;
      }
      // The template sits only in image block 4, but each good block from 4 to 7 must hold the
      // header built on it.
      if (b >= 4) {
        EXPECT_EQ(Page(dev, b, 0), hdr);
        EXPECT_EQ(Page(dev, b, 4), tbl);
        EXPECT_EQ(Page(dev, b, 1), ImagePage(b, 1));
      } else {
        EXPECT_EQ(Page(dev, b, 0), ImagePage(b, 0));
      }
      // Bad blocks shift nothing in this partition: with block 5 bad, DUT 2 still has image block
      // 6 in block 6.
      EXPECT_EQ(Page(dev, b, 63), ImagePage(b, 63));
    }
    // Partition 3 skips DUT 1's block 13.
    const std::uint32_t at13 = d.dut == 1 ? 14 : 13;
    EXPECT_EQ(Page(dev, at13, 0), ImagePage(13, 0));
    EXPECT_EQ(Page(dev, 12, 5), ImagePage(12, 5));
  }
}

// A DBBT in the power-up search's layout: a header (count at byte 18) and the table page (count
// at byte 4, the entries from byte 8).
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> SearchDbbt(const std::vector<std::uint32_t>& listed) {
  // For the list {14} the header has 01 at byte 18, and the table has 01 at byte 4 and 0E 00 00 00
  // from byte 8. The count is a single byte, so a list may hold at most 255 blocks.
  std::vector<std::uint8_t> hdr(kImagePageBytes, 0xFF), tbl(kImagePageBytes, 0xFF);
  std::memcpy(hdr.data() + 14, imx28::DBBT_SIGNATURE, 4);
  hdr[18] = static_cast<std::uint8_t>(listed.size());
  tbl[4] = hdr[18];
  for (std::size_t i = 0; i < listed.size(); ++i) Le32(tbl, 8 + 4 * i, listed[i]);
  return {hdr, tbl};
}

TEST_F(Imx28Job, BadBlocksReadBackFromTheSearchLayout) {
  // Devices without factory marks whose DBBT (block 4, pages 0 and 1) lists block 14. The image carries the same DBBT, so the devices read
  // back alike after programming.
  std::vector<std::uint8_t> image = TheImage();
  const auto [ihdr, itbl] = SearchDbbt({14});
  std::copy(ihdr.begin(), ihdr.end(), image.begin() + 4 * kImageBlockBytes);
  std::copy(itbl.begin(), itbl.end(), image.begin() + 4 * kImageBlockBytes + kImagePageBytes);
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  std::ofstream(in / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  for (const Dut& d : kDuts) {
    const fs::path dev = in / ("dev" + std::to_string(d.dut) + ".nand");
    fs::copy_file(fs::path(Dir()) / ("fresh" + std::to_string(d.dut) + ".nand"), dev);
    // No factory marks: the device's bad-block record is its DBBT.
    for (std::uint32_t b : d.bad)
      for (std::uint32_t p = 0; p < 2; ++p) PagePut(dev, b, p, std::vector<std::uint8_t>(kImagePageBytes, 0xFF));
    const auto [hdr, tbl] = SearchDbbt({14});
    PagePut(dev, 4, 0, hdr);
    PagePut(dev, 4, 1, tbl);
  }
  const fs::path out = dir_ / "out";
  // The extra key is appended to the features text, which keeps it inside the features table.
  // Table creation is switched off here.
  std::string job = Job(Features(0) + "\"bad block detection\" = 1\n", in.string(), "dev",
                        R"(["powerup", "erase", "program", "verify", "powerdown"])");
  // Job names the suite's image, so its path is swapped for the edited one. If the path were not
  // found, replace would throw.
  job.replace(job.find((fs::path(Dir()) / "image.img").string()), (fs::path(Dir()) / "image.img").string().size(),
              (in / "image.img").string());
  std::string events;
  RunJob("read.toml", job, out, &events);
  EXPECT_NE(events.find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << events;
  EXPECT_NE(events.find("DBBT-Table found in Dut: 1  indx: 1  BB Count: 1"), std::string::npos) << events;
  // Partition 3 skips the block the tables name.
  for (const Dut& d : kDuts) {
    SCOPED_TRACE("DUT " + std::to_string(d.dut));
    const fs::path dev = out / ("dut" + std::to_string(d.dut) + ".nand");
    EXPECT_EQ(Page(dev, 12, 0), std::vector<std::uint8_t>(image.begin() + 12 * kImageBlockBytes,
                                                           image.begin() + 12 * kImageBlockBytes + kImagePageBytes));
    // Block 13 is used even on DUT 1, whose mark there was cleared. The shared image serves for
    // comparison because the edited copy differs only in block 4.
    EXPECT_EQ(Page(dev, 13, 0), ImagePage(13, 0));
    // Block 14 is skipped, so image block 14 lands in block 15.
    EXPECT_EQ(Page(dev, 15, 0), ImagePage(14, 0));
  }
}

}  // namespace
}  // namespace nandjob::e2e
