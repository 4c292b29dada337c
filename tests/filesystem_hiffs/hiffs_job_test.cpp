// The HiFFS layouts end to end through nandjob and the module: four sockets with bad blocks in
// the data area and the reserved region, program, verify and read; the device files then hold
// each socket's replacements and its map pages in its map blocks.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ecc/ecc_decoders.h"
#include "filesystem_hiffs/hiffs_ref.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using hiffsref::Bytes;
using hiffsref::kBad;
using hiffsref::kMap;
using Entries = std::map<std::uint32_t, std::uint32_t>;

// The image covers the device; its first 40 blocks hold data, the rest is erased.
constexpr std::uint32_t kDataBlocks = 40;

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> moved;  // logical block -> physical block
  std::uint32_t map_block[2];                    // physical blocks of logical 1,002 and 1,003
  Entries entries;
};

std::string Job(int scheme, const Socket* sockets, const std::string& features) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
      std::to_string(scheme) + "\n\"Skip Free Pages\" = 1\n" + features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = sockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

// The sector's 3-byte Hamming code on an 8-bit bus from the reference parities: pairs of
// P1, P0 for i5 i4 i3 i2 | b0 i8 i7 i6 | i1 i0 b2 b1, every bit complemented.
void SectorEcc8(const std::uint8_t* sector, std::uint8_t* out) {
  const ecc_test::HammingParity p = ecc_test::HammingReference(sector, 9);
  // Line parity pairs by byte index bit, column pairs by bit number (-1 - m).
  const int order[12] = {5, 4, 3, 2, -1, 8, 7, 6, 1, 0, -3, -2};
  for (int byte = 0; byte < 3; ++byte) {
    std::uint8_t v = 0;
    for (int pair = 0; pair < 4; ++pair) {
      const int a = order[4 * byte + pair];
      const std::uint8_t p1 = a >= 0 ? p.lp[2 * a + 1] : p.cp[2 * (-1 - a) + 1];
      const std::uint8_t p0 = a >= 0 ? p.lp[2 * a] : p.cp[2 * (-1 - a)];
      v = static_cast<std::uint8_t>(v | p1 << (7 - 2 * pair) | p0 << (6 - 2 * pair));
    }
    out[byte] = static_cast<std::uint8_t>(~v);
  }
}

class HiffsJob : public NandjobRun {
 protected:
  // Runs the job; `blocks` the logical blocks with data to check, `adi` whether the map pages
  // carry the spare ECC (sequence 0 in the first copy) or not (sequence 1 in the first copy).
  void Runs(int scheme, const Socket* sockets, const std::string& features, const std::vector<std::uint32_t>& blocks,
            bool adi);
};

void HiffsJob::Runs(int scheme, const Socket* sockets, const std::string& features,
                    const std::vector<std::uint32_t>& blocks, bool adi) {
  std::vector<std::uint8_t> img = GenerateImage(kDataBlocks * kImagePagesPerBlock, static_cast<std::uint32_t>(scheme));
  img.resize(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(scheme, sockets, features));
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
      const auto it = s.moved.find(l);
      const std::uint32_t phys = it == s.moved.end() ? l : it->second;
      for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
    for (int copy = 0; copy < 2; ++copy) {
      const std::uint32_t seq = adi ? copy : 1 - copy;
      Bytes want = hiffsref::Page(kImagePageBytes, seq, 0, 22, s.entries);
      if (adi) {
        SectorEcc8(want.data(), &want[kImageMainBytes + 8]);
        want[kImageMainBytes + 14] = 0x00;
      }
      EXPECT_EQ(DevicePage(dev, s.map_block[copy], 0), want) << copy;
      EXPECT_EQ(DevicePage(dev, s.map_block[copy], 1), Bytes(kImagePageBytes, 0xFF)) << copy;
    }
  }
  // The read step gives the image back (from DUT 1).
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{kDataBlocks} * kImageBlockBytes);
  for (std::uint32_t l : blocks)
    ASSERT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, img.data() + std::size_t{l} * kImageBlockBytes,
                          kImageBlockBytes),
              0)
        << l;
}

TEST_F(HiffsJob, TdHiffs) {
  // DUT 1: a data block with the device's last block bad; DUT 2: two data blocks; DUT 3: G bad;
  // DUT 4: two data blocks and a block of the region.
  const Socket sockets[4] = {
      {{3, 1023}, {{3, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {20, 3}, {21, kBad}}},
      {{5, 9}, {{5, 1023}, {9, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 5}, {20, 9}}},
      {{1002}, {}, {1003, 1004}, {{0, kBad}, {1, kMap}, {2, kMap}}},
      {{2, 7, 1010}, {{2, 1023}, {7, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 2}, {20, 7}, {8, kBad}}},
  };
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t l = 0; l < kDataBlocks; ++l) blocks.push_back(l);
  Runs(214, sockets, "", blocks, false);
}

TEST_F(HiffsJob, AdiHiffs) {
  // Boot code in blocks 0 to 3, blocks 4 to 7 padding. DUT 1: a boot block and the last block;
  // DUT 2: a padding block and a data block; DUT 3: a data block and R; DUT 4: a data block
  // with the last block bad.
  const Socket sockets[4] = {
      {{3, 1023}, {{3, 4}}, {1002, 1003}, {{0, kMap}, {1, kMap}}},
      {{5, 9}, {{9, 1023}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 9}}},
      {{20, 1002}, {{20, 1023}}, {1003, 1004}, {{0, kBad}, {1, kMap}, {2, kMap}, {21, 20}, {20, 1002}}},
      {{12, 1023}, {{12, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, kBad}, {20, 12}}},
  };
  std::vector<std::uint32_t> blocks = {0, 1, 2, 3};
  for (std::uint32_t l = 8; l < kDataBlocks; ++l) blocks.push_back(l);
  Runs(163, sockets, "\"HiFFS Version\" = 2\n\"BootCode SizeBlock\" = 4\n", blocks, true);
}

}  // namespace
}  // namespace nandjob::e2e
