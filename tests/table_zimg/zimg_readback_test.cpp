// The ZIMG table read back at power-up: devices programmed by the scheme give their tables'
// bad blocks, a mirror table counts only where no main table was taken, a table that lists its
// own block leaves it out (and the debug level decides its selection), a fresh socket among
// programmed ones fails, and each detection starts from no found tables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "table_zimg/zimg_test_util.h"

namespace {

using namespace zimgtest;
using bench::SocketBadBlocks;

// Pages on four devices by (block, page); the rest reads erased.
struct Devices {
  std::map<std::pair<int, int>, Bytes> pages[4];

  // The pages read as StdNand hands them over: one big-endian 16-bit entry per bus byte.
  bench::SchemeBench::TableReader Reader() const {
    return [this](int block, int page, std::array<std::vector<std::uint16_t>, 4>& out) {
      for (int n = 0; n < 4; ++n) {
        const auto it = pages[n].find({block, page});
        auto* bytes = reinterpret_cast<std::uint8_t*>(out[n].data());
        for (std::size_t k = 0; k < out[n].size(); ++k) {
          bytes[2 * k] = 0x00;
          bytes[2 * k + 1] = it == pages[n].end() ? 0xFF : it->second.at(k);
        }
      }
    };
  }
};

// Writes the table pages the scheme programs for these bad blocks, at their physical blocks.
void Program(Devices& d, const SocketBadBlocks& bad) {
  Zimg t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp(bad));
  for (std::uint32_t logical : {kMainTable, kMirrorTable}) {
    const auto phys = *t.b.Translate(logical);
    for (int n = 0; n < 4; ++n) d.pages[n][{static_cast<int>(phys[n]), 0}] = t.Page(logical, 0, n + 1);
  }
}

std::vector<std::uint8_t> MapOf(const SocketBadBlocks& bad) { return bench::SchemeBench::MapOf(bad, kBlocks); }

TEST(ZimgReadBack, AsksPageZeroOfTheLastTwoBlocks) {
  Zimg t;
  ASSERT_TRUE(t.Build());
  EXPECT_EQ(t.b.Answers().bb_style, 2);
  std::vector<std::pair<int, int>> asked;
  t.b.TableScan([&](int block, int page, std::array<std::vector<std::uint16_t>, 4>&) { asked.push_back({block, page}); });
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1023, 0}, {1022, 0}}));
}

TEST(ZimgReadBack, ProgrammedDevicesGiveTheirTablesBadBlocks) {
  // DUT 2's main table lies in 1022 (read second), DUT 4's in 1023 lists 1022.
  const SocketBadBlocks bad = {{{5, 300}, {1023, 17}, {}, {7, 1022}}};
  Devices d;
  Program(d, bad);
  Zimg t;
  ASSERT_TRUE(t.Build());
  const auto map = t.b.TableScan(d.Reader());
  ASSERT_TRUE(map) << t.b.ErrorMessage();
  EXPECT_EQ(*map, MapOf(bad));
  EXPECT_TRUE(t.b.Fails().empty());
  EXPECT_EQ(t.z().m_bbt_found_blk[0], 1023u);
  EXPECT_EQ(t.z().m_bbt_found_blk[1], 1022u);
  EXPECT_EQ(t.z().m_bbt_found_index, 1);

  // The same through a power-up: the lists come from the tables.
  ASSERT_TRUE(t.b.PowerUpMap(*map));
  EXPECT_EQ((*t.b.Translate(6))[0], 7u);
  EXPECT_EQ((*t.b.Translate(kMainTable))[1], 1022u);
}

TEST(ZimgReadBack, TheMirrorCountsOnlyWithoutAnAcceptedMain) {
  Devices main_5, mirror_6, mirror_9;
  Program(main_5, {{{5}, {}, {}, {}}});
  Program(mirror_6, {{{6}, {}, {}, {}}});
  Program(mirror_9, {{{}, {9}, {}, {}}});
  Devices d;
  d.pages[0][{1023, 0}] = main_5.pages[0].at({1023, 0});    // DUT 1: main lists 5,
  d.pages[0][{1022, 0}] = mirror_6.pages[0].at({1022, 0});  // its mirror 6
  d.pages[1][{1022, 0}] = mirror_9.pages[1].at({1022, 0});  // DUT 2: a mirror alone
  // DUT 3: a main table of another version; DUT 4: the mirror signature in the last block.
  Bytes other = main_5.pages[2].at({1023, 0});
  other[kMain + 12] = 0x02;
  other[0] = 0x00;
  d.pages[2][{1023, 0}] = other;
  Bytes mirror_top = mirror_6.pages[3].at({1022, 0});
  mirror_top[0] = 0xF0;  // blocks 0 and 1
  d.pages[3][{1023, 0}] = mirror_top;

  Zimg t;
  t.b.SetActiveDuts(0b1011);  // DUT 3 is out of the job
  ASSERT_TRUE(t.Build());
  const auto map = t.b.TableScan(d.Reader());
  ASSERT_TRUE(map);
  std::vector<std::uint8_t> want(kBlocks, 0);
  want[5] = 0x1;
  want[9] = 0x2;
  want[0] = want[1] = 0x8;
  EXPECT_EQ(*map, want);
  EXPECT_TRUE(t.b.Fails().empty());
}

