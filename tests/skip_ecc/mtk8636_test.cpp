// "Skip MTK8636" (290): the page-check protocol (pages 0 and 1, main-area bytes 1,024 and
// 1,025 compared with 0x00), the per-block socket bits it hands back, and the device checks.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "bbm/skip/BBMgr_Skip_MTK8636.h"
#include "skip_ecc/skip_ecc_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;

constexpr std::uint32_t kId = 290;
constexpr std::uint32_t kWords = 2112;

// Devices as the page check sees them: every byte 0xFF except the listed
// (socket index, block, page, offset) -> value.
using Marks = std::map<std::tuple<int, int, int, std::uint32_t>, std::uint8_t>;

SchemeBench::PageCheckReader Reader(const Marks& marks) {
  return
      [marks](int block, int page, const std::uint16_t* expected, const std::uint16_t* masks, std::uint16_t* results) {
        for (std::uint32_t k = 0; k < kWords; ++k) {
          std::uint16_t differ = 0;
          for (int s = 0; s < 4; ++s) {
            const auto it = marks.find({s, block, page, k});
            const std::uint16_t v = it == marks.end() ? 0xFF : it->second;
            if (((v ^ expected[k]) & ~masks[k]) != 0) differ |= static_cast<std::uint16_t>(1u << s);
          }
          results[k] = differ;
        }
      };
}

TEST(Mtk8636, QueryNamesPagesZeroAndOneAndTheTwoMarkBytes) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().bb_style, BBMARK_PAGECHECK);
  BadBlockMgr* s = b.Scheme();
  EXPECT_EQ(s->BB_MarkGetNumPages(7), 2);
  for (int index : {0, 1}) {
    std::vector<std::uint16_t> expected(kWords, 0x1234), masks(kWords, 0);
    int page = -1;
    EXPECT_TRUE(s->BB_MarkQueryPage(index, 7, page, expected.data(), masks.data()));
    EXPECT_EQ(page, index);
    for (std::uint32_t k = 0; k < kWords; ++k) {
      const bool mark = k == 1024 || k == 1025;
      ASSERT_EQ(expected[k], mark ? 0x0000 : 0x1234) << k;  // the rest is left as it was
      ASSERT_EQ(masks[k], mark ? 0xFF00 : 0xFFFF) << k;
    }
  }
}

TEST(Mtk8636, ScanMarksTheSocketsWhoseMarkBytesReadZero) {
  SchemeBench b;
  b.SetActiveDuts(0x7);  // DUT 4 out
  ASSERT_TRUE(b.Build(kId));
  const Marks marks = {
      {{1, 5, 1, 1025}, 0x00},   // block 5, page 1, byte 1,025 on DUT 2 only
      {{0, 9, 0, 1024}, 0x0F},   // not 0x00: no mark
      {{2, 12, 0, 1024}, 0x00},  // block 12 on DUT 3
      {{0, 12, 1, 1025}, 0x00},  // and on DUT 1, from the other page and byte
      {{3, 20, 0, 1024}, 0x00},  // DUT 4 is not in the job
      {{0, 30, 0, 1023}, 0x00},  // beside the mark bytes
      {{1, 40, 2, 1024}, 0x00},  // page 2 is not read
  };
  const auto map = b.PageCheckScan(Reader(marks));
  ASSERT_TRUE(map.has_value()) << b.ErrorMessage();
  std::vector<std::uint8_t> want(1024, 0);
  want[5] = 0x02;
  want[12] = 0x05;
  EXPECT_EQ(*map, want);
  // StdNand reports these; the skip follows them.
  ASSERT_TRUE(b.PowerUpMap(*map));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 6, 5, 5}));
  EXPECT_EQ(b.Translate(12), (bench::PhysBlocks{13, 13, 13, 12}));
  // The next scan starts from a clean table.
  const auto again = b.PageCheckScan(Reader({}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, std::vector<std::uint8_t>(1024, 0));
}

TEST(Mtk8636, InitializeChecksTheDevice) {
  struct Case {
    const char* what;
    std::uint32_t page_size, spare_size;
    std::uint8_t width;
    const char* message;
  };
  const Case cases[] = {
      {"16-bit bus", 1024, 32, 16, "Current only support 8 bit device."},
      {"4,096-byte pages", 4096, 128, 8, "Current only support 2048+64 8bit."},
      {"other spare area", 2048, 128, 8, "Current only support 2048+64 8bit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeGeometry g;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    g.data_width = c.width;
    SchemeBench b(g);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
}

TEST(Mtk8636, LifeLines) {
  SchemeBench b;
  const std::string built = skipecc::DebugOf([&] { ASSERT_TRUE(b.Build(kId)); });
  EXPECT_TRUE(skipecc::Contains(built, "BBMgr_Skip_MTK8636: Ctor\n"));
  EXPECT_TRUE(skipecc::Contains(built, "BBMARKPOS1 = 0x1024\nBBMARKPOS2 = 0x1025\n")) << built;
  EXPECT_EQ(skipecc::DebugOf([&] { b.Destroy(); }), "BBMgr_Skip_MTK8636: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
