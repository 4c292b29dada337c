// "MTK WCT/SE2/CS5 Style V310" (uid 232) on the scheme bench: the IM control block and its
// checks, the boot, code and file-system placement, the patched and converted pages with their
// sector BCH code, the re-marked block and the recognition of re-marked devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "bbm/filesystem/BBMgr_MTK_WCT_V310.h"
#include "filesystem_mtk/v310_check.h"
#include "filesystem_mtk/v310_image.h"
#include "support/scheme_bench.h"

namespace {

using v310::Bytes;
using v310::FF;
using v310::kMain;
using v310::kPage;
using v310::Layout;
using v310::ExpectMade;
using v310::Sectors;
constexpr long kId = 232;

bool Build(bench::SchemeBench& b, const Layout& l) {
  b.Host().SetImage(v310::Build(l));
  return b.Build(kId);
}

// A window over the IM file's block `block`.
bench::Window WindowOf(const Bytes& img, std::uint32_t block) {
  bench::Window w;
  const std::uint64_t start = block * v310::kBlock;
  w.bytes.assign(img.begin() + static_cast<std::ptrdiff_t>(start),
                 img.begin() + static_cast<std::ptrdiff_t>(start + v310::kBlock));
  w.info.beg_data_p = w.bytes.data();
  w.info.end_data_p = w.bytes.data() + w.bytes.size() - 1;
  w.info.beg_addr = static_cast<std::uint32_t>(start);
  w.info.beg_addr_hi = 0;
  w.info.beg_addr64 = start;
  w.info.beg_sector = block;
  w.info.num_sectors = 1;
  return w;
}

struct Got {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  std::vector<Bytes> pages;  // per socket; empty when the socket has none
};

Got PageOf(bench::SchemeBench& b, const Bytes& img, std::uint32_t block, std::uint32_t page) {
  bench::Window w = WindowOf(img, block);
  Got g;
  const auto pd = b.Page(block, page, w.info);
  EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
  if (!pd) return g;
  g.mode = pd->mode;
  for (int s = 0; s < 4; ++s) {
    const unsigned char* d = pd->mode == BadBlockMgr::DATA_MODE_COMMON ? pd->data[0] : pd->data[s];
    g.pages.push_back(d == nullptr ? Bytes() : Bytes(d, d + kPage));
  }
  return g;
}

Bytes ImagePage(const Bytes& img, std::uint32_t block, std::uint32_t page) {
  const auto at = img.begin() + static_cast<std::ptrdiff_t>(block * v310::kBlock + std::uint64_t{page} * kPage);
  return Bytes(at, at + kPage);
}

// Value x at page byte `at`, least significant byte first.
void PutLe(Bytes& p, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

TEST(V310, ControlBlockAcceptedAndEachFieldRefused) {
  {
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, v310::StdLayout())) << b.ErrorMessage();
    EXPECT_EQ(b.Answers().bb_style, 1);
  }
  struct Case {
    const char* name;
    void (*change)(Layout&);
    std::string message;
  };
  const std::string unsupported = "IM File is not supported", unmatch = "IM File is unmatch with device";
  const Case cases[] = {
      {"FeatureSet", [](Layout& l) { l.featureSet = 0x10000; }, unsupported},
      {"FDMVer", [](Layout& l) { l.fdm = 0x400; }, unsupported},
      {"ECCVer", [](Layout& l) { l.ecc = 2; }, unsupported},
      {"IMEXVer", [](Layout& l) { l.imex = 2; }, unsupported},
      {"pageSize", [](Layout& l) { l.pageSize = 512; }, unmatch},
      {"blockSize", [](Layout& l) { l.blockSize = 64; }, unmatch},
      {"ioWidth", [](Layout& l) { l.ioWidth = 16; }, unmatch},
      {"no boot image", [](Layout& l) { l.bootCount = 0; }, "Invalid parameter for GetImageData.\n"},
      {"no mImage entry", [](Layout& l) { l.imageCount = 0; }, "Invalid parameter for GetImageData.\n"},
      {"table offset past the device", [](Layout& l) { l.imageOff = 1024u * 64 * kPage; },
       "Invalid parameter for GetImageData.\n"},
      {"table past the image", [](Layout& l) { l.imageOff = 39 * 135168 + 63 * kPage + 2040; }, "Size unmatch.\n"},
      {"B-image not last", [](Layout& l) { l.code[3].flags = 0x80; }, "B-Image is not the last code image"},
      {"U-image without a B-image", [](Layout& l) { l.code[4].flags = 0; }, "U-Image is not the last code image"},
      {"block 0 in an image", [](Layout& l) { l.boot[0] = {0, 4}; }, "DummyBlk shouldn't be programmed!"},
      {"image past the device", [](Layout& l) { l.code[2] = {1020, 8}; }, "IM File Error.\n"},
      {"phyBlkIdx entry", [](Layout& l) { l.ctrl[5] = 1024; }, "IM File Error.\n"},
      {"region not advancing", [](Layout& l) {
         l.fs[0].regions.resize(1);
         l.fs[0].regions[0].lead = FF;
         l.fs[0].regions[0].data = 0;
         l.fs[0].count = 8;
       }, "IM File Error.\n"},
      {"entry table past its block", [](Layout& l) { l.fs[0].regions[1].entries.resize(40000, 0); }, "IM File Error.\n"},
      {"group at GroupNum", [](Layout& l) { l.fs[0].regions[0].entries[7] = 307 << 8 | 2; }, "IM File Error.\n"},
      {"map byte outside H7", [](Layout& l) { l.fs[0].regions[0].tableSize = 20; }, "IM File Error.\n"},
      {"no file-system image is no fault", [](Layout& l) { l.fs.clear(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    Layout l = v310::StdLayout();
    c.change(l);
    const bool ok = Build(b, l);
    if (c.message.empty()) {
      EXPECT_TRUE(ok) << b.ErrorMessage();
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
}

TEST(V310, ImFileErrorsNameTheValue) {
  bench::SchemeBench b;
  Layout l = v310::StdLayout();
  l.ctrl[5] = 2000;
  EXPECT_FALSE(Build(b, l));
  EXPECT_TRUE(b.Logged("IM File: phyBlkIdx[5] = 2000 is not below the 1024 device blocks\n"));
}

TEST(V310, RemarkPatternAndHostMemory) {
  {
    bench::SchemeBench b;
    b.SetString("MTK: Rmark pattern", std::string(513, 'R'));
    EXPECT_FALSE(Build(b, v310::StdLayout()));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "\"MTK: Rmark pattern\" of 513 characters passes the indicator at byte 512");
  }
  {
    bench::SchemeBench b;
    b.Host().SetImage(v310::Build(v310::StdLayout()));
    b.Host().RefuseAllocs(6, 1);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage().rfind("Malloc is not successful. (", 0), 0u) << b.ErrorMessage();
  }
}

TEST(V310, SelectionTakesTheImagesAndTheRemarkedBlock) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, v310::StdLayout()));
  std::vector<std::uint32_t> selected;
  for (std::uint32_t k = 0; k < 60; ++k)
    if (b.Host().BlockSelected(1, k)) selected.push_back(k);
  std::vector<std::uint32_t> want = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  for (std::uint32_t k = 23; k < 30; ++k) want.push_back(k);
  for (std::uint32_t k = 31; k < 38; ++k) want.push_back(k);
  EXPECT_EQ(selected, want);
}

