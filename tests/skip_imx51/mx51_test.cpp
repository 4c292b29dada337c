// "Skip_MX51" (177) on a device with 4,096 + 224-byte pages (128 blocks, 8 bad blocks at most):
// the socket tables and selection, the DPS structure completed per socket with its BCH parity,
// the bad-block list page, the mark map, and the checks of the page geometry, the image, the
// work space and the mark offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bbm/skip/BBMgr_Skip_MX51.h"
#include "ose/ose_sim.h"
#include "skip_imx51/imx51_util.h"
#include "support/dps_image.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using imx51test::Bytes;
using imx51test::Le32;
using imx51test::PutLe32;
using MX51 = BBMgr_Skip_MX51;

// Checks the scheme on a simulated 128-block device whose image file holds a DPS structure at
// logical block D - 4. The fixture's Build writes that file and has the scheme read it, PowerUp
// reports the bad blocks, and PageOf fetches the page for each socket, which the tests compare
// with values worked out here. Keys, image and host limits must be in place before the scheme is
// built, so tests that vary them repeat the steps of Build by hand. Bench, window and file path
// are kept in the fixture.
constexpr long kId = 177;
constexpr std::uint32_t kPage = 4320;
constexpr std::uint32_t kCopy = 4 * kPage;
// 524 bytes covered by the parity and 14 bytes of parity. The first 512 are page data, which
// leaves 538 - 512 = 26 bytes before the data of the next sector.
constexpr std::uint32_t kSector = 538;
constexpr std::uint32_t kD = 128, kM = 8;
constexpr std::uint32_t kFreeFirst = kD - kM - 4;  // 116

SchemeGeometry Geometry4k() {
  SchemeGeometry g;
  g.dev_blocks = kD;
  g.img_blocks = kD;
  g.blk_bad_max = kM;
  g.page_size = 4096;
  g.spare_size = 224;
  return g;
}

// Pages 0 to 3 of the image's logical block D - 4: random bytes, the magic, 16 unused entries.
struct DpsImage : dpsimage::DpsImage {
  explicit DpsImage(std::uint32_t seed = 1) : dpsimage::DpsImage(kCopy, 26, seed) {}
};

class Mx51 : public testing::Test {
 protected:
  // Builds the scheme over an image holding `dps` at block D - 4; false on a raise.
  bool Build(const DpsImage& dps, const SchemeGeometry& g = Geometry4k()) {
    bench_.reset();
    bench_ = std::make_unique<SchemeBench>(g);
    const std::uint64_t block_bytes = std::uint64_t{64} * bench_->PageBytes();
    // The image file includes the spare bytes, so a block takes 64 * 4320 = 276480 bytes and block
    // 124 starts at 34283520.
    path_ = imx51test::ImageFile("mx51", {{block_bytes * (g.dev_blocks - 4), dps.bytes}}, block_bytes * g.img_blocks);
    bench_->Host().SetImageFile(path_);
    return bench_->Build(kId);
  }
  void TearDown() override {
    bench_.reset();
    if (!path_.empty()) std::remove(path_.c_str());
  }
  SchemeBench& B() { return *bench_; }
  MX51* S() { return dynamic_cast<MX51*>(bench_->Scheme()); }
  // Page `page` of logical `block` for socket k, from a window whose page 0 holds `page0`.
  bench::PageData PageOf(std::uint32_t block, std::uint32_t page, const Bytes* page0 = nullptr) {
    // Kept in the fixture so that it outlives the call: the list page test compares a page pointer
    // with the window's own bytes. Each call replaces it, so pointers into an earlier window must
    // not be used again.
    window_ = bench_->MakeWindow(block, 1);
    if (page0 != nullptr) std::copy(page0->begin(), page0->end(), window_.bytes.begin());
    const auto p = bench_->Page(block, page, window_.info);
    EXPECT_TRUE(p.has_value()) << bench_->ErrorMessage();
    return p.value_or(bench::PageData{});
  }

  std::unique_ptr<SchemeBench> bench_;
  bench::Window window_;
  std::string path_;
};

