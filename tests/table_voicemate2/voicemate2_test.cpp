// Voicemate2 (id 51) on the scheme bench, on devices of 2,048 blocks: the management block with
// and without bad blocks, the region map, the address tables rewritten per socket, the block
// after a failed base check, and the settings and host answers refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bbm/table/BBMgr_Voicemate2.h"
#include "frame/AlgorithmTypes.h"
#include "table_voicemate2/voicemate2_ref.h"

namespace {

using namespace vm2test;
using bench::PhysBlocks;
using bench::SocketBadBlocks;
using Entries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr long kId = 51;
// Areas of 2,048 blocks: A(g) = 524, 922, 1320; E = 1718.
constexpr std::uint32_t kA[3] = {524, 922, 1320};
constexpr std::uint32_t kE = 1718;

// The entries of a socket without bad blocks on 2,048 blocks.
Entries CleanEntries() {
  Entries e = {{0, 1}, {1, 65}};
  for (std::uint32_t r = 0; r < 7; ++r) {
    e.push_back({2 + 2 * r, 65 + 2 * r});
    e.push_back({3 + 2 * r, 67 + 2 * r});
  }
  const Entries rest = {{16, 79}, {17, 82}, {18, 82}, {19, 193}, {20, 193}, {21, 449},
                        {22, 449}, {23, 513}, {24, kE}, {25, 2048}};
  e.insert(e.end(), rest.begin(), rest.end());
  for (std::uint32_t g = 0; g < 3; ++g) {
    const std::uint32_t a = kA[g];
    const std::uint32_t v[6] = {a, a + 2, a + 68, a + 68, a + 69, a + 398};
    for (std::uint32_t t = 0; t < 6; ++t) e.push_back({100 + 6 * g + t, v[t]});
  }
  return e;
}

TEST(Voicemate2, FullPagesKnownAnswers) {
  // 2,048 main bytes and 64 pages: block b at b x 131,072. The image is a sparse file that
  // reaches past the last table block (zero words: block 0, which stays in place).
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = 2048;
  const std::filesystem::path img = std::filesystem::path(::testing::TempDir()) / "voicemate2_full.img";
  { std::ofstream(img, std::ios::binary); }
  std::filesystem::resize_file(img, std::uint64_t{1400} * 64 * 2112);
  bench::SchemeBench b(g);
  b.Host().SetImageFile(img.string());
  b.Host().SetWorkSpaceSize(100 * 64 * 2112);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {66}, {}, {}}})) << b.ErrorMessage();
  const Bytes clean = MgmtPage(b, 1);
  ASSERT_EQ(clean.size(), 2112u);
  EXPECT_EQ(Bytes(clean.begin() + 10, clean.begin() + 22), (Bytes{0, 2, 0, 0, 0, 0x82, 0, 0, 0, 0x82, 0, 0}));
  EXPECT_EQ(Bytes(clean.begin() + 22, clean.begin() + 26), (Bytes{0, 0x86, 0, 0}));  // block 67
  EXPECT_EQ(Bytes(clean.begin() + 74, clean.begin() + 78), (Bytes{0, 0x9E, 0, 0}));  // T = 79
  EXPECT_EQ(clean, RefMgmtPage(2112, 131072, CleanEntries(), true));
  // Block 66 bad: W0 = 67, entries 2 and 3 blocks 67 and 69.
  const Bytes moved = MgmtPage(b, 2);
  EXPECT_EQ(Bytes(moved.begin() + 18, moved.begin() + 26), (Bytes{0, 0x86, 0, 0, 0, 0x8A, 0, 0}));
  EXPECT_EQ(Bytes(moved.begin() + 256, moved.begin() + 260), (Bytes{0, 0x84, 0, 0}));  // the bad block
  EXPECT_EQ((*b.Translate(65))[1], 67u);
  EXPECT_EQ((*b.Translate(66))[1], 68u);
  std::filesystem::remove(img);
}

