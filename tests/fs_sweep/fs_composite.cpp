// The Qualcomm and FlashFX composite row (279): partitions 0-599 (590 data blocks) and
// 600-1,023; the FlashFX area of 424 blocks (R = 9, U' = 415) has its map blocks at the host's
// 1,015 and 1,016. Four sockets with bad blocks in each inner scheme's area; the device files
// then hold each inner scheme's placement and the tagged FlashFX block-map pages.
#include <map>
#include <set>

#include "composite/fx41_map_page.h"
#include "fs_sweep/fs_check.h"

namespace fssweep {
namespace {

using compositejob::kBadReserved;
using compositejob::kMapBlock;
using compositejob::Replaces;
using compositejob::TaggedMapPage;

// Where each socket keeps its data and its two map-page copies.
struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> replaced;  // host block -> physical block
  std::uint32_t lower_map_block;                     // physical
  std::map<std::uint32_t, std::uint32_t> entries;    // the map page's entries
};

// DUT 1: a partition-0 block and a FlashFX user block (its 100); DUT 2: a partition-0 block and
// the area's top block; DUT 3: a FlashFX user block and a reserved one; DUT 4: partition 0's
// last block, in its room.
const Socket kSockets[4] = {
    {{5, 700}, {{700, 1021}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(100)}}},
    {{3, 1023}, {}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}}},
    {{602, 1019}, {{602, 1021}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(2)}, {4, kBadReserved}}},
    {{599}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}}},
};

// A device-sized image whose blocks outside the ranges are erased, so that the job programs
// only those (with "Skip Free Pages").
Bytes RangedImage(std::uint32_t seed) {
  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {{0, 8}, {585, 605}, {695, 705}, {1008, 1017}};
  Bytes img = GenerateImage(kDeviceBlocks * kImagePagesPerBlock, seed);
  std::vector<bool> keep(kDeviceBlocks, false);
  for (const auto& [a, z] : ranges)
    for (std::uint32_t b = a; b < z; ++b) keep[b] = true;
  for (std::uint32_t b = 0; b < kDeviceBlocks; ++b)
    if (!keep[b])
      std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * kImageBlockBytes), kImageBlockBytes, 0xFF);
  return img;
}

// Host blocks `blocks` at the socket's physical block (its replacement, or the block itself
// shifted past the socket's bad blocks, for blocks below `skip_below`).
void ExpectData(const JobRun& r, int dut, const Socket& s, const std::vector<std::uint32_t>& blocks,
                std::uint32_t skip_below) {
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
    for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(r.Device(dut), phys, pg), ImagePage(r.img, l, pg)) << l;
  }
}

void Check(const JobRun& r) {
  for (const char* line : {"m_FXstartBlock= #600 \n", "Bad blocking scheme = Qualcomm Multiple Partition v2.1\n",
                           "Bad blocking scheme = Datalight FlashFX Pro 4.1\n"})
    EXPECT_NE(r.log.find(line), std::string::npos) << line << r.log;
  const std::vector<std::uint32_t> partition0 = {0, 1, 2, 3, 4, 5, 6, 7, 585, 586, 589};
  const std::vector<std::uint32_t> fx_user = {600, 601, 602, 604, 695, 699, 700, 701, 704, 1008, 1014};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Socket& s = kSockets[dut - 1];
    ExpectData(r, dut, s, partition0, 600);
    ExpectData(r, dut, s, fx_user, 0);
    // Copy 0 of the map page in the lower map block and copy 1 in the upper one, page 0; their
    // other pages the image's pages of the host's map blocks 1,015 and 1,016.
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
      const std::uint32_t phys = s.lower_map_block + copy;
      EXPECT_EQ(DevicePage(r.Device(dut), phys, 0), TaggedMapPage(424, static_cast<int>(copy), s.entries)) << copy;
      for (std::uint32_t pg : {1u, 2u, 63u})
        EXPECT_EQ(DevicePage(r.Device(dut), phys, pg), ImagePage(r.img, 1015 + copy, pg)) << pg;
    }
  }
  // Partition 0's blocks past its data stay out of the program.
  EXPECT_EQ(DevicePage(r.Device(4), 592, 0), kErasedPage);

  // The read step gives the image back through DUT 1's placement; page 0 of a map block as stored.
  for (std::uint32_t l : {0u, 5u, 7u, 589u, 600u, 700u, 1014u}) ExpectReadBlock(r, l);
  ASSERT_GE(r.read.size(), std::size_t{1017} * kImageBlockBytes);
  const Bytes map0 = TaggedMapPage(424, 0, kSockets[0].entries);
  EXPECT_EQ(std::memcmp(r.read.data() + std::size_t{1015} * kImageBlockBytes, map0.data(), kImagePageBytes), 0);
  ExpectReadBlock(r, 1015, kImagePageBytes);
}

Features Keys() {
  Features f = {{"Skip Free Pages", 1}, {"QMP Max Partitions", 2}, {"QMP Data Offset", 0}};
  const std::uint32_t parts[2][3] = {{0, 599, 590}, {600, 1023, 424}};
  for (int i = 0; i < 2; ++i) {
    const std::string base = "QMP Partition " + std::to_string(i) + " ";
    f.push_back({base + "Start", parts[i][0]});
    f.push_back({base + "End", parts[i][1]});
    f.push_back({base + "Length", parts[i][2]});
  }
  return f;
}

BadLists Bad() {
  BadLists b;
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = kSockets[i].bad;
  return b;
}

}  // namespace

std::vector<Case> CompositeCases() {
  return {{279, "Qualcomm V2.1 FlashFXPro 4", Keys(), RangedImage, Bad(), Check, 5}};
}

std::vector<Refusal> CompositeRefusals() {
  return {{279, "Qualcomm V2.1 FlashFXPro 4", "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4", {{"Skip Free Pages", 1}},
           RangedImage, 553, "Missing parameter: QMP Max Partitions", "WithoutItsKeys"}};
}

}  // namespace fssweep
