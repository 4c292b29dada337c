// "Generic MPF NFC IMX25 BBT" (252) on the scheme bench: the table page byte for byte (sector 0's
// code only on 1,024 blocks, sector 1's too above 2,048, the 16-bit swap before the code, the
// erased pages 1 to 63), the four-table-block mapping of the last partition, the refused
// settings and the read-back's own-block rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/table/BBMgr_GMPF_NFC_IMX25_BBT.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "partition_generic/partition_util.h"
#include "table_nfc/nfc_table_ref.h"

namespace {

using bench::PageStore;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using parttest::Part;
using parttest::SetQmpPartitions;
using Bytes = std::vector<std::uint8_t>;

using nfctest::Imx25Page;

TEST(GmpfNfcImx25, TablePagesByteForByte) {
  struct Case {
    std::uint32_t blocks;
    std::uint8_t width;
    int option8;
  };
  for (const Case& c : {Case{1024, 8, 0}, Case{1024, 16, 1}, Case{4096, 8, 0}}) {
    SCOPED_TRACE(std::to_string(c.blocks) + " blocks, " + std::to_string(c.width) + "-bit");
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = c.blocks;
    if (c.width == 16) {
      g.data_width = 16;
      g.page_size = 1024;
      g.spare_size = 32;
    }
    const std::uint32_t top = c.blocks - 1;
    const SocketBadBlocks bad = {{{5, 3000 % c.blocks}, {1}, {}, {2, 3, 700}}};
    SchemeBench b(g);
    b.Host().SetHostOption(8, c.option8);
    SetQmpPartitions(b, {{0, 99, 90}, {top - 9, top, 2}});
    ASSERT_TRUE(b.Build(252)) << b.ErrorMessage();
    EXPECT_EQ(b.Answers().pre_prog_blocks, 0);
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
    PageStore store(b);
    ASSERT_TRUE(b.ProgramBlocks(store, {top - 1, top}, 6)) << b.ErrorMessage();
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("DUT " + std::to_string(s + 1));
      EXPECT_EQ(store.Get(s, top, 0), Imx25Page(true, bad[s], c.blocks, c.width == 16));
      EXPECT_EQ(store.Get(s, top - 1, 0), Imx25Page(false, bad[s], c.blocks, c.width == 16));
      EXPECT_EQ(store.Get(s, top, 5), Bytes(2112, 0xFF));
      EXPECT_EQ(store.Get(s, top - 1, 1), Bytes(2112, 0xFF));
    }
    const Bytes p = store.Get(3, top, 0);
    if (c.width == 16) {
      EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 518), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
    } else {
      EXPECT_EQ(p[0], 0x0F);  // blocks 2 and 3
    }
    if (c.blocks == 1024) {
      EXPECT_EQ(Bytes(p.begin() + 528, p.end()), Bytes(2112 - 528, 0xFF));
    } else {
      // DUT 1's block 3000 lies in sector 1 (byte 750 + 16), which then carries a code.
      const Bytes q = store.Get(0, top, 0);
      EXPECT_EQ(q[766], 0xFC);
      EXPECT_NE(Bytes(q.begin() + 1047, q.begin() + 1056), Bytes(9, 0xFF));
    }
  }
}

