// What each relocation scheme adds: the table page's ECC bytes (over the finished page), the
// on-chip ECC answers, the erased pages, the block-4015 check and the boot-ROM directions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/ecc/Monahans_BCH.h"
#include "monahans_util.h"

namespace monahans_test {
namespace {

constexpr const char* kSpareArea = "Spare area";
constexpr std::uint32_t kMain = 2048;
using SectorFn = std::function<void(const unsigned char*, unsigned char*)>;

// Builds `id` with R = 16 and `keys`, powers up with bad blocks 5, 700, 1023 on DUT 1 and hands
// out the table pages.
void TableWith(bench::SchemeBench& b, long id, const std::vector<std::pair<const char*, std::uint32_t>>& keys,
               TablePages& t) {
  b.Set(id == 225 ? kRbaRsv : kMonRsv, 16);
  for (const auto& [k, v] : keys) b.Set(k, v);
  ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{5, 700, 1023}, {}, {}, {}}}));
  ASSERT_TRUE(TablePagesGet(b, t)) << b.ErrorMessage();
}

// Spare bytes [from, to) of every socket's page are the image's.
void ExpectImageSpare(const TablePages& t, std::uint32_t from, std::uint32_t to) {
  for (int s = 0; s < 4; ++s)
    for (std::uint32_t k = from; k < to; ++k) ASSERT_EQ(t.page[s][kMain + k], t.Image()[kMain + k]) << s << " " << k;
}

// The 6-byte code of each sector of each socket's finished page at spare 40 + 6j.
void ExpectSectorCodes(const TablePages& t, const SectorFn& code, bool exchange) {
  for (int s = 0; s < 4; ++s) {
    for (std::uint32_t j = 0; j < 4; ++j) {
      unsigned char ecc[6];
      code(t.page[s].data() + 512 * j, ecc);
      for (unsigned i = 0; i < 6; ++i)
        ASSERT_EQ(t.page[s][kMain + 40 + 6 * j + i], ecc[exchange ? (i ^ 1u) : i]) << s << " " << j << " " << i;
    }
  }
  ExpectImageSpare(t, 0, 40);
}

// The boot-ROM code over `input` reversed into spare 32 to 61 (pairs exchanged with `exchange`).
void ExpectBootRomCode(const Bytes& page, const Bytes& input, bool exchange) {
  unsigned char p[30];
  CalBootRomEcc(input.data(), p);
  for (unsigned m = 0; m < 30; ++m) ASSERT_EQ(page[kMain + 32 + m], p[29 - (exchange ? (m ^ 1u) : m)]) << m;
}

Bytes Swapped(const Bytes& page) {
  Bytes out(page.size());
  for (std::size_t i = 0; i + 1 < page.size(); i += 2) {
    out[i] = page[i + 1];
    out[i + 1] = page[i];
  }
  return out;
}

// ---- the library's 6-byte code: 108, 286, and 233 below its on-chip blocks ----

struct SixByteCase {
  long id;
  std::vector<std::pair<const char*, std::uint32_t>> keys;
};

class SixByteCode : public ::testing::TestWithParam<SixByteCase> {};

TEST_P(SixByteCode, LibraryCodeOverTheFinishedPage) {
  for (const bool bus16 : {false, true}) {
    bench::SchemeBench b(bus16 ? Bus16() : bench::SchemeGeometry{});
    auto keys = GetParam().keys;
    keys.emplace_back(kSpareArea, 4);
    TablePages t;
    TableWith(b, GetParam().id, keys, t);
    const unsigned char width = bus16 ? 2 : 1;
    ExpectSectorCodes(
        t, [&](const unsigned char* d, unsigned char* e) { ECC_Monahans_6BYTE(d, e, width); }, bus16);
  }
  // Without "Spare area" the spare stays the image's.
  bench::SchemeBench b;
  TablePages t;
  TableWith(b, GetParam().id, GetParam().keys, t);
  ExpectImageSpare(t, 0, 64);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SixByteCode,
                         ::testing::Values(SixByteCase{108, {}}, SixByteCase{286, {}}, SixByteCase{233, {}},
                                           SixByteCase{233, {{"OMAP ECC Block Cnt", 3}}}));

// ---- 201: AtmelECC codes ----

TEST(MonahansAtmelEcc, CodesAndByteSwapKey) {
  const SectorFn atmel = [](const unsigned char* d, unsigned char* e) { ECC_Monahans_2_3BByte(d, e); };
  struct Case {
    bool bus16;
    std::uint32_t swap;  // 0xFFFFFFFF: unset
    bool exchange;
  };
  for (const Case& c : {Case{false, 0xFFFFFFFF, false}, Case{false, 1, false}, Case{true, 0xFFFFFFFF, true},
                        Case{true, 0, true}, Case{true, 1, false}}) {
    bench::SchemeBench b(c.bus16 ? Bus16() : bench::SchemeGeometry{});
    std::vector<std::pair<const char*, std::uint32_t>> keys = {{kSpareArea, 4}};
    if (c.swap != 0xFFFFFFFF) keys.emplace_back("ECC Byte Swap Enable", c.swap);
    TablePages t;
    TableWith(b, 201, keys, t);
    ExpectSectorCodes(t, atmel, c.exchange);
  }
}

