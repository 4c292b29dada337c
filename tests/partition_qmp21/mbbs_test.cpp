// "Multi bad block scheme multi partition style" (id 243) on the scheme bench: the three zones
// (in place, good pairs, skip) and their shortages, the page data withheld from a socket where a
// block is left out, the partition keys and their refusals, the program selection, the mark map.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbm/partition/BBMgr_MBBS_MPF.h"
#include "partition_qmp21/qmp21_util.h"

namespace {

using bench::SchemeBench;
using qmp21::kApply;
using qmp21::kNo;

constexpr long kId = 243;

struct Mbbs {
  std::uint32_t start, length, size;
};

// Partition k's three keys, k from 0.
void SetParts(SchemeBench& b, const std::vector<Mbbs>& parts) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string base = "ALG_MBBS: Partition " + std::to_string(k) + " ";
    b.Set(base + "Start", parts[k].start);
    b.Set(base + "Length", parts[k].length);
    b.Set(base + "Size", parts[k].size);
  }
}
void SetZones(SchemeBench& b, std::uint32_t s0, std::uint32_t s1) {
  b.Set("ALG_MBBS: BBS 0 partition", s0);
  b.Set("ALG_MBBS: BBS 1 partition", s1);
}

// Entries first to last of socket d's table.
std::vector<std::uint32_t> Entries(SchemeBench& b, int d, std::uint32_t first, std::uint32_t last) {
  const std::vector<std::uint32_t> t = qmp21::Table(b, d);
  if (t.size() <= last) return {};
  return std::vector<std::uint32_t>(t.begin() + first, t.begin() + last + 1);
}

std::vector<std::string> ShortLines(SchemeBench& b) {
  std::vector<std::string> out;
  for (const std::string& l : b.Log())
    if (l.rfind("Not enough", 0) == 0) out.push_back(l);
  return out;
}

