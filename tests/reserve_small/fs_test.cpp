// "File System style": the reserved block area at the top of the device, the replacements in
// list order and the map of {bad block, replacement} pairs in page 0 of block 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_FS.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 11;
using Bytes = std::vector<std::uint8_t>;

bench::SchemeGeometry Max24() {
  bench::SchemeGeometry g;
  g.blk_bad_max = 24;
  g.img_blocks = 1000;
  return g;
}

// Page 0 of block 0 as the scheme hands it out for a socket: image bytes 0-7, then `entries`,
// then 0xFF to the page's end.
void ExpectMapPage(const unsigned char* page, const unsigned char* image, const Bytes& entries,
                   std::uint32_t page_bytes) {
  EXPECT_EQ(std::memcmp(page, image, 8), 0);
  EXPECT_EQ(Bytes(page + 8, page + 8 + entries.size()), entries);
  for (std::uint32_t k = 8 + static_cast<std::uint32_t>(entries.size()); k < page_bytes; ++k)
    ASSERT_EQ(page[k], 0xFF) << k;
}

TEST(FileSystemStyle, ReplacementsAndMapPage) {
  bench::SchemeBench b(Max24());
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Log(), (std::vector<std::string>{"Bad blocking scheme = File System style", "No image page get.\n",
                                               "m_usRBAStartNo=1000, m_usRBABlkAmount=24", "m_usUBAStartNo=0",
                                               "Max user data size = 135168000 bytes"}));
  EXPECT_EQ(b.Answers().prog_blocks, 1000u);

  ASSERT_TRUE(b.PowerUp({{{3, 700, 1000}, {}, {}, {5}}}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{1001, 3, 3, 3}));
  EXPECT_EQ(b.Translate(700), (bench::PhysBlocks{1002, 700, 700, 700}));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 5, 5, 1000}));
  EXPECT_EQ(b.Translate(999), (bench::PhysBlocks{999, 999, 999, 999}));

  bench::Window w = b.MakeWindow(0, 2);
  const auto pd = b.Page(0, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const unsigned char* image = w.bytes.data();
  ExpectMapPage(pd->data[0], image,
                {0x03, 0x00, 0xE9, 0x03, 0xBC, 0x02, 0xEA, 0x03, 0xE8, 0x03, 0xEB, 0x03}, b.PageBytes());
  ExpectMapPage(pd->data[1], image, {}, b.PageBytes());
  ExpectMapPage(pd->data[3], image, {0x05, 0x00, 0xE8, 0x03}, b.PageBytes());

  // Every other page is the image's, for all sockets.
  const auto p1 = b.Page(0, 1, w.info);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p1->data[0], image + b.PageBytes());
  const auto p64 = b.Page(1, 0, w.info);
  ASSERT_TRUE(p64);
  EXPECT_EQ(p64->mode, BadBlockMgr::DATA_MODE_COMMON);
  // A read stores page 0 of block 0 at its image place, map and all.
  EXPECT_EQ(b.PageRead(0, 0, w.info), std::optional<unsigned char*>(w.bytes.data()));

  // The next power-up rebuilds the maps from the new lists.
  ASSERT_TRUE(b.PowerUp({}));
  const auto again = b.Page(0, 0, w.info);
  ASSERT_TRUE(again);
  ExpectMapPage(again->data[0], image, {}, b.PageBytes());
  EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{3, 3, 3, 3}));
}

TEST(FileSystemStyle, SixteenBitByteOrder) {
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    bench::SchemeGeometry g = Max24();
    g.page_size = 1024;
    g.spare_size = 32;
    g.data_width = 16;
    bench::SchemeBench b(g);
    b.Host().SetHostOption(8, option);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{3, 700, 1000}, {}, {}, {}}}));
    bench::Window w = b.MakeWindow(0, 1);
    const auto pd = b.Page(0, 0, w.info);
    ASSERT_TRUE(pd);
    const Bytes first(pd->data[0] + 8, pd->data[0] + 12);
    EXPECT_EQ(first, option == 0 ? (Bytes{0x00, 0x03, 0x03, 0xE9}) : (Bytes{0x03, 0x00, 0xE9, 0x03}));
  }
}