TEST(V310, PlacementFollowsTheModel) {
  // DUT 1: blocks 0 and 2 bad (boot image 0 on 1, 3, 4); DUT 2: a code-block-remap block and a
  // code block; DUT 3: the top blocks and an FS data block; DUT 4: none.
  const bench::SocketBadBlocks bad = {{{0, 2}, {8, 14}, {1023, 1022, 302}, {}}};
  bench::SchemeBench b;
  const Layout l = v310::StdLayout();
  ASSERT_TRUE(Build(b, l));
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const v310::Model m = v310::Place(l, std::set<std::uint32_t>(bad[s].begin(), bad[s].end()));
    for (std::uint32_t k = 0; k < 40; ++k) {
      const auto t = b.Translate(k);
      ASSERT_TRUE(t.has_value());
      EXPECT_EQ((*t)[s], m.map[k] == FF ? 1023u : m.map[k]) << "logical " << k;
    }
  }
  // The stated cases.
  EXPECT_EQ(b.Translate(1)->at(0), 1u);
  EXPECT_EQ(b.Translate(2)->at(0), 3u);
  EXPECT_EQ(b.Translate(3)->at(0), 4u);
  EXPECT_EQ(b.Translate(0)->at(2), 1021u);
  EXPECT_EQ(b.Translate(0)->at(3), 1023u);
  // DUT 2: code-block-remap block 8 (position 8) takes pool position 11.
  EXPECT_EQ(b.Translate(7)->at(1), 11u);
  // Flag 0x40: the first block on the block mapped last.
  EXPECT_EQ(b.Translate(16)->at(3), 20u);
  EXPECT_EQ(b.Translate(17)->at(3), 19u);
  // The FS data block 302 of DUT 3 from group 0's pool; the other sockets keep it.
  EXPECT_EQ(b.Translate(26)->at(2), 306u);
  EXPECT_EQ(b.Translate(26)->at(0), 302u);
  EXPECT_EQ(b.Translate(23)->at(0), 311u);
}

