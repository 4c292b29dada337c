// The UBI partition image schemes on the scheme bench: "UBIFS Multiple Partition Style" (282),
// "H4XX UBIFS Style" (260), "HUMAX UBI Style" (250) and "HUMAX IP8855E Ubi Style" (253):
// header, program selection, block maps with padding, template pages and the boot page.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "bbm/filesystem/UbiImageScheme.h"
#include "filesystem_ubi/ubi_ref.h"
#include "support/scheme_bench.h"

namespace {

using host::HostCall;
using ubiref::Bytes;
using ubiref::kNone;
using ubiref::Part;

constexpr long kUbifs = 282, kH4xx = 260, kHumax = 250, kIp8855e = 253;

bench::SchemeGeometry Geo(std::uint32_t img_blocks = 64, std::uint8_t width = 8) {
  bench::SchemeGeometry g;
  g.img_blocks = img_blocks;
  g.data_width = width;
  if (width == 16) {
    g.page_size = 1024;
    g.spare_size = 32;
  }
  return g;
}

// An image for the bench: block 0 erased but for the header and distinct template pages at
// (i + 1) x step, every data block of a partition filled with a pattern that is not erased,
// everything else erased.
Bytes MakeImage(const bench::SchemeBench& b, const std::vector<Part>& parts, std::uint32_t count,
                std::uint32_t step = 0, bool x16 = false) {
  const std::uint32_t page = b.PageBytes();
  if (step == 0) step = page;
  Bytes img(static_cast<std::size_t>(b.Geometry().img_blocks * b.BlockBytes()), 0xFF);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::uint32_t k = 0; k < page; ++k) img[(i + 1) * step + k] = static_cast<std::uint8_t>(0x40 + i + k % 61);
    for (std::uint32_t l = parts[i].lstart + 1; l <= parts[i].lstart + parts[i].lsize; ++l) {
      const std::size_t at = static_cast<std::size_t>(l * b.BlockBytes());
      if (at + b.BlockBytes() > img.size()) continue;
      for (std::size_t k = 0; k < b.BlockBytes(); ++k) img[at + k] = static_cast<std::uint8_t>((l * 7 + k / page + k) % 251);
    }
  }
  ubiref::WriteHeader(img, parts, count, x16);
  return img;
}

// A window of one image block, as the host hands it for programming.
bench::Window WindowOf(const bench::SchemeBench& b, const Bytes& img, std::uint32_t block) {
  bench::Window w = b.MakeWindow(block, 1);
  const std::size_t at = static_cast<std::size_t>(block * b.BlockBytes());
  std::copy(img.begin() + static_cast<std::ptrdiff_t>(at), img.begin() + static_cast<std::ptrdiff_t>(at + b.BlockBytes()),
            w.bytes.begin());
  return w;
}

// What socket s gets for a page: its bytes, or empty for no data.
Bytes Got(const bench::SchemeBench& b, const bench::PageData& pd, int s) {
  const unsigned char* p = pd.mode == BadBlockMgr::DATA_MODE_COMMON ? pd.data[0] : pd.data[s];
  return p == nullptr ? Bytes() : Bytes(p, p + b.PageBytes());
}

Bytes PageOf(const bench::SchemeBench& b, const Bytes& img, std::uint64_t offset) {
  return Bytes(img.begin() + static_cast<std::ptrdiff_t>(offset),
               img.begin() + static_cast<std::ptrdiff_t>(offset + b.PageBytes()));
}

