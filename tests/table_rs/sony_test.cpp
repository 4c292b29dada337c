// SONY multiple-partition scheme on the scheme bench: the table page's Reed-Solomon parity
// against a reference and a decoder, the main and mirror pages per socket, the table blocks at
// the top good blocks, the 16-bit swap, the selection, and what Initialize and power-up refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "bbm/table/BBMgr_SONY_MPF_BBT2.h"
#include "frame/AlgorithmTypes.h"
#include "partition/qmp_test_util.h"
#include "support/scheme_bench.h"
#include "table_rs/rs10_ref.h"

namespace {

using rs10test::Bytes;
using bench::SocketBadBlocks;

constexpr long kId = 308;
constexpr std::uint32_t kPage = 2112;
const std::vector<qmptest::Part> kParts = {{0, 99, 90}, {100, 499, 380}, {500, 1019, 500}};

Bytes Parity(const Bytes& d) {
  Bytes out(10);
  BBMgr_SONY_MPF_BBT2::CalculateECC(out.data(), d.data(), static_cast<std::uint32_t>(d.size()));
  return out;
}

// The page worked out from the layout: unit 0 only (at most 2,048 blocks).
Bytes RefPage(const std::vector<std::uint32_t>& bad, bool main, bool x16 = false) {
  Bytes p(kPage, 0xFF);
  for (std::uint32_t b : bad) p[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  const Bytes parity = rs10test::SonyParity(Bytes(p.begin(), p.begin() + 512));
  std::copy(parity.begin(), parity.end(), p.begin() + 512);
  const Bytes record = main ? Bytes{0x01, 'B', 'b', 't', '0', 0xFF, 0xFF, 0xFF} : Bytes{0x01, '1', 't', 'b', 'B', 0xFF, 0xFF, 0xFF};
  std::copy(record.begin(), record.end(), p.begin() + 522);
  const Bytes rp = rs10test::SonyParity(record);
  std::copy(rp.begin(), rp.end(), p.begin() + 530);
  if (x16)
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  return p;
}

struct Sony {
  explicit Sony(const bench::SchemeGeometry& g = {}, const std::vector<qmptest::Part>& parts = kParts) : b(g) {
    qmptest::SetPartitions(b, parts);
  }
  bool Build() { return b.Build(kId); }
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

TEST(SonyCode, KnownParitiesAgainstTheReference) {
  struct Case {
    const char* what;
    Bytes data;
    Bytes parity;
  };
  const Case cases[] = {
      {"512 x FF", Bytes(512, 0xFF), Bytes(10, 0xFF)},
      {"512 x 00", Bytes(512, 0x00), {0xAD, 0x8B, 0x78, 0xDA, 0x89, 0x58, 0xAB, 0x62, 0x27, 0x30}},
      {"main record", {0x01, 'B', 'b', 't', '0', 0xFF, 0xFF, 0xFF},
       {0x75, 0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93}},
      {"mirror record", {0x01, '1', 't', 'b', 'B', 0xFF, 0xFF, 0xFF},
       {0x1A, 0xBA, 0x08, 0x2F, 0xE9, 0x8E, 0x15, 0x84, 0x5E, 0xBD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rs10test::SonyParity(c.data), c.parity);
    EXPECT_EQ(Parity(c.data), c.parity);
  }
  std::mt19937 rng(308);
  for (std::size_t n : {1u, 8u, 100u, 512u}) {
    const Bytes d = ecc_test::RandomBytes(n, rng);
    EXPECT_EQ(Parity(d), rs10test::SonyParity(d)) << n;
  }
}

TEST(SonyCode, UpToFourSymbolErrorsAreCorrected) {
  std::mt19937 rng(3080);
  const auto& f = rs10test::Field();
  for (int errors = 0; errors <= 4; ++errors) {
    for (int round = 0; round < 3; ++round) {
      const Bytes msg = ecc_test::RandomBytes(512, rng);
      const Bytes parity = Parity(msg);
      // The codeword: inverted data symbols, then r7 .. r0 unpacked and inverted back.
      std::vector<std::uint32_t> word;
      for (std::uint8_t b : msg) word.push_back(static_cast<std::uint8_t>(~b));
      for (int j = 0; j < 8; ++j) {
        std::uint32_t s = 0;
        for (int i = 0; i < 10; ++i) s |= ((parity[(10 * j + i) / 8] >> ((10 * j + i) % 8)) & 1u) << i;
        word.push_back(s ^ 0x3FF);
      }
      const auto sent = word;
      std::set<std::size_t> at;
      while (static_cast<int>(at.size()) < errors) at.insert(rng() % word.size());
      for (std::size_t p : at) word[p] ^= 1 + rng() % 1023;
      ASSERT_EQ(ecc_test::RsDecode(f, word, 8), errors);
      ASSERT_EQ(word, sent);
    }
  }
}

TEST(SonyPages, MainAndMirrorPerSocket) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;
    std::uint32_t main, mirror;
  };
  const Case cases[] = {
      {"no bad block", {}, 1023, 1022},
      {"blocks 0 and 1", {0, 1}, 1023, 1022},
      {"block 5 and 600", {5, 600}, 1023, 1022},
      {"1023 bad", {1023}, 1022, 1021},
      {"1022 bad alone", {1022}, 1023, 1021},
      {"1021 and 1023", {1021, 1023}, 1022, 1020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sony t;
    ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
    SocketBadBlocks bad{};
    bad[1] = c.bad;
    ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
    const Bytes main = t.Page(1023, 0, 2), mirror = t.Page(1022, 0, 2);
    EXPECT_EQ(main, RefPage(c.bad, true));
    EXPECT_EQ(mirror, RefPage(c.bad, false));
    // The copies differ only in the signature and its parity.
    for (std::size_t k = 0; k < kPage; ++k)
      if ((k < 523 || k > 526) && (k < 530 || k > 539)) {
        ASSERT_EQ(main[k], mirror[k]) << k;
      }
    EXPECT_EQ(t.Page(1023, 0, 1), RefPage({}, true)) << "DUT 1 has no bad block";
    const auto phys = t.b.Translate(1023);
    ASSERT_TRUE(phys);
    EXPECT_EQ((*phys)[1], c.main);
    EXPECT_EQ((*phys)[0], 1023u);
    EXPECT_EQ((*t.b.Translate(1022))[1], c.mirror);
  }
}

TEST(SonyPages, KnownBytes) {
  // No bad block FF x 10; blocks 0 and 1 F0 with a fresh parity.
  Sony t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{}, {0, 1}, {}, {}}}));
  const Bytes none = t.Page(1023, 0, 1);
  EXPECT_EQ(Bytes(none.begin() + 512, none.begin() + 522), Bytes(10, 0xFF));
  const Bytes p = t.Page(1023, 0, 2);
  EXPECT_EQ(p[0], 0xF0);
  Bytes table(512, 0xFF);
  table[0] = 0xF0;
  EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 522), rs10test::SonyParity(table));
  EXPECT_NE(Bytes(p.begin() + 512, p.begin() + 522), Bytes(10, 0xFF));
}

