// The skip scheme under other names (181, 278, 299, 251) and its thin variants: "Block 0 Only"
// (209), "SKIP OMAP4FX7500" (228) and "Skip with Check image ECC" (254).
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/skip/BBMgr_Block0Only.h"
#include "bbm/skip/BBMgr_SKIP_OMAP4FX7500.h"
#include "bbm/skip/BBMgr_Skip_BCH24EC.h"
#include "bbm/skip/BBMgr_Skip_with_Check_image_ECC.h"
#include "skip/skip_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using host::HostCall;

// Compares the skip scheme's relatives with the plain skip behaviour. Four ids must give the same
// translations for this one set of bad blocks under their own names. Scheme 209 adds a program
// selection that leaves out the blocks between the first and the last, and keeps no spare room.
// Schemes 228 and 254 pin logical block 0 to physical block 0 and share the FixedBlockZero suite,
// whose parameters hold the points where they differ. Tests build a scheme, power it up with bad
// blocks where needed, and read translations, fail records and destructor lines.
const SocketBadBlocks kBad = {{{2, 3, 7}, {}, {1, 2}, {500}}};

TEST(SkipAliases, BehaveAsTheSkipSchemeUnderTheirOwnNames) {
  struct Case {
    std::uint32_t id;
    const char* name;
    // True where the object is a BBMgr_Skip itself. Id 251 has a derived class, so it passes the
    // dynamic_cast but not the typeid comparison, and it writes a destructor line of its own.
    bool exact_skip;
    const char* dtor;
  };
  struct Translation {
    std::uint32_t logical;
    PhysBlocks phys;
  };
  // The skip scheme's answers for kBad.
  const Translation skip[] = {{0, {0, 0, 0, 0}},         {2, {4, 2, 4, 2}},
                              {5, {8, 5, 7, 5}},         {500, {503, 500, 502, 501}},
                              {1003, {1006, 1003, 1005, 1004}}};
  for (const Case& c :
       {Case{181, "Skip with Atmel BBM Largepage", true, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        Case{278, "Skip With 3 ByteECC", true, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        Case{299, "Skip Bad Blocks with ECC", true, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        Case{251, "Skip BCH24-EC", false, "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}}) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    ASSERT_TRUE(b.Build(c.id));
    EXPECT_TRUE(b.Logged(std::string("Bad blocking scheme = ") + c.name));
    EXPECT_EQ(typeid(*b.Scheme()) == typeid(BBMgr_Skip), c.exact_skip);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(b.Scheme()), nullptr);
    // 1024 device blocks less 20 reserved for bad ones.
    EXPECT_EQ(b.Answers().prog_blocks, 1004u);
    ASSERT_TRUE(b.PowerUp(kBad));
    // On the first socket blocks 2, 3 and 7 are bad. Logical 2 passes over 2 and 3 and lands on 4;
    // logical 5 would land on 7, which is bad too, and goes to 8; logical 1003 moves by all three
    // to 1006.
    for (const Translation& t : skip) EXPECT_EQ(b.Translate(t.logical), t.phys) << "logical " << t.logical;
    EXPECT_EQ(b.Scheme()->NeedBBMStyleErase(), false);
    EXPECT_EQ(skiptest::DestructorLines(b), c.dtor);
  }
}

// ---- "Block 0 Only" ----

TEST(Block0Only, ProgramSelectionKeepsBlockZeroAndTheLastBlock) {
  SchemeBench b;
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(209));
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_Block0OnlyType: construct\n"), std::string::npos);
  EXPECT_NE(dynamic_cast<BBMgr_Block0OnlyType*>(b.Scheme()), nullptr);
  const auto calls = b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"});
  ASSERT_EQ(calls.size(), 1024u);  // block 0 on, blocks 1 to 1022 off, one apply
  EXPECT_EQ(calls.front(), (HostCall{"BlockSelectSet", {1, 0, 1}}));
  // The call for block 0 comes first, so the index of a call equals its block number.
  for (std::uint32_t blk = 1; blk <= 1022; ++blk) EXPECT_EQ(calls[blk], (HostCall{"BlockSelectSet", {1, blk, 0}}));
  EXPECT_EQ(calls.back(), (HostCall{"BlockSelectApply", {}}));
  EXPECT_EQ(b.Host().ApplyCount(), 1);
  EXPECT_TRUE(b.Host().BlockSelected(1, 0));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1022));
  // No call names block 1023, so it keeps the selection it had before. Code that relies on this
  // scheme must not take the last block for deselected.
  EXPECT_TRUE(b.Host().BlockSelected(1, 1023));
  // The first argument picks the selection: 1 is the one the scheme changes, 0 the one for erase.
  EXPECT_TRUE(b.Host().BlockSelected(0, 500));  // the erase selection is untouched
  EXPECT_EQ(skiptest::DestructorLines(b), "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

TEST(Block0Only, KeepsNoRoomForBadBlocks) {
  struct Case {
    std::uint32_t img_blocks, prog;
  };
  // The full device counts, with no 20 blocks held back. A larger image is capped at 1024 and a
  // smaller one gives its own size, and reading has the same limit.
  for (const Case& c : {Case{1024, 1024}, Case{1100, 1024}, Case{3, 3}}) {
    SchemeGeometry g;
    g.img_blocks = c.img_blocks;
    SchemeBench b(g);
    ASSERT_TRUE(b.Build(209));
    EXPECT_EQ(b.Answers().prog_blocks, c.prog);
    EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), c.prog);
  }
}

TEST(Block0Only, SkipsAndChecksAsTheSkipScheme) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(209));
  ASSERT_TRUE(b.PowerUp({{{}, {0}, {}, {3}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt3"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x2, 0, 1}}));
  // A bad block 0 shifts the data here like any other bad block, so logical 3 goes to 4 on the
  // second socket as it does on the fourth.
  EXPECT_EQ(b.Translate(3), (PhysBlocks{3, 4, 3, 4}));
}

// ---- The fixed block 0 of "SKIP OMAP4FX7500" and "Skip with Check image ECC" ----

struct FixedBlock0 {
  std::uint32_t id;
  const char* file;
  bool block0_check;  // a bad block 0 fails the socket at power-up
  // The expected answer of NeedBBMStyleErase: whether erasing has to go through the scheme's
  // translation.
  bool bbm_erase;
  const char* dtor;
};

const FixedBlock0 kFixed[] = {
    {228, "..\\BBMgr_SKIP_OMAP4FX7500", true, false,
     "BBMgr_SKIP_OMAP4FX7500: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    {254, "..\\BBMgr_Skip_with_Check_image_ECC", false, true,
     "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
};

class FixedBlockZero : public ::testing::TestWithParam<FixedBlock0> {};

TEST_P(FixedBlockZero, BadBlockZeroStillCountsForTheOtherBlocks) {
  const FixedBlock0& c = GetParam();
  SchemeBench b;
  ASSERT_TRUE(b.Build(c.id));
  ASSERT_TRUE(b.PowerUp({{{}, {0}, {}, {}}}));
  EXPECT_EQ(b.Logged("Block 0 is bad on Skt3"), c.block0_check);
  const std::vector<FailRecord> fails = c.block0_check ? std::vector<FailRecord>{{6, 0x2, 0, 1}} : std::vector<FailRecord>{};
  EXPECT_EQ(b.Fails(), fails);
  // Block 0 is bad on the second socket, yet logical 0 stays there. The bad block still counts for
  // the rest, so logical 1 goes to 2 and 10 to 11.
  EXPECT_EQ(b.Translate(0), (PhysBlocks{0, 0, 0, 0}));
  EXPECT_EQ(b.Translate(1), (PhysBlocks{1, 2, 1, 1}));
  EXPECT_EQ(b.Translate(10), (PhysBlocks{10, 11, 10, 10}));
  EXPECT_EQ(b.Scheme()->NeedBBMStyleErase(), c.bbm_erase);
  EXPECT_EQ(skiptest::DestructorLines(b), c.dtor);
}

TEST_P(FixedBlockZero, OnlyBlockZeroEscapesTheRangeCheck) {
  const FixedBlock0& c = GetParam();
  SchemeGeometry g;
  g.dev_blocks = 64;
  g.img_blocks = 64;
  g.blk_bad_max = 4;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(c.id));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {60, 61, 62, 63}}}));
  // The fourth socket is inactive but still range-checked: logical 60 would need block 64 of a
  // device that ends at 63. Logical 0 gets its fixed answer without that check.
  b.SetActiveDuts(0x7);
  EXPECT_EQ(b.Translate(0), (PhysBlocks{0, 0, 0, 0}));
  EXPECT_FALSE(b.Translate(60));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, c.file);
  EXPECT_FALSE(b.Error()->has_message);
}

