// BBM GXO on the scheme bench: the BBT/SBT page byte for byte, the replacement of bad blocks
// from the SBT partition, the IPL check, the MB partition's pages, and the layouts Initialize
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "bbm/table/BBMgr_BBM_GXO.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"
#include "table_gxo_l5000/gxo_ref.h"

namespace {

using namespace gxotest;
using bench::SocketBadBlocks;

// Drives the GXO scheme on a bench with four sockets and compares its pages and block mapping with
// a reference worked out separately. A test creates a Gxo, which writes the partition settings,
// calls Build, then PowerUp with one bad-block list per socket, and after that reads pages,
// translations, fail records and the log. Literal bytes and hand-picked mappings stand beside the
// reference, so the scheme is not judged by it alone. Page takes DUT numbers from 1, while
// bad-block lists and Translate results are indexed from 0.
constexpr long kId = 300;

// Writes sixteen numbered groups of keys whatever the length of the list, because a missing key
// makes Build fail. Numbers past the list get 0xFFFFFFFF in all four fields, which marks them
// unused: with the six entries of kParts, partitions 7 to 16. Entries after the sixteenth are not
// written.
void SetParts(bench::SchemeBench& b, const std::vector<Part>& parts) {
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, kUnused, kUnused, kUnused};
    const std::string base = "GXO Partition " + std::to_string(n) + " ";
    b.Set(base + "Start", p.start);
    b.Set(base + "End", p.end);
    b.Set(base + "Size", p.size);
    b.Set(base + "ID", p.id);
  }
}

// The settings are written on construction and the scheme is made in Build, so a test can clear a
// key or make the host refuse buffers in between.
struct Gxo {
  explicit Gxo(const std::vector<Part>& parts = kParts, const bench::SchemeGeometry& g = {}) : b(g) {
    SetParts(b, parts);
  }
  bool Build() { return b.Build(kId); }
  BBMgr_BBM_GXO& g() { return *static_cast<BBMgr_BBM_GXO*>(b.Scheme()); }
  // The page DUT `dut` gets; empty when it gets none.
  Bytes Page(std::uint32_t block, std::uint32_t page, int dut) {
    // The page data may point into this window, so the bytes are copied out before the window goes
    // out of scope.
    bench::Window w = b.MakeWindow(block, 1);
    const auto pd = b.Page(block, page, w.info);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    if (!pd) return {};
    // Per-DUT mode has one slot for each DUT, common mode uses slot 0 for all of them.
    const unsigned char* p = pd->data[pd->mode == BadBlockMgr::DATA_MODE_PER_DUT ? dut - 1 : 0];
    if (p == nullptr) return {};
    return Bytes(p, p + kPage);
  }
  bench::SchemeBench b;
};

TEST(GxoPage, NoBadBlockKnownBytes) {
  Gxo t;
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({})) << t.b.ErrorMessage();
  const Bytes p = t.Page(0, 0, 1);
  ASSERT_EQ(p.size(), kPage);
  // Little-endian fields: BBT at 32 (0x20), SBT at 372 (0x174), 340 entries (0x154), then 50, 260
  // and 60. The sums follow: 340 bytes of FF give 86700 (0x152AC), 680 bytes give 173400
  // (0x2A558), and the 28 header bytes before the last field give 1068 (0x42C).
  const Bytes header = {0x42, 0x42, 0x4D, 0x00, 0x20, 0x00, 0x00, 0x00, 0x74, 0x01, 0x00, 0x00, 0x54, 0x01, 0x32, 0x00,
                        0x04, 0x01, 0x3C, 0x00, 0xAC, 0x52, 0x01, 0x00, 0x58, 0xA5, 0x02, 0x00, 0x2C, 0x04, 0x00, 0x00};
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 32), header);
  EXPECT_EQ(Bytes(p.begin() + kMain + 2, p.begin() + kMain + 5), (Bytes{0xA5, 0xAA, 0x96}));
  // The tables end at byte 1052 and are all FF here, so the header makes only the first 512-byte
  // sector differ from FF. The inverted code of an all-FF sector is FF FF FF.
  for (std::uint32_t k = 1; k < 4; ++k)
    EXPECT_EQ(Bytes(p.begin() + kMain + 16 * k + 2, p.begin() + kMain + 16 * k + 5), Bytes(3, 0xFF)) << k;
  // The low 16 bits of the sum of the first 62 spare bytes: 13665, or 0x3561, stored low byte
  // first.
  EXPECT_EQ(Bytes(p.begin() + kMain + 62, p.end()), (Bytes{0x61, 0x35}));
  EXPECT_EQ(Bytes(p.begin() + kMain, p.begin() + kMain + 16),
            (Bytes{0xFF, 0xFF, 0xA5, 0xAA, 0x96, 0xFF, 0x42, 0x4D, 0x00, 0x00, 0xFF, 0xFF, 0x1C, 0x04, 0x00, 0x00}));
  for (int dut = 1; dut <= 4; ++dut) EXPECT_EQ(t.Page(0, 0, dut), RefPage(Tables{})) << dut;
  EXPECT_TRUE(t.b.Fails().empty());
  for (std::uint32_t l : {0u, 27u, 50u, 120u, 299u, 300u, 340u, 939u}) EXPECT_EQ((*t.b.Translate(l))[2], l);
}

