// Skip MPF BTSS on the scheme bench: its CRC-16 and sector BCH code against bit-serial models
// and a decoder, the list and status pages of block 0 byte for byte, the pages of block 0, the
// partition walk and selection, and what Initialize refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/CheckCodes.h"
#include "bbm/table/BBMgr_Skip_MPF_BTSS.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "partition/qmp_test_util.h"
#include "support/scheme_bench.h"
#include "table_btss_spwt/btss_ref.h"

namespace {

using namespace btsstest;
using bench::SocketBadBlocks;

constexpr long kId = 237;
const std::vector<qmptest::Part> kParts = {{0, 99, 90}, {100, 499, 380}, {500, 1019, 500}};

void SetAttributes(bench::SchemeBench& b) {
  for (int n = 1; n <= 16; ++n) b.Set("QMP Partition " + std::to_string(n) + " Attribute", 0x100u + n);
}

struct Btss {
  explicit Btss(const std::vector<qmptest::Part>& parts = kParts) {
    qmptest::SetPartitions(b, parts);
    SetAttributes(b);
  }
  bool Build() { return b.Build(kId); }
  BBMgr_MPF_BTTS& s() { return *static_cast<BBMgr_MPF_BTTS*>(b.Scheme()); }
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

TEST(BtssCodes, CrcAgainstTheBitSerialRegister) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(BitSerialCrc(abc, 3), 0x6B11);
  EXPECT_EQ(Crc16Poly8005Msb(abc, 3, 0x4F4E), 0x6B11);
  EXPECT_EQ(BBMgr_MPF_BTTS::CalcCRC(abc, 3), 0x116B) << "the register's bytes swapped";
  const std::uint8_t empty_list[] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
  EXPECT_EQ(BitSerialCrc(empty_list, 6), 0xF734);
  EXPECT_EQ(BBMgr_MPF_BTTS::CalcCRC(empty_list, 6), 0x34F7);
  std::mt19937 rng(237);
  for (std::size_t n : {0u, 1u, 2u, 37u, 2020u}) {
    const Bytes d = ecc_test::RandomBytes(n, rng);
    EXPECT_EQ(Crc16Poly8005Msb(d.data(), n, 0x4F4E), BitSerialCrc(d.data(), n)) << n;
    // A call continues the one before it.
    const std::size_t half = n / 2;
    EXPECT_EQ(Crc16Poly8005Msb(d.data() + half, n - half, Crc16Poly8005Msb(d.data(), half, 0x4F4E)),
              BitSerialCrc(d.data(), n))
        << n;
  }
}

TEST(BtssCodes, SectorParityAgainstTheBitSerialEncoderAndTheGenerator) {
  // Byte table entry 1 (the remainder of a lone 01 byte) is the generator's lower terms.
  Bytes one(512, 0x00);
  one[511] = 0x01;
  Bytes parity(13);
  BBMgr_MPF_BTTS::Compute512_ECC_TYPE_18(one.data(), parity.data());
  EXPECT_EQ(parity, Bytes(BBMgr_MPF_BTTS::_bgenpoly_data.begin(), BBMgr_MPF_BTTS::_bgenpoly_data.end()));
  // The generator is the library's t = 8 code over GF(2^13).
  const BinaryBch& code = BchCodeGet(13, BCH_POLY_GF13, 8);
  const ecc_test::BitPoly g = Generator();
  ASSERT_EQ(code.ParityBitsGet(), 104);
  for (int j = 0; j <= 104; ++j) ASSERT_EQ(code.GeneratorCoefGet(j), g[j]) << j;

  std::mt19937 rng(18);
  for (int round = 0; round < 6; ++round) {
    Bytes d = round == 0 ? Bytes(512, 0xFF) : ecc_test::RandomBytes(512, rng);
    BBMgr_MPF_BTTS::Compute512_ECC_TYPE_18(d.data(), parity.data());
    EXPECT_EQ(parity, BitSerialParity(d.data(), 512)) << round;
  }
}

TEST(BtssCodes, UpToEightBitErrorsAreCorrected) {
  std::mt19937 rng(8);
  const ecc_test::BchDecoder dec(13, BCH_POLY_GF13, 8);
  for (int errors = 0; errors <= 8; ++errors) {
    for (int round = 0; round < 3; ++round) {
      const Bytes msg = ecc_test::RandomBytes(512, rng);
      Bytes parity(13);
      BBMgr_MPF_BTTS::Compute512_ECC_TYPE_18(msg.data(), parity.data());
      const ecc_test::BitPoly sent =
          ecc_test::CodePoly(ecc_test::StreamBits(msg.data(), 512, ecc_test::BitOrder::kMsbFirst),
                             ecc_test::StreamBits(parity.data(), 13, ecc_test::BitOrder::kMsbFirst), 104, true);
      ecc_test::BitPoly got = sent;
      ecc_test::FlipRandomBits(got, errors, rng);
      ASSERT_EQ(dec.Decode(got), errors) << errors;
      ASSERT_EQ(got, sent);
    }
  }
}

TEST(BtssPages, ListAndStatusPagesOfEverySocket) {
  Btss t;
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  const SocketBadBlocks bad = {{{}, {5}, {5, 256, 1023}, {1, 2, 3, 600, 700, 1000}}};
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Bytes list = RefListPage(bad[dut - 1]);
    for (std::uint32_t pg : {0u, 1u, 2u}) EXPECT_EQ(t.Page(0, pg, dut), list) << pg;
    EXPECT_EQ(t.Page(0, 3, dut), RefStatusPage(static_cast<std::uint32_t>(bad[dut - 1].size())));
    EXPECT_EQ(t.PageOf(0, 3)->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  }
  // The page of a socket without bad blocks begins with its signature, count and CRC.
  const Bytes p = t.Page(0, 0, 1);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 9), (Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7, 0xFF}));
  // DUT 4: count 00 06, blocks big-endian, then the CRC.
  const Bytes q = t.Page(0, 0, 4);
  EXPECT_EQ(Bytes(q.begin() + 4, q.begin() + 18), (Bytes{0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x02, 0x58,
                                                         0x02, 0xBC, 0x03, 0xE8}));
  // Spare: the mark bytes and the bytes between the parities stay FF.
  for (std::uint32_t at : {0u, 1u, 2u, 3u, 17u, 31u, 45u, 59u, 63u}) EXPECT_EQ(q[kMain + at], 0xFF) << at;
  // Pages from 4 on and blocks other than 0 are the image's.
  for (std::uint32_t pg : {4u, 63u}) {
    const auto pd = t.PageOf(0, pg);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(pd->data[0], t.w.bytes.data() + pg * kPage);
  }
  const auto other = t.PageOf(1, 0);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->data[0], t.w.bytes.data());
}