TEST(V310, TooFewBlocksFailTheSocket) {
  struct Case {
    const char* name;
    void (*change)(Layout&);
    bench::SocketBadBlocks bad;
  };
  const Case cases[] = {
      // A code image with max bad 2 and three flagged blocks in its range.
      {"code image limit", [](Layout& l) { l.code[1].maxBad = 2; }, {{{}, {12, 13, 14}, {}, {}}}},
      {"code cursor past m_ctrlInfo", [](Layout& l) { l.ctrl.resize(25); }, {{{}, {20}, {}, {}}}},
      {"pool exhausted", [](Layout&) {}, {{{}, {300, 302, 306, 308, 310}, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    Layout l = v310::StdLayout();
    c.change(l);
    ASSERT_TRUE(Build(b, l)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Not enough blocks on SKT 3 \n"));
    // Only DUT 2 fails (a later step of the socket may fail it again).
    ASSERT_FALSE(b.Fails().empty());
    for (const host::FailRecord& f : b.Fails()) EXPECT_EQ(f, (host::FailRecord{6, 2, 0, 1}));
    EXPECT_FALSE(b.StopAsked());
  }
  {
    // Boot image 1 runs past the 5 positions on DUT 2 (its position 3 is bad); then the code
    // images find no positions on any socket.
    bench::SchemeBench b;
    Layout l = v310::StdLayout();
    l.ctrl.resize(5);
    ASSERT_TRUE(Build(b, l));
    ASSERT_TRUE(b.PowerUp({{{}, {3}, {}, {}}}));
    std::vector<int> per_dut(4, 0);
    for (const host::FailRecord& f : b.Fails())
      for (int s = 0; s < 4; ++s) per_dut[s] += (f.mask >> s) & 1;
    EXPECT_EQ(per_dut, (std::vector<int>{1, 2, 1, 1}));
  }
  // The host's 0 ends the power-up.
  bench::SchemeBench b;
  Layout l = v310::StdLayout();
  l.code[1].maxBad = 2;
  ASSERT_TRUE(Build(b, l));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{}, {12, 13, 14}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
}

TEST(V310, InvalidCodeBlockRemapArea) {
  bench::SchemeBench b;
  Layout l = v310::StdLayout();
  l.normalCBR = 0;
  ASSERT_TRUE(Build(b, l));
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorMessage(), "Invalid mImage[0] blocks");
}

class V310Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    img = v310::Build(l);
    b.Host().SetImage(img);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  }
  Layout l = v310::StdLayout();
  // DUT 3: FS data block 302 (region 0, data block 2, group 0) replaced from the pool.
  bench::SocketBadBlocks bad = {{{}, {}, {302}, {}}};
  Bytes img;
  bench::SchemeBench b;
};

TEST_F(V310Pages, PatchedBootAndCodePages) {
  auto v = [](std::uint32_t x) { return x; };
  struct Case {
    const char* name;
    std::uint32_t block, page;
    std::vector<std::pair<std::size_t, std::uint32_t>> values;
  };
  const Case cases[] = {
      // Boot image 1: first page 192, limit page 448.
      {"BRLYT", 1, 1, {{12, v(192)}, {16, v(448)}, {28, v(192)}, {32, v(448)}}},
      {"CBR", 6, 0, {{64, 7}}},
      // Code area positions 6, 7, 12; code image 1 pages 832-1215, image 2 1216-1343 (3 the
      // U-image and 4 the B-image are left out).
      {"list", 6, 2, {{20, 6}, {24, 7}, {28, 12}, {52, 832}, {56, 1215}, {68, 1216}, {72, 1343}}},
      // Positions of logical blocks 13, 14, 15 and 16 (flag 0x40: 16 holds position 20).
      {"mapping table", 12, 0, {{0, 14}, {4, 15}, {8, 16}, {12, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Got g = PageOf(b, img, c.block, c.page);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    Bytes want = ImagePage(img, c.block, c.page);
    for (const auto& [at, x] : c.values) PutLe(want, at, x);
    for (int s = 0; s < 4; ++s) ExpectMade(g.pages[s], want);
  }
}

TEST_F(V310Pages, SpacePage) {
  const Got g = PageOf(b, img, 6, 3);
  Bytes want = ImagePage(img, 6, 3);
  // U-image 3: blocks 21-22, B-image 4: 23-24; image 1: 13, 16, 13 + 6 - 1; image 2: 19, 20, 20.
  const std::vector<std::pair<int, std::uint32_t>> words = {{32, 21}, {33, 22}, {34, 23}, {35, 24}, {2, 13},
                                                            {3, 16},  {4, 18},  {5, 19},  {6, 20},  {7, 20}};
  for (const auto& [w, x] : words) PutLe(want, 4 * w, x);
  std::uint32_t sum = 0;
  for (int w = 0; w < 67; ++w) sum += v310::Get32(want, 4 * w);
  PutLe(want, 268, sum);
  for (int s = 0; s < 4; ++s) ExpectMade(g.pages[s], want);
}

TEST(V310, SpacePageOfZeroWordsWithOnlyTheRemapArea) {
  // Only code image 0, no U- or B-image; the image's space page all zero words.
  Layout l = v310::StdLayout();
  l.code.resize(1);
  Bytes img = v310::Build(l);
  std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(6 * v310::kBlock + 3 * kPage), 272, 0);
  bench::SchemeBench b;
  b.Host().SetImage(img);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  const Got g = PageOf(b, img, 6, 3);
  const Bytes sect = g.pages[0];
  // Main bytes 128-143 and 268-271 lie in sector 0.
  EXPECT_EQ(Bytes(sect.begin() + 128, sect.begin() + 144), Bytes(16, 0xFF));
  EXPECT_EQ(Bytes(sect.begin() + 268, sect.begin() + 272), (Bytes{0xFC, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(sect.begin(), sect.begin() + 128), Bytes(128, 0));
}

TEST_F(V310Pages, FileSystemMapPagesOnTheReplacingSocketOnly) {
  for (std::uint32_t page : {0u, 1u}) {
    SCOPED_TRACE(page);
    const Got g = PageOf(b, img, 23, page);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    Bytes want = ImagePage(img, 23, page);
    // Data block 2 took entry 6: 6 / 2 = 3 at map byte 4; group 0's value 4 at byte 3000 - 16.
    if (page == 0) v310::Put16(want, 4, 3);
    if (page == 1) v310::Put16(want, 3000 - 16 - kMain, 4);
    ExpectMade(g.pages[2], want);
    for (int s : {0, 1, 3}) EXPECT_EQ(g.pages[s], Sectors(ImagePage(img, 23, page))) << s;
  }
  // Page 2 lies beyond the 3,000-byte table; region 1's map block has no replacement.
  EXPECT_EQ(PageOf(b, img, 23, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(PageOf(b, img, 31, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST_F(V310Pages, UnmadePagesAreOnlyConverted) {
  const std::pair<std::uint32_t, std::uint32_t> pages[] = {{1, 0}, {1, 2}, {6, 1}, {6, 4}, {12, 1}, {13, 0}, {24, 5}};
  for (const auto& [block, page] : pages) {
    const Got g = PageOf(b, img, block, page);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_COMMON) << block << "/" << page;
    EXPECT_EQ(g.pages[0], Sectors(ImagePage(img, block, page))) << block << "/" << page;
  }
}

TEST(V310, MappingTablePagesFromPage1WithFlag0x20) {
  Layout l = v310::StdLayout();
  l.code[1].flags = 0x01 | 0x20;
  const Bytes img = v310::Build(l);
  bench::SchemeBench b;
  b.Host().SetImage(img);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(PageOf(b, img, 12, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
  const Got g = PageOf(b, img, 12, 1);
  EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  Bytes want = ImagePage(img, 12, 1);
  for (std::uint32_t e = 0; e < 4; ++e) PutLe(want, 4 * e, e < 3 ? 14 + e : 20);
  ExpectMade(g.pages[0], want);
  EXPECT_EQ(PageOf(b, img, 12, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(V310, RemarkedBlockPages) {
  struct Case {
    const char* name;
    std::string text;  // empty: the default
    long bi;           // -1: the default
    Bytes head;
    std::uint8_t lo, hi;
  };
  const Case cases[] = {
      {"default", "", -1, Bytes{'R', 'E', 'M', 'A', 'R', 'K', 'E', 'D', ' ', 'B', 'L', 'O', 'C', 'K'}, 0x34, 0x12},
      {"job's text and value", "XY1", 0xA55A, Bytes{'X', 'Y', '1'}, 0x5A, 0xA5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    if (!c.text.empty()) b.SetString("MTK: Rmark pattern", c.text);
    if (c.bi >= 0) b.Set("MTK: Rmark pattern BI", static_cast<std::uint32_t>(c.bi));
    const Bytes img = v310::Build(v310::StdLayout());
    b.Host().SetImage(img);
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({}));
    Bytes want(kPage, 0xFF);
    std::copy(c.head.begin(), c.head.end(), want.begin());
    want[512] = c.lo;
    want[513] = c.hi;
    const Got g = PageOf(b, img, 0, 0);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(g.pages[0], want);
    EXPECT_EQ(PageOf(b, img, 0, 5).pages[0], Bytes(kPage, 0xFF));
    // The second mark check expects the re-mark value.
    std::vector<unsigned short> data(kPage, 0xFFFF), mask(kPage, 0);
    int page = -1;
    ASSERT_TRUE(b.Run([&] { b.Scheme()->BB_MarkQueryPage(1, 7, page, data.data(), mask.data()); }));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(data[512], c.lo);
    EXPECT_EQ(data[513], c.hi);
  }
}

// The indicator of page 0 per socket and block: fresh 0xFFFF, re-marked (the block at `top`),
// or a marked bad block (0x0000).
struct Device {
  bool remarked = false;
  std::uint32_t top = 1023;
  std::set<std::uint32_t> bad;
  std::uint16_t Indicator(std::uint32_t block) const {
    if (bad.count(block)) return 0x0000;
    if (remarked && block == top) return 0x1234;
    return 0xFFFF;
  }
};

std::optional<std::vector<std::uint8_t>> Scan(bench::SchemeBench& b, const std::array<Device, 4>& dev) {
  return b.PageCheckScan([&](int block, int page, const std::uint16_t* expected, const std::uint16_t* masks,
                             std::uint16_t* results) {
    EXPECT_EQ(page, 0);
    for (int k : {512, 513}) {
      for (int s = 0; s < 4; ++s) {
        const std::uint16_t ind = dev[s].Indicator(static_cast<std::uint32_t>(block));
        const std::uint16_t byte = k == 512 ? ind & 0xFF : ind >> 8;
        if (((byte ^ expected[k]) & ~masks[k] & 0xFF) != 0) results[k] = static_cast<std::uint16_t>(results[k] | (1 << s));
      }
    }
  });
}

TEST(V310, PageCheckProtocol) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, v310::StdLayout()));
  EXPECT_EQ(b.Scheme()->BB_QueryStyle(), 1);
  EXPECT_EQ(b.Scheme()->BB_MarkGetNumPages(5), 2);
  for (int j : {0, 1}) {
    std::vector<unsigned short> data(kPage, 0x5555), mask(kPage, 0x5555);
    int page = -1;
    ASSERT_TRUE(b.Run([&] { b.Scheme()->BB_MarkQueryPage(j, 3, page, data.data(), mask.data()); }));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(data[512], j == 0 ? 0xFF : 0x34);
    EXPECT_EQ(data[513], j == 0 ? 0xFF : 0x12);
    EXPECT_EQ(mask[512], 0xFF00);
    EXPECT_EQ(mask[513], 0xFF00);
    EXPECT_EQ(data[511], 0x5555);
    EXPECT_EQ(data[514], 0x5555);
  }
  std::vector<unsigned short> res(kPage, 0);
  EXPECT_FALSE(b.Run([&] { b.Scheme()->BB_MarkAnalyzePageResult(0, 1024, res.data()); }));
  EXPECT_EQ(b.ErrorMessage(), "Parament Error");
  // Both indicator bytes must differ: 0x03 & 0x06 = 0x02.
  res[512] = 0x03;
  res[513] = 0x06;
  int v = 0;
  ASSERT_TRUE(b.Run([&] { v = b.Scheme()->BB_MarkAnalyzePageResult(0, 9, res.data()); }));
  EXPECT_EQ(v, 0x02);
}

TEST(V310, PageCheckOnA16BitBus) {
  bench::SchemeGeometry g;
  g.data_width = 16;
  g.page_size = 1024;
  g.spare_size = 32;
  bench::SchemeBench b(g);
  BadBlockMgr::BBSchemeQuery q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kId, &q));
  BadBlockMgr* s = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &b.Params(), &s));
  for (int j : {0, 1}) {
    std::vector<unsigned short> data(1056, 0x5555), mask(1056, 0x5555);
    int page = -1;
    s->BB_MarkQueryPage(j, 3, page, data.data(), mask.data());
    EXPECT_EQ(page, 0);
    EXPECT_EQ(data[256], j == 0 ? 0xFFFF : 0x1234);
    EXPECT_EQ(mask[256], 0);
    EXPECT_EQ(data[255], 0x5555);
    EXPECT_EQ(data[257], 0x5555);
  }
  s->DeleteObj();
}

TEST(V310, BadBlockInfoForFreshRemarkedAndMixedSockets) {
  {
    // Fresh devices: no information; nothing failed.
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, v310::StdLayout()));
    EXPECT_FALSE(Scan(b, {}).has_value());
    EXPECT_TRUE(b.Fails().empty());
  }
  {
    // Re-marked devices: the marked blocks are bad, the re-marked block good; DUT 2's
    // re-marked block lies below its bad top blocks.
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, v310::StdLayout()));
    std::array<Device, 4> dev;
    for (Device& d : dev) d.remarked = true;
    dev[0].bad = {5, 300};
    dev[1].bad = {1023, 1022};
    dev[1].top = 1021;
    dev[3].bad = {17};
    const auto map = Scan(b, dev);
    ASSERT_TRUE(map.has_value());
    std::vector<std::uint8_t> want(1024, 0);
    want[5] = 1;
    want[300] = 1;
    want[1023] = 2;
    want[1022] = 2;
    want[17] = 8;
    EXPECT_EQ(*map, want);
    EXPECT_TRUE(b.Fails().empty());
  }
  {
    // Mixed: the re-marked sockets fail with operation 3.
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, v310::StdLayout()));
    std::array<Device, 4> dev;
    dev[1].remarked = true;
    dev[3].remarked = true;
    EXPECT_FALSE(Scan(b, dev).has_value());
    EXPECT_TRUE(b.Logged("BYTE 10 will to disable re-program ones\n"));
    ASSERT_EQ(b.Fails().size(), 1u);
    EXPECT_EQ(b.Fails()[0], (host::FailRecord{3, 10, 0, 1}));
  }
  {
    // A socket whose every block differs from both values.
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, v310::StdLayout()));
    b.SetActiveDuts(1);
    std::array<Device, 4> dev;
    for (std::uint32_t k = 0; k < 1024; ++k) dev[0].bad.insert(k);
    EXPECT_FALSE(Scan(b, dev).has_value());
    EXPECT_TRUE(b.Logged("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 4\n"));
  }
}