TEST(SonyPages, OtherPagesOfTheTableBlocksGetNoDataAndOtherBlocksTheImage) {
  Sony t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{}, {7}, {}, {}}}));
  for (std::uint32_t block : {1022u, 1023u}) {
    const auto pd = t.PageOf(block, 1);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (unsigned char* d : pd->data) EXPECT_EQ(d, nullptr) << block;
  }
  const auto other = t.PageOf(10, 3);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(other->data[0], t.w.bytes.data() + 3 * kPage);
}

TEST(SonyPages, SixteenBitBusSwapsTheFinishedPage) {
  bench::SchemeGeometry g;
  g.data_width = 16;
  g.page_size = 1024;
  g.spare_size = 32;
  Sony t(g);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({{{}, {0, 1, 9}, {}, {}}})) << t.b.ErrorMessage();
  EXPECT_EQ(t.Page(1023, 0, 2), RefPage({0, 1, 9}, true, true));
  EXPECT_EQ(t.Page(1022, 0, 1), RefPage({}, false, true));
  EXPECT_EQ(t.Page(1023, 0, 2)[1], 0xF0) << "byte 0 moves to offset 1";
}

TEST(SonyPages, LargerDevicesUseMoreUnits) {
  // 5,000 blocks: units 0 to 2, the last one partial, each with its parity.
  bench::SchemeGeometry g;
  g.dev_blocks = 5000;
  g.img_blocks = 5000;
  g.pages_per_blk = 2;
  {
  Sony t(g, {{0, 9, 8}});
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({{{}, {2049, 4100}, {}, {}}})) << t.b.ErrorMessage();
  const Bytes p = t.Page(4999, 0, 2);
  Bytes unit(512, 0xFF);
  EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 522), Bytes(10, 0xFF));
  unit[0] = 0xF3;
  EXPECT_EQ(p[540], 0xF3);
  EXPECT_EQ(Bytes(p.begin() + 1052, p.begin() + 1062), rs10test::SonyParity(unit));
  unit[0] = 0xFF, unit[1] = 0xFC;  // block 4100: unit 2 byte 1
  EXPECT_EQ(p[1081], 0xFC);
  EXPECT_EQ(Bytes(p.begin() + 1592, p.begin() + 1602), rs10test::SonyParity(unit));
  }

  // A bad block of 6,144 or more has no place.
  g.dev_blocks = 6200;
  g.img_blocks = 16;
  Sony big(g, {{0, 9, 8}});
  ASSERT_TRUE(big.Build()) << big.b.ErrorMessage();
  EXPECT_FALSE(big.b.PowerUp({{{}, {}, {6144}, {}}}));
  EXPECT_EQ(big.b.ErrorCode(), 553u);
  EXPECT_EQ(big.b.ErrorMessage(),
            "Can't find the location of Bad Block Marking in Bad Block Table. It would be exceeded the range.");
}