TEST(GxoTables, ReplacementAndMapping) {
  // One bad-block list with its expected result. The known pairs are written by hand and checked
  // apart from RefMap, and fails marks the case that runs out of replacements.
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::vector<std::uint32_t> bad;  // DUT 2's; the other sockets have none
    std::vector<std::pair<std::uint32_t, std::uint32_t>> known;  // logical, physical
    bool fails;
  };
  // A small SBT partition reaching past the table: 338 and 339 are its only candidates.
  std::vector<Part> narrow = kParts;
  // The RO partition is stretched to 337 so that the SBT partition starts at 338. Blocks 340 to
  // 360 lie in that partition but have no table entry, so they cannot serve as replacements.
  narrow[3] = {200, 337, 90, kRO};
  narrow[4] = {338, 360, 0, 0x5342};
  narrow[5] = {361, 1023, 600, 0};
  const Case cases[] = {
      {"100 and 101 bad", kParts, {100, 101}, {{100, 300}, {101, 301}, {102, 102}, {99, 99}}, false},
      {"a bad SBT block is never a replacement", kParts, {100, 300, 302}, {{100, 301}}, false},
      {"skip before SO, replacement from SO to RO", kParts, {5, 60, 250}, {{5, 6}, {19, 20}, {60, 300}, {250, 301}},
       false},
      {"blocks from 340 on change neither table", kParts, {345, 400}, {{345, 346}, {399, 401}, {100, 100}}, false},
      {"no replacement left", narrow, {100, 150, 200}, {{100, 338}, {150, 339}, {200, 201}, {199, 199}}, true},
  };
  // Each case gets a new fixture, so tables, log lines and fail records of one case cannot reach
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gxo t(c.parts);
    ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
    SocketBadBlocks bad{};
    bad[1] = c.bad;
    ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
    const Tables ref = RefTables(c.parts, c.bad);
    EXPECT_EQ(t.Page(0, 0, 2), RefPage(ref));
    // DUT 1 has no bad block, so its page must stay the empty one. This shows that the tables are
    // kept per socket.
    EXPECT_EQ(t.Page(0, 0, 1), RefPage(Tables{}));
    for (const auto& [l, p] : c.known) EXPECT_EQ((*t.b.Translate(l))[1], p) << l;
    // Walks the logical blocks of all partitions, so a wrong shift outside the known pairs shows
    // too. ASSERT stops at the first mismatch, since one wrong skip would repeat for each block
    // after it.
    for (const auto& [l, p] : RefMap(c.parts, c.bad)) ASSERT_EQ((*t.b.Translate(l))[1], p) << l;
    if (c.fails) {
      // The decided form: BBT 00, SBT FFFF and the skip mapping for 200.
      EXPECT_EQ(ref.unreplaced, (std::vector<std::uint32_t>{200}));
      // With 100 on 338 and 150 on 339, nothing is left for 200. By the skip it lands on 201,
      // which logical 201 also keeps. The log counts this DUT from 0, so DUT 2 appears as 1, and
      // the mask 0x2 is its bit.
      EXPECT_TRUE(t.b.Logged("Fetal error, unable find replacment for block: Dut 1 blk 200 => \n"));
      EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0xDEAD, 0x11}}));
    } else {
      EXPECT_TRUE(t.b.Fails().empty());
    }
  }
  // The named entries of the first case.
  Gxo t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{}, {100, 101}, {}, {}}}));
  const Bytes p = t.Page(0, 0, 2);
  // Reads a 16-bit SBT entry, low byte first. Entry 100 sits at bytes 572 and 573.
  auto sbt = [&](std::uint32_t b) { return p[372 + 2 * b] | p[373 + 2 * b] << 8; };
  EXPECT_EQ(p[32 + 100], 0x01);
  EXPECT_EQ(p[32 + 101], 0x01);
  // The replacement block keeps FF in the BBT because it is good. Its use shows only in the SBT,
  // where 100 and 300 point at each other.
  EXPECT_EQ(p[32 + 300], 0xFF);
  EXPECT_EQ(sbt(100), 300);
  EXPECT_EQ(sbt(300), 100);
  EXPECT_EQ(sbt(101), 301);
  EXPECT_EQ(sbt(301), 101);
}

