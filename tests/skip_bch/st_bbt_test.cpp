// "ST Skip Bad Blocks": the signature and table pages byte for byte, where the tables go, the
// sockets that can't take them, and the read-back of the top blocks at power-up.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/skip/BBMgr_ST_SKIP_BBT.h"
#include "ose/ose_sim.h"
#include "skip_bch/bch_layout_check.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 285;
using Bytes = std::vector<std::uint8_t>;
// With 1,024 blocks and at most 20 bad: logical 1,004 stands for the mirror, 1,005 for the main.
constexpr std::uint32_t kMirrorLogical = 1004;
constexpr std::uint32_t kMainLogical = 1005;

// Parity of 1,024 bytes of FF. The code has 14 * 18 = 252 parity bits, four short of 32 bytes, so
// the high four bits of the last byte are fill and stay 0 here.
const Bytes kErasedUnitParity = {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2,
                                 0x8E, 0x2A, 0x3E, 0xE1, 0xBA, 0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65,
                                 0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x00};

std::vector<std::uint32_t> Blocks(std::uint32_t first, std::uint32_t n) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t k = 0; k < n; ++k) v.push_back(first + k);
  return v;
}

// The signature page as the target writes it.
Bytes ExpectedSignature(bool main) {
  // Bytes not set below stay FF. The two pages differ only in the four pattern bytes and, because
  // the parity covers them, in the field at 1,024.
  Bytes p(2112, 0xFF);
  const char* pattern = main ? "Bbt0" : "1tbB";
  std::memcpy(p.data(), pattern, 4);
  p[4] = 0x01;
  std::memset(p.data() + 8, 0x10, 8);
  std::memset(p.data() + 16, 0x20, 4);
  const std::string text = "STMicroelectronics U-Boot (stm24_0120)";
  EXPECT_EQ(text.size(), 38u);
  std::memcpy(p.data() + 20, text.data(), text.size());
  p[58] = 0x00;
  const Bytes main0 = {0x00, 0x72, 0xDB, 0x19, 0x57, 0xC4, 0x5A, 0xEA, 0x2C, 0x4A, 0x2D, 0x64, 0xF0, 0x28, 0xFA, 0xB5,
                       0x1E, 0x24, 0x90, 0xB6, 0x57, 0x51, 0xF8, 0xDF, 0x42, 0x90, 0x1A, 0xBB, 0x5D, 0x55, 0xAB, 0x59};
  const Bytes mirror0 = {0x71, 0xDF, 0x01, 0x22, 0xB0, 0xE5, 0x80, 0x95, 0x65, 0x7B, 0x4A,
                         0x5A, 0xA8, 0x9D, 0x02, 0x53, 0xDD, 0x5A, 0xAF, 0x70, 0xC3, 0xA5,
                         0x35, 0x3D, 0x76, 0x12, 0x17, 0x07, 0x28, 0x04, 0xCD, 0x05};
  // Unit 1 holds only FF on both pages, so main and mirror share this field: kErasedUnitParity
  // with 3 in the high four bits of its last byte.
  const Bytes field1 = {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2, 0x8E, 0x2A, 0x3E, 0xE1, 0xBA,
                        0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65, 0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x30};
  // Both arms are const lvalues of the same type, so the conditional names the vector itself, and
  // begin and end belong to one object; if it made a temporary copy they would not.
  std::copy((main ? main0 : mirror0).begin(), (main ? main0 : mirror0).end(), p.begin() + 1024);
  std::copy(field1.begin(), field1.end(), p.begin() + 2080);
  return p;
}

Bytes PageOf(const unsigned char* p, std::size_t n = 2112) { return Bytes(p, p + n); }