TEST(V310, SectorCodeKnownAnswers) {
  // A sector of 528 bytes 0xFF, and one of 512 zero bytes with 16 spare bytes 0xFF.
  Bytes ff(528, 0xFF);
  mtk_v310_bch::make_ecc_512_4bit_v31(ff.data());
  EXPECT_EQ(Bytes(ff.begin() + 520, ff.end()), (Bytes{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}));
  Bytes zero(512, 0);
  zero.resize(528, 0xFF);
  mtk_v310_bch::make_ecc_512_4bit_v31(zero.data());
  EXPECT_EQ(Bytes(zero.begin() + 520, zero.end()), (Bytes{0x95, 0xEF, 0x01, 0xAA, 0xF6, 0xD3, 0xF8, 0xFF}));
}

}  // namespace

namespace {

TEST(V310, SingleBootImageKeepsByte12) {
  Layout l = v310::StdLayout();
  l.boot.resize(1);
  const Bytes img = v310::Build(l);
  bench::SchemeBench b;
  b.Host().SetImage(img);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({}));
  // Boot image 0 ends with limit page 192 (three blocks from block 1, position after 2).
  Bytes want = ImagePage(img, 1, 1);
  PutLe(want, 16, 192);
  const Got g = PageOf(b, img, 1, 1);
  for (int s = 0; s < 4; ++s) ExpectMade(g.pages[s], want);
}