struct Fixture {
  explicit Fixture(const bench::SchemeGeometry& g = Geo()) : b(g) {}
  bool Build(long id, const std::vector<Part>& parts, std::uint32_t count, std::uint32_t step = 0, bool x16 = false) {
    img = MakeImage(b, parts, count, step, x16);
    b.Host().SetImage(img);
    return b.Build(id);
  }
  UbiImageScheme* Ubi() { return static_cast<UbiImageScheme*>(b.Scheme()); }
  // The page from a window over the image block; the window lives as long as the fixture,
  // since image pages are handed out as pointers into it.
  std::optional<bench::PageData> Page(std::uint32_t block, std::uint32_t page) {
    windows.push_back(WindowOf(b, img, block));
    return b.Page(block, page, windows.back().info);
  }
  // Expected translation of every logical block from the reference assignment.
  std::vector<bench::PhysBlocks> Expected(const std::vector<Part>& parts, const bench::SocketBadBlocks& bad) {
    std::vector<bench::PhysBlocks> want(b.Geometry().img_blocks, {kNone, kNone, kNone, kNone});
    for (int s = 0; s < 4; ++s) {
      std::uint32_t pad = 1;
      for (const Part& p : parts) pad += p.lsize;
      for (const Part& p : parts) {
        const auto a = ubiref::Assign(p, bad[s]);
        for (std::uint32_t k = 0; k < a.size(); ++k) {
          const std::uint32_t l = k < p.lsize ? p.lstart + 1 + k : pad + (k - p.lsize);
          if (l < want.size()) want[l][s] = a[k];
        }
        if (p.flag == 1) pad += p.psize - p.lsize;
      }
    }
    return want;
  }
  void ExpectMaps(const std::vector<Part>& parts, const bench::SocketBadBlocks& bad) {
    const auto want = Expected(parts, bad);
    for (std::uint32_t l = 0; l < want.size(); ++l) EXPECT_EQ(b.Translate(l), want[l]) << "logical " << l;
  }
  bench::SchemeBench b;
  Bytes img;
  std::list<bench::Window> windows;
};

// Partitions: two UBI partitions around a plain one.
const std::vector<Part> kParts = {{0, 3, 10, 6, 1}, {3, 2, 20, 4, 0}, {5, 2, 30, 5, 1}};

TEST(UbiImage, HeaderSelectionAndMapsWithPadding) {
  for (long id : {kUbifs, kH4xx, kHumax}) {
    SCOPED_TRACE(id);
    Fixture f;
    ASSERT_TRUE(f.Build(id, kParts, 3)) << f.b.ErrorMessage();
    UbiImageScheme* u = f.Ubi();
    EXPECT_EQ(u->m_num_partitions, 3u);
    EXPECT_EQ(u->m_tot_real_img_blks, 8u);
    EXPECT_EQ(u->m_tot_img_blks, 14u);
    EXPECT_EQ(u->m_Blank_info[0].start, 8u);
    EXPECT_EQ(u->m_Blank_info[0].end, 11u);
    EXPECT_EQ(u->m_Blank_info[1].end, 0u);
    EXPECT_EQ(u->m_Blank_info[2].start, 11u);
    EXPECT_EQ(u->m_Blank_info[2].end, 14u);
    EXPECT_EQ(f.b.Answers().prog_blocks, 64u);
    // Header out; UBI data and padding in; the plain partition's blocks untouched; tail out.
    std::vector<HostCall> want = {{"BlockSelectSet", {1, 0, 0}}, {"BlockSelectApply", {}}};
    auto on = [&](std::uint32_t from, std::uint32_t to) {
      for (std::uint32_t x = from; x <= to; ++x) want.push_back({"BlockSelectSet", {1, x, 1}});
      want.push_back({"BlockSelectApply", {}});
    };
    on(1, 3), on(8, 10), on(6, 7), on(11, 13);
    for (std::uint32_t x = 14; x < 64; ++x) want.push_back({"BlockSelectSet", {1, x, 0}});
    want.push_back({"BlockSelectApply", {}});
    EXPECT_EQ(f.b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}), want);

    // DUT 2: one bad block in the first UBI partition; DUT 3: one in the plain partition and
    // one outside; DUT 4: two at the start of the second UBI partition.
    const bench::SocketBadBlocks bad = {{{}, {11}, {21, 500}, {30, 31}}};
    ASSERT_TRUE(f.b.PowerUp(bad)) << f.b.ErrorMessage();
    EXPECT_TRUE(f.b.Fails().empty());
    f.ExpectMaps(kParts, bad);
    // k bad blocks: the last k padding blocks get none, every good block is used once.
    EXPECT_EQ(f.b.Translate(10), (bench::PhysBlocks{15, kNone, 15, 15}));
    EXPECT_EQ(f.b.Translate(13), (bench::PhysBlocks{34, 34, 34, kNone}));
    EXPECT_EQ(f.b.Translate(12), (bench::PhysBlocks{33, 33, 33, kNone}));
    std::set<std::uint32_t> used;
    for (std::uint32_t l : {1u, 2u, 3u, 8u, 9u, 10u}) used.insert((*f.b.Translate(l))[1]);
    EXPECT_EQ(used, (std::set<std::uint32_t>{10, 12, 13, 14, 15, kNone}));
    // Plain partition: mapped, no padding.
    EXPECT_EQ(f.b.Translate(5), (bench::PhysBlocks{21, 21, 22, 21}));
  }
}