// The bench built, powered up with `bad`, and a window over the two table logical blocks.
struct StBench {
  // PowerUp runs only after a successful Build, so built covers both, and tests must check it
  // before they ask for pages. The window spans the mirror and main logical blocks and no other,
  // so pages of image blocks need a window of their own.
  explicit StBench(const bench::SocketBadBlocks& bad, const bench::SchemeGeometry& g = {}) : b(g) {
    built = b.Build(kId) && b.PowerUp(bad);
    w = b.MakeWindow(kMirrorLogical, 2);
  }
  std::optional<bench::PageData> Page(std::uint32_t block, std::uint32_t page) { return b.Page(block, page, w.info); }
  BBMgr_ST_SKIP_BBT* St() { return dynamic_cast<BBMgr_ST_SKIP_BBT*>(b.Scheme()); }
  bench::SchemeBench b;
  bool built = false;
  bench::Window w;
};

TEST(StSkipBbt, SignaturePagesByteForByte) {
  StBench s({});
  ASSERT_TRUE(s.built) << s.b.ErrorMessage();
  for (bool main : {true, false}) {
    SCOPED_TRACE(main ? "main" : "mirror");
    const auto pd = s.Page(main ? kMainLogical : kMirrorLogical, 63);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PageOf(pd->data[i]), ExpectedSignature(main)) << "socket " << i;
  }
}

// The stored 32-byte fields are the parity of the 1,024 bytes before them but for the value
// the target keeps in the high four bits of the last byte (5 and 3 on the main page, 0 and 3
// on the mirror's).
TEST(StSkipBbt, SignatureFieldsAreTheUnitParities) {
  struct Case {
    bool main;
    std::uint32_t unit;
    std::uint8_t high_nibble;
  };
  for (const Case& c : {Case{true, 0, 5}, Case{true, 1, 3}, Case{false, 0, 0}, Case{false, 1, 3}}) {
    const Bytes page = ExpectedSignature(c.main);
    std::uint8_t parity[32];
    BchStEncode(page.data() + c.unit * 1056, parity);
    Bytes stored(page.begin() + c.unit * 1056 + 1024, page.begin() + c.unit * 1056 + 1056);
    EXPECT_EQ(stored[31] >> 4, c.high_nibble);
    // Only the low four bits of byte 31 are parity, bits 248 to 251 of the 252. On the main page's
    // unit 0 the stored 0x59 splits into the value 5 and parity 0x09.
    stored[31] &= 0x0F;
    EXPECT_EQ(stored, Bytes(parity, parity + 32)) << (c.main ? "main" : "mirror") << " unit " << c.unit;
  }
}

TEST(StSkipBbt, TablePagesByteForByte) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> table;  // T bytes other than FF
  };
  // The table keeps two bits per block, 11 for good and 00 for bad, four blocks to a byte from the
  // low bits up. Block b sits in byte b / 4 at bit 2 * (b % 4): block 5 clears bits 2 and 3 of
  // byte 1, giving F3; block 1,023 clears the top two of byte 255, giving 3F.
  const Case cases[] = {
      {"no bad blocks", {}, {}},
      {"block 5", {5}, {{1, 0xF3}}},
      {"blocks 4 and 7", {4, 7}, {{1, 0x3C}}},
      {"blocks 300 and 1,023", {300, 1023}, {{75, 0xFC}, {255, 0x3F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StBench s(bench::SocketBadBlocks{{{}, c.bad, {}, {}}});
    ASSERT_TRUE(s.built);
    const auto pd = s.Page(kMainLogical, 0);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    Bytes t(2048, 0xFF);
    for (auto [j, v] : c.table) t[j] = v;
    Bytes expect(t.begin(), t.begin() + 1024);
    std::uint8_t parity[32];
    for (std::uint32_t u = 0; u < 2; ++u) {
      // The second data half goes in only after the first parity, because the page puts 32 parity
      // bytes behind each 1,024 data bytes rather than gathering the parities at its end.
      if (u == 1) expect.insert(expect.end(), t.begin() + 1024, t.end());
      BchStEncode(t.data() + 1024 * u, parity);
      expect.insert(expect.end(), parity, parity + 32);
    }
    EXPECT_EQ(PageOf(pd->data[1]), expect);
    if (c.bad.empty()) {
      EXPECT_EQ(PageOf(pd->data[1] + 1024, 32), kErasedUnitParity);
    }
    EXPECT_EQ(PageOf(pd->data[1] + 2080, 32), kErasedUnitParity);  // T[1024..2047] always erased here
    // The other sockets have no bad blocks; the mirror block carries the same table page.
    EXPECT_EQ(PageOf(pd->data[0] + 1024, 32), kErasedUnitParity);
    EXPECT_EQ(PageOf(s.Page(kMirrorLogical, 0)->data[1]), expect);
  }
}

TEST(StSkipBbt, TablePagesCorrectEighteenBitErrorsPerUnit) {
  // Blocks 100 to 119 clear table bytes 25 to 29, so unit 0 is checked with real content and unit
  // 1 erased. So many bad blocks below the top also fail the socket at power-up, but its table
  // page is still built.
  StBench s(bench::SocketBadBlocks{{Blocks(100, 20), {}, {}, {}}});
  ASSERT_TRUE(s.built);
  const auto pd = s.Page(kMainLogical, 0);
  ASSERT_TRUE(pd);
  std::mt19937 rng(285);
  // CorrectsWithinStrength also demands that fill bits 252 to 255 be zero. Table pages meet that;
  // the signature pages, with values kept in those bits, would not.
  const skipbch::BchCode code{14, BCH_POLY_GF14, 18, ecc_test::BitOrder::kLsbFirst};
  for (std::uint32_t u = 0; u < 2; ++u) {
    const unsigned char* unit = pd->data[0] + u * 1056;
    EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, unit, 1024, unit + 1024, rng)) << "unit " << u;
  }
}

