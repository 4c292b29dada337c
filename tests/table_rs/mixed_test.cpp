// Mixed-style multiple-partition scheme on the scheme bench: the BB map sector code against a
// reference and a decoder, the four styles' translation, NO PADDING, the bad-block limits, the
// swap of block 0 in program steps, the BB map page and its read-back through the page store.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>
#include <string>

#include "bbm/table/BBMgr_MixedStyleMPF.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "support/scheme_bench.h"
#include "table_rs/rs10_ref.h"

namespace {

using rs10test::Bytes;
using bench::SocketBadBlocks;

constexpr long kId = 156;
constexpr std::uint32_t kPage = 2112;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct P {
  std::uint32_t start, end, length;
  std::uint32_t attr = kNone;  // kNone: the key is not set
};

struct Mixed {
  explicit Mixed(const std::vector<P>& parts, const bench::SchemeGeometry& g = {}) : b(g) {
    BBMgr_MixedStyleMPF::DisturbAnswerReset();
    for (std::size_t n = 0; n < parts.size(); ++n) {
      const std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
      b.Set(base + "Start", parts[n].start);
      b.Set(base + "End", parts[n].end);
      b.Set(base + "Length", parts[n].length);
      if (parts[n].attr != kNone) b.Set(base + "Attribute", parts[n].attr);
    }
  }
  bool Build() { return b.Build(kId); }
  BBMgr_MixedStyleMPF& m() { return *static_cast<BBMgr_MixedStyleMPF*>(b.Scheme()); }
  std::optional<bench::PageData> PageOf(std::uint32_t block, std::uint32_t page) {
    w = b.MakeWindow(block, 1);
    return b.Page(block, page, w.info);
  }
  Bytes Page(std::uint32_t block, std::uint32_t page, int dut) {
    const auto pd = PageOf(block, page);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    if (!pd) return {};
    const unsigned char* p = pd->data[pd->mode == BadBlockMgr::DATA_MODE_PER_DUT ? dut - 1 : 0];
    return p == nullptr ? Bytes() : Bytes(p, p + kPage);
  }
  bench::SchemeBench b;
  bench::Window w;
};

Bytes Parity(const Bytes& d) {
  Bytes out(10);
  BBMgr_MixedStyleMPF::SectorParity(d.data(), out.data());
  return out;
}

TEST(MixedCode, KnownParities) {
  Bytes table(512, 0xFF);
  table[0] = 0xFC, table[1] = 0xF3, table[255] = 0xCF;
  const struct {
    const char* what;
    Bytes data, parity;
  } cases[] = {
      {"512 x 00", Bytes(512, 0x00), Bytes(10, 0x00)},
      {"512 x FF", Bytes(512, 0xFF), {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}},
      {"blocks 0, 5, 1022 bad", table, {0x6D, 0x57, 0x5B, 0xE1, 0xEE, 0xC0, 0x1C, 0xA6, 0x92, 0xF4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rs10test::PlainParity(c.data), c.parity);
    EXPECT_EQ(Parity(c.data), c.parity);
  }
  std::mt19937 rng(156);
  const Bytes d = ecc_test::RandomBytes(512, rng);
  EXPECT_EQ(Parity(d), rs10test::PlainParity(d));
}

TEST(MixedCode, GeneratorAndField) {
  Mixed t({{0, 9, 8}});
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  const BBMgr_MixedStyleMPF& m = t.m();
  EXPECT_EQ(m.m_rs_n, 520);
  EXPECT_EQ(m.m_rs_k, 512);
  EXPECT_EQ(m.m_rs_t, 4);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(m.m_rs_gen[k], rs10test::Field().Pow(rs10test::GenExps()[k])) << k;
  EXPECT_EQ(m.m_rs_gen[8], 1u);
  EXPECT_EQ(m.m_gf.m_field_poly, 0x409u);
  EXPECT_EQ(m.m_gf.m_field_size, 1024u);
  EXPECT_EQ(m.m_gf.AlphaFromIndex(1023), 1u);
  EXPECT_EQ(m.m_gf.AlphaFromIndex(10), 0x9u);
  EXPECT_EQ(m.m_gf.Multiply(0x200, 2), 0x9u);
  EXPECT_EQ(BinaryGaloisField::Order(0x200), 9u);
  EXPECT_EQ(BinaryGaloisField::Order(1), 0u);
  // One field in the module: the scheme's field is the library's.
  EXPECT_EQ(&m.m_gf.Code(), &ReedSolomonCodeGet(10, RS_POLY_GF10));
  std::cout << "BBMgr_MixedStyleMPF " << sizeof(BBMgr_MixedStyleMPF) << " bytes, its field member "
            << sizeof(BinaryGaloisField) << " bytes\n";
}

TEST(MixedCode, UpToFourSymbolErrorsAreCorrected) {
  std::mt19937 rng(1560);
  for (int errors = 0; errors <= 4; ++errors) {
    for (int round = 0; round < 3; ++round) {
      const Bytes msg = ecc_test::RandomBytes(512, rng);
      const Bytes parity = Parity(msg);
      std::vector<std::uint32_t> word(msg.begin(), msg.end());
      std::vector<std::uint32_t> rem(8, 0);
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 10; ++i) rem[j] |= ((parity[(10 * j + i) / 8] >> ((10 * j + i) % 8)) & 1u) << i;
      for (int j = 7; j >= 0; --j) word.push_back(rem[j]);
      const auto sent = word;
      std::set<std::size_t> at;
      while (static_cast<int>(at.size()) < errors) at.insert(rng() % word.size());
      for (std::size_t p : at) word[p] ^= 1 + rng() % 1023;
      ASSERT_EQ(ecc_test::RsDecode(rs10test::Field(), word, 8), errors);
      ASSERT_EQ(word, sent);
    }
  }
}

TEST(MixedTranslate, StylesAndNoPadding) {
  // Style 1 [10, 19] Length 8, style 2 [100, 109] Length 2, style 0 [200, 209] Length 5.
  Mixed t({{10, 19, 8, 0x01}, {100, 109, 2, 0x02}, {200, 209, 5, 0x00}});
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  t.b.Host().SetCurrentOp(6);
  ASSERT_TRUE(t.b.PowerUp({{{12, 109, 202}, {}, {}, {}}})) << t.b.ErrorMessage();
  const std::pair<std::uint32_t, std::uint32_t> dut1[] = {{10, 10}, {11, 11}, {12, 13}, {17, 18},
                                                          {108, 107}, {109, 108}, {202, 202}};
  for (const auto& [l, phys] : dut1) {
    const auto p = t.b.Translate(l);
    ASSERT_TRUE(p) << l;
    EXPECT_EQ((*p)[0], phys) << l;
    EXPECT_EQ((*p)[1], l) << l;
  }
  for (std::uint32_t l : {0u, 9u, 18u, 107u, 205u}) {
    EXPECT_FALSE(t.b.Translate(l)) << l;
    EXPECT_EQ(t.b.ErrorCode(), 40u);
  }
  // Style 0: the bad block gets no data on DUT 1 only.
  const auto pd = t.PageOf(202, 0);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(pd->data[0], nullptr);
  EXPECT_EQ(pd->data[1], t.w.bytes.data());
  EXPECT_TRUE(t.b.Answers().disturb_blank_check);
  // A page of a block in no partition.
  EXPECT_FALSE(t.PageOf(50, 0));
  EXPECT_EQ(t.b.ErrorCode(), 40u);
}

TEST(MixedTranslate, NoPaddingAndDefaults) {
  {
    // NO PADDING on [0, 9] Length 4: partition 2's data start 6 blocks down in the image. The
    // lookup also asks the image block to lie in the partition's device range: image blocks
    // 12 to 15 of partition 2 [12, 29] are found, 6 to 11 are not.
    Mixed np({{0, 9, 4, 0x81}, {12, 29, 10, 0xFFFF01FF}});
    ASSERT_TRUE(np.Build()) << np.b.ErrorMessage();
    EXPECT_EQ(np.m().m_datafile_start[1], 6u);
    EXPECT_EQ(np.m().m_part_style[1], 1u) << "a low byte of FF leaves the default style";
    EXPECT_EQ(np.m().m_part_max_bb[1], 8u) << "an upper half of FFFF leaves the default limit";
    EXPECT_TRUE(np.b.Logged("Partition#0: start = 0x0, end = 0x9, length = 0x4, (datafile start = #0) NO PADDING "
                            "style = 0x1, maxBB = #0 [IN BLOCK]\n"));
    EXPECT_TRUE(np.b.Logged("Partition#1: start = 0xC, end = 0x1D, length = 0xA, (datafile start = #6) "
                            "style = 0x1, maxBB = #8 [IN BLOCK]\n"));
    EXPECT_FALSE(np.b.Answers().disturb_blank_check);
    np.b.Host().SetCurrentOp(6);
    ASSERT_TRUE(np.b.PowerUp({{{19}, {}, {}, {}}}));
    EXPECT_EQ((*np.b.Translate(12))[0], 18u);
    EXPECT_EQ((*np.b.Translate(13))[0], 20u);
    EXPECT_EQ((*np.b.Translate(15))[1], 21u);
    EXPECT_FALSE(np.b.Translate(11));
    EXPECT_EQ(np.b.ErrorCode(), 40u);
    for (std::uint32_t b : {4u, 9u, 10u, 11u, 16u}) EXPECT_EQ(np.b.Host().BlockSelectGet(1, b), 0) << b;
    EXPECT_NE(np.b.Host().BlockSelectGet(1, 12), 0);
  }
  {
    // Attribute FF / FFFF: style 1 and the limit Size - Length, as an unset Attribute.
    Mixed ff({{0, 9, 4, 0xFFFFFFFF}, {10, 19, 4}});
    ff.b.Set("QMP Partition 1 Attribute", 0xFFFFFFFF);
    ASSERT_TRUE(ff.Build());
    for (int n = 0; n < 2; ++n) {
      EXPECT_EQ(ff.m().m_part_style[n], 1u);
      EXPECT_EQ(ff.m().m_part_max_bb[n], 6u);
    }
  }
  {
    // Default limits of styles 0 and 3.
    Mixed d({{0, 9, 4, 0xFFFF0000}, {10, 19, 4, 0xFFFF0003}, {20, 20, 1, 0xFFFF0003}});
    ASSERT_TRUE(d.Build());
    EXPECT_EQ(d.m().m_part_max_bb[0], 9u);
    EXPECT_EQ(d.m().m_part_max_bb[1], 8u);
    EXPECT_EQ(d.m().m_part_max_bb[2], 0u);
  }
}

TEST(MixedPowerUp, TooManyBadBlocksFailTheSocketWithItsIndex) {
  Mixed t({{0, 9, 8, 0x00030001}, {10, 19, 8}});
  ASSERT_TRUE(t.Build());
  t.b.ClearLog();
  ASSERT_TRUE(t.b.PowerUp({{{}, {}, {3, 4, 5, 6, 12, 13}, {1, 2, 3}}})) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("There are too many bad blocks(4) in partition#0 on DUT2, only #3 BB allowed\n"));
  EXPECT_FALSE(t.b.Logged("There are too many bad blocks(3) in partition#0 on DUT3, only #3 BB allowed\n"));
  ASSERT_EQ(t.b.Fails().size(), 1u);
  EXPECT_EQ(t.b.Fails()[0], (host::FailRecord{AlgorithmTypes::BADBLOCK_READ, 0x4, 0, 1}));
}

