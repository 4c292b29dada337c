// The generic multiple-partition table family core and its three table members, "Generic MPF
// NFC BBT ECC" 289 (Xilinx ECC), 291 (MPC8313 ECC) and 304 (no ECC), on the scheme bench: the
// partition checks, selection and maps, the table partition, the mark map, the reports, each
// member's table page byte for byte against the reference model, and the page codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/HammingEcc.h"
#include "bbm/table/BBMgr_GMPF_MPC8313_ECC_BBT.h"
#include "bbm/table/BBMgr_GMPF_Xilinx_ECC_BBT.h"
#include "bbm/table/GmpfBbtScheme.h"
#include "frame/AlgorithmTypes.h"
#include "partition_generic/partition_util.h"
#include "table/gmpf_test_util.h"

namespace {

using bench::PageStore;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using gmpftest::Bytes;
using gmpftest::Member;
using gmpftest::RefTablePage;
using host::FailRecord;
using parttest::Column;
using parttest::Join;
using parttest::kUnused;
using parttest::Part;
using parttest::ProgramSelection;
using parttest::Range;
using parttest::SetQmpPartitions;

// The tests loop over these ids and hand them to Build. FileOf takes whatever is neither 289 nor
// 291 as 304, so a new id here also needs its own branch there.
const long kTableIds[] = {289, 291, 304};

// A data partition and the table partition at the top of the device.
const std::vector<Part> kParts = {{100, 199, 98}, {1020, 1023, 2}};

// Gives the text expected in the error's file field, which names the member even when the failing
// check is common to all three. The comparison is exact, so the leading dots and the absence of an
// extension matter.
std::string FileOf(long id) {
  return id == 289 ? "..\\BBMgr_GMPF_Xilinx_ECC_BBT"
         : id == 291 ? "..\\BBMgr_GMPF_MPC8313_ECC_BBT"
                     : "..\\BBMgr_GMPF_BCH24_45_ECC_BBT";
}

// The cast gives null when the bench holds no scheme of this family. The callers use the result
// without a test, so they call it only after Build has succeeded.
GmpfBbtScheme* Core(SchemeBench& b) { return dynamic_cast<GmpfBbtScheme*>(b.Scheme()); }

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test that never scans the rest of the string.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Keeps the matches in log order, because some tests compare the whole list and so also fix the
// order in which the lines were written.
std::vector<std::string> LinesStartingWith(const SchemeBench& b, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : b.Log())
    if (StartsWith(l, prefix)) out.push_back(l);
  return out;
}

// The pages one program pass stores for page 0 of the two table blocks.
struct TablePages {
  // Both arrays are indexed by socket, 0 to 3, in the same order as the bad block lists given to
  // PowerUp.
  Bytes main[4];
  Bytes mirror[4];
};

// Programs logical blocks 1022 and 1023, then reads page 0 back from the physical block each
// socket maps them to. Logical 1023 holds the main table and 1022 the mirror. If a socket's block
// 1023 were bad, both would map to 1022 and the two reads would return the same page, so the tests
// that use this helper keep 1022 and 1023 good on every socket.
TablePages ProgramTables(SchemeBench& b, PageStore& store) {
  TablePages t;
  EXPECT_TRUE(b.ProgramBlocks(store, {1022, 1023}, 1)) << b.ErrorMessage();
  for (int s = 0; s < 4; ++s) {
    const auto phys = *b.Translate(1023);
    const auto phys_m = *b.Translate(1022);
    t.main[s] = store.Get(s, phys[s], 0);
    t.mirror[s] = store.Get(s, phys_m[s], 0);
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// Partition checks

TEST(GmpfBbtInitialize, PartitionChecksInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    const char* message;  // null: accepted
  };
  // The limits are hit exactly or missed by one. On 1,024 blocks the last valid End is 1023, so
  // 1024 is refused. Partition 0 to 9 has a Size of 10, so a Length of 11 is too long. Starting
  // partition 2 at 9 shares just one block with partition 1. An unused Start does not excuse the
  // partition from the checks when its End is set.
  const std::vector<Case> cases = {
      {"a valid layout", kParts, nullptr},
      {"partitions 1 and 3 used, 2 not", {{0, 9, 5}, {kUnused, kUnused, 0}, {20, 29, 5}}, "Partition overlap."},
      {"partition 2 starting on the End of partition 1", {{0, 9, 5}, {9, 19, 5}}, "Partition overlap."},
      {"End equal to the block count", {{0, 1024, 5}}, "Partition End Address exceeds device size."},
      {"End below Start", {{20, 10, 1}}, "Partition Start address exceeds end address."},
      {"Length above the Size", {{0, 9, 11}}, "Partition length exceeds partition size."},
      // End is tested before the order of Start and End.
      {"End beyond the device and below Start", {{2000, 1500, 1}}, "Partition End Address exceeds device size."},
      {"an unused Start with an End", {{kUnused, 5, 0}}, "Partition Start address exceeds end address."},
  };
  for (long id : kTableIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", id " + std::to_string(id));
      SchemeBench b;
      SetQmpPartitions(b, c.parts);
      const bool ok = b.Build(id);
      // An accepted layout leaves no error to look at, so the case ends before the error fields
      // are read.
      if (c.message == nullptr) {
        EXPECT_TRUE(ok) << b.ErrorMessage();
        continue;
      }
      // This must stop the test and not merely record a failure, because the lines below
      // dereference the error that only a refused build leaves.
      ASSERT_FALSE(ok);
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), c.message);
      EXPECT_EQ(b.Error()->file, FileOf(id));
    }
  }
}