TEST(StSkipBbt, OtherPagesOfTheTableBlocksAreNotProgrammedAndImageBlocksAreTheImage) {
  StBench s({});
  ASSERT_TRUE(s.built);
  for (std::uint32_t page : {1u, 30u, 62u}) {
    const auto pd = s.Page(kMainLogical, page);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pd->data[i], nullptr);
  }
  bench::Window w = s.b.MakeWindow(1000, 1);
  const auto pd = s.b.Page(1000, 3, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(pd->data[0], w.bytes.data() + 3 * s.b.PageBytes());
}

TEST(StSkipBbt, MainInTheHighestGoodBlockMirrorInTheNextBelow) {
  struct Case {
    std::vector<std::uint32_t> bad;
    std::uint32_t main, mirror;
  };
  // Bad blocks lower down don't matter; only the order from the top counts. With 7, 1,021 and
  // 1,023 bad, the highest good block is 1,022 and the next good one 1,020.
  const Case cases[] = {
      {{}, 1023, 1022},           {{1023}, 1022, 1021},        {{1022}, 1023, 1021},
      {{1022, 1023}, 1021, 1020}, {{7, 1021, 1023}, 1022, 1020}, {{500}, 1023, 1022},
  };
  for (const Case& c : cases) {
    StBench s(bench::SocketBadBlocks{{{}, {}, c.bad, {}}});
    ASSERT_TRUE(s.built);
    EXPECT_EQ(*s.b.Translate(kMainLogical), (bench::PhysBlocks{1023, 1023, c.main, 1023}));
    EXPECT_EQ(*s.b.Translate(kMirrorLogical), (bench::PhysBlocks{1022, 1022, c.mirror, 1022}));
  }
}