TEST(UbiImage, Ubifs282PageData) {
  Fixture f;
  ASSERT_TRUE(f.Build(kUbifs, kParts, 3)) << f.b.ErrorMessage();
  ASSERT_TRUE(f.b.PowerUp({{{}, {11}, {}, {}}})) << f.b.ErrorMessage();
  const Bytes t0 = PageOf(f.b, f.img, f.b.PageBytes()), t2 = PageOf(f.b, f.img, 3 * f.b.PageBytes());
  // Padding page 0: the partition's template from page i + 1 of block 0, per socket.
  auto pd = f.Page(9, 0);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Got(f.b, *pd, s), t0) << s;
  pd = f.Page(10, 0);  // the socket with a bad block has no block for it
  EXPECT_EQ(Got(f.b, *pd, 0), t0);
  EXPECT_EQ(Got(f.b, *pd, 1), Bytes());
  EXPECT_EQ(Got(f.b, *f.Page(12, 0), 3), t2);
  // Other padding pages stay erased; data pages come from the image.
  pd = f.Page(9, 1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Got(f.b, *pd, s), Bytes());
  for (std::uint32_t l : {2u, 4u, 7u}) {
    pd = f.Page(l, 5);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Got(f.b, *pd, 2), PageOf(f.b, f.img, l * f.b.BlockBytes() + 5 * f.b.PageBytes())) << l;
  }
}

TEST(UbiImage, NoPaddingWhenLSizeEqualsPSize) {
  Fixture f;
  const std::vector<Part> parts = {{0, 3, 10, 3, 1}, {3, 2, 13, 2, 1}};
  ASSERT_TRUE(f.Build(kUbifs, parts, 2)) << f.b.ErrorMessage();
  EXPECT_EQ(f.Ubi()->m_tot_img_blks, 6u);
  EXPECT_EQ(f.Ubi()->m_tot_real_img_blks, 6u);
  EXPECT_FALSE(f.b.Host().BlockSelected(1, 6));
  ASSERT_TRUE(f.b.PowerUp({})) << f.b.ErrorMessage();
  f.ExpectMaps(parts, {});
}

TEST(UbiImage, TooManyBadBlocksFailTheSocket) {
  Fixture f;
  ASSERT_TRUE(f.Build(kH4xx, kParts, 3)) << f.b.ErrorMessage();
  // DUT 3: four bad blocks where the second UBI partition has room for three.
  const bench::SocketBadBlocks bad = {{{}, {}, {30, 31, 32, 33}, {}}};
  ASSERT_TRUE(f.b.PowerUp(bad)) << f.b.ErrorMessage();
  EXPECT_TRUE(f.b.Logged("Not enough blocks in partition 2 on SKT 2 \n"));
  ASSERT_EQ(f.b.Fails().size(), 1u);
  EXPECT_EQ(f.b.Fails()[0], (host::FailRecord{6, 0x4, 0, 1}));
  // The socket's data stay inside the partition; its padding gets no block.
  EXPECT_EQ(f.b.Translate(6), (bench::PhysBlocks{30, 30, 34, 30}));
  EXPECT_EQ(f.b.Translate(7), (bench::PhysBlocks{31, 31, kNone, 31}));
  for (std::uint32_t l = 11; l < 14; ++l) EXPECT_EQ((*f.b.Translate(l))[2], kNone) << l;
  EXPECT_EQ(f.b.Translate(1), (bench::PhysBlocks{10, 10, 10, 10}));

  // A host that ends the operation on the failure ends the power-up.
  f.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(f.b.PowerUp(bad));
  EXPECT_EQ(f.b.ErrorCode(), 553u);
}