TEST(V310, SecondRegionMapAreaFromItsOwnStart) {
  // DUT 4: data block 3 of region 1 (block 403, group 1) takes entry 7 (block 407): 7 / 2 = 3
  // at map byte 6, group 1's value 4 at byte 3000 - 16 + 2, in region 1's map block 31.
  const Layout l = v310::StdLayout();
  const Bytes img = v310::Build(l);
  bench::SchemeBench b;
  b.Host().SetImage(img);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {403}}}));
  EXPECT_EQ(b.Translate(35)->at(3), 407u);
  EXPECT_EQ(b.Translate(31)->at(3), 411u);
  Bytes p0 = ImagePage(img, 31, 0), p1 = ImagePage(img, 31, 1);
  v310::Put16(p0, 6, 3);
  v310::Put16(p1, 3000 - 16 + 2 - kMain, 4);
  const Got g0 = PageOf(b, img, 31, 0), g1 = PageOf(b, img, 31, 1);
  ExpectMade(g0.pages[3], p0);
  ExpectMade(g1.pages[3], p1);
  EXPECT_EQ(g0.pages[0], Sectors(ImagePage(img, 31, 0)));
  EXPECT_EQ(PageOf(b, img, 23, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(V310, NewDevicesForgetTheLastScansReplacements) {
  const Layout l = v310::StdLayout();
  const Bytes img = v310::Build(l);
  bench::SchemeBench b;
  b.Host().SetImage(img);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{302}, {}, {}, {}}}));
  EXPECT_EQ(PageOf(b, img, 23, 0).mode, BadBlockMgr::DATA_MODE_PER_DUT);
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(PageOf(b, img, 23, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(b.Translate(26)->at(0), 302u);
}

}  // namespace