TEST(GmpfBbtInitialize, BuildLineFlagDebugLevelAndMissingKeys) {
  struct Case {
    long id;
    const char* name;
  };
  for (const Case& c : {Case{289, "BBMgr_GMPF_Xilinx_ECC_BBT"}, Case{291, "BBMgr_GMPF_MPC8313_ECC_BBT"},
                        Case{304, "BBMgr_GMPF_BCH24_45_ECC_BBT"}}) {
    SCOPED_TRACE(c.id);
    const std::string built = std::string(c.name) + " was built on ";
    {
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    ASSERT_EQ(LinesStartingWith(b, built).size(), 1u);
    // Neither key set: the tables are written (0) and the debug level is 1.
    const std::string line = LinesStartingWith(b, built)[0];
    // The compared tail is exactly 18 characters, so this also proves that nothing follows the
    // debug level. The subtraction cannot wrap, since the prefix already matched is longer than 18
    // characters.
    EXPECT_EQ(line.substr(line.size() - 18), "    Bbt-P?:0 dbg:1") << line;
    // Two of the partition slots are filled by kParts, and the unused ones are not counted.
    EXPECT_EQ(Core(b)->m_num_partitions, 2);
    }
    // One bench at a time: each one starts the module's pool afresh.
    {
    SchemeBench k;
    SetQmpPartitions(k, kParts);
    // Both values differ from those the missing keys gave above (1 against 0, and 0 against 1), so
    // a key that was ignored would show.
    k.Set("BBT Enabled", 1);
    k.Set("Debug Messages in Eventlog", 0);
    ASSERT_TRUE(k.Build(c.id));
    ASSERT_EQ(LinesStartingWith(k, built).size(), 1u);
    EXPECT_NE(LinesStartingWith(k, built)[0].find("    Bbt-P?:1 dbg:0"), std::string::npos);
    }
    SchemeBench m;
    SetQmpPartitions(m, kParts);
    // Partition 7 is not used by this layout, yet its key must exist: all that is taken away is
    // one Length, and the build stops with that key's name.
    m.Host().ClearFeature("QMP Partition 7 Length");
    ASSERT_FALSE(m.Build(c.id));
    EXPECT_EQ(m.ErrorMessage(), "Missing parameter: QMP Partition 7 Length");
  }
}

// ---------------------------------------------------------------------------------------------
// Selection and maps