TEST(Voicemate2, ManagementBlockWithoutBadBlocks) {
  SmallBench sb;
  bench::SchemeBench& b = sb.Make();
  ASSERT_TRUE(sb.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().prog_blocks, 2048u);
  EXPECT_TRUE(b.Host().BlockSelected(1, 65));
  ASSERT_TRUE(b.PowerUp({})) << b.ErrorMessage();
  const Bytes want = RefMgmtPage(kPageBytes, kBb, CleanEntries(), true);
  for (int dut = 1; dut <= 4; ++dut) {
    EXPECT_EQ(MgmtPage(b, dut), want) << dut;
    EXPECT_EQ(MgmtPage(b, dut, 65), want) << dut;
  }
  // Other pages of blocks 0 and 65 are the image's.
  for (std::uint32_t block : {0u, 65u}) {
    bench::Window w = b.MakeWindow(block, 1);
    const auto pd = b.Page(block, 1, w.info);
    ASSERT_TRUE(pd) << b.ErrorMessage();
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON) << block;
  }
}

const SocketBadBlocks kBad = {{{}, {10, 66, 300, 525}, {520, 593, 595, 600, 1000}, {1, 193, 2000}}};

TEST(Voicemate2, EntriesFollowTheBadBlocks) {
  SmallBench sb;
  bench::SchemeBench& b = sb.Make();
  ASSERT_TRUE(sb.Build(kId));
  ASSERT_TRUE(b.PowerUp(kBad)) << b.ErrorMessage();
  struct Case {
    int dut;
    std::uint32_t entry;
    std::uint32_t block;
  };
  const Case cases[] = {
      // W0 = 67 past bad 66, the windows after it, T = 81.
      {2, 0, 1},     {2, 2, 67},    {2, 3, 69},    {2, 14, 79},   {2, 15, 81},   {2, 16, 81},
      {2, 17, 84},   {2, 18, 84},   {2, 20, 193},
      // V(0) = 526 past bad 525, U(0) = 528.
      {2, 100, 526}, {2, 101, 528}, {2, 102, 592}, {2, 103, 592}, {2, 104, 593}, {2, 105, 922},
      {2, 106, 922}, {2, 200, 10},  {2, 201, 66},  {2, 202, 300}, {2, 203, 525},
      // The good block after A(0) + 68 skips 593.
      {3, 100, 524}, {3, 101, 526}, {3, 103, 592}, {3, 104, 594}, {3, 204, 1000},
      // First good blocks from 1 and 193.
      {4, 0, 2},     {4, 19, 193},  {4, 20, 194},  {4, 22, 449},  {4, 202, 2000},
  };
  Bytes pages[4];
  for (int dut = 1; dut <= 4; ++dut) pages[dut - 1] = MgmtPage(b, dut);
  for (const Case& c : cases) EXPECT_EQ(EntryBlock(pages[c.dut - 1], c.entry, kBb), c.block) << c.dut << " " << c.entry;
  for (int dut = 1; dut <= 4; ++dut) {
    const Bytes& p = pages[dut - 1];
    const std::uint32_t end = 256 + 4 * static_cast<std::uint32_t>(kBad[dut - 1].size());
    // Each half's record is the code of the half with the record's bytes FF.
    for (std::uint32_t at : {0u, 128u}) {
      Bytes half(p.begin() + at, p.begin() + at + 128);
      std::fill(half.begin() + 124, half.end(), 0xFF);
      EXPECT_EQ(Be32(&p[at + 124]), RefEcc(half.data(), 128)) << dut << " " << at;
    }
    EXPECT_EQ(Bytes(p.begin() + end, p.end()), Bytes(kPageBytes - end, 0xFF)) << dut;
    EXPECT_EQ(Bytes(p.begin() + 114, p.begin() + 124), Bytes(10, 0xFF)) << dut;
    EXPECT_EQ(Bytes(p.begin() + 200, p.begin() + 252), Bytes(52, 0xFF)) << dut;
  }
}