namespace {

// The standard layout with region 0's mapping table 100 bytes above one block's main area: its
// map area is blocks 23-24, its data blocks 25-30; region 1 follows at 31 (map 32, data 33-38).
constexpr std::uint32_t kBlockMain = kMain * v310::kPages;
constexpr std::uint32_t kTwoBlockTable = kBlockMain + 100;

Layout TwoBlockMapLayout() {
  Layout l = v310::StdLayout();
  l.fs[0].regions[0].tableSize = kTwoBlockTable;
  return l;
}

TEST(V310TwoBlockMapArea, SelectionAndPlacement) {
  const Layout l = TwoBlockMapLayout();
  ASSERT_EQ(l.fs[0].regions[0].MapBlocks(), 2u);
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, l)) << b.ErrorMessage();
  std::vector<std::uint32_t> selected;
  for (std::uint32_t k = 22; k < 40; ++k)
    if (b.Host().BlockSelected(1, k)) selected.push_back(k);
  std::vector<std::uint32_t> want;
  for (std::uint32_t k = 23; k < 31; ++k) want.push_back(k);
  for (std::uint32_t k = 32; k < 39; ++k) want.push_back(k);
  EXPECT_EQ(selected, want);

  // DUT 1: none; DUT 2: data block 2 (302, group 0) and data block 1 of region 1 (401, group 1);
  // DUT 3: the top group-0 entry 311; DUT 4: 310 and 306.
  const bench::SocketBadBlocks bad = {{{}, {302, 401}, {311}, {310, 306}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const v310::Model m = v310::Place(l, std::set<std::uint32_t>(bad[s].begin(), bad[s].end()));
    for (std::uint32_t k = 22; k < 40; ++k) {
      const auto t = b.Translate(k);
      ASSERT_TRUE(t.has_value());
      EXPECT_EQ((*t)[s], m.map[k] == FF ? 1023u : m.map[k]) << "logical " << k;
    }
  }
  // The stated cases: map-area blocks on the two highest good group-0 entries, data block j at
  // 25 + j, region 1 from block 31.
  const std::array<std::uint32_t, 4> map0 = {311, 311, 310, 311}, map1 = {310, 310, 308, 308};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(b.Translate(23)->at(s), map0[s]) << s;
    EXPECT_EQ(b.Translate(24)->at(s), map1[s]) << s;
  }
  EXPECT_EQ(b.Translate(25)->at(0), 300u);
  EXPECT_EQ(b.Translate(30)->at(0), 305u);
  EXPECT_EQ(b.Translate(27)->at(1), 306u);  // 302 replaced from group 0's pool
  EXPECT_EQ(b.Translate(32)->at(0), 411u);
  EXPECT_EQ(b.Translate(33)->at(0), 400u);
  EXPECT_EQ(b.Translate(34)->at(1), 407u);  // 401 replaced from group 1's pool
  EXPECT_EQ(b.Translate(31)->at(0), 1023u);  // region 1's leading block is not placed
}

