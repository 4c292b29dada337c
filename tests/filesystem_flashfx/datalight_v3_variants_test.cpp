// "FlashFX Pro 3.0 with MarvelECC" and "TI X-Loader and FFX3.0" on the scheme bench: the top-run
// walk, the Monahans ECC of the map pages, the boot partitions' skip maps and the
// partition-relative map page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/filesystem/BBMgr_Datalight_v3_MVECC.h"
#include "bbm/filesystem/BBMgr_TI_XL_FFX3.h"
#include "filesystem_flashfx/flashfx_ref.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using flashfxref::Bytes;
using flashfxref::kBadReserved;
using flashfxref::kMapBlock;
using flashfxref::Replaces;
using host::FailRecord;
using host::HostCall;

constexpr std::uint32_t kFree = 0xFFFFFFFF;

std::uint32_t Entry(const Bytes& page, std::uint32_t k) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | page[32 + 4 * k + i];
  return v;
}

std::uint32_t Le(const Bytes& page, std::uint32_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | page[at + i];
  return v;
}

// Page 0 of logical block `block` for socket s.
Bytes PageOf(bench::SchemeBench& b, std::uint32_t block, int s) {
  ImagePageInfo info{};
  const auto pd = b.Page(block, 0, info);
  if (!pd) return {};
  return Bytes(pd->data[s], pd->data[s] + b.PageBytes());
}

std::vector<std::uint32_t> Entries(const Bytes& page, std::uint32_t count) {
  std::vector<std::uint32_t> e;
  for (std::uint32_t k = 0; k < count; ++k) e.push_back(Entry(page, k));
  return e;
}

// ---------------------------------------------------------------------------------------------
// Marvell ECC

constexpr long kMv = 142;
constexpr const char* kMvFile = "..\\BBMgr_Datalight_v3_MVECC";

// A one-bit syndrome decoder of the 6-byte code: the code is linear (all-zero data gives zero),
// so stored XOR recomputed equals the code of the error pattern; a single flipped bit is found
// as the position whose one-bit code matches.
struct Decoded {
  bool clean;
  int bit;  // corrected bit position in the sector, -1 when none matched
};
Decoded DecodeSector(unsigned char* sector, const unsigned char* stored, unsigned char width) {
  unsigned char now[6], syn[6];
  ECC_Monahans_6BYTE(sector, now, width);
  bool zero = true;
  for (int i = 0; i < 6; ++i) {
    syn[i] = now[i] ^ stored[i];
    zero = zero && syn[i] == 0;
  }
  if (zero) return {true, -1};
  std::vector<unsigned char> e(512, 0);
  for (int bit = 0; bit < 4096; ++bit) {
    e[bit / 8] = static_cast<unsigned char>(1u << (bit % 8));
    unsigned char c[6];
    ECC_Monahans_6BYTE(e.data(), c, width);
    e[bit / 8] = 0;
    if (std::equal(c, c + 6, syn)) {
      sector[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
      return {false, bit};
    }
  }
  return {false, -1};
}

TEST(DatalightV3Mvecc, TopRunCases) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> bad;
    std::vector<std::uint32_t> entries;  // from entry 0; the rest free
    std::uint32_t map_lower;
    std::uint32_t five_to;  // replacement of block 5 (0: none)
  };
  const std::vector<Case> cases = {
      {"none", {}, {kMapBlock, kMapBlock}, 1022, 0},
      {"top bad", {5, 1023}, {kBadReserved, kMapBlock, kMapBlock, Replaces(5)}, 1021, 1020},
      {"second bad", {5, 1022}, {kBadReserved, kBadReserved, kMapBlock, kMapBlock, Replaces(5)}, 1020, 1019},
      // A bad reserved block met by the replacement search is entered, one below it is not.
      {"search passes", {5, 6, 7, 1020, 1010},
       {kMapBlock, kMapBlock, Replaces(5), kBadReserved, Replaces(6), Replaces(7)}, 1022, 1021},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    ose::sim::debug_clear();
    ASSERT_TRUE(b.Build(kMv)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Max user data size = 135168000 bytes"));
    EXPECT_EQ(b.Answers().prog_blocks, 1002u);
    ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ(b.Translate(1000), (bench::PhysBlocks{c.map_lower, 1022, 1022, 1022}));
    EXPECT_EQ(b.Translate(1001), (bench::PhysBlocks{c.map_lower + 1, 1023, 1023, 1023}));
    if (c.five_to != 0) {
      EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{c.five_to, 5, 5, 5}));
    }
    const Bytes c0 = PageOf(b, 1000, 0), c1 = PageOf(b, 1001, 0);
    std::vector<std::uint32_t> want = c.entries;
    want.resize(flashfxref::kEntries, kFree);
    EXPECT_EQ(Entries(c0, flashfxref::kEntries), want);
    EXPECT_EQ(Entries(c1, flashfxref::kEntries), want);
    // Header and main area as the FlashFX 3.0 page; only the spare differs.
    const Bytes h0 = flashfxref::Header(0), h1 = flashfxref::Header(1);
    EXPECT_TRUE(std::equal(h0.begin(), h0.end(), c0.begin()));
    EXPECT_TRUE(std::equal(h1.begin(), h1.end(), c1.begin()));
    for (std::uint32_t k = 2048; k < 2048 + 40; ++k) EXPECT_EQ(c0[k], 0xFF) << k;
    // The copies differ in the copy marker only: a whole 16-bit word flipped leaves every
    // parity of this code unchanged, so sector 0's ECC is the same in both.
    Bytes c1m = c1;
    c1m[14] = c1m[15] = 0x00;
    EXPECT_EQ(c0, c1m);
    b.Destroy();
    EXPECT_NE(ose::sim::debug_text().find("BBMgrDatalight_v3MVECC: dtor\n"), std::string::npos);
  }
}