// Bad blocks of the SBT partition get 00 in the BBT and 0000 in the SBT, unlike a free good one,
// which keeps FFFF. Entry 300 is at 372 + 600 and entry 305 at 372 + 610; entry 301 between them
// stays FFFF since no block needs a replacement.
TEST(GxoTables, BadSbtBlockReadsZero) {
  Gxo t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{300, 305}, {}, {}, {}}}));
  const Bytes p = t.Page(0, 0, 1);
  EXPECT_EQ(p[32 + 300], 0x00);
  EXPECT_EQ(Bytes(p.begin() + 372 + 600, p.begin() + 372 + 602), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Bytes(p.begin() + 372 + 610, p.begin() + 372 + 612), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Bytes(p.begin() + 372 + 602, p.begin() + 372 + 604), (Bytes{0xFF, 0xFF}));
}

// Block 100 takes 300 as its replacement, and 300 also holds data of the SBT partition. The socket
// is failed, yet PowerUp succeeds and the page still holds the normal tables.
TEST(GxoPowerUp, SbtPartitionDataOnAReplacementFailTheSocket) {
  std::vector<Part> parts = kParts;
  parts[4].size = 2;  // the SBT partition's data on 300 and 301
  Gxo t(parts);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({{{}, {100}, {}, {}}})) << t.b.ErrorMessage();
  // These messages count sockets down from 4, so DUT 2 is SKT 3, while the fail mask has bit 0 for
  // DUT 1.
  EXPECT_TRUE(t.b.Logged("SBT partition data reach the replacement block 300 on SKT 3 \n"));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
  EXPECT_EQ(t.Page(0, 0, 2), RefPage(RefTables(parts, {100})));
}

// DUT 2 has 28 bad and DUT 4 has 27 bad, so either block alone is enough to fail a socket. Both go
// into a single fail record with mask 0xA, bits 1 and 3. Mapping goes on for the failed sockets:
// 27 skips to 28 and 100 is replaced by 300.
TEST(GxoPowerUp, BadIplBlockFailsTheSocketAndStillMaps) {
  Gxo t;
  ASSERT_TRUE(t.Build());
  const SocketBadBlocks bad = {{{}, {28}, {}, {27, 100}}};
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("3 socket at least one of blk 27 or 28 is bad!!!\n"));
  EXPECT_TRUE(t.b.Logged("1 socket at least one of blk 27 or 28 is bad!!!\n"));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0xA, 0, 1}}));
  EXPECT_EQ((*t.b.Translate(27))[3], 28u);
  EXPECT_EQ((*t.b.Translate(100))[3], 300u);
  EXPECT_EQ(t.Page(0, 0, 4), RefPage(RefTables(kParts, bad[3])));
}