TEST(V310TwoBlockMapArea, MapPagesInBothBlocksOnTheReplacingSocket) {
  const Layout l = TwoBlockMapLayout();
  const Bytes img = v310::Build(l);
  bench::SchemeBench b;
  b.Host().SetImage(img);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // DUT 3: data block 2 (302) takes entry 6: 6 / 2 = 3 at map byte 4 (block 23, page 0), and
  // group 0's value 4 at map byte H7 - 16 = block main + 84 (block 24, page 0, byte 84).
  ASSERT_TRUE(b.PowerUp({{{}, {}, {302}, {}}})) << b.ErrorMessage();
  const auto* v = static_cast<BBMgr_MTK_WCT_V310*>(b.Scheme());
  EXPECT_EQ(v->m_validBytes[2][23], kBlockMain);
  EXPECT_EQ(v->m_validBytes[2][24], 100u);
  for (int s : {0, 1, 3}) {
    EXPECT_EQ(v->m_validBytes[s][23], 0u) << s;
    EXPECT_EQ(v->m_validBytes[s][24], 0u) << s;
  }
  struct Case {
    std::uint32_t block, page;
    std::size_t at;  // the 16-bit value written, or none
    std::uint32_t value;
  };
  const std::size_t none = ~std::size_t{0};
  const Case made[] = {{23, 0, 4, 3}, {23, 1, none, 0}, {23, 63, none, 0}, {24, 0, 84, 4}};
  for (const Case& c : made) {
    SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.page));
    const Got g = PageOf(b, img, c.block, c.page);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    Bytes want = ImagePage(img, c.block, c.page);
    if (c.at != none) v310::Put16(want, c.at, c.value);
    ExpectMade(g.pages[2], want);
    for (int s : {0, 1, 3}) EXPECT_EQ(g.pages[s], Sectors(ImagePage(img, c.block, c.page))) << s;
  }
  // Past the table's 100 bytes in block 24, and the data blocks: the image's pages.
  for (const auto& [block, page] : {std::pair<std::uint32_t, std::uint32_t>{24, 1}, {24, 63}, {25, 0}}) {
    const Got g = PageOf(b, img, block, page);
    EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_COMMON) << block << "/" << page;
    EXPECT_EQ(g.pages[0], Sectors(ImagePage(img, block, page))) << block << "/" << page;
  }
  EXPECT_EQ(b.Translate(27)->at(2), 306u);
  EXPECT_EQ(b.Translate(27)->at(0), 302u);
}