TEST(GmpfBbtMapping, DataPartitionSkipsAndTablePartitionMovesOnlyTheMainTable) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(289)) << b.ErrorMessage();
  // Data blocks from Start, the table partition's Length blocks from its End down.
  EXPECT_EQ(ProgramSelection(b), Join(Range(100, 98), {1022, 1023}));
  // Before any power-up the maps are the identity.
  EXPECT_EQ(Column(b, 0, 1020, 4), Range(1020, 4));

  // Drops the build's lines, so that the report filters below see only what the power-up writes.
  b.ClearLog();
  // Socket index 0 has two bad blocks in a partition of 100 blocks with Length 98, which uses up
  // both spares and still is no failure. The log numbers the sockets the other way round from the
  // index: index 0 is reported as 4 and index 1 as 3, as the SKT lines below show.
  ASSERT_TRUE(b.PowerUp({{{150, 151}, {1023}, {}, {}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Fails().empty());
  // Logical 100 to 149 lie before the first bad block and keep their numbers; from 150 on, both
  // bad blocks are skipped. Logical 198 and 199 thus map past the partition's End to 200 and 201,
  // but they are beyond Length 98 and not part of the program selection.
  std::vector<std::uint32_t> want = Range(100, 50);
  for (std::uint32_t l = 150; l <= 199; ++l) want.push_back(l + 2);
  EXPECT_EQ(Column(b, 0, 100, 100), want);                 // 150 -> 152, 197 -> 199, 199 -> 201
  EXPECT_EQ(Column(b, 1, 100, 100), Range(100, 100));      // no bad block in DUT 2's partition
  EXPECT_EQ(Column(b, 0, 0, 100), Range(0, 100));           // outside every partition: identity
  EXPECT_EQ(Column(b, 0, 200, 20), Range(200, 20));
  // DUT 2: both copies land on block 1022; the rest of the table partition keeps its numbers.
  EXPECT_EQ(Column(b, 1, 1020, 4), (std::vector<std::uint32_t>{1020, 1021, 1022, 1022}));
  EXPECT_EQ(Column(b, 0, 1020, 4), Range(1020, 4));
  EXPECT_TRUE(b.Logged("Mapped socket: 3  BB/PP-table blocks to: 1022 "));

  // The reports: partition tables of the active sockets (DUT 4 first), then the moved blocks.
  const std::vector<std::string> tables = {
      "Skt P StartB EndB Size BB", "  1 0  100  199   98    0", "  1 1 1020 1023    2    0",
      "Skt P StartB EndB Size BB", "  2 0  100  199   98    0", "  2 1 1020 1023    2    0",
      "Skt P StartB EndB Size BB", "  3 0  100  199   98    0", "  3 1 1020 1023    2    1",
      "Skt P StartB EndB Size BB", "  4 0  100  199   98    2", "  4 1 1020 1023    2    0",
  };
  // The partition rows are recognised by their two leading spaces, so a new log line indented in
  // that way would turn up in this comparison.
  std::vector<std::string> got;
  for (const std::string& l : b.Log())
    if (StartsWith(l, "Skt P") || StartsWith(l, "  ")) got.push_back(l);
  EXPECT_EQ(got, tables);
  EXPECT_EQ(LinesStartingWith(b, "SKT:"),
            (std::vector<std::string>{"SKT:3, Blocks mapped 1023 --> 1022", "SKT:4, Blocks mapped 150 --> 152",
                                      "SKT:4, Blocks mapped 151 --> 153"}));

  // A third bad block in the data partition: DUT 1 is short (3 > 100 - 98); mapping goes on.
  b.ClearLog();
  // Block 700 belongs to no partition. It therefore does not add to the shortage of partition 0
  // and is reported as not used instead of getting a replacement.
  ASSERT_TRUE(b.PowerUp({{{120, 150, 151, 700}, {}, {}, {}}}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on DUT4 \n"));
  EXPECT_TRUE(b.Logged("SKT:4, Blocks mapped 700 --> Not used"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
  // Blocks 120, 150 and 151 are each skipped once, so logical 199 moves up by three even though
  // the partition has only two spare blocks.
  EXPECT_EQ((*b.Translate(199))[0], 202u);
}

TEST(GmpfBbtMapping, TablePartitionWithoutABlockForTheMainTable) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    SocketBadBlocks bad;
    std::vector<FailRecord> fails;
    std::vector<std::string> lines;
  };
  // In the first case socket index 1 also lacks a block for the data count, 1 bad against 1 - 1
  // spares, and so gets two records. In the second, 4 bad exceed 4 - 2 spares. In the third, 3 bad
  // fit 4 - 1 spares and block 1020 takes the tables. A one-block partition fails with no bad
  // block at all while a four-block one with a single good block passes, so the rule is not simply
  // the number of good blocks.
  const std::vector<Case> cases = {
      {"a one-block table partition fails every socket",
       {{0, 9, 5}, {1023, 1023, 1}},
       {{{}, {1023}, {}, {}}},
       {{6, 0x1, 0, 0x4444}, {6, 0x2, 0, 1}, {6, 0x2, 1, 0x4444}, {6, 0x4, 0, 0x4444}, {6, 0x8, 0, 0x4444}},
       {"Too many bad (0) blocks in partition 1 on DUT4", "Too many bad (1) blocks in partition 1 on DUT3"}},
      {"every block of the table partition bad on DUT 3",
       {{0, 9, 5}, {1020, 1023, 2}},
       {{{}, {}, {1020, 1021, 1022, 1023}, {}}},
       {{6, 0x4, 0, 1}, {6, 0x4, 4, 0x4444}},
       {"Not enough blocks in partition 1 on DUT2 \n", "Too many bad (4) blocks in partition 1 on DUT2"}},
      {"one good block left is enough",
       {{0, 9, 5}, {1020, 1023, 1}},
       {{{1021, 1022, 1023}, {}, {}, {}}},
       {},
       {"Mapped socket: 4  BB/PP-table blocks to: 1020 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, c.parts);
    ASSERT_TRUE(b.Build(289));
    // PowerUp succeeds even in the failing cases: a socket that cannot be mapped shows up in the
    // fail records and the log, not as an error that ends the run.
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_EQ(b.Fails(), c.fails);
    for (const std::string& l : c.lines) EXPECT_TRUE(b.Logged(l)) << l;
  }
}

TEST(GmpfBbtMapping, BbtEnabledMapsEveryPartitionAsDataAndKeepsTheImagePage) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  b.Set("BBT Enabled", 1);
  ASSERT_TRUE(b.Build(289));
  // With the key set, the table partition's Length of 2 is counted from its Start upwards, giving
  // 1020 and 1021, where the table layout takes 1022 and 1023 from the End downwards.
  EXPECT_EQ(ProgramSelection(b), Join(Range(100, 98), {1020, 1021}));
  // Block 1020 is bad on socket index 1, so the whole partition shifts by one: 1020 goes to 1021,
  // 1021 to 1022 and 1022 to 1023. Nothing is left for 1023, and 0xFFFFFFFF marks that.
  ASSERT_TRUE(b.PowerUp({{{}, {1020}, {}, {}}}));
  // The last logical block has no block left on DUT 2: that socket takes no part in it.
  EXPECT_EQ(Column(b, 1, 1020, 4), (std::vector<std::uint32_t>{1021, 1022, 1023, 0xFFFFFFFFu}));
  b.ClearLog();
  auto w = b.MakeWindow(1023, 1);
  const auto pd = b.Page(1023, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  // Comparing addresses, not contents, shows that the page handed out is the image itself and that
  // no table page was put in its place.
  EXPECT_EQ(pd->data[0], w.bytes.data());
  EXPECT_EQ(b.Log(), (std::vector<std::string>{"PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 1"}));
}

TEST(GmpfBbtMapping, TranslateRefusesBlocksBeyondTheDevice) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(304));
  // 1023 and 1024 stand on either side of the limit of a 1,024-block device. The refusal carries
  // code 552, unlike the 553 of the checks made in Initialize.
  EXPECT_TRUE(b.Translate(1023));
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 552u);
  EXPECT_EQ(b.ErrorMessage(), "Wrong Block # Passed In");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_GMPF_BCH24_45_ECC_BBT");
}

// ---------------------------------------------------------------------------------------------
// Mark map

TEST(GmpfBbtMarkMap, SixtyFourEntriesFromTheThreeKeys) {
  struct Case {
    const char* what;
    std::uint32_t page_size, spare_size;
    std::uint8_t width;
    std::uint32_t valid, offset, masks;
    std::vector<std::pair<int, unsigned>> marks;  // entries other than 0 besides entry 63
  };
  // The entry's value depends on the width and the mask key. An 8-bit device gets 3 whatever the
  // mask key says; a 16-bit device gets 1, 3 or 5 for masks 0, 1 or 2, and that value goes to all
  // its marks, not only the one at the special offset. Without the valid flag neither offset nor
  // mask has an effect, as the last case shows with masks 1 and the value still 1.
  const std::vector<Case> cases = {
      {"8-bit 2,048-byte page", 2048, 64, 8, 0, 0, 0, {{0, 3}}},
      {"8-bit 512-byte page: entry 5 only", 512, 16, 8, 0, 0, 0, {{5, 3}}},
      {"8-bit, a valid offset", 2048, 64, 8, 1, 10, 2, {{0, 3}, {10, 3}}},
      {"8-bit, an offset not valid", 2048, 64, 8, 0, 10, 0, {{0, 3}}},
      {"16-bit 1,024-word page", 1024, 32, 16, 0, 0, 0, {{0, 1}}},
      {"16-bit 256-word page", 256, 8, 16, 0, 0, 0, {{0, 1}, {5, 1}}},
      {"16-bit, valid offset, masks 0", 1024, 32, 16, 1, 3, 0, {{0, 1}, {3, 1}}},
      {"16-bit, masks 1", 1024, 32, 16, 1, 3, 1, {{0, 3}, {3, 3}}},
      {"16-bit, masks 2", 1024, 32, 16, 1, 3, 2, {{0, 5}, {3, 5}}},
      {"16-bit 256-word page, masks 2", 256, 8, 16, 1, 3, 2, {{0, 5}, {3, 5}, {5, 5}}},
      {"16-bit, masks 1 without a valid mark", 1024, 32, 16, 0, 3, 1, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeGeometry g;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    g.data_width = c.width;
    SchemeBench b(g);
    // A table partition the small pages can hold: the BCH member has no ECC.
    SetQmpPartitions(b, {{0, 9, 5}});
    // Id 289 refuses a 512 + 16 byte page when it has to build tables. With this key set it builds
    // none, so the small geometries of this list are accepted.
    b.Set("BBT Enabled", 1);
    b.Set("Special BB Mark Valid", c.valid);
    b.Set("Bad Block Marker Offset", c.offset);
    b.Set("Bad Block Mark Masks", c.masks);
    ASSERT_TRUE(b.Build(289)) << b.ErrorMessage();
    ASSERT_TRUE(b.Scheme()->HasSpecialBBmark());
    const unsigned short* map = b.Scheme()->GetSpecialBBmark();
    ASSERT_NE(map, nullptr);
    // Entry 63 is expected to be 15 in every geometry, and the entries not named by the case must
    // be 0. The full comparison therefore also catches a mark written to a wrong position.
    std::vector<unsigned> want(64, 0);
    want[63] = 15;
    for (const auto& [k, v] : c.marks) want[k] = v;
    EXPECT_EQ(std::vector<unsigned>(map, map + 64), want);
  }
}

TEST(GmpfBbtMarkMap, RefusedOffsetsOtherWidthsAndNoHostMemory) {
  {
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Set("Special BB Mark Valid", 1);
    // 63 is the last index of the 64-entry map and already holds the fixed value 15, so a special
    // mark cannot be placed there. The message must name both the key and the value.
    b.Set("Bad Block Marker Offset", 63);
    EXPECT_FALSE(b.Build(291));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find("Bad Block Marker Offset"), std::string::npos) << b.ErrorMessage();
    EXPECT_NE(b.ErrorMessage().find("63"), std::string::npos) << b.ErrorMessage();
  }
  {
    // Not valid: the offset is not used, and not refused.
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Set("Bad Block Marker Offset", 200);
    EXPECT_TRUE(b.Build(291)) << b.ErrorMessage();
  }
  {
    SchemeGeometry g;
    g.data_width = 32;
    g.page_size = 512;
    g.spare_size = 16;
    SchemeBench b(g);
    SetQmpPartitions(b, {{0, 9, 5}});
    // Keeps the table building out of this case, so that the small page is not what gets refused
    // before the data width is.
    b.Set("BBT Enabled", 1);
    EXPECT_FALSE(b.Build(289));
    EXPECT_EQ(b.ErrorMessage(), "device data width specified nither 16 nor 8!?");
  }
  {
    // The map's 128 bytes are the last host buffer Initialize takes: without them, no map, and
    // the scheme says so.
    bool seen = false;
    // Lets a growing number of allocations through and then refuses one. While a required buffer
    // is hit, the build fails; once the refusal falls on the map, the build succeeds with a null
    // map and the loop ends. The bound of 40 only stops the search, and the check on the flag
    // afterwards keeps the test from passing when that point was never reached.
    for (std::size_t granted = 0; granted < 40 && !seen; ++granted) {
      SchemeBench b;
      SetQmpPartitions(b, kParts);
      b.Host().RefuseAllocs(granted, 1);
      if (!b.Build(289)) {
        EXPECT_EQ(b.ErrorCode(), 553u) << granted;
        continue;
      }
      if (b.Scheme()->GetSpecialBBmark() != nullptr) continue;
      EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
      seen = true;
    }
    EXPECT_TRUE(seen);
  }
}

TEST(GmpfBbtInitialize, MissingHostMemoryIsRefused) {
  // Each of the family's buffers refused in turn: the page buffers, the result and the block
  // maps end Initialize with 553 "Malloc is not successful."; only the mark map may be missing.
  int refused = 0;
  // Moves a single refusal through the sequence of allocations. A build that succeeds has either
  // lost only the mark map or finished before the refusal was reached.
  for (std::size_t after = 0; after < 20; ++after) {
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Host().RefuseAllocs(after, 1);
    if (b.Build(289)) {
      if (b.Scheme()->GetSpecialBBmark() == nullptr) {
        // Ties the missing map to the refused allocation; a map missing for another reason would
        // leave this count at 0.
        EXPECT_EQ(b.Host().AllocRefusals(), 1u);
      }
      continue;
    }
    EXPECT_EQ(b.ErrorCode(), 553u) << after;
    // Counts only refusals that carry this member's text and file name, so an allocation that
    // fails elsewhere with other wording does not inflate the total.
    if (b.ErrorMessage() == "Malloc is not successful." && b.Error()->file == "..\\BBMgr_GMPF_Xilinx_ECC_BBT") ++refused;
  }
  EXPECT_EQ(refused, 9);  // four page buffers, the result, four block maps
}

TEST(GmpfBbtInitialize, RunningAgainReusesTheBuffersAndTheMap) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(289));
  GmpfBbtScheme* s = Core(b);
  // The baseline is taken after the first Initialize. An equal count after the second means that
  // no buffer was added or lost, and the equal pointers mean that none was given back and
  // replaced.
  const std::size_t held = b.Host().OutstandingBufs();
  const unsigned short* map = s->GetSpecialBBmark();
  const std::uint8_t* page0 = s->m_bbt_page_p[0];
  const std::uint32_t* table0 = s->m_block_map[0];
  ASSERT_TRUE(b.Run([&] { s->Initialize(); })) << b.ErrorMessage();
  EXPECT_EQ(b.Host().OutstandingBufs(), held);
  EXPECT_EQ(s->GetSpecialBBmark(), map);
  EXPECT_EQ(s->m_bbt_page_p[0], page0);
  EXPECT_EQ(s->m_block_map[0], table0);
  // The destructor gives every buffer back.
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u) << b.Host().LeakReport();
}

