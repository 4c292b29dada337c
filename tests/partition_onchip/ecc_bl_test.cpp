// "Skip ECC BL": the block list in page 0 of logical block 0 and the SmartMedia 256-byte ECC
// in its spare area. The code is checked against its known answers and against a decoder built
// from the code's definition, which must correct every single-bit error of a chunk.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "bbm/partition/BBMgr_Skip_ECC_BL.h"
#include "ecc/ecc_decoders.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using ecc_test::CP;
using ecc_test::HammingBit;
using ecc_test::HammingCheck;
using ecc_test::HammingReference;
using ecc_test::HammingResult;
using ecc_test::ParityFromCode;
using qmptest::Part;
using qmptest::SetPartitions;

constexpr long kId = 261;
// Main area length, and so the page offset where the spare area begins. The code of chunk j sits
// at kSpare + 4 * j: chunk 7 has its three bytes at 2076 to 2078.
constexpr std::uint32_t kSpare = 2048;

// The three stored bytes LPL, LPH, CPB, every bit complemented.
const std::vector<HammingBit>& StoredLayout() {
  // Entries read {byte, bit, parity number}. Bits 0 and 1 of byte 2 carry no parity and get no
  // entry, which leaves 22. The list is built on the first call and shared after that.
  static const std::vector<HammingBit> layout = [] {
    std::vector<HammingBit> l;
    for (int k = 0; k < 8; ++k) l.push_back({0, k, k});
    for (int k = 0; k < 8; ++k) l.push_back({1, k, 8 + k});
    for (int m = 0; m < 6; ++m) l.push_back({2, 2 + m, CP(m)});
    return l;
  }();
  return layout;
}

// The encoder hands out LPH before LPL, while StoredLayout counts LPL as byte 0, so the return
// line reorders them. Left as they come, parities 0-7 and 8-15 would trade places when decoded.
std::array<std::uint8_t, 3> Stored(const std::uint8_t* chunk) {
  unsigned char lph = 0, lpl = 0, cpb = 0;
  SmartMediaEcc21(chunk, &lph, &lpl, &cpb);
  return {lpl, lph, cpb};
}

TEST(SmartMediaEcc, KnownAnswers) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::uint8_t>> bytes;  // on 256 zero bytes
    std::uint8_t fill;
    std::uint8_t lph, lpl, cpb;
  };
  // An even number of set bits in a parity group gives 0, stored as 1, so both uniform chunks give
  // 0xFF. A lone bit 0 of byte 0 sets the even-numbered parity of each pair: 0x55 is stored as
  // 0xAA, and 0x54 in the third byte as 0xAB. Bit 7 of byte 255 sets the odd ones, hence 0x55 and
  // 0x57.
  const Case cases[] = {
      {"all 0xFF", {}, 0xFF, 0xFF, 0xFF, 0xFF},
      {"all zero", {}, 0x00, 0xFF, 0xFF, 0xFF},
      {"byte 0 = 0x01", {{0, 0x01}}, 0x00, 0xAA, 0xAA, 0xAB},
      {"byte 255 = 0x80", {{255, 0x80}}, 0x00, 0x55, 0x55, 0x57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> d(256, c.fill);
    for (const auto& [i, v] : c.bytes) d[static_cast<std::size_t>(i)] = v;
    unsigned char lph = 0, lpl = 0, cpb = 0;
    SmartMediaEcc21(d.data(), &lph, &lpl, &cpb);
    EXPECT_EQ(lph, c.lph);
    EXPECT_EQ(lpl, c.lpl);
    EXPECT_EQ(cpb, c.cpb);
  }
}

TEST(SmartMediaEcc, MatchesTheCodeDefinition) {
  std::mt19937 rng(261);
  for (int round = 0; round < 50; ++round) {
    const auto d = ecc_test::RandomBytes(256, rng);
    const auto code = Stored(d.data());
    // ParityFromCode cannot see these two bits because the layout has no entry for them, so they
    // are checked here.
    EXPECT_EQ(code[2] & 0x03, 0x03);
    const auto stored = ParityFromCode(code.data(), StoredLayout(), 8, true);
    const auto ref = HammingReference(d.data(), 8);
    EXPECT_EQ(stored.lp, ref.lp);
    for (int m = 0; m < 6; ++m) EXPECT_EQ(stored.cp[m], ref.cp[m]) << "CP" << m;
  }
}

