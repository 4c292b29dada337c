// The FlashFX rows: the Pro 3.0 block-map layouts (3.0, 4.1, 4.1 with OMAP, Marvell ECC, TI
// X-Loader) and the 3.3 header-block layouts (3.3, 3.3 with BCM5892, Tera). Four sockets with
// bad blocks in the user area and the reserve; each socket's device file then holds its
// replacements and its map pages (or its header page) with the spare bytes each scheme adds.
#include <algorithm>
#include <map>

#include "composite/fx41_map_page.h"
#include "ecc/ecc_decoders.h"
#include "filesystem_flashfx/flashfx33_ref.h"
#include "filesystem_flashfx/flashfx_ref.h"
#include "fs_sweep/fs_check.h"

namespace fssweep {
namespace {

using flashfxref::kBadReserved;
using flashfxref::kMapBlock;
using flashfxref::Replaces;
using Entries = std::map<std::uint32_t, std::uint32_t>;

// ---- 3.0, 4.1 and 4.1 with OMAP. The image covers the device: U = 1,024 - 24 = 1,000 user
// blocks, the map copies at logical blocks 1,000 and 1,001, the image's last 24 blocks not
// programmed. Its first 40 blocks hold data.
constexpr std::uint32_t kDataBlocks = 40;

struct Fx30Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> moved;  // logical block -> physical, where they differ
  std::uint32_t lower_map_block;
  Entries entries;  // the map page's entries
};

// DUT 1: the last block bad, a user block; DUT 2: two user blocks; DUT 3: a reserved block
// between free ones; DUT 4: two user blocks and two reserved ones, the reserve's lowest block
// among them.
const Fx30Socket kFx30[4] = {
    {{3, 1023}, {{3, 1020}}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}, {3, Replaces(3)}}},
    {{5, 9}, {{5, 1021}, {9, 1020}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(5)}, {3, Replaces(9)}}},
    {{1021}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, kBadReserved}}},
    {{2, 7, 1000, 1010},
     {{2, 1021}, {7, 1020}},
     1022,
     {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(2)}, {3, Replaces(7)}, {13, kBadReserved}, {23, kBadReserved}}},
};

// DUT 1: the last block bad; DUT 2: two user blocks; DUT 3: the block below the top bad, the
// good top block given up; DUT 4: user blocks and a reserved one the search never meets.
const Fx30Socket kMarvell[4] = {
    {{3, 1023}, {{3, 1020}}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}, {3, Replaces(3)}}},
    {{5, 9}, {{5, 1021}, {9, 1020}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(5)}, {3, Replaces(9)}}},
    {{1022}, {}, 1020, {{0, kBadReserved}, {1, kBadReserved}, {2, kMapBlock}, {3, kMapBlock}}},
    {{2, 7, 1010}, {{2, 1021}, {7, 1020}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(2)}, {3, Replaces(7)}}},
};

// The FS-relative entry of a replaced block: B - 165 with odd parity in bit 31.
std::uint32_t FsEntry(std::uint32_t b) {
  std::uint32_t v = b - 165;
  if (__builtin_popcount(v) % 2 == 0) v |= 0x80000000u;
  return v;
}

// DUT 1: image 1 skips block 10 into its padding; DUT 2: image 2 skips 60, FS block 170
// replaced; DUT 3: the top block bad; DUT 4: none.
const Fx30Socket* TiSockets() {
  static const auto sockets = [] {
    std::array<Fx30Socket, 4> s = {{
        {{10}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}}},
        {{60, 170}, {{170, 1021}}, 1022, {{0, kMapBlock}, {1, kMapBlock}, {2, FsEntry(170)}}},
        {{1023}, {}, 1021, {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}}},
        {{}, {}, 1022, {{0, kMapBlock}, {1, kMapBlock}}},
    }};
    for (std::uint32_t l = 10; l < 52; ++l) s[0].moved[l] = l + 1;
    for (std::uint32_t l = 60; l < 109; ++l) s[1].moved[l] = l + 1;
    return s;
  }();
  return sockets.data();
}

