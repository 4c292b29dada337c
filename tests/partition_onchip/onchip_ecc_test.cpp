// "MPF IECC" and "Skip with mixed ECC": the per-block answers on the device's on-chip ECC, and
// what MPF IECC does differently from the QMP model (its partition checks, selection, identity
// mapping outside partitions, 64-entry mark map, table style and partition report).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/partition/BBMgr_MPF_IECC.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::kUnused;
using qmptest::Part;
using qmptest::SetPartitions;
using qmptest::Table;

constexpr long kIecc = 257;
constexpr long kMixed = 259;

// Each partition has 10 blocks more than its data length. Block 40, the start of the second, is
// where the mixed ECC scheme changes its answer.
const std::vector<Part> kTwoParts = {{0, 39, 30}, {40, 199, 150}};

// The scheme must be built first. The answers come back in the order asked, so a mismatch prints
// the whole list instead of one value.
std::vector<int> Answers(SchemeBench& b, const std::vector<int>& blocks) {
  std::vector<int> out;
  for (int blk : blocks) out.push_back(b.Scheme()->QueryExpOnChipECCState(blk));
  return out;
}

TEST(OnChipEcc, AnswersPerBlock) {
  struct Case {
    const char* name;
    long id;
    std::vector<Part> parts;
    std::vector<std::pair<const char*, std::uint32_t>> keys;
    std::vector<int> blocks;
    std::vector<int> want;
  };
  // The block lists straddle the boundary: with a start block of 8, block 7 answers 0 and block 8
  // answers 15. A start past the last block leaves the whole device at 0, whereas an absent key
  // means a start at block 0. The mixed scheme takes its boundary from the partition table, so
  // without a second partition no listed block answers 15.
  const Case cases[] = {
      {"MPF IECC without a start block: from block 0", kIecc, kTwoParts, {}, {0, 1, 1023}, {15, 15, 15}},
      {"MPF IECC from block 8", kIecc, kTwoParts, {{"Internal ECC Starting Block #", 8}}, {0, 7, 8, 9, 1023},
       {0, 0, 15, 15, 15}},
      {"MPF IECC beyond the device", kIecc, kTwoParts, {{"Internal ECC Starting Block #", 5000}}, {0, 1023}, {0, 0}},
      {"mixed ECC from partition 2 at 40", kMixed, kTwoParts, {}, {0, 39, 40, 41, 1023}, {0, 0, 15, 15, 15}},
      {"mixed ECC with partition 2 unused", kMixed, {{0, 39, 30}}, {}, {0, 39, 40, 1023}, {0, 0, 0, 0}},
      {"mixed ECC ignores the IECC key", kMixed, kTwoParts, {{"Internal ECC Starting Block #", 0}}, {0, 40}, {0, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    SetPartitions(b, c.parts);
    // Keys must be set before the build. No power-up follows, so the answers do not depend on bad
    // blocks.
    for (const auto& [key, value] : c.keys) b.Set(key, value);
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    EXPECT_EQ(Answers(b, c.blocks), c.want);
  }
}

TEST(OnChipEcc, MixedEccIsQmpWithoutPageRuleOrMarkMap) {
  // A 1,024-byte main area, which the QMP model refuses.
  SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  SchemeBench b(g);
  SetPartitions(b, kTwoParts);
  // The key is set on purpose: even then this scheme announces no mark map and returns a null
  // pointer.
  b.Set("Special BB Mark Valid", 1);
  ASSERT_TRUE(b.Build(kMixed)) << b.ErrorMessage();
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  ASSERT_TRUE(b.PowerUp({{{3, 45}, {}, {}, {}}}));
  // Bad block 3 moves logical block 3 to 4, but the shift ends with its partition: block 40 is
  // still itself, and 45 moves by one because of its own bad block only.
  EXPECT_EQ(b.Translate(3)->at(0), 4u);
  EXPECT_EQ(b.Translate(40)->at(0), 40u);
  EXPECT_EQ(b.Translate(45)->at(0), 46u);
  EXPECT_EQ(b.Translate(300)->at(0), 0xFFFFFFFFu);  // outside the partitions: no block
  EXPECT_EQ(qmptest::DestructorLines(b), std::string("BBMgr_Skip_MixedECC: dtor\n") + qmptest::kBaseDtorLines);
}

TEST(OnChipEcc, MixedEccShortageLine) {
  SchemeBench b;
  // Ten blocks for eight data blocks leave two spare. Three bad ones on the third socket leave
  // seven good, one too few.
  SetPartitions(b, {{0, 9, 8}});
  ASSERT_TRUE(b.Build(kMixed));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {1, 2, 3}, {}}}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on SKT 2 \n"));
  ASSERT_EQ(b.Fails().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// MPF IECC

TEST(MpfIecc, BuildStampAndTableStyle) {
  SchemeBench b;
  SetPartitions(b, kTwoParts);
  b.Set("Internal ECC Starting Block #", 12);
  b.Set("Debug Messages in Eventlog", 3);
  ASSERT_TRUE(b.Build(kIecc)) << b.ErrorMessage();
  const std::string stamp = std::string("BBMgr_MPF_IECC was built on ") + __DATE__;
  bool found = false;
  // Only the start and the end of the line are compared, since the build date and time between
  // them vary. The prefix is 28 characters long, the suffix 27, and the suffix carries the values
  // 12 and 3 set above.
  for (const std::string& line : b.Log())
    found = found || (line.rfind("BBMgr_MPF_IECC was built on ", 0) == 0 &&
                      line.size() > 28 && line.find("  Int. ECC Block# :12 dbg:3") == line.size() - 27);
  EXPECT_TRUE(found);
  EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
  BadBlockMgr* s = b.Scheme();
  EXPECT_EQ(s->BB_TableGetNumPages(), 0);
  // The table is reported as zero pages long, yet indexes 0 to 3 still name the last four blocks,
  // 1020 to 1023. Indexes just outside that range on either side are refused.
  for (int i = 0; i < 4; ++i) {
    int block = -1, page = -1;
    EXPECT_TRUE(s->BB_TableQueryPage(i, block, page));
    EXPECT_EQ(block, 1020 + i);
    EXPECT_EQ(page, 0);
  }
  int block = 0, page = 0;
  EXPECT_FALSE(s->BB_TableQueryPage(4, block, page));
  EXPECT_FALSE(s->BB_TableQueryPage(-1, block, page));
  std::vector<std::uint8_t> info(1024);
  EXPECT_FALSE(s->BB_GetBadBlockInfo(info.data()));  // no table: the device marks are scanned
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(s->NumBlocksReadGet(), 1024u);
  EXPECT_EQ(qmptest::DestructorLines(b), qmptest::kBaseDtorLines);  // no line of its own
}

TEST(MpfIecc, RefusedLayouts) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    const char* msg;
  };
  // The limits are met by one block: 0-9 and 9-20 share block 9, a length of 11 exceeds the 10
  // blocks of 0-9, and End 1024 is one past the last block, 1023. An unused partition ahead of a
  // used one is refused too, so used partitions have to come first and in ascending order.
  const Case cases[] = {
      {"overlap", {{0, 9, 8}, {9, 20, 5}}, "Partition overlap."},
      {"partition 1 unused, partition 2 used", {{kUnused, kUnused, kUnused}, {10, 20, 5}}, "Partition overlap."},
      {"unused partition with an End before a used one", {{kUnused, 5, kUnused}, {10, 20, 5}},
       "Partition Start address exceeds end address."},
      {"start above end", {{10, 5, 1}}, "Partition Start address exceeds end address."},
      {"length above size", {{0, 9, 11}}, "Partition length exceeds partition size."},
      {"end beyond the device", {{0, 1024, 10}}, "Partition End Address exceeds device size."},
      {"descending", {{500, 600, 10}, {100, 200, 10}}, "Partition overlap."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    SetPartitions(b, c.parts);
    EXPECT_FALSE(b.Build(kIecc));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
    ASSERT_TRUE(b.Error());
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_MPF_IECC");
  }
  SchemeBench b;
  SetPartitions(b, kTwoParts);
  // Only two partitions are in use here, yet the missing key of a later one still stops the build.
  b.Host().ClearFeature("QMP Partition 9 Length");
  EXPECT_FALSE(b.Build(kIecc));
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: QMP Partition 9 Length");
}

TEST(MpfIecc, SelectsExactlyTheDataBlocks) {
  SchemeBench b;
  SetPartitions(b, {{2, 9, 3}, {12, 20, 2}});
  // Clearing the record here leaves only the calls made by the build itself.
  b.Host().ClearCalls();
  ASSERT_TRUE(b.Build(kIecc));
  std::vector<std::string> calls;
  int deselected = 0;
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"})) {
    if (c.op == "BlockSelectApply") {
      calls.push_back("apply");
    } else if (c.args.at(2) == 0) {
      ASSERT_EQ(c.args.at(0), 1);
      // The counter doubles as the next block number expected, so a gap, a repeat or a wrong order
      // fails at once.
      ASSERT_EQ(c.args.at(1), deselected) << "every block out, lowest first";
      ++deselected;
    } else {
      ASSERT_EQ(c.args.at(0), 1);
      calls.push_back("in " + std::to_string(c.args.at(1)));
    }
  }
  EXPECT_EQ(deselected, 1024);
  const std::vector<std::string> want = {"in 2", "in 3", "in 4", "in 12", "in 13", "apply"};
  EXPECT_EQ(calls, want);
  // The final state shows that the selections were not undone by a later deselection. Blocks 5 and
  // 14 are the first past the data lengths (2 + 3 and 12 + 2), 11 lies between the partitions.
  for (std::uint32_t blk : {0u, 5u, 11u, 14u, 1023u}) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk : {2u, 4u, 12u, 13u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
}

TEST(MpfIecc, MapsOutsidePartitionsToThemselves) {
  SchemeBench b;
  SetPartitions(b, {{0, 99, 90}, {200, 299, 95}});
  ASSERT_TRUE(b.Build(kIecc));
  // Block 150 is bad but lies between the partitions, so unlike 3, 7 and 250 it moves nothing. The
  // mixed ECC scheme differs here: it answers 0xFFFFFFFF outside its partitions.
  ASSERT_TRUE(b.PowerUp({{{3, 7, 150, 250}, {}, {}, {}}}));
  const auto dut1 = Table(b, 0);
  const auto dut2 = Table(b, 1);
  // Partition 1 on DUT 1: 3 and 7 stepped over.
  EXPECT_EQ(dut1[2], 2u);
  EXPECT_EQ(dut1[3], 4u);
  // The good blocks are 0, 1, 2, 4, 5, 6, 8, so index 6 gives 8. With both bad blocks passed, the
  // last data block, 89, is two further.
  EXPECT_EQ(dut1[6], 8u);
  EXPECT_EQ(dut1[89], 91u);
  // Between and after the partitions every block is its own, bad or not.
  for (std::uint32_t blk : {100u, 150u, 199u, 300u, 1023u}) {
    EXPECT_EQ(dut1[blk], blk);
    EXPECT_EQ(dut2[blk], blk);
  }
  EXPECT_EQ(dut1[249], 249u);
  EXPECT_EQ(dut1[250], 251u);  // 250 is bad inside partition 2
  EXPECT_EQ(dut2[89], 89u);
  // BlockNumTranslate checks the block against the device.
  EXPECT_EQ(b.Translate(1023)->at(3), 1023u);
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 552u);
  EXPECT_EQ(b.ErrorMessage(), "Wrong Block # Passed In");
}

