// "MPF MECC" (234) on the scheme bench: its table page byte for byte against a reference built
// from the layout (with a model of ComputeECC_V1 written from its definition), the 16-bit swap
// before the code, "BBT Enabled", the pre-programmed block, and the table read-back through the
// bench's page store: tables at different indexes, pages that are no table, the own-block rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/table/BBMgr_MPF_MECC.h"
#include "frame/AlgorithmTypes.h"
#include "partition_generic/partition_util.h"
#include "table_nfc/nfc_table_ref.h"

namespace {

using bench::PageStore;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using parttest::Part;
using parttest::SetQmpPartitions;
using Bytes = std::vector<std::uint8_t>;
using nfctest::RefEccV1;
using nfctest::RefMeccPage;

const std::vector<Part> kParts = {{0, 99, 90}, {1020, 1023, 2}};

TEST(MpfMeccEcc, KnownAnswersAndTheModel) {
  struct Case {
    const char* what;
    Bytes data;
    Bytes ecc;
  };
  Bytes fe(512, 0xFF), sevenf(512, 0xFF), abc(512, 0xFF);
  fe[0] = 0xFE;
  sevenf[511] = 0x7F;
  abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
  for (const Case& c : {Case{"FF", Bytes(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}}, Case{"FE at 0", fe, {0xFF, 0xFF, 0xF0, 0x00}},
                        Case{"7F at 511", sevenf, {0xF0, 0x00, 0xFF, 0xFF}}, Case{"abc", abc, {0xFF, 0xF4, 0xFF, 0xF4}}}) {
    SCOPED_TRACE(c.what);
    Bytes page(1040, 0x5A);
    std::copy(c.data.begin(), c.data.end(), page.begin() + 528);
    unsigned char e[4];
    BBMgr_MPF_MECC::ComputeECC_V1(page.data(), e, 528);
    EXPECT_EQ(Bytes(e, e + 4), c.ecc);
    EXPECT_EQ(RefEccV1(c.data.data()), c.ecc) << "reference model";
  }
  std::mt19937 rng(234);
  for (int round = 0; round < 20; ++round) {
    Bytes d(512);
    for (auto& v : d) v = static_cast<std::uint8_t>(rng());
    unsigned char e[4];
    BBMgr_MPF_MECC::ComputeECC_V1(d.data(), e, 0);
    ASSERT_EQ(Bytes(e, e + 4), RefEccV1(d.data())) << round;
  }
}

TEST(MpfMecc, TablePagesByteForByte) {
  struct Case {
    std::uint8_t width;
    bool x16;
  };
  // Block 0 bad would fail its socket at power-up (the base's rule): blocks 4 and 5 share byte 1.
  const SocketBadBlocks bad = {{{5, 1019}, {1}, {4}, {2, 3, 700}}};
  for (const Case& c : {Case{8, false}, Case{16, true}}) {
    SCOPED_TRACE(c.width);
    SchemeGeometry g;
    if (c.x16) {
      g.data_width = 16;
      g.page_size = 1024;
      g.spare_size = 32;
    }
    SchemeBench b(g);
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(234)) << b.ErrorMessage();
    EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
    EXPECT_EQ(b.Answers().pre_prog_blocks, 1);
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
    PageStore store(b);
    ASSERT_TRUE(b.ProgramPreProg(store, 1)) << b.ErrorMessage();
    ASSERT_TRUE(b.ProgramBlocks(store, {1022}, 1)) << b.ErrorMessage();
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("DUT " + std::to_string(s + 1));
      EXPECT_EQ(store.Get(s, (*b.Translate(1023))[s], 0), RefMeccPage(true, bad[s], c.x16));
      EXPECT_EQ(store.Get(s, (*b.Translate(1022))[s], 0), RefMeccPage(false, bad[s], c.x16));
    }
    const Bytes d1 = store.Get(0, 1023, 0);
    if (!c.x16) {
      EXPECT_EQ(d1[1], 0xF3);
      EXPECT_EQ(d1[254], 0x3F);
      EXPECT_EQ(store.Get(2, 1023, 0)[1], 0xFC);
      // A socket whose map bytes are all FF: sector 0's field starts FF FF FF FF.
      const Bytes d2 = store.Get(1, 1023, 0);
      EXPECT_EQ(d2[0], 0xF3);
      const Bytes empty_field(4, 0xFF);
      EXPECT_EQ(RefEccV1(RefMeccPage(true, {}).data()), empty_field);
    } else {
      EXPECT_EQ(Bytes(d1.begin() + 512, d1.begin() + 518), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
    }
    // Pages 1 and up carry the image.
    auto w = b.MakeWindow(1023, 1);
    const auto p = b.Page(1023, 1, w.info);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data[0], w.bytes.data() + b.PageBytes());
  }
}

TEST(MpfMecc, BbtEnabledWritesNoLineAndKeepsTheImage) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  b.Set("BBT Enabled", 1);
  ASSERT_TRUE(b.Build(234));
  ASSERT_TRUE(b.PowerUp({}));
  b.ClearLog();
  auto w = b.MakeWindow(1023, 1);
  const auto p = b.Page(1023, 0, w.info);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p->data[0], w.bytes.data());
  EXPECT_TRUE(b.Log().empty());
}

