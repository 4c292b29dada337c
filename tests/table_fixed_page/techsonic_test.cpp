// The Techsonic table schemes (MODE4 and MODE5) on the scheme bench: the list page, where the
// table and the image go with and without "device blocks offset", MODE5's selection, and the
// ranges and settings refused.
#include <gtest/gtest.h>

#include <string>

#include "bbm/table/TechsonicModeTable.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"
#include "table_fixed_page/fixed_page_ref.h"

namespace {

using namespace fixedtest;
using bench::SocketBadBlocks;

// The cast is unchecked, so the bench must already hold a scheme built from one of the two
// Techsonic ids.
TechsonicModeTable& Scheme(bench::SchemeBench& b) { return *static_cast<TechsonicModeTable*>(b.Scheme()); }

// Returns the page a given DUT would receive: its own entry in per-DUT mode, otherwise the shared
// entry 0. It copies kPage bytes, so it suits the default geometry and not the 32-byte pages used
// further down. The mode is written back only when a page was returned.
Bytes PageOf(bench::SchemeBench& b, std::uint32_t block, std::uint32_t page, int dut,
             BadBlockMgr::DATA_MODE_E* mode = nullptr) {
  // The window must start inside the 1,024-block device; the block asked for is passed to Page
  // unchanged.
  bench::Window w = b.MakeWindow(block < 1024 ? block : 0, 1);
  const auto pd = b.Page(block, page, w.info);
  EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
  if (!pd) return {};
  if (mode != nullptr) *mode = pd->mode;
  const unsigned char* p = pd->data[pd->mode == BadBlockMgr::DATA_MODE_PER_DUT ? dut - 1 : 0];
  return p == nullptr ? Bytes() : Bytes(p, p + kPage);
}

TEST(Techsonic, TablePageBothForms) {
  for (const Mode* m : {&kMode4, &kMode5}) {
    SCOPED_TRACE(m->signature);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(m->id)) << b.ErrorMessage();
    const SocketBadBlocks bad = {{{}, {7, 300, 1000}, {1023}, {}}};
    ASSERT_TRUE(b.PowerUp(bad));
    // The last of the 1,005 programmable blocks, numbered from 0, carries the table.
    const std::uint32_t table = 1004;
    for (int dut = 1; dut <= 4; ++dut) EXPECT_EQ(PageOf(b, table, 0, dut), TechsonicPage(*m, bad[dut - 1])) << dut;
    const Bytes empty = PageOf(b, table, 0, 1);
    // The list starts after the 16-byte head, the count and two zero bytes: 16 + 1 + 2 = 19 for
    // MODE4 and 16 + 2 + 2 = 20 for MODE5.
    const std::uint32_t list = m->count_bytes == 1 ? 19 : 20;
    // The stored count is one more than the number of bad blocks, so an empty list gives 1 and the
    // three entries below give 4.
    EXPECT_EQ(empty[16], 1);
    EXPECT_EQ(Bytes(empty.begin() + list, empty.end()), Bytes(kPage - list, 0xFF));
    // Page 63 is read here and page 0 above, as the table repeats through the block.
    const Bytes three = PageOf(b, table, 63, 2);
    // Entries are two bytes, low byte first: 300 is 0x012C and 1000 is 0x03E8.
    const Bytes entries = {0x07, 0x00, 0x2C, 0x01, 0xE8, 0x03};
    EXPECT_EQ(Bytes(three.begin() + list, three.begin() + list + 6), entries);
    const Bytes count = m->count_bytes == 1 ? Bytes{0x04, 0x00, 0x00} : Bytes{0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(three.begin() + 16, three.begin() + 16 + count.size()), count);
    Bytes head(m->signature.begin(), m->signature.end());
    head.insert(head.end(), {0x00, 0xFF, 0xFF});
    EXPECT_EQ(Bytes(three.begin(), three.begin() + 16), head);
  }
}