TEST(GmpfNfcImx25, FourTableBlocksMapping) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::vector<std::uint32_t> bad;
    std::vector<std::uint32_t> phys;  // of logical 1023, 1022, 1021, 1020
    std::vector<host::FailRecord> fails;
  };
  const host::FailRecord too_many{AlgorithmTypes::READ, 0x4, 5, 0x4444};
  const std::vector<Case> cases = {
      {"none bad", {{0, 99, 90}, {1000, 1023, 4}}, {}, {1023, 1022, 1021, 1020}, {}},
      {"1022 and 1021 bad", {{0, 99, 90}, {1000, 1023, 4}}, {1021, 1022}, {1023, 1020, 1019, 1018}, {}},
      {"1019 to 1023 bad", {{0, 99, 90}, {1000, 1023, 4}}, {1019, 1020, 1021, 1022, 1023}, {1018, 1017, 1016, 1015}, {too_many, too_many, too_many, too_many}},
      // Every socket fails once, where the mapping reaches the partition's Start.
      {"short table partition", {{0, 99, 90}, {1022, 1023, 1}}, {}, {1023, 1022, 1021, 1020},
       {{AlgorithmTypes::READ, 0x1, 0, 0x4444}, {AlgorithmTypes::READ, 0x2, 0, 0x4444},
        {AlgorithmTypes::READ, 0x4, 0, 0x4444}, {AlgorithmTypes::READ, 0x8, 0, 0x4444}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b;
    SetQmpPartitions(b, c.parts);
    ASSERT_TRUE(b.Build(252)) << b.ErrorMessage();
    EXPECT_EQ(parttest::ProgramSelection(b), [] {
      std::vector<std::uint32_t> v;
      for (std::uint32_t k = 0; k < 90; ++k) v.push_back(k);
      for (std::uint32_t k = 1020; k < 1024; ++k) v.push_back(k);
      return v;
    }());
    ose::sim::debug_clear();
    ASSERT_TRUE(b.PowerUp({{{}, {}, c.bad, {}}})) << b.ErrorMessage();
    for (std::uint32_t n = 0; n < 4; ++n) {
      const auto t = b.Translate(1023 - n);
      ASSERT_TRUE(t);
      EXPECT_EQ((*t)[0], 1023 - n);
      EXPECT_EQ((*t)[2], c.phys[n]) << "logical " << 1023 - n;
    }
    EXPECT_EQ(b.Fails(), c.fails);
    if (c.bad.size() == 5) {
      EXPECT_TRUE(b.Logged("Too many bad (" + std::to_string(c.bad.size()) + ") blocks in part 1 on DUT2"));
    }
    if (c.bad.size() == 2) {
      EXPECT_EQ(ose::sim::debug_text(),
                "Mapped socket: 2  BB/PP-table 1022 blocks to: 1020 \n"
                "Mapped socket: 2  BB/PP-table 1021 blocks to: 1019 \n"
                "Mapped socket: 2  BB/PP-table 1020 blocks to: 1018 \n");
    }
  }
}

TEST(GmpfNfcImx25, RefusedSettings) {
  struct Case {
    const char* name;
    std::uint32_t blocks;
    std::uint8_t width;
    std::vector<Part> parts;
    int offset;  // -1: key absent
    const char* named;  // in the message; null: accepted
  };
  const std::vector<Case> cases = {
      {"no partition", 1024, 8, {}, -1, "partition"},
      {"offset 62", 1024, 8, {{0, 1023, 4}}, 62, nullptr},
      {"offset 63", 1024, 8, {{0, 1023, 4}}, 63, "Bad Block Marker Offset"},
      {"16-bit offset 125", 1024, 16, {{0, 1023, 4}}, 125, nullptr},
      {"16-bit offset 126", 1024, 16, {{0, 1023, 4}}, 126, "Bad Block Marker Offset"},
      {"4,096 blocks", 4096, 8, {{0, 4095, 4}}, -1, nullptr},
      {"4,100 blocks", 4100, 8, {{0, 4099, 4}}, -1, "4100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = c.blocks;
    if (c.width == 16) {
      g.data_width = 16;
      g.page_size = 1024;
      g.spare_size = 32;
    }
    SchemeBench b(g);
    SetQmpPartitions(b, c.parts);
    if (c.offset >= 0) b.Set("Bad Block Marker Offset", static_cast<std::uint32_t>(c.offset));
    const bool ok = b.Build(252);
    EXPECT_EQ(ok, c.named == nullptr) << b.ErrorMessage();
    if (!ok && c.named != nullptr) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_NE(b.ErrorMessage().find(c.named), std::string::npos) << b.ErrorMessage();
    }
  }
}

TEST(GmpfNfcImx25, MarkMapFromTheOffsetAlone) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 1023, 4}});
  ASSERT_TRUE(b.Build(252)) << b.ErrorMessage();
  auto* m = dynamic_cast<BBMgr_GMPF_NFC_IMX25_BBT*>(b.Scheme());
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->m_special_bbmark_p, nullptr);
  for (std::uint32_t k = 0; k < 64; ++k)
    EXPECT_EQ(m->m_special_bbmark_p[k], k == 0 ? 3 : k == 63 ? 15 : 0) << k;
}

TEST(GmpfNfcImx25, ReadBackSelectsTheOwnBlock) {
  SchemeBench b;
  SetQmpPartitions(b, {{0, 99, 90}, {1000, 1023, 4}});
  ASSERT_TRUE(b.Build(252));
  PageStore store(b);
  const Bytes own = Imx25Page(true, {40, 1023}, 1024, false);  // DUT 1's table in 1023 names 1023
  store.Put(0, 1023, 0, own.data());
  const Bytes other = Imx25Page(true, {7}, 1024, false);  // DUT 2's at index 2
  store.Put(1, 1022, 0, other.data());
  b.SetActiveDuts(0x3);
  b.Host().ClearCalls();
  ose::sim::debug_clear();
  const auto map = b.TableScan(store.Reader());
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)[40], 0x1);
  EXPECT_EQ((*map)[7], 0x2);
  EXPECT_EQ((*map)[1023], 0x0);
  using parttest::SelectCall;
  EXPECT_EQ(parttest::SelectionCalls(b), (std::vector<SelectCall>{{0, 1023, 1}, {1, 1023, 1}, {-1, 0, 0}}));
  const std::string dbg = ose::sim::debug_text();
  EXPECT_NE(dbg.find("BBmark found: s:4 b:1023 i:3, Enabling Erase & Program for BBTABLE block.\n"), std::string::npos)
      << dbg;
  EXPECT_NE(dbg.find("BB-Signature found in device: 4  block: 1023  index: 3\n"), std::string::npos);
  EXPECT_NE(dbg.find("GMPF_NFC_BBT_ECC- Hello=>Dut:0 Page:3fc indx:0 p_size:800 A_dut:3 dut:0,FF ff\n"),
            std::string::npos)
      << dbg;
  EXPECT_EQ(dbg.find("Searching"), std::string::npos);
  EXPECT_TRUE(b.Fails().empty());
}

}  // namespace