// The tables need two good blocks among 1,020 to 1,023. Socket 1 has just 1,022 left and socket 4
// none, so both fail, each with its own record; socket 2 still has 1,020 and 1,022 and puts its
// main table in 1,022.
TEST(StSkipBbt, ThreeOfTheTopFourBlocksBadFailsTheSocket) {
  {
    StBench s(bench::SocketBadBlocks{{{1020, 1021, 1023}, {1021, 1023}, {}, {1020, 1021, 1022, 1023}}});
    ASSERT_TRUE(s.built) << s.b.ErrorMessage();
    ASSERT_EQ(s.b.Fails().size(), 2u);
    EXPECT_EQ(s.b.Fails()[0], (host::FailRecord{6, 0b0001, 0, 1}));
    EXPECT_EQ(s.b.Fails()[1], (host::FailRecord{6, 0b1000, 0, 1}));
    // Logged socket numbers run against the index: index i is SKT 4 - i, so mask bit 0 is SKT 4
    // and bit 3 is SKT 1.
    EXPECT_TRUE(s.b.Logged("Can't find the block for bad block table in the last 4 blocks on SKT 4. \n"));
    EXPECT_TRUE(s.b.Logged("Can't find the block for bad block table in the last 4 blocks on SKT 1. \n"));
    EXPECT_EQ((*s.b.Translate(kMainLogical))[1], 1022u);
  }
  // The host ends the operation: no tables are placed.
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b.PowerUp({{{}, {1020, 1021, 1022}, {}, {}}}));
  EXPECT_EQ(b.ErrorCode(), 553u);
}