TEST_F(Mx51, TablesSelectionAndStructureWithoutBadBlocks) {
  ose::sim::debug_clear();
  ASSERT_TRUE(Build(DpsImage())) << B().ErrorMessage();
  EXPECT_NE(ose::sim::debug_text().find("page pattern: 4096 + 224\n"), std::string::npos);
  ASSERT_TRUE(B().PowerUp({}));
  // Logical blocks 0 to D - M - 1 = 119 and the top four, 124 to 127, are mapped; 120 to 123 lead
  // nowhere. Without bad blocks a mapped block lands on itself.
  for (std::uint32_t l : {0u, 5u, 119u, 124u, 127u}) EXPECT_EQ(B().Translate(l), (PhysBlocks{l, l, l, l})) << l;
  for (std::uint32_t l : {120u, 123u}) EXPECT_EQ(B().Translate(l)->at(0), 0xFFFFFFFFu) << l;
  // Deselected D-M-3 .. D-5, selected D-3 .. D-1, the rest as the host has it (all selected).
  for (std::uint32_t blk = 0; blk < kD; ++blk)
    ASSERT_EQ(B().Host().BlockSelected(1, blk), blk < kD - kM - 3 || blk > kD - 5) << blk;
  EXPECT_EQ(B().Host().ApplyCount(), 1);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const auto p = PageOf(kD - 4, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const unsigned char* c = p.data[static_cast<std::size_t>(k)];
    EXPECT_EQ(Bytes(c + 40, c + 44), (Bytes{0x02, 0x00, 0x00, 0xCB}));
    EXPECT_EQ(Le32(c, 52), kFreeFirst);
    EXPECT_EQ(Le32(c, 56), 1u);
    EXPECT_EQ(Le32(c, 60), 1u);
    EXPECT_EQ(Le32(c, 68), 0u);
  }
}

TEST_F(Mx51, ReservedBlocksAndEntriesPerSocket) {
  DpsImage dps;
  dps.Entry(0, 0, 5);
  dps.Entry(9, 1, 100);  // past the first sector's spare bytes: +26
  dps.Entry(15, 2, 127);
  ASSERT_TRUE(Build(dps));
  ASSERT_TRUE(B().PowerUp({{{127}, {3, 125, 127}, {}, {}}}));
  // Logical blocks 127 down to 124 take the four highest good blocks in that order. DUT 2 lacks
  // 125 and 127, so they go to 126, 124, 123 and 122.
  EXPECT_EQ(B().Translate(127), (PhysBlocks{126, 126, 127, 127}));
  EXPECT_EQ(B().Translate(124), (PhysBlocks{123, 122, 124, 124}));
  struct Want {
    std::uint32_t e0, e9, e15, count;
  };
  // DUT 2 has one bad block, 3, below the first two entries, so 5 becomes 6 and 100 becomes 101.
  // Entry 15 names reserved block 127 and follows the mapping from the top, to 126. The count
  // takes in all of a socket's bad blocks, also those in the top area.
  const Want want[4] = {{5, 100, 126, 1}, {6, 101, 126, 3}, {5, 100, 127, 0}, {5, 100, 127, 0}};
  const auto p = PageOf(kD - 3, 0);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const unsigned char* c = p.data[static_cast<std::size_t>(k)];
    EXPECT_EQ(Le32(c, 96 + 8), want[k].e0);
    // Entries take 48 bytes each from offset 96 on, with the block number at + 8. Entry 9 would
    // start at 96 + 432 = 528, past the 512 data bytes of sector 0, so it moves on by 26 and its
    // block word is at 562.
    EXPECT_EQ(Le32(c, 96 + 48 * 9 + 26 + 8), want[k].e9);
    EXPECT_EQ(Le32(c, 96 + 48 * 15 + 26 + 8), want[k].e15);
    EXPECT_EQ(Le32(c, 144 + 8), 0x1001u);  // an unused entry keeps the image's word
    EXPECT_EQ(Le32(c, 68), want[k].count);
  }
}

// Sectors 0 and 1 of page 0 get a fresh parity that the decoder takes clean (and corrects);
// the other sectors are the image's.
TEST_F(Mx51, StructureSectorsCarryTheBchParity) {
  const DpsImage dps(7);
  ASSERT_TRUE(Build(dps));
  ASSERT_TRUE(B().PowerUp({{{}, {40}, {}, {}}}));
  const auto p = PageOf(kD - 1, 0);
  const unsigned char* c = p.data[1];
  // The 16 entries end at 96 + 16 * 48 = 864 data bytes, inside the second sector, so the changes
  // per socket touch sectors 0 and 1 and only these need a new parity.
  for (std::uint32_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const unsigned char* sec = c + s * kSector;
    EXPECT_TRUE(imx51test::SectorClean(sec, 524, sec + 524, 14, 8));
    ecc_test::BitPoly got = imx51test::SectorPoly(sec, 524, sec + 524, 14, 104);
    const ecc_test::BitPoly sent = got;
    std::mt19937 rng(s);
    ecc_test::FlipRandomBits(got, 8, rng);
    EXPECT_EQ(ecc_test::BchDecoder(13, BCH_POLY_GF13, 8).Decode(got), 8);
    EXPECT_EQ(got, sent);
  }
  EXPECT_EQ(Le32(c, 68), 1u);
  EXPECT_EQ(Bytes(c + 2 * kSector, c + kCopy), Bytes(dps.bytes.begin() + 2 * kSector, dps.bytes.end()));
  // Pages 1 to 3 of the copy follow page 0; page 4 is the image's.
  EXPECT_EQ(PageOf(kD - 1, 3).data[1], c + 3 * kPage);
  EXPECT_EQ(PageOf(kD - 1, 4).mode, BadBlockMgr::DATA_MODE_COMMON);
}