TEST(MpfIecc, ShortageLineNamesDut) {
  SchemeBench b;
  SetPartitions(b, {{0, 9, 8}, {10, 30, 20}});
  ASSERT_TRUE(b.Build(kIecc));
  // Partition 1, counted from 0, has 21 blocks for 20 data blocks, so two bad ones leave it one
  // short. The fourth socket is bit 3 of the fail mask, 0x8, but the log line calls it DUT1.
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {11, 12}}}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 1 on DUT1 \n"));
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0].mask, 0x8);
}

TEST(MpfIecc, PartitionReportAfterDetection) {
  SchemeBench b;
  b.SetActiveDuts(0xB);  // DUT 3 out of the job
  SetPartitions(b, {{0, 99, 90}, {100, 1023, 900}});
  ASSERT_TRUE(b.Build(kIecc));
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{3, 7}, {}, {}, {500}}}));
  std::vector<std::string> report;
  for (const std::string& line : b.Log())
    if (line == "Skt P StartB EndB Size BB" || line.rfind("  ", 0) == 0 || line.rfind("SKT:", 0) == 0)
      report.push_back(line);
  // The report numbers sockets in reverse: the first DUT is 4 and the fourth is 1, so the inactive
  // DUT 3 is the missing 2. BB counts bad blocks per partition. Only the bad blocks get a mapping
  // line: 7 goes to 9 because 3 and 7 are both stepped over.
  const std::vector<std::string> want = {
      "Skt P StartB EndB Size BB", "  1 0    0   99   90    0", "  1 1  100 1023  900    1",
      "Skt P StartB EndB Size BB", "  3 0    0   99   90    0", "  3 1  100 1023  900    0",
      "Skt P StartB EndB Size BB", "  4 0    0   99   90    2", "  4 1  100 1023  900    0",
      "SKT:1, Blocks mapped 500 --> 501",
      "SKT:4, Blocks mapped 3 --> 4",   "SKT:4, Blocks mapped 7 --> 9",
  };
  EXPECT_EQ(report, want);
}