TEST(DatalightV3Mvecc, EccCorrectsOneBitPerSector) {
  for (const bool bus16 : {false, true}) {
    SCOPED_TRACE(bus16);
    bench::SchemeGeometry g;
    if (bus16) {
      g.page_size = 1024;
      g.spare_size = 32;
      g.data_width = 16;
    }
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(kMv)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{5, 1023}, {}, {}, {}}})) << b.ErrorMessage();
    const unsigned char width = bus16 ? 2 : 1;
    for (int copy = 0; copy < 2; ++copy) {
      Bytes page = PageOf(b, 1000 + copy, 0);
      ASSERT_EQ(page.size(), 2112u);
      for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        unsigned char stored[6];
        for (int i = 0; i < 6; ++i) stored[i] = page[2048 + 40 + 6 * j + (bus16 ? i ^ 1 : i)];
        unsigned char* sector = page.data() + 512 * j;
        EXPECT_TRUE(DecodeSector(sector, stored, width).clean);
        const Bytes good(sector, sector + 512);
        for (const int bit : {0, 7, 8, 1000, 2345, 4095}) {
          sector[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
          const Decoded d = DecodeSector(sector, stored, width);
          EXPECT_EQ(d.bit, bit);
          EXPECT_EQ(Bytes(sector, sector + 512), good);
        }
      }
    }
  }
}

TEST(DatalightV3Mvecc, ReserveAndSpareLimits) {
  {
    // Eleven good blocks given up in the top run leave a socket within its limit of 22 with
    // block 5's replacement below the reserved area: the socket fails.
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kMv));
    std::vector<std::uint32_t> bad = {5};
    for (std::uint32_t k = 0; k < 11; ++k) bad.push_back(1022 - 2 * k);
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Reserved block array too small, need:12 blocks on DUT1 \n"));
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
    EXPECT_EQ(b.Translate(1000)->at(0), 1000u);
  }
  {
    // 512 + 16 byte pages: no room for the ECC.
    bench::SchemeGeometry g;
    g.page_size = 512;
    g.spare_size = 16;
    g.pages_per_blk = 32;
    bench::SchemeBench b(g);
    EXPECT_FALSE(b.Build(kMv));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Spare area of 16 bytes cannot take the ECC of 1 sectors from byte 40");
    EXPECT_EQ(b.Error()->file, kMvFile);
  }
}