TEST(UbiImage, Ubifs282PaddingContinuesInBlock0) {
  // Ten image blocks; eight padding blocks from block 3 reach block 10: block 0 takes the last.
  Fixture f(Geo(10));
  const std::vector<Part> parts = {{0, 2, 1014, 10, 1}};
  ASSERT_TRUE(f.Build(kUbifs, parts, 1)) << f.b.ErrorMessage();
  EXPECT_EQ(f.Ubi()->m_pad_in_block0, 1);
  EXPECT_EQ(f.Ubi()->m_Blank_info[0].end, 10u);
  EXPECT_TRUE(f.b.Host().BlockSelected(1, 0));
  ASSERT_TRUE(f.b.PowerUp({{{}, {500}, {1015}, {}}})) << f.b.ErrorMessage();
  EXPECT_EQ(f.b.Translate(0), (bench::PhysBlocks{1023, kNone, kNone, 1023}));
  EXPECT_EQ(f.b.Translate(9), (bench::PhysBlocks{1022, 1022, 1023, 1022}));
  EXPECT_EQ(f.b.Translate(2), (bench::PhysBlocks{1015, 1015, 1016, 1015}));
  const Bytes t0 = PageOf(f.b, f.img, f.b.PageBytes());
  auto pd = f.Page(0, 0);
  ASSERT_TRUE(pd);
  EXPECT_EQ(Got(f.b, *pd, 0), t0);
  EXPECT_EQ(Got(f.b, *pd, 1), Bytes());
  EXPECT_EQ(Got(f.b, *pd, 3), t0);
  pd = f.Page(0, 1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Got(f.b, *pd, s), Bytes());
}

TEST(UbiImage, PaddingPastTheImageRefusedWhereItCannotGo) {
  // The same padding where the device's last block belongs to another partition: refused.
  const std::vector<Part> parts = {{0, 2, 1014, 10, 1}};
  {
  Fixture g(Geo(10));
  EXPECT_FALSE(g.Build(kUbifs, {{0, 2, 1000, 10, 1}, {2, 1, 1014, 10, 0}}, 2));
  EXPECT_EQ(g.b.ErrorCode(), 553u);
  EXPECT_NE(g.b.ErrorMessage().find("block 1023 of partition 1"), std::string::npos) << g.b.ErrorMessage();
  }
  // Without the cut, the others assert.
  Fixture h(Geo(10));
  EXPECT_FALSE(h.Build(kH4xx, parts, 1));
  EXPECT_EQ(h.b.ErrorCode(), 32u);
  EXPECT_EQ(h.b.ErrorMessage(), "assert failed: dwEnd < m_img_blocks");
}

TEST(UbiImage, H4xxBlankBlockRule) {
  Fixture f;
  const std::vector<Part> parts = {{0, 3, 10, 6, 1}};
  f.img = MakeImage(f.b, parts, 1, 2112);
  const std::uint32_t pb = f.b.PageBytes();
  const std::size_t blk = static_cast<std::size_t>(f.b.BlockBytes());
  std::fill_n(f.img.begin() + 2 * blk, pb, 0xFF);  // block 2: page 0 blank, page 1 data
  std::fill_n(f.img.begin() + 3 * blk, pb, 0xFF);  // block 3: page 0 one byte short of blank
  f.img[3 * blk + 2100] = 0x7F;
  std::fill_n(f.img.begin() + 6 * blk, 1, 0x00);  // padding block 6: not blank in the image
  f.b.Host().SetImage(f.img);
  ASSERT_TRUE(f.b.Build(kH4xx)) << f.b.ErrorMessage();
  ASSERT_TRUE(f.b.PowerUp({{{}, {}, {}, {13}}})) << f.b.ErrorMessage();
  const Bytes t0 = PageOf(f.b, f.img, 2112);
  auto page = [&](std::uint32_t l, std::uint32_t p) { return PageOf(f.b, f.img, l * blk + p * pb); };
  // A blank data block: the template at page 0, nothing after it.
  auto pd = f.Page(2, 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Got(f.b, *pd, s), t0) << s;
  EXPECT_EQ(Got(f.b, *f.Page(2, 1), 0), Bytes());
  EXPECT_EQ(Got(f.b, *f.Page(2, 63), 0), Bytes());
  // One non-FF byte: the image, every page; the state follows the block.
  EXPECT_EQ(Got(f.b, *f.Page(3, 0), 0), page(3, 0));
  EXPECT_EQ(Got(f.b, *f.Page(3, 1), 0), page(3, 1));
  EXPECT_EQ(Got(f.b, *f.Page(1, 0), 0), page(1, 0));
  // Padding: blank image page 0 gives the template; otherwise nothing. DUT 4 (bad 13) has no
  // block for the last padding block.
  pd = f.Page(4, 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Got(f.b, *pd, s), t0) << s;
  EXPECT_EQ(Got(f.b, *f.Page(4, 1), 0), Bytes());
  pd = f.Page(6, 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Got(f.b, *pd, s), Bytes()) << s;
  EXPECT_EQ(f.b.Translate(6), (bench::PhysBlocks{15, 15, 15, kNone}));
  pd = f.Page(5, 0);
  EXPECT_EQ(Got(f.b, *pd, 3), t0);
}

