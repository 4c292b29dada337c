// The zoned skips "1000 Logical Block Skip" (21) and "1000 Logical Block Skip 2.0" (54): zones
// of 1,024 physical blocks holding 1,000 logical ones, bad blocks skipped within the zone.
#include <gtest/gtest.h>

#include <vector>

#include "skip/skip_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;

// A device of two zones, with room for more bad blocks than one zone may hold.
SchemeGeometry TwoZones() {
  // Two zones of 1,024 blocks, so zone 1 starts at physical block 1024. The maximum of 60 lies
  // above the longest list given to one socket on this device, 46 blocks, so the limit of a zone
  // can be tested apart from that of the device.
  SchemeGeometry g;
  g.dev_blocks = 2048;
  g.img_blocks = 2048;
  g.blk_bad_max = 60;
  return g;
}

std::vector<std::uint32_t> Consecutive(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t k = 0; k < count; ++k) v.push_back(first + k);
  return v;
}

std::vector<std::uint32_t> Join(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ZonedSkip, ProgrammableBlocksOnThisDevice) {
  struct Case {
    std::uint32_t id, img_blocks, prog;
  };
  // The result is the smaller of the image and what zone 0 holds: 1,024 blocks are cut to 1,001
  // for id 21 and to 1,000 for id 54, while 900 stays 900 for both.
  for (const Case& c : {Case{21, 1024, 1001}, Case{54, 1024, 1000}, Case{21, 900, 900}, Case{54, 900, 900}}) {
    SchemeGeometry g;
    g.img_blocks = c.img_blocks;
    SchemeBench b(g);
    ASSERT_TRUE(b.Build(c.id));
    EXPECT_EQ(b.Answers().prog_blocks, c.prog) << "id " << c.id;
    EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), c.prog);
  }
}