// ---- 230 and 233: on-chip ECC ----

void ExpectOnChipBytesErased(const TablePages& t) {
  for (int s = 0; s < 4; ++s) {
    for (std::uint32_t k = 0; k < 64; ++k) {
      const bool ecc = k % 16 >= 8;
      ASSERT_EQ(t.page[s][kMain + k], ecc ? 0xFF : t.Image()[kMain + k]) << s << " " << k;
    }
  }
}

TEST(MonahansInternalEcc, OnChipBytesErasedAndExpectedEverywhere) {
  for (const bool bus16 : {false, true}) {
    bench::SchemeBench b(bus16 ? Bus16() : bench::SchemeGeometry{});
    TablePages t;
    TableWith(b, 230, {{kSpareArea, 4}}, t);
    ExpectOnChipBytesErased(t);
    for (int blk : {0, 1, 500, 1007}) EXPECT_EQ(b.Scheme()->QueryExpOnChipECCState(blk), 15) << blk;
  }
}

TEST(MonahansInternalEccV2, OmapBlockCount) {
  {
    bench::SchemeBench b;
    TablePages t;
    TableWith(b, 233, {{kSpareArea, 4}, {"OMAP ECC Block Cnt", 0}}, t);
    ExpectOnChipBytesErased(t);
    EXPECT_EQ(b.Scheme()->QueryExpOnChipECCState(0), 15);
  }
  struct Case {
    std::uint32_t count;  // 0xFFFFFFFF: unset (1)
    int block;
    int expected;
  };
  for (const Case& c : {Case{0xFFFFFFFF, 0, 0}, Case{0xFFFFFFFF, 1, 15}, Case{3, 2, 0}, Case{3, 3, 15},
                        Case{0, 0, 15}, Case{0xFFFFFFF0, 5, 15}}) {
    bench::SchemeBench b;
    b.Set(kMonRsv, 16);
    if (c.count != 0xFFFFFFFF) b.Set("OMAP ECC Block Cnt", c.count);
    ASSERT_TRUE(b.Build(233)) << b.ErrorMessage();
    EXPECT_EQ(b.Scheme()->QueryExpOnChipECCState(c.block), c.expected) << c.count << " " << c.block;
  }
}

// ---- 248 and 225: the boot ROM's BCH code ----

TEST(MonahansBchEcc, ReversedCodeInSpare32To61) {
  {
    bench::SchemeBench b;
    TablePages t;
    TableWith(b, 248, {{kSpareArea, 4}}, t);
    for (int s = 0; s < 4; ++s) ExpectBootRomCode(t.page[s], t.page[s], false);
    ExpectImageSpare(t, 0, 32);
    ExpectImageSpare(t, 62, 64);
  }
  {
    // 16 bits: over a pair-exchanged copy, stored reversed and pair-exchanged; the copy goes back.
    bench::SchemeBench b(Bus16());
    TablePages t;
    TableWith(b, 248, {{kSpareArea, 4}}, t);
    for (int s = 0; s < 4; ++s) ExpectBootRomCode(t.page[s], Swapped(t.page[s]), true);
    const std::size_t held = b.Host().OutstandingBufs();
    bench::Window w = b.MakeWindow(0, 1);
    ASSERT_TRUE(b.Page(0, 63, w.info));
    EXPECT_EQ(b.Host().OutstandingBufs(), held);
    // No host memory for the copy.
    b.Host().RefuseAllocs();
    EXPECT_FALSE(b.Page(0, 63, w.info));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "No Enough memory allocated\n");
  }
  {
    bench::SchemeBench b;
    TablePages t;
    TableWith(b, 248, {}, t);
    ExpectImageSpare(t, 0, 64);
  }
}

TEST(BootRom, CodeAlwaysOverThePageAsItStands) {
  for (const bool bus16 : {false, true}) {
    bench::SchemeBench b(bus16 ? Bus16() : bench::SchemeGeometry{});
    TablePages t;
    TableWith(b, 225, {}, t);
    for (int s = 0; s < 4; ++s) ExpectBootRomCode(t.page[s], t.page[s], bus16);
    ExpectImageSpare(t, 0, 32);
    ExpectImageSpare(t, 62, 64);
  }
}

