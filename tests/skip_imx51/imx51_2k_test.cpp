// "Skip_iMX51_2Kpage" (197) on this device: byte-address partitions and the program selection,
// the linear skip, the two-bit bad-block table pages with their signatures and BCH parity on
// each socket's two highest good blocks, and the refusals of settings the layout can't place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"
#include "ose/ose_sim.h"
#include "skip_imx51/imx51_util.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using imx51test::Bytes;
using K2 = BBMgr_Skip_iMX51_2Kpage;

// Builds the scheme on a simulated 1024-block device and checks what it selects, refuses,
// translates and puts on its two table pages. SetParts turns a list of partitions into host keys,
// which must be in place before Build. PowerUp then hands over the bad blocks per socket, and Page
// or Translate shows the result. Each test makes its own bench, so nothing carries over from one
// to the next.
constexpr long kId = 197;
// Spare bytes are left out, so a partition address divided by kB is a block number: 0x3FFFFFF /
// 0x20000 gives 511.
constexpr std::uint32_t kB = 64 * 2048;  // main-data bytes per block

struct SmpPart {
  std::uint32_t start, end, length;  // byte addresses in the main-data space
};

// Key names count from 1, so parts[0] becomes "SMP Partition 1 Start". The count key follows the
// vector's size; a test that wants another count sets it again afterwards.
void SetParts(SchemeBench& b, const std::vector<SmpPart>& parts) {
  b.Set("SMP Partition Number", static_cast<std::uint32_t>(parts.size()));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string n = "SMP Partition " + std::to_string(i + 1) + " ";
    b.Set(n + "Start", parts[i].start);
    b.Set(n + "End", parts[i].end);
    b.Set(n + "Length", parts[i].length);
  }
}

// Partition 1 = blocks 0 to 511 holding 8 blocks of data.
const std::vector<SmpPart> kOnePart = {{0, 0x3FFFFFF, 0x100000}};