TEST_P(FixedBlockZero, RequiredGoodAreaAndTooManyBadBlocksFailTheSocket) {
  const FixedBlock0& c = GetParam();
  struct Case {
    SocketBadBlocks bad;
    std::string line;
    std::vector<FailRecord> fails;
  };
  std::vector<std::uint32_t> many;
  // Blocks 100 to 120 are 21 bad blocks, one over the limit of 20, and lie outside the required
  // area.
  for (std::uint32_t k = 0; k < 21; ++k) many.push_back(100 + k);
  // The required area is blocks 0 to 9, so bad block 9 fails the socket and 10 does not. Scheme
  // 254 lets a bad block 0 pass even inside the area, but a further bad block 5 fails the socket.
  // Scheme 228 stops at block 0 in both cases. A socket gets one record, however many rules it
  // breaks.
  const Case cases[] = {
      {{{{}, {0, 5}, {}, {}}}, c.block0_check ? "Block 0 is bad on Skt3" : "Bad block in Required good block area on Skt3",
       {{6, 0x2, 0, 1}}},
      {{{{}, {0}, {}, {}}}, c.block0_check ? "Block 0 is bad on Skt3" : "", c.block0_check
                                                                              ? std::vector<FailRecord>{{6, 0x2, 0, 1}}
                                                                              : std::vector<FailRecord>{}},
      {{{{}, {}, {}, {9}}}, "Bad block in Required good block area on Skt1", {{6, 0x8, 0, 1}}},
      {{{{}, {}, {}, {10}}}, "", {}},
      {{{{}, {}, many, {}}}, "To many bad blocks on Skt2, need:22 blocks", {{6, 0x4, 0, 1}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.line);
    SchemeBench b;
    b.Set("Required good block area: Start block", 0);
    b.Set("Required good block area: Number of blocks", 10);
    ASSERT_TRUE(b.Build(c.id));
    ASSERT_TRUE(b.PowerUp(t.bad));
    if (!t.line.empty()) {
      EXPECT_TRUE(b.Logged(t.line));
    }
    EXPECT_EQ(b.Fails(), t.fails);
    // The list can hold one block more while reports come in, so the limit of 20 is checked after
    // power-up, when the excess has been cut.
    for (int i = 0; i < 4; ++i) EXPECT_LE(b.Scheme()->m_bb_listed[i], 20u);
  }
}

TEST_P(FixedBlockZero, StopAskedWhenTheHostEndsOnAFailure) {
  const FixedBlock0& c = GetParam();
  SchemeBench b;
  b.Set("Required good block area: Start block", 0);
  b.Set("Required good block area: Number of blocks", 10);
  ASSERT_TRUE(b.Build(c.id));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  // Block 3 lies in the required area 0 to 9, so the socket fails. Under the Stop policy that ends
  // the power-up and leaves the stop request set.
  EXPECT_FALSE(b.PowerUp({{{}, {}, {3}, {}}}));
  EXPECT_TRUE(b.StopAsked());
}

INSTANTIATE_TEST_SUITE_P(Ids, FixedBlockZero, testing::ValuesIn(kFixed),
                         [](const testing::TestParamInfo<FixedBlock0>& i) { return "Id" + std::to_string(i.param.id); });

}  // namespace