TEST(UbiImage, TemplateStepsOnASmallPage) {
  // 512 + 16 byte pages: 282 takes template i at (i + 1) x 528, 260 at (i + 1) x 2,112.
  bench::SchemeGeometry g = Geo();
  g.page_size = 512;
  g.spare_size = 16;
  g.pages_per_blk = 32;
  for (long id : {kUbifs, kH4xx}) {
    Fixture f(g);
    const std::uint32_t step = id == kUbifs ? 528 : 2112;
    ASSERT_TRUE(f.Build(id, {{0, 3, 10, 6, 1}}, 1, step)) << f.b.ErrorMessage();
    ASSERT_TRUE(f.b.PowerUp({})) << f.b.ErrorMessage();
    EXPECT_EQ(Got(f.b, *f.Page(4, 0), 0), PageOf(f.b, f.img, step)) << id;
  }
}

TEST(UbiImage, HeaderTableSwappedOn16BitBus) {
  Fixture f(Geo(64, 16));
  ASSERT_TRUE(f.Build(kUbifs, kParts, 3, 0, true)) << f.b.ErrorMessage();
  EXPECT_EQ(f.Ubi()->m_partition[2].PStart, 30u);
  EXPECT_EQ(f.Ubi()->m_tot_img_blks, 14u);
  const bench::SocketBadBlocks bad = {{{}, {11}, {21}, {30}}};
  ASSERT_TRUE(f.b.PowerUp(bad)) << f.b.ErrorMessage();
  f.ExpectMaps(kParts, bad);
}

TEST(UbiImage, PartitionListEndsAtFirstEmptyEntry) {
  Fixture f;
  // Entry 2 after the empty entry would pass the device: not used.
  ASSERT_TRUE(f.Build(kUbifs, {{0, 3, 10, 6, 1}, {3, 0, 0, 0, 1}, {40, 9, 2000, 1, 1}}, 3)) << f.b.ErrorMessage();
  EXPECT_EQ(f.Ubi()->PartitionsUsedGet(), 1u);
  EXPECT_EQ(f.Ubi()->m_tot_img_blks, 7u);
  EXPECT_EQ(f.Ubi()->m_template_page[2], nullptr);
  EXPECT_FALSE(f.b.Host().BlockSelected(1, 41));
  ASSERT_TRUE(f.b.PowerUp({})) << f.b.ErrorMessage();
  EXPECT_EQ(f.b.Translate(41), (bench::PhysBlocks{kNone, kNone, kNone, kNone}));
}