TEST(Mbbs, WithoutSplitKeysPartitionZeroStaysInPlaceAndTheRestSkip) {
  SchemeBench b;
  SetParts(b, {{0, 4, 8}, {8, 15, 20}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Answers().disturb_blank_check);
  // The QMP deselection: after partition 1's data, then the gap before it, one apply per partition.
  std::vector<std::int64_t> want(13, kApply);
  for (std::int64_t blk = 1023; blk >= 23; --blk) want.push_back(blk);
  want.push_back(kApply);
  for (std::int64_t blk = 7; blk >= 4; --blk) want.push_back(blk);
  want.push_back(kApply);
  want.push_back(kApply);
  EXPECT_EQ(qmp21::SelectionCalls(b), want);

  ASSERT_TRUE(b.PowerUp({{{2, 10}, {}, {}, {8}}})) << b.ErrorMessage();
  EXPECT_EQ(Entries(b, 0, 0, 11), (std::vector<std::uint32_t>{0, 1, kNo, 3, 4, 5, 6, 7, 8, 9, 11, 12}));
  EXPECT_EQ(Entries(b, 1, 0, 11), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(Entries(b, 3, 0, 11), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12}));
  EXPECT_TRUE(b.Fails().empty());

  // Logical 2 is left out on DUT 1: that socket gets no buffer, the others the image page.
  bench::Window w = b.MakeWindow(0, 8);
  const auto left_out = b.Page(2, 5, w.info);
  ASSERT_TRUE(left_out.has_value()) << b.ErrorMessage();
  EXPECT_EQ(left_out->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  unsigned char* page = w.bytes.data() + (2 * 64 + 5) * std::size_t{b.PageBytes()};
  EXPECT_EQ(left_out->data, (std::array<unsigned char*, 4>{nullptr, page, page, page}));
  const auto common = b.Page(3, 0, w.info);
  ASSERT_TRUE(common.has_value());
  EXPECT_EQ(common->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_NE(common->data[0], nullptr);
}

TEST(Mbbs, GoodPairsStayTogether) {
  struct Case {
    const char* what;
    std::vector<Mbbs> parts;
    bench::SocketBadBlocks bad;
    std::uint32_t first, last;
    std::vector<std::uint32_t> dut1, dut2;  // entries first to last
  };
  const Case cases[] = {
      {"partition [10, 17], block 13 bad on DUT 2: the pair 12, 13 is left out",
       {{0, 4, 8}, {10, 6, 8}, {18, 10, 20}},
       {{{}, {13}, {}, {}}},
       10, 17,
       {10, 11, 12, 13, 14, 15, 16, 17},
       {10, 11, kNo, kNo, 14, 15, 16, 17}},
      {"odd size [10, 16]: block 16 pairs with block 17, bad on DUT 2; zone 3 then maps 17 itself",
       {{0, 4, 8}, {10, 5, 7}, {17, 10, 20}},
       {{{}, {17}, {}, {}}},
       14, 18,
       {14, 15, 16, 17, 18},
       {14, 15, kNo, 18, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetParts(b, c.parts);
    SetZones(b, 0, 1);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_EQ(Entries(b, 0, c.first, c.last), c.dut1);
    EXPECT_EQ(Entries(b, 1, c.first, c.last), c.dut2);
    EXPECT_TRUE(b.Fails().empty());
  }
}

TEST(Mbbs, ShortagesPerZone) {
  struct Case {
    const char* what;
    std::vector<Mbbs> parts;
    std::uint32_t s0, s1;
    bench::SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<host::FailRecord> fails;
    int dut;  // its entries first to last
    std::uint32_t first, last;
    std::vector<std::uint32_t> entries;
  };
  const Case cases[] = {
      {"zone 1: every block of partition 0 bad; the later zone-1 partition stays unmapped",
       {{1, 2, 3}, {4, 2, 4}}, 1, 1, {{{}, {1, 2, 3}, {}, {}}},
       {"Not enough blocks in partition 0 on SKT 3 \n"}, {{6, 0x2, 0, 1}},
       2, 1, 7, {kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
      {"zone 2: no good pair in partition 1; partition 2 stays unmapped, zone 3 still maps",
       {{0, 4, 8}, {10, 2, 4}, {14, 2, 4}, {18, 4, 10}}, 0, 2, {{{}, {}, {10, 13}, {}}},
       {"Not enough blocks in partition 1 on SKT 2 \n"}, {{6, 0x4, 0, 1}},
       3, 10, 19, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 18, 19}},
      {"zone 3: more bad blocks than room; the mapping goes on",
       {{0, 4, 8}, {8, 15, 20}}, 0, 0, {{{}, {}, {}, {8, 9, 10, 11, 12, 13}}},
       {"Not enough blocks in partition 1 on SKT 1 \n"}, {{6, 0x8, 0, 1}},
       4, 8, 9, {14, 15}},
      {"zone 1: a Size of 0 is short on every socket",
       {{0, 4, 8}, {8, 0, 0}}, 1, 1, {},
       {"Not enough blocks in partition 1 on SKT 4 \n", "Not enough blocks in partition 1 on SKT 3 \n",
        "Not enough blocks in partition 1 on SKT 2 \n", "Not enough blocks in partition 1 on SKT 1 \n"},
       {{6, 0x1, 0, 1}, {6, 0x2, 0, 1}, {6, 0x4, 0, 1}, {6, 0x8, 0, 1}},
       1, 0, 8, {0, 1, 2, 3, 4, 5, 6, 7, kNo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetParts(b, c.parts);
    SetZones(b, c.s0, c.s1);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_EQ(ShortLines(b), c.lines);
    EXPECT_EQ(b.Fails(), c.fails);
    EXPECT_EQ(Entries(b, c.dut - 1, c.first, c.last), c.entries);
  }
}

TEST(Mbbs, PartitionKeysAndRefusals) {
  struct Case {
    const char* what;
    std::function<void(SchemeBench&)> job;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {"a Length above the Size", [](SchemeBench& b) { SetParts(b, {{0, 9, 8}}); },
       "Partition size too small for data."},
      {"partition 1 inside partition 0 is not compared", [](SchemeBench& b) { SetParts(b, {{0, 4, 20}, {5, 4, 8}}); },
       nullptr},
      {"partition 2 inside partition 1", [](SchemeBench& b) { SetParts(b, {{0, 4, 8}, {8, 4, 20}, {20, 4, 8}}); },
       "Partition overlap."},
      {"a used partition after an unused one",
       [](SchemeBench& b) { SetParts(b, {{0, 4, 8}, {kNo, kNo, kNo}, {30, 4, 8}}); b.Host().ClearFeature("ALG_MBBS: Partition 1 Size"); },
       "Partition overlap."},
      {"a zone-1 partition past the device", [](SchemeBench& b) { SetParts(b, {{1000, 4, 30}}); },
       "Partition 0 [1000, 1029] ends beyond the device's 1024 blocks."},
      {"a zone-1 partition on the last block", [](SchemeBench& b) { SetParts(b, {{1000, 4, 24}}); }, nullptr},
      {"an odd-sized zone-2 partition on the last block",
       [](SchemeBench& b) {
         SetParts(b, {{0, 4, 8}, {1017, 2, 7}});
         SetZones(b, 0, 1);
       },
       "Partition 1 [1017, 1023] goes in pairs with an odd size 7 and ends on the device's last block."},
      {"an even-sized zone-2 partition on the last block",
       [](SchemeBench& b) {
         SetParts(b, {{0, 4, 8}, {1016, 2, 8}});
         SetZones(b, 0, 1);
       },
       nullptr},
      {"an odd-sized zone-2 partition before the last block",
       [](SchemeBench& b) {
         SetParts(b, {{0, 4, 8}, {1016, 2, 7}});
         SetZones(b, 0, 1);
       },
       nullptr},
      {"a special mark on the map's end code",
       [](SchemeBench& b) {
         SetParts(b, {{0, 4, 8}});
         b.Set("Special BB Mark Valid", 1);
         b.Set("Bad Block Marker Offset", 63);
       },
       "Invalid setting for \"Bad Block Marker Offset\": 63 (the mark map takes 0 to 62)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    c.job(b);
    if (c.message == nullptr) {
      EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
      continue;
    }
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    ASSERT_TRUE(b.Error().has_value());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_MBBS_MPF");
  }
}

TEST(Mbbs, APartitionNeedsAllThreeKeys) {
  SchemeBench b;
  SetParts(b, {{0, 4, 8}, {8, 4, 8}});
  b.Host().ClearFeature("ALG_MBBS: Partition 1 Size");  // Start and Length only: unused
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  auto* s = dynamic_cast<BBMgr_MBBS_MPF*>(b.Scheme());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_part_start[1], kNo);
  EXPECT_EQ(s->m_part_length[1], kNo);
  EXPECT_EQ(s->m_part_end[0], 7u);
  EXPECT_EQ(s->m_bbs_split[0], 0u);
  EXPECT_EQ(s->m_bbs_split[1], 0u);
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(8), (bench::PhysBlocks{kNo, kNo, kNo, kNo}));
}

TEST(Mbbs, AZone3PartitionPastTheDeviceFailsTheWalksAssertion) {
  SchemeBench b;
  SetParts(b, {{0, 4, 8}, {1000, 4, 30}});
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: endPart<m_dev_blocks");
}

TEST(Mbbs, MarkMapAndLife) {
  SchemeBench b;
  SetParts(b, {{0, 4, 8}});
  b.Set("Special BB Mark Valid", 1);
  b.Set("Bad Block Marker Offset", 5);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.Scheme()->HasSpecialBBmark());
  const unsigned short* map = b.Scheme()->GetSpecialBBmark();
  ASSERT_NE(map, nullptr);
  std::vector<unsigned short> want(64, 0);
  want[0] = want[5] = 3;
  want[63] = 15;
  EXPECT_EQ(std::vector<unsigned short>(map, map + 64), want);
  const std::size_t before = b.Host().OutstandingBufs();
  EXPECT_EQ(qmp21::DestructorLines(b), "BBMgr_MBBS_MPF: dtor\n" + qmp21::kBaseDtorLines);
  EXPECT_EQ(b.Host().OutstandingBufs(), before - 9);  // four tables, four flag arrays, the map
}

}  // namespace
