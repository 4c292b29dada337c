// The ZIMG table read back at power-up: devices programmed by the scheme give their tables'
// bad blocks, a mirror table counts only where no main table was taken, a table that lists its
// own block leaves it out (and the debug level decides its selection), a fresh socket among
// programmed ones fails, and each detection starts from no found tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "table_zimg/zimg_test_util.h"

namespace {

using namespace zimgtest;
using bench::SocketBadBlocks;

using Store = bench::PageStore;

// The table pages the scheme pre-programs for these bad blocks, at their physical blocks.
void Program(Store& d, const SocketBadBlocks& bad) {
  Zimg t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp(bad));
  ASSERT_TRUE(t.b.ProgramPreProg(d, 1)) << t.b.ErrorMessage();
}

Store NewStore() { return Store(kPage, 8); }

// Socket s (0..3) as a fresh device: nothing programmed at the top of the device.
void Forget(Store& d, int s) {
  for (std::uint32_t b = kBlocks - 4; b < kBlocks; ++b) d.EraseBlock(s, b);
}

// Page 0 of block `to` on socket s: page 0 of block `from` of socket s in `src`.
void Copy(Store& d, int s, std::uint32_t to, const Store& src, std::uint32_t from) {
  d.Put(s, to, 0, src.Get(s, from, 0).data());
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
  Store d = NewStore();
  Program(d, bad);
  EXPECT_EQ(d.PagesStored(), 8u);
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
  Store main_5 = NewStore(), mirror_6 = NewStore(), mirror_9 = NewStore();
  Program(main_5, {{{5}, {}, {}, {}}});
  Program(mirror_6, {{{6}, {}, {}, {}}});
  Program(mirror_9, {{{}, {9}, {}, {}}});
  Store d = NewStore();
  Copy(d, 0, 1023, main_5, 1023);    // DUT 1: main lists 5,
  Copy(d, 0, 1022, mirror_6, 1022);  // its mirror 6
  Copy(d, 1, 1022, mirror_9, 1022);  // DUT 2: a mirror alone
  // DUT 3: a main table of another version; DUT 4: the mirror signature in the last block.
  Copy(d, 2, 1023, main_5, 1023);
  d.Poke(2, 1023, 0, kMain + 12, 0x02);
  d.Poke(2, 1023, 0, 0, 0x00);
  Copy(d, 3, 1023, mirror_6, 1022);
  d.Poke(3, 1023, 0, 0, 0xF0);  // blocks 0 and 1

  Zimg t;
  ASSERT_TRUE(t.Build());
  const auto map = t.b.TableScan(d.Reader());
  ASSERT_TRUE(map);
  std::vector<std::uint8_t> want(kBlocks, 0);
  want[5] = 0x1;
  want[9] = 0x2;
  want[0] = want[1] = 0x8;
  EXPECT_EQ(*map, want);
  // DUT 3's table is not recognised: it counts as a fresh device.
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0x4242, 1}}));
}

// A main table in 1023 that lists 1023 itself and block 40.
Store OwnBlockDevices() {
  Store src = NewStore();
  Program(src, {{{40, 1023}, {}, {}, {}}});
  Store d = NewStore();
  Program(d, {});
  Copy(d, 0, 1023, src, 1022);  // the main table, moved up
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
    const Store d = OwnBlockDevices();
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
  const Store d = OwnBlockDevices();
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
    Store d = NewStore();
    Program(d, {{{5}, {}, {33}, {}}});
    Forget(d, 1);  // DUT 2 is fresh
    Forget(d, 3);  // so is DUT 4, which is out of the job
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
  const Store erased = NewStore();
  EXPECT_FALSE(fresh.b.TableScan(erased.Reader()));
  EXPECT_TRUE(fresh.b.Fails().empty());
}

TEST(ZimgReadBack, EachDetectionStartsWithoutFoundTables) {
  Store programmed = NewStore();
  Program(programmed, {{{5}, {6}, {}, {}}});
  Zimg t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.TableScan(programmed.Reader()));
  EXPECT_EQ(t.z().m_bbt_found_blk[0], 1023u);
  // The power-up's device notice clears what the read-back found.
  ASSERT_TRUE(t.b.PowerUp({}));
  for (std::uint32_t blk : t.z().m_bbt_found_blk) EXPECT_EQ(blk, 0u);

  // Now DUT 1 is fresh: it is named, not taken for the device read before.
  Store next = programmed;
  Forget(next, 0);
  t.b.Host().ClearFailReports();
  const auto map = t.b.TableScan(next.Reader());
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)[5], 0);
  EXPECT_EQ((*map)[6], 0x2);
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0x4242, 1}}));
}

}  // namespace
