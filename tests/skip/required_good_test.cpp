// The skips with required good blocks: "Skip_Inventec" (88, blocks 0 to 9), "Skip with
// Required Good Blocks" (94, the job's area) and "Skip Bad Blocks within PrivateArea" (107).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bbm/skip/BBMgr_Skip_Inventec.h"
#include "bbm/skip/BBMgr_Skip_PrivateArea.h"
#include "bbm/skip/BBMgr_Skip_RGB.h"
#include "skip/skip_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using skiptest::MapCodes;
using skiptest::MapWith;

// Checks three skip schemes that put demands on a range of blocks, with SetUpJob supplying the
// keys they need before Build. Schemes 88 and 94 turn a bad block inside their area into a failure
// of the socket and keep it off the bad-block list, so it does not shift the translation. Scheme
// 107 lists bad blocks as usual and uses its key to limit how many logical blocks are programmed.
// The ProtectedArea suite covers what 88 and 94 share, and RequiredGood what all three share.
// Tests read the results from the bench: fail records, log, debug text and the scheme's own lists.
constexpr const char* kStartKey = "Required good block area: Start block";
constexpr const char* kCountKey = "Required good block area: Number of blocks";
constexpr const char* kPrivateKey = "Blocks of Private Area";

// A failure report of a bad block in the protected area: the block's middle column address.
FailRecord AreaFail(std::uint8_t mask, std::uint32_t block) { return {6, mask, block * 4096 + 2048, 0}; }

// Sets what each scheme needs to build.
void SetUpJob(SchemeBench& b, std::uint32_t id) {
  // Scheme 88 gets no key because its area is fixed at blocks 0 to 9. For 94, start 100 and count
  // 5 give blocks 100 to 104, so the 102 returned by Inside() lies within. The keys must be set
  // before Build, which fails without them.
  if (id == 94) {
    b.Set(kStartKey, 100);
    b.Set(kCountKey, 5);
  }
  if (id == 107) b.Set(kPrivateKey, 200);
}

TEST(SkipInventec, BadBlockInBlocksZeroToNineFailsTheSocketAndIsNotListed) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(88));
  ose::sim::debug_clear();
  ASSERT_TRUE(b.PowerUp({{{}, {9, 10}, {}, {}}}));
  // Comparing the position with 0 demands that this message is the very first debug text after the
  // clear, not merely present.
  EXPECT_EQ(ose::sim::debug_text().find(
                "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n"),
            0u);
  // Mask 0x2 is the socket in position 1, and block 9 gives the address 9 * 4096 + 2048 = 38912.
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{AreaFail(0x2, 9)}));
  EXPECT_EQ(b.Scheme()->m_bb_listed[1], 1u);
  EXPECT_EQ(b.Scheme()->m_bb_found[1], 2u);
  // The failed socket is reported disabled, with its listed block.
  EXPECT_TRUE(b.Logged("Skt3 bad blocks= <disabled>  10,")) << testing::PrintToString(b.Log());
  // Only the listed block 10 moves the socket's data, from 10 to 11. Block 9 is bad but not
  // listed, so it still translates to itself in the next check.
  EXPECT_EQ(b.Translate(10), (PhysBlocks{10, 11, 10, 10}));
  EXPECT_EQ(b.Translate(9), (PhysBlocks{9, 9, 9, 9}));
}

TEST(SkipInventec, BadBlockZeroIsCaughtByTheAreaNotByTheBaseCheck) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(88));
  ASSERT_TRUE(b.PowerUp({{{0}, {}, {0}, {}}}));
  // The area's record has address 2048 and a last field of 0. The base check for block 0 would
  // leave address 0 and a last field of 1, so the records alone tell the two apart.
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{AreaFail(0x1, 0), AreaFail(0x4, 0)}));
  EXPECT_FALSE(b.Logged("Block 0 is bad on Skt4"));
}