TEST(UbiImage, MalformedHeadersAndResourcesAreRefused) {
  struct Case {
    const char* name;
    long id;
    std::vector<Part> parts;
    std::uint32_t count;
    std::uint32_t code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"count 0", kUbifs, {{0, 3, 10, 6, 1}}, 0, 553, "Image Error: Number of Partitions set to 0."},
      {"count 16", kUbifs, {{0, 3, 10, 6, 1}}, 16, 553, "Number of Partitions 16 exceeds"},
      {"data past the image", kH4xx, {{0, 70, 10, 80, 1}}, 1, 553, "data reach block 70, past the image's 64"},
      {"gap in the data", kUbifs, {{0, 3, 10, 6, 1}, {4, 2, 20, 4, 1}}, 2, 553,
       "partition 1 starts at logical block 4, not 3"},
      {"LSize above PSize", kHumax, {{0, 5, 10, 4, 0}}, 1, 553, "LSize 5 above its PSize 4"},
      {"past the device", kUbifs, {{0, 3, 1020, 6, 1}}, 1, 553, "1020 to 1025 pass the device's 1024"},
      {"overlap", kIp8855e, {{0, 3, 10, 6, 1}, {3, 2, 15, 4, 0}}, 2, 553, "partitions 0 and 1 share physical block 15"},
      {"boot block", kIp8855e, {{0, 3, 0, 6, 1}}, 1, 553, "partition 0 starts at physical block 0"},
      {"padding to the last block", kHumax, {{0, 3, 10, 63, 1}}, 1, 32, "assert failed: dwEnd < m_img_blocks"},
      {"padding past the image", kUbifs, {{0, 62, 100, 70, 1}, {62, 1, 200, 3, 1}}, 2, 32,
       "assert failed: dwSt < m_img_blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EXPECT_FALSE(f.Build(c.id, c.parts, c.count));
    EXPECT_EQ(f.b.ErrorCode(), c.code);
    EXPECT_NE(f.b.ErrorMessage().find(c.text), std::string::npos) << f.b.ErrorMessage();
    // Refused before the selection changes.
    if (c.code == 553) {
      EXPECT_TRUE(f.b.Host().CallsOf({"BlockSelectSet"}).empty());
    }
  }
  {
    SCOPED_TRACE("short header read");
    Fixture f;
    f.b.Host().SetImage(Bytes(600, 0));
    EXPECT_FALSE(f.b.Build(kUbifs));
    EXPECT_EQ(f.b.ErrorCode(), 553u);
    EXPECT_NE(f.b.ErrorMessage().find("88 of 240 bytes of the partition table"), std::string::npos)
        << f.b.ErrorMessage();
  }
  for (long id : {kUbifs, kHumax}) {
    SCOPED_TRACE("image ends inside block 0");
    Fixture f;
    Bytes img = MakeImage(f.b, kParts, 3);
    img.resize(3 * 2112);
    f.b.Host().SetImage(img);
    EXPECT_FALSE(f.b.Build(id));
    EXPECT_EQ(f.b.ErrorCode(), 553u);
    const std::string want =
        id == kUbifs ? "0 of 2112 bytes of the template page" : "0 of 4 bytes of the image sequence number";
    EXPECT_NE(f.b.ErrorMessage().find(want), std::string::npos) << f.b.ErrorMessage();
  }
  {
    SCOPED_TRACE("no host memory");
    Fixture f;
    f.b.Host().RefuseAllocs(0);
    EXPECT_FALSE(f.Build(kHumax, kParts, 3));
    EXPECT_EQ(f.b.ErrorCode(), 553u);
    EXPECT_EQ(f.b.ErrorMessage(), "Malloc is not successful.");
  }
  {
    SCOPED_TRACE("IP8855E on 32-page blocks");
    bench::SchemeGeometry g = Geo();
    g.pages_per_blk = 32;
    Fixture f(g);
    EXPECT_FALSE(f.Build(kIp8855e, kParts, 3));
    EXPECT_EQ(f.b.ErrorCode(), 553u);
    EXPECT_NE(f.b.ErrorMessage().find("not 32 pages of 2048 + 64 bytes"), std::string::npos) << f.b.ErrorMessage();
  }
}

TEST(UbiImage, SchemesReturnTheirBuffers) {
  for (long id : {kUbifs, kH4xx, kHumax, kIp8855e}) {
    Fixture f;
    ASSERT_TRUE(f.Build(id, kParts, 3)) << f.b.ErrorMessage();
    ASSERT_TRUE(f.b.PowerUp({})) << f.b.ErrorMessage();
    EXPECT_GT(f.b.Host().OutstandingBufs(), 0u);
    f.b.Destroy();
    EXPECT_EQ(f.b.Host().OutstandingBufs(), 0u) << id << f.b.Host().LeakReport();
  }
}

// ---- erase-counter templates ----

const std::vector<Part> kEcParts = {{0, 2, 10, 4, 1}, {2, 2, 20, 4, 1}, {4, 1, 30, 2, 0}};