// Without an offset the table goes to good block 0 and image block l to good block l + 1. On DUT
// 2, with 1 and 5 bad, logical 3 is good block 4, which is physical 6. Offset 2 drops the table
// and moves the image two good blocks further, so logical 0 is good block 3, physical 4.
TEST(Techsonic, PlacementWithAndWithoutOffset) {
  struct Case {
    const char* what;
    long offset;  // -1: key not set
    // Of 1,024 blocks 20 are kept for bad ones, which leaves 1,004 for the image. The table adds
    // one to the programmed count but not to the read count; offset 2 takes two from both.
    std::uint32_t prog, read;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dut2;  // logical, physical on DUT 2
    bool table;
  };
  // DUT 2's good blocks: 0, 2, 3, 4, 6, 7, ...
  const Case cases[] = {
      {"no key", -1, 1005, 1004, {{0, 2}, {2, 4}, {3, 6}, {1004, 0}, {1003, 1006}}, true},
      {"offset 0", 0, 1005, 1004, {{0, 2}, {1004, 0}}, true},
      {"offset 2", 2, 1002, 1002, {{0, 4}, {1, 6}, {1001, 1006}}, false},
  };
  for (const Mode* m : {&kMode4, &kMode5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(m->signature) + " " + c.what);
      bench::SchemeBench b;
      // A negative offset leaves the key unset, which must behave like an explicit 0.
      if (c.offset >= 0) b.Set("device blocks offset", static_cast<std::uint32_t>(c.offset));
      ASSERT_TRUE(b.Build(m->id)) << b.ErrorMessage();
      EXPECT_EQ(b.Answers().prog_blocks, c.prog);
      std::uint32_t read = 0;
      ASSERT_TRUE(b.Run([&] { read = b.Scheme()->NumBlocksReadGet(); }));
      EXPECT_EQ(read, c.read);
      ASSERT_TRUE(b.PowerUp({{{}, {1, 5}, {}, {}}}));
      for (const auto& [l, p] : c.dut2) {
        EXPECT_EQ((*b.Translate(l))[1], p) << l;
        // DUT 1 has no bad blocks, so its good block number is the physical one.
        EXPECT_EQ((*b.Translate(l))[0], l == c.prog - 1 && c.table ? 0 : l + Scheme(b).m_dev_blocks_offset + 1) << l;
      }
      // The last programmable block: the table in every page, or the image's block.
      for (std::uint32_t page : {0u, 17u, 63u}) {
        BadBlockMgr::DATA_MODE_E mode{};
        const Bytes p = PageOf(b, c.prog - 1, page, 2, &mode);
        EXPECT_EQ(mode, c.table ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_COMMON);
        if (c.table) {
          EXPECT_EQ(p, TechsonicPage(*m, {1, 5})) << page;
        }
      }
    }
  }
}

TEST(Techsonic, Mode5SelectsTheTableBlockForProgramThenErase) {
  for (const Mode* m : {&kMode4, &kMode5}) {
    SCOPED_TRACE(m->signature);
    bench::SchemeBench b;
    // Empties the call record first, so what is compared below was made during the build.
    b.Host().ClearCalls();
    ASSERT_TRUE(b.Build(m->id));
    const std::vector<host::HostCall> calls = b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"});
    if (m == &kMode4) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    // The comparison covers order as well as arguments: two selections of block 1004 that differ
    // in their first argument, then one apply.
    EXPECT_EQ(calls, (std::vector<host::HostCall>{
                         {"BlockSelectSet", {1, 1004, 1}}, {"BlockSelectSet", {0, 1004, 1}}, {"BlockSelectApply", {}}}));
  }
}