TEST(SonyMapping, SkipsPerPartitionAndFailsShortSockets) {
  Sony t;
  ASSERT_TRUE(t.Build());
  t.b.ClearLog();
  // DUT 2: 10 bad blocks in partition 1 (room 10); DUT 3: 11 (short).
  SocketBadBlocks bad{};
  for (std::uint32_t b = 20; b < 30; ++b) bad[1].push_back(b);
  for (std::uint32_t b = 20; b < 31; ++b) bad[2].push_back(b);
  bad[3] = {150, 151};
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("Not enough blocks in partition 0 on SKT 2 \n"));
  ASSERT_EQ(t.b.Fails().size(), 1u);
  EXPECT_EQ(t.b.Fails()[0], (host::FailRecord{AlgorithmTypes::READ, 0x4, 0, 1}));
  for (int dut = 1; dut <= 4; ++dut)
    for (const auto& [logical, phys] : qmptest::DataPlacement(kParts, bad[dut - 1]))
      if (phys < 1022) {
        ASSERT_EQ((*t.b.Translate(logical))[dut - 1], phys) << dut << " " << logical;
      }
}

TEST(SonyMapping, DataPushedOntoATableBlockFailTheSocket) {
  // Partition 1 [1000, 1023] with 20 data blocks: three bad blocks push them onto the mirror.
  Sony c({}, {{1000, 1023, 20}});
  ASSERT_TRUE(c.Build()) << c.b.ErrorMessage();
  c.b.ClearLog();
  ASSERT_TRUE(c.b.PowerUp({{{}, {1005, 1006, 1007}, {1005, 1006}, {}}})) << c.b.ErrorMessage();
  EXPECT_TRUE(c.b.Logged("Partition 0 data reach the BB table block 1022 on SKT 3 \n"));
  ASSERT_EQ(c.b.Fails().size(), 1u);
  EXPECT_EQ(c.b.Fails()[0], (host::FailRecord{AlgorithmTypes::READ, 0x2, 0, 1}));
}

TEST(SonyInit, SelectionAndRefusedLayouts) {
  // Partition 1 unused, partitions 2 and 4 used: every block outside their data is deselected.
  const std::vector<qmptest::Part> parts = {{qmptest::kUnused, qmptest::kUnused, qmptest::kUnused},
                                            {10, 19, 5},
                                            {qmptest::kUnused, qmptest::kUnused, qmptest::kUnused},
                                            {40, 59, 12}};
  {
    Sony t({}, parts);
    ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
    for (std::uint32_t b = 0; b < 1024; ++b) {
      const bool data = (b >= 10 && b < 15) || (b >= 40 && b < 52) || b >= 1022;
      ASSERT_EQ(t.b.Host().BlockSelectGet(1, b) != 0, data) << b;
    }
    // One apply per partition, from 16 down, and one for the table blocks.
    EXPECT_GE(t.b.Host().ApplyCount(), 17);
  }

  struct Case {
    const char* what;
    std::vector<qmptest::Part> parts;
    std::string msg;
  };
  const Case cases[] = {
      {"overlap", {{0, 99, 50}, {90, 199, 50}},
       "Partition overlap: partition 2 Start 90 is not above partition 1 End 99."},
      {"out of order", {{100, 199, 50}, {0, 99, 50}},
       "Partition overlap: partition 2 Start 0 is not above partition 1 End 199."},
      {"data on the table blocks", {{900, 1023, 123}},
       "Partition 1 data reach the BB table blocks: Start 900, Length 123, table blocks 1022 and 1023."},
      {"length above size", {{0, 9, 11}}, "Partition length exceeds partition size: partition 1 Length 11, Size 10."},
      {"end beyond the device", {{0, 1024, 10}}, "Partition End Address exceeds device size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sony r({}, c.parts);
    EXPECT_FALSE(r.Build());
    EXPECT_EQ(r.b.ErrorCode(), 553u);
    EXPECT_EQ(r.b.ErrorMessage(), c.msg);
  }
}

TEST(SonyInit, MissingKey) {
  bench::SchemeBench m;
  EXPECT_FALSE(m.Build(kId));
  EXPECT_EQ(m.ErrorMessage(), "Missing parameter: QMP Partition 1 Start");
}

TEST(SonyInit, SpecialMarkMapFromTheKeys) {
  Sony t;
  t.b.Set("Special BB Mark Valid", 1);
  t.b.Set("Bad Block Marker Offset", 7);
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.Scheme()->HasSpecialBBmark());
  const unsigned short* map = t.b.Scheme()->GetSpecialBBmark();
  ASSERT_NE(map, nullptr);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(map[k], k == 0 || k == 7 ? 3 : k == 63 ? 15 : 0) << k;
}

}  // namespace