using compositejob::Fx41Sector;

// The map page a scheme programs: the 3.0 page with the scheme's spare bytes.
Bytes SchemePage(std::uint32_t id, int copy, const Entries& entries) {
  Bytes p = flashfxref::Page(copy, entries);
  if (id == 210) {
    p[kImageMainBytes + 7] = 0x0F;
    Fx41Sector(p.data(), &p[kImageMainBytes + 8]);
    Fx41Sector(p.data(), &p[kImageMainBytes + 12]);
  } else if (id == 212) {
    p[kImageMainBytes + 3] = 0x00;
  }
  return p;
}

// The TI page of this device: P = 859, Q = 20; offset 8 holds 839, 12 the block size 0x8000.
Bytes TiPage(int copy, const Entries& entries) {
  Bytes p = flashfxref::Page(copy, entries);
  const std::uint8_t h[] = {0x47, 0x03, 0x00, 0x80, 0x00, 0x80};
  std::memcpy(&p[8], h, 6);
  std::memcpy(&p[16], h, 6);
  p[26] = p[28] = 0x14;
  p[27] = p[29] = 0x80;
  return p;
}

// Logical blocks `checked` at each socket's physical block (pages `pages`), and both map copies.
void ExpectFx30(const JobRun& r, const Fx30Socket* sockets, const std::vector<std::uint32_t>& checked,
                const std::vector<std::uint32_t>& pages) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Fx30Socket& s = sockets[dut - 1];
    ExpectBlocksAt(r, dut, checked, s.moved, pages);
    if (::testing::Test::HasFatalFailure()) return;
    for (int copy = 0; copy < 2; ++copy) {
      SCOPED_TRACE("copy " + std::to_string(copy));
      const Bytes got = DevicePage(r.Device(dut), s.lower_map_block + static_cast<std::uint32_t>(copy), 0);
      switch (r.c.id) {
        case 141:
          EXPECT_EQ(got, TiPage(copy, s.entries));
          break;
        case 142: {
          // The 3.0 page up to spare byte 39, then the ECC of the four sectors.
          const Bytes want = flashfxref::Page(copy, s.entries);
          EXPECT_TRUE(std::equal(want.begin(), want.begin() + kImageMainBytes + 40, got.begin()));
          EXPECT_NE(Bytes(got.begin() + kImageMainBytes + 40, got.end()), Bytes(24, 0xFF));
          break;
        }
        default:
          EXPECT_EQ(got, SchemePage(r.c.id, copy, s.entries));
          // The map blocks' other pages stay erased.
          for (std::uint32_t pg : {1u, 63u})
            EXPECT_EQ(DevicePage(r.Device(dut), s.lower_map_block + static_cast<std::uint32_t>(copy), pg), kErasedPage);
      }
    }
  }
}

void CheckFx30(const JobRun& r) {
  EXPECT_NE(r.log.find("Max user data size = 135168000 bytes\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Disable OV as On-Chip ECC enabled.\n") != std::string::npos, r.c.id == 212) << r.log;
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t l = 0; l < kDataBlocks; ++l) blocks.push_back(l);
  ExpectFx30(r, kFx30, blocks, {0, 1, 63});
  // The read step gives the image back (from DUT 1, its block 3 from the reserve).
  for (std::uint32_t l : blocks) ExpectReadBlock(r, l);
}

void CheckMarvell(const JobRun& r) {
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t l = 0; l < 12; ++l) blocks.push_back(l);
  ExpectFx30(r, kMarvell, blocks, {0, 63});
  for (std::uint32_t l : blocks) ExpectReadBlock(r, l);
}

void CheckTi(const JobRun& r) {
  ExpectFx30(r, TiSockets(), {0, 9, 10, 51, 53, 59, 60, 108, 165, 170, 174}, {0, 63});
  for (std::uint32_t l = 0; l < 52; ++l) ExpectReadBlock(r, l);
}