// Partition 1 style 1 [0, 9], partition 2 style 3 [1020, 1023]: the BB map block is 1023.
const std::vector<P> kMapParts = {{0, 9, 8, 0xFFFF0001}, {1020, 1023, 4, 0xFFFF0003}};

TEST(MixedSwap, BlockZeroAndTheBBMapBlockTradeOnlyInProgramSteps) {
  Mixed t(kMapParts);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  EXPECT_EQ(t.m().m_bbmap_block, 1023);
  EXPECT_EQ(t.b.Answers().bb_style, 2);
  t.b.SetPatternImage();
  ASSERT_TRUE(t.b.PowerUp({{{3}, {}, {}, {}}}));
  for (std::uint32_t step : {3u, 10u, 6u, 5u}) {
    SCOPED_TRACE(step);
    t.b.Host().SetCurrentOp(step);
    const bool swap = step == 3 || step == 10;
    EXPECT_EQ((*t.b.Translate(0))[0], swap ? 1023u : 0u);
    EXPECT_EQ((*t.b.Translate(1023))[0], swap ? 0u : 1023u);
    EXPECT_EQ((*t.b.Translate(3))[0], 4u);
    // Page 1 of block 0 carries block 1023's image page in program steps.
    const auto pd = t.PageOf(0, 1);
    ASSERT_TRUE(pd) << t.b.ErrorMessage();
    const std::uint64_t from = (swap ? 1023u * 64 + 1 : 1) * std::uint64_t{kPage};
    for (std::uint32_t k : {0u, 600u, 2111u}) EXPECT_EQ(pd->data[0][k], bench::SchemeBench::ImageByte(from + k)) << k;
  }
}

