// The Marvell-ECC and TI X-Loader FlashFX 3.0 layouts end to end through nandjob and the module:
// four sockets with bad blocks, program, verify and read; the device files then hold each
// socket's data where its translation puts it and both block-map pages in its map blocks.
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

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> moved;  // logical block -> physical, where they differ
  std::uint32_t lower_map_block;
  std::map<std::uint32_t, std::uint32_t> entries;  // the map page's entries
};

std::string Job(int scheme, const Socket (&sockets)[4]) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
      std::to_string(scheme) + "\n\"Skip Free Pages\" = 1\n";
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = sockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

class FlashFxVariantJob : public NandjobRun {
 protected:
  // Runs the job with an image whose first `data_blocks` blocks hold data; checks the blocks
  // `checked` and both map pages per socket. `map_page` gives the expected page of a copy
  // (nullptr: main area and spare bytes 0-39 as the 3.0 page, the rest ECC).
  void Runs(int scheme, const Socket (&sockets)[4], std::uint32_t data_blocks,
            const std::vector<std::uint32_t>& checked, std::uint32_t read_blocks);
  Bytes (*map_page_)(int copy, const std::map<std::uint32_t, std::uint32_t>& entries) = nullptr;
};

void FlashFxVariantJob::Runs(int scheme, const Socket (&sockets)[4], std::uint32_t data_blocks,
                             const std::vector<std::uint32_t>& checked, std::uint32_t read_blocks) {
  std::vector<std::uint8_t> img = GenerateImage(data_blocks * kImagePagesPerBlock, static_cast<unsigned>(scheme));
  img.resize(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(scheme, sockets));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Socket& s = sockets[dut - 1];
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    for (const std::uint32_t l : checked) {
      const auto it = s.moved.find(l);
      const std::uint32_t phys = it == s.moved.end() ? l : it->second;
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
    for (int copy = 0; copy < 2; ++copy) {
      const Bytes got = DevicePage(dev, s.lower_map_block + copy, 0);
      if (map_page_ != nullptr) {
        EXPECT_EQ(got, map_page_(copy, s.entries));
        continue;
      }
      // The 3.0 page up to spare byte 39, then the ECC of the four sectors.
      const Bytes want = flashfxref::Page(copy, s.entries);
      EXPECT_TRUE(std::equal(want.begin(), want.begin() + kImageMainBytes + 40, got.begin()));
      EXPECT_NE(Bytes(got.begin() + kImageMainBytes + 40, got.end()), Bytes(24, 0xFF));
    }
  }
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{read_blocks} * kImageBlockBytes);
  EXPECT_EQ(std::memcmp(read.data(), img.data(), std::size_t{read_blocks} * kImageBlockBytes), 0);
}

TEST_F(FlashFxVariantJob, MarvellEcc) {
  // DUT 1: the last block bad; DUT 2: two user blocks; DUT 3: the block below the top bad, the
  // good top block given up; DUT 4: user blocks and a reserved one the search never meets.
  const Socket sockets[4] = {
      {{3, 1023}, {{3, 1020}}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}, {3, Replaces(3)}}},
      {{5, 9}, {{5, 1021}, {9, 1020}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(5)}, {3, Replaces(9)}}},
      {{1022}, {}, 1020, {{0, kBadReserved}, {1, kBadReserved}, {2, kMapBlock}, {3, kMapBlock}}},
      {{2, 7, 1010}, {{2, 1021}, {7, 1020}}, 1022,
       {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(2)}, {3, Replaces(7)}}},
  };
  std::vector<std::uint32_t> checked;
  for (std::uint32_t l = 0; l < 12; ++l) checked.push_back(l);
  Runs(142, sockets, 12, checked, 12);
}

// The FS-relative entry of a replaced block: B - 165 with odd parity in bit 31.
std::uint32_t FsEntry(std::uint32_t b) {
  std::uint32_t v = b - 165;
  if (__builtin_popcount(v) % 2 == 0) v |= 0x80000000u;
  return v;
}

// The TI page of this device: P = 859, Q = 20; offset 8 holds 839, 12 the block size 0x8000.
Bytes TiPage(int copy, const std::map<std::uint32_t, std::uint32_t>& entries) {
  Bytes p = flashfxref::Page(copy, entries);
  const std::uint8_t h[] = {0x47, 0x03, 0x00, 0x80, 0x00, 0x80};
  std::memcpy(&p[8], h, 6);
  std::memcpy(&p[16], h, 6);
  p[26] = p[28] = 0x14;
  p[27] = p[29] = 0x80;
  return p;
}

TEST_F(FlashFxVariantJob, TiXLoader) {
  // DUT 1: image 1 skips block 10 into its padding; DUT 2: image 2 skips 60, FS block 170
  // replaced; DUT 3: the top block bad; DUT 4: none.
  const Socket sockets[4] = {
      {{10}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}}},
      {{60, 170}, {{170, 1021}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, FsEntry(170)}}},
      {{1023}, {}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}}},
      {{}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}}},
  };
  Socket with_moves[4] = {sockets[0], sockets[1], sockets[2], sockets[3]};
  for (std::uint32_t l = 10; l < 52; ++l) with_moves[0].moved[l] = l + 1;
  for (std::uint32_t l = 60; l < 109; ++l) with_moves[1].moved[l] = l + 1;
  map_page_ = TiPage;
  Runs(141, with_moves, 175, {0, 9, 10, 51, 53, 59, 60, 108, 165, 170, 174}, 52);
}

}  // namespace
}  // namespace nandjob::e2e
