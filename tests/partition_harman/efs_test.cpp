// The Qualcomm EFS layouts on the scheme bench: "Qualcomm MSM6100 EFS style", "Qualcomm
// MSM6280 EFS style" and "Qualcomm MSM EFS Skip". The boot/code part from block 0, the EFS
// part moved to its device start, the gap between them; each scheme's socket check, the skip
// scheme's gap placement and erase selection, and the EFS part that bad blocks would push
// past the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/partition/QualcommEfsScheme.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr long k6100 = 9, k6280 = 56, kSkip = 43;
const long kAll[] = {k6100, k6280, kSkip};

struct Efs {
  std::uint32_t dev_start, img_start, boot;
};

void SetEfs(SchemeBench& b, const Efs& e) {
  b.Set("EFS: Device Start block", e.dev_start);
  b.Set("EFS: Image Start block", e.img_start);
  b.Set("EFS: Boot/Code Partition Size", e.boot);
}

QualcommEfsScheme* EfsOf(SchemeBench& b) { return dynamic_cast<QualcommEfsScheme*>(b.Scheme()); }

// BlockSelectSet calls of one kind, in order.
std::vector<std::int64_t> Selections(SchemeBench& b, int kind) {
  std::vector<std::int64_t> out;
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet"})) {
    if (c.args.at(0) != kind) continue;
    EXPECT_EQ(c.args.at(2), 0) << "block " << c.args.at(1);
    out.push_back(c.args.at(1));
  }
  return out;
}

std::vector<std::int64_t> Range(std::int64_t lo, std::int64_t hi) {
  std::vector<std::int64_t> v;
  for (std::int64_t b = lo; b <= hi; ++b) v.push_back(b);
  return v;
}

TEST(QualcommEfs, WithoutKeysTheEfsPartIsEmpty) {
  // 1023, 1023 and 900: logical 0 to 899 carry the boot/code part, the rest of the 1,004
  // programmable blocks are gap.
  for (long id : kAll) {
    SCOPED_TRACE(id);
    SchemeBench b;
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    QualcommEfsScheme* s = EfsOf(b);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_efs_dev_start, 1023u);
    EXPECT_EQ(s->m_efs_img_start, 1023u);
    EXPECT_EQ(s->m_boot_code_size, 900u);
    EXPECT_EQ(s->m_efs_padding, 123u);
    EXPECT_EQ(b.Answers().prog_blocks, 1004u);
    EXPECT_EQ(Selections(b, 1), Range(900, 1022));
    EXPECT_EQ(b.Host().ApplyCount(), 0);
    ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
    EXPECT_EQ(b.Translate(899), (PhysBlocks{900, 899, 899, 899}));
    // The skip scheme keeps the gap behind the boot/code part, below block 1023.
    const PhysBlocks gap = id == kSkip ? PhysBlocks{951, 950, 950, 950} : PhysBlocks{kNone, kNone, kNone, kNone};
    EXPECT_EQ(b.Translate(950), gap);
  }
}

// Boot/code part 100 blocks, gap 100 to 199, EFS part logical 200 to 399 from block 300.
const Efs kLayout{300, 200, 100};
// DUT 1: two bad blocks in the boot/code part; DUT 2: one in the padding and the EFS start
// block; DUT 3: a run at the EFS part's 51st block; DUT 4: none.
const bench::SocketBadBlocks kBad = {{{5, 6}, {150, 300}, {350, 351}, {}}};

SchemeGeometry Image400() {
  SchemeGeometry g;
  g.img_blocks = 400;
  return g;
}