// The image of kEcParts with the sequence number 12 34 56 78 in partition 0's first data block
// and 0 in partition 1's.
Fixture& EcBuild(Fixture& f, long id) {
  f.img = MakeImage(f.b, kEcParts, 3, 0, f.b.Geometry().data_width == 16);
  const std::size_t blk = static_cast<std::size_t>(f.b.BlockBytes());
  const std::uint8_t seq[4] = {0x12, 0x34, 0x56, 0x78};
  std::copy(seq, seq + 4, f.img.begin() + blk + 24);
  std::fill_n(f.img.begin() + 3 * blk + 24, 4, 0x00);
  f.b.Host().SetImage(f.img);
  EXPECT_TRUE(f.b.Build(id)) << f.b.ErrorMessage();
  return f;
}

Bytes GroupsReversed(Bytes v) {
  for (std::size_t k = 0; k + 4 <= v.size(); k += 4) std::reverse(v.begin() + static_cast<std::ptrdiff_t>(k), v.begin() + static_cast<std::ptrdiff_t>(k + 4));
  return v;
}

TEST(UbiEcTemplates, HeaderBytesCrcAndSpareEcc) {
  const std::uint8_t seq[4] = {0x12, 0x34, 0x56, 0x78}, rseq[4] = {0x78, 0x56, 0x34, 0x12}, zero[4] = {};
  for (long id : {kHumax, kIp8855e}) {
    SCOPED_TRACE(id);
    const bool humax = id == kHumax;
    Fixture f;
    EcBuild(f, id);
    ASSERT_TRUE(f.b.PowerUp({})) << f.b.ErrorMessage();
    UbiImageScheme* u = f.Ubi();
    EXPECT_EQ(u->m_template_page[2], nullptr);  // plain partition
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      // The template reaches the sockets at page 0 of the partition's padding.
      const auto pd = f.Page(u->m_Blank_info[i].start, 0);
      ASSERT_TRUE(pd);
      const Bytes t = Got(f.b, *pd, 0);
      ASSERT_EQ(t.size(), 2112u);
      EXPECT_EQ(Bytes(t.begin() + 24, t.begin() + 28), i == 0 ? Bytes(seq, seq + 4) : Bytes(4, 0));
      const Bytes want = humax ? GroupsReversed(ubiref::EcHeaderBig(i == 0 ? rseq : zero))
                               : ubiref::EcHeaderBig(i == 0 ? seq : zero);
      EXPECT_EQ(Bytes(t.begin(), t.begin() + 64), want);
      if (i == 1) {
        EXPECT_EQ(Bytes(t.begin() + 60, t.begin() + 64),
                  humax ? (Bytes{0x55, 0x7B, 0xCE, 0xDC}) : (Bytes{0xDC, 0xCE, 0x7B, 0x55}));
      }
      EXPECT_TRUE(std::all_of(t.begin() + 64, t.begin() + 2048, [](std::uint8_t x) { return x == 0xFF; }));
      EXPECT_TRUE(ubiref::EcHeaderValid(t.data(), humax));
      EXPECT_TRUE(ubiref::SpareEccValid(t.data(), humax));
      if (!humax) {
        EXPECT_EQ(Bytes(t.begin() + 2060, t.begin() + 2073), ubiref::Ip8855eSectorEcc(t.data()));
      }
      // Sectors 1 to 3 are erased: the erased-sector ECC at its place, the rest of the spare 0xFF.
      const Bytes ff_ecc = humax ? Bytes{0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}
                                 : Bytes{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52};
      Bytes spare(64, 0xFF);
      for (int k = 0; k < 4; ++k) {
        const std::size_t at = humax ? 16 * k + 9 : 12 + 13 * k;
        const Bytes e = k == 0 ? Bytes(t.begin() + 2048 + static_cast<std::ptrdiff_t>(at),
                                       t.begin() + 2048 + static_cast<std::ptrdiff_t>(at + ff_ecc.size()))
                               : ff_ecc;
        std::copy(e.begin(), e.end(), spare.begin() + static_cast<std::ptrdiff_t>(at));
      }
      EXPECT_EQ(Bytes(t.begin() + 2048, t.end()), spare);
    }
  }
}

