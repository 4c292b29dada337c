// The relocation layout common to the seven schemes, one case table over their ids: the table
// bytes, the replacement ranks, the reserve checks, the socket failures and the page data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/AlgorithmTypes.h"
#include "monahans_util.h"
#include "ose/ose_sim.h"

namespace monahans_test {
namespace {

class Relocation : public ::testing::TestWithParam<Variant> {
 protected:
  // Builds the scheme with R reserve blocks; false when a raise ended it.
  bool Build(bench::SchemeBench& b, std::uint32_t rsv) {
    b.Set(GetParam().rsv_key, rsv);
    return b.Build(GetParam().id);
  }
  // Main bytes and spare bytes 0 to 31: no variant's ECC lies there.
  static constexpr std::size_t kPlainEnd = 2048 + 32;
};

TEST_P(Relocation, TableBytesAndReplacements) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, 16)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().prog_blocks, 1008u);
  EXPECT_TRUE(b.Host().BlockSelected(1, 1007));
  for (std::uint32_t blk = 1008; blk < 1024; ++blk) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;

  // Before the first power-up every socket's table is empty.
  TablePages empty;
  ASSERT_TRUE(TablePagesGet(b, empty)) << b.ErrorMessage();
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Head(empty.page[s], 68), Table16({0x4E, 0x52, 0x00, 0x00})) << s;

  std::vector<std::uint32_t> sixteen;
  for (std::uint32_t blk = 100; blk < 116; ++blk) sixteen.push_back(blk);
  ASSERT_TRUE(b.PowerUp({{{5, 700, 1023}, {5, 1020, 1023}, {}, sixteen}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_FALSE(b.StopAsked());

  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{1022, 1022, 5, 5}));
  EXPECT_EQ(b.Translate(700), (bench::PhysBlocks{1021, 700, 700, 700}));
  EXPECT_EQ(b.Translate(100), (bench::PhysBlocks{100, 100, 100, 1023}));
  EXPECT_EQ(b.Translate(115), (bench::PhysBlocks{115, 115, 115, 1008}));
  EXPECT_EQ(b.Translate(6), (bench::PhysBlocks{6, 6, 6, 6}));

  TablePages t;
  ASSERT_TRUE(TablePagesGet(b, t)) << b.ErrorMessage();
  EXPECT_EQ(t.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(Head(t.page[0], 68), Table16({0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x03, 0xBC, 0x02, 0xFD, 0x03,
                                          0xFF, 0x03, 0xFF, 0xFF}));
  EXPECT_EQ(Head(t.page[1], 68), Table16({0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x03, 0xFC, 0x03, 0xFF, 0xFF,
                                          0xFF, 0x03, 0xFF, 0xFF}));
  EXPECT_EQ(Head(t.page[2], 68), Table16({0x4E, 0x52, 0x00, 0x00}));
  Bytes full = {0x4E, 0x52, 0x10, 0x00};
  for (std::uint32_t j = 0; j < 16; ++j) {
    const std::uint32_t repl = 1023 - j;
    full.insert(full.end(), {static_cast<std::uint8_t>(100 + j), 0x00, static_cast<std::uint8_t>(repl),
                             static_cast<std::uint8_t>(repl >> 8)});
  }
  EXPECT_EQ(Head(t.page[3], 68), full);
  // From byte 4R + 4 on, the image's bytes.
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(std::memcmp(t.page[s].data() + 68, t.Image() + 68, kPlainEnd - 68), 0) << s;

  // Read-back and the other pages: the image page, one buffer for all.
  bench::Window w = b.MakeWindow(0, 1);
  const auto back = b.PageRead(0, 63, w.info);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, w.bytes.data() + 63 * 2112);
  const auto other = b.Page(0, 62, w.info);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(other->data[0], w.bytes.data() + 62 * 2112);
}