TEST(FileSystemStyle, Block0BadIsReportedWithValueZero) {
  bench::SchemeBench b(Max24());
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {0, 9}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt3"));
  EXPECT_TRUE(b.Logged("Block 0 for map table is bad on DUT2."));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                      {AlgorithmTypes::READ, 0x2, 0, 0}}));
  // The map is built all the same.
  bench::Window w = b.MakeWindow(0, 1);
  const auto pd = b.Page(0, 0, w.info);
  ASSERT_TRUE(pd);
  ExpectMapPage(pd->data[1], w.bytes.data(), {0x00, 0x00, 0xE8, 0x03, 0x09, 0x00, 0xE9, 0x03}, b.PageBytes());
}

TEST(FileSystemStyle, ImageSizeCheck) {
  struct Case {
    std::uint32_t img_blocks;
    std::string size;
    std::uint32_t code;
  };
  const Case cases[] = {
      {1000, "135168000", 0},  // exactly the area below the RBA
      {1001, "135170112", 41},  // one page more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    bench::SchemeGeometry g = Max24();
    g.img_blocks = c.img_blocks;
    bench::SchemeBench b(g);
    b.Host().SetJobInfoText(18, c.size);
    EXPECT_EQ(b.Build(kId), c.code == 0);
    EXPECT_EQ(b.ErrorCode(), c.code);
    if (c.code != 0) {
      EXPECT_NE(b.ErrorMessage().find("User data image size exceeds maximum available size"), std::string::npos);
    }
  }
}

TEST(FileSystemStyle, SettingErrors) {
  struct Case {
    std::uint32_t max, img_blocks;
    std::string message;  // empty: builds
  };
  const Case cases[] = {
      {24, 1025, "Image blks exceed device blks"},
      {1024, 10, "UBA start block is in RBA area."},
      {4000, 10, "UBA start block is in RBA area."},  // the start would wrap
      {526, 10, ""},                                 // (2,112 - 8) / 4 entries fit the map page
      {527, 10, "Bad block maximum 527 exceeds the 526 entries of the FS map page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    bench::SchemeGeometry g;
    g.blk_bad_max = c.max;
    g.img_blocks = c.img_blocks;
    bench::SchemeBench b(g);
    const bool built = b.Build(kId);
    EXPECT_EQ(built, c.message.empty()) << b.ErrorMessage();
    if (!c.message.empty()) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_FS");
    }
  }
}

TEST(FileSystemStyle, NoHostMemory) {
  const std::pair<std::size_t, const char*> cases[] = {{0, "Allocation of FS map Failed."},
                                                       {1, "Allocation of FS map page 0 Failed."},
                                                       {6, "Allocation of FS map Failed."}};
  for (const auto& [after, message] : cases) {
    bench::SchemeBench b(Max24());
    b.Host().RefuseAllocs(after);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), message);
  }
}

// Listed RBA blocks are passed over and take replacements themselves, after the data blocks.
TEST(FileSystemStyle, BadBlocksInsideTheRba) {
  bench::SchemeGeometry g;
  g.blk_bad_max = 4;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{3, 1021, 1022}, {}, {}, {}}}));
  EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{1020, 3, 3, 3}));
  bench::Window w = b.MakeWindow(0, 1);
  const auto pd = b.Page(0, 0, w.info);
  ASSERT_TRUE(pd);
  // 3 -> 1020, 1021 -> 1023 (1021 and 1022 passed over), 1022 -> 1024.
  ExpectMapPage(pd->data[0], w.bytes.data(), {0x03, 0x00, 0xFC, 0x03, 0xFD, 0x03, 0xFF, 0x03, 0xFE, 0x03, 0x00, 0x04},
                b.PageBytes());
}

}  // namespace
