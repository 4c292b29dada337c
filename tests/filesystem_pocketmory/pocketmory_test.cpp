// "Samsung PocketMory Filesystem" (uid 111) on the scheme bench: partitions and banks, the
// selection, the block table, the VFL context record, the context and system pages and their
// spare BCH code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/filesystem/BBMgr_SAM_PocketMory.h"
#include "ecc/ecc_decoders.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 111;
using Bytes = std::vector<std::uint8_t>;
using PM = BBMgr_SAMSUNG_Pocketmory;

struct Part {
  std::uint32_t start, end, length, option;
};
using Plan = std::array<Part, 7>;

// One bank of 1,024 blocks: TOC 10..14, pairs from 14, VFS data 30..399, context blocks
// 400..407, reserved area 408..447, VFS data 448.. (500 blocks, 76 of padding after them).
Plan OneBank() {
  return {{{1, 9, 4, 0}, {10, 14, 2, 0}, {14, 29, 8, 0}, {30, 399, 370, 0}, {400, 407, 8, 0}, {408, 447, 40, 0},
           {448, 1023, 500, 0}}};
}

// Two banks of 512 blocks (option 0x01000000).
Plan TwoBanks() {
  return {{{1, 3, 2, 0x01000000}, {3, 6, 2, 0}, {6, 13, 6, 0}, {14, 199, 180, 0}, {200, 203, 4, 0},
           {204, 243, 40, 0}, {244, 511, 200, 0}}};
}

void Keys(bench::SchemeBench& b, const Plan& plan) {
  for (int n = 1; n <= 7; ++n) {
    const std::string k = "PocketMory " + std::to_string(n) + " ";
    b.Set(k + "Start", plan[n - 1].start);
    b.Set(k + "End", plan[n - 1].end);
    b.Set(k + "Length", plan[n - 1].length);
    b.Set(k + "Option", plan[n - 1].option);
  }
}

PM* Scheme(bench::SchemeBench& b) { return dynamic_cast<PM*>(b.Scheme()); }

bool Build(bench::SchemeBench& b, const Plan& plan) {
  Keys(b, plan);
  return b.Build(kId);
}

std::uint32_t Le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The record of a socket and bank with no listed block, from the layout's table.
Bytes EmptyRecord(std::uint32_t bank, std::uint32_t s7, std::uint32_t a) {
  Bytes r(PM::kCxtBytes, 0xFF);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  put32(0, bank);
  for (std::uint32_t i = 0; i < 65; ++i) put16(4 + 2 * i, i < 10 ? s7 / a + i : 0xFFFF);
  put16(134, 0);
  put32(136, 0xFFFFFFFF);
  put32(140, 3);
  put16(144, 0);
  put16(146, 0);
  put16(148, 0);
  put16(150, 0);
  for (std::size_t i = 0; i < 800; ++i) put16(152 + 2 * i, 0);
  for (std::size_t i = 2008; i < 2012; ++i) r[i] = 0;
  return r;
}

Bytes PageOf(bench::SchemeBench& b, std::uint32_t block, std::uint32_t page, int s,
             BadBlockMgr::DATA_MODE_E want = BadBlockMgr::DATA_MODE_PER_DUT) {
  const bench::Window w = b.MakeWindow(block, 1);
  ImagePageInfo info = w.info;
  const auto pd = b.Page(block, page, info);
  if (!pd) return {};
  EXPECT_EQ(pd->mode, want);
  if (pd->data[s] == nullptr) return {};
  return Bytes(pd->data[s], pd->data[s] + b.PageBytes());
}