TEST(GmpfBbtInitialize, DevicesWhoseTableDoesNotFitAreRefused) {
  struct Case {
    const char* what;
    long id;
    SchemeGeometry g;
    bool accepted;
  };
  // The table holds two bits per block, so four blocks share a byte. 8,192 blocks fill 2,048
  // bytes, the whole main area, and 8,196 need one more. For 291 the limit is the code at byte
  // 518: 2,072 blocks take bytes 0 to 517, while 2,076 blocks also need byte 518.
  SchemeGeometry big;
  big.dev_blocks = 8196;  // a map of 2,049 bytes reaches the spare area
  big.img_blocks = 8196;
  SchemeGeometry fits;
  fits.dev_blocks = 8192;
  fits.img_blocks = 8192;
  SchemeGeometry mpc;
  mpc.dev_blocks = 2076;  // 519 map bytes reach the code at 518
  mpc.img_blocks = 2076;
  SchemeGeometry mpc_fits;
  mpc_fits.dev_blocks = 2072;
  mpc_fits.img_blocks = 2072;
  // This page has 528 bytes in all. The record of 289 begins at 2056, far outside it, whereas that
  // of 291 occupies 523 to 527 and ends exactly on the last byte.
  SchemeGeometry small_page;
  small_page.page_size = 512;
  small_page.spare_size = 16;
  const std::vector<Case> cases = {
      {"289, 8,196 blocks", 289, big, false},     {"289, 8,192 blocks", 289, fits, true},
      {"304, 8,196 blocks", 304, big, false},     {"291, 2,076 blocks", 291, mpc, false},
      {"291, 2,072 blocks", 291, mpc_fits, true}, {"289 on a 512 + 16 byte page", 289, small_page, false},
      {"291 on a 512 + 16 byte page", 291, small_page, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.g);
    // The table partition is placed on the last four blocks of each geometry, so its End stays
    // valid and only the table's size can decide the outcome.
    SetQmpPartitions(b, {{0, 9, 5}, {c.g.dev_blocks - 4, c.g.dev_blocks - 1, 2}});
    const bool ok = b.Build(c.id);
    EXPECT_EQ(ok, c.accepted) << b.ErrorMessage();
    if (ok) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find(std::to_string(c.g.dev_blocks)), std::string::npos) << b.ErrorMessage();
  }
}