TEST(UbiEcTemplates, SixteenBitTemplatesSwappedAfterTheEcc) {
  for (long id : {kHumax, kIp8855e}) {
    SCOPED_TRACE(id);
    // One scheme at a time: the templates and the boot page of each bus width.
    auto pages = [&](std::uint8_t width) {
      Fixture f(Geo(64, width));
      EcBuild(f, id);
      std::vector<Bytes> out;
      for (int i = 0; i < 2; ++i) out.emplace_back(f.Ubi()->m_template_page[i], f.Ubi()->m_template_page[i] + 2112);
      EXPECT_TRUE(f.b.PowerUp({})) << f.b.ErrorMessage();
      out.push_back(id == kIp8855e ? Got(f.b, *f.Page(0, 0), 0) : Bytes());
      return out;
    };
    std::vector<Bytes> p8 = pages(8);
    const std::vector<Bytes> p16 = pages(16);
    for (int i = 0; i < 2; ++i) {
      for (std::size_t k = 0; k < p8[i].size(); k += 2) std::swap(p8[i][k], p8[i][k + 1]);
      EXPECT_EQ(p16[i], p8[i]) << i;
    }
    EXPECT_EQ(p16[2], p8[2]);  // the boot page is not swapped
  }
}

TEST(UbiEcTemplates, Ip8855eBootRecordAndZeroBlock) {
  Fixture f;
  const std::vector<Part> parts = {{0, 2, 4, 4, 1}, {2, 2, 8, 4, 1}, {4, 1, 16, 2, 0}};
  ASSERT_TRUE(f.Build(kIp8855e, parts, 3)) << f.b.ErrorMessage();
  // Blocks 0 and 1 out, the data and padding in, block 0 in again, no tail deselection.
  std::vector<HostCall> want = {{"BlockSelectSet", {1, 0, 0}}, {"BlockSelectSet", {1, 1, 0}}, {"BlockSelectApply", {}}};
  auto on = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t x = from; x <= to; ++x) want.push_back({"BlockSelectSet", {1, x, 1}});
    want.push_back({"BlockSelectApply", {}});
  };
  on(1, 2), on(6, 7), on(3, 4), on(8, 9), on(0, 0);
  EXPECT_EQ(f.b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}), want);

  const bench::SocketBadBlocks bad = {{{3, 7}, {}, {9, 12}, {}}};
  ASSERT_TRUE(f.b.PowerUp(bad)) << f.b.ErrorMessage();
  EXPECT_EQ(f.b.Translate(0), (bench::PhysBlocks{0, 0, 0, 0}));
  f.b.Host().ClearCalls();
  const auto want_maps = f.Expected(parts, bad);
  for (std::uint32_t l = 1; l < 64; ++l) EXPECT_EQ(f.b.Translate(l), want_maps[l]) << l;

  const auto pd = f.Page(0, 0);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes head = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                      0x33, 0x00, 0x00, 0x00, 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
  // Entry 1 at PStart 8, entry 2 at 16, each moved up by the socket's bad blocks below it.
  const std::uint32_t below[4][2] = {{2, 2}, {0, 0}, {0, 2}, {0, 0}};
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const Bytes p = Got(f.b, *pd, s);
    ASSERT_EQ(p.size(), 2112u);
    Bytes rec = head;
    for (int e = 0; e < 2; ++e) {
      const std::uint32_t a = ((e == 0 ? 8 : 16) + below[s][e]) * 64;
      for (int k = 0; k < 4; ++k) rec.push_back(static_cast<std::uint8_t>(a >> (8 * k)));
    }
    rec.insert(rec.end(), 16, 0xFF);
    rec.insert(rec.end(), {0x00, 0x04, 0x00, 0x00});
    rec.insert(rec.end(), 8, 0xFF);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 60), rec);
    EXPECT_TRUE(std::all_of(p.begin() + 60, p.begin() + 2048, [](std::uint8_t x) { return x == 0xFF; }));
    EXPECT_TRUE(ubiref::SpareEccValid(p.data(), false));
  }
  const Bytes p0 = Got(f.b, *pd, 0);
  EXPECT_EQ(Bytes(p0.begin() + 24, p0.begin() + 28), (Bytes{0x80, 0x02, 0x00, 0x00}));
  const auto other = f.Page(0, 1);
  EXPECT_EQ(other->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(other->data[0], nullptr);
}

}  // namespace