TEST(ZonedSkip, TranslationKeepsEachZoneToItself) {
  struct Case {
    std::uint32_t id;
    SocketBadBlocks bad;
    std::uint32_t logical;
    PhysBlocks phys;
  };
  // Id 21 puts logical 0 to 1000 in zone 0, so logical 2000 is entry 2000 - 1001 = 999 of zone 1,
  // block 1024 + 999 = 2023. For id 54 a zone holds 1,000, so logical 1999 is that same block.
  // `phys` has one block per socket, and a socket's bad blocks move its own column alone.
  const Case cases[] = {
      // Zone 0 of the older scheme holds 1,001 logical blocks.
      {21, {}, 0, {0, 0, 0, 0}},
      {21, {}, 1000, {1000, 1000, 1000, 1000}},
      {21, {}, 1001, {1024, 1024, 1024, 1024}},
      {21, {}, 2000, {2023, 2023, 2023, 2023}},
      // A bad block 1024 moves zone 1 only; zone 0's bad blocks never reach zone 1.
      {21, {{{1024}, {3}, {}, {}}}, 1001, {1025, 1024, 1024, 1024}},
      {21, {{{1024}, {3}, {}, {}}}, 1000, {1000, 1001, 1000, 1000}},
      {21, {{{5}, {}, {}, {}}}, 5, {6, 5, 5, 5}},
      {54, {}, 999, {999, 999, 999, 999}},
      {54, {}, 1000, {1024, 1024, 1024, 1024}},
      {54, {}, 1999, {2023, 2023, 2023, 2023}},
      {54, {{{1024, 1025}, {999}, {}, {}}}, 1000, {1026, 1024, 1024, 1024}},
      // Nothing keeps the newer scheme's blocks in their zone: 25 bad blocks push logical 999 over.
      {54, {{Consecutive(975, 25), {}, {}, {}}}, 999, {1024, 999, 999, 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " logical " << c.logical);
    SchemeBench b(TwoZones());
    ASSERT_TRUE(b.Build(c.id));
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    auto phys = b.Translate(c.logical);
    ASSERT_TRUE(phys) << b.ErrorMessage();
    EXPECT_EQ(*phys, c.phys);
  }
}

TEST(ZonedSkip, TranslationPastTheDeviceRaises) {
  struct Case {
    std::uint32_t id;
    SocketBadBlocks bad;
    std::uint32_t logical;
    const char* file;
  };
  // With 990 to 1013 bad, 1,000 good blocks are left, logical 0 to 999, so logical 1000 finds
  // none. With 996 to 1023 bad, logical 999 runs off the end in the same way. The 0xFFFFFFFF rows
  // check that a huge number does not wrap round to a valid block.
  const Case cases[] = {
      {21, {}, 1001, "..\\BBMgr_1000_Logical_Block_Skip"},  // zone 1 of a one-zone device
      {21, {{{}, {}, {}, Consecutive(990, 24)}}, 1000, "..\\BBMgr_1000_Logical_Block_Skip"},
      {21, {}, 0xFFFFFFFFu, "..\\BBMgr_1000_Logical_Block_Skip"},
      {54, {}, 1000, "..\\BBMgr_1000_Logical_Block_Skip_2"},
      {54, {{{}, {}, {}, Consecutive(996, 28)}}, 999, "..\\BBMgr_1000_Logical_Block_Skip_2"},
      {54, {}, 0xFFFFFFFFu, "..\\BBMgr_1000_Logical_Block_Skip_2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " logical " << c.logical);
    SchemeGeometry g;
    // The longest list of the cases has 28 blocks, so the device maximum is set above it.
    g.blk_bad_max = 30;
    SchemeBench b(g);
    ASSERT_TRUE(b.Build(c.id));
    ASSERT_TRUE(b.PowerUp(c.bad));
    // Mask 0x7 takes the fourth socket out of the job, the very one whose bad blocks cause the
    // error in two of the rows; the translation must still fail.
    b.SetActiveDuts(0x7);  // any socket, active or not
    EXPECT_FALSE(b.Translate(c.logical));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.Error()->file, c.file);
    EXPECT_FALSE(b.Error()->has_message);
  }
}

TEST(ZonedSkip, DeviceSmallerThanOneZoneIsRefused) {
  for (std::uint32_t id : {21u, 54u}) {
    SchemeGeometry g;
    // 1,000 blocks could hold the logical blocks of a zone, but a zone takes up 1,024 physical
    // ones, so Build itself must fail.
    g.dev_blocks = 1000;
    SchemeBench b(g);
    EXPECT_FALSE(b.Build(id));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Device does not contain the correct number of blocks for this method");
  }
}

TEST(ZonedSkip, MarkerOffsetOptionOfTheOlderScheme) {
  struct Case {
    std::uint32_t id, value, page_size;
    bool ok;
    std::uint32_t offset;
  };
  // For id 21 the value 1 gives offset 53 on a 2,048-byte page and is refused on a 512-byte page,
  // while 2 gives offset 0. Id 54 takes no notice of the option: 1 gives 0 and no error on both
  // page sizes.
  for (const Case& c : {Case{21, 1, 2048, true, 53}, Case{21, 2, 2048, true, 0}, Case{21, 1, 512, false, 0},
                        Case{54, 1, 2048, true, 0}, Case{54, 1, 512, true, 0}}) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value << " page " << c.page_size);
    SchemeGeometry g;
    g.page_size = c.page_size;
    SchemeBench b(g);
    b.Set("Bad Block Marker Offset", c.value);
    ASSERT_EQ(b.Build(c.id), c.ok);
    if (c.ok) {
      EXPECT_EQ(b.Answers().bb_mark_offset, c.offset);
    } else {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), "Invalid setting for \"BB Marker Offset\"");
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_1000_Logical_Block_Skip");
    }
  }
}