TEST(QualcommEfs, MapsPerScheme) {
  struct Case {
    long id;
    std::uint32_t logical;
    PhysBlocks phys;
  };
  const Case cases[] = {
      // The boot/code part skips from block 0.
      {k6100, 4, {4, 4, 4, 4}},
      {k6100, 5, {7, 5, 5, 5}},
      {k6100, 99, {101, 99, 99, 99}},
      // The gap is not mapped.
      {k6100, 100, {kNone, kNone, kNone, kNone}},
      {k6100, 199, {kNone, kNone, kNone, kNone}},
      // The EFS part from block 300; the bad blocks below it never shift it. DUT 2, failed for
      // its bad start block, is mapped all the same.
      {k6100, 200, {300, 301, 300, 300}},
      {k6100, 249, {349, 350, 349, 349}},
      {k6100, 250, {350, 351, 352, 350}},
      {k6100, 399, {499, 500, 501, 499}},
      // The MSM6280 and skip schemes step over a bad EFS start block.
      {k6280, 200, {300, 301, 300, 300}},
      {k6280, 399, {499, 500, 501, 499}},
      {k6280, 150, {kNone, kNone, kNone, kNone}},
      {kSkip, 200, {300, 301, 300, 300}},
      // The skip scheme's gap follows the boot/code part: DUT 1 two blocks on, DUT 2 past 150.
      {kSkip, 100, {102, 100, 100, 100}},
      {kSkip, 149, {151, 149, 149, 149}},
      {kSkip, 150, {152, 151, 150, 150}},
      {kSkip, 199, {201, 200, 199, 199}},
  };
  for (long id : kAll) {
    SCOPED_TRACE(id);
    SchemeBench b(Image400());
    SetEfs(b, kLayout);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    EXPECT_EQ(Selections(b, 1), Range(100, 199));
    ASSERT_TRUE(b.PowerUp(kBad));
    for (const Case& c : cases) {
      if (c.id != id) continue;
      SCOPED_TRACE(c.logical);
      EXPECT_EQ(b.Translate(c.logical), c.phys);
    }
    // Only the MSM6100 scheme checks the device start block.
    if (id == k6100) {
      EXPECT_TRUE(b.Logged("Device FS Start block is bad on DUT 3."));
      EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x2, 0, 1}}));
    } else {
      EXPECT_TRUE(b.Fails().empty());
    }
    EXPECT_TRUE(Selections(b, 0).empty());
  }
}

TEST(QualcommEfs, PaddingChecks) {
  // Boot/code part 100 blocks, device start 103: 3 blocks of padding.
  const Efs layout{103, 100, 100};
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;  // DUT 1's
    const char* line6100;            // the line of each scheme; null: the socket passes
    const char* line6280;
    const char* line_skip;
  };
  const char* const kPad4 =
      "There are too many bad blocks before the FS start on the device need:4 blocks of padding on DUT4 \n";
  const Case cases[] = {
      {"exactly the padding", {5, 6, 7}, nullptr, nullptr, nullptr},
      {"one more than the padding", {5, 6, 7, 8}, kPad4, "Reserved block array too small, need:4 blocks on DUT4 \n",
       kPad4},
      {"the device start block counts against the padding", {5, 6, 7, 103}, "Device FS Start block is bad on DUT 4.",
       "Reserved block array too small, need:4 blocks on DUT4 \n", kPad4},
      {"bad blocks of the EFS part count only for the MSM6280 scheme", {5, 6, 500, 600}, nullptr,
       "Reserved block array too small, need:4 blocks on DUT4 \n", nullptr},
      {"three at or below the start with one above", {5, 6, 103, 600}, "Device FS Start block is bad on DUT 4.",
       "Reserved block array too small, need:4 blocks on DUT4 \n", nullptr},
  };
  for (const Case& c : cases) {
    for (long id : kAll) {
      SCOPED_TRACE(testing::Message() << c.what << ", scheme " << id);
      SchemeBench b(Image400());
      SetEfs(b, layout);
      ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
      ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {}}}));
      const char* line = id == k6100 ? c.line6100 : id == k6280 ? c.line6280 : c.line_skip;
      if (line == nullptr) {
        EXPECT_TRUE(b.Fails().empty());
        continue;
      }
      EXPECT_TRUE(b.Logged(line));
      EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x1, 0, 1}}));
    }
  }
}

TEST(QualcommEfs, TheSkipSchemesGapBeyondTheEfsStartLeavesTheEraseSelection) {
  // Gap 100 to 299 and device start 300: with no bad block the gap fills the padding exactly;
  // each bad block of the boot/code part pushes one more gap block out.
  const Efs layout{300, 300, 100};
  struct Case {
    std::vector<std::uint32_t> bad;  // DUT 2's
    std::vector<std::int64_t> erase_out;
  };
  const Case cases[] = {{{}, {}}, {{5}, {299}}, {{5, 200}, {298, 299}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.erase_out.size());
    SchemeBench b(Image400());
    SetEfs(b, layout);
    ASSERT_TRUE(b.Build(kSkip)) << b.ErrorMessage();
    EXPECT_TRUE(Selections(b, 0).empty());
    ASSERT_TRUE(b.PowerUp({{{}, c.bad, {}, {}}}));
    EXPECT_EQ(Selections(b, 0), c.erase_out);
    for (std::int64_t k : c.erase_out) EXPECT_EQ((*b.Translate(static_cast<std::uint32_t>(k)))[1], kNone);
    EXPECT_EQ((*b.Translate(297))[1], 297 + c.bad.size());
    // Every mapping takes them out again.
    b.Host().ClearCalls();
    ASSERT_TRUE(b.PowerUp({{{}, c.bad, {}, {}}}));
    EXPECT_EQ(Selections(b, 0), c.erase_out);
  }
  // The other schemes never touch the erase selection.
  for (long id : {k6100, k6280}) {
    SchemeBench b(Image400());
    SetEfs(b, layout);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{}, {5}, {}, {}}}));
    EXPECT_TRUE(Selections(b, 0).empty()) << id;
  }
}