// Every single data bit and every single stored code bit of a chunk: the decoder names the
// flipped data bit (and the corrected chunk re-encodes to the stored code) or the code bit.
TEST(SmartMediaEcc, DecoderCorrectsEverySingleBitError) {
  std::mt19937 rng(2611);
  const auto d = ecc_test::RandomBytes(256, rng);
  const auto code = Stored(d.data());
  const auto stored = ParityFromCode(code.data(), StoredLayout(), 8, true);
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      auto bad = d;
      bad[byte] ^= static_cast<std::uint8_t>(1 << bit);
      const auto out = HammingCheck(stored, HammingReference(bad.data(), 8));
      ASSERT_EQ(out.result, HammingResult::kCorrected) << byte << "." << bit;
      ASSERT_EQ(out.byte, byte);
      ASSERT_EQ(out.bit, bit);
      // The flip is undone at the place the decoder reported, not at the loop's own, which ties
      // its answer to the real encoder.
      bad[out.byte] ^= static_cast<std::uint8_t>(1 << out.bit);
      ASSERT_EQ(Stored(bad.data()), code);
    }
  }
  // The data stays intact here, so recomputed and stored parities differ in just one place. A
  // flipped data bit upsets one parity of each pair instead, 11 in all, and that tells the two
  // cases apart.
  for (const HammingBit& hb : StoredLayout()) {
    auto bad_code = code;
    bad_code[static_cast<std::size_t>(hb.byte)] ^= static_cast<std::uint8_t>(1 << hb.bit);
    const auto out = HammingCheck(ParityFromCode(bad_code.data(), StoredLayout(), 8, true), HammingReference(d.data(), 8));
    EXPECT_EQ(out.result, HammingResult::kCodeError);
    EXPECT_EQ(out.parity, hb.parity);
  }
  // Two data bits: detected, not corrected.
  auto two = d;
  // Bytes 3 (0000 0011) and 200 (1100 1000) agree in address bits 2, 4 and 5, so in those pairs
  // both flips hit the same parity and cancel. A single data bit would leave no pair without a
  // difference.
  two[3] ^= 0x01;
  two[200] ^= 0x10;
  EXPECT_EQ(HammingCheck(stored, HammingReference(two.data(), 8)).result, HammingResult::kUncorrectable);
}

// ---------------------------------------------------------------------------------------------
// The scheme

struct Built {
  bench::Window window;
  bench::PageData page;
};

// Partitions go in before the scheme is built, bad blocks arrive with the power-up. The default
// layout leaves 10 spare blocks in the first partition and 24 in the second. A failed ASSERT
// returns from this helper only; the calling test runs on.
void Build(SchemeBench& b, const bench::SocketBadBlocks& bad, const std::vector<Part>& parts = {{0, 99, 90},
                                                                                                {100, 1023, 900}}) {
  SetPartitions(b, parts);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
}

std::vector<std::uint8_t> PageBytes(const unsigned char* p) { return {p, p + 2112}; }

TEST(SkipEccBl, PageZeroPerSocket) {
  SchemeBench b;
  Build(b, {{{}, {3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {}}});
  // DUT 3 ran out of room in partition 1 (20 bad blocks in 10 spare): still mapped.
  bench::Window w = b.MakeWindow(0, 2);
  const auto page = b.Page(0, 0, w.info);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const std::uint8_t* image = w.bytes.data();
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d + 1));
    ASSERT_NE(page->data[d], nullptr);
    ASSERT_NE(page->data[d], image);
    const auto got = PageBytes(page->data[d]);
    // The list has to be written before the codes are computed: bytes 8 to 39 belong to chunk 0
    // and count in its code. The fourth spare byte of each chunk keeps the 0xFF fill.
    std::vector<std::uint8_t> want(image, image + 2048);
    want.resize(2112, 0xFF);
    for (std::uint32_t i = 0; i < 32; ++i) {
      // Logical block i + 1 on the socket's own device.
      std::uint32_t phys = i + 1;
      // DUT 2 is one block further from logical block 3 on, so its entry 2 is 4. DUT 3 has blocks
      // 1 to 20 bad, so its entries run from 21 to 52.
      if (d == 1 && phys >= 3) ++phys;
      if (d == 2) phys += 20;
      want[8 + i] = static_cast<std::uint8_t>(phys);
    }
    for (int j = 0; j < 8; ++j) {
      const auto code = Stored(want.data() + 256 * j);
      for (int k = 0; k < 3; ++k) want[kSpare + 4 * j + k] = code[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(got, want);
  }
  // DUT 2 reads 1, 2, 4, 5, ..., 33.
  const unsigned char* dut2 = page->data[1];
  EXPECT_EQ(dut2[8], 1);
  EXPECT_EQ(dut2[9], 2);
  EXPECT_EQ(dut2[10], 4);
  EXPECT_EQ(dut2[39], 33);
  // Chunk 0 holds the lists: its code differs between DUT 1 and DUT 2, the other chunks' not.
  EXPECT_NE(std::vector<std::uint8_t>(page->data[0] + kSpare, page->data[0] + kSpare + 3),
            std::vector<std::uint8_t>(dut2 + kSpare, dut2 + kSpare + 3));
  for (int j = 1; j < 8; ++j)
    EXPECT_TRUE(std::equal(page->data[0] + kSpare + 4 * j, page->data[0] + kSpare + 4 * j + 4, dut2 + kSpare + 4 * j));
  // The stored codes decode clean on every chunk.
  for (int j = 0; j < 8; ++j) {
    const auto stored = ParityFromCode(dut2 + kSpare + 4 * j, StoredLayout(), 8, true);
    EXPECT_EQ(HammingCheck(stored, HammingReference(dut2 + 256 * j, 8)).result, HammingResult::kNoError);
  }
}

