// "MPF - Davinci" (284) on the scheme bench: the kernel signature, the kernel area left out on
// the sockets where its blocks are bad, partitions 1 and 2 in place, the selection from every
// partition's Start, and the table style announced without a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/table/BBMgr_MPF_DaVinci.h"
#include "frame/AlgorithmTypes.h"
#include "partition_generic/partition_util.h"

namespace {

using bench::SchemeBench;
using host::FailRecord;
using parttest::Column;
using parttest::Join;
using parttest::Part;
using parttest::ProgramSelection;
using parttest::Range;
using parttest::SetQmpPartitions;

// Each entry is first block, last block and number of blocks to program: the first one selects 1
// to 40 out of blocks 1 to 49.
const std::vector<Part> kParts = {{1, 49, 40}, {50, 99, 40}, {100, 199, 90}};

TEST(DaVinci, KernelSignatureOfBlockOne) {
  struct Case {
    const char* what;
    std::uint8_t b1, b2, b3;
    bool passes;
  };
  // The signature is bytes 1 to 3 of block 1, which must read ED AC A1. With 00 in the first of
  // them the check is skipped, so 00 AC 12 passes without matching, while FF FF FF fails.
  const std::vector<Case> cases = {
      {"ED AC A1", 0xED, 0xAC, 0xA1, true},
      {"ED AC A2", 0xED, 0xAC, 0xA2, false},
      {"00 AC 12: a zero byte skips the check", 0x00, 0xAC, 0x12, true},
      {"FF FF FF", 0xFF, 0xFF, 0xFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(284)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    auto w = b.MakeWindow(1, 1);
    // The window starts at block 1, so its indexes are offsets within that block. Byte 4 is set
    // because the log line prints it after the three signature bytes.
    w.bytes[1] = c.b1, w.bytes[2] = c.b2, w.bytes[3] = c.b3, w.bytes[4] = 0x5C;
    b.ClearLog();
    const auto pd = b.Page(1, 0, w.info);
    EXPECT_EQ(pd.has_value(), c.passes);
    if (c.passes) {
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(pd->data[0], w.bytes.data());
      EXPECT_TRUE(b.Log().empty());
      continue;
    }
    EXPECT_EQ(b.ErrorCode(), 552u);
    EXPECT_EQ(b.ErrorMessage(), "Signature missing in image.");
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_MPF_DaVinci");
    char line[80];
    std::snprintf(line, sizeof line, "Image does not have proper Signature- %2X %2X %2X %2X!", c.b1, c.b2, c.b3, 0x5C);
    EXPECT_EQ(b.Log(), (std::vector<std::string>{line}));
    // Other pages of block 1 are not checked.
    EXPECT_TRUE(b.Page(1, 1, w.info));
    // The blank check's window (address all ones) holds no image: nothing to check.
    ImagePageInfo blank = w.info;
    blank.beg_addr64 = ~std::uint64_t{0};
    EXPECT_TRUE(b.Page(1, 0, blank));
  }
}

TEST(DaVinci, KernelAreaBlocksBadOnASocketAreLeftOutThere) {
  struct Case {
    const char* what;
    std::uint32_t kernel;   // 0xFFFFFFFF: the key not set
    bool block10_left_out;  // block 10 bad on DUT 2
    bool block1_checked;
  };
  // A count of N covers blocks 0 to N - 1: 11 takes in block 10, 1 takes in block 0 only, and
  // without the key the count is 50. Both behaviours follow from it: leaving out bad blocks and
  // checking the signature in block 1.
  const std::vector<Case> cases = {
      {"default kernel area (50 blocks)", 0xFFFFFFFF, true, true},
      {"Kernel Block # 0", 0, false, false},
      {"Kernel Block # 1: block 0 only", 1, false, false},
      {"Kernel Block # 11", 11, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    if (c.kernel != 0xFFFFFFFF) b.Set("Kernel Block #", c.kernel);
    ASSERT_TRUE(b.Build(284)) << b.ErrorMessage();
    const std::string shown = "Bbt-P?:" + std::to_string(c.kernel == 0xFFFFFFFF ? 50 : c.kernel) + " dbg:1";
    std::string built;
    for (const std::string& l : b.Log())
      if (l.rfind("BBMgr_MPF_DaVinci was built on ", 0) == 0) built = l;
    EXPECT_NE(built.find("    " + shown), std::string::npos) << built;
    ASSERT_TRUE(b.PowerUp({{{}, {10}, {}, {}}}));
    EXPECT_EQ((*b.Translate(10))[1], 10u);  // in place
    // The window begins at block 10, so the page offsets below count from its start. Pages 0, 5
    // and 63 are the first, a middle and the last page.
    auto w = b.MakeWindow(10, 1);
    for (std::uint32_t page : {0u, 5u, 63u}) {
      b.ClearLog();
      const auto pd = b.Page(10, page, w.info);
      ASSERT_TRUE(pd);
      const unsigned char* img = w.bytes.data() + page * b.PageBytes();
      if (!c.block10_left_out) {
        EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(pd->data[0], img);
        continue;
      }
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
      EXPECT_EQ(pd->data[0], img);
      // Socket index 1 is DUT 2. A null pointer in per-DUT mode gives that socket no data, while
      // the others get the plain image.
      EXPECT_EQ(pd->data[1], nullptr);
      EXPECT_EQ(pd->data[2], img);
      EXPECT_EQ(pd->data[3], img);
      // The log counts sockets downwards, so index 1 shows as 4 - 1 = 3, and it prints the block
      // in hex. The line is expected with page 0 only, which keeps it to one per block and not one
      // per page.
      EXPECT_EQ(b.Log(), page == 0 ? std::vector<std::string>{"Device bad block igored DUT 3 block#: a"}
                                   : std::vector<std::string>{});
    }
    auto w1 = b.MakeWindow(1, 1);
    // These bytes fail the signature check, so the page comes through only when block 1 is outside
    // the kernel area.
    w1.bytes[1] = w1.bytes[2] = w1.bytes[3] = 0xFF;
    EXPECT_EQ(b.Page(1, 0, w1.info).has_value(), !c.block1_checked);
  }
}

TEST(DaVinci, DebugLevelZeroLeavesOutTheIgnoredLine) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  b.Set("Debug Messages in Eventlog", 0);
  ASSERT_TRUE(b.Build(284));
  ASSERT_TRUE(b.PowerUp({{{}, {10}, {}, {}}}));
  auto w = b.MakeWindow(10, 1);
  b.ClearLog();
  const auto pd = b.Page(10, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->data[1], nullptr);
  EXPECT_TRUE(b.Log().empty());
}

TEST(DaVinci, FirstTwoPartitionsInPlaceOthersSkip) {
  for (std::uint32_t level : {1u, 2u}) {
    SCOPED_TRACE(level);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Set("Debug Messages in Eventlog", level);
    ASSERT_TRUE(b.Build(284));
    // Every partition from its Start, the last one included.
    EXPECT_EQ(ProgramSelection(b), Join(Join(Range(1, 40), Range(50, 40)), Range(100, 90)));
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp({{{10, 60, 150}, {}, {}, {}}}));
    EXPECT_TRUE(b.Fails().empty());
    // Blocks 10 and 60 are bad but still map to themselves, since partitions 1 and 2 do not skip.
    EXPECT_EQ(Column(b, 0, 1, 99), Range(1, 99));
    EXPECT_EQ((*b.Translate(149))[0], 149u);
    // In partition 3 the bad block 150 moves itself and the later blocks up by one: 150 to 151,
    // 199 to 200.
    EXPECT_EQ((*b.Translate(150))[0], 151u);
    EXPECT_EQ((*b.Translate(199))[0], 200u);
    std::vector<std::string> mapped;
    std::vector<std::string> ignored;
    for (const std::string& l : b.Log()) {
      if (l.rfind("SKT:", 0) == 0) mapped.push_back(l);
      if (l.rfind("BB found", 0) == 0) ignored.push_back(l);
    }
    // Level 1 logs just the real move; level 2 adds lines for the bad blocks left in place.
    if (level == 1) {
      EXPECT_EQ(mapped, (std::vector<std::string>{"SKT:4, Blocks mapped 150 --> 151"}));
      EXPECT_TRUE(ignored.empty());
    } else {
      EXPECT_EQ(mapped, (std::vector<std::string>{"SKT:4, Blocks mapped 10 --> Not used",
                                                  "SKT:4, Blocks mapped 60 --> Not used",
                                                  "SKT:4, Blocks mapped 150 --> 151"}));
      EXPECT_EQ(ignored, (std::vector<std::string>{
                             "BB found & ignored for Skt: 4 P: 0 i:1 LogB:   10 Map2:   10 EndP:   49",
                             "BB found & ignored for Skt: 4 P: 1 i:2 LogB:   60 Map2:   60 EndP:   99"}));
    }
  }
}

TEST(DaVinci, InPlacePartitionsFailOnlyWithoutAGoodBlock) {
  struct Case {
    const char* what;
    bench::SocketBadBlocks bad;
    std::vector<FailRecord> fails;
    const char* line;
  };
  // The partitions are blocks 1 to 3, 4 to 5 and 6 to 9. The first two fail here when no good
  // block is left. The third needs three good blocks out of four, so bad blocks 7 and 8 leave it
  // one short. Fail masks count DUTs up from bit 0, while the log text counts partitions from 0
  // and sockets downwards: DUT 2 gives mask 2 but reads DUT3.
  const std::vector<Case> cases = {
      {"partition 1 all bad on DUT 2", {{{}, {1, 2, 3}, {}, {}}}, {{6, 0x2, 0, 1}},
       "Not enough good blocks in partition 0 on DUT3 \n"},
      {"one good block left", {{{}, {1, 2}, {}, {}}}, {}, nullptr},
      {"partition 2 all bad on DUT 4", {{{}, {}, {}, {4, 5}}}, {{6, 0x8, 0, 1}},
       "Not enough good blocks in partition 1 on DUT1 \n"},
      {"partition 3 short", {{{7, 8}, {}, {}, {}}}, {{6, 0x1, 0, 1}}, "Not enough blocks in partition 2 on DUT4 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, {{1, 3, 1}, {4, 5, 2}, {6, 9, 3}});
    ASSERT_TRUE(b.Build(284));
    // A shortage is reported as a failure of the socket and is no raise, so PowerUp still answers
    // true.
    ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
    EXPECT_EQ(b.Fails(), c.fails);
    if (c.line != nullptr) {
      EXPECT_TRUE(b.Logged(c.line)) << c.line;
    }
  }
}

TEST(DaVinci, AnnouncesTheTableStyleWithoutATable) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(284));
  EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
  EXPECT_TRUE(b.Answers().disturb_blank_check);
  EXPECT_EQ(b.Answers().pre_prog_blocks, 0);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  BadBlockMgr* s = b.Scheme();
  // The table style is announced with zero pages, so a walk has nothing to read and the info call
  // must answer false.
  EXPECT_EQ(s->BB_TableGetNumPages(), 0);
  int block = 0, page = 0;
  EXPECT_FALSE(s->BB_TableQueryPage(0, block, page));
  unsigned char info[1024];
  EXPECT_FALSE(s->BB_GetBadBlockInfo(info));
  std::uint32_t phys[4] = {};
  EXPECT_EQ(s->GetPreProgBlock(0, phys), -1);
  EXPECT_TRUE(s->HasSpecialBBmark());
  ASSERT_NE(s->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(s->GetSpecialBBmark()[0], 3);
  // No table pages: page 0 of the last blocks is the image's.
  ASSERT_TRUE(b.PowerUp({}));
  auto w = b.MakeWindow(1023, 1);
  b.ClearLog();
  const auto pd = b.Page(1023, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(pd->data[0], w.bytes.data());
  EXPECT_TRUE(b.Log().empty());
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorMessage(), "Wrong Block # Passed In");
}

}  // namespace