TEST(Techsonic, RangesAndRefusedSettings) {
  for (const Mode* m : {&kMode4, &kMode5}) {
    SCOPED_TRACE(m->signature);
    {
      bench::SchemeBench b;
      ASSERT_TRUE(b.Build(m->id));
      ASSERT_TRUE(b.PowerUp({}));
      ImagePageInfo info{};
      // Both values are the first ones out of range: blocks run from 0 to 1004 and pages from 0 to
      // 63.
      for (const auto& [block, page] : {std::pair{1005u, 0u}, std::pair{0u, 64u}}) {
        EXPECT_FALSE(b.Page(block, page, info)) << block << " " << page;
        EXPECT_EQ(b.ErrorCode(), 40u);
        EXPECT_EQ(b.Error()->file, m->file);
      }
      // The skip past the device: 20 bad blocks push image block 1003 to 1024 on DUT 3.
      std::vector<std::uint32_t> twenty;
      for (std::uint32_t k = 10; k < 30; ++k) twenty.push_back(k);
      ASSERT_TRUE(b.PowerUp({{{}, {}, twenty, {}}}));
      // Logical 1002 is good block 1003, and twenty skipped blocks bring it to 1023, the last one.
      EXPECT_EQ((*b.Translate(1002))[2], 1023u);
      EXPECT_FALSE(b.Translate(1003));
      EXPECT_EQ(b.ErrorCode(), 40u);
      // The error names the skip's file, while the range errors above name the mode's own.
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip");
    }
    // 1004 is the smallest offset that leaves nothing. The largest one guards against wrap-around:
    // in 32-bit unsigned arithmetic 1004 - 0xFFFFFFFF is 1005, which would look like a valid block
    // count.
    for (std::uint32_t offset : {1004u, 5000u, 0xFFFFFFFFu}) {
      bench::SchemeBench b;
      b.Set("device blocks offset", offset);
      EXPECT_FALSE(b.Build(m->id));
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), "Invalid setting for \"device blocks offset\": " + std::to_string(offset) +
                                      " leaves no block of the 1024 device blocks (20 kept for bad blocks)");
    }
    bench::SchemeBench fits;
    // One less than the smallest refused offset leaves exactly one block.
    fits.Set("device blocks offset", 1003);
    ASSERT_TRUE(fits.Build(m->id)) << fits.ErrorMessage();
    EXPECT_EQ(fits.Answers().prog_blocks, 1u);
  }
}

TEST(Techsonic, FailedBaseCheckLeavesThePagesUnbuilt) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kMode4.id));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{0}, {7}, {}, {}}}));  // DUT 1's block 0 is bad: the host ends the job
  EXPECT_TRUE(b.StopAsked());
  b.Host().SetFailPolicy(host::FailPolicy::GoOn);
  // DUT 2 has a bad block, yet its page is still blank: power-up ended at DUT 1's failure before
  // any list was written.
  EXPECT_EQ(PageOf(b, 1004, 0, 2), Bytes(kPage, 0xFF));
  // A later power-up that passes fills the pages, so the earlier stop leaves no lasting state
  // behind.
  ASSERT_TRUE(b.PowerUp({{{}, {7}, {}, {}}}));
  EXPECT_EQ(PageOf(b, 1004, 0, 2), TechsonicPage(kMode4, {7}));
}

TEST(Techsonic, AListPastThePageIsRefused) {
  // 32-byte pages: MODE4's list has room for 6 entries, MODE5's for 6.
  bench::SchemeGeometry g;
  // The list may run on into the spare area, so the limit is 28 + 4 = 32 bytes. Six entries end at
  // byte 31 for MODE4 and at 32 for MODE5; a seventh fits neither.
  g.page_size = 28;
  g.spare_size = 4;
  for (const Mode* m : {&kMode4, &kMode5}) {
    SCOPED_TRACE(m->signature);
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(m->id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{}, {1, 2, 3, 4, 5, 6}, {}, {}}})) << b.ErrorMessage();
    // The refusal comes from power-up itself, where these pages are built, and not from a later
    // page request as with PalmOne.
    EXPECT_FALSE(b.PowerUp({{{}, {1, 2, 3, 4, 5, 6, 7}, {}, {}}}));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Bad-block list of 7 entries on DUT2 does not fit the 32-byte table page");
  }
}

// The lines must run from the mode class down to the base, which shows that destroying the scheme
// reaches every destructor that prints one.
TEST(Techsonic, DestructorLines) {
  for (const Mode* m : {&kMode4, &kMode5}) {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(m->id));
    ose::sim::debug_clear();
    b.Destroy();
    const std::string name = m == &kMode4 ? "BBMgr_MODE4" : "BBMgr_MODE5";
    EXPECT_EQ(ose::sim::debug_text(), name + ": dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  }
}

}  // namespace
