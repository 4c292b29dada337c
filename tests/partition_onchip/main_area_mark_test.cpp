// "QMP with Special BB Mark": the bad-block mark in the main area. The scheme names the pages
// of each block and the words of the mark; the scan compares them with the erased value on
// every socket and the scheme hands back one byte per block. Devices are modelled here as
// main-area bytes that differ from 0xFF.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/partition/BBMgr_QMPwithSpecialBBM.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::Part;
using qmptest::SetPartitions;

constexpr long kId = 219;

// Main-area bytes that are not 0xFF: (DUT 1-4, block, page, byte) -> value.
using Marks = std::map<std::tuple<int, int, int, std::uint32_t>, std::uint8_t>;

// A device read as the engine's compare unit does it: results[k] gets the sockets whose word k
// differs from expected[k] in the bits the mask leaves compared.
bench::SchemeBench::PageCheckReader DeviceReader(const Marks& marks, std::uint32_t words, int word_bytes,
                                                 std::vector<std::pair<int, int>>* pages_read = nullptr) {
  return [&marks, words, word_bytes, pages_read](int block, int page, const std::uint16_t* expected,
                                                 const std::uint16_t* masks, std::uint16_t* results) {
    if (pages_read != nullptr) pages_read->emplace_back(block, page);
    for (std::uint32_t k = 0; k < words; ++k) {
      if (masks[k] == 0xFFFF) continue;  // nothing of this word is compared
      for (int dut = 1; dut <= 4; ++dut) {
        std::uint16_t word = 0;
        for (int i = 0; i < word_bytes; ++i) {
          const auto it = marks.find({dut, block, page, k * word_bytes + i});
          const std::uint8_t v = it == marks.end() ? 0xFF : it->second;
          word = static_cast<std::uint16_t>(word | v << (8 * (word_bytes == 2 ? 1 - i : 0)));
        }
        if (word_bytes == 1) word |= 0xFF00;  // the upper data lines read high on an 8-bit bus
        if (((word ^ expected[k]) & ~masks[k] & 0xFFFF) != 0)
          results[k] = static_cast<std::uint16_t>(results[k] | 1 << (dut - 1));
      }
    }
  };
}

void Build(SchemeBench& b) {
  SetPartitions(b, {{0, 99, 90}, {100, 1023, 900}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
}

BBMgr_QMP_spBBM* Scheme(SchemeBench& b) { return dynamic_cast<BBMgr_QMP_spBBM*>(b.Scheme()); }

TEST(QmpSpecialMark, AnnouncesPageCheckAndLogsTheDefaultLocation) {
  SchemeBench b;
  ose::sim::debug_clear();
  Build(b);
  EXPECT_EQ(b.Answers().bb_style, BBMARK_PAGECHECK);
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_QMP_spBBM construct\nBBMgr_QMP_spBBM Initialize()\n"), std::string::npos);
  const std::vector<std::string> lines = {
      "If use the BBM specified BBM detection, then:\n",
      "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
      "In page #0 to #1, (0 based) of each block\n",
      "----------------------------------------------\n",
  };
  std::vector<std::string> tail(b.Log().end() - 4, b.Log().end());
  EXPECT_EQ(tail, lines);
  // The QMP scheme's own map is still handed out for the spare-area marks.
  EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
  EXPECT_EQ(qmptest::DestructorLines(b),
            std::string("BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\n") + qmptest::kBaseDtorLines);
}

// Each key is taken only within the limit the keys before it leave.
TEST(QmpSpecialMark, LocationKeysWithinTheirLimits) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::uint32_t>> keys;
    int first_page, num_pages, main_pos, main_bytes;
  };
  const Case cases[] = {
      {"none set", {}, 0, 2, 0, 1},
      {"page 64 of 64 ignored", {{"BBM location Page within Block", 64}}, 0, 2, 0, 1},
      {"page 63 and one page", {{"BBM location Page within Block", 63}, {"BBM location Pages", 1}}, 63, 1, 0, 1},
      {"pages beyond the block ignored", {{"BBM location Page within Block", 60}, {"BBM location Pages", 5}}, 60, 2, 0, 1},
      {"all pages from 0", {{"BBM location Pages", 64}}, 0, 64, 0, 1},
      {"no page", {{"BBM location Pages", 0}}, 0, 0, 0, 1},
      {"last main byte", {{"BBM location in Main Area", 2047}}, 0, 2, 2047, 1},
      {"position past the main area ignored", {{"BBM location in Main Area", 2048}}, 0, 2, 0, 1},
      {"three bytes", {{"BBM bytes in Main Area", 3}}, 0, 2, 0, 3},
      {"bytes up to the end", {{"BBM location in Main Area", 2040}, {"BBM bytes in Main Area", 8}}, 0, 2, 2040, 8},
      {"bytes past the end ignored", {{"BBM location in Main Area", 2040}, {"BBM bytes in Main Area", 9}}, 0, 2, 2040, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    for (const auto& [key, value] : c.keys) b.Set(key, value);
    Build(b);
    BBMgr_QMP_spBBM* s = Scheme(b);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_bbm_first_page, c.first_page);
    EXPECT_EQ(s->m_bbm_num_pages, c.num_pages);
    EXPECT_EQ(s->m_bbm_main_pos, c.main_pos);
    EXPECT_EQ(s->m_bbm_main_bytes, c.main_bytes);
    EXPECT_TRUE(b.Logged("In page #" + std::to_string(c.first_page) + " to #" +
                         std::to_string(c.first_page + c.num_pages - 1) + ", (0 based) of each block\n"));
  }
}