// 1,004 ordinary blocks from block 0: with 18 bad blocks below the top the last lands on 1,021,
// with 19 on the mirror's block 1,022, although the socket is within its 20.
TEST(StSkipBbt, SocketWhoseImageWouldReachTheTablesFailsAtPowerUp) {
  StBench s(bench::SocketBadBlocks{{Blocks(100, 18), Blocks(100, 19), {}, Blocks(100, 20)}});
  ASSERT_TRUE(s.built) << s.b.ErrorMessage();
  ASSERT_EQ(s.b.Fails().size(), 2u);
  EXPECT_EQ(s.b.Fails()[0], (host::FailRecord{6, 0b0010, 0, 1}));
  EXPECT_EQ(s.b.Fails()[1], (host::FailRecord{6, 0b1000, 0, 1}));
  EXPECT_TRUE(s.b.Logged("No room for the image below the bad block tables on SKT 3. \n"));
  EXPECT_TRUE(s.b.Logged("No room for the image below the bad block tables on SKT 1. \n"));
  EXPECT_EQ(s.b.Scheme()->NumBlocksProgGet(), 1006u);
  const auto t = s.b.Translate(1003);
  ASSERT_TRUE(t) << s.b.ErrorMessage();
  // The failed sockets answer 0xFFFFFFFF for this image block instead of raising, so the other two
  // still get their blocks; for the main table's logical block the failed ones still get 1,023.
  EXPECT_EQ(*t, (bench::PhysBlocks{1021, 0xFFFFFFFF, 1003, 0xFFFFFFFF}));
  EXPECT_EQ(*s.b.Translate(kMainLogical), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
}

TEST(StSkipBbt, OrdinaryBlockOnATableBlockOfAnActiveSocketRaises) {
  // Without a power-up the lists are empty: logical 1,022 reaches the mirror's block.
  bench::SchemeGeometry g;
  g.blk_bad_max = 0;  // tables at logical 1,024 and 1,025; ordinary blocks up to 1,023
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  EXPECT_TRUE(b.Translate(1021));
  // Here no power-up has failed a socket, so the collision with the mirror raises error 40 instead
  // of answering 0xFFFFFFFF.
  EXPECT_FALSE(b.Translate(1022));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_ST_SKIP_BBT");
}

TEST(StSkipBbt, InitializeAnswersAndPreProgrammedBlock) {
  bench::SchemeBench b;
  // Clears the selection before Build, so the two blocks found selected afterwards were selected
  // during Build.
  b.Host().SelectAll(1, false);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
  EXPECT_EQ(b.Answers().pre_prog_blocks, 1);
  EXPECT_EQ(b.Answers().prog_blocks, 1006u);
  EXPECT_TRUE(b.Host().BlockSelected(1, kMirrorLogical));
  EXPECT_TRUE(b.Host().BlockSelected(1, kMainLogical));
  EXPECT_FALSE(b.Host().BlockSelected(1, 1003));
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_ST_SKIP_BBT: ctor\n"), std::string::npos);
  ASSERT_TRUE(b.PowerUp({{{}, {1023}, {}, {}}}));
  std::uint32_t phys[4] = {};
  int logical = -1;
  ASSERT_TRUE(b.Run([&] { logical = b.Scheme()->GetPreProgBlock(0, phys); }));
  EXPECT_EQ(logical, static_cast<int>(kMainLogical));
  EXPECT_EQ(phys[0], 1023u);
  EXPECT_EQ(phys[1], 1022u);
  EXPECT_TRUE(b.Logged("PreProgram (BB-table) Block # 1023 "));
}

TEST(StSkipBbt, SixteenBitBusSwapsTheBytePairs) {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  StBench s({}, g);
  ASSERT_TRUE(s.built);
  Bytes expect = ExpectedSignature(true);
  // The whole page is swapped, parity fields included, and those fields belong to the unswapped
  // bytes, so the parity must be computed before the swap.
  for (std::size_t k = 0; k < expect.size(); k += 2) std::swap(expect[k], expect[k + 1]);
  EXPECT_EQ(PageOf(s.Page(kMainLogical, 63)->data[0]), expect);
  const Bytes table = PageOf(s.Page(kMainLogical, 0)->data[0]);
  EXPECT_EQ(table[1024], kErasedUnitParity[1]);
  EXPECT_EQ(table[1025], kErasedUnitParity[0]);
}

TEST(StSkipBbt, RefusesGeometriesItCantLayOut) {
  bench::SchemeGeometry g;
  g.page_size = 512;
  g.spare_size = 16;
  bench::SchemeBench b(g);
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_NE(b.ErrorMessage().find("main area 512, page 528 bytes"), std::string::npos) << b.ErrorMessage();
}

// ---- read-back at power-up ----

// The top blocks of four simulated devices: pages by (block, page), erased where not set.
struct Devices {
  std::array<std::map<std::pair<int, int>, Bytes>, 4> pages;
  // The reader of the table scan: each page as the engine delivers it, one big-endian 16-bit
  // entry per bus byte.
  bench::SchemeBench::TableReader Reader() {
    // The lambda captures this, so the Devices object must outlive the reader. A stored page needs
    // at least as many bytes as out has entries, since the index isn't checked.
    return [this](int block, int page, std::array<std::vector<std::uint16_t>, 4>& out) {
      for (int n = 0; n < 4; ++n) {
        const auto it = pages[n].find({block, page});
        // Written byte by byte, so the high byte comes first in memory whatever the host; stored
        // through the 16-bit type, a little-endian host would put the pair the other way round.
        auto* bytes = reinterpret_cast<std::uint8_t*>(out[n].data());
        for (std::size_t k = 0; k < out[n].size(); ++k) {
          bytes[2 * k] = 0x00;
          bytes[2 * k + 1] = it == pages[n].end() ? 0xFF : it->second[k];
        }
      }
    };
  }
};

// A device programmed by the scheme with `bad` bad blocks: its table pages and signatures.
void ProgramTables(Devices& d, int socket, const std::vector<std::uint32_t>& bad) {
  // Each call has a bench of its own that ends with this function, so the pages are kept as
  // copies. The ASSERT_TRUE below leaves only this function; the calling test runs on.
  bench::SocketBadBlocks all{};
  all[socket] = bad;
  StBench s(all);
  ASSERT_TRUE(s.built);
  const auto main = *s.b.Translate(kMainLogical);
  const auto mirror = *s.b.Translate(kMirrorLogical);
  // Filed under the physical blocks that Translate gives for this socket, since bad top blocks
  // move the tables: with 1,023 bad the main pages go under block 1,022.
  d.pages[socket][{static_cast<int>(main[socket]), 0}] = PageOf(s.Page(kMainLogical, 0)->data[socket]);
  d.pages[socket][{static_cast<int>(main[socket]), 63}] = PageOf(s.Page(kMainLogical, 63)->data[socket]);
  d.pages[socket][{static_cast<int>(mirror[socket]), 0}] = PageOf(s.Page(kMirrorLogical, 0)->data[socket]);
  d.pages[socket][{static_cast<int>(mirror[socket]), 63}] = PageOf(s.Page(kMirrorLogical, 63)->data[socket]);
}

TEST(StSkipBbt, ReadBackWalksPageZeroAndTheLastPageOfTheTopFourBlocks) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  std::vector<std::pair<int, int>> asked;
  // Page 0 is read before page 63, so a block's table arrives before the signature that decides
  // whether it counts.
  b.TableScan([&](int block, int page, std::array<std::vector<std::uint16_t>, 4>&) { asked.push_back({block, page}); });
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{
                       {1023, 0}, {1023, 63}, {1022, 0}, {1022, 63}, {1021, 0}, {1021, 63}, {1020, 0}, {1020, 63}}));
}