TEST(V310TwoBlockMapArea, TooFewGroup0EntriesForTheMapArea) {
  {
    // DUT 2 without 310 and 311: only 308 lies above group 0's cursor (entry 6) for two blocks.
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, TwoBlockMapLayout())) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{}, {310, 311}, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("Not enough blocks on SKT 3 \n"));
    ASSERT_EQ(b.Fails().size(), 1u);
    EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 2, 0, 1}));
    EXPECT_EQ(b.Translate(23)->at(1), 308u);
  }
  // The standard layout's one-block map area still finds a block there.
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, v310::StdLayout()));
  ASSERT_TRUE(b.PowerUp({{{}, {310, 311}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(23)->at(1), 308u);
}

TEST(V310TwoBlockMapArea, MapAreaRefusals) {
  struct Case {
    const char* name;
    void (*change)(Layout&);
    std::string line;
  };
  const Case cases[] = {
      {"map area past the FS image",
       [](Layout& l) {
         l.fs[0].count = 16;
         l.fs[0].regions[0].tableSize = 9 * kBlockMain + 1;
       },
       "FS region 0 at block 22: H0 = 1, 10 map-area blocks and DataBlknum = 6 run past its disk's end at block 38\n"},
      {"no mapping table",
       [](Layout& l) {
         l.fs[0].count = 16;
         l.fs[0].regions[0].tableSize = 0;
       },
       "FS region 0 at block 22: mapping_table_size = 0 gives no map area\n"},
      // Pool entries among the data entries would give data blocks' own blocks to others.
      {"pool among the data entries", [](Layout& l) { l.fs[0].regions[0].poolStart = 5; },
       "FS region 0 at block 22: RvdBlkStartAddr = 5 lies among the DataBlknum = 6 data entries\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    Layout l = TwoBlockMapLayout();
    c.change(l);
    EXPECT_FALSE(Build(b, l));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "IM File Error.\n");
    EXPECT_TRUE(b.Logged(c.line));
  }
}

}  // namespace