TEST(SkipRGB, TheJobsAreaFailsTheSocketAndItsNeighboursAreListed) {
  SchemeBench b;
  SetUpJob(b, 94);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(94));
  EXPECT_NE(ose::sim::debug_text().find("RequiredGood Block start=#100, Number of Required good block=#5\n"),
            std::string::npos);
  ose::sim::debug_clear();
  // Blocks 99 and 105 sit just outside both ends of the area 100 to 104, so an area taken one
  // block too wide or too narrow changes the fail records and the list.
  ASSERT_TRUE(b.PowerUp({{{99, 100, 101, 102, 103, 104, 105}, {}, {}, {}}}));
  std::vector<FailRecord> fails;
  // The same socket gets one record per bad block in the area, five in all; its first failure does
  // not silence the later ones.
  for (std::uint32_t blk = 100; blk <= 104; ++blk) fails.push_back(AreaFail(0x1, blk));
  EXPECT_EQ(b.Fails(), fails);
  EXPECT_NE(ose::sim::debug_text().find(
                "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#104 found within the block#100~#104 is not allowed\n"),
            std::string::npos);
  EXPECT_EQ(b.Scheme()->m_bb_listed[0], 2u);
  EXPECT_EQ(b.Scheme()->m_bb_table_p[0][0].bad_blk_num, 99u);
  EXPECT_EQ(b.Scheme()->m_bb_table_p[0][1].bad_blk_num, 105u);
  EXPECT_TRUE(b.Logged("Skt4 bad blocks= <disabled>  99, 105,")) << testing::PrintToString(b.Log());
  // Blocks refused by the area still count as found: 5 refused and 2 listed make 7.
  EXPECT_EQ(b.Scheme()->m_bb_found[0], 7u);
}

TEST(SkipRGB, BadBlockZeroOutsideTheAreaMeetsTheBaseCheck) {
  SchemeBench b;
  SetUpJob(b, 94);
  ASSERT_TRUE(b.Build(94));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {0}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt1"));
  // Block 0 lies outside the area 100 to 104, so this is the base check's record: address 0 and
  // last field 1, not the middle column address that AreaFail computes.
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x8, 0, 1}}));
}

TEST(SkipRGB, BothAreaKeysAreRequired) {
  struct Case {
    bool start, count;
    const char* message;
  };
  // Each case sets one key and leaves out the other, so the message must name the key that is
  // absent.
  for (const Case& c : {Case{false, true, "Missed Special Feature 'Required good block area: Start block'"},
                        Case{true, false, "Missed Special Feature 'Required good block area: Number of blocks'"}}) {
    SchemeBench b;
    if (c.start) b.Set(kStartKey, 100);
    if (c.count) b.Set(kCountKey, 5);
    EXPECT_FALSE(b.Build(94));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_RGB");
  }
}

// ---- What Inventec and RGB share ----

class ProtectedArea : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  std::uint32_t Id() const { return GetParam(); }
  // A block inside each scheme's area.
  std::uint32_t Inside() const { return Id() == 88 ? 3 : 102; }
};

TEST_P(ProtectedArea, EverySocketOfTheMaskIsFailedAndTheHostMayStop) {
  SchemeBench b;
  SetUpJob(b, Id());
  ASSERT_TRUE(b.Build(Id()));
  ASSERT_TRUE(b.PowerUp({{{Inside()}, {}, {Inside()}, {}}}));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{AreaFail(0x1, Inside()), AreaFail(0x4, Inside())}));

  // The earlier records are dropped so that the comparison below sees this power-up alone.
  b.Host().ClearFailReports();
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{}, {Inside()}, {}, {Inside()}}}));
  EXPECT_EQ(b.ErrorMessage(), "Unknown error calling ReportBadBlock");
  // Both sockets are on record although the host asked to stop. The failure of the first does not
  // keep the second from being reported; the error is raised all the same.
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{AreaFail(0x2, Inside()), AreaFail(0x8, Inside())}));
}

TEST_P(ProtectedArea, AFullListTakesNoMoreBlocks) {
  SchemeBench b;
  SetUpJob(b, Id());
  ASSERT_TRUE(b.Build(Id()));
  std::vector<std::uint32_t> bad;
  // Blocks 300 to 324 lie outside the areas of both schemes, so the list's own limit is what stops
  // them.
  for (std::uint32_t k = 0; k < 25; ++k) bad.push_back(300 + k);
  ASSERT_TRUE(b.PowerUp({{{}, {}, bad, {}}}));
  EXPECT_EQ(b.Scheme()->m_bb_found[2], 25u);
  // 21 listed of 25 found: the report's first line, cut after a comma.
  bool reported = false;
  for (const std::string& line : b.Log())
    reported = reported || line.rfind("Skt2 bad blocks= <25> found(only 21 listed) 300, 301,", 0) == 0;
  EXPECT_TRUE(reported);
  EXPECT_TRUE(b.Logged("To many bad blocks on Skt2, need:22 blocks"));
  // The list grows to 21, one over the room of 20, which is how the excess is noticed. The
  // power-up check then fails the socket and leaves the count at 20, so the 21 in the log line and
  // the 20 here belong to different moments.
  EXPECT_EQ(b.Scheme()->m_bb_listed[2], 20u);
}

