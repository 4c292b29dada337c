// Voicemate2 with a language count (id 65) on the scheme bench: four areas on 2,048 blocks and
// five on 2,439, the fixed windows X, P1-P7, Q1 and Q2 with and without bad blocks, the fixed
// tables moved into Q1 + 2 and Q2 + 2, and the language counts and devices refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bbm/table/BBMgr_Voicemate2_1_27.h"
#include "frame/AlgorithmTypes.h"
#include "table_voicemate2/voicemate2_ref.h"

namespace {

using namespace vm2test;
using bench::PhysBlocks;
using bench::SocketBadBlocks;
using Entries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr long kId = 65;
constexpr const char* kKey = "Voicemate2 - language cnt";

// The entries of a socket without bad blocks (A(g) = D - 398 (n - g)).
Entries CleanEntries(std::uint32_t blocks, std::uint32_t n) {
  Entries e = {{0, 1}, {1, 65}, {2, 65}};
  for (std::uint32_t j = 1; j <= 7; ++j) {
    e.push_back({1 + 2 * j, 64 + 2 * j});
    e.push_back({2 + 2 * j, 66 + 2 * j});
  }
  const Entries rest = {{17, 80},  {18, 84},  {19, 84},  {20, 88},  {21, 88},
                        {22, 129}, {23, 129}, {24, 385}, {25, 385}, {26, 449}};
  e.insert(e.end(), rest.begin(), rest.end());
  for (std::uint32_t g = 0; g < n; ++g) {
    const std::uint32_t a = blocks - 398 * (n - g);
    const std::uint32_t v[6] = {a, a + 2, a + 68, a + 68, a + 69, a + 398};
    for (std::uint32_t t = 0; t < 6; ++t) e.push_back({100 + 6 * g + t, v[t]});
  }
  return e;
}

void ExpectMap(bench::SchemeBench& b, const std::vector<std::pair<std::uint32_t, PhysBlocks>>& cases) {
  for (const auto& [logical, phys] : cases) {
    const auto got = b.Translate(logical);
    ASSERT_TRUE(got) << logical << ": " << b.ErrorMessage();
    EXPECT_EQ(*got, phys) << logical;
  }
}

TEST(Voicemate2Lang, FourLanguagesOn2048Blocks) {
  SmallBench sb;
  bench::SchemeBench& b = sb.Make();
  b.Set(kKey, 4);
  ASSERT_TRUE(sb.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(static_cast<BBMgr_Voicemate2_1*>(b.Scheme())->AreaStart(0), 456u);
  EXPECT_EQ(b.Answers().prog_blocks, 2048u);
  EXPECT_TRUE(b.Host().BlockSelected(1, 65));
  ASSERT_TRUE(b.PowerUp({{{}, {450}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(MgmtPage(b, 1), RefMgmtPage(kPageBytes, kBb, CleanEntries(2048, 4), true));
  // X = 65, P1 = 66, P7 = 78, Q1 = 80, Q2 = 84; 88-128 on 128; areas at 456, 854, 1252, 1650.
  ExpectMap(b, {{65, {65, 65, 65, 65}},
                {66, {66, 66, 66, 66}},
                {79, {79, 79, 79, 79}},
                {80, {80, 80, 80, 80}},
                {83, {83, 83, 83, 83}},
                {87, {87, 87, 87, 87}},
                {88, {128, 128, 128, 128}},
                {128, {128, 128, 128, 128}},
                {129, {129, 129, 129, 129}},
                {385, {385, 385, 385, 385}},
                {449, {449, 449, 449, 449}},
                {454, {454, 455, 454, 454}},
                {455, {455, 455, 455, 455}},  // the skip from 449 ends at 455
                {456, {456, 456, 456, 456}},
                {853, {853, 853, 853, 853}},
                {854, {854, 854, 854, 854}},
                {1650, {1650, 1650, 1650, 1650}},
                {2047, {2047, 2047, 2047, 2047}}});
  EXPECT_FALSE(b.Translate(2048));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(Voicemate2Lang, FiveLanguagesOn2439Blocks) {
  SmallBench sb(2439);
  bench::SchemeBench& b = sb.Make();
  b.Set(kKey, 5);
  ASSERT_TRUE(sb.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  const Bytes p = MgmtPage(b, 3);
  EXPECT_EQ(p, RefMgmtPage(kPageBytes, kBb, CleanEntries(2439, 5), true));
  EXPECT_EQ(EntryBlock(p, 124, kBb), 2041u);  // V(4)
  EXPECT_EQ(EntryBlock(p, 129, kBb), 2439u);
  // No skip area from 449: area 0 starts there.
  ExpectMap(b, {{448, {448, 448, 448, 448}}, {449, {449, 449, 449, 449}}, {2438, {2438, 2438, 2438, 2438}}});
}

TEST(Voicemate2Lang, WindowsAfterBadBlocks) {
  SmallBench sb;
  bench::SchemeBench& b = sb.Make();
  b.Set(kKey, 4);
  ASSERT_TRUE(sb.Build(kId));
  // DUT 3: 65 bad, so X = 66 and P1 = 67; DUT 4: 82 bad, so Q1 = 83 and Q2 = 87.
  ASSERT_TRUE(b.PowerUp({{{}, {}, {65}, {82}}})) << b.ErrorMessage();
  const Bytes p3 = MgmtPage(b, 3), p4 = MgmtPage(b, 4);
  const std::pair<std::uint32_t, std::uint32_t> e3[] = {{2, 66}, {3, 67}, {4, 69}, {15, 79}, {16, 81}, {17, 81},
                                                        {18, 85}, {19, 85}, {20, 89}, {21, 89}, {200, 65}};
  for (const auto& [i, block] : e3) EXPECT_EQ(EntryBlock(p3, i, kBb), block) << i;
  const std::pair<std::uint32_t, std::uint32_t> e4[] = {{2, 65}, {16, 80}, {17, 83}, {18, 87}, {19, 87}, {20, 91},
                                                        {21, 91}, {200, 82}};
  for (const auto& [i, block] : e4) EXPECT_EQ(EntryBlock(p4, i, kBb), block) << i;
  ExpectMap(b, {{65, {65, 65, 66, 65}},
                {66, {66, 66, 67, 66}},
                {79, {79, 79, 80, 79}},
                {80, {80, 80, 81, 83}},
                {83, {83, 83, 84, 86}},
                {84, {84, 84, 85, 87}},
                {87, {87, 87, 88, 90}},
                {88, {128, 128, 128, 128}}});
}

TEST(Voicemate2Lang, TablesMovedIntoQ1AndQ2) {
  SmallBench sb;
  sb.Word(80, 0, 80 * kBb + 9);
  sb.Word(84, 4, 100 * kBb + 1);
  sb.Word(84, 8, 0xFFFFFFFF);
  sb.Fill(81, 0xEE);
  sb.Fill(85, 0xEE);
  const std::uint32_t t3 = 1650 + 68;  // a table of area 3, ECC block t3 + 1
  sb.Word(t3, 0, 1700 * kBb + 2);
  bench::SchemeBench& b = sb.Make();
  b.Set(kKey, 4);
  ASSERT_TRUE(sb.Build(kId));
  // DUT 2: 1700 bad (logical 1700 on 1701); DUT 4: 82 bad (Q1 + 2 = 85, Q2 + 2 = 89).
  ASSERT_TRUE(b.PowerUp({{{}, {1700}, {}, {82}}})) << b.ErrorMessage();
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const std::uint32_t q1 = dut == 4 ? 85 : 82, q2 = dut == 4 ? 89 : 86;
    Bytes t80 = sb.ImageBlock(80), e81 = sb.ImageBlock(81), t84 = sb.ImageBlock(84), e85 = sb.ImageBlock(85);
    PutBe32(&t80[0], q1 * kBb + 9);
    PutBe32(&e81[0], WordEcc(q1 * kBb + 9));
    PutBe32(&t84[4], q2 * kBb + 1);
    PutBe32(&e85[4], WordEcc(q2 * kBb + 1));
    EXPECT_EQ(BlockData(b, 80, dut), t80);
    EXPECT_EQ(BlockData(b, 81, dut), e81);
    EXPECT_EQ(BlockData(b, 84, dut), t84);
    EXPECT_EQ(BlockData(b, 85, dut), e85);
    Bytes t = sb.ImageBlock(t3), e = sb.ImageBlock(t3 + 1);
    if (dut == 2) {
      PutBe32(&t[0], 1701 * kBb + 2);
      PutBe32(&e[0], WordEcc(1701 * kBb + 2));
    }
    EXPECT_EQ(BlockData(b, t3, dut), t);
    EXPECT_EQ(BlockData(b, t3 + 1, dut), e);
  }
  // Blocks next to the tables come from the image.
  for (std::uint32_t block : {79u, 82u, 83u, 86u, 2047u}) {
    bench::Window w = b.MakeWindow(block, 1);
    const auto pd = b.Page(block, 0, w.info);
    ASSERT_TRUE(pd) << b.ErrorMessage();
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON) << block;
  }
}

TEST(Voicemate2Lang, RefusedCountsAndDevices) {
  struct Case {
    const char* what;
    std::uint32_t blocks;
    long languages;  // negative: the key is not set
    std::uint32_t work_blocks;  // 0: the default work space
    std::uint32_t code;
    std::string message;
  };
  const std::string range = "Parameter out of range: Voicemate2 - language cnt ";
  const Case cases[] = {
      {"three", 2048, 3, 0, 553, range},
      {"six", 2048, 6, 0, 553, range},
      {"zero", 2048, 0, 0, 553, range},
      {"the key missing", 2048, -1, 0, 553, "Missing parameter: Voicemate2 - language cnt"},
      {"this device", 1024, 4, 0, 553,
       "Device of 1024 blocks: the Voicemate2 layout of 4 areas needs at least 2041 blocks."},
      {"four one block short", 2040, 4, 0, 553,
       "Device of 2040 blocks: the Voicemate2 layout of 4 areas needs at least 2041 blocks."},
      {"four on the smallest device", 2041, 4, 0, 0, ""},
      {"five one block short", 2438, 5, 0, 553,
       "Device of 2438 blocks: the Voicemate2 layout of 5 areas needs at least 2439 blocks."},
      {"work space short", 2048, 4, 140, 545, "Work Space not large enough, check Database !!!"},
      {"work space exact", 2048, 4, 140, 0, ""},
      {"work space short for five", 2439, 5, 170, 545, "Work Space not large enough, check Database !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallBench sb(c.blocks);
    bench::SchemeBench& b = sb.Make();
    if (c.languages >= 0) b.Set(kKey, static_cast<std::uint32_t>(c.languages));
    // A short work space lacks one byte.
    if (c.work_blocks != 0) b.Host().SetWorkSpaceSize(c.work_blocks * kBlk - (c.code != 0 ? 1 : 0));
    EXPECT_EQ(sb.Build(kId), c.code == 0) << b.ErrorMessage();
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    if (c.code != 0) {
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_Voicemate2_1_27");
    } else {
      EXPECT_TRUE(b.PowerUp({})) << b.ErrorMessage();
    }
  }
}

}  // namespace