Bytes Fx30Image(std::uint32_t id) { return DataThenErased(kDataBlocks, id == 210 || id == 212 ? 76 : id); }
Bytes MarvellImage(std::uint32_t id) { return DataThenErased(12, id); }
Bytes TiImage(std::uint32_t id) { return DataThenErased(175, id); }

// ---- The 3.3 family: the image's first 40 blocks hold data.
using flashfx33ref::kHeaderBlock;

struct Fx33Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> replaced;  // image block -> its reserved block
  std::uint32_t programmed;                          // the header block holding the header
  flashfx33ref::Header header;
};

// DUT 1: the top block bad and an image block; DUT 2: two image blocks; DUT 3: the block below
// the top bad; DUT 4: two image blocks and a reserved one above D - Mx (it names itself).
const Fx33Socket kV33[4] = {
    {{3, 1023}, {{3, 1020}}, 1021,
     {.named = 1022, .entry = {{1023, 1023}, {1022, 1022 | kHeaderBlock}, {1021, 1021 | kHeaderBlock}, {1020, 3}}}},
    {{5, 9}, {{5, 1021}, {9, 1020}}, 1022,
     {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 5}, {1020, 9}}}},
    {{1022}, {}, 1021, {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022}, {1021, 1021 | kHeaderBlock}}}},
    {{2, 7, 1010}, {{2, 1021}, {7, 1020}}, 1022,
     {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 2}, {1020, 7}, {1010, 1010}}}}};

// The Tera: Mx = 20, the header in the upper header block, the lower one named.
const Fx33Socket kTera[4] = {
    {{3, 1023}, {{3, 1020}}, 1022,
     {.reserved = 22, .named = 1021,
      .entry = {{1023, 1023}, {1022, 1022 | kHeaderBlock}, {1021, 1021 | kHeaderBlock}, {1020, 3}}}},
    {{5, 9}, {{5, 1021}, {9, 1020}}, 1023,
     {.reserved = 22, .named = 1022,
      .entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 5}, {1020, 9}}}},
    {{1022}, {}, 1021,
     {.reserved = 22,
      .named = 1020,
      .entry = {{1022, 1022}, {1021, 1021 | kHeaderBlock}, {1020, 1020 | kHeaderBlock}}}},
    {{2, 7, 1010}, {{2, 1021}, {7, 1020}}, 1023,
     {.reserved = 22, .named = 1022,
      .entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 2}, {1020, 7}, {1010, 1010}}}}};

void Put(Bytes& page, std::size_t at, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) page[at + i] = bytes[i];
}

// The header page a scheme programs (the image's spare there is erased).
Bytes HeaderPage(std::uint32_t id, const flashfx33ref::Header& h) {
  Bytes p = flashfx33ref::MainArea(flashfx33ref::HeaderBytes(h), 0, kImageMainBytes);
  p.resize(kImagePageBytes, 0xFF);
  const std::size_t m = kImageMainBytes;
  if (id == 208) Put(p, m + 1, {0x0F, 0x42, 0x64, 0xD9, 0x12});
  if (id == 263) {
    Put(p, m, {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12});
    Put(p, m + 44, {0xC2, 0xC2});
  }
  if (id != 206)
    for (std::size_t j = 0; j < 4; ++j) Put(p, m + 32 + 3 * j, flashfx33ref::RefSectorBytes(p.data() + 512 * j));
  if (id == 208) Put(p, m + 44, flashfx33ref::RefTagBytes(p.data() + m, 32));
  return p;
}