TEST(BtssPages, BuiltForEverySocketAlsoWhenTheBaseCheckFails) {
  Btss t;
  t.b.SetActiveDuts(0x3);  // DUTs 1 and 2 only: the pages are built for all four
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({{{}, {}, {}, {}}}));
  const std::vector<std::uint32_t> mapped = {t.s().m_block_map[1][0], t.s().m_block_map[1][5]};
  // Block 0 bad on DUT 2 with a host that ends the operation: the base check fails, the maps
  // stay as they were, the pages are rebuilt from the new lists.
  t.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  const SocketBadBlocks bad = {{{7}, {0, 4}, {9}, {10, 11}}};
  EXPECT_FALSE(t.b.PowerUp(bad));
  EXPECT_TRUE(t.b.StopAsked());
  EXPECT_TRUE(t.b.Logged("Block 0 is bad on Skt3"));
  EXPECT_EQ(t.s().m_block_map[1][0], mapped[0]);
  EXPECT_EQ(t.s().m_block_map[1][5], mapped[1]);
  for (int s = 0; s < 4; ++s) {
    const unsigned char* list = t.s().TablePage(s, false);
    EXPECT_EQ(Bytes(list, list + kPage), RefListPage(bad[s])) << s;
    const unsigned char* status = t.s().TablePage(s, true);
    EXPECT_EQ(Bytes(status, status + kPage), RefStatusPage(static_cast<std::uint32_t>(bad[s].size()))) << s;
  }
}

