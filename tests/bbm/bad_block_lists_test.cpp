// Per-socket bad-block lists: Initialize's keys, the power-up reports and checks, the event-log
// texts, long-line cutting, and the shared services of the schemes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "frame/LM_Phapi.h"
#include "support/scheme_bench.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using host::FailRecord;

constexpr std::uint32_t kSkip = 1;

std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t k = 0; k < count; ++k) v.push_back(first + k);
  return v;
}

// The event-log lines of one socket's report, joined: its first line and the pieces that
// continue it (a cut report goes on with the next entry, " <block>,"). No piece may be longer
// than 85 characters.
std::string ReportOf(const std::vector<std::string>& log, int skt) {
  const std::string head = "Skt" + std::to_string(skt) + " bad blocks= ";
  std::string out;
  bool in = false;
  for (const std::string& line : log) {
    if (in && line.rfind(" ", 0) != 0) break;
    if (!in && line.rfind(head, 0) != 0) continue;
    in = true;
    EXPECT_LE(line.size(), 85u) << line;
    out += line;
  }
  return out;
}

std::string Numbers(const std::vector<std::uint32_t>& blocks) {
  std::string s;
  for (std::uint32_t b : blocks) {
    s += ' ';
    s += std::to_string(b);
    s += ',';
  }
  return s;
}

TEST(BadBlockReport, ListsEachSocketInOneLine) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{17, 300}, {}, {5}, {}}}));
  EXPECT_EQ(b.Log(), (std::vector<std::string>{"Skt4 bad blocks= < 2> 17, 300,", "Skt3 bad blocks= < 0>",
                                               "Skt2 bad blocks= < 1> 5,", "Skt1 bad blocks= < 0>"}));
  EXPECT_TRUE(b.Fails().empty());
  EXPECT_EQ(b.Scheme()->m_post_info_calls, 1u);
  EXPECT_EQ(b.Scheme()->m_bb_found[0], 2u);
  EXPECT_EQ(b.Scheme()->m_bb_listed[0], 2u);
}

TEST(BadBlockReport, OneMoreThanTheMaximumIsListedReportedAndCutBack) {
  SchemeBench b;  // at most 20 bad blocks
  ASSERT_TRUE(b.Build(kSkip));
  b.ClearLog();
  const std::vector<std::uint32_t> bad = Range(10, 21);
  ASSERT_TRUE(b.PowerUp({{{}, bad, {}, {}}}));
  EXPECT_EQ(ReportOf(b.Log(), 3), "Skt3 bad blocks= <21>" + Numbers(bad));
  EXPECT_TRUE(b.Logged("To many bad blocks on Skt3, need:22 blocks"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x2, 0, 1}}));
  EXPECT_EQ(b.Scheme()->m_bb_listed[1], 20u);
  EXPECT_EQ(b.Scheme()->m_bb_found[1], 21u);
  // Translations see the 20 listed blocks only: block 30 no longer counts.
  auto phys = b.Translate(0);
  ASSERT_TRUE(phys);
  EXPECT_EQ((*phys)[1], 0u);
  phys = b.Translate(10);
  ASSERT_TRUE(phys);
  EXPECT_EQ((*phys)[1], 30u);  // 10..29 skipped, 30 taken
}

TEST(BadBlockReport, BlocksBeyondTheListAreCountedAsFound) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{}, Range(10, 25), {}, {}}}));
  EXPECT_EQ(ReportOf(b.Log(), 3), "Skt3 bad blocks= <25> found(only 21 listed)" + Numbers(Range(10, 21)));
  EXPECT_TRUE(b.Logged("To many bad blocks on Skt3, need:22 blocks"));
}

TEST(BadBlockReport, ADisabledSocketShowsItsListWithoutCounts) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  b.SetActiveDuts(0xB);  // DUT 3 out
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {0, 5}, {}}}));
  EXPECT_TRUE(b.Logged("Skt2 bad blocks= <disabled>  0, 5,"));
  // The checks cover inactive sockets too.
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt2"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x4, 0, 1}}));
}

struct CheckCase {
  const char* name;
  std::uint32_t good_start, good_size;
  bench::SocketBadBlocks bad;
  std::vector<std::string> messages;
  std::vector<FailRecord> fails;
};

class PowerUpChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PowerUpChecks, FailTheSocketsWithTheirMessage) {
  const CheckCase& c = GetParam();
  SchemeBench b;
  if (c.good_size != 0) {
    b.Set("Required good block area: Start block", c.good_start);
    b.Set("Required good block area: Number of blocks", c.good_size);
  }
  ASSERT_TRUE(b.Build(kSkip));
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp(c.bad));
  std::vector<std::string> messages;
  for (const std::string& line : b.Log())
    if (line.find(" bad blocks= ") == std::string::npos && line.rfind(" ", 0) != 0) messages.push_back(line);
  EXPECT_EQ(messages, c.messages);
  EXPECT_EQ(b.Fails(), c.fails);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerUpChecks,
    testing::Values(
        CheckCase{"block0_without_area", 0, 0, {{{}, {}, {}, {0, 9}}}, {"Block 0 is bad on Skt1"}, {{6, 0x8, 0, 1}}},
        CheckCase{"area_last_block", 10, 5, {{{3, 14}, {}, {}, {}}}, {"Bad block in Required good block area on Skt4"},
                  {{6, 0x1, 0, 1}}},
        CheckCase{"area_first_block", 10, 5, {{{}, {10}, {}, {}}}, {"Bad block in Required good block area on Skt3"},
                  {{6, 0x2, 0, 1}}},
        CheckCase{"behind_area", 10, 5, {{{9, 15}, {}, {}, {}}}, {}, {}},
        // Block 0 is tested first for each entry; the first offending entry gives the message.
        CheckCase{"block0_in_area", 0, 5, {{{0, 3}, {}, {}, {}}}, {"Block 0 is bad on Skt4"}, {{6, 0x1, 0, 1}}},
        CheckCase{"several_sockets", 10, 5, {{{11}, {}, {0}, Range(100, 21)}},
                  {"Bad block in Required good block area on Skt4", "Block 0 is bad on Skt2",
                   "To many bad blocks on Skt1, need:22 blocks"},
                  {{6, 0x1, 0, 1}, {6, 0x4, 0, 1}, {6, 0x8, 0, 1}}}),
    [](const testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

TEST(PowerUpChecksStop, AFailReportThatEndsTheOperationEndsPowerUp) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "unexpected number or position of bad blocks see eventlog");
}

TEST(PowerUpChecksStop, ANewPowerUpStartsFromEmptyLists) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  ASSERT_TRUE(b.PowerUp({{{5, 6}, {7}, {}, {}}}));
  ASSERT_TRUE(b.PowerUp({{{8}, {}, {}, {}}}));
  EXPECT_EQ(b.Scheme()->m_bb_listed[0], 1u);
  EXPECT_EQ(b.Scheme()->m_bb_listed[1], 0u);
  EXPECT_EQ(b.Scheme()->m_bb_table_p[0][0].bad_blk_num, 8u);
  EXPECT_EQ(b.Scheme()->m_bb_table_p[0][1].bad_blk_num, 0u);
  EXPECT_EQ(b.Scheme()->m_post_info_calls, 2u);
}

// ---- Initialize ----

TEST(ListsInitialize, SpareAreaModeIsLogged) {
  struct Case {
    std::uint32_t mode;
    const char* text;
  };
  for (const Case& c : {Case{0, "unused"}, Case{1, "enabled"}, Case{2, "ecc"}, Case{3, "ecc linux"},
                        Case{4, "update ecc field"}, Case{5, "ecc imx31"}, Case{7, "unkonw option"}}) {
    SchemeBench b;
    b.Set("Spare area", c.mode);
    ASSERT_TRUE(b.Build(kSkip));
    EXPECT_TRUE(b.Logged(std::string("Spare Area settings = ") + c.text)) << c.mode;
  }
  SchemeBench unset;
  ASSERT_TRUE(unset.Build(kSkip));
  for (const std::string& line : unset.Log()) EXPECT_EQ(line.find("Spare Area"), std::string::npos);
}