TEST(SkipEccBl, OtherPagesAreTheImage) {
  SchemeBench b;
  Build(b, {{{3}, {}, {}, {}}});
  bench::Window w = b.MakeWindow(0, 3);
  for (const auto& [block, page] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {0, 63}, {1, 0}, {2, 5}}) {
    SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(page));
    const auto p = b.Page(block, page, w.info);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
    // Addresses are compared, not contents: the page is served from the window without a copy.
    // Block 2, page 5 is page 133 of the window, at byte 280896.
    EXPECT_EQ(p->data[0], w.bytes.data() + (std::size_t{block} * 64 + page) * 2112);
  }
  // The image is never written.
  const auto copy = w.bytes;
  ASSERT_TRUE(b.Page(0, 0, w.info));
  EXPECT_EQ(w.bytes, copy);
}

TEST(SkipEccBl, ListEntries) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::vector<std::uint32_t> bad;  // DUT 1
    std::vector<std::uint8_t> first;  // list entries 0, 1, 2, ...
    std::uint8_t entry32 = 0xFF;      // logical block 33
  };
  std::vector<std::uint32_t> run;
  // With blocks 1 to 256 bad, logical block 1 lands on 257, whose low byte is 1, and logical block
  // 33 on 289, whose low byte is 33.
  for (std::uint32_t blk = 1; blk <= 256; ++blk) run.push_back(blk);
  const Case cases[] = {
      {"logical blocks outside every partition", {{40, 99, 50}}, {}, {0xFF, 0xFF, 0xFF}},
      {"blocks above 255: 257 shows as 1", {{0, 700, 300}}, run, {1, 2, 3}, 33},
      {"the 33rd entry is kept, not placed", {{0, 99, 90}}, {}, {1, 2, 3}, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeGeometry g;
    g.blk_bad_max = 300;
    SchemeBench b(g);
    Build(b, {{c.bad, {}, {}, {}}}, c.parts);
    auto* s = dynamic_cast<BBMgr_Skip_ECC_BL*>(b.Scheme());
    ASSERT_NE(s, nullptr);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(s->m_bl_list_p[0][i], c.first[i]) << i;
    EXPECT_EQ(s->m_bl_list_p[0][32], c.entry32);
    bench::Window w = b.MakeWindow(0, 1);
    const auto page = b.Page(0, 0, w.info);
    ASSERT_TRUE(page);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(page->data[0][8 + i], c.first[i]) << i;
    EXPECT_EQ(page->data[0][40], w.bytes[40]);  // entry 32 (logical 33) stays out of the page
  }
}

TEST(SkipEccBl, OtherGeometriesRefused) {
  struct Case {
    const char* name;
    std::uint8_t width;
    std::uint32_t page_size, spare_size;
  };
  // The 16-bit case has 1,024 words, the same 2,048 bytes as an accepted page, so there it is the
  // bus width that is refused.
  const Case cases[] = {
      {"4,096-byte pages", 8, 4096, 128},
      {"512-byte pages", 8, 512, 16},
      {"16-bit bus", 16, 1024, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeGeometry g;
    g.data_width = c.width;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    SchemeBench b(g);
    SetPartitions(b, {{0, 99, 90}});
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_NE(b.ErrorMessage().find("Skip ECC BL"), std::string::npos) << b.ErrorMessage();
  }
}

TEST(SkipEccBl, DestructorGivesEveryBufferBack) {
  SchemeBench b;
  Build(b, {{{}, {}, {}, {}}});
  // This call ends the scheme's life, so the buffer count below must be read after it. The
  // scheme's own line comes first because C++ runs the derived destructor before the base one.
  const std::string lines = qmptest::DestructorLines(b);
  EXPECT_EQ(lines, std::string("BBMgr_Skip_ECC_BL: dtor\n") + qmptest::kBaseDtorLines);
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u) << b.Host().LeakReport();
}

}  // namespace