// ---------------------------------------------------------------------------------------------
// Table pages

struct PageCase {
  long id;
  Member member;
  std::uint8_t width;
  int host_option_8;
  // The byte order expected on the page, handed to RefTablePage as its last argument. In the
  // 16-bit cases below, 289 is swapped with host option 8 at 0 and at 1, while 304 is swapped at 0
  // but not at 1. The 8-bit cases are never swapped.
  bool swapped;
};

TEST(GmpfBbtPage, EachMembersPageByteForByte) {
  const std::vector<PageCase> cases = {
      {289, Member::Xilinx289, 8, 0, false},   {289, Member::Xilinx289, 16, 0, true},
      {289, Member::Xilinx289, 16, 1, true},   {291, Member::Mpc8313_291, 8, 0, false},
      {291, Member::Mpc8313_291, 16, 1, true}, {304, Member::Bch304, 8, 0, false},
      {304, Member::Bch304, 16, 0, true},      {304, Member::Bch304, 16, 1, false},
  };
  // The lists cover two bad blocks in the same table byte (4 and 5), one outside both partitions
  // (700), a socket with none, and one inside the table partition (1021) that does not move the
  // tables. The whole list goes to the reference model, so blocks outside the partitions must be
  // entered too.
  const SocketBadBlocks bad = {{{4, 5, 700}, {1}, {}, {2, 3, 1021}}};
  for (const PageCase& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + " x" + std::to_string(c.width) + " option 8 = " +
                 std::to_string(c.host_option_8));
    SchemeGeometry g;
    // Sizes are in words on a 16-bit device: 1,024 + 32 words make the same 2,112 bytes as the
    // 8-bit page, so one reference layout serves both widths.
    if (c.width == 16) {
      g.data_width = 16;
      g.page_size = 1024;
      g.spare_size = 32;
    }
    SchemeBench b(g);
    b.Host().SetHostOption(8, c.host_option_8);
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
    PageStore store(b);
    const TablePages t = ProgramTables(b, store);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("DUT " + std::to_string(s + 1));
      EXPECT_EQ(t.main[s], RefTablePage(c.member, true, bad[s], c.swapped));
      EXPECT_EQ(t.mirror[s], RefTablePage(c.member, false, bad[s], c.swapped));
    }
    // Pages 1 and up of the table blocks and the data blocks carry the image.
    auto w = b.MakeWindow(1023, 1);
    const auto p5 = b.Page(1023, 5, w.info);
    ASSERT_TRUE(p5);
    EXPECT_EQ(p5->mode, BadBlockMgr::DATA_MODE_COMMON);
    // The expected address is the sixth page of the window, so page 5 comes straight from the
    // image without a copy.
    EXPECT_EQ(p5->data[0], w.bytes.data() + 5 * b.PageBytes());
  }
}