TEST(Voicemate2, RegionMap) {
  SmallBench sb;
  bench::SchemeBench& b = sb.Make();
  ASSERT_TRUE(sb.Build(kId));
  ASSERT_TRUE(b.PowerUp(kBad));
  struct Case {
    std::uint32_t logical;
    PhysBlocks phys;  // DUT 1 to 4
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}},           {1, {1, 1, 1, 2}},           {10, {10, 11, 10, 11}},
      {63, {63, 64, 63, 64}},      {64, {64, 64, 64, 64}},      // the end of 1-64 shares 64
      {65, {65, 67, 65, 65}},      {66, {66, 68, 66, 66}},      {78, {78, 80, 78, 78}},
      {79, {79, 81, 79, 79}},      {81, {81, 83, 81, 81}},      {82, {192, 192, 192, 192}},
      {150, {192, 192, 192, 192}}, {192, {192, 192, 192, 192}}, {193, {193, 193, 193, 194}},
      {300, {300, 301, 300, 301}}, {447, {447, 448, 447, 448}}, {448, {448, 448, 448, 448}},
      {449, {449, 449, 449, 449}}, {512, {512, 512, 512, 512}}, {513, {513, 513, 513, 513}},
      {520, {520, 520, 521, 520}}, {522, {522, 522, 523, 522}}, {523, {523, 523, 523, 523}},
      // Dynamic area 0: V, U, the skip from U + 2 cut at 591, the skip from 592 cut at 921.
      {524, {524, 526, 524, 524}}, {525, {525, 527, 525, 525}}, {526, {526, 528, 526, 526}},
      {527, {527, 529, 527, 527}}, {528, {528, 530, 528, 528}}, {589, {589, 591, 589, 589}},
      {591, {591, 591, 591, 591}}, {592, {592, 592, 592, 592}}, {593, {593, 593, 594, 593}},
      {598, {598, 598, 601, 598}}, {918, {918, 918, 921, 918}}, {921, {921, 921, 921, 921}},
      {922, {922, 922, 922, 922}}, {1000, {1000, 1000, 1001, 1000}}, {1320, {1320, 1320, 1320, 1320}},
      {1717, {1717, 1717, 1717, 1717}}, {kE, {kE, kE, kE, kE}}, {2000, {2000, 2000, 2000, 2001}},
      {2046, {2046, 2046, 2046, 2047}},
  };
  for (const Case& c : cases) {
    const auto phys = b.Translate(c.logical);
    ASSERT_TRUE(phys) << c.logical << ": " << b.ErrorMessage();
    EXPECT_EQ(*phys, c.phys) << c.logical;
  }
  // Block 2000 puts DUT 4's last block past its device: the socket failed at power-up and
  // takes no part in that block; were it active again, the block would be out of range.
  EXPECT_TRUE(b.Logged("Too many bad blocks in the last area (from block 1718) on Skt1"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
  EXPECT_EQ(*b.Translate(2047), (PhysBlocks{2047, 2047, 2047, 0xFFFFFFFF}));
  b.SetActiveDuts(0xF);
  EXPECT_FALSE(b.Translate(2047));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Voicemate2");
}

TEST(Voicemate2, ABadBlockInTheLastAreaCanEndTheJob) {
  SmallBench sb;
  bench::SchemeBench& b = sb.Make();
  ASSERT_TRUE(sb.Build(kId));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{}, {kE}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  EXPECT_TRUE(b.Logged("Too many bad blocks in the last area (from block 1718) on Skt3"));
  // A bad block just before the last area does not count.
  b.Host().SetFailPolicy(host::FailPolicy::GoOn);
  b.SetActiveDuts(0xF);
  ASSERT_TRUE(b.PowerUp({{{}, {kE - 1}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(*b.Translate(2047), (PhysBlocks{2047, 2047, 2047, 2047}));
}

TEST(Voicemate2, AddressTablesRewrittenPerSocket) {
  SmallBench sb;
  const std::uint32_t t0 = kA[0], e0 = kA[0] + 2;  // a table of area 0 and its ECC block
  sb.Word(t0, 0, 600 * kBb + 0x10);
  sb.Word(t0, 4, 0xFFFFFFFF);
  sb.Word(t0, 8, 5 * kBb + 3);
  sb.Word(t0, 12, 0);
  sb.Word(t0, 16, 2047 * kBb + 4);  // past DUT 4's device: kept
  sb.Word(t0, kBlk - 4, 525 * kBb + 1);
  sb.Fill(e0, 0xEE);
  sb.Word(79, 0, 79 * kBb + 5);
  sb.Word(79, 4, 81 * kBb + 7);
  sb.Word(79, 1000, 2047 * kBb);
  sb.Fill(80, 0xEE);
  bench::SchemeBench& b = sb.Make();
  ASSERT_TRUE(sb.Build(kId));
  // DUT 2: 3 and 66 bad (T = 81), 525 (V(0) = 526); DUT 3: 595; DUT 4: block 0 and one in the
  // last area (both reported, the job goes on).
  ASSERT_TRUE(b.PowerUp({{{}, {3, 66, 525}, {595}, {0, 2000}}})) << b.ErrorMessage();
  EXPECT_EQ(b.Fails().size(), 2u);

  struct Move {
    int dut;
    std::uint32_t block, pos, word;
  };
  const Move moves[] = {
      {3, t0, 0, 601 * kBb + 0x10},  {2, t0, 8, 6 * kBb + 3},       {4, t0, 12, 1 * kBb},
      {2, t0, kBlk - 4, 527 * kBb + 1},
      // Block 79's words all go into T + 2: 81, on DUT 2 83.
      {1, 79, 0, 81 * kBb + 5},      {2, 79, 0, 83 * kBb + 5},      {3, 79, 0, 81 * kBb + 5},
      {4, 79, 0, 81 * kBb + 5},      {2, 79, 4, 83 * kBb + 7},      {1, 79, 1000, 81 * kBb},
      {2, 79, 1000, 83 * kBb},       {3, 79, 1000, 81 * kBb},       {4, 79, 1000, 81 * kBb},
  };
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    Bytes table = sb.ImageBlock(t0), ecc = sb.ImageBlock(e0), t79 = sb.ImageBlock(79), e80 = sb.ImageBlock(80);
    for (const Move& m : moves) {
      if (m.dut != dut) continue;
      Bytes& t = m.block == 79 ? t79 : table;
      Bytes& e = m.block == 79 ? e80 : ecc;
      PutBe32(&t[m.pos], m.word);
      PutBe32(&e[m.pos], WordEcc(m.word));
    }
    EXPECT_EQ(BlockData(b, t0, dut), table);
    EXPECT_EQ(BlockData(b, e0, dut), ecc);
    EXPECT_EQ(BlockData(b, 79, dut), t79);
    EXPECT_EQ(BlockData(b, 80, dut), e80);
    // The area's other kept blocks are the image's.
    for (std::uint32_t k : {1u, 3u, 68u, 69u}) EXPECT_EQ(BlockData(b, kA[0] + k, dut), sb.ImageBlock(kA[0] + k)) << k;
    EXPECT_EQ(BlockData(b, kA[2] + 69, dut), sb.ImageBlock(kA[2] + 69));
  }
  // A new detection starts from fresh copies.
  ASSERT_TRUE(b.PowerUp({}));
  for (int dut = 1; dut <= 4; ++dut) {
    Bytes t79 = sb.ImageBlock(79), e80 = sb.ImageBlock(80);
    for (std::uint32_t pos : {0u, 1000u}) {
      const std::uint32_t w = pos == 0 ? 81 * kBb + 5 : 81 * kBb;
      PutBe32(&t79[pos], w);
      PutBe32(&e80[pos], WordEcc(w));
    }
    EXPECT_EQ(BlockData(b, t0, dut), sb.ImageBlock(t0)) << dut;
    EXPECT_EQ(BlockData(b, 79, dut), t79) << dut;
    EXPECT_EQ(BlockData(b, 80, dut), e80) << dut;
  }
}

TEST(Voicemate2, FailedBaseCheckLeavesTheFixedEntries) {
  SmallBench sb;
  bench::SchemeBench& b = sb.Make();
  ASSERT_TRUE(sb.Build(kId));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{0}, {}, {}, {}}}));
  EXPECT_TRUE(b.StopAsked());
  const Bytes fixed =
      RefMgmtPage(kPageBytes, kBb, {{1, 65}, {19, 193}, {21, 449}, {23, 513}, {24, kE}, {25, 2048}}, false);
  for (int dut = 1; dut <= 4; ++dut) EXPECT_EQ(MgmtPage(b, dut), fixed) << dut;
}

