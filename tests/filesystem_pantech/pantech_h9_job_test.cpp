// The Pantech H9 layout end to end through nandjob and the module: four sockets with bad blocks
// in areas 0 and 1 and in an unused area tail; program, verify and read. The device files then
// hold each socket's skipped areas and its system block in block 0's first eight pages.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "filesystem_pantech/h9_ref.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using Bytes = h9ref::Bytes;

constexpr std::uint32_t kBootBlocks = 60;
constexpr std::uint32_t kData1Blocks = 100;

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> shift;  // first logical block -> blocks skipped from there on
  std::vector<std::uint32_t> drives[3];
};

std::string Job(const Socket* sockets) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = 118\n"
      "\"Pantech_Skip: Boot and DMSS Size (in blocks)\" = " +
      std::to_string(kBootBlocks) + "\n\"Pantech_Skip: Data 1 Size (in blocks)\" = " + std::to_string(kData1Blocks) +
      "\n";
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = sockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

// The physical block of a logical one: the skips that apply from the largest first block at
// or below it.
std::uint32_t PhysOf(const Socket& s, std::uint32_t logical) {
  std::uint32_t add = 0;
  for (const auto& [from, n] : s.shift)
    if (logical >= from && (logical < 384) == (from < 384)) add = n;
  return logical + add;
}

class PantechH9Job : public NandjobRun {};

TEST_F(PantechH9Job, BadBlocksInBothAreasOnFourSockets) {
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t l = 0; l < kBootBlocks; ++l) blocks.push_back(l);
  for (std::uint32_t l = 384; l < 384 + kData1Blocks; ++l) blocks.push_back(l);
  std::vector<std::uint8_t> img(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  const std::vector<std::uint8_t> data =
      GenerateImage(static_cast<std::uint32_t>(blocks.size()) * kImagePagesPerBlock, 118);
  for (std::size_t i = 0; i < blocks.size(); ++i)
    std::memcpy(img.data() + std::size_t{blocks[i]} * kImageBlockBytes, data.data() + i * kImageBlockBytes,
                kImageBlockBytes);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));

  const Socket sockets[4] = {
      {{5, 400}, {{5, 1}, {400, 1}}, {{5}, {400}, {}}},
      {{2, 3, 384}, {{2, 2}, {384, 1}}, {{2, 3}, {384}, {}}},
      // 100 lies in area 0's unused tail: listed under no drive.
      {{59, 100, 483}, {{59, 1}, {483, 1}}, {{59}, {483}, {}}},
      {{200, 390, 391}, {{390, 2}}, {{}, {390, 391}, {}}},
  };
  WriteJob("job.toml", Job(sockets));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Socket& s = sockets[dut - 1];
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    for (std::uint32_t l : blocks) {
      const std::uint32_t phys = PhysOf(s, l);
      for (std::uint32_t pg : {0u, 1u, 8u, 63u}) {
        if (l == 0 && pg < 8) continue;
        ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l << " " << pg;
      }
    }
    Bytes pages;
    for (std::uint32_t pg = 0; pg < 8; ++pg) {
      const Bytes p = DevicePage(dev, 0, pg);
      pages.insert(pages.end(), p.begin(), p.end());
    }
    EXPECT_EQ(h9ref::ImageFromPages(pages.data()), h9ref::Image(s.drives));
    // The unused tails stay erased.
    EXPECT_EQ(DevicePage(dev, 300, 0), Bytes(kImagePageBytes, 0xFF));
    EXPECT_EQ(DevicePage(dev, 700, 0), Bytes(kImagePageBytes, 0xFF));
  }
  // The read step gives the image back (from DUT 1), the system pages in place of block 0's
  // first eight image pages.
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{384 + kData1Blocks} * kImageBlockBytes);
  for (std::uint32_t l : blocks) {
    const std::size_t skip = l == 0 ? 8 * kImagePageBytes : 0;
    const std::size_t at = std::size_t{l} * kImageBlockBytes + skip;
    ASSERT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes - skip), 0) << l;
  }
}

}  // namespace
}  // namespace nandjob::e2e