TEST_P(ProtectedArea, ReportBeforeInitializeRaises) {
  SchemeBench b;
  SetUpJob(b, Id());
  BadBlockMgr* s = nullptr;
  b.Set("Bad block handling type", Id());
  // The scheme is constructed by hand, with the type key that selects it, because this test needs
  // an object on which Initialize has not run yet. It does not come from Build, so the test also
  // deletes it itself.
  ASSERT_TRUE(b.Run([&] { s = BadBlockMgr::Construct(&b.Params(), nullptr); }));
  EXPECT_FALSE(b.Run([&] { s->ReportBadBlock(1, 5); }));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "not intialized");
  b.Run([&] { s->DeleteObj(); });
}

TEST_P(ProtectedArea, MapIsKeptButNotOffered) {
  struct Case {
    bool x16;
    skiptest::MarkMap map;
  };
  const bool inventec = Id() == 88;
  // On the 8-bit bus the two schemes differ: 88 has code 4 at entries 5, 21, 37 and 53, while 94
  // has code 3 at entry 5 alone. On the 16-bit bus they share one map. Entry 63 holds 15 in all of
  // them.
  auto x8 = inventec ? MapWith(64, {{5, 4}, {21, 4}, {37, 4}, {53, 4}, {63, 15}}) : MapWith(64, {{5, 3}, {63, 15}});
  for (const Case& c : {Case{false, x8}, Case{true, MapWith(64, {{0, 1}, {63, 15}})}}) {
    SCOPED_TRACE(c.x16 ? "x16" : "x8");
    SchemeGeometry g;
    if (c.x16) {
      g.data_width = 16;
      g.page_size = 2048;  // words: 64 spare words as on the 8-bit device
    }
    SchemeBench b(g);
    SetUpJob(b, Id());
    ASSERT_TRUE(b.Build(Id())) << b.ErrorMessage();
    // The scheme answers that it has no special map and yet returns a pointer to one. Callers that
    // ask first will not use it, so the two answers must be checked separately.
    EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
    unsigned short* map = b.Scheme()->GetSpecialBBmark();
    EXPECT_EQ(MapCodes(map, 64), c.map);
    // 64 entries of 2 bytes each; the map is the only host memory held.
    EXPECT_EQ(b.Host().OutstandingBytes(), 128u);
    // A second Initialize must keep the same buffer. A fresh one would change the pointer and
    // leave two buffers outstanding.
    ASSERT_TRUE(b.Run([&] { b.Scheme()->Initialize(); }));
    EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), map);
    EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
    b.Destroy();
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

TEST_P(ProtectedArea, NoHostMemoryMeansNoMapAndNoError) {
  SchemeBench b;
  SetUpJob(b, Id());
  b.Host().RefuseAllocs();
  // The build succeeds because these schemes can do without the map; a refused allocation just
  // leaves the pointer null.
  ASSERT_TRUE(b.Build(Id())) << b.ErrorMessage();
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
}

TEST_P(ProtectedArea, OddBusWidthRaisesWhileTheMapIsBuilt) {
  SchemeGeometry g;
  g.data_width = 32;
  g.page_size = 1024;
  SchemeBench b(g);
  SetUpJob(b, Id());
  EXPECT_FALSE(b.Build(Id()));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "device data width specified niether 16 nor 8!?");
}

// Scheme 107 is not in this suite: it returns no map and does not refuse bad blocks in its range.
INSTANTIATE_TEST_SUITE_P(Ids, ProtectedArea, testing::Values(88u, 94u),
                         [](const testing::TestParamInfo<std::uint32_t>& i) { return "Id" + std::to_string(i.param); });

// ---- All three ----

struct Required {
  std::uint32_t id;
  const char* file;
  // Kept apart from the file name because the two can differ: 107 reports errors under
  // BBMgr_Skip_PrivateArea but prints BBMgr_Skip_PRA. The derived class's line comes before the
  // base's, as C++ runs destructors in that order.
  const char* dtor;
};

const Required kRequired[] = {
    {88, "..\\BBMgr_Skip_Inventec", "BBMgr_Skip_Inventec: dtor\nBadBlockMgr: dtor\n"},
    {94, "..\\BBMgr_Skip_RGB", "BBMgr_Skip_RGB: dtor\nBadBlockMgr: dtor\n"},
    {107, "..\\BBMgr_Skip_PrivateArea", "BBMgr_Skip_PRA: dtor\nBadBlockMgr: dtor\n"},
};

class RequiredGood : public ::testing::TestWithParam<Required> {};

TEST_P(RequiredGood, OnlyLargePageDevicesAreAccepted) {
  const Required& c = GetParam();
  SchemeGeometry g;
  g.page_size = 512;
  g.spare_size = 16;
  SchemeBench b(g);
  SetUpJob(b, c.id);
  EXPECT_FALSE(b.Build(c.id));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Only Large page devices supportted by this BBM now");
  EXPECT_EQ(b.Error()->file, c.file);
}