TEST(ListsInitialize, RequiredGoodAreaMustLieInTheDevice) {
  struct Case {
    std::uint32_t start, size;
    bool ok;
  };
  for (const Case& c : {Case{1000, 24, true}, Case{1000, 25, false}, Case{0, 1024, true}, Case{1025, 0, false},
                        Case{0xFFFFFFFF, 2, false}}) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.size);
    SchemeBench b;
    b.Set("Required good block area: Start block", c.start);
    b.Set("Required good block area: Number of blocks", c.size);
    EXPECT_EQ(b.Build(kSkip), c.ok);
    if (!c.ok) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), "NeededGoodBlock area exceeds device size.");
      EXPECT_EQ(b.Error()->file, "..\\BadBlockMgr");
    } else {
      EXPECT_EQ(b.Scheme()->m_needed_good_blk_start, c.start);
      EXPECT_EQ(b.Scheme()->m_needed_good_blk_size, c.size);
    }
  }
}

TEST(ListsInitialize, RecordsTheSchemeWithTheServiceLayer) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, b.Scheme());
  EXPECT_EQ(b.Scheme()->m_is_initialized, 1);
  EXPECT_EQ(b.Scheme()->m_post_info_calls, 0u);
}

TEST(ListsInitialize, ListsAreRefusedBeforeInitialize) {
  SchemeBench b;
  BBMgr_Skip s(1024, 1024, 64, 20, 2048, 64, &b.Host(), 8, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(b.Run([&] { s.ReportBadBlock(1, 5); }));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "not intialized");
  EXPECT_FALSE(b.Run([&] { s.NewDevicesNotify(); }));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "not intialized");
}

TEST(ListsInitialize, AMaximumFromTheJobBeyondTheDeviceStaysBounded) {
  SchemeGeometry g;
  g.dev_blocks = 16;
  g.blk_bad_max = 0xFFFFFFFF;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(kSkip));
  // One report per block of the device, and then some more.
  ASSERT_TRUE(b.Run([&] {
    b.Scheme()->NewDevicesNotify();
    for (std::uint32_t k = 0; k < 40; ++k) b.Scheme()->ReportBadBlock(0x1, k % 16);
  }));
  EXPECT_EQ(b.Scheme()->m_bb_found[0], 40u);
  EXPECT_EQ(b.Scheme()->m_bb_listed[0], 17u);
}

// ---- long lines ----

TEST(MgrLogMsg, CutsLongTextsAfterCommas) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  std::string text;
  for (int k = 0; k < 40; ++k) text += "1234,";  // 200 characters
  b.ClearLog();
  b.Scheme()->MgrLogMsg(text.c_str(), static_cast<int>(text.size() + 1));
  ASSERT_EQ(b.Log().size(), 3u);
  std::string joined;
  for (const std::string& line : b.Log()) {
    EXPECT_LE(line.size(), 85u);
    EXPECT_EQ(line.back(), ',');
    joined += line;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(b.Log()[2].size(), 30u);
}

TEST(MgrLogMsg, ShortTextsGoOutWhole) {
  struct Case {
    std::string text;
    int buf_len;
  };
  const std::string long_text(120, 'x');
  for (const Case& c : {Case{std::string(85, 'a'), 200}, Case{"", 10}, Case{long_text, 0}, Case{long_text, -3}}) {
    SchemeBench b;
    ASSERT_TRUE(b.Build(kSkip));
    b.ClearLog();
    b.Scheme()->MgrLogMsg(c.text.c_str(), c.buf_len);
    EXPECT_EQ(b.Log(), std::vector<std::string>{c.text});
  }
}

TEST(MgrLogMsg, TextWithoutCommasIsCutAtTheLineLength) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  const std::string text(100, 'y');
  b.ClearLog();
  b.Scheme()->MgrLogMsg(text.c_str(), 200);
  EXPECT_EQ(b.Log(), (std::vector<std::string>{std::string(85, 'y'), std::string(15, 'y')}));
}

TEST(MgrLogMsg, OnlyBufLenCharactersCount) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  const std::string text(100, 'z');
  b.ClearLog();
  b.Scheme()->MgrLogMsg(text.c_str(), 90);
  EXPECT_EQ(b.Log(), (std::vector<std::string>{std::string(85, 'z'), std::string(5, 'z')}));
}

// ---- services ----