TEST_P(Relocation, SixteenBitTableWordsExchanged) {
  bench::SchemeBench b(Bus16());
  ASSERT_TRUE(Build(b, 16)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{5, 700, 1023}, {}, {}, {}}}));
  TablePages t;
  ASSERT_TRUE(TablePagesGet(b, t)) << b.ErrorMessage();
  EXPECT_EQ(Head(t.page[0], 68), Table16({0x52, 0x4E, 0x00, 0x03, 0x00, 0x05, 0x03, 0xFE, 0x02, 0xBC, 0x03, 0xFD,
                                          0x03, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Head(t.page[1], 68), Table16({0x52, 0x4E, 0x00, 0x00}));
}

TEST_P(Relocation, ExactlyRListedAcceptedOneMoreFailsTheSocket) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, 16)) << b.ErrorMessage();
  std::vector<std::uint32_t> seventeen;
  for (std::uint32_t blk = 10; blk < 27; ++blk) seventeen.push_back(blk);
  // The first power-up builds DUT 1's table; the second finds one block more.
  ASSERT_TRUE(b.PowerUp({{{10, 11}, {}, {}, {}}}));
  ASSERT_TRUE(b.PowerUp({{seventeen, {3}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Found too many bad blocks: 17, on DUT4, max allowed is 16 \n"));
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0].mask, 1u);
  EXPECT_FALSE(b.StopAsked());
  // Nothing stale, nothing past the R entries: the failed socket keeps its blocks.
  EXPECT_EQ(b.Translate(10), (bench::PhysBlocks{10, 10, 10, 10}));
  EXPECT_EQ(b.Translate(26), (bench::PhysBlocks{26, 26, 26, 26}));
  EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{3, 1023, 3, 3}));
  TablePages t;
  ASSERT_TRUE(TablePagesGet(b, t)) << b.ErrorMessage();
  EXPECT_EQ(Head(t.page[0], 68), Table16({0x4E, 0x52, 0x00, 0x00}));

  // A host that answers the failure with 0 ends the power-up.
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{seventeen, {}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
}

TEST_P(Relocation, SetupRefusals) {
  const Variant& v = GetParam();
  const std::string over = std::string("the value of '") + v.rsv_key + "' is over range!";
  struct Case {
    std::uint32_t rsv;  // 0xFFFFFFFF: key unset
    bool ok;
    std::string message;
  };
  std::vector<Case> cases = {
      {0xFFFFFFFF, false, std::string("Missed Special Feature '") + v.rsv_key + "'"},
      {1025, false, over},
      {1024, false, "No Enough space for the BB table\n"},
  };
  if (v.boot_rom) {
    // The table may run up to the BCH code: 4R + 4 at most 2,080.
    cases.push_back({519, true, ""});
    cases.push_back({520, false, "No Enough space for the BB table\n"});
  } else {
    cases.push_back({510, true, ""});
    cases.push_back({511, false, "No Enough space for the BB table\n"});
  }
  for (const Case& c : cases) {
    bench::SchemeBench b;
    if (c.rsv != 0xFFFFFFFF) b.Set(v.rsv_key, c.rsv);
    EXPECT_EQ(b.Build(v.id), c.ok) << c.rsv;
    if (!c.ok) {
      EXPECT_EQ(b.ErrorCode(), 553u) << c.rsv;
      EXPECT_EQ(b.ErrorMessage(), c.message) << c.rsv;
      EXPECT_EQ(b.Error()->file, std::string("..\\") + v.cls) << c.rsv;
    }
  }
  // A spare area other than 64 bytes.
  bench::SchemeGeometry small;
  small.page_size = 512;
  small.spare_size = 16;
  bench::SchemeBench b(small);
  b.Set(v.rsv_key, 16);
  EXPECT_FALSE(b.Build(v.id));
  EXPECT_EQ(b.ErrorMessage(), "Only Large page devices supportted by this BBM now");
}

// The reserve placed below the device's top: 108's family by N = 916, 225 by S = 900; the
// replacements come from 900 to 915, entries from 900 on show 0xFFFF, and the blocks out of the
// selection stay the top 16.
TEST_P(Relocation, ReserveBelowTheDeviceTop) {
  const Variant& v = GetParam();
  bench::SchemeBench b;
  if (v.boot_rom)
    b.Set(kRbaStart, 900);
  else
    b.Set(kMonNext, 916);
  ASSERT_TRUE(Build(b, 16)) << b.ErrorMessage();
  EXPECT_TRUE(b.Host().BlockSelected(1, 900));
  EXPECT_TRUE(b.Host().BlockSelected(1, 1007));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1008));
  EXPECT_EQ(b.Answers().prog_blocks, 1008u);
  ASSERT_TRUE(b.PowerUp({{{5, 700, 905, 1010}, {}, {}, {}}}));
  EXPECT_EQ(b.Translate(5)->at(0), 915u);
  EXPECT_EQ(b.Translate(700)->at(0), 914u);
  // A reserve block of the image uses up a replacement like any other.
  EXPECT_EQ(b.Translate(905)->at(0), 913u);
  TablePages t;
  ASSERT_TRUE(TablePagesGet(b, t)) << b.ErrorMessage();
  EXPECT_EQ(Head(t.page[0], 68), Table16({0x4E, 0x52, 0x04, 0x00, 0x05, 0x00, 0x93, 0x03, 0xBC, 0x02, 0x92, 0x03,
                                          0x89, 0x03, 0xFF, 0xFF, 0xF2, 0x03, 0xFF, 0xFF}));
}

