// "BBM Mixed MM2012" end to end through nandjob and the module: four sockets with bad blocks in
// the boot-loader blocks, the RSC and DSP windows and the reserve; erase,
// blank check, program, verify and read. The device files then hold each socket's boot-header
// pages, shifted loader images, partition-table pages and skipped partition data.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "reserve_mm2012/mm2012_util.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;
using mm2012test::Le32;

constexpr std::uint32_t kImageBlocks = 200;
constexpr const char* kSteps =
    R"(["powerup", "idcheck", "erase", "blankcheck", "program", "verify", "read", "powerdown"])";

Bytes DevicePage(const fs::path& file, std::uint32_t block, std::uint32_t page) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
  Bytes b(kImagePageBytes);
  f.read(reinterpret_cast<char*>(b.data()), kImagePageBytes);
  EXPECT_TRUE(f.good()) << file;
  return b;
}

Bytes ImagePage(const std::vector<std::uint8_t>& img, std::uint32_t block, std::uint32_t page) {
  const auto at = img.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kImagePagesPerBlock + page) *
                                                            kImagePageBytes);
  return Bytes(at, at + kImagePageBytes);
}

const Bytes kErased(kImagePageBytes, 0xFF);

void PutLe32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

class Mm2012Job : public NandjobRun {};

TEST_F(Mm2012Job, EraseBlankCheckProgramVerifyRead) {
  // A RAW move is left to the scheme bench: the moved partition lands on blocks that the layout
  // also programs 1:1 (the image's own blocks after the RAW partition), which a verify of a job
  // that selects them would find differing.
  const std::vector<std::vector<std::uint32_t>> bad = {{1, 22}, {105, 1010}, {1, 3, 30}, {2, 110, 1020}};
  // The image: data in the loader blocks, blocks 4 to 9, the RSC partition (20 to 24), 50 to 99
  // and the DSP partitions (100, 101, 110 to 112); erased where partitions move into their room.
  std::vector<std::uint8_t> img = GenerateImage(kImageBlocks * kImagePagesPerBlock, 287);
  const auto erase_blocks = [&](std::uint32_t lo, std::uint32_t hi) {
    std::fill(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{lo} * kImageBlockBytes),
              img.begin() + static_cast<std::ptrdiff_t>(std::size_t{hi + 1} * kImageBlockBytes), 0xFF);
  };
  erase_blocks(10, 19);
  erase_blocks(25, 49);
  erase_blocks(102, 109);
  erase_blocks(113, kImageBlocks - 1);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));

  std::string features = "\"Skip Free Pages\" = 1\n";
  mm2012test::SetJob(
      [&](const std::string& k, std::uint32_t v) { features += "\"" + k + "\" = " + std::to_string(v) + "\n"; },
      mm2012test::BaseRecords(), 20, 1);
  std::vector<SocketCfg> sockets;
  for (int dut = 1; dut <= 4; ++dut) sockets.push_back({dut, bad[dut - 1], ""});
  WriteJob("job.toml", JobToml(kSteps, "standard", 287, sockets, "", features));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
      << r.out;

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const std::set<std::uint32_t> listed(bad[dut - 1].begin(), bad[dut - 1].end());
    // The skip from a window's start.
    const auto skip = [&](std::uint32_t l, std::uint32_t start) {
      std::uint32_t phys = l;
      for (;;) {
        std::uint32_t n = 0;
        for (std::uint32_t b : listed) n += b >= start && b <= phys ? 1 : 0;
        if (l + n == phys) return phys;
        phys = l + n;
      }
    };
    std::uint32_t raw = 10;
    for (std::uint32_t b : listed)
      if (b >= raw && b <= raw + 2) raw = b + 1;

    // The socket's partition-table page.
    Bytes table(kImagePageBytes, 0xFF);
    const std::uint32_t dsp[10] = {skip(100, 100), 128, 2 * 131072, 0xC0DE0000, skip(110, 100), 0, 192,
                                   3 * 131072,     1,   1};
    for (int k = 0; k < 4; ++k) PutLe32(table, 4 * k, dsp[k]);
    for (int k = 0; k < 6; ++k) PutLe32(table, 100 + 4 * k, dsp[4 + k]);
    const std::uint32_t words[4] = {raw, raw + 2, 180, 1023};
    for (int k = 0; k < 4; ++k) PutLe32(table, 400 + 4 * k, words[k]);
    table[416] = 1;
    table[417] = table[418] = table[419] = 0;
    const std::uint32_t rsc[8] = {0xABCDEF, 600, 7, 1234, skip(20, 20), 3, 320, 5 * 131072};
    for (int k = 0; k < 8; ++k) PutLe32(table, 420 + 4 * k, rsc[k]);
    table[2044] = 0x34, table[2045] = 0x12, table[2046] = 0x55, table[2047] = 0xAA;
    EXPECT_EQ(DevicePage(dev, 0, 63), table);
    EXPECT_EQ(DevicePage(dev, raw, 0), table);
    for (std::uint32_t pg : {0u, 1u, 62u}) EXPECT_EQ(DevicePage(dev, 0, pg), kErased) << pg;
    for (std::uint32_t pg : {1u, 63u}) EXPECT_EQ(DevicePage(dev, raw, pg), kErased) << pg;

    // The loader blocks: the header, then the block's image one page later.
    for (std::uint32_t blk = 1; blk <= 3; ++blk) {
      if (listed.count(blk) != 0) continue;
      Bytes header(kImagePageBytes, 0xFF);
      const std::vector<std::uint32_t> w = mm2012test::HeaderWords(0, 0, 2, blk);
      for (std::size_t k = 0; k < w.size(); ++k) PutLe32(header, 4 * k, w[k]);
      EXPECT_EQ(DevicePage(dev, blk, 0), header) << blk;
      for (std::uint32_t pg : {1u, 2u, 63u}) EXPECT_EQ(DevicePage(dev, blk, pg), ImagePage(img, blk, pg - 1)) << blk;
    }
    // 1:1 blocks and the partitions in their windows.
    for (std::uint32_t l : {4u, 9u, 50u, 99u})
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, l, pg), ImagePage(img, l, pg)) << l;
    for (std::uint32_t l = 20; l <= 24; ++l)
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, skip(l, 20), pg), ImagePage(img, l, pg)) << l;
    for (std::uint32_t l : {100u, 101u, 110u, 111u, 112u})
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, skip(l, 100), pg), ImagePage(img, l, pg)) << l;
    // The reserve is not programmed.
    EXPECT_EQ(DevicePage(dev, 1004, 0), kErased);
  }
  // The read step gives the image back (from DUT 1) for the 1:1 and partition blocks.
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{kImageBlocks} * kImageBlockBytes);
  for (std::uint32_t l : {4u, 20u, 24u, 60u, 100u, 112u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    EXPECT_EQ(Bytes(read.begin() + static_cast<std::ptrdiff_t>(at),
                    read.begin() + static_cast<std::ptrdiff_t>(at + kImagePageBytes)),
              ImagePage(img, l, 0))
        << l;
  }
}

}  // namespace
}  // namespace nandjob::e2e
