// "XSR with ADI solution" (172): the boot area and its selection, the blocks' own numbers from
// block 8, the boot-area report, the plan checks, the partition count, the shared map-header
// page and the bus-dependent 3-byte sector code of the large-page spare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_ADI_XSR.h"
#include "ose/ose_sim.h"
#include "reserve_gbbm/gbbm_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using gbbm::Bytes;
using gbbm::BytesAt;
using gbbm::Concat;
using gbbm::Fill;
using gbbm::Text;

constexpr long kId = 172;

// The cast is unchecked, so it holds only after a successful Build with this scheme's id.
BBMgr_ADI_XSR* Scheme(SchemeBench& b) { return static_cast<BBMgr_ADI_XSR*>(b.Scheme()); }

// The defaults describe a valid plan for 1,024 blocks: three boot blocks, the unlocked area from
// 100, and a reserve of 24 blocks from 1000 that ends with the device at 1023.
struct AdiPlan {
  std::uint32_t boot = 3;
  std::uint32_t unlocked = 100;
  std::uint32_t rba_start = 1000;
  std::uint32_t rba_size = 24;
  std::uint32_t entries = 4;
};

void AdiKeys(SchemeBench& b, const AdiPlan& p = {}) {
  b.Set("BootCode SizeBlock", p.boot);
  b.Set("Unlocked area: Start block", p.unlocked);
  b.Set("RBA area: Start block", p.rba_start);
  b.Set("RBA area: Number of blocks", p.rba_size);
  b.Set("Partition Table Format start size", 0);
  // No key states how many partitions there are; the scheme finds that out from the entries that
  // are set. The lengths 10, 20, 30 and so on tell the entries apart.
  for (std::uint32_t i = 1; i <= p.entries; ++i) {
    const std::string k = "Partition " + std::to_string(i) + " ";
    b.Set(k + "ID", i);
    b.Set(k + "Attribute", 0);
    b.Set(k + "Start", 0);
    b.Set(k + "Length", 10 * i);
  }
}

struct Built {
  explicit Built(const SchemeGeometry& g = {}) : b(g) {}
  SchemeBench b;
  bench::Window w;
  // The order matters: Build reads the keys, PowerUp takes the bad-block lists, and the window
  // over the six management blocks needs the image block count that the scheme has worked out by
  // then.
  bool Start(const AdiPlan& p, const SocketBadBlocks& bad = {}) {
    AdiKeys(b, p);
    if (!b.Build(kId) || !b.PowerUp(bad)) return false;
    w = b.MakeWindow(Scheme(b)->m_ImageBlkCount, 6);
    return true;
  }
  BBMgr_ADI_XSR* S() { return Scheme(b); }
  Bytes Image(int kind, int d) { return BytesAt(S()->PageImageGet(kind, d), b.PageBytes()); }
  // The management block e is counted from the first block after the image, and d is the socket
  // from 0. A refused page is recorded as a failure and comes back empty.
  Bytes Mgmt(std::uint32_t e, std::uint32_t page, int d = 0) {
    auto pd = b.Page(S()->m_ImageBlkCount + e, page, w.info);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    return pd ? BytesAt(pd->data[d], b.PageBytes()) : Bytes{};
  }
};

// The 3-byte code from its definition: address 8 x byte + bit, each result bit the
// complement of P(k, v), pairs from bit 7 of e0 down by the bus's address bits.
Bytes AdiCodeReference(const std::uint8_t* sector, bool wide) {
  // par[k][v] is the parity of the set bits whose address has value v in address bit k. A sector
  // of 512 bytes has 4,096 bits, hence 12 address bits.
  int par[12][2] = {};
  for (int o = 0; o < 512; ++o)
    for (int j = 0; j < 8; ++j)
      if ((sector[o] >> j) & 1) {
        // Bit 2 of byte 3 has address 26, binary 11010, so it toggles the value-1 parity for k =
        // 1, 3 and 4 and the value-0 parity for the other nine.
        const int a = 8 * o + j;
        for (int k = 0; k < 12; ++k) par[k][(a >> k) & 1] ^= 1;
      }
  auto pairs = [&](std::initializer_list<int> bits) {
    std::uint8_t v = 0;
    for (int k : bits) v = static_cast<std::uint8_t>(v << 2 | (1 - par[k][1]) << 1 | (1 - par[k][0]));
    return v;
  };
  // The wide order is the narrow one with each address bit raised by one, wrapping from 11 to 0.
  if (!wide) return {pairs({8, 7, 6, 5}), pairs({0, 11, 10, 9}), pairs({4, 3, 2, 1})};
  return {pairs({9, 8, 7, 6}), pairs({1, 0, 11, 10}), pairs({5, 4, 3, 2})};
}