TEST_P(Relocation, ReserveLeavingTheDeviceOrReachingBlockZeroRefused) {
  const Variant& v = GetParam();
  struct Case {
    const char* key;
    std::uint32_t value;
    std::uint32_t direction;  // 0xFFFFFFFF: unset
    bool ok;
  };
  const std::vector<Case> cases =
      v.boot_rom ? std::vector<Case>{{kRbaStart, 0, 0xFFFFFFFF, false},
                                     {kRbaStart, 1, 0xFFFFFFFF, true},
                                     {kRbaStart, 1010, 0xFFFFFFFF, true},  // S + R past the top: N stays
                                     {kRbaStart, 1010, 0, false},          // counting up past the top
                                     {kRbaStart, 1008, 0, true},
                                     {kRbaStart, 0, 2, false}}
               : std::vector<Case>{{kMonNext, 1025, 0xFFFFFFFF, false},
                                   {kMonNext, 16, 0xFFFFFFFF, false},
                                   {kMonNext, 0, 0xFFFFFFFF, false},
                                   {kMonNext, 17, 0xFFFFFFFF, true},
                                   {kMonNext, 1024, 0xFFFFFFFF, true}};
  for (const Case& c : cases) {
    bench::SchemeBench b;
    b.Set(c.key, c.value);
    if (c.direction != 0xFFFFFFFF) b.Set(kDirection, c.direction);
    EXPECT_EQ(Build(b, 16), c.ok) << c.value << " " << c.direction;
    if (!c.ok) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), std::string("the value of '") + c.key + "' is over range!");
    }
  }
}

// Replacements counted down from 16 run out below the listed blocks 1 to 16: the socket fails
// at power-up instead of a 40 in the middle of the job.
TEST_P(Relocation, ReplacementOutsideTheDeviceFailsTheSocket) {
  const Variant& v = GetParam();
  bench::SchemeBench b;
  if (v.boot_rom)
    b.Set(kRbaStart, 1);
  else
    b.Set(kMonNext, 17);
  ASSERT_TRUE(Build(b, 16)) << b.ErrorMessage();
  std::vector<std::uint32_t> low;
  for (std::uint32_t blk = 1; blk <= 16; ++blk) low.push_back(blk);
  ASSERT_TRUE(b.PowerUp({{low, {5}, {}, {}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("No replacement block in the device for block 1 on DUT4 \n"));
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0].mask, 1u);
  EXPECT_EQ(b.Translate(1), (bench::PhysBlocks{1, 1, 1, 1}));
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{5, 16, 5, 5}));
}

TEST_P(Relocation, OutOfRangeRaises40) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, 16)) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(0, 1);
  EXPECT_FALSE(b.Page(1008, 0, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, std::string("..\\") + GetParam().cls);
  EXPECT_FALSE(b.Page(0, 64, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST_P(Relocation, DebugLinesAndBuffers) {
  const Variant& v = GetParam();
  ose::sim::debug_clear();
  bench::SchemeBench b;
  const std::size_t before = b.Host().OutstandingBufs();
  ASSERT_TRUE(Build(b, 16)) << b.ErrorMessage();
  const std::string cls = v.cls;
  EXPECT_NE(ose::sim::debug_text().find(cls + "::Initialize () m_dev_word_size = #1Byte\n"), std::string::npos);
  EXPECT_NE(ose::sim::debug_text().find("Number of Reserved blocks=#16\n"), std::string::npos);
  b.Destroy();
  EXPECT_NE(ose::sim::debug_text().find(cls + ": dtor\n"), std::string::npos);
  EXPECT_EQ(b.Host().OutstandingBufs(), before);

  // The host without memory for a buffer.
  bench::SchemeBench n;
  n.Host().RefuseAllocs(5, 1);
  n.Set(v.rsv_key, 16);
  EXPECT_FALSE(n.Build(v.id));
  EXPECT_EQ(n.ErrorMessage(), "No Enough memory allocated\n");
}

INSTANTIATE_TEST_SUITE_P(Schemes, Relocation, ::testing::ValuesIn(kVariants), VariantName);

}  // namespace
}  // namespace monahans_test