TEST(GmpfBbtPage, KnownBytesOfTheEmptyTables) {
  // 289: 256 bytes of FF map, "Bbt0" 01 FF FF at 2056, FF FF FF for each 512-byte step.
  {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(289));
  ASSERT_TRUE(b.PowerUp({}));
  PageStore store(b);
  const TablePages t = ProgramTables(b, store);
  for (int s = 0; s < 4; ++s) {
    // With no bad block anywhere, nothing in the table depends on the socket, so the four pages
    // must be identical.
    EXPECT_EQ(t.main[s], t.main[0]);
    EXPECT_TRUE(std::all_of(t.main[s].begin(), t.main[s].begin() + 2056, [](std::uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(Bytes(t.main[s].begin() + 2056, t.main[s].begin() + 2063),
              (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(t.mirror[s].begin() + 2056, t.mirror[s].begin() + 2061), (Bytes{0x31, 0x74, 0x62, 0x42, 0x01}));
    EXPECT_TRUE(std::all_of(t.main[s].begin() + 2063, t.main[s].end(), [](std::uint8_t v) { return v == 0xFF; }));
  }
  }

  // 291 on this page: step 0's code at 518 to 520 only; 521 and 522 stay FF before the record.
  SchemeBench m;
  SetQmpPartitions(m, kParts);
  ASSERT_TRUE(m.Build(291));
  // Block 4 falls into byte 4 / 4 = 1 and the lowest bit pair, 4 % 4 = 0. Clearing that pair turns
  // FF into FC on socket index 0, while the other sockets keep FF.
  ASSERT_TRUE(m.PowerUp({{{4}, {}, {}, {}}}));
  PageStore ms(m);
  const TablePages mt = ProgramTables(m, ms);
  EXPECT_EQ(mt.main[1][0], 0xFF);
  EXPECT_EQ(mt.main[0][1], 0xFC);
  EXPECT_EQ(Bytes(mt.main[1].begin() + 518, mt.main[1].begin() + 528),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x42, 0x62, 0x74, 0x30, 0x01}));
  EXPECT_TRUE(std::all_of(mt.main[1].begin() + 528, mt.main[1].end(), [](std::uint8_t v) { return v == 0xFF; }));
  unsigned char e[3];
  // Recomputes the code over the first 512 bytes of the stored page. The last check of this test
  // makes sure that it is not FF FF FF, because an erased area would otherwise pass for a correct
  // code.
  BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(mt.main[0].data(), e, 0);
  EXPECT_EQ(Bytes(mt.main[0].begin() + 518, mt.main[0].begin() + 521), Bytes(e, e + 3));
  EXPECT_NE(Bytes(e, e + 3), (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(GmpfBbtPage, InactiveSocketsKeepTheImagePageAndBbtEnabledBuildsNone) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  b.SetActiveDuts(0x5);  // DUT 1 and DUT 3
  ASSERT_TRUE(b.Build(289));
  // The inactive sockets get bad blocks as well, so a table built for them by mistake would differ
  // from the image page that is expected.
  ASSERT_TRUE(b.PowerUp({{{7}, {8}, {9}, {10}}}));
  auto w = b.MakeWindow(1023, 1);
  const auto pd = b.Page(1023, 0, w.info);
  ASSERT_TRUE(pd);
  // The active sockets have different tables, so the page is given per socket. Entries 1 and 3
  // still point to the shared image, and only 0 and 2 point to table pages.
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(pd->data[1], w.bytes.data());
  EXPECT_EQ(pd->data[3], w.bytes.data());
  EXPECT_EQ(Bytes(pd->data[0], pd->data[0] + 2112), RefTablePage(Member::Xilinx289, true, {7}, false));
  EXPECT_EQ(Bytes(pd->data[2], pd->data[2] + 2112), RefTablePage(Member::Xilinx289, true, {9}, false));
}

TEST(GmpfBbtPage, EventLogLinesByDebugLevel) {
  struct Case {
    std::uint32_t level;
    bool per_entry, diagnostics;
  };
  // Each level adds to the one below: 0 leaves only the request line, 1 adds the check lines and
  // the closing line, and 2 also adds a line for each bad block entered.
  for (const Case& c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}}) {
    SCOPED_TRACE(c.level);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Set("Debug Messages in Eventlog", c.level);
    ASSERT_TRUE(b.Build(289));
    ASSERT_TRUE(b.PowerUp({{{5, 150}, {}, {}, {}}}));
    b.ClearLog();
    auto w = b.MakeWindow(1022, 1);
    ASSERT_TRUE(b.Page(1022, 0, w.info));
    std::vector<std::string> want = {"PageDataGet Blk:1022 P:0 S:2112 BBT-enabled? 0"};
    if (c.per_entry) {
      // Location and data are printed in hexadecimal. Block 5 is byte 1, pair 1, which clears bits
      // 2 and 3 and gives f3. Block 150 is byte 37, printed as 25, pair 2, which clears bits 4 and
      // 5 and gives cf.
      want.push_back("Dut: 4 Tbl:2: Adding B.Blk#    5 loc:   1 dat:f3  1");
      want.push_back("Dut: 4 Tbl:2: Adding B.Blk#  150 loc:  25 dat:cf  2");
    }
    if (c.diagnostics) {
      // One line per active socket: bytes 0 to 3, then step 0's code.
      const Bytes p = RefTablePage(Member::Xilinx289, false, {5, 150}, false);
      char line[96];
      std::snprintf(line, sizeof line, "ecc-tbl0Check %X %X %X %X   %X %X %X", p[0], p[1], p[2], p[3], p[2100], p[2101],
                    p[2102]);
      want.push_back(line);
      const Bytes e = RefTablePage(Member::Xilinx289, false, {}, false);
      std::snprintf(line, sizeof line, "ecc-tbl0Check %X %X %X %X   %X %X %X", e[0], e[1], e[2], e[3], e[2100], e[2101],
                    e[2102]);
      // The other three sockets have no bad blocks, so their check lines are identical to the one
      // computed from the empty table.
      for (int k = 0; k < 3; ++k) want.push_back(line);
      want.push_back("Added BB-TABLE in image.bin 1022 0 ff ff");
    }
    EXPECT_EQ(b.Log(), want);
  }
}

// ---------------------------------------------------------------------------------------------
// Table style answers

TEST(GmpfBbtTableStyle, AnnouncesTablesButReadsNoneBack) {
  for (long id : kTableIds) {
    SCOPED_TRACE(id);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(id));
    EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
    EXPECT_EQ(b.Answers().pre_prog_blocks, 0);
    EXPECT_FALSE(b.Answers().disturb_blank_check);
    EXPECT_EQ(b.Answers().prog_blocks, 1024u);
    BadBlockMgr* s = b.Scheme();
    EXPECT_EQ(s->BB_TableGetNumPages(), 4);
    for (int i = 0; i < 4; ++i) {
      // Starting from -1 means that a query which returns true without setting its outputs cannot
      // pass the two comparisons below.
      int block = -1, page = -1;
      EXPECT_TRUE(s->BB_TableQueryPage(i, block, page));
      EXPECT_EQ(block, 1020 + i);
      EXPECT_EQ(page, 0);
    }
    int block = 0, page = 0;
    EXPECT_FALSE(s->BB_TableQueryPage(4, block, page));
    // A table written here is not read back: the scan answers nothing.
    ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
    PageStore store(b);
    ASSERT_TRUE(b.ProgramBlocks(store, {1022, 1023}, 1));
    // The tables have just been written to the store that this reader reads, so the negative
    // answer comes from the scheme and not from an empty device.
    EXPECT_FALSE(b.TableScan(store.Reader()));
    EXPECT_EQ(Core(b)->m_bbt_found_index, -1);
    // The family's pre-program answer, though the count is 0.
    b.ClearLog();
    std::uint32_t phys[4] = {};
    ASSERT_TRUE(b.Run([&] { EXPECT_EQ(s->GetPreProgBlock(0, phys), 1023); }));
    EXPECT_EQ(b.Log(), (std::vector<std::string>{"PreProgram (BB-table) Block # 1023 "}));
  }
}

