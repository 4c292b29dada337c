// "Generic MPF NFC BBT ECC" 220 (the i.MX35 layout) on the scheme bench: its table page byte for
// byte against the reference (the empty sectors' known codes), the 16-bit swap after the codes
// under host option 8, the debug level's floor, the refused devices and the own-block rule of
// the read-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/table/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "frame/AlgorithmTypes.h"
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

const std::vector<Part> kParts = {{0, 99, 90}, {1020, 1023, 2}};

TEST(GmpfNfcImx35, EmptySectorCodesOfBothCopies) {
  const Bytes main = nfctest::Imx35Page(true, {});
  const Bytes mirror = nfctest::Imx35Page(false, {});
  EXPECT_EQ(Bytes(main.begin() + 519, main.begin() + 528),
            (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
  EXPECT_EQ(Bytes(mirror.begin() + 519, mirror.begin() + 528),
            (Bytes{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
  unsigned char e[9];
  BBMgr_GMPF_NFC_IMX35_BBT::ComputeNFC_ECC_IMX35(mirror.data(), e, 0);
  EXPECT_EQ(Bytes(e, e + 9), Bytes(mirror.begin() + 519, mirror.begin() + 528));
}

TEST(GmpfNfcImx35, TablePagesByteForByte) {
  struct Case {
    std::uint8_t width;
    int option8;
    bool swapped;
  };
  const SocketBadBlocks bad = {{{5, 1019}, {1}, {4}, {2, 3, 700}}};
  for (const Case& c : {Case{8, 0, false}, Case{16, 0, true}, Case{16, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + " option 8 = " + std::to_string(c.option8));
    SchemeGeometry g;
    if (c.width == 16) {
      g.data_width = 16;
      g.page_size = 1024;
      g.spare_size = 32;
    }
    SchemeBench b(g);
    b.Host().SetHostOption(8, c.option8);
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(220)) << b.ErrorMessage();
    EXPECT_EQ(b.Answers().pre_prog_blocks, 1);
    ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
    PageStore store(b);
    ASSERT_TRUE(b.ProgramBlocks(store, {1022, 1023}, 1)) << b.ErrorMessage();
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("DUT " + std::to_string(s + 1));
      EXPECT_EQ(store.Get(s, 1023, 0), nfctest::Imx35Page(true, bad[s], c.swapped));
      EXPECT_EQ(store.Get(s, 1022, 0), nfctest::Imx35Page(false, bad[s], c.swapped));
    }
    if (c.width == 8) {
      const Bytes p = store.Get(0, 1023, 0);
      EXPECT_EQ(p[1], 0xF3);
      EXPECT_EQ(p[254], 0x3F);
      // Sectors 1 to 3: FF data, fields and codes.
      EXPECT_EQ(Bytes(p.begin() + 528, p.end()), Bytes(2112 - 528, 0xFF));
    }
  }
}

TEST(GmpfNfcImx35, DebugLevelFloorAndRefusedDevices) {
  {
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Set("Debug Messages in Eventlog", 0);
    ASSERT_TRUE(b.Build(220));
    bool seen = false;
    for (const std::string& l : b.Log())
      if (l.rfind("BBMgr_GMPF_NFC_BBT_ECC was built on ", 0) == 0) seen = l.find("    Bbt-P?:0 dbg:1") != std::string::npos;
    EXPECT_TRUE(seen);
  }
  for (std::uint32_t blocks : {8192u, 8196u}) {
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = blocks;
    SchemeBench b(g);
    SetQmpPartitions(b, {{0, 99, 90}, {blocks - 4, blocks - 1, 2}});
    const bool ok = b.Build(220);
    EXPECT_EQ(ok, blocks == 8192) << b.ErrorMessage();
    if (!ok) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_NE(b.ErrorMessage().find(std::to_string(blocks)), std::string::npos) << b.ErrorMessage();
    }
  }
}

TEST(GmpfNfcImx35, ReadBackAndTheOwnBlockRule) {
  struct Case {
    std::uint32_t level;
    const char* word;
    int on;
  };
  for (const Case& c : {Case{0, "Disabling", 0}, Case{2, "Enabling", 1}}) {
    SCOPED_TRACE(c.level);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    b.Set("Debug Messages in Eventlog", c.level);
    ASSERT_TRUE(b.Build(220));
    PageStore store(b);
    const Bytes own = nfctest::Imx35Page(true, {40, 1023});  // DUT 1's table in 1023 names 1023
    store.Put(0, 1023, 0, own.data());
    const Bytes other = nfctest::Imx35Page(true, {7});       // DUT 2's at index 2
    store.Put(1, 1022, 0, other.data());
    b.SetActiveDuts(0x3);
    b.Host().ClearCalls();
    const auto map = b.TableScan(store.Reader());
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)[40], 0x1);
    EXPECT_EQ((*map)[7], 0x2);
    EXPECT_EQ((*map)[1023], 0x0);
    EXPECT_TRUE(b.Logged(std::string("BBmark found: s:4 b:1023 i:3 ofst:0, ") + c.word +
                         " Erase & Program for BBTABLE block."));
    using parttest::SelectCall;
    EXPECT_EQ(parttest::SelectionCalls(b),
              (std::vector<SelectCall>{{0, 1023, c.on}, {1, 1023, c.on}, {-1, 0, 0}}));
    EXPECT_TRUE(b.Logged("BB-Signature found in device: 3  block: 1022  index: 2"));
    EXPECT_TRUE(b.Logged("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0 Blk#:3fc Psize:800"));
    EXPECT_TRUE(b.Fails().empty());
  }
}

}  // namespace