// A main table in 1023 that lists 1023 itself and block 40.
Devices OwnBlockDevices() {
  Devices src;
  Program(src, {{{40, 1023}, {}, {}, {}}});
  Devices d;
  d.pages[0][{1023, 0}] = src.pages[0].at({1022, 0});  // the main table, moved up
  for (int n = 1; n < 4; ++n) d.pages[n] = src.pages[n];
  return d;
}

TEST(ZimgReadBack, ATableListingItsOwnBlock) {
  struct Case {
    long level;  // -1: key not set
    const char* line;
    bool selected;
  };
  const Case cases[] = {
      {-1, nullptr, true},
      {0, nullptr, true},
      {1, "BBmark found: s:4 b:1023 i:0, Disabling Erase & Program for BBTABLE block.", false},
      {2, "BBmark found: s:4 b:1023 i:0, Enabling Erase & Program for BBTABLE block.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const Devices d = OwnBlockDevices();
    Zimg t;
    if (c.level >= 0) t.b.Set("Debug Messages in Eventlog", static_cast<std::uint32_t>(c.level));
    ASSERT_TRUE(t.Build());
    t.b.Host().SetBlockSelected(0, 1023, c.level != 2);
    t.b.Host().SetBlockSelected(1, 1023, c.level != 2);
    t.b.ClearLog();
    const auto map = t.b.TableScan(d.Reader());
    ASSERT_TRUE(map);
    std::vector<std::uint8_t> want(kBlocks, 0);
    want[40] = 0x1;
    EXPECT_EQ(*map, want) << "the table's own block is not entered";
    const bool logged = c.line != nullptr && t.b.Logged(c.line);
    EXPECT_EQ(logged, c.line != nullptr);
    EXPECT_EQ(t.b.Host().BlockSelected(0, 1023), c.selected);
    EXPECT_EQ(t.b.Host().BlockSelected(1, 1023), c.selected);
    EXPECT_EQ(t.b.Logged("BB-Signature found in device: 4  block: 1023  index: 0"), c.level == 2);
  }
}

TEST(ZimgReadBack, TheDebugLevelOutlivesTheJob) {
  const Devices d = OwnBlockDevices();
  {
    Zimg t;
    t.b.Set("Debug Messages in Eventlog", 1);
    ASSERT_TRUE(t.Build());
    ASSERT_TRUE(t.b.TableScan(d.Reader()));
    EXPECT_EQ(BBMgr_BBM_ZIMG::DebugLevel(), 1u);
  }
  // A later job without the key: the level read before still holds.
  bench::SchemeBench b;
  qmptest::SetPartitions(b, QmpParts(kParts));
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.TableScan(d.Reader()));
  EXPECT_TRUE(b.Logged("BBmark found: s:4 b:1023 i:0, Disabling Erase & Program for BBTABLE block."));
  BBMgr_BBM_ZIMG::DebugLevelSet(0);
}

TEST(ZimgReadBack, AFreshSocketAmongProgrammedOnesFails) {
  {
    Devices d;
    Program(d, {{{5}, {}, {33}, {}}});
    d.pages[1].clear();  // DUT 2 is fresh
    d.pages[3].clear();  // so is DUT 4, which is out of the job
    Zimg t;
    t.b.SetActiveDuts(0b0111);
    ASSERT_TRUE(t.Build());
    const auto map = t.b.TableScan(d.Reader());
    ASSERT_TRUE(map);
    EXPECT_TRUE(t.b.Logged("Fresh and Reprogram devices are mixed 0"));
    EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0x4242, 1}}));
    EXPECT_EQ((*map)[5], 0x1);
    EXPECT_EQ((*map)[33], 0x4);
  }
  // All fresh: no table anywhere, no failure.
  Zimg fresh;
  ASSERT_TRUE(fresh.Build());
  EXPECT_FALSE(fresh.b.TableScan(Devices{}.Reader()));
  EXPECT_TRUE(fresh.b.Fails().empty());
}

TEST(ZimgReadBack, EachDetectionStartsWithoutFoundTables) {
  Devices programmed;
  Program(programmed, {{{5}, {6}, {}, {}}});
  Zimg t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.TableScan(programmed.Reader()));
  EXPECT_EQ(t.z().m_bbt_found_blk[0], 1023u);
  // The power-up's device notice clears what the read-back found.
  ASSERT_TRUE(t.b.PowerUp({}));
  for (std::uint32_t blk : t.z().m_bbt_found_blk) EXPECT_EQ(blk, 0u);

  // Now DUT 1 is fresh: it is named, not taken for the device read before.
  Devices next = programmed;
  next.pages[0].clear();
  t.b.Host().ClearFailReports();
  const auto map = t.b.TableScan(next.Reader());
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)[5], 0);
  EXPECT_EQ((*map)[6], 0x2);
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0x4242, 1}}));
}

}  // namespace
