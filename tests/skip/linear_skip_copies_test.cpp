// The linear-skip copies that derive straight from BadBlockMgr: "Skip with Specail Bad Block
// Mark" (60), "Thales Navigation Skip" (23), "Magellan Navigation large blocks" (150) and
// "Skip With Monahans ECC" (192), with the mark maps of 60 and 150.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "bbm/BBMgr_Skip.h"
#include "bbm/skip/BBMgr_Magellan_Nav_Skip.h"
#include "bbm/skip/BBMgr_Skip_BBMark.h"
#include "bbm/skip/BBMgr_Skip_Monahans_ECC.h"
#include "bbm/skip/BBMgr_Thales_Nav_Skip.h"
#include "skip/skip_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using host::FailRecord;
using skiptest::MapCodes;
using skiptest::MapWith;

constexpr const char* kOffsetKey = "Bad Block Marker Offset";
constexpr const char* kMasksKey = "Bad Block Mark Masks";

struct Copy {
  std::uint32_t id;
  const char* name;
  const char* file;
  const char* dtor;
  bool has_map;
};

const Copy kCopies[] = {
    {60, "Skip with Specail Bad Block Mark", "..\\BBMgr_Skip_BBMark", "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n",
     true},
    {23, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip", "BBMgr_Thales_Nav_Skip: dtor\nBadBlockMgr: dtor\n",
     false},
    {150, "Magellan Navigation large blocks", "..\\BBMgr_Magellan_Nav_Skip",
     "BBMgr_Magellan_Nav_Skip: dtor\nBadBlockMgr: dtor\n", true},
    {192, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC",
     "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n", false},
};

class LinearSkipCopy : public ::testing::TestWithParam<Copy> {
 protected:
  // Id 60 needs its mark offset; the others ignore the key.
  void SetUp() override { b_.Set(kOffsetKey, 2); }
  SchemeBench b_;
};

TEST_P(LinearSkipCopy, SkipsEachSocketsBadBlocksFromBlockZero) {
  const Copy& c = GetParam();
  ASSERT_TRUE(b_.Build(c.id)) << b_.ErrorMessage();
  EXPECT_TRUE(b_.Logged(std::string("Bad blocking scheme = ") + c.name));
  EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(b_.Scheme()), nullptr);  // a copy, not the skip scheme
  EXPECT_EQ(b_.Answers().prog_blocks, 1004u);
  EXPECT_EQ(b_.Scheme()->NumBlocksReadGet(), 1004u);
  EXPECT_EQ(b_.Answers().bb_mark_offset, 0u);
  ASSERT_TRUE(b_.PowerUp({{{4, 11}, {2, 3, 7}, {}, {10}}}));
  EXPECT_TRUE(b_.Fails().empty());
  struct Case {
    std::uint32_t logical;
    PhysBlocks phys;
  };
  for (const Case& t : {Case{0, {0, 0, 0, 0}}, Case{2, {2, 4, 2, 2}}, Case{10, {12, 13, 10, 11}},
                        Case{1003, {1005, 1006, 1003, 1004}}}) {
    auto phys = b_.Translate(t.logical);
    ASSERT_TRUE(phys) << b_.ErrorMessage();
    EXPECT_EQ(*phys, t.phys) << "logical " << t.logical;
  }
}

TEST_P(LinearSkipCopy, KeepsTheBasePowerUpChecksAndPageSource) {
  const Copy& c = GetParam();
  ASSERT_TRUE(b_.Build(c.id));
  ASSERT_TRUE(b_.PowerUp({{{}, {0}, {}, {}}}));
  EXPECT_TRUE(b_.Logged("Block 0 is bad on Skt3"));
  EXPECT_EQ(b_.Fails(), (std::vector<FailRecord>{{6, 0x2, 0, 1}}));
  bench::Window w = b_.MakeWindow(7, 1);
  auto page = b_.Page(7, 3, w.info);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(page->data[0], w.bytes.data() + 3 * 2112);
}

TEST_P(LinearSkipCopy, TranslationPastTheDeviceRaisesEvenForAnInactiveSocket) {
  const Copy& c = GetParam();
  SchemeGeometry g;
  g.dev_blocks = 64;
  g.img_blocks = 64;
  g.blk_bad_max = 4;
  SchemeBench b(g);
  b.Set(kOffsetKey, 2);
  ASSERT_TRUE(b.Build(c.id));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {60, 61, 62, 63}}}));
  b.SetActiveDuts(0x7);  // DUT 4 out
  EXPECT_TRUE(b.Translate(59));
  EXPECT_FALSE(b.Translate(60));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, c.file);
  EXPECT_FALSE(b.Error()->has_message);
}

TEST_P(LinearSkipCopy, MapOfferAndDestructorLines) {
  const Copy& c = GetParam();
  ASSERT_TRUE(b_.Build(c.id));
  EXPECT_EQ(b_.Scheme()->HasSpecialBBmark(), c.has_map);
  EXPECT_EQ(b_.Scheme()->GetSpecialBBmark() != nullptr, c.has_map);
  EXPECT_EQ(skiptest::DestructorLines(b_), c.dtor);
  EXPECT_EQ(b_.Host().OutstandingBufs(), 0u);  // the maps go back to the host
}

INSTANTIATE_TEST_SUITE_P(Ids, LinearSkipCopy, testing::ValuesIn(kCopies),
                         [](const testing::TestParamInfo<Copy>& i) { return "Id" + std::to_string(i.param.id); });