TEST(AdiXsr, BootAreaSkipsAndTheRestKeepsItsNumbers) {
  Built t;
  // Everything is selected beforehand, so a block found unselected later was switched off by the
  // scheme.
  t.b.Host().SelectAll(0, true);
  t.b.Host().SelectAll(1, true);
  // The second socket has a bad boot block and a bad locked one, the fourth a bad unlocked one.
  ASSERT_TRUE(t.Start({}, {{{}, {1, 9}, {}, {300}}})) << t.b.ErrorMessage();
  EXPECT_EQ(t.S()->m_ImageBlkCount, 1000u);
  // The 1,000 image blocks and the six management blocks after them are both read.
  EXPECT_EQ(t.S()->NumBlocksReadGet(), 1006u);
  EXPECT_EQ(*t.b.Translate(0), (PhysBlocks{0, 0, 0, 0}));
  // In the boot area bad blocks are skipped, not replaced: with block 1 bad, the second socket's
  // boot code sits in 0, 2 and 3.
  EXPECT_EQ(*t.b.Translate(1), (PhysBlocks{1, 2, 1, 1}));
  EXPECT_EQ(*t.b.Translate(2), (PhysBlocks{2, 3, 2, 2}));
  // Block 9 of the locked area goes below LPCB 2; 300 of the unlocked area above UPCB 2.
  EXPECT_EQ(*t.b.Translate(9), (PhysBlocks{9, 1021, 9, 9}));
  // Blocks 1000 to 1003 and 1023 and 1022 are management blocks, so the first free replacements
  // are 1004 going up and 1021 going down.
  EXPECT_EQ(*t.b.Translate(300), (PhysBlocks{300, 300, 300, 1004}));
  EXPECT_EQ(*t.b.Translate(1000), (PhysBlocks{1000, 1000, 1000, 1000}));
  EXPECT_EQ(*t.b.Translate(1004), (PhysBlocks{1023, 1023, 1023, 1023}));
  EXPECT_EQ(*t.b.Translate(1005), (PhysBlocks{1022, 1022, 1022, 1022}));
  EXPECT_FALSE(t.b.Translate(1006).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 40u);
  for (std::uint32_t blk : {0u, 2u, 3u, 7u, 8u, 999u, 1000u, 1005u, 1006u, 1023u}) {
    // Boot blocks 0 to 2 and everything from 8 to 1005 are programmed; the unused rest of the boot
    // area, 3 to 7, is not.
    const bool on = blk < 3 || (blk >= 8 && blk < 1006);
    EXPECT_EQ(t.b.Host().BlockSelected(1, blk), on) << blk;
    EXPECT_TRUE(t.b.Host().BlockSelected(0, blk)) << blk;  // the erase selection stays
  }
  // The boot area's bad blocks are in no map; the locked map starts at block 8.
  EXPECT_EQ(BytesAt(t.Image(4, 1).data(), 12), (Bytes{0xFE, 0xFC, 0x01, 0x00, 9, 0, 21, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The fourth socket's bad block 300 is unlocked, so its locked map has only the header.
  EXPECT_EQ(BytesAt(t.Image(4, 3).data(), 6), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF}));
  // LOCKPCHD names LPCB 2; the partition page carries 00 00 01 00 and the four entries.
  EXPECT_EQ(BytesAt(t.Image(2, 0).data(), 12), Concat({Text("LOCKPCHD"), {1, 0, 0xFE, 0x03}}));
  EXPECT_EQ(t.S()->m_partition_num, 4u);
  EXPECT_EQ(BytesAt(t.Image(1, 0).data(), 20), Concat({Text("XSRPARTI"), {0, 0, 1, 0, 4, 0, 0, 0, 1, 0, 0, 0}}));
  EXPECT_TRUE(t.b.Logged("m_usRBAStartNo=1000, m_usRBABlkAmount=24 m_dwBootLoaderBlks = 3"));
  EXPECT_TRUE(t.b.Logged("m_UnlockedAreaStartBlk=100"));
}

TEST(AdiXsr, TooManyBadBlocksInTheBootArea) {
  for (auto policy : {host::FailPolicy::GoOn, host::FailPolicy::Stop}) {
    Built t;
    t.b.Host().SetFailPolicy(policy);
    // Eight blocks lie before block 8. Three bad ones leave five for a boot code of six, so the
    // first socket fails; two bad ones leave exactly six, so the second passes.
    const bool up = t.Start({6, 100, 1000, 24}, {{{1, 2, 3}, {1, 2}, {}, {}}});
    EXPECT_TRUE(t.b.Logged(
        "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT4 \n"));
    ASSERT_EQ(t.b.Fails().size(), 1u);
    EXPECT_EQ(t.b.Fails()[0], (host::FailRecord{6, 0x1, 0, 1}));
    // The failure is reported under both policies, but only the stopping one makes the power-up
    // itself return an error.
    EXPECT_EQ(up, policy == host::FailPolicy::GoOn);
  }
}

TEST(AdiXsr, PlanChecks) {
  struct Case {
    AdiPlan plan;
    std::uint32_t img_blocks;
    const char* msg;
  };
  // Each plan breaks one rule, mostly by the smallest step: block 7 is one below the area starting
  // at 8, 1001 + 24 passes 1,024 by one, and five reserve blocks are one short of the six
  // management blocks.
  const Case cases[] = {
      {{8, 100, 1000, 24}, 1024, "bootloader block size overlaps with XSR area"},
      {{3, 7, 1000, 24}, 1024, "Start of second partition is below UBA start"},
      {{3, 1000, 1000, 24}, 1024, "Start of second partition overlaps with RBA area"},
      {{3, 100, 1001, 24}, 1024, "RBA area exceeds device size."},
      {{3, 100, 1000, 5}, 1024, "RBA area: Number of blocks = 5 is below 6"},
      // The management blocks' two numberings agree only when the image ends with the RBA.
      {{3, 100, 990, 24}, 1024, "Image blks 1024 do not end with the RBA (start 990, 24 blks)"},
      {{3, 100, 1000, 24}, 1000, "Image blks 1000 do not end with the RBA (start 1000, 24 blks)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    SchemeGeometry g;
    g.img_blocks = c.img_blocks;
    SchemeBench b(g);
    AdiKeys(b, c.plan);
    // The plan is checked at Build, before any bad-block list is known.
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_ADI_XSR");
  }
}

TEST(AdiXsr, PartitionCountIsTheEntriesRead) {
  // None, a few, and 31 entries; the count must follow the keys found.
  for (std::uint32_t n : {0u, 4u, 31u}) {
    SCOPED_TRACE(n);
    Built t;
    AdiPlan p;
    p.entries = n;
    // Cleared so that the count line is searched for in this start's output alone.
    ose::sim::debug_clear();
    ASSERT_TRUE(t.Start(p)) << t.b.ErrorMessage();
    EXPECT_EQ(t.S()->m_partition_num, n);
    EXPECT_NE(ose::sim::debug_text().find("m_partition_num = " + std::to_string(n) + "\n"), std::string::npos);
    EXPECT_EQ(BytesAt(t.Image(1, 0).data() + 12, 4), (Bytes{static_cast<std::uint8_t>(n), 0, 0, 0}));
  }
}

TEST(AdiXsr, LargePagesWithTheMapHeaderPageAndTheirCodes) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    Built t(wide ? gbbm::LargePages16() : SchemeGeometry{});
    // With this option at 1 the bytes of a 16-bit page are not swapped in pairs, so both buses can
    // be compared with the same expected bytes.
    t.b.Host().SetHostOption(8, 1);
    ASSERT_TRUE(t.Start({}, {{{9}, {200}, {}, {}}})) << t.b.ErrorMessage();
    auto sec = [&](int kind, int d) { return BytesAt(t.Image(kind, d).data(), 512); };
    // A spare piece takes 16 bytes: eight fixed ones, the three code bytes of its sector, and five
    // of 0xFF.
    auto piece = [&](int kind, int d) {
      return Concat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, AdiCodeReference(sec(kind, d).data(), wide),
                     Fill(5, 0xFF)});
    };
    // A map sector without entries: the four header bytes and 508 bytes of 0xFF.
    const Bytes header = Concat({{0xFE, 0xFC, 0x01, 0x00}, Fill(508, 0xFF)});
    for (int d = 0; d < 4; ++d) {
      // The pointers are compared, not the contents: the header page must exist once.
      EXPECT_EQ(t.S()->PageImageGet(5, d), t.S()->PageImageGet(5, 0));  // one page for all sockets
      for (int kind = 0; kind < 6; ++kind) EXPECT_EQ(BytesAt(t.Image(kind, d).data() + 2048, 16), piece(kind, d));
    }
    EXPECT_EQ(sec(5, 0), header);
    for (int d : {0, 1}) {
      SCOPED_TRACE(d);
      // Block 2 carries the unlocked map and block 4 the locked one. Each of the two sectors is
      // written twice, followed by the four matching pieces: 4 x 512 + 4 x 16 = 2,112 bytes.
      for (auto [e, kind] : {std::pair<std::uint32_t, int>{2, 3}, {4, 4}})
        EXPECT_EQ(t.Mgmt(e, 1, d), Concat({sec(kind, d), sec(kind, d), header, header, piece(kind, d), piece(kind, d),
                                           piece(5, d), piece(5, d)}));
      EXPECT_EQ(BytesAt(t.Mgmt(4, 0, d).data(), 2048), Concat({sec(2, d), sec(2, d), sec(1, d), sec(1, d)}));
    }
    EXPECT_EQ(BytesAt(sec(4, 0).data(), 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 9, 0, 21, 0}));
  }
}