TEST(GxoPages, MbPartitionCarriesThePageInPageZeroOnly) {
  Gxo t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{3}, {}, {}, {}}}));  // DUT 1: MB data pushed up by one block
  // The first and the last of the 20 MB data blocks.
  for (std::uint32_t block : {0u, 19u}) {
    bench::Window w = t.b.MakeWindow(block, 1);
    auto pd = t.b.Page(block, 0, w.info);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) EXPECT_NE(pd->data[s], nullptr);
    for (std::uint32_t page : {1u, 5u, 63u}) {
      pd = t.b.Page(block, page, w.info);
      ASSERT_TRUE(pd);
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
      // Common mode with a null pointer means there is nothing to program, which differs from
      // passing on the image.
      EXPECT_EQ(pd->data[0], nullptr) << page;
    }
  }
  // Outside the MB partition every page is the image's.
  bench::Window w = t.b.MakeWindow(27, 1);
  const auto pd = t.b.Page(27, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(pd->data[0], w.bytes.data());

  // Programmed: page 0 of the MB data blocks on each socket's blocks, nothing else there.
  bench::PageStore store(t.b);
  std::vector<std::uint32_t> mb;
  for (std::uint32_t l = 0; l <= 26; ++l) mb.push_back(l);
  ASSERT_TRUE(t.b.ProgramBlocks(store, mb)) << t.b.ErrorMessage();
  // One page for each of the 20 data blocks on each of the 4 sockets.
  EXPECT_EQ(store.PagesStored(), 4u * 20u);
  // With block 3 bad on the first socket, logical 19 lands on physical 20. On the second socket 20
  // is still a reserve block and must stay empty.
  EXPECT_EQ(store.Get(0, 20, 0), RefPage(RefTables(kParts, {3})));
  EXPECT_FALSE(store.Has(0, 3, 0));
  EXPECT_FALSE(store.Has(1, 20, 0)) << "the reserve of the MB partition is not programmed";
  EXPECT_FALSE(store.Has(1, 0, 1));
}

TEST(GxoInitialize, ProgramSelection) {
  Gxo t;
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  host::SimHost& h = t.b.Host();
  // A partition is selected for its Size from Start, not up to End: 27 with Size 10 gives 27 to
  // 36. The SBT partition has Size 0, so 300 to 339 stay out.
  for (std::uint32_t b : {0u, 19u, 27u, 36u, 50u, 189u, 200u, 289u, 340u, 939u}) EXPECT_TRUE(h.BlockSelected(1, b)) << b;
  for (std::uint32_t b : {20u, 26u, 37u, 190u, 290u, 300u, 339u, 940u, 1023u}) EXPECT_FALSE(h.BlockSelected(1, b)) << b;
}