TEST(Imx51Two, SelectionOfByteAddressPartitions) {
  struct Case {
    const char* name;
    std::vector<SmpPart> parts;
    std::vector<std::pair<std::uint32_t, bool>> runs;  // (first block, selected) up to the next run
  };
  // In the second case partition 1 keeps blocks 0 to 2 and loses 3 to 9. Blocks 10 to 19 lie in
  // the gap and stay selected, and partition 2 needs two blocks for kB + 1 bytes, 20 and 21, so
  // gap and data merge into one run. The table blocks 1022 and 1023 stay selected in each case.
  const Case cases[] = {
      {"one partition", kOnePart, {{0, true}, {8, false}, {1022, true}}},
      {"two partitions, a gap left as the host has it, a length rounded up",
       {{0, 10 * kB - 1, 3 * kB}, {20 * kB, 30 * kB - 1, kB + 1}},
       {{0, true}, {3, false}, {10, true}, {22, false}, {1022, true}}},
      {"an End below one block: no end block",
       {{0, kB - 2, kB}},
       {{0, true}, {1, false}, {1022, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    SetParts(b, c.parts);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_EQ(b.Host().ApplyCount(), 1);
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      const std::uint32_t last = r + 1 < c.runs.size() ? c.runs[r + 1].first : 1024;
      for (std::uint32_t blk = c.runs[r].first; blk < last; ++blk)
        ASSERT_EQ(b.Host().BlockSelected(1, blk), c.runs[r].second) << blk;
    }
  }
}

TEST(Imx51Two, RefusedSettings) {
  struct Case {
    const char* name;
    std::vector<SmpPart> parts;
    std::uint32_t count;  // "SMP Partition Number"
    SchemeGeometry geometry;
    std::uint32_t code;
    std::string msg_part;
  };
  SchemeGeometry g4k;
  g4k.page_size = 4096;
  g4k.spare_size = 128;
  // Code 0 marks a build that must succeed. Data from block 1000 over 4 blocks ends at 1003, the
  // last mapped block; over 5 blocks it ends at 1004 and is refused.
  const Case cases[] = {
      {"End at the last block accepted", {{0, 1024 * kB - 1, kB}}, 1, {}, 0, ""},
      {"End beyond the device", {{0, 1024 * kB + kB - 1, kB}}, 1, {}, 553, "Partition End Address exceeds device size."},
      {"no partition", {}, 0, {}, 553, "\"SMP Partition Number\": 0"},
      {"more than 16", {}, 17, {}, 553, "\"SMP Partition Number\": 17"},
      {"data beyond the mapped blocks", {{1000 * kB, 1023 * kB, 5 * kB}}, 1, {}, 553, "ends at block 1004"},
      {"data up to the last mapped block", {{1000 * kB, 1023 * kB, 4 * kB}}, 1, {}, 0, ""},
      {"4,096-byte pages", {{0, 0x3FFFFFF, 0x100000}}, 1, g4k, 40, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b(c.geometry);
    SetParts(b, c.parts);
    // Replaces the count SetParts wrote. With 17 and no partition keys at all, the expected text
    // is about the count, so the scheme must check it before it asks for a partition's keys.
    b.Set("SMP Partition Number", c.count);
    ose::sim::debug_clear();
    const bool built = b.Build(kId);
    EXPECT_EQ(built, c.code == 0);
    EXPECT_EQ(b.ErrorCode(), c.code);
    if (!c.msg_part.empty()) {
      EXPECT_NE(b.ErrorMessage().find(c.msg_part), std::string::npos) << b.ErrorMessage();
    }
    // The page size refusal raises no message. Its reason goes to the debug channel, cleared
    // before the build so that the text found must come from it.
    if (c.code == 40) {
      EXPECT_EQ(b.ErrorMessage(), "");
      EXPECT_NE(ose::sim::debug_text().find("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n"),
                std::string::npos);
    }
  }
  SchemeBench b;
  SetParts(b, {{0, kB - 1, kB}, {kB, 2 * kB - 1, kB}});
  b.Host().ClearFeature("SMP Partition 2 End");
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: SMP Partition 2 End");
}

TEST(Imx51Two, MarkOffsetFromTheKey) {
  for (std::uint32_t v : {0u, 5u}) {
    SchemeBench b;
    SetParts(b, kOnePart);
    b.Set("Bad Block Marker Offset", v);
    ASSERT_TRUE(b.Build(kId));
    EXPECT_EQ(b.Answers().bb_mark_offset, v);
    EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  }
}

// The table pages of a socket, as PageDataGet hands them out.
struct TablePages {
  const unsigned char* mirror;
  const unsigned char* main;
};

// Callers use both pointers after both requests, so the second request must not overwrite the page
// handed out by the first. The window has to cover logical blocks 1022 and 1023.
TablePages PagesOf(SchemeBench& b, int k, bench::Window& w) {
  const auto mirror = b.Page(1022, 0, w.info);
  const auto main = b.Page(1023, 0, w.info);
  EXPECT_TRUE(mirror && main);
  EXPECT_EQ(mirror->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(main->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return {mirror->data[static_cast<std::size_t>(k)], main->data[static_cast<std::size_t>(k)]};
}

TEST(Imx51Two, TablePagesPerSocket) {
  SchemeBench b;
  SetParts(b, kOnePart);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{4, 5, 6}, {}, {0, 1023}, {}}}));
  bench::Window w = b.MakeWindow(1022, 2);
  const Bytes sig_mirror = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF};
  const Bytes sig_main = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const TablePages t = PagesOf(b, k, w);
    for (const unsigned char* page : {t.mirror, t.main}) {
      Bytes want(2112, 0xFF);
      // Two bits per block, 11 for good and 00 for bad: block b sits in byte b / 4 from bit 2 * (b
      // % 4) on. Blocks 4 to 6 clear bits 0 to 5 of byte 1, and block 1023 clears bits 6 and 7 of
      // byte 255.
      if (k == 0) want[1] = 0xC0;  // blocks 4, 5 and 6 bad, 7 good
      if (k == 2) want[0] = 0xFC, want[255] = 0x3F;
      const Bytes& sig = page == t.mirror ? sig_mirror : sig_main;
      std::copy(sig.begin(), sig.end(), want.begin() + 512);
      // The parity covers bytes 0 to 519, table and signature, so it has to be computed last; it
      // lands in bytes 520 to 527.
      K2::ECC_Skip_iMX51_8BYTE(want.data(), want.data() + 520);
      EXPECT_EQ(Bytes(page, page + 2112), want);
      EXPECT_TRUE(imx51test::SectorClean(page, 520, page + 520, 8, 4));
    }
  }
  // Pages 1 and above of the table blocks are the image's.
  EXPECT_EQ(b.Page(1023, 1, w.info)->mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(Imx51Two, SignaturePagesBeforePowerUp) {
  SchemeBench b;
  SetParts(b, kOnePart);
  ASSERT_TRUE(b.Build(kId));
  bench::Window w = b.MakeWindow(1022, 2);
  const TablePages t = PagesOf(b, 3, w);
  EXPECT_EQ(Bytes(t.main + 512, t.main + 516), (Bytes{'B', 'b', 't', '0'}));
  EXPECT_TRUE(imx51test::SectorClean(t.mirror, 520, t.mirror + 520, 8, 4));
}

TEST(Imx51Two, EachPowerUpStartsFromAllGood) {
  SchemeBench b;
  SetParts(b, kOnePart);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{4}, {}, {}, {}}}));
  ASSERT_TRUE(b.PowerUp({{{9}, {}, {}, {}}}));  // other devices in the sockets
  bench::Window w = b.MakeWindow(1022, 2);
  const TablePages t = PagesOf(b, 0, w);
  EXPECT_EQ(t.main[1], 0xFF);
  // Block 9 is in byte 2, bits 2 and 3: 0xFF without 0x0C is 0xF3. Byte 1 back at 0xFF shows that
  // block 4 of the earlier device was forgotten.
  EXPECT_EQ(t.main[2], 0xF3);
  EXPECT_TRUE(imx51test::SectorClean(t.main, 520, t.main + 520, 8, 4));
}