TEST(GetBadBlockTable, CopiesTheListedBlocksOfASocket) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {4, 9, 400}, {}}}));
  std::uint32_t* table = nullptr;
  std::uint32_t n = 0;
  ASSERT_TRUE(b.Run([&] { n = b.Scheme()->GetBadBlockTable(2, &table); }));
  ASSERT_EQ(n, 3u);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::vector<std::uint32_t>(table, table + 4), (std::vector<std::uint32_t>{4, 9, 400, 0}));
  ASSERT_TRUE(b.Run([&] { n = b.Scheme()->GetBadBlockTable(0, &table); }));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(table[0], 0u);  // emptied before the copy
}

TEST(GetBadBlockTable, AssertsItsArguments) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  std::uint32_t* table = nullptr;
  EXPECT_FALSE(b.Run([&] { b.Scheme()->GetBadBlockTable(0, nullptr); }));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: pBBTable != NULL");
  EXPECT_FALSE(b.Run([&] { b.Scheme()->GetBadBlockTable(4, &table); }));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: nDUT < MAX_SOCKET_NUM");
}

TEST(SFValueGetPrivate, MissingKeyRaisesWithTheCallersLineAndFile) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  std::uint32_t v = 0;
  EXPECT_FALSE(b.Run([&] { b.Scheme()->SFValueGetPrivate("Some scheme key", &v, 321, "..\\BBMgr_Other"); }));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: Some scheme key");
  EXPECT_EQ(b.Error()->line, 321);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Other");
  b.Set("Some scheme key", 0x1234);
  ASSERT_TRUE(b.Run([&] { b.Scheme()->SFValueGetPrivate("Some scheme key", &v, 321, "..\\BBMgr_Other"); }));
  EXPECT_EQ(v, 0x1234u);
}

TEST(SocketNumChange, ShowsDutNAsSocketFiveMinusN) {
  for (std::uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(BadBlockMgr::SocketNumChange(n), 5 - n);
}

struct SizeCase {
  const char* name;
  std::optional<std::string> user;
  std::uint32_t dev_size_max, die_data_start, die_data_end, die_avail_start, die_avail_end, max_bytes;
  std::uint32_t code;  // 0: accepted
  std::string msg;
};

class UserDataSizeCheck : public ::testing::TestWithParam<SizeCase> {};

TEST_P(UserDataSizeCheck, ComparesTheImageWithTheUsableSizes) {
  const SizeCase& c = GetParam();
  SchemeBench b;
  b.Host().SetJobInfoText(18, c.user);
  BBMgr_Skip s(1024, 1024, 64, 20, 2048, 64, &b.Host(), 8, c.die_avail_start, c.die_data_start, c.die_avail_end,
               c.die_data_end, c.dev_size_max, 0);
  const bool ok = b.Run([&] { s.UserDataSizeCheck(c.max_bytes); });
  EXPECT_EQ(ok, c.code == 0);
  if (c.code != 0) {
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserDataSizeCheck,
    testing::Values(
        SizeCase{"fits", "1000", 0, 0, 0, 0, 0, 1000, 0, ""},
        SizeCase{"too_large", "1001", 0, 0, 0, 0, 0, 1000, 41,
                 "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        SizeCase{"device", "6000", 5000, 0, 0, 0, 0, 9000, 41,
                 "Whole user data image size exceeds whole maximum available size on the devic (6000 bytes provided, "
                 "5000 bytes max)"},
        SizeCase{"die_data", "4000", 5000, 0, 3000, 0, 2000, 9000, 41,
                 "User data image size for the Die exceeds maximum available size on the Die (3000 bytes provided, "
                 "2000 bytes max)"},
        SizeCase{"die_scheme", "4000", 5000, 0, 1000, 0, 2000, 1500, 41,
                 "User data image size exceeds maximum available size on the Die for the requirement of the "
                 "BadBlockScheme (2000 bytes provided, 1500 bytes max)"},
        SizeCase{"die_fits", "4000", 5000, 100, 1100, 0, 2000, 2000, 0, ""},
        SizeCase{"beyond_32_bits", "5000000000", 0, 0, 0, 0, 0, 0xFFFFFFFF, 41,
                 "User data image size exceeds maximum available size (5000000000 bytes provided, 4294967295 bytes "
                 "max)"},
        SizeCase{"no_size_text", std::nullopt, 0, 0, 0, 0, 0, 1000, 553, "Image size of the job is not known"},
        SizeCase{"not_a_number", "abc", 0, 0, 0, 0, 0, 1000, 553, "Image size of the job is not known"}),
    [](const testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

}  // namespace
