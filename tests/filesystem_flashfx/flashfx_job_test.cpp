// "Datalight FlashFX Pro 3.0" end to end through nandjob and the module: four sockets with bad
// blocks in the user area and the reserve, program, verify and read; the device files then
// hold each socket's replacements and both block-map pages in its map blocks.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "filesystem_flashfx/flashfx_ref.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using flashfxref::Bytes;
using flashfxref::kBadReserved;
using flashfxref::kMapBlock;
using flashfxref::Replaces;

// The image covers the device: U = 1,024 - 24 = 1,000 user blocks, the map copies at logical
// blocks 1,000 and 1,001, the image's last 24 blocks not programmed. Its first 40 blocks hold
// data, the rest is erased (and skipped as free pages).
constexpr std::uint32_t kDataBlocks = 40;

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> replaced;  // user block -> its reserved block
  std::uint32_t lower_map_block;
  std::map<std::uint32_t, std::uint32_t> entries;  // the map page's entries
};

// DUT 1: the last block bad, a user block; DUT 2: two user blocks; DUT 3: a reserved block
// between free ones; DUT 4: two user blocks and two reserved ones, the reserve's lowest block
// among them.
const Socket kSockets[4] = {
    {{3, 1023}, {{3, 1020}}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}, {3, Replaces(3)}}},
    {{5, 9}, {{5, 1021}, {9, 1020}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(5)}, {3, Replaces(9)}}},
    {{1021}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, kBadReserved}}},
    {{2, 7, 1000, 1010},
     {{2, 1021}, {7, 1020}},
     1022,
     {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(2)}, {3, Replaces(7)}, {13, kBadReserved}, {23, kBadReserved}}},
};

std::string Job() {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = 76\n\"Skip Free Pages\" = 1\n";
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = kSockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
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

Bytes ImagePage(const std::vector<std::uint8_t>& img, std::uint32_t block, std::uint32_t page) {
  const auto at = img.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kImagePagesPerBlock + page) *
                                                            kImagePageBytes);
  return Bytes(at, at + kImagePageBytes);
}

class FlashFxJob : public NandjobRun {};

TEST_F(FlashFxJob, ProgramsReplacementsAndBothMapPagesPerSocket) {
  std::vector<std::uint8_t> img = GenerateImage(kDataBlocks * kImagePagesPerBlock, 76);
  img.resize(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job());
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(r.out.find("Max user data size = 135168000 bytes\n"), std::string::npos) << r.out;

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Socket& s = kSockets[dut - 1];
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    for (std::uint32_t l = 0; l < kDataBlocks; ++l) {
      const auto it = s.replaced.find(l);
      const std::uint32_t phys = it == s.replaced.end() ? l : it->second;
      for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
    // Copy 0 in the lower map block, copy 1 in the upper one; their other pages stay erased.
    EXPECT_EQ(DevicePage(dev, s.lower_map_block, 0), flashfxref::Page(0, s.entries));
    EXPECT_EQ(DevicePage(dev, s.lower_map_block + 1, 0), flashfxref::Page(1, s.entries));
    for (std::uint32_t pg : {1u, 63u}) {
      EXPECT_EQ(DevicePage(dev, s.lower_map_block, pg), Bytes(kImagePageBytes, 0xFF));
      EXPECT_EQ(DevicePage(dev, s.lower_map_block + 1, pg), Bytes(kImagePageBytes, 0xFF));
    }
  }
  // The read step gives the image back (from DUT 1, its block 3 from the reserve).
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{kDataBlocks} * kImageBlockBytes);
  EXPECT_EQ(std::memcmp(read.data(), img.data(), std::size_t{kDataBlocks} * kImageBlockBytes), 0);
}

}  // namespace
}  // namespace nandjob::e2e
