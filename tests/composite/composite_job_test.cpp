// The Qualcomm and FlashFX composite end to end through nandjob and the module: four sockets with
// bad blocks in each inner scheme's area, program, verify and read; the device files then hold
// each inner scheme's placement and the tagged FlashFX block-map pages. (The Monahans and FlashFX
// composite runs in the reserved-area sweep, tests/reserve_sweep.)
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "composite/fx41_map_page.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;
using compositejob::kBadReserved;
using compositejob::kMapBlock;
using compositejob::Replaces;
using compositejob::TaggedMapPage;

// A device-sized image whose blocks outside `ranges` ([first, last) pairs) are erased, so that
// the job programs only those (with "Skip Free Pages").
Bytes RangedImage(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges, std::uint32_t seed) {
  Bytes img = GenerateImage(kDeviceBlocks * kImagePagesPerBlock, seed);
  std::vector<bool> keep(kDeviceBlocks, false);
  for (const auto& [a, z] : ranges)
    for (std::uint32_t b = a; b < z; ++b) keep[b] = true;
  for (std::uint32_t b = 0; b < kDeviceBlocks; ++b)
    if (!keep[b])
      std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * kImageBlockBytes), kImageBlockBytes, 0xFF);
  return img;
}

std::string Job(int scheme, const std::string& features, const std::vector<std::vector<std::uint32_t>>& bad) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
      std::to_string(scheme) + "\n\"Skip Free Pages\" = 1\n" + features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& b = bad[static_cast<std::size_t>(dut - 1)];
    for (std::size_t i = 0; i < b.size(); ++i) t += (i ? ", " : "") + std::to_string(b[i]);
    t += "]\n";
  }
  return t;
}

// Where each socket keeps its data and its two map-page copies.
struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> replaced;  // host block -> physical block
  std::uint32_t lower_map_block;                     // physical
  std::map<std::uint32_t, std::uint32_t> entries;    // the map page's entries
};

class CompositeJob : public NandjobRun {
 protected:
  Result RunJob(int scheme, const std::string& features, const Socket (&sockets)[4], const Bytes& img) {
    std::ofstream(dir_ / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    std::vector<std::vector<std::uint32_t>> bad;
    for (const Socket& s : sockets) bad.push_back(s.bad);
    WriteJob("job.toml", Job(scheme, features, bad));
    return Run("run " + (dir_ / "job.toml").string() + " --out " + (dir_ / "out").string());
  }

  // Host blocks `blocks` at the socket's physical block (its replacement, or the block itself
  // shifted past the socket's bad blocks from `skip_from` on, for blocks below `skip_below`).
  void ExpectData(int dut, const Socket& s, const Bytes& img, const std::vector<std::uint32_t>& blocks,
                  std::uint32_t skip_below) {
    const fs::path dev = dir_ / "out" / ("dut" + std::to_string(dut) + ".nand");
    const std::set<std::uint32_t> bad(s.bad.begin(), s.bad.end());
    for (std::uint32_t l : blocks) {
      std::uint32_t phys = l;
      if (const auto it = s.replaced.find(l); it != s.replaced.end()) {
        phys = it->second;
      } else if (l < skip_below) {
        phys = 0;
        for (std::uint32_t n = l + 1;; ++phys)
          if (bad.count(phys) == 0 && --n == 0) break;
      }
      for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
  }

  // Copy 0 of the map page in the lower map block and copy 1 in the upper one, page 0; their
  // other pages the image's pages of the host's map blocks `p` and p + 1.
  void ExpectMapBlocks(int dut, const Socket& s, const Bytes& img, std::uint32_t fx_blocks, std::uint32_t p) {
    const fs::path dev = dir_ / "out" / ("dut" + std::to_string(dut) + ".nand");
    for (int copy = 0; copy < 2; ++copy) {
      const std::uint32_t phys = s.lower_map_block + static_cast<std::uint32_t>(copy);
      EXPECT_EQ(DevicePage(dev, phys, 0), TaggedMapPage(fx_blocks, copy, s.entries)) << copy;
      for (std::uint32_t pg : {1u, 2u, 63u})
        EXPECT_EQ(DevicePage(dev, phys, pg), ImagePage(img, p + static_cast<std::uint32_t>(copy), pg)) << pg;
    }
  }
};

// ---- 279: partitions 0-599 (590 data blocks) and 600-1,023; the FlashFX area of 424 blocks
// (R = 9, U' = 415) has its map blocks at the host's 1,015 and 1,016.

// DUT 1: a partition-0 block and a FlashFX user block (its 100); DUT 2: a partition-0 block and
// the area's top block; DUT 3: a FlashFX user block and a reserved one; DUT 4: partition 0's
// last block, in its room.
const Socket kQualcommSockets[4] = {
    {{5, 700}, {{700, 1021}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(100)}}},
    {{3, 1023}, {}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}}},
    {{602, 1019}, {{602, 1021}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(2)}, {4, kBadReserved}}},
    {{599}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}}},
};

TEST_F(CompositeJob, QualcommFx4) {
  const std::string features =
      "\"QMP Max Partitions\" = 2\n\"QMP Data Offset\" = 0\n"
      "\"QMP Partition 0 Start\" = 0\n\"QMP Partition 0 End\" = 599\n\"QMP Partition 0 Length\" = 590\n"
      "\"QMP Partition 1 Start\" = 600\n\"QMP Partition 1 End\" = 1023\n\"QMP Partition 1 Length\" = 424\n";
  const Bytes img = RangedImage({{0, 8}, {585, 605}, {695, 705}, {1008, 1017}}, 279);
  const Result r = RunJob(279, features, kQualcommSockets, img);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  for (const char* line : {"Bad blocking scheme = Qualcomm V2.1 FlashFXPro 4\n", "m_FXstartBlock= #600 \n",
                           "Bad blocking scheme = Qualcomm Multiple Partition v2.1\n",
                           "Bad blocking scheme = Datalight FlashFX Pro 4.1\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;

  const std::vector<std::uint32_t> partition0 = {0, 1, 2, 3, 4, 5, 6, 7, 585, 586, 589};
  const std::vector<std::uint32_t> fx_user = {600, 601, 602, 604, 695, 699, 700, 701, 704, 1008, 1014};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Socket& s = kQualcommSockets[dut - 1];
    ExpectData(dut, s, img, partition0, 600);
    ExpectData(dut, s, img, fx_user, 0);
    ExpectMapBlocks(dut, s, img, 424, 1015);
  }
  // Partition 0's blocks past its data stay out of the program.
  const fs::path dev4 = dir_ / "out" / "dut4.nand";
  EXPECT_EQ(DevicePage(dev4, 592, 0), Bytes(kImagePageBytes, 0xFF));

  // The read step gives the image back through DUT 1's placement; page 0 of a map block as stored.
  const std::string read = Slurp(dir_ / "out" / "read.bin");
  ASSERT_GE(read.size(), std::size_t{1017} * kImageBlockBytes);
  for (std::uint32_t l : {0u, 5u, 7u, 589u, 600u, 700u, 1014u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes), 0) << l;
  }
  const Bytes map0 = TaggedMapPage(424, 0, kQualcommSockets[0].entries);
  EXPECT_EQ(std::memcmp(read.data() + std::size_t{1015} * kImageBlockBytes, map0.data(), kImagePageBytes), 0);
  const std::size_t page1 = std::size_t{1015} * kImageBlockBytes + kImagePageBytes;
  EXPECT_EQ(std::memcmp(read.data() + page1, img.data() + page1, kImageBlockBytes - kImagePageBytes), 0);
}

}  // namespace
}  // namespace nandjob::e2e