TEST(MpfMecc, DevicesAbove4096BlocksAreRefused) {
  for (std::uint32_t blocks : {4096u, 4100u}) {
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = blocks;
    SchemeBench b(g);
    SetQmpPartitions(b, {{0, 99, 90}, {blocks - 4, blocks - 1, 2}});
    const bool ok = b.Build(234);
    EXPECT_EQ(ok, blocks == 4096) << b.ErrorMessage();
    if (!ok) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_NE(b.ErrorMessage().find(std::to_string(blocks)), std::string::npos) << b.ErrorMessage();
    }
  }
}

// Read-back: the store holds what the test puts at page 0 of the last four blocks.
struct ReadBackCase {
  const char* what;
  // Per socket: index (0..3) of the block holding its page, -1 for none; the page's table.
  std::array<int, 4> at;
  bool mirror = false;
  std::uint8_t version = 0x01;
};

TEST(MpfMecc, TableReadBack) {
  const SocketBadBlocks tables = {{{3, 700}, {5}, {9, 1021}, {}}};
  const std::vector<ReadBackCase> cases = {
      {"index 2 on DUT 1, 3 on DUT 2, none on DUT 3 and 4", {2, 3, -1, -1}},
      {"every socket at index 3", {3, 3, 3, 3}},
      {"1tbB only", {3, 3, 3, 3}, true},
      {"version 2", {3, 3, 3, 3}, false, 0x02},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(234));
    PageStore store(b);
    for (int s = 0; s < 4; ++s) {
      if (c.at[s] < 0) continue;
      Bytes p = RefMeccPage(!c.mirror, tables[s]);
      p[516] = c.version;
      store.Put(s, 1020 + static_cast<std::uint32_t>(c.at[s]), 0, p.data());
    }
    const auto map = b.TableScan(store.Reader());
    auto* m = dynamic_cast<BBMgr_MPF_MECC*>(b.Scheme());
    if (c.mirror || c.version != 0x01) {
      EXPECT_FALSE(map);
      EXPECT_EQ(m->m_bbt_found_index, -1);
      continue;
    }
    ASSERT_TRUE(map);
    std::vector<std::uint8_t> want(1024, 0);
    for (int s = 0; s < 4; ++s)
      if (c.at[s] >= 0)
        for (std::uint32_t blk : tables[s]) want[blk] |= static_cast<std::uint8_t>(1u << s);
    EXPECT_EQ(*map, want);
    EXPECT_EQ(m->m_bbt_found_index, 3);
    for (int s = 0; s < 4; ++s)
      EXPECT_EQ(m->m_bbt_found_blk[s], c.at[s] < 0 ? 0u : 1020u + static_cast<std::uint32_t>(c.at[s])) << s;
    std::vector<FailRecord> fails;
    for (int s = 0; s < 4; ++s)
      if (c.at[s] < 0) fails.push_back({6, static_cast<std::uint8_t>(1u << s), 0x4242, 1});
    EXPECT_EQ(b.Fails(), fails);
    if (!fails.empty()) {
      EXPECT_TRUE(b.Logged("Fresh and Reprogram devices are mixed 3"));
    }
    EXPECT_TRUE(b.Logged("BB-Signature found in device: 4  block: 1022  index: 2") || c.at[0] != 2);
  }
}

TEST(MpfMecc, ATableListingItsOwnBlock) {
  for (std::uint32_t level : {0u, 1u}) {
    SCOPED_TRACE(level);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Set("Debug Messages in Eventlog", level);
    ASSERT_TRUE(b.Build(234));
    PageStore store(b);
    // DUT 1's table in block 1022 lists 1022 (its own block) and 40.
    const Bytes p = RefMeccPage(true, {40, 1022});
    store.Put(0, 1022, 0, p.data());
    b.SetActiveDuts(0x1);
    b.Host().ClearCalls();
    const auto map = b.TableScan(store.Reader());
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)[40], 0x1);
    EXPECT_EQ((*map)[1022], 0x0);
    const bool line = b.Logged("BBmark found: s:4 b:1022 i:2, Enabling Erase & Program for BBTABLE block.");
    EXPECT_EQ(line, level != 0);
    using parttest::SelectCall;
    const std::vector<SelectCall> want =
        level != 0 ? std::vector<SelectCall>{{0, 1023, 1}, {1, 1023, 1}, {-1, 0, 0}} : std::vector<SelectCall>{};
    EXPECT_EQ(parttest::SelectionCalls(b), want);
  }
}

TEST(MpfMecc, PreProgrammedBlockAndTheReports) {
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(234));
  ASSERT_TRUE(b.PowerUp({{{50}, {}, {1023}, {}}}));
  // Every listed block gets its mapped line, none "Not used".
  EXPECT_TRUE(b.Logged("SKT:4, Blocks mapped 50 --> 51"));
  EXPECT_TRUE(b.Logged("SKT:2, Blocks mapped 1023 --> 1022"));
  b.ClearLog();
  std::uint32_t phys[4] = {};
  ASSERT_TRUE(b.Run([&] { EXPECT_EQ(b.Scheme()->GetPreProgBlock(0, phys), 1023); }));
  EXPECT_EQ(phys[2], 1022u);
  EXPECT_EQ(b.Log(), (std::vector<std::string>{"PreProgram (BB-table) Block # 1023 "}));
}

}  // namespace