// Whether the 512 bytes and their 7 stored bytes form a codeword of the spare code, and that
// up to four flipped bits anywhere are corrected back to it.
void ExpectBchCodeword(const std::uint8_t* msg, const std::uint8_t* code, std::mt19937& rng) {
  using namespace ecc_test;
  EXPECT_EQ(code[6] & 0x07, 0) << "unused low bits of the last byte";
  std::vector<std::uint8_t> parity = StreamBits(code, 7, BitOrder::kMsbFirst);
  parity.resize(53);
  const BitPoly c = CodePoly(StreamBits(msg, 512, BitOrder::kMsbFirst), parity, 53, true);
  // Even weight: the (x + 1) factor.
  int weight = 0;
  for (auto v : c) weight += v;
  EXPECT_EQ(weight % 2, 0);
  const BchDecoder dec(13, BCH_POLY_GF13, 4);
  BitPoly clean = c;
  ASSERT_EQ(dec.Decode(clean), 0);
  for (int errors = 1; errors <= 4; ++errors) {
    BitPoly bad = c;
    FlipRandomBits(bad, errors, rng);
    EXPECT_EQ(dec.Decode(bad), errors);
    EXPECT_EQ(bad, c);
  }
}

// The spare layout around the codes: FF 00 FF FF, L[0..] with the mode byte and the sector
// codes, the code of L twice. Returns L.
Bytes CheckSpareLayout(const std::uint8_t* main, const std::uint8_t* spare, std::uint32_t sectors, int mode) {
  std::mt19937 rng(sectors * 10 + mode);
  const std::uint32_t first = sectors == 4 ? 12 : 20, used = first + 8 * sectors;
  EXPECT_EQ(Bytes(spare, spare + 4), (Bytes{0xFF, 0x00, 0xFF, 0xFF}));
  Bytes l(512, 0xFF);
  std::memcpy(l.data(), spare + 4, used);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(l[i], 0xFF) << i;
  EXPECT_EQ(l[4], mode == 0 ? 0xFF : 0x00);
  for (std::uint32_t i = 5; i < first; ++i) EXPECT_EQ(l[i], 0xFF) << i;
  for (std::uint32_t i = 0; i < sectors; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l[first + 8 * i + 7], 0x00);
    ExpectBchCodeword(main + 512 * i, &l[first + 8 * i], rng);
  }
  const std::uint8_t* tail = spare + 4 + used;
  EXPECT_EQ(tail[7], 0x00);
  EXPECT_EQ(Bytes(tail, tail + 8), Bytes(tail + 8, tail + 16));
  ExpectBchCodeword(l.data(), tail, rng);
  return l;
}