TEST_P(RequiredGood, LinearSkipAndDestructorLines) {
  const Required& c = GetParam();
  SchemeBench b;
  SetUpJob(b, c.id);
  ASSERT_TRUE(b.Build(c.id));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {20, 21}, {}}}));
  EXPECT_EQ(b.Translate(20), (PhysBlocks{20, 20, 22, 20}));
  EXPECT_EQ(skiptest::DestructorLines(b), c.dtor);
}

TEST_P(RequiredGood, TranslationPastTheDeviceRaisesForAnySocket) {
  const Required& c = GetParam();
  SchemeGeometry g;
  g.dev_blocks = 64;
  g.img_blocks = 64;
  g.blk_bad_max = 4;
  SchemeBench b(g);
  SetUpJob(b, c.id);
  // The defaults from SetUpJob, 100 and 200, do not fit a 64-block device, so they are replaced.
  // 60 is the largest private area here, 64 blocks less the 4 reserved for bad ones.
  if (c.id == 94) b.Set(kStartKey, 20);
  if (c.id == 107) b.Set(kPrivateKey, 60);
  ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {60, 61, 62, 63}}}));
  // Mask 0x7 switches off the fourth socket, the only one with bad blocks. Its logical block 60
  // would land on 60 + 4 = 64, past the last block 63, and the range check raises although the
  // socket is inactive.
  b.SetActiveDuts(0x7);
  EXPECT_FALSE(b.Translate(60));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, c.file);
}

INSTANTIATE_TEST_SUITE_P(Ids, RequiredGood, testing::ValuesIn(kRequired),
                         [](const testing::TestParamInfo<Required>& i) { return "Id" + std::to_string(i.param.id); });

// ---- "Skip Bad Blocks within PrivateArea" ----

TEST(SkipPrivateArea, ProgramsOnlyThePrivateArea) {
  SchemeGeometry g;
  // An image of 300 blocks makes the key's 200 the smaller limit, so the programmed count must
  // come from the key.
  g.img_blocks = 300;
  SchemeBench b(g);
  b.Set(kPrivateKey, 200);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(107));
  EXPECT_NE(dynamic_cast<BBMgr_Skip_PRA*>(b.Scheme()), nullptr);
  const std::string debug = ose::sim::debug_text();
  EXPECT_NE(debug.find("BBMgr_Skip_PRA::Initialize ()\n"), std::string::npos);
  EXPECT_NE(debug.find("Blocks of Private Area=#200\n"), std::string::npos);
  EXPECT_EQ(b.Answers().prog_blocks, 200u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 200u);
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  // The private area counts logical blocks: skipped bad blocks push them past block 199.
  ASSERT_TRUE(b.PowerUp({{{5, 150}, {}, {}, {}}}));
  // Bad blocks 5 and 150 both lie below, so logical 199 moves by two to 201.
  EXPECT_EQ(b.Translate(199), (PhysBlocks{201, 199, 199, 199}));
}

TEST(SkipPrivateArea, AreaSizeIsRequiredAndBounded) {
  struct Case {
    std::optional<std::uint32_t> value;
    std::uint32_t img_blocks;
    bool ok;
    std::uint32_t prog;
    const char* message;
  };
  // The limit is 1024 - 20 = 1004, so 1004 passes and 1005 is refused. Within it the smaller of
  // key and image counts: 500 with a 100-block image gives 100. A key of 0 is accepted and
  // programs nothing, unlike an absent key, which is an error.
  for (const Case& c : {Case{1004, 1024, true, 1004, ""}, Case{1005, 1024, false, 0,
                                                                "the value of 'Blocks of Private Area' is over range!"},
                        Case{{}, 1024, false, 0, "Missed Special Feature 'Blocks of Private Area'"},
                        Case{500, 100, true, 100, ""}, Case{0, 100, true, 0, ""}}) {
    SCOPED_TRACE(c.message);
    SchemeGeometry g;
    g.img_blocks = c.img_blocks;
    SchemeBench b(g);
    if (c.value) b.Set(kPrivateKey, *c.value);
    ASSERT_EQ(b.Build(107), c.ok);
    if (c.ok) {
      EXPECT_EQ(b.Answers().prog_blocks, c.prog);
    } else {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_PrivateArea");
    }
  }
}

TEST(SkipPrivateArea, BaseBadBlockChecks) {
  SchemeBench b;
  b.Set(kPrivateKey, 200);
  ASSERT_TRUE(b.Build(107));
  ASSERT_TRUE(b.PowerUp({{{}, {0, 3}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt3"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x2, 0, 1}}));
  // Blocks 0 and 3 both lie in the private area and both are listed. Only block 0 fails the
  // socket, and that through the base check.
  EXPECT_EQ(b.Scheme()->m_bb_listed[1], 2u);
}

}  // namespace
