// The FlashFX Pro 3.0 layouts end to end through nandjob and the module (3.0, 4.1, 4.1 with
// OMAP): four sockets with bad blocks in the user area and the reserve, program, verify and
// read; the device files then hold each socket's replacements and both block-map pages in its
// map blocks, with the spare bytes each scheme adds.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ecc/ecc_decoders.h"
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

std::string Job(int scheme) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
      std::to_string(scheme) + "\n\"Skip Free Pages\" = 1\n";
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = kSockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

// The 4.1 bytes of a 512-byte sector from the reference parities: LP15..LP8, LP7..LP0, then
// CP5..CP0 above two 1 bits, all complemented.
void Fx41Sector(const std::uint8_t* sector, std::uint8_t* out) {
  const ecc_test::HammingParity p = ecc_test::HammingReference(sector, 9);
  std::uint8_t b[3] = {0, 0, 3};
  for (int i = 0; i < 8; ++i) {
    b[0] = static_cast<std::uint8_t>(b[0] | p.lp[8 + i] << i);
    b[1] = static_cast<std::uint8_t>(b[1] | p.lp[i] << i);
  }
  for (int m = 0; m < 6; ++m) b[2] = static_cast<std::uint8_t>(b[2] | p.cp[m] << (2 + m));
  out[0] = static_cast<std::uint8_t>(~b[0]);
  out[1] = static_cast<std::uint8_t>(~b[1]);
  out[2] = static_cast<std::uint8_t>(~b[2] | 3);
}

// The map page a scheme programs: the 3.0 page with the scheme's spare bytes.
Bytes SchemePage(int scheme, int copy, const std::map<std::uint32_t, std::uint32_t>& entries) {
  Bytes p = flashfxref::Page(copy, entries);
  if (scheme == 210) {
    p[kImageMainBytes + 7] = 0x0F;
    Fx41Sector(p.data(), &p[kImageMainBytes + 8]);
    Fx41Sector(p.data(), &p[kImageMainBytes + 12]);
  } else if (scheme == 212) {
    p[kImageMainBytes + 3] = 0x00;
  }
  return p;
}

class FlashFxJob : public NandjobRun {
 protected:
  void ProgramsReplacementsAndBothMapPagesPerSocket(int scheme);
};

void FlashFxJob::ProgramsReplacementsAndBothMapPagesPerSocket(int scheme) {
  std::vector<std::uint8_t> img = GenerateImage(kDataBlocks * kImagePagesPerBlock, 76);
  img.resize(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(scheme));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(r.out.find("Max user data size = 135168000 bytes\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Disable OV as On-Chip ECC enabled.\n") != std::string::npos, scheme == 212) << r.out;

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
    EXPECT_EQ(DevicePage(dev, s.lower_map_block, 0), SchemePage(scheme, 0, s.entries));
    EXPECT_EQ(DevicePage(dev, s.lower_map_block + 1, 0), SchemePage(scheme, 1, s.entries));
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

TEST_F(FlashFxJob, Pro30) { ProgramsReplacementsAndBothMapPagesPerSocket(76); }
TEST_F(FlashFxJob, Pro41) { ProgramsReplacementsAndBothMapPagesPerSocket(210); }
TEST_F(FlashFxJob, Pro41WithOmap) { ProgramsReplacementsAndBothMapPagesPerSocket(212); }

}  // namespace
}  // namespace nandjob::e2e
