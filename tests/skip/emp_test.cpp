// "EMP File System for SDKR2A" (146): the linear skip with required good boot blocks 0 (MBBS)
// and 1 (IFBS) and a fixed mark map over spare bytes 0, 1 and 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/skip/BBMgr_EMP_SDKR2A.h"
#include "skip/skip_test_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using skiptest::MapCodes;

TEST(EmpSdkr2a, FixedMapOnBothBusWidths) {
  for (bool x16 : {false, true}) {
    SCOPED_TRACE(x16 ? "x16" : "x8");
    SchemeBench b(x16 ? skiptest::X16() : SchemeGeometry{});
    ASSERT_TRUE(b.Build(146));
    EXPECT_NE(dynamic_cast<BBMgr_EMP_SDKR2A*>(b.Scheme()), nullptr);
    EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
    // The walk ends at entry 6; entries 7 and 8 are never examined.
    EXPECT_EQ(MapCodes(b.Scheme()->GetSpecialBBmark(), 7), (skiptest::MarkMap{3, 3, 0, 0, 0, 3, 15}));
    EXPECT_EQ(b.Host().OutstandingBytes(), 18u);
  }
}

TEST(EmpSdkr2a, NoHostMemoryMeansNoMapOffered) {
  SchemeBench b;
  b.Host().RefuseAllocs();
  ASSERT_TRUE(b.Build(146));
  EXPECT_FALSE(b.Scheme()->HasSpecialBBmark());
  EXPECT_EQ(b.Scheme()->GetSpecialBBmark(), nullptr);
}

TEST(EmpSdkr2a, OddBusWidthRaisesTheTabbedMessage) {
  SchemeGeometry g;
  g.data_width = 32;
  g.page_size = 512;
  g.spare_size = 16;
  SchemeBench b(g);
  EXPECT_FALSE(b.Build(146));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "device\tdata width specified niether 16\tnor\t8!?");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_EMP_SDKR2A");
}

TEST(EmpSdkr2a, BootBlocksMustBeGood) {
  struct Case {
    const char* what;
    SocketBadBlocks bad;
    std::vector<std::string> lines;  // the check's event-log lines, in order
    std::vector<FailRecord> fails;
  };
  const Case cases[] = {
      {"no bad blocks", {}, {}, {}},
      {"IFBS bad on DUT 3", {{{}, {}, {1}, {}}}, {"\tIFBS block of DUT3\tis bad\n"}, {{6, 0x4, 0, 0}}},
      {"both on DUT 1",
       {{{0, 1}, {}, {}, {}}},
       {"Block 0 is bad on Skt4", "\tMBBS block of DUT1\tis bad\n", "\tIFBS block of DUT1\tis bad\n"},
       {{6, 0x1, 0, 1}, {6, 0x1, 0, 0}, {6, 0x1, 0, 0}}},
      {"MBBS on DUT 4, IFBS on DUT 2",
       {{{}, {1, 9}, {}, {0}}},
       {"Block 0 is bad on Skt1", "\tIFBS block of DUT2\tis bad\n", "\tMBBS block of DUT4\tis bad\n"},
       {{6, 0x8, 0, 1}, {6, 0x2, 0, 0}, {6, 0x8, 0, 0}}},
      {"block 2 is an ordinary bad block", {{{2}, {}, {}, {}}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    ASSERT_TRUE(b.Build(146));
    b.ClearLog();
    ASSERT_TRUE(b.PowerUp(c.bad));
    std::vector<std::string> lines;
    for (const std::string& line : b.Log())
      if (line.find("bad blocks=") == std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(b.Fails(), c.fails);
  }
}

TEST(EmpSdkr2a, SkipsAroundABadBootBlock) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(146));
  ASSERT_TRUE(b.PowerUp({{{}, {}, {1}, {}}}));
  EXPECT_EQ(b.Translate(1), (PhysBlocks{1, 1, 2, 1}));
  EXPECT_EQ(b.Translate(700), (PhysBlocks{700, 700, 701, 700}));
  bench::Window w = b.MakeWindow(1, 1);
  auto page = b.Page(1, 2, w.info);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(page->data[2], w.bytes.data() + 2 * b.PageBytes());
}

TEST(EmpSdkr2a, HostStopOnTheBaseCheckEndsTheChecks) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(146));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_FALSE(b.Logged("\tMBBS block of DUT1\tis bad\n"));
  EXPECT_EQ(b.Fails().size(), 1u);
}

TEST(EmpSdkr2a, HostStopOnTheBootBlockCheck) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(146));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{}, {1}, {}, {}}}));  // only the boot-block check fails it
  EXPECT_TRUE(b.StopAsked());
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x2, 0, 0}}));
}

TEST(EmpSdkr2a, ASecondInitializeKeepsMapAndPageBuffers) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(146));
  auto* s = dynamic_cast<BBMgr_EMP_SDKR2A*>(b.Scheme());
  ASSERT_NE(s, nullptr);
  unsigned short* map = s->m_bbmark_map_p;
  unsigned char* fe = s->m_page_fe_p;
  unsigned char* ff = s->m_page_ff_p;
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe[0], 0xFE);
  EXPECT_EQ(fe[2111], 0xFE);
  EXPECT_EQ(ff[2111], 0xFF);
  ASSERT_TRUE(b.Run([&] { s->Initialize(); }));
  EXPECT_EQ(s->m_bbmark_map_p, map);
  EXPECT_EQ(s->m_page_fe_p, fe);
  EXPECT_EQ(s->m_page_ff_p, ff);
  EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
}

TEST(EmpSdkr2a, DestructorLineAndReleases) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(146));
  EXPECT_EQ(skiptest::DestructorLines(b), "BBMgr_EMP_SDKR2A:\tdtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);  // the map goes back to the host
}

}  // namespace