TEST(BootRom, DirectionsAndTableBytes) {
  const Bytes up = Table16({0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xF0, 0x03, 0xBC, 0x02, 0xF2, 0x03, 0xF1, 0x03,
                            0xFF, 0xFF});
  const Bytes down = Table16({0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFF, 0x03, 0xBC, 0x02, 0xFE, 0x03, 0xF1, 0x03,
                              0xFF, 0xFF});
  struct Case {
    std::uint32_t direction;  // 0xFFFFFFFF: unset
    bool counting_up;
  };
  for (const Case& c : {Case{0xFFFFFFFF, false}, Case{1, false}, Case{0, true}, Case{2, true}}) {
    bench::SchemeBench b;
    b.Set(kRbaRsv, 16);
    if (c.direction != 0xFFFFFFFF) b.Set(kDirection, c.direction);
    ASSERT_TRUE(b.Build(225)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{5, 700, 1009}, {}, {}, {}}}));
    TablePages t;
    ASSERT_TRUE(TablePagesGet(b, t)) << b.ErrorMessage();
    EXPECT_EQ(Head(t.page[0], 68), c.counting_up ? up : down) << c.direction;
    EXPECT_EQ(b.Translate(5)->at(0), c.counting_up ? 1008u : 1023u);
    EXPECT_EQ(b.Translate(700)->at(0), c.counting_up ? 1010u : 1022u);
  }
}

// ---- pages whose main area the table page's ECC can't cover ----

TEST(MonahansEccLayout, MainAreaBeyondTheSpareCodesRefused) {
  bench::SchemeGeometry g;
  g.page_size = 4096;
  struct Case {
    long id;
    bool spare_area;
    std::string message;  // empty: accepted
  };
  const std::string sectors = "Table page ECC of 8 sectors does not fit the spare area";
  const std::string bch = "Table page BCH code needs 2048 main bytes, not 4096";
  for (const Case& c : {Case{108, true, sectors}, Case{201, true, sectors}, Case{230, true, sectors},
                        Case{286, true, sectors}, Case{248, true, bch}, Case{225, false, bch}, Case{108, false, ""},
                        Case{248, false, ""}}) {
    bench::SchemeBench b(g);
    b.Set(c.id == 225 ? kRbaRsv : kMonRsv, 16);
    if (c.spare_area) b.Set(kSpareArea, 4);
    EXPECT_EQ(b.Build(c.id), c.message.empty()) << c.id;
    EXPECT_EQ(b.ErrorMessage(), c.message) << c.id;
  }
}

// ---- pages left erased ----

TEST(MonahansForceFF, PagesBelowTheTablePageStayErased) {
  for (const long id : {108L, 201L, 230L, 233L, 248L, 286L}) {
    bench::SchemeBench b;
    TablePages t;
    TableWith(b, id, {{kForceFF, 1}}, t);
    bench::Window w = b.MakeWindow(0, 1);
    for (std::uint32_t p = 40; p <= 62; ++p) {
      const auto pd = b.Page(0, p, w.info);
      ASSERT_TRUE(pd) << id << " " << p;
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
      for (int s = 0; s < 4; ++s) ASSERT_EQ(pd->data[s], nullptr) << id << " " << p;
    }
    EXPECT_EQ(b.Page(0, 39, w.info)->data[0], w.bytes.data() + 39 * 2112) << id;
    bench::Window w2 = b.MakeWindow(0, 2);
    EXPECT_EQ(b.Page(1, 50, w2.info)->data[0], w2.bytes.data() + (64 + 50) * 2112) << id;
    EXPECT_EQ(t.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  }
  // Only the value 1 leaves them out; the boot-ROM scheme has no such option.
  for (const auto& [id, value] : {std::pair<long, std::uint32_t>{108, 2}, {225, 1}}) {
    bench::SchemeBench b;
    TablePages t;
    TableWith(b, id, {{kForceFF, value}}, t);
    bench::Window w = b.MakeWindow(0, 1);
    EXPECT_EQ(b.Page(0, 50, w.info)->data[0], w.bytes.data() + 50 * 2112) << id;
  }
}

// ---- 286: block 4015 ----

TEST(ReserveBbt, Block4015MustBeGood) {
  bench::SchemeGeometry g;
  g.dev_blocks = 4096;
  g.img_blocks = 4096;
  for (const long id : {286L, 108L}) {
    bench::SchemeBench b(g);
    b.Set(kMonRsv, 16);
    ASSERT_TRUE(b.Build(id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{7}, {4015}, {}, {4014, 4016}}}));
    if (id == 286) {
      int lines = 0;
      for (const auto& l : b.Log()) lines += l == "Block 4015 is bad on Skt3 \n";
      EXPECT_EQ(lines, 1);
      ASSERT_EQ(b.Fails().size(), 1u);
      EXPECT_EQ(b.Fails()[0].mask, 2u);
    } else {
      EXPECT_TRUE(b.Fails().empty());
    }
    // The table is built for every socket all the same.
    EXPECT_EQ(b.Translate(4015), (bench::PhysBlocks{4015, 4095, 4015, 4015}));
    TablePages t;
    ASSERT_TRUE(TablePagesGet(b, t)) << b.ErrorMessage();
    EXPECT_EQ(Head(t.page[1], 8), (Bytes{0x4E, 0x52, 0x01, 0x00, 0xAF, 0x0F, 0xFF, 0x0F}));
  }
}

}  // namespace
}  // namespace monahans_test