TEST(AdiXsr, SectorCodeOnBothBuses) {
  Bytes data(512);
  // An uneven pattern, so that a wrong address bit or byte order is likely to show in the code.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
  for (auto [g, wide] : {std::pair<SchemeGeometry, bool>{SchemeGeometry{}, false}, {gbbm::LargePages16(), true}}) {
    SCOPED_TRACE(wide);
    SchemeBench b(g);
    AdiKeys(b);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    unsigned char ecc[3];
    // The code works after Build alone, without a power-up.
    Scheme(b)->GetECC(data.data(), ecc);
    EXPECT_EQ(Bytes(ecc, ecc + 3), AdiCodeReference(data.data(), wide));
    // In a sector of 0xFF each half has 2,048 set bits, so the parities are 0 and their
    // complements give FF FF FF.
    Scheme(b)->GetECC(Fill(512, 0xFF).data(), ecc);
    EXPECT_EQ(Bytes(ecc, ecc + 3), (Bytes{0xFF, 0xFF, 0xFF}));
    ose::sim::debug_clear();
    b.Destroy();
    EXPECT_NE(ose::sim::debug_text().find("BBMgr_ADI_XSR: dtor\n"), std::string::npos);
    // Destroying this scheme must not print any line that mentions PIA.
    EXPECT_EQ(ose::sim::debug_text().find("PIA"), std::string::npos);
  }
}

}  // namespace