void CheckFx33(const JobRun& r) {
  const std::uint32_t id = r.c.id;
  const Fx33Socket* sockets = id == 263 ? kTera : kV33;
  const std::uint32_t h = id == 263 ? 1023 : 1022;  // the logical header block
  EXPECT_NE(r.log.find("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"), std::string::npos)
      << r.log;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Fx33Socket& s = sockets[dut - 1];
    for (std::uint32_t l = 0; l < kDataBlocks; ++l) {
      const auto it = s.replaced.find(l);
      const std::uint32_t phys = it == s.replaced.end() ? l : it->second;
      for (std::uint32_t pg : {0u, 1u, 63u})
        ASSERT_EQ(DevicePage(r.Device(dut), phys, pg), ImagePage(r.img, l, pg)) << l;
    }
    const Bytes header = DevicePage(r.Device(dut), s.programmed, 0);
    EXPECT_EQ(header, HeaderPage(id, s.header));
    // The codes read back from the device pass the Hamming check.
    if (id != 206) {
      const std::uint8_t* spare = header.data() + kImageMainBytes;
      for (std::size_t j = 0; j < 4; ++j)
        EXPECT_EQ(flashfx33ref::SectorCheck(spare + 32 + 3 * j, header.data() + 512 * j).result,
                  ecc_test::HammingResult::kNoError);
      if (id == 208) {
        EXPECT_EQ(flashfx33ref::TagCheck(spare + 44, spare).result, ecc_test::HammingResult::kNoError);
      }
    }
    EXPECT_EQ(DevicePage(r.Device(dut), s.programmed, 1), kErasedPage);
    // The named header block stays erased.
    EXPECT_EQ(DevicePage(r.Device(dut), s.header.named, 0), kErasedPage);
  }
  // The read step gives the image back (from DUT 1, its block 3 from the reserve) and the header
  // page of DUT 1 in place of block H's first page.
  for (std::uint32_t l = 0; l < kDataBlocks; ++l) ExpectReadBlock(r, l);
  ASSERT_GE(r.read.size(), std::size_t{h} * kImageBlockBytes + kImagePageBytes);
  const auto at = r.read.begin() + static_cast<std::ptrdiff_t>(std::size_t{h} * kImageBlockBytes);
  EXPECT_EQ(Bytes(at, at + kImagePageBytes), HeaderPage(id, sockets[0].header));
}

Bytes Fx33Image(std::uint32_t id) { return DataThenErased(kDataBlocks, id); }

const Features kSkipFree = {{"Skip Free Pages", 1}};

}  // namespace

std::vector<Case> FlashFxCases() {
  const Features tera = {{"Skip Free Pages", 1}, {"ECC store from", 32}};
  return {
      {76, "Datalight FlashFX Pro 3.0", kSkipFree, Fx30Image, BadOf(kFx30), CheckFx30},
      {210, "Datalight FlashFX Pro 4.1", kSkipFree, Fx30Image, BadOf(kFx30), CheckFx30},
      {212, "FlashFX Pro 4.1 with OMAP", kSkipFree, Fx30Image, BadOf(kFx30), CheckFx30},
      {142, "FlashFX Pro 3.0 with MarvelECC", kSkipFree, MarvellImage, BadOf(kMarvell), CheckMarvell},
      {141, "TI X-Loader and FFX3.0", kSkipFree, TiImage, BadOf(TiSockets()), CheckTi},
      {206, "Datalight FlashFX Pro 3.3", kSkipFree, Fx33Image, BadOf(kV33), CheckFx33},
      {208, "FlashFX Pro 3.3 with BCM5892", kSkipFree, Fx33Image, BadOf(kV33), CheckFx33},
      {263, "Datalight FlashFX Tera", tera, Fx33Image, BadOf(kTera), CheckFx33},
  };
}

std::vector<Refusal> FlashFxRefusals() {
  return {{263, "Datalight FlashFX Tera", "..\\BBMgr_Datalight_FlashFX_Tera", kSkipFree, Fx33Image, 545,
           "<<ECC store from>> missed, check Database !!!", "WithoutEccStoreFrom"}};
}

}  // namespace fssweep