TEST(StSkipBbt, ProgrammedDevicesGiveTheirTablesBadBlocks) {
  Devices d;
  ProgramTables(d, 0, {5, 300});
  ProgramTables(d, 1, {1023});  // main in block 1,022
  ProgramTables(d, 2, {});
  ProgramTables(d, 3, {1022, 1023, 7});
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  const auto map = b.TableScan(d.Reader());
  ASSERT_TRUE(map) << b.ErrorMessage();
  // One byte per block, one bit per socket: block 1,023 is bad on sockets 2 and 4, hence 0b1010.
  // Socket 3 has a table without bad blocks and adds no bit.
  std::vector<std::uint8_t> expect(1024, 0);
  expect[5] = expect[300] = 0b0001;
  expect[1023] = 0b1010;
  expect[1022] = 0b1000;
  expect[7] = 0b1000;
  EXPECT_EQ(*map, expect);
  EXPECT_TRUE(b.Fails().empty());
}

TEST(StSkipBbt, NewDevicesAndSignaturesThatDontCount) {
  struct Case {
    const char* what;
    std::function<void(Devices&)> setup;
  };
  // In each case no main signature of the expected version is found, so the device passes for new:
  // the scan gives no map, and no socket fails.
  const Case cases[] = {
      {"erased devices", [](Devices&) {}},
      {"a mirror signature on top", [](Devices& d) {
         Bytes t(2112, 0xFF);
         t[0] = 0x00;  // would mark blocks 0 to 3 bad
         d.pages[0][{1023, 0}] = t;
         d.pages[0][{1023, 63}] = ExpectedSignature(false);
       }},
      {"a main signature of another version", [](Devices& d) {
         Bytes sig = ExpectedSignature(true);
         sig[4] = 0x02;
         d.pages[0][{1023, 63}] = sig;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Devices d;
    c.setup(d);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ose::sim::debug_clear();
    EXPECT_FALSE(b.TableScan(d.Reader()));
    EXPECT_TRUE(b.Fails().empty());
    const std::string line = "m_FoundTableInDevice[0] == false -- Dut#4 doesn't have the signature, it's NEW.\n";
    EXPECT_NE(ose::sim::debug_text().find(line), std::string::npos);
  }
}

TEST(StSkipBbt, MixedDevicesFailTheReprogrammedOnes) {
  Devices d;
  ProgramTables(d, 1, {9});
  ProgramTables(d, 2, {});
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  // Socket 4 is taken out; of the rest, socket 1 is erased and sockets 2 and 3 carry tables.
  // Socket 3 counts as programmed though its table marks nothing bad, so one record with mask
  // 0b0110 covers both.
  b.SetActiveDuts(0b0111);
  EXPECT_FALSE(b.TableScan(d.Reader()));
  EXPECT_TRUE(b.Logged("BYTE 6 will to disable re-program ones\n"));
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Fails()[0], (host::FailRecord{3, 0b0110, 0, 1}));
}

TEST(StSkipBbt, InactiveSocketsDontCount) {
  Devices d;
  ProgramTables(d, 0, {9});
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  // Sockets 2 to 4 are erased; left active they would make a mix of new and programmed devices,
  // and socket 1 would fail as in the test above.
  b.SetActiveDuts(0b0001);
  const auto map = b.TableScan(d.Reader());
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)[9], 0b0001);
  EXPECT_TRUE(b.Fails().empty());
}

}  // namespace