// ---- "Skip with Specail Bad Block Mark": its 32-entry map ----

TEST(SkipBBMark, MapsOnBothBusWidths) {
  struct Case {
    const char* what;
    std::uint8_t width;
    std::uint32_t offset;
    std::optional<std::uint32_t> masks;
    std::initializer_list<std::pair<std::uint32_t, unsigned short>> marked;
  };
  const Case cases[] = {
      {"x8, offset 2", 8, 2, {}, {{0, 3}, {2, 3}, {5, 3}}},
      {"x8, masks have no effect", 8, 9, 2, {{0, 3}, {5, 3}, {9, 3}}},
      {"x8, offset 30", 8, 30, {}, {{0, 3}, {5, 3}, {30, 3}}},
      {"x16, masks 2, offset 9", 16, 9, 2, {{0, 5}, {5, 5}, {9, 5}}},
      {"x16, masks 1, offset 9", 16, 9, 1, {{0, 3}, {5, 3}, {9, 3}}},
      {"x16, masks not set, offset 9", 16, 9, {}, {{0, 1}, {5, 1}, {9, 1}}},
      {"x16, masks 3 mark nothing", 16, 9, 3, {}},
      {"x16, offset 3 is cleared", 16, 3, 0, {{0, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.width == 16 ? skiptest::X16() : SchemeGeometry{});
    b.Set(kOffsetKey, c.offset);
    if (c.masks) b.Set(kMasksKey, *c.masks);
    ASSERT_TRUE(b.Build(60)) << b.ErrorMessage();
    auto want = MapWith(32, c.marked);
    want[31] = 15;
    EXPECT_EQ(MapCodes(b.Scheme()->GetSpecialBBmark(), 32), want);
    EXPECT_EQ(b.Host().OutstandingBytes(), 64u);
  }
}

TEST(SkipBBMark, OffsetKeyIsRequiredAndBounded) {
  struct Case {
    std::optional<std::uint32_t> offset;
    const char* message_part;
  };
  for (const Case& c : {Case{{}, "Missing parameter: Bad Block Marker Offset"}, Case{31, "\"Bad Block Marker Offset\""},
                        Case{32, "\"Bad Block Marker Offset\""}, Case{1000, "1000"}}) {
    SCOPED_TRACE(c.message_part);
    SchemeBench b;
    if (c.offset) b.Set(kOffsetKey, *c.offset);
    EXPECT_FALSE(b.Build(60));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_BBMark");
    EXPECT_NE(b.ErrorMessage().find(c.message_part), std::string::npos) << b.ErrorMessage();
  }
}

TEST(SkipBBMark, MapIsBuiltOnceAndOfferedFromConstruction) {
  SchemeBench b;
  b.Set(kOffsetKey, 2);
  BadBlockMgr* s = nullptr;
  ASSERT_TRUE(b.Run([&] { s = BBMgr_Skip_BBMark::Construct(&b.Params()); }));
  EXPECT_TRUE(s->HasSpecialBBmark());
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);  // before Initialize
  ASSERT_TRUE(b.Run([&] { s->Initialize(); }));
  unsigned short* map = s->GetSpecialBBmark();
  ASSERT_NE(map, nullptr);
  b.Set(kOffsetKey, 7);
  ASSERT_TRUE(b.Run([&] { s->Initialize(); }));
  EXPECT_EQ(s->GetSpecialBBmark(), map);
  EXPECT_EQ(map[2], 3);
  EXPECT_EQ(map[7], 0);
  EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
  b.Run([&] { s->DeleteObj(); });
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

TEST(SkipBBMark, HostWithoutMemoryOrOddBusWidthRaises) {
  {
    SchemeBench b;
    b.Set(kOffsetKey, 2);
    b.Host().RefuseAllocs();
    EXPECT_FALSE(b.Build(60));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
  }
  {
    SchemeGeometry g;
    g.data_width = 32;
    g.page_size = 512;
    g.spare_size = 16;
    SchemeBench b(g);
    b.Set(kOffsetKey, 2);
    EXPECT_FALSE(b.Build(60));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_BBMark");
  }
}

// ---- "Magellan Navigation large blocks": spare byte 5 alone ----

TEST(MagellanNavSkip, MapMarksSpareByteFiveOnly) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(150));
  EXPECT_EQ(MapCodes(b.Scheme()->GetSpecialBBmark(), 64), MapWith(64, {{5, 3}, {63, 15}}));
  EXPECT_EQ(b.Host().OutstandingBytes(), 128u);
}

TEST(MagellanNavSkip, OnlyAnEightBitBusIsAccepted) {
  SchemeBench b(skiptest::X16());
  EXPECT_FALSE(b.Build(150));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "device data width specified niether 16 nor 8!?");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Magellan_Nav_Skip");
}

TEST(MagellanNavSkip, HostWithoutMemoryRaises) {
  SchemeBench b;
  b.Host().RefuseAllocs();
  EXPECT_FALSE(b.Build(150));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
}

TEST(MagellanNavSkip, ASecondInitializeKeepsTheMap) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(150));
  unsigned short* map = b.Scheme()->GetSpecialBBmark();
  ASSERT_TRUE(b.Run([&] { b.Scheme()->Initialize(); }));
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), map);
  EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
}

}  // namespace