TEST(GmpfBbtHelpers, FlexmemcpyAndSwapEndianBuff) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(289));
  GmpfBbtScheme* s = Core(b);
  unsigned char src[8] = {0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44};
  unsigned char dst[8] = {};
  // The width argument decides what is copied. With 8, four units take the second byte of each
  // pair and drop the first, so 00 11 00 22 becomes 11 22. With 16, four units are four whole
  // words, eight bytes. Any other width tried here, 12, ends in an error.
  ASSERT_TRUE(b.Run([&] { s->Flexmemcpy(dst, src, 4, 8); }));
  EXPECT_EQ(Bytes(dst, dst + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
  ASSERT_TRUE(b.Run([&] { s->Flexmemcpy(dst, src, 4, 16); }));
  EXPECT_EQ(Bytes(dst, dst + 8), Bytes(src, src + 8));
  EXPECT_FALSE(b.Run([&] { s->Flexmemcpy(dst, src, 4, 12); }));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Flexmemcpy Error\n");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_GMPF_Xilinx_ECC_BBT");
  unsigned char buf[5] = {1, 2, 3, 4, 5};
  // The length is in bytes. With 4, the two pairs are exchanged and the fifth byte has to stay as
  // it was.
  ASSERT_TRUE(b.Run([&] { s->SwapEndianBuff(buf, 4); }));
  EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{2, 1, 4, 3, 5}));
  EXPECT_FALSE(s->IsPartitionUsed(2));
  EXPECT_TRUE(s->IsPartitionUsed(1));
}

// ---------------------------------------------------------------------------------------------
// Page codes