TEST(MixedMapPage, LayoutAndReadBack) {
  Mixed t(kMapParts);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  t.b.Host().SetCurrentOp(6);
  // DUT 2 has block 0 bad: its page is built, but the socket leaves the job at power-up.
  const SocketBadBlocks bad = {{{}, {0, 5, 1022}, {7, 9}, {1021}}};
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  for (std::uint32_t block : {1021u, 1023u}) {
    SCOPED_TRACE(block);
    const auto pd = t.PageOf(block, 0);
    ASSERT_TRUE(pd);
    ASSERT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    if (block == 1021) {
      EXPECT_EQ(t.m().m_bb_listed[3], 1u);
      EXPECT_EQ(pd->data[3], nullptr) << "style 3: DUT 4's bad block gets no data";
    }
    const Bytes one = t.Page(block, 0, 1), two = t.Page(block, 0, 2);
    const Bytes image(t.w.bytes.begin(), t.w.bytes.begin() + kPage);
    Bytes ref = image;
    for (std::uint32_t i = 0; i < 4; ++i) std::fill(ref.begin() + 528 * i, ref.begin() + 528 * i + 512, 0xFF);
    std::copy_n(block == 1023 ? "Bbt0" : "1tbB", 4, ref.begin() + 514);
    ref[1040] = 0x01;
    Bytes ref2 = ref;
    ref2[0] = 0xFC, ref2[1] = 0xF3, ref2[255] = 0xCF;  // blocks 0, 5 and 1022
    for (Bytes* r : {&ref, &ref2})
      for (std::uint32_t i = 0; i < 4; ++i) {
        const Bytes par = rs10test::PlainParity(Bytes(r->begin() + 528 * i, r->begin() + 528 * i + 512));
        std::copy(par.begin(), par.end(), r->begin() + 528 * i + 518);
      }
    EXPECT_EQ(one, ref);
    EXPECT_EQ(two, ref2);
    EXPECT_EQ(Bytes(one.begin() + 518, one.begin() + 528),
              (Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
    EXPECT_EQ(Bytes(two.begin() + 518, two.begin() + 528),
              (Bytes{0x6D, 0x57, 0x5B, 0xE1, 0xEE, 0xC0, 0x1C, 0xA6, 0x92, 0xF4}));
    for (std::uint32_t i = 1; i < 4; ++i)
      EXPECT_EQ(two[528 * i + 518], 0x3F) << "sector " << i << " holds FF data";
  }
  // Pages above 0 are the image's.
  const auto p1 = t.PageOf(1021, 1);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->data[0], t.w.bytes.data() + kPage);

  // Program the BB map blocks and read them back as the table style does.
  EXPECT_EQ(ActiveDUTMaskGet(), 0xD);
  bench::PageStore store(t.b);
  ASSERT_TRUE(t.b.ProgramBlocks(store, {1020, 1021, 1022, 1023}, 1)) << t.b.ErrorMessage();
  EXPECT_FALSE(store.Has(3, 1021, 0));
  std::vector<std::uint8_t> expect(1024, 0);
  expect[7] = expect[9] = 4, expect[1021] = 8;
  auto map = t.b.TableScan(store.Reader());
  ASSERT_TRUE(map) << t.b.ErrorMessage();
  EXPECT_EQ(*map, expect);

  // An altered parity is ignored on that socket alone; an entry of 01 or 10 counts as bad.
  store.Poke(2, 1020, 0, 520, 0x00);
  Bytes page = store.Get(3, 1022, 0);
  page[0] = 0x7F;  // block 3: 01
  page[2] = 0xFB;  // block 9: 10
  const Bytes par = rs10test::PlainParity(Bytes(page.begin(), page.begin() + 512));
  std::copy(par.begin(), par.end(), page.begin() + 518);
  store.Put(3, 1022, 0, page.data());
  map = t.b.TableScan(store.Reader());
  ASSERT_TRUE(map) << "DUT 3's other copies are still valid";
  expect[3] |= 8, expect[9] |= 8;
  EXPECT_EQ(*map, expect);

  // DUT 3 without any valid copy: no information.
  for (std::uint32_t b = 1021; b <= 1023; ++b) store.Poke(2, b, 0, 514, 'X');
  EXPECT_FALSE(t.b.TableScan(store.Reader()));
}

TEST(MixedInit, RefusedLayouts) {
  bench::SchemeGeometry g;
  g.dev_blocks = 4096;
  g.img_blocks = 16;
  g.pages_per_blk = 2;
  {
    Mixed big({{0, 9, 8, 0x03}}, g);
    EXPECT_FALSE(big.Build());
    EXPECT_EQ(big.b.ErrorCode(), 553u);
    EXPECT_EQ(big.b.ErrorMessage(),
              "BB map partition 0 on a device of 4096 blocks: BB map pages describe at most 2048 blocks.");
  }
  Mixed end({{0, 1024, 8}});
  EXPECT_FALSE(end.Build());
  EXPECT_EQ(end.b.ErrorMessage(), "Partition End Address exceeds device size.");
}

}  // namespace