// A mark on the last page: the two default pages are held to the block.
TEST(QmpSpecialMark, MarkOnTheLastPageNeverReachesTheNextBlock) {
  SchemeBench b;
  b.Set("BBM location Page within Block", 63);
  Build(b);
  EXPECT_EQ(Scheme(b)->m_bbm_num_pages, 1);
  std::vector<std::pair<int, int>> pages;
  Marks none;
  ASSERT_TRUE(b.PageCheckScan(DeviceReader(none, 2048, 1, &pages)));
  for (const auto& [block, page] : pages) ASSERT_EQ(page, 63) << "block " << block;
  EXPECT_EQ(pages.size(), 1024u);
}

TEST(QmpSpecialMark, QueryOpensOnlyTheMarkBytes) {
  struct Case {
    const char* name;
    std::uint8_t width;
    std::uint32_t pos, bytes;
    std::map<std::uint32_t, std::uint16_t> open;  // word -> mask; every other word 0xFFFF
  };
  const Case cases[] = {
      {"x8 default", 8, 0, 0, {{0, 0xFF00}}},
      {"x8 three bytes from 10", 8, 10, 3, {{10, 0xFF00}, {11, 0xFF00}, {12, 0xFF00}}},
      {"x16 default word", 16, 0, 0, {{0, 0x0000}}},
      {"x16 three bytes: a word and a low byte", 16, 4, 3, {{4, 0x0000}, {5, 0xFF00}}},
      {"x16 four bytes", 16, 4, 4, {{4, 0x0000}, {5, 0x0000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeGeometry g;
    g.data_width = c.width;
    if (c.width == 16) g.page_size = 1024, g.spare_size = 32;
    SchemeBench b(g);
    if (c.pos != 0) b.Set("BBM location in Main Area", c.pos);
    if (c.bytes != 0) b.Set("BBM bytes in Main Area", c.bytes);
    b.Set("BBM location Page within Block", 5);
    Build(b);
    const std::uint32_t words = g.page_size + g.spare_size;
    std::vector<std::uint16_t> data(words, 0x1234), mask(words, 0x1234);
    int page = -1;
    ASSERT_TRUE(b.Run([&] { b.Scheme()->BB_MarkQueryPage(1, 7, page, data.data(), mask.data()); }));
    EXPECT_EQ(page, 6);
    for (std::uint32_t k = 0; k < g.page_size; ++k) {
      ASSERT_EQ(data[k], 0xFFFF) << "word " << k;
      const auto it = c.open.find(k);
      ASSERT_EQ(mask[k], it == c.open.end() ? 0xFFFF : it->second) << "word " << k;
    }
  }
}

// Through the scan: a block is marked on a socket when any mark byte of any checked page is
// not 0xFF there; only that socket's bit is set.
TEST(QmpSpecialMark, ScanMarksBlocksPerSocket) {
  SchemeBench b;
  b.Set("BBM bytes in Main Area", 3);
  Build(b);
  Marks marks = {
      {{2, 5, 0, 0}, 0x00},     // DUT 2, block 5, page 0, byte 0
      {{1, 9, 1, 2}, 0xFE},     // DUT 1, block 9, page 1, third mark byte, one bit
      {{3, 9, 1, 2}, 0x7F},     // DUT 3 the same block
      {{4, 20, 2, 0}, 0x00},    // page 2 is not checked
      {{4, 21, 0, 3}, 0x00},    // byte 3 is not part of the mark
      {{1, 1023, 1, 1}, 0x00},  // the last block
  };
  const auto map = b.PageCheckScan(DeviceReader(marks, 2048, 1));
  ASSERT_TRUE(map);
  std::map<std::uint32_t, std::uint8_t> marked;
  for (std::uint32_t blk = 0; blk < map->size(); ++blk)
    if ((*map)[blk] != 0) marked[blk] = (*map)[blk];
  const std::map<std::uint32_t, std::uint8_t> want = {{5, 0x2}, {9, 0x5}, {1023, 0x1}};
  EXPECT_EQ(marked, want);

  // The next scan starts from a clean table.
  const auto again = b.PageCheckScan(DeviceReader(Marks{}, 2048, 1));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, std::vector<std::uint8_t>(1024, 0));
}

TEST(QmpSpecialMark, NoPagesCheckedMarksNothing) {
  SchemeBench b;
  b.Set("BBM location Pages", 0);
  Build(b);
  std::vector<std::pair<int, int>> pages;
  const Marks marks = {{{1, 3, 0, 0}, 0x00}};
  const auto map = b.PageCheckScan(DeviceReader(marks, 2048, 1, &pages));
  ASSERT_TRUE(map);
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(*map, std::vector<std::uint8_t>(1024, 0));
}

TEST(QmpSpecialMark, SixteenBitMarkComparesWholeWordAndLowByte) {
  SchemeGeometry g;
  g.data_width = 16;
  g.page_size = 1024;
  g.spare_size = 32;
  SchemeBench b(g);
  b.Set("BBM location in Main Area", 4);
  b.Set("BBM bytes in Main Area", 3);
  Build(b);
  // Word 4 is bytes 8 (high) and 9 (low); word 5 counts in its low byte 11 only.
  const Marks marks = {
      {{1, 2, 0, 8}, 0x00},   // high byte of word 4
      {{2, 3, 1, 11}, 0x00},  // low byte of word 5
      {{3, 4, 0, 10}, 0x00},  // high byte of word 5: not compared
  };
  const auto map = b.PageCheckScan(DeviceReader(marks, 1024, 2));
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)[2], 0x1);
  EXPECT_EQ((*map)[3], 0x2);
  EXPECT_EQ((*map)[4], 0x0);
}

}  // namespace