TEST(BtssLayout, WalkSelectionAndShortage) {
  // Partition 3 is given before partition 2; partition 4 is unused between used ones.
  const std::vector<qmptest::Part> parts = {
      {0, 9, 5}, {500, 599, 50}, {10, 19, 8}, {qmptest::kUnused, qmptest::kUnused, 0}, {20, 29, 10}};
  Btss t(parts);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  // Selected: block 0, each partition's data blocks; not the blocks past a Length.
  for (std::uint32_t b = 0; b < 1024; ++b) {
    const bool data = b < 5 || (b >= 500 && b < 550) || (b >= 10 && b < 18) || (b >= 20 && b < 30);
    ASSERT_EQ(t.b.Host().BlockSelected(1, b), data) << b;
  }
  const SocketBadBlocks bad = {{{}, {2, 11, 12, 13}, {25}, {502}}};
  t.b.ClearLog();
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  // DUT 2 has 3 bad blocks in [10, 19] for a room of 2; DUT 3 has 1 in [20, 29] for none.
  std::vector<std::string> short_lines;
  for (const std::string& line : t.b.Log())
    if (line.rfind("Not enough", 0) == 0) short_lines.push_back(line);
  EXPECT_EQ(short_lines, (std::vector<std::string>{"Not enough blocks in partition 2 on DUT3 \n",
                                                  "Not enough blocks in partition 4 on DUT2 \n"}));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                         {AlgorithmTypes::READ, 0x4, 0, 1}}));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const qmptest::Placement want = [&] {
      qmptest::Placement out;
      for (const auto& p : parts)
        if (p.start != qmptest::kUnused) qmptest::PlaceSkipping(out, p.start, p.end - p.start + 1, p.start, bad[d]);
      return out;
    }();
    for (const auto& [logical, phys] : want) {
      const auto got = t.b.Translate(logical);
      ASSERT_TRUE(got);
      EXPECT_EQ((*got)[d], phys) << logical;
    }
    // Outside every partition: no block.
    for (std::uint32_t l : {30u, 499u, 600u, 1023u}) EXPECT_EQ((*t.b.Translate(l))[d], 0xFFFFFFFFu) << l;
  }
  EXPECT_EQ(t.s().m_part_bad_count[1][2], 3u);
  EXPECT_EQ(t.s().m_part_attribute[4], 0x105u);
  EXPECT_EQ(qmptest::DestructorLines(t.b), "BBMgr_MPF_BTTS: dtor\n" + std::string(qmptest::kBaseDtorLines));
}

TEST(BtssLayout, InitializeRefusals) {
  struct Case {
    const char* what;
    std::vector<qmptest::Part> parts;
    std::uint32_t work_space;
    std::uint32_t code;
    std::string message;
  };
  const Case cases[] = {
      {"End at the device's block count", {{0, 1024, 10}}, 0x4200, 553, "Partition End Address exceeds device size."},
      {"Start beyond the device", {{0, 9, 5}, {1025, 1000, 0}}, 0x4200, 553, "Partition Start Address is invalid value."},
      {"Start + Length beyond the device", {{0, 9, 5}, {1000, 1023, 25}}, 0x4200, 553,
       "Partition Length is invalid value."},
      {"no partition holds block 0", {{1, 99, 90}}, 0x4200, 553,
       "Block 0 (the bad-block list and status pages) is in no partition: no partition Start is 0."},
      {"work space of 0x41FF bytes", {{0, 99, 90}}, 0x41FF, 545, "Work Space not large enough, check Database !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Btss t(c.parts);
    t.b.Host().SetWorkSpaceSize(c.work_space);
    EXPECT_FALSE(t.Build());
    EXPECT_EQ(t.b.ErrorCode(), c.code);
    EXPECT_EQ(t.b.ErrorMessage(), c.message);
  }
  {
    // Exactly 0x4200 bytes of work space are enough.
    Btss ok;
    ok.b.Host().SetWorkSpaceSize(0x4200);
    EXPECT_TRUE(ok.Build()) << ok.b.ErrorMessage();
  }
  // A missing Attribute key.
  bench::SchemeBench b;
  qmptest::SetPartitions(b, kParts);
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: QMP Partition 1 Attribute");
}

TEST(BtssLayout, HostWithoutMemoryForAMap) {
  // Each request refused in turn: the first that is the scheme's own gives its message.
  int refused_maps = 0;
  for (std::size_t after = 0; after < 12; ++after) {
    Btss t;
    t.b.Host().RefuseAllocs(after, 1);
    if (t.Build()) break;
    if (t.b.Error()->file != std::string(BBMgr_MPF_BTTS::FILE_NAME)) continue;
    EXPECT_EQ(t.b.ErrorCode(), 553u);
    EXPECT_EQ(t.b.ErrorMessage(), "Malloc is not successful.");
    ++refused_maps;
  }
  EXPECT_EQ(refused_maps, 4);
}

}  // namespace
