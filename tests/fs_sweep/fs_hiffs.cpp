// The HiFFS rows (214, 163): four sockets with bad blocks in the data area and the reserved
// region (its lowest block among them); the device files then hold each socket's replacements
// and its map pages in its map blocks. 163 is refused without its keys, 214 with a bad-block
// limit its map sector cannot hold.
#include <map>

#include "ecc/ecc_decoders.h"
#include "filesystem_hiffs/hiffs_ref.h"
#include "fs_sweep/fs_check.h"

namespace fssweep {
namespace {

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

// DUT 1: a data block with the device's last block bad; DUT 2: two data blocks; DUT 3: G bad;
// DUT 4: two data blocks and a block of the region.
const Socket kTd[4] = {
    {{3, 1023}, {{3, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {20, 3}, {21, kBad}}},
    {{5, 9}, {{5, 1023}, {9, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 5}, {20, 9}}},
    {{1002}, {}, {1003, 1004}, {{0, kBad}, {1, kMap}, {2, kMap}}},
    {{2, 7, 1010}, {{2, 1023}, {7, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 2}, {20, 7}, {8, kBad}}},
};

// Boot code in blocks 0 to 3, blocks 4 to 7 padding. DUT 1: a boot block and the last block;
// DUT 2: a padding block and a data block; DUT 3: a data block and R; DUT 4: a data block with
// the last block bad.
const Socket kAdi[4] = {
    {{3, 1023}, {{3, 4}}, {1002, 1003}, {{0, kMap}, {1, kMap}}},
    {{5, 9}, {{9, 1023}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 9}}},
    {{20, 1002}, {{20, 1023}}, {1003, 1004}, {{0, kBad}, {1, kMap}, {2, kMap}, {21, 20}, {20, 1002}}},
    {{12, 1023}, {{12, 1022}}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, kBad}, {20, 12}}},
};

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

// `blocks` the logical blocks with data to check; the ADI map pages carry the spare ECC
// (sequence 0 in the first copy), the TD ones not (sequence 1 in the first copy).
void Check(const JobRun& r) {
  const bool adi = r.c.id == 163;
  const Socket* sockets = adi ? kAdi : kTd;
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t l = 0; l < kDataBlocks; ++l)
    if (!adi || l < 4 || l >= 8) blocks.push_back(l);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Socket& s = sockets[dut - 1];
    ExpectBlocksAt(r, dut, blocks, s.moved);
    if (::testing::Test::HasFatalFailure()) return;
    for (int copy = 0; copy < 2; ++copy) {
      const std::uint32_t seq = adi ? static_cast<std::uint32_t>(copy) : static_cast<std::uint32_t>(1 - copy);
      Bytes want = hiffsref::Page(kImagePageBytes, seq, 0, 22, s.entries);
      if (adi) {
        SectorEcc8(want.data(), &want[kImageMainBytes + 8]);
        want[kImageMainBytes + 14] = 0x00;
      }
      EXPECT_EQ(DevicePage(r.Device(dut), s.map_block[copy], 0), want) << copy;
      EXPECT_EQ(DevicePage(r.Device(dut), s.map_block[copy], 1), kErasedPage) << copy;
    }
  }
  // The read step gives the image back (from DUT 1).
  for (std::uint32_t l : blocks) ExpectReadBlock(r, l);
}

Bytes Image(std::uint32_t id) { return DataThenErased(kDataBlocks, id); }

const Features kAdiKeys = {{"Skip Free Pages", 1}, {"HiFFS Version", 2}, {"BootCode SizeBlock", 4}};

}  // namespace

std::vector<Case> HiffsCases() {
  return {
      {214, "MTK_MTD_MP", {{"Skip Free Pages", 1}}, Image, BadOf(kTd), Check},
      {163, "ADI With HiFFS System", kAdiKeys, Image, BadOf(kAdi), Check},
  };
}

std::vector<Refusal> HiffsRefusals() {
  return {
      {214, "MTK_MTD_MP", "..\\BBMgr_TD_HIFFS", {{"Skip Free Pages", 1}, {"BB: max allowed", 121}}, Image, 553,
       "Too many bad block allowed", "WithALimitOf121",
       "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121\n"},
      {163, "ADI With HiFFS System", "..\\BBMgr_HiFFS_ADI", {{"Skip Free Pages", 1}}, Image, 553,
       "Missing parameter: HiFFS Version", "WithoutItsKeys"},
  };
}

}  // namespace fssweep