TEST(Imx51Two, TablesOnTheTwoHighestGoodBlocks) {
  SchemeBench b;
  SetParts(b, kOnePart);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{1023}, {1022}, {3, 1021, 1022, 1023}, {}}}));
  // Logical 1023 goes to the highest good block and 1022 to the next one down. The third socket
  // has 1021 to 1023 bad, so its tables land on 1020 and 1019.
  EXPECT_EQ(b.Translate(1023), (PhysBlocks{1022, 1023, 1020, 1023}));
  EXPECT_EQ(b.Translate(1022), (PhysBlocks{1021, 1021, 1019, 1022}));
  // The forward skip below D - M; nothing between.
  EXPECT_EQ(b.Translate(3), (PhysBlocks{3, 3, 4, 3}));
  EXPECT_EQ(b.Translate(1003), (PhysBlocks{1003, 1003, 1004, 1003}));
  EXPECT_EQ(b.Translate(1004)->at(0), 0xFFFFFFFFu);
  EXPECT_EQ(b.Translate(1021)->at(0), 0xFFFFFFFFu);
  EXPECT_TRUE(b.Fails().empty());
}

// A socket whose data would be skipped onto a table block fails when its bad blocks are
// reported; the others go on.
TEST(Imx51Two, DataReachingTheTablesFailsTheSocket) {
  SchemeBench b;
  SetParts(b, {{0, 1004 * kB - 1, 1004 * kB}});  // data on blocks 0 to 1003
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  std::vector<std::uint32_t> low;
  for (std::uint32_t blk = 100; blk < 120; ++blk) low.push_back(blk);  // 20 bad: 1003 goes to 1023
  std::vector<std::uint32_t> high = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
                                     1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1023};
  ASSERT_TRUE(b.PowerUp({{low, {}, high, {}}}));
  // SKT numbers run against the DUT order: DUT 1 is SKT4 and DUT 3 is SKT2. The mask in a fail
  // record has bit 0 for DUT 1, so 0x4 is DUT 3.
  EXPECT_TRUE(b.Logged("Image data reaches the bad block table blocks on SKT4"));
  // DUT 3: logical 1000 .. 1003 on 1019 .. 1022, the tables on 1022 and 1021.
  EXPECT_TRUE(b.Logged("Image data reaches the bad block table blocks on SKT2"));
  ASSERT_EQ(b.Fails().size(), 2u);
  EXPECT_EQ(b.Fails()[0], (host::FailRecord{6, 0x1, 0, 1}));
  EXPECT_EQ(b.Fails()[1], (host::FailRecord{6, 0x4, 0, 1}));
}

TEST(Imx51Two, DestructorGivesEveryBufferBack) {
  SchemeBench b;
  SetParts(b, kOnePart);
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({}));
  ose::sim::debug_clear();
  b.Destroy();
  // rfind with position 0 tests for a prefix, hence the clearing just before Destroy: older text
  // would push the destructor's line away from the start.
  EXPECT_EQ(ose::sim::debug_text().rfind("BBMgr_Skip_iMX51_2Kpage: dtor\n", 0), 0u);
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u) << b.Host().LeakReport();
}

}  // namespace