TEST(Voicemate2, RefusedSettingsAndHostAnswers) {
  struct Case {
    const char* what;
    std::uint32_t blocks;
    std::function<void(SmallBench&)> setup;  // before Make
    std::function<void(bench::SchemeBench&)> host;  // before Build
    bool at_power_up;
    std::uint32_t code;
    std::string message;
  };
  const auto none = [](auto&) {};
  const Case cases[] = {
      {"this device", 1024, none, none, false, 553,
       "Device of 1024 blocks: the Voicemate2 layout of 3 areas needs at least 2037 blocks."},
      {"one block short", 2036, none, none, false, 553,
       "Device of 2036 blocks: the Voicemate2 layout of 3 areas needs at least 2037 blocks."},
      {"the smallest device", 2037, none, none, false, 0, ""},
      {"work space one byte short", 2048, none, [](bench::SchemeBench& b) { b.Host().SetWorkSpaceSize(100 * kBlk - 1); },
       false, 545, "Work Space not large enough, check Database !!!"},
      {"work space exact", 2048, none, [](bench::SchemeBench& b) { b.Host().SetWorkSpaceSize(100 * kBlk); }, false, 0,
       ""},
      {"short image", 2048, [](SmallBench& s) { s.img.resize(std::size_t{1320} * kBlk + 100); }, none, false, 553,
       "Image block 1320 (offset 1393920): ImageBufGet gave 100 of 1056 bytes."},
      {"no memory", 2048, none, [](bench::SchemeBench& b) { b.Host().RefuseAllocs(1, 1); }, false, 553,
       "Malloc is not successful."},
      {"area table word past the device", 2048, [](SmallBench& s) { s.Word(kA[1] + 68, 8, 2048 * kBb); }, none, true,
       553, "Address table in image block 990: word 00200000 at byte 8 names block 2048, past the device's 2048 blocks."},
      {"block 79 word past the device", 2048, [](SmallBench& s) { s.Word(79, 1052, 0xFFFFFFFE); }, none, true, 553,
       "Address table in image block 79: word FFFFFFFE at byte 1052 names block 4194303, past the device's 2048 "
       "blocks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallBench sb(c.blocks);
    c.setup(sb);
    bench::SchemeBench& b = sb.Make();
    c.host(b);
    const bool built = sb.Build(kId);
    const bool ok = built && b.PowerUp({});
    EXPECT_EQ(ok, c.code == 0) << b.ErrorMessage();
    EXPECT_EQ(built, c.code == 0 || c.at_power_up);
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    if (c.code != 0) {
      EXPECT_EQ(b.Error()->file, "..\\BBMgr_Voicemate2");
    }
  }
}

TEST(Voicemate2, PagesAndListsTheBlockCannotHold) {
  // 256 + 8-byte pages: room for two listed bad blocks; 128 + 8: no room for the fixed part.
  for (std::uint32_t main : {256u, 128u}) {
    SCOPED_TRACE(main);
    bench::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 2048;
    g.page_size = main;
    g.spare_size = 8;
    g.pages_per_blk = 2;
    bench::SchemeBench b(g);
    b.Host().SetImage(Bytes(std::size_t{2048} * 2 * (main + 8), 0xFF));
    if (main == 128) {
      EXPECT_FALSE(b.Build(kId));
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.ErrorMessage(), "Page of 136 bytes: the Voicemate2 management block needs 256.");
      continue;
    }
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{}, {7, 8}, {}, {}}})) << b.ErrorMessage();
    EXPECT_FALSE(b.PowerUp({{{}, {7, 8, 9}, {}, {}}}));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "3 bad blocks on DUT2: the Voicemate2 management block holds 2.");
  }
}

}  // namespace