TEST(PocketMory, OneBankIdentityAndSelection) {
  bench::SchemeBench b;
  b.Host().SelectAll(1, true);
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  PM* pm = Scheme(b);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(pm->m_dwTotBankNum, 1u);
  EXPECT_EQ(pm->m_bank_log_start[0], 0u);
  EXPECT_EQ(pm->m_bank_phys_start[0], 0u);
  EXPECT_EQ(std::vector<std::uint32_t>(pm->m_dwPad, pm->m_dwPad + 7),
            (std::vector<std::uint32_t>{1, 5, 2, 8, 0, 0, 76}));
  // Out: the pads before partitions 2 to 4 and the 76 blocks after partition 7's data; block
  // 0 and the context block are put back.
  std::set<std::uint32_t> out;
  for (std::uint32_t x = 5; x <= 9; ++x) out.insert(x);
  for (std::uint32_t x = 12; x <= 13; ++x) out.insert(x);
  for (std::uint32_t x = 22; x <= 29; ++x) out.insert(x);
  for (std::uint32_t x = 948; x <= 1023; ++x) out.insert(x);
  for (std::uint32_t x = 0; x < 1024; ++x) EXPECT_EQ(b.Host().BlockSelected(1, x), out.count(x) == 0) << x;
  EXPECT_EQ(b.Host().ApplyCount(), 1);
  const auto calls = b.Host().CallsOf({"BlockSelectSet"});
  EXPECT_EQ(calls.back(), (host::HostCall{"BlockSelectSet", {1, 0, 1}}));

  // Before power-up nothing is mapped.
  EXPECT_EQ(b.Translate(5), (bench::PhysBlocks{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  for (std::uint32_t x = 0; x < 1024; ++x) ASSERT_EQ(b.Translate(x), (bench::PhysBlocks{x, x, x, x})) << x;
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(PocketMory, TwoBanks) {
  bench::SchemeBench b;
  b.Host().SelectAll(1, true);
  ASSERT_TRUE(Build(b, TwoBanks())) << b.ErrorMessage();
  PM* pm = Scheme(b);
  EXPECT_EQ(pm->m_dwTotBankNum, 2u);
  EXPECT_EQ(pm->m_bank_log_start[1], 512u);
  EXPECT_EQ(pm->m_bank_phys_start[1], 512u);
  // Both banks' pads are out, their context blocks in.
  for (std::uint32_t bank : {0u, 512u}) {
    EXPECT_FALSE(b.Host().BlockSelected(1, bank + 5));
    EXPECT_FALSE(b.Host().BlockSelected(1, bank + 12));
    EXPECT_FALSE(b.Host().BlockSelected(1, bank + 444));
    EXPECT_FALSE(b.Host().BlockSelected(1, bank + 511));
    EXPECT_TRUE(b.Host().BlockSelected(1, bank + 443));
    EXPECT_TRUE(b.Host().BlockSelected(1, bank + 200));
  }
  // DUT 2: bank 1's TOC block and a VFS data block of bank 1; DUT 3: the same blocks of bank 0.
  ASSERT_TRUE(b.PowerUp({{{}, {515, 532}, {3, 20}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(515), (bench::PhysBlocks{515, 516, 515, 515}));
  EXPECT_EQ(b.Translate(532), (bench::PhysBlocks{532, 716, 532, 532}));
  EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{3, 3, 4, 3}));
  EXPECT_EQ(b.Translate(20), (bench::PhysBlocks{20, 20, 204, 20}));
  EXPECT_EQ(b.Translate(700), (bench::PhysBlocks{700, 700, 700, 700}));
  EXPECT_EQ(b.Translate(712), (bench::PhysBlocks{712, 712, 712, 712}));
  // Bank 1's record lists its bad block by its bank-relative number.
  const unsigned char* r = pm->m_vfl_cxt_p[1][1];
  EXPECT_EQ(Le32(r), 1u);
  EXPECT_EQ(Le16(r + 152), 20u);
  EXPECT_EQ(Le16(r + 144), 1u);
  // Bank 0's record walks partition 7 on to the device's last block (x up to N - 1 from the
  // bank's start), so it counts bank 1's two blocks as well, listing them by their numbers.
  EXPECT_EQ(Le16(pm->m_vfl_cxt_p[1][0] + 144), 2u);
  EXPECT_EQ(Le16(pm->m_vfl_cxt_p[1][0] + 152), 515u);
  EXPECT_EQ(Le16(pm->m_vfl_cxt_p[1][0] + 154), 532u);
  // Context pages of both banks, per socket.
  EXPECT_EQ(Le32(PageOf(b, 712, 0, 1).data()), 1u);
  EXPECT_EQ(Le16(PageOf(b, 712, 0, 1).data() + 152), 20u);
  EXPECT_EQ(Le32(PageOf(b, 200, 0, 1).data()), 0u);
}

TEST(PocketMory, TocBlockMoves) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  // DUT 1: the first TOC block; DUT 2: all of S_2 to E_2 - 1 (one more than the TOC can lose).
  ASSERT_TRUE(b.PowerUp({{{10}, {10, 11, 12, 13}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(10), (bench::PhysBlocks{11, 14, 10, 10}));
  EXPECT_TRUE(b.Logged("Not enough blocks in TOC on DUT3 \n"));
  EXPECT_FALSE(b.Logged("Not enough blocks in TOC on DUT4 \n"));
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0].mask, 2);
}

TEST(PocketMory, PartitionThreePairs) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  // DUT 1: 17 drops the pair 16/17; DUT 4: 14 and 23 drop the first and the last pair.
  ASSERT_TRUE(b.PowerUp({{{17}, {}, {}, {14, 23}}})) << b.ErrorMessage();
  const std::uint32_t dut1[] = {14, 15, 18, 19, 20, 21, 22, 23, 22, 23};
  const std::uint32_t dut4[] = {16, 17, 18, 19, 20, 21, 20, 21, 22, 23};
  for (std::uint32_t l = 14; l < 24; ++l) {
    const auto p = b.Translate(l);
    EXPECT_EQ((*p)[0], dut1[l - 14]) << l;
    EXPECT_EQ((*p)[1], l);
    EXPECT_EQ((*p)[3], dut4[l - 14]) << l;
  }
}

TEST(PocketMory, VfsBadBlocksGoToTheReservedArea) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  // DUT 1: partition 4's 35 and 300, partition 7's 500, a bad reserved block 410.
  ASSERT_TRUE(b.PowerUp({{{35, 300, 410, 500}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ((*b.Translate(35))[0], 408u);
  EXPECT_EQ((*b.Translate(300))[0], 409u);
  EXPECT_EQ((*b.Translate(500))[0], 410u);  // the table's third entry, written over 410's flag
  EXPECT_EQ((*b.Translate(36))[0], 36u);
  EXPECT_EQ((*b.Translate(501))[0], 501u);
  EXPECT_EQ((*b.Translate(35))[1], 35u);
  EXPECT_FALSE(b.Logged("Not enough blocks in VFS reserved area on DUT4 \n"));
  EXPECT_TRUE(b.Fails().empty());
}

TEST(PocketMory, RecordByteForByte) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  PM* pm = Scheme(b);
  const Bytes want = EmptyRecord(0, 448, 1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Bytes(pm->m_vfl_cxt_p[s][0], pm->m_vfl_cxt_p[s][0] + 2012), want) << s;
  EXPECT_EQ(b.Translate(400), (bench::PhysBlocks{400, 400, 400, 400}));

  // Listed blocks: a reserved block (its flag), partition 4 and 7 blocks (table and bitmap).
  ASSERT_TRUE(b.PowerUp({{{35, 410, 500}, {}, {}, {}}})) << b.ErrorMessage();
  Bytes w = want;
  w[144] = 3;
  w[150] = 3;
  w[152 + 2 * 0] = 35;
  w[152 + 2 * 1] = 500 & 0xFF;
  w[153 + 2 * 1] = 500 >> 8;
  w[152 + 2 * 2] = 0xFF;  // 410's flag
  w[153 + 2 * 2] = 0xFF;
  w[1752 + 0] = 0xF7;  // 35: byte 0, bit 7 - 4
  w[1752 + 7] = 0xFD;  // 500: byte 7, bit 7 - 6
  EXPECT_EQ(Bytes(pm->m_vfl_cxt_p[0][0], pm->m_vfl_cxt_p[0][0] + 2012), w);
  EXPECT_EQ(Bytes(pm->m_vfl_cxt_p[1][0], pm->m_vfl_cxt_p[1][0] + 2012), want);
}

TEST(PocketMory, TwoPlaneRecordAndCandidates) {
  Plan plan = OneBank();
  plan[0].option = 0x00010000;  // a = 2
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, plan)) << b.ErrorMessage();
  // DUT 1: the first candidate 400 and partition 4's 31 and 33: count 3, halved 2.
  // DUT 2: candidates 400 and 402: the third is taken.
  ASSERT_TRUE(b.PowerUp({{{31, 33, 400}, {400, 402}, {}, {}}})) << b.ErrorMessage();
  PM* pm = Scheme(b);
  const unsigned char* r = pm->m_vfl_cxt_p[0][0];
  EXPECT_EQ(Le16(r + 4), 224u);  // S_7 / 2
  EXPECT_EQ(Le16(r + 4 + 18), 233u);
  EXPECT_EQ(Le16(r + 144), 3u);
  EXPECT_EQ(Le16(r + 150), 2u);
  EXPECT_EQ(Bytes(r + 2008, r + 2012), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Le32(r + 140), 0u);  // candidate 1: (1 + 3) mod 4
  const unsigned char* r2 = pm->m_vfl_cxt_p[1][0];
  EXPECT_EQ(Le16(r2 + 144), 2u);
  EXPECT_EQ(Le16(r2 + 150), 1u);
  EXPECT_EQ(Bytes(r2 + 2008, r2 + 2012), (Bytes{1, 1, 0, 0}));
  EXPECT_EQ(Le32(r2 + 140), 1u);
  EXPECT_EQ(b.Translate(400), (bench::PhysBlocks{401, 402, 400, 400}));
  // One listed block: ceiling(1 / 2) = 1.
  ASSERT_TRUE(b.PowerUp({{{31}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(Le16(pm->m_vfl_cxt_p[0][0] + 150), 1u);
}

TEST(PocketMory, OneBankEndOfDevicePasses) {
  Plan plan = OneBank();
  plan[6].end = 0xFFFFFFFF;
  bench::SchemeBench b;
  b.Host().SelectAll(1, true);
  ASSERT_TRUE(Build(b, plan)) << b.ErrorMessage();
  // The blocks after the data up to the device's last block are out.
  EXPECT_TRUE(b.Host().BlockSelected(1, 947));
  for (std::uint32_t x = 948; x < 1024; ++x) EXPECT_FALSE(b.Host().BlockSelected(1, x)) << x;
  ASSERT_TRUE(b.PowerUp({{{500}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Translate(500), (bench::PhysBlocks{408, 500, 500, 500}));
}

TEST(PocketMory, SystemBlockBad) {
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    bench::SchemeBench b;
    ASSERT_TRUE(Build(b, TwoBanks())) << b.ErrorMessage();
    if (stop) b.Host().SetFailPolicy(host::FailPolicy::Stop);
    const bool ok = b.PowerUp({{{}, {}, {512}, {}}});
    EXPECT_TRUE(b.Logged("System block is bad, 512 bad block in socket 2 \n"));
    ASSERT_EQ(b.Fails().size(), 1u);
    EXPECT_EQ(b.Fails()[0].mask, 4);
    EXPECT_EQ(ok, !stop);
    EXPECT_EQ(b.StopAsked(), stop);
    if (stop) {
      EXPECT_EQ(b.ErrorCode(), 553u);
      // No table was built.
      EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    } else {
      EXPECT_EQ(b.Translate(3), (bench::PhysBlocks{3, 3, 3, 3}));
    }
  }
}

TEST(PocketMory, VfsReservedAreaTooSmall) {
  Plan plan = OneBank();
  plan[5].end = 409;  // E_6 - S_6 = 1
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, plan)) << b.ErrorMessage();
  // DUT 3: one bad block in each VFS data partition: two, one more than E_6 - S_6.
  ASSERT_TRUE(b.PowerUp({{{35}, {}, {35, 500}, {}}})) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Not enough blocks in VFS reserved area on DUT2 \n"));
  EXPECT_EQ(std::count(b.Log().begin(), b.Log().end(), std::string("Not enough blocks in VFS reserved area on DUT2 \n")),
            1);
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0].mask, 4);
  // The mapping goes on.
  EXPECT_EQ(b.Translate(35), (bench::PhysBlocks{408, 35, 408, 35}));
  EXPECT_EQ(b.Translate(500), (bench::PhysBlocks{500, 500, 409, 500}));
}

TEST(PocketMory, ContextAndSystemPages) {
  bench::SchemeGeometry g;
  g.pages_per_blk = 128;
  bench::SchemeBench b(g);
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{401}, {}, {}, {}}})) << b.ErrorMessage();
  PM* pm = Scheme(b);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const Bytes cxt = PageOf(b, 400, 0, s);
    ASSERT_EQ(cxt.size(), 2112u);
    EXPECT_EQ(Bytes(cxt.begin(), cxt.begin() + 2012), Bytes(pm->m_vfl_cxt_p[s][0], pm->m_vfl_cxt_p[s][0] + 2012));
    for (std::size_t i = 2012; i < 2048; ++i) ASSERT_EQ(cxt[i], 0x00) << i;
    CheckSpareLayout(cxt.data(), cxt.data() + 2048, 4, 1);

    const Bytes sys = PageOf(b, 0, 126, s);
    ASSERT_EQ(sys.size(), 2112u);
    const Bytes flags = s == 0 ? Bytes{1, 0, 0, 0} : Bytes{0, 0, 0, 0};  // 401 flags candidate 0
    EXPECT_EQ(Bytes(sys.begin(), sys.begin() + 4), flags);
    for (std::size_t i = 4; i < 2048; ++i) ASSERT_EQ(sys[i], 0xFF) << i;
    CheckSpareLayout(sys.data(), sys.data() + 2048, 4, 0);
  }
  // Other pages of those blocks are image pages for all sockets.
  bench::Window w0 = b.MakeWindow(0, 1), w400 = b.MakeWindow(400, 1);
  ImagePageInfo info = w0.info;
  auto pd = b.Page(0, 125, info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  info = w400.info;
  pd = b.Page(400, 1, info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST(PocketMory, NoSystemPageOnSixtyFourPages) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  const bench::Window w = b.MakeWindow(0, 1);
  for (std::uint32_t p = 0; p < 64; ++p) {
    ImagePageInfo info = w.info;
    const auto pd = b.Page(0, p, info);
    ASSERT_TRUE(pd) << p;
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON) << p;
  }
}

TEST(PocketMory, BlankImagePagesAreLeftOut) {
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(398, 3);
  const std::uint32_t pb = b.PageBytes();
  // Page 1 of 398 erased; the context page (400, 0) erased in the image too.
  std::memset(w.bytes.data() + pb, 0xFF, pb);
  std::memset(w.bytes.data() + 2 * 64 * pb, 0xFF, pb);
  w.info.beg_data_p = w.bytes.data();
  ImagePageInfo info = w.info;
  auto pd = b.Page(398, 1, info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(pd->data[s], nullptr);
  // A page with one byte written is programmed.
  w.bytes[pb + 2111] = 0xFE;
  pd = b.Page(398, 1, info);
  ASSERT_TRUE(pd);
  EXPECT_NE(pd->data[0], nullptr);
  pd = b.Page(400, 0, info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int s = 0; s < 4; ++s) EXPECT_NE(pd->data[s], nullptr);
}

TEST(PocketMory, MakeSpareDataOnBothPageSizes) {
  for (std::uint32_t main : {2048u, 4096u}) {
    SCOPED_TRACE(main);
    bench::SchemeGeometry g;
    g.page_size = main;
    g.spare_size = main / 32;
    bench::SchemeBench b(g);
    ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
    std::mt19937 rng(main);
    for (int mode : {0, 1}) {
      Bytes page = ecc_test::RandomBytes(main + main / 32, rng);
      std::memset(page.data() + main, 0xEE, main / 32);
      Scheme(b)->MakeSpareData(page.data(), page.data() + main, mode);
      CheckSpareLayout(page.data(), page.data() + main, main / 512, mode);
      // Nothing after the second copy of the code of L.
      for (std::uint32_t i = main == 2048 ? 64 : 104; i < main / 32; ++i) EXPECT_EQ(page[main + i], 0xEE) << i;
    }
  }
  // Zero sectors and the known answer of 0xFF sectors.
  bench::SchemeBench b;
  ASSERT_TRUE(Build(b, OneBank())) << b.ErrorMessage();
  unsigned char out[7];
  Bytes ff(512, 0xFF);
  Scheme(b)->enc_reg(512, ff.data(), out);
  EXPECT_EQ(Bytes(out, out + 7), (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  Bytes zero(512, 0x00);
  Scheme(b)->enc_reg(512, zero.data(), out);
  EXPECT_EQ(Bytes(out, out + 7), Bytes(7, 0x00));
}

TEST(PocketMory, SettingsRefused) {
  struct Case {
    const char* name;
    std::function<void(Plan&)> change;
    bench::SchemeGeometry g;
    std::string message;
  };
  bench::SchemeGeometry big;
  big.dev_blocks = 16385;
  big.img_blocks = 16385;
  bench::SchemeGeometry small_main;
  small_main.page_size = 2000;
  const std::vector<Case> cases = {
      {"end past device", [](Plan& p) { p[3].end = 1025; }, {}, "Partition End Address exceeds device size."},
      {"two banks, E7 0xFFFFFFFF", [](Plan& p) { p = TwoBanks(); p[6].end = 0xFFFFFFFF; }, {},
       "PocketMory 7 End = 4294967295 is not below the 512 blocks of a bank"},
      {"two banks, E7 at N / 2", [](Plan& p) { p = TwoBanks(); p[6].end = 512; }, {},
       "PocketMory 7 End = 512 is not below the 512 blocks of a bank"},
      {"reserved area above 800", [](Plan& p) { p[6] = {841, 1023, 100, 0}; p[5].start = 40; p[4].start = 32; p[3].length = 2; }, {},
       "PocketMory 7 Start = 841 leaves a VFS reserved area of 801 blocks, more than 800"},
      {"partition 5 above 8", [](Plan& p) { p[5].start = 409; }, {},
       "PocketMory 6 Start = 409 leaves 9 VFL context blocks, more than 8"},
      {"device above 16384", [](Plan&) {}, big, "Device of 16385 blocks exceeds the 16384 blocks of the VFL context"},
      {"main area below 2012", [](Plan&) {}, small_main, "Main area of 2000 bytes cannot hold the 2012-byte VFL context"},
      {"negative pad 3", [](Plan& p) { p[2].start = 11; }, {},
       "PocketMory 3 Start = 11 lies below the end of partition 2 at 12"},
      {"negative pad 6", [](Plan& p) { p[4].length = 9; }, {},
       "PocketMory 6 Start = 408 lies below the end of partition 5 at 409"},
      {"L7 above partition 7", [](Plan& p) { p[6].length = 577; }, {},
       "PocketMory 7 Length = 577 exceeds partition 7 from 448 to 1023"},
      {"start past device", [](Plan& p) { p[6].start = 1025; p[6].end = 0xFFFFFFFF; }, {},
       "PocketMory 7 Start = 1025 exceeds the device's 1024 blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b(c.g);
    Plan p = OneBank();
    c.change(p);
    EXPECT_FALSE(Build(b, p));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_SAM_PocketMory");
  }
  // A missing key.
  bench::SchemeBench b;
  b.SetPatternImage();
  Keys(b, OneBank());
  b.Host().ClearFeature("PocketMory 5 Option");
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: PocketMory 5 Option");
}

TEST(PocketMory, NoHostMemory) {
  // Refusing each host request in turn reaches the block table and the context records.
  std::set<std::string> seen;
  for (std::size_t skip = 0; skip < 24 && seen.size() < 3; ++skip) {
    bench::SchemeBench b;
    Keys(b, TwoBanks());
    b.Host().RefuseAllocs(skip, 1);
    if (b.Build(kId)) continue;
    EXPECT_EQ(b.ErrorCode(), 553u);
    if (b.ErrorMessage().rfind("Malloc is not successful: ", 0) == 0) seen.insert(b.ErrorMessage());
  }
  EXPECT_TRUE(seen.count("Malloc is not successful: block table of 1024 blocks"));
  EXPECT_TRUE(seen.count("Malloc is not successful: VFL context of bank 0"));
  EXPECT_TRUE(seen.count("Malloc is not successful: VFL context of bank 1"));
}

TEST(PocketMory, BuffersReturned) {
  bench::SchemeBench b;
  const std::size_t before = b.Host().OutstandingBufs();
  ASSERT_TRUE(Build(b, TwoBanks())) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), before);
}

}  // namespace