TEST(MpfIecc, MarkMapOfSixtyFourEntries) {
  struct Case {
    const char* name;
    std::uint8_t width;
    std::uint32_t page_size, spare_size;
    std::uint32_t valid, offset, masks;
    std::vector<std::pair<int, unsigned short>> codes;  // every other entry but 63 is 0
  };
  // An offset counts only when the valid value is 1, and then its entry joins the default ones. On
  // the 16-bit bus the masks value then picks the code for these entries, 0 giving 1, 1 giving 3
  // and 2 giving 5; without a valid offset it is ignored. On the 8-bit bus the code is 3 whatever
  // the masks value.
  const Case cases[] = {
      {"x8 2048", 8, 2048, 64, 0, 0, 0, {{0, 3}}},
      {"x8 512: byte 5 only", 8, 512, 16, 0, 0, 0, {{5, 3}}},
      {"x8 named offset", 8, 2048, 64, 1, 9, 2, {{0, 3}, {9, 3}}},
      {"x8 offset not valid", 8, 2048, 64, 0, 9, 0, {{0, 3}}},
      {"x8 offset 62", 8, 2048, 64, 1, 62, 0, {{0, 3}, {62, 3}}},
      {"x16 1024 words", 16, 1024, 32, 0, 0, 1, {{0, 1}}},
      {"x16 named, masks 1", 16, 1024, 32, 1, 3, 1, {{0, 3}, {3, 3}}},
      {"x16 256 words, masks 2", 16, 256, 8, 1, 3, 2, {{0, 5}, {3, 5}, {5, 5}}},
      {"x16 named, whole word", 16, 1024, 32, 1, 7, 0, {{0, 1}, {7, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeGeometry g;
    g.data_width = c.width;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    SchemeBench b(g);
    SetPartitions(b, kTwoParts);
    b.Set("Special BB Mark Valid", c.valid);
    b.Set("Bad Block Marker Offset", c.offset);
    b.Set("Bad Block Mark Masks", c.masks);
    ASSERT_TRUE(b.Build(kIecc)) << b.ErrorMessage();
    ASSERT_TRUE(b.Scheme()->HasSpecialBBmark());
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    std::vector<unsigned short> want(64, 0);
    // Entry 63 holds the end code, which makes 62 the highest offset that can be named.
    want[63] = 15;
    for (const auto& [i, code] : c.codes) want[static_cast<std::size_t>(i)] = code;
    EXPECT_EQ(std::vector<unsigned short>(map, map + 64), want);
  }
}

TEST(MpfIecc, MarkOffsetAtTheEndCodeRefused) {
  for (std::uint32_t offset : {63u, 64u, 100000u}) {
    SCOPED_TRACE(offset);
    SchemeBench b;
    SetPartitions(b, kTwoParts);
    b.Set("Special BB Mark Valid", 1);
    b.Set("Bad Block Marker Offset", offset);
    EXPECT_FALSE(b.Build(kIecc));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find("Bad Block Marker Offset"), std::string::npos) << b.ErrorMessage();
    EXPECT_NE(b.ErrorMessage().find(std::to_string(offset)), std::string::npos) << b.ErrorMessage();
  }
}

TEST(MpfIecc, NoMapWithoutHostMemory) {
  // Refuse one request after another: every buffer but the map is needed (its refusal raises);
  // without the map the scheme builds and announces none.
  bool seen = false;
  for (std::size_t n = 0; n < 64 && !seen; ++n) {
    SchemeBench b;
    SetPartitions(b, kTwoParts);
    b.Host().RefuseAllocs(n, 1);
    // A failed build means the refused buffer was a needed one, and a refusal count other than 1
    // means the build never got as far as request n. Neither round says anything about the map.
    if (!b.Build(kIecc) || b.Host().AllocRefusals() != 1) continue;
    seen = true;
    EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
    EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
  }
  // Without this check the test would pass even if no round ever refused the map.
  EXPECT_TRUE(seen);
}

}  // namespace