Bytes BadtPage(std::uint32_t seed, bool signature = true) {
  Bytes page(kPage);
  std::mt19937 rng(seed);
  for (auto& v : page) v = static_cast<std::uint8_t>(rng());
  if (signature) std::copy_n("BADT", 4, page.begin());
  return page;
}

TEST_F(Mx51, BadBlockListPage) {
  DpsImage dps;
  dps.Entry(0, 0, 5);
  dps.Entry(1, 4, 9);  // the last entry before one with block 0
  dps.Entry(2, 5, 0);
  ASSERT_TRUE(Build(dps));
  // The list block comes from the entry just before the first one with block 0. Entry 2 has block
  // 0 here, so entry 1 decides with its block 9, and block 5 of entry 0 stays an ordinary one.
  EXPECT_EQ(S()->m_bbt_blk, 9u);
  ASSERT_TRUE(B().PowerUp({{{3, 70}, {}, {1, 2, 3, 4, 5, 6, 7, 8}, {}}}));
  const Bytes image = BadtPage(9);
  const auto p = PageOf(9, 0, &image);
  ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const std::vector<std::vector<std::uint32_t>> lists = {{3, 70}, {}, {1, 2, 3, 4, 5, 6, 7, 8}, {}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const unsigned char* c = p.data[static_cast<std::size_t>(k)];
    ASSERT_NE(c, window_.bytes.data());
    Bytes want = image;
    const auto& list = lists[static_cast<std::size_t>(k)];
    // The count goes to byte 4 and the block numbers follow from byte 8, four bytes each, so eight
    // bad blocks fill bytes 8 to 39. A socket without bad blocks gets the image's content
    // unchanged, parity included.
    if (!list.empty()) {
      PutLe32(want.data(), 4, static_cast<std::uint32_t>(list.size()));
      for (std::size_t n = 0; n < list.size(); ++n) PutLe32(want.data(), 8 + 4 * n, list[n]);
      // The encoder writes 16 bytes, 14 of parity and two zeros. The zeros fall on the first two
      // bytes of the next sector, where the page must keep the image's bytes, so these are put
      // back.
      MX51::ECC_Skip_MX51_14BYTE(want.data(), want.data() + 524);
      std::copy(image.begin() + 538, image.begin() + 540, want.begin() + 538);  // only 14 parity bytes
      EXPECT_TRUE(imx51test::SectorClean(c, 524, c + 524, 14, 8));
    }
    EXPECT_EQ(Bytes(c, c + kPage), want);
  }
  // Other pages of the block and page 0 of other blocks are the image's.
  EXPECT_EQ(PageOf(9, 1).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(5, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_TRUE(B().Fails().empty());
}

TEST_F(Mx51, ListPageSignatureChecked) {
  DpsImage dps;
  dps.Entry(0, 0, 9);
  dps.Entry(1, 0, 0);
  ASSERT_TRUE(Build(dps));
  ASSERT_TRUE(B().PowerUp({{{}, {3}, {}, {70}}}));
  Bytes image = BadtPage(2, false);
  // Each wrong byte gives a report of its own, so two per socket. Reports come from DUT 2 and DUT
  // 4, the ones with bad blocks to list.
  std::copy_n("BAxx", 4, image.begin());  // two bytes differ
  const auto p = PageOf(9, 0, &image);
  std::vector<std::string> lines;
  for (const std::string& l : B().Log())
    if (l.rfind("BBT Signature", 0) == 0) lines.push_back(l);
  const std::vector<std::string> want = {"BBT Signature is not correct in SKT3", "BBT Signature is not correct in SKT3",
                                         "BBT Signature is not correct in SKT1", "BBT Signature is not correct in SKT1"};
  EXPECT_EQ(lines, want);
  ASSERT_EQ(B().Fails().size(), 4u);
  // DUT 2 is SKT3 and DUT 4 is SKT1 in the log, while the masks count DUTs from bit 0: 0x2 and
  // 0x8.
  EXPECT_EQ(B().Fails()[0], (host::FailRecord{6, 0x2, 0, 1}));
  EXPECT_EQ(B().Fails()[3], (host::FailRecord{6, 0x8, 0, 1}));
  // The page is built all the same.
  EXPECT_EQ(Le32(p.data[1], 4), 1u);
  EXPECT_EQ(Le32(p.data[1], 8), 3u);

  // A host that ends the operation: the first report ends the page.
  B().ClearLog();
  // The four earlier reports must go first, or the count below would include them. With Stop,
  // neither the second wrong byte nor DUT 4 is reported.
  B().Host().ClearFailReports();
  B().Host().SetFailPolicy(host::FailPolicy::Stop);
  PageOf(9, 0, &image);
  EXPECT_EQ(B().Fails().size(), 1u);
}

TEST_F(Mx51, NoListBlockWithoutAQualifyingEntry) {
  DpsImage dps;
  dps.Entry(0, 0, 0);  // block 0 first: no entry before it
  dps.Entry(1, 0, 6);
  ASSERT_TRUE(Build(dps));
  // Entry 1 names block 6, but the search ends at the first entry with block 0, which is entry 0
  // already, and finds nothing before it.
  EXPECT_EQ(S()->m_bbt_blk, MX51::NO_BBT_BLOCK);
  ASSERT_TRUE(B().PowerUp({{{3}, {}, {}, {}}}));
  for (std::uint32_t blk : {0u, 6u}) EXPECT_EQ(PageOf(blk, 0).mode, BadBlockMgr::DATA_MODE_COMMON) << blk;
}

TEST_F(Mx51, MarkOffsetAndMap) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::uint32_t>> keys;
    std::uint32_t mark_offset;
    std::vector<int> marked;  // map entries holding 3
  };
  // One key feeds two answers. The mark offset becomes 96 for 2, 183 for 3 and 0 for the other
  // values here. The map is indexed by the key's value itself, and in these cases gains that mark
  // only with "Special BB Mark Valid" set; entry 0 is marked in each case.
  const Case cases[] = {
      {"no keys", {}, 0, {0}},
      {"offset 2", {{"Bad Block Marker Offset", 2}}, 96, {0}},
      {"offset 2, valid", {{"Bad Block Marker Offset", 2}, {"Special BB Mark Valid", 1}}, 96, {0, 2}},
      {"offset 3", {{"Bad Block Marker Offset", 3}}, 183, {0}},
      {"offset 1 changes nothing", {{"Bad Block Marker Offset", 1}}, 0, {0}},
      {"offset 198, valid", {{"Bad Block Marker Offset", 198}, {"Special BB Mark Valid", 1}}, 0, {0, 198}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench_.reset();
    // The fixture's Build makes a fresh bench and would lose the keys, so its steps are repeated
    // here with the keys set first.
    bench_ = std::make_unique<SchemeBench>(Geometry4k());
    for (const auto& [key, value] : c.keys) B().Set(key, value);
    const DpsImage dps;
    const std::uint64_t block_bytes = std::uint64_t{64} * kPage;
    path_ = imx51test::ImageFile("mx51", {{block_bytes * (kD - 4), dps.bytes}}, block_bytes * kD);
    B().Host().SetImageFile(path_);
    ASSERT_TRUE(B().Build(kId)) << B().ErrorMessage();
    EXPECT_EQ(B().Answers().bb_mark_offset, c.mark_offset);
    ASSERT_TRUE(B().Scheme()->HasSpecialBBmark());
    const unsigned short* map = B().Scheme()->GetSpecialBBmark();
    std::vector<unsigned short> want(200, 0);
    // The last of the 200 entries holds the end code, so 198 is the highest offset that can be
    // marked.
    want[199] = 15;
    for (int i : c.marked) want[static_cast<std::size_t>(i)] = 3;
    EXPECT_EQ(std::vector<unsigned short>(map, map + 200), want);
    std::remove(path_.c_str());
  }
}

TEST_F(Mx51, RefusedSettingsAndImages) {
  struct Case {
    const char* name;
    std::function<void(SchemeBench&, DpsImage&)> set;
    SchemeGeometry geometry;
    std::uint32_t code;
    std::string msg_part;  // empty: no message
  };
  SchemeGeometry g2k = Geometry4k();
  g2k.page_size = 2048;
  g2k.spare_size = 64;
  // The offset key on a 2,048-byte device gives 553 and not 40, so the key is judged before the
  // page size. The work space has to hold 86400 bytes, five times the 17280 of a copy, and is one
  // byte short here. Block 128 is the first one past the device.
  const Case cases[] = {
      {"2,048-byte pages", [](SchemeBench&, DpsImage&) {}, g2k, 40, ""},
      {"offset key on a 2,048-byte device", [](SchemeBench& b, DpsImage&) { b.Set("Bad Block Marker Offset", 2); }, g2k,
       553, "Invalid setting for \"BB Marker Offset\""},
      {"wrong magic", [](SchemeBench&, DpsImage& d) { d.bytes[3] = 0x41; }, Geometry4k(), 40, ""},
      {"mark offset at the end code",
       [](SchemeBench& b, DpsImage&) {
         b.Set("Special BB Mark Valid", 1);
         b.Set("Bad Block Marker Offset", 199);
       },
       Geometry4k(), 553, "Bad Block Marker Offset"},
      {"work space too small", [](SchemeBench& b, DpsImage&) { b.Host().SetWorkSpaceSize(86399); }, Geometry4k(), 545,
       "86400"},
      {"entry beyond the device", [](SchemeBench&, DpsImage& d) { d.Entry(3, 1, 128); }, Geometry4k(), 553,
       "DPS entry 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench_.reset();
    bench_ = std::make_unique<SchemeBench>(c.geometry);
    DpsImage dps;
    // Runs before the image file is written and before Build, since a case may change the
    // structure's bytes as well as the host.
    c.set(B(), dps);
    const std::uint64_t block_bytes = std::uint64_t{64} * B().PageBytes();
    path_ = imx51test::ImageFile("mx51", {{block_bytes * (kD - 4), dps.bytes}}, block_bytes * kD);
    B().Host().SetImageFile(path_);
    ose::sim::debug_clear();
    EXPECT_FALSE(B().Build(kId));
    EXPECT_EQ(B().ErrorCode(), c.code);
    // Refusals with code 40 raise no message; their text goes to the debug channel and, for the
    // wrong magic, to the log too.
    if (c.msg_part.empty()) {
      EXPECT_EQ(B().ErrorMessage(), "");
    } else {
      EXPECT_NE(B().ErrorMessage().find(c.msg_part), std::string::npos) << B().ErrorMessage();
    }
    if (std::string(c.name) == "wrong magic") {
      EXPECT_TRUE(B().Logged("Wrong DPS Signature in data file"));
      EXPECT_NE(ose::sim::debug_text().find("Wrong DPS Signature.\n"), std::string::npos);
    }
    if (std::string(c.name) == "2,048-byte pages") {
      EXPECT_NE(ose::sim::debug_text().find("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"),
                std::string::npos);
    }
    std::remove(path_.c_str());
  }
}

TEST_F(Mx51, ShortImageRefused) {
  bench_ = std::make_unique<SchemeBench>(Geometry4k());
  const std::uint64_t block_bytes = std::uint64_t{64} * kPage;
  const DpsImage dps;
  // The image ends inside the structure.
  path_ = imx51test::ImageFile("mx51", {{block_bytes * (kD - 4), Bytes(dps.bytes.begin(), dps.bytes.begin() + 1000)}},
                               block_bytes * (kD - 4) + 1000);
  B().Host().SetImageFile(path_);
  EXPECT_FALSE(B().Build(kId));
  EXPECT_EQ(B().ErrorCode(), 553u);
  EXPECT_NE(B().ErrorMessage().find("1000 of the 17280 bytes"), std::string::npos) << B().ErrorMessage();
}

TEST_F(Mx51, DestructorGivesEveryBufferBack) {
  ASSERT_TRUE(Build(DpsImage()));
  // Powering up first means that buffers the scheme may take at that point are counted as well.
  ASSERT_TRUE(B().PowerUp({}));
  ose::sim::debug_clear();
  B().Destroy();
  EXPECT_EQ(ose::sim::debug_text().rfind("BBMgr_Skip_MX51: dtor\n", 0), 0u);
  EXPECT_EQ(B().Host().OutstandingBufs(), 0u) << B().Host().LeakReport();
}

}  // namespace