TEST(ZonedSkip, OlderSchemeLimitsBadBlocksPerZone) {
  struct Case {
    std::uint32_t id;
    SocketBadBlocks bad;
    std::vector<std::string> lines;
    std::vector<FailRecord> fails;
  };
  // 22 bad blocks in a zone pass without a line, 23 fail. The second number of a fail record is a
  // socket mask, so DUT3 is 0x4 and DUT4 is 0x8; the lines count DUTs from 1 and zones from 0. Id
  // 54 takes the same 23 blocks silently.
  const Case cases[] = {
      {21, {{{}, {}, Consecutive(1100, 23), {}}}, {"Too many bad blocks in DUT3 (Zone 1: 23 blks)"}, {{6, 0x4, 0, 1}}},
      {21, {{{}, {}, Consecutive(1100, 22), {}}}, {}, {}},
      // One line per socket: the first zone over the limit.
      {21,
       {{Consecutive(100, 23), {}, {}, Consecutive(1030, 30)}},
       {"Too many bad blocks in DUT1 (Zone 0: 23 blks)", "Too many bad blocks in DUT4 (Zone 1: 30 blks)"},
       {{6, 0x1, 0, 1}, {6, 0x8, 0, 1}}},
      // Over the limit in both zones of one socket.
      {21, {{{}, Join(Consecutive(10, 23), Consecutive(1100, 23)), {}, {}}}, {"Too many bad blocks in DUT2 (Zone 0: 23 blks)"}, {{6, 0x2, 0, 1}}},
      {54, {{{}, {}, Consecutive(1100, 23), {}}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << ", case of " << c.lines.size() << " lines");
    SchemeBench b(TwoZones());
    ASSERT_TRUE(b.Build(c.id));
    ASSERT_TRUE(b.PowerUp(c.bad));
    std::vector<std::string> zone_lines;
    for (const std::string& line : b.Log())
      if (line.rfind("Too many bad blocks in", 0) == 0) zone_lines.push_back(line);
    EXPECT_EQ(zone_lines, c.lines);
    EXPECT_EQ(b.Fails(), c.fails);
  }
}

TEST(ZonedSkip, ZoneLimitAsksToStopWhenTheHostSaysSo) {
  SchemeBench b(TwoZones());
  ASSERT_TRUE(b.Build(21));
  // Under the default policy the same 23 blocks are reported and PowerUp still succeeds; with Stop
  // it fails and leaves an error.
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{}, {}, Consecutive(1100, 23), {}}}));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_EQ(b.ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
}

TEST(ZonedSkip, BaseChecksComeFirst) {
  // A bad block 0 that the host stops on ends the checks before the zones are counted.
  SchemeBench b(TwoZones());
  ASSERT_TRUE(b.Build(21));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  // These 23 blocks would give the zone line by themselves, so its absence shows that block 0
  // ended the checks first. The block 0 line counts sockets from 0: its Skt2 is the zone line's
  // DUT3.
  std::vector<std::uint32_t> bad = Consecutive(1100, 23);
  bad.push_back(0);
  EXPECT_FALSE(b.PowerUp({{{}, {}, bad, {}}}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt2"));
  EXPECT_FALSE(b.Logged("Too many bad blocks in DUT3 (Zone 1: 23 blks)"));
  EXPECT_EQ(b.Fails().size(), 1u);
}

TEST(ZonedSkip, DestructorLines) {
  struct Case {
    std::uint32_t id;
    const char* dtor;
  };
  // C++ runs the derived destructor before that of the base, so the scheme's line must come first.
  for (const Case& c : {Case{21, "BBMgr_1000_Logical_Block_Skip: dtor\nBadBlockMgr: dtor\n"},
                        Case{54, "BBMgr_2_1000_LogBlock_Skip: dtor\nBadBlockMgr: dtor\n"}}) {
    SchemeBench b;
    ASSERT_TRUE(b.Build(c.id));
    EXPECT_EQ(skiptest::DestructorLines(b), c.dtor);
  }
}

}  // namespace