// ---------------------------------------------------------------------------------------------
// TI X-Loader

constexpr long kTi = 141;
constexpr const char* kTiFile = "..\\BBMgr_TI_XL_FFX3";

TEST(TiXLoaderFfx3, DefaultsPartitionsAndHeader) {
  bench::SchemeBench b;
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kTi)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("1st ptn, start at blk #0, total #52 blks\n"));
  EXPECT_TRUE(b.Logged("2nd ptn, start at blk #53, total #56 blks\n"));
  EXPECT_TRUE(b.Logged("FFX ptn, start at blk #165\n"));
  EXPECT_EQ(b.Answers().prog_blocks, 1006u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1004u);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  std::vector<HostCall> want = {{"BlockSelectSet", {1, 52, 0}}};
  for (int k = 109; k <= 164; ++k) want.push_back({"BlockSelectSet", {1, k, 0}});
  want.push_back({"BlockSelectSet", {1, 1004, 1}});
  want.push_back({"BlockSelectSet", {1, 1005, 1}});
  want.push_back({"BlockSelectApply", {}});
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}), want);

  ASSERT_TRUE(b.PowerUp({{{10, 170, 172}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  // Image 1 skips block 10 and takes the padding block 52.
  EXPECT_EQ(b.Translate(9), (bench::PhysBlocks{9, 9, 9, 9}));
  EXPECT_EQ(b.Translate(10), (bench::PhysBlocks{11, 10, 10, 10}));
  EXPECT_EQ(b.Translate(51), (bench::PhysBlocks{52, 51, 51, 51}));
  EXPECT_EQ(b.Translate(53), (bench::PhysBlocks{53, 53, 53, 53}));
  EXPECT_EQ(b.Translate(165), (bench::PhysBlocks{165, 165, 165, 165}));
  EXPECT_EQ(b.Translate(170), (bench::PhysBlocks{1021, 170, 170, 170}));
  EXPECT_EQ(b.Translate(172), (bench::PhysBlocks{1020, 172, 172, 172}));
  EXPECT_EQ(b.Translate(1004), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
  EXPECT_EQ(b.Translate(1005), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
  b.Run([&] { EXPECT_EQ(b.Translate(1006), std::nullopt); });

  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy);
    const Bytes p = PageOf(b, 1004 + copy, 0);
    EXPECT_EQ(Le(p, 8, 4), 0x80000000u | 839);  // P - Q = 859 - 20, two 1 bits
    EXPECT_EQ(Le(p, 16, 4), 0x80000000u | 839);
    EXPECT_EQ(Le(p, 12, 2), 0x8000u);  // 2,048 x 64 words: low 16 bits 0, plus parity
    EXPECT_EQ(Le(p, 20, 2), 0x8000u);
    EXPECT_EQ(Le(p, 14, 2), copy == 0 ? 0x0000u : 0xFFFFu);
    EXPECT_EQ(Le(p, 26, 2), 0x8014u);  // Q = 20, two 1 bits
    EXPECT_EQ(Le(p, 28, 2), 0x8014u);
    std::vector<std::uint32_t> want_e = {kMapBlock, kMapBlock, 0x80000005u, 0x00000007u};
    want_e.resize(flashfxref::kEntries, kFree);
    EXPECT_EQ(Entries(p, flashfxref::kEntries), want_e);
    for (std::uint32_t k = 2048; k < 2112; ++k) EXPECT_EQ(p[k], 0xFF);
    // The other sockets' pages hold the map blocks only.
    EXPECT_EQ(Entry(PageOf(b, 1004 + copy, 1), 2), kFree);
  }
  b.Destroy();
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_TI_XL_FFX3: dtor\n"), std::string::npos);
}

TEST(TiXLoaderFfx3, PaddingChecks) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> bad;
    std::string line;  // empty: passes
    std::size_t fails;
  };
  const std::vector<Case> cases = {
      {"image 1 at its padding", {10}, "", 0},
      {"image 1 over", {10, 20}, "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n", 1},
      {"padding and image 2", {52, 60}, "", 0},
      {"image 2 start counts for image 1", {10, 53}, "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kTi)) << b.ErrorMessage();
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {}}})) << b.ErrorMessage();
    if (c.line.empty()) {
      EXPECT_TRUE(b.Fails().empty());
    } else {
      EXPECT_TRUE(b.Logged(c.line));
      EXPECT_EQ(b.Fails(), std::vector<FailRecord>(c.fails, FailRecord{AlgorithmTypes::READ, 0x1, 0, 1}));
    }
  }
  {
    // Image 2 skips its bad block after a bad padding block of image 1.
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kTi));
    ASSERT_TRUE(b.PowerUp({{{52, 60}, {}, {}, {}}}));
    EXPECT_EQ(b.Translate(59)->at(0), 59u);
    EXPECT_EQ(b.Translate(60)->at(0), 61u);
    EXPECT_EQ(b.Translate(108)->at(0), 109u);
  }
  {
    // Image 2's padding of 2 blocks exceeded, counting the block at the FS start.
    bench::SchemeBench b;
    b.Set(BBMgr_TI_XL_FFX3::kImage2SizeKey, 110);
    ASSERT_TRUE(b.Build(kTi));
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp({{{}, {54, 60, 165}, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("There are too many bad blocks in Image 2 on the device need:3 blocks of padding on DUT3 \n"));
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
  }
  {
    // The block at image 2's start counts for image 1, so image 2's count stays within its
    // padding while its blocks run onto the FS start: the socket fails.
    bench::SchemeBench b;
    b.Set(BBMgr_TI_XL_FFX3::kImage2SizeKey, 110);
    ASSERT_TRUE(b.Build(kTi));
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp({{{53, 60, 70}, {}, {}, {}}})) << b.ErrorMessage();
    EXPECT_EQ(b.Log().back(), "Boot image runs past its partition on DUT4 \n");
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
  }
  {
    // With the host's stop answer nothing is mapped.
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kTi));
    b.Host().SetFailPolicy(host::FailPolicy::Stop);
    EXPECT_FALSE(b.PowerUp({{{10, 20}, {}, {}, {}}}));
    EXPECT_TRUE(b.StopAsked());
    EXPECT_FALSE(b.Logged("Boot image runs past its partition on DUT4 \n"));
  }
  {
    // A bad block below image 1 would push region 0 onto image 1.
    bench::SchemeBench b;
    b.Set(BBMgr_TI_XL_FFX3::kImage1StartKey, 4);
    b.Set(BBMgr_TI_XL_FFX3::kImage1SizeKey, 40);
    ASSERT_TRUE(b.Build(kTi));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {2}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Bad blocks below Image 1 would overlap Image 1 on DUT1 \n"));
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
  }
}

TEST(TiXLoaderFfx3, RefusedSettings) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::uint32_t>> keys;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"order", {{BBMgr_TI_XL_FFX3::kImage2StartKey, 200}}, "Image 1 followed by 2 then File System"},
      {"code 1", {{BBMgr_TI_XL_FFX3::kImage1SizeKey, 54}},
       "TI Partition: 1st Image Code Size (blocks) = 54 exceeds its partition of 53 blocks"},
      {"code 2", {{BBMgr_TI_XL_FFX3::kImage2SizeKey, 113}},
       "TI Partition: 2nd Image Code Size (blocks) = 113 exceeds its partition of 112 blocks"},
      {"fs at U", {{BBMgr_TI_XL_FFX3::kFsStartKey, 1004}},
       "TI Partition: FS Image Start Block = 1004 is not below the 1004 user blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    for (const auto& [k, v] : c.keys) b.Set(k, v);
    EXPECT_FALSE(b.Build(kTi));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    if (b.Error()) {
      EXPECT_EQ(b.Error()->file, kTiFile);
    }
  }
}

}  // namespace