TEST(GxoInitialize, RefusedSettings) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::string message;
    std::vector<std::string> log;  // the last lines of the event log
  };
  const Part unused{kUnused, kUnused, kUnused, kUnused};
  const std::string roles = "Error : at least One of partition is incorrect\n";
  auto with = [](std::size_t i, Part p) {
    std::vector<Part> v = kParts;
    v[i] = p;
    return v;
  };
  std::vector<Part> sixteen;
  // Sixteen partitions of 60 blocks without a role. A role in the last one leaves no number for a
  // partition after it.
  for (std::uint32_t n = 0; n < 16; ++n) sixteen.push_back({n * 60, n * 60 + 59, 50, 0});
  std::vector<Part> ro_last = sixteen, mb_last = sixteen;
  // With RO in partition 16 there is no following partition to act as the SBT, although MB and SO
  // are in place.
  ro_last[0].id = kMB, ro_last[2].id = kSO, ro_last[15].id = kRO;
  mb_last[15].id = kMB, mb_last[2].id = kSO, mb_last[4].id = kRO;
  // MB comes last here, so no partition follows it, while SO, RO and the one after RO are present.
  // The list below ends at RO instead.
  std::vector<Part> no_ipl = {{0, 49, 10, kSO}, {50, 99, 10, kRO}, {100, 149, 0, 0}, {150, 199, 10, kMB}};
  std::vector<Part> no_sbt = {{0, 26, 20, kMB}, {27, 49, 10, 0}, {50, 199, 140, kSO}, {200, 299, 90, kRO}};
  const Case cases[] = {
      {"partition 1 unused", {unused, kParts[1]}, "Partition 1 is unused (its Start is 0xFFFFFFFF).", {}},
      {"a hole", with(2, unused), "Partition 4 is used after unused partition 3.", {}},
      {"overlap", with(2, {45, 199, 140, kSO}), "Partition overlap: partition 3 Start 45 is not above partition 2 End 49.",
       {}},
      {"End beyond the device", with(5, {340, 1024, 600, 0}), "Partition End Address exceeds device ID.", {}},
      {"no MB", with(0, {0, 26, 20, 0}), roles, {roles}},
      {"no SO", with(2, {50, 199, 140, 0}), roles, {roles}},
      {"no RO", with(3, {200, 299, 90, 0}), roles, {roles}},
      {"RO in partition 16", ro_last, roles, {"Please Add SBT area\n", roles}},
      {"MB in partition 16", mb_last, roles, {}},
      {"no IPL partition", no_ipl, roles, {}},
      {"no SBT partition", no_sbt, roles, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gxo t(c.parts);
    EXPECT_FALSE(t.Build());
    EXPECT_EQ(t.b.ErrorCode(), 553u);
    EXPECT_EQ(t.b.ErrorMessage(), c.message);
    EXPECT_EQ(t.b.Error()->file, "..\\BBMgr_BBM_GXO");
    const std::vector<std::string>& log = t.b.Log();
    ASSERT_GE(log.size(), c.log.size());
    // Compares just as many lines from the end of the log as the case lists. An empty list
    // therefore checks nothing about the log.
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(c.log.size()), log.end()), c.log);
  }
  // Every key is required; the ID follows Start, End and Size.
  Gxo missing;
  // Only the ID is removed. Start, End and Size of partition 3 are still there, so the message
  // must name the ID.
  missing.b.Host().ClearFeature("GXO Partition 3 ID");
  EXPECT_FALSE(missing.Build());
  EXPECT_EQ(missing.b.ErrorMessage(), "Missing parameter: GXO Partition 3 ID");
}

TEST(GxoInitialize, PagesTooSmallAndRefusedBuffers) {
  bench::SchemeGeometry small_main, small_spare;
  small_main.page_size = 512;
  small_main.spare_size = 16;
  small_spare.spare_size = 32;
  // The first geometry has too small a main area, the second keeps the main area and has too small
  // a spare. The size text is searched for inside the longer message.
  for (const auto& [g, text] : {std::pair{small_main, "main area 512 bytes, spare 16 bytes"},
                                std::pair{small_spare, "main area 2048 bytes, spare 32 bytes"}}) {
    Gxo t(kParts, g);
    EXPECT_FALSE(t.Build());
    EXPECT_EQ(t.b.ErrorCode(), 553u);
    EXPECT_NE(t.b.ErrorMessage().find(text), std::string::npos) << t.b.ErrorMessage();
  }
  // Every host buffer refused, one at a time, ends Initialize with a 553.
  for (std::size_t granted = 0;; ++granted) {
    ASSERT_LT(granted, 50u);
    Gxo t;
    t.b.Host().RefuseAllocs(granted, 1);
    const bool built = t.Build();
    if (t.b.Host().AllocRefusals() == 0) {
      EXPECT_TRUE(built);
      break;
    }
    EXPECT_FALSE(built) << granted;
    EXPECT_EQ(t.b.ErrorCode(), 553u) << granted;
  }
}

TEST(GxoScheme, CalcCSAndDestructor) {
  const unsigned char data[] = {0xFF, 0xFF, 0x01, 0x00};
  // 255 + 255 + 1 + 0 = 511, so the sum must be kept wider than a byte.
  EXPECT_EQ(BBMgr_BBM_GXO::CalcCS(data, 4), 511u);
  EXPECT_EQ(BBMgr_BBM_GXO::CalcCS(data, 0), 0u);
  Gxo t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({}));
  // The count is taken while the scheme holds buffers. Without the check that it is above 0, the
  // zero after Destroy would prove nothing.
  const std::size_t before = t.b.Host().OutstandingBufs();
  EXPECT_GT(before, 0u);
  t.b.Destroy();
  EXPECT_EQ(t.b.Host().OutstandingBufs(), 0u);
}

}  // namespace