TEST(QualcommEfs, ImageStartsAtOrBelowTheBootCodeEnd) {
  struct Case {
    const char* what;
    Efs layout;
    std::uint32_t logical;
    std::uint32_t phys;
  };
  const Case cases[] = {
      {"no gap: the EFS part follows in the image", {300, 100, 100}, 100, 300},
      {"no gap: its last block", {300, 100, 100}, 399, 599},
      {"an image start below the boot/code end: the EFS part begins after it", {300, 50, 100}, 100, 300},
      {"the boot/code part keeps its size", {300, 50, 100}, 99, 99},
  };
  for (const Case& c : cases) {
    for (long id : kAll) {
      SCOPED_TRACE(testing::Message() << c.what << ", scheme " << id);
      SchemeBench b(Image400());
      SetEfs(b, c.layout);
      ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
      EXPECT_TRUE(Selections(b, 1).empty());
      ASSERT_TRUE(b.PowerUp({}));
      EXPECT_EQ(b.Translate(c.logical), (PhysBlocks{c.phys, c.phys, c.phys, c.phys}));
    }
  }
}

TEST(QualcommEfs, AnEfsPartPushedPastTheDeviceFailsItsSocketAtPowerUp) {
  // 904 EFS blocks (logical 100 to 1003) from block 120 end on block 1023 exactly: one bad
  // block in the EFS part pushes the last one past the device; one in the boot/code part does
  // not.
  for (long id : kAll) {
    SCOPED_TRACE(id);
    SchemeBench b;
    SetEfs(b, {120, 100, 100});
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{500}, {5}, {}, {}}}));
    EXPECT_TRUE(b.Logged("Bad blocks push the EFS part past the last block of the device on DUT4 \n"));
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x1, 0, 1}}));
    EXPECT_FALSE(b.StopAsked());
    // The failed socket takes no part in the block that has no place on it.
    EXPECT_EQ(b.Translate(1003), (PhysBlocks{kNone, 1023, 1023, 1023}));
    EXPECT_EQ(b.Translate(1002), (PhysBlocks{1023, 1022, 1022, 1022}));
  }
}

TEST(QualcommEfs, AStopLeavesTheMapsAsTheyWere) {
  SchemeBench b(Image400());
  SetEfs(b, kLayout);
  ASSERT_TRUE(b.Build(k6100)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
  EXPECT_EQ(b.Translate(5), (PhysBlocks{6, 5, 5, 5}));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{}, {300}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_EQ(b.ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
  b.Host().SetFailPolicy(host::FailPolicy::GoOn);
  EXPECT_EQ(b.Translate(5), (PhysBlocks{6, 5, 5, 5}));
}

TEST(QualcommEfs, LayoutsThatCannotBePlacedAreRefused) {
  struct Case {
    Efs layout;
    const char* message;
  };
  const Case cases[] = {
      {{300, 301, 100}, "Device FS start is less than the Image FS start."},
      {{300, 300, 301}, "Boot/Code Partition Size 301 exceeds the Device FS Start block 300."},
  };
  const char* files[] = {"..\\BBMgr_QualcommEFS", "..\\BBMgr_QualcommEFS", "..\\BBMgr_QualcommSkipEFS"};
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << c.message << ", scheme " << kAll[i]);
      SchemeBench b;
      SetEfs(b, c.layout);
      EXPECT_FALSE(b.Build(kAll[i]));
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
      EXPECT_EQ(b.Error()->file, files[i]);
    }
  }
  // The limits themselves are taken.
  SchemeBench b(Image400());
  SetEfs(b, {300, 300, 300});
  EXPECT_TRUE(b.Build(k6100)) << b.ErrorMessage();
}

TEST(QualcommEfs, DestructorLinesAndBuffers) {
  const char* const base = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
  const struct {
    long id;
    std::string lines;
  } cases[] = {{k6100, "BBMgr_QualcommEFS: dtor\n"},
               {k6280, "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"},
               {kSkip, "BBMgr_QualcommSkipEFS: dtor\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    SchemeBench b;
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    EXPECT_EQ(b.Host().OutstandingBufs(), 4u);  // the four maps
    // A second Initialize keeps them.
    ASSERT_TRUE(b.Run([&] { b.Scheme()->Initialize(); }));
    EXPECT_EQ(b.Host().OutstandingBufs(), 4u);
    ose::sim::debug_clear();
    b.Destroy();
    EXPECT_EQ(ose::sim::debug_text(), c.lines + base);
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

}  // namespace