TEST(GmpfBbtEcc, KnownAnswersOfBothLayouts) {
  struct Case {
    const char* what;
    Bytes data;
    Bytes xilinx, mpc8313;
  };
  // A single set bit is the smallest input whose code differs from that of an erased step. All-00
  // and all-FF data both give FF FF FF, because every parity is taken over an even number of equal
  // bits.
  Bytes one(512, 0x00);
  one[0] = 0x01;
  Bytes abc(512, 0x00);
  abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
  const std::vector<Case> cases = {
      {"512 x FF", Bytes(512, 0xFF), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {"512 x 00", Bytes(512, 0x00), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {"01 then 00", one, {0xFF, 0x0F, 0x00}, {0xAA, 0xAA, 0xAA}},
      {"abc then 00", abc, {0xF4, 0x4F, 0xFF}, {0xFC, 0xFF, 0xC3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // At an offset, as the page builder calls them.
    Bytes page(1024, 0x5A);
    std::copy(c.data.begin(), c.data.end(), page.begin() + 512);
    unsigned char e[3];
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(page.data(), e, 512);
    EXPECT_EQ(Bytes(e, e + 3), c.xilinx);
    BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(page.data(), e, 512);
    EXPECT_EQ(Bytes(e, e + 3), c.mpc8313);
    // The reference model is held to the same listed answers first, so the random rounds below
    // compare against a model that has itself been checked.
    const auto rx = gmpftest::RefXilinx(c.data.data());
    const auto rm = gmpftest::RefMpc8313(c.data.data());
    EXPECT_EQ(Bytes(rx.begin(), rx.end()), c.xilinx) << "reference model";
    EXPECT_EQ(Bytes(rm.begin(), rm.end()), c.mpc8313) << "reference model";
  }
  // The fixed seed makes the data the same on every run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(289);
  for (int round = 0; round < 50; ++round) {
    Bytes d(512);
    for (auto& v : d) v = static_cast<std::uint8_t>(rng());
    unsigned char e[3];
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(d.data(), e, 0);
    const auto rx = gmpftest::RefXilinx(d.data());
    ASSERT_EQ(Bytes(e, e + 3), Bytes(rx.begin(), rx.end())) << round;
    BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(d.data(), e, 0);
    const auto rm = gmpftest::RefMpc8313(d.data());
    ASSERT_EQ(Bytes(e, e + 3), Bytes(rm.begin(), rm.end())) << round;
  }
}

// A decoder of the Xilinx code from its layout: the stored and recomputed codes' difference,
// with the inversion that a flipped data bit brings (the total parity changes), names one bit
// of each parity pair; the odd line parities give the byte, the odd column parities the bit.
struct XilDecode {
  // The byte and bit positions mean something only for DATA_BIT; for the other kinds they stay 0.
  enum Kind { CLEAN, DATA_BIT, CODE_BIT, UNCORRECTABLE } kind;
  unsigned byte = 0, bit = 0;
};

XilDecode DecodeXilinx(const unsigned char stored[3], const unsigned char now[3]) {
  std::uint32_t diff = 0;
  // Packs the three differences with byte 0 on top, giving 24 bits that hold 18 line parities and
  // 6 column parities.
  for (int k = 0; k < 3; ++k) diff = diff << 8 | static_cast<std::uint8_t>(stored[k] ^ now[k]);
  if (diff == 0) return {XilDecode::CLEAN};
  // Exactly one bit set means that the stored code itself was hit. A flipped data bit changes one
  // parity in each of the 12 pairs, so it can never look like this.
  if ((diff & (diff - 1)) == 0) return {XilDecode::CODE_BIT};
  // For zeros with the lowest bit of byte 0 flipped, the codes FF FF FF and FF 0F 00 differ by
  // 00F0FF, and the inversion turns that into FF0F00. Both values have 12 bits set, one per pair,
  // but without this step the odd parities would give the complement of the position.
  diff ^= 0xFFFFFF;  // the data's parity changed: the two codes are inverted against each other
  unsigned lp[18] = {}, cp[6] = {};
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 8; ++k) {
      // The layout is read from the top bit of each byte downwards. Its entries from 100 up are
      // column parities, and the smaller ones are line parities.
      const unsigned v = (diff >> (8 * (2 - b) + (7 - k))) & 1;
      const int id = gmpftest::kXilinxLayout[b][k];
      if (id >= 100)
        cp[id - 100] = v;
      else
        lp[id] = v;
    }
  XilDecode r{XilDecode::DATA_BIT};
  for (int k = 0; k < 9; ++k) {
    // A single flipped bit lies in exactly one half of each pair. Two equal values therefore
    // cannot come from one error, and the position must not be used.
    if ((lp[2 * k] ^ lp[2 * k + 1]) == 0) return {XilDecode::UNCORRECTABLE};
    // The nine odd line parities form the byte number, 0 to 511, with pair k giving bit k. The
    // three odd column parities form the bit number, 0 to 7, in the same way.
    r.byte |= lp[2 * k + 1] << k;
  }
  for (int m = 0; m < 3; ++m) {
    if ((cp[2 * m] ^ cp[2 * m + 1]) == 0) return {XilDecode::UNCORRECTABLE};
    r.bit |= cp[2 * m + 1] << m;
  }
  return r;
}

TEST(GmpfBbtEcc, XilinxCodeCorrectsEverySingleBitError) {
  std::mt19937 rng(2056);
  for (int round = 0; round < 2; ++round) {
    Bytes d(512);
    for (auto& v : d) v = static_cast<std::uint8_t>(rng());
    if (round == 1) std::fill(d.begin(), d.end(), 0xFF);  // an erased step
    unsigned char stored[3];
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(d.data(), stored, 0);
    // Covers all 512 x 8 bit positions. The last one, 4095, must decode to byte 511 and bit 7.
    for (unsigned pos = 0; pos < 4096; ++pos) {
      Bytes bad = d;
      bad[pos / 8] ^= static_cast<std::uint8_t>(1u << (pos % 8));
      unsigned char now[3];
      BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(bad.data(), now, 0);
      const XilDecode r = DecodeXilinx(stored, now);
      // Stops at the first wrong kind, since the position compared next is valid only for
      // DATA_BIT.
      ASSERT_EQ(r.kind, XilDecode::DATA_BIT) << pos;
      ASSERT_EQ(r.byte * 8 + r.bit, pos);
      bad[r.byte] ^= static_cast<std::uint8_t>(1u << r.bit);
      BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(bad.data(), now, 0);
      ASSERT_EQ(Bytes(now, now + 3), Bytes(stored, stored + 3)) << pos;
    }
    // The same decoder is now given one damaged bit in the code while the data is intact, for each
    // of the 24 code bits.
    for (unsigned pos = 0; pos < 24; ++pos) {
      unsigned char flipped[3] = {stored[0], stored[1], stored[2]};
      flipped[pos / 8] ^= static_cast<unsigned char>(1u << (pos % 8));
      EXPECT_EQ(DecodeXilinx(flipped, stored).kind, XilDecode::CODE_BIT) << pos;
    }
    // Two flipped data bits are not taken for one.
    Bytes two = d;
    // Two flips leave the total parity unchanged, so the codes are not inverted against each
    // other. Bytes 3 and 400 differ in address bit 0, so both parities of the first line pair
    // change, and the equal halves make the decoder give up there.
    two[3] ^= 0x01;
    two[400] ^= 0x80;
    unsigned char now[3];
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(two.data(), now, 0);
    EXPECT_NE(DecodeXilinx(stored, now).kind, XilDecode::DATA_BIT);
  }
}

}  // namespace
