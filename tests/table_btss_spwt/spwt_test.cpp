// Skip in Partitions with Table on a bench geometry its layout is made for (4,096 + 128 byte
// pages, 128 pages per block, 4,096 blocks): the sector code against a bit-serial model and a
// decoder, the pair walk, the fields of the table pages byte for byte, the shortage line, and
// the geometries and keys Initialize refuses.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/table/BBMgr_Skip_Partition_Table.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "partition/qmp_test_util.h"
#include "support/scheme_bench.h"
#include "table_btss_spwt/btss_ref.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using bench::SocketBadBlocks;
using Scheme = BBMgr_Skip_Partition_Table;

constexpr long kId = 183;
constexpr std::uint32_t kDev = 4096;
// btsstest declares its own kMain and kPage with other sizes, so its helpers are called here by
// qualified name; a using-directive for that namespace would make both names ambiguous.
constexpr std::uint32_t kMain = 4096;
constexpr std::uint32_t kPage = 4096 + 128;

bench::SchemeGeometry Geometry() {
  bench::SchemeGeometry g;
  g.dev_blocks = kDev;
  g.img_blocks = kDev;
  g.pages_per_blk = 128;
  g.blk_bad_max = 40;
  g.page_size = kMain;
  g.spare_size = 128;
  return g;
}

// The message's stream bits by definition: sector bytes 1, 0, 3, 2, ..., then spare bytes 514,
// 513, 512, each bit 0 first.
std::vector<std::uint8_t> MessageBits(const std::uint8_t* m) {
  std::vector<std::uint8_t> bits;
  const auto byte = [&](std::size_t i) {
    for (int k = 0; k < 8; ++k) bits.push_back((m[i] >> k) & 1);
  };
  // The index i ^ 1 swaps the two bytes of each 16-bit word: i = 0 reads byte 1, i = 1 reads byte
  // 0, i = 2 reads byte 3.
  for (std::size_t i = 0; i < 512; ++i) byte(i ^ 1);
  // The spare bytes follow in falling order, so bit 7 of byte 512 is the last bit of the stream
  // and stands for x^0 of the message.
  for (std::size_t i : {514u, 513u, 512u}) byte(i);
  return bits;
}

// Parity bytes by definition: bit k of byte i the coefficient of x^(8i + k).
Bytes RefParity(const std::uint8_t* m) {
  // The code shares its generator with the BTSS sector code; what differs is the order in which
  // message bits enter and parity bits are stored.
  const ecc_test::BitPoly r = ecc_test::ReferenceRemainder(MessageBits(m), btsstest::Generator());
  Bytes out(13, 0);
  // The x^0 term lands in bit 0 of byte 0 and x^103 in bit 7 of byte 12, the reverse byte order of
  // btsstest::BitSerialParityBits.
  for (int e = 0; e < 104; ++e)
    if (r[e]) out[e / 8] |= static_cast<std::uint8_t>(1 << (e % 8));
  return out;
}

// Runs the scheme's own encoder; `m` must hold 515 bytes, the 512 of the sector and its 3 spare
// bytes.
Bytes Parity(const Bytes& m) {
  Bytes p(13);
  Scheme::Ecc_13B_BCH(m.data(), p.data());
  return p;
}

TEST(SpwtCode, KnownAnswerAndBitSerialModel) {
  Bytes m(515, 0x00);
  m[512] = 0x80;  // the last bit entering: M(x) = 1
  // With M(x) = 1 the parity is x^104 mod g(x), which is the generator's lower terms. They are the
  // bytes of btsstest::Generator() read from last to first, because x^0 is stored first here.
  EXPECT_EQ(Parity(m), (Bytes{0x23, 0xFB, 0xC4, 0xC5, 0x41, 0x87, 0x13, 0x0C, 0x7B, 0xE0, 0x14, 0xF9, 0x15}));
  EXPECT_EQ(RefParity(m.data()), Parity(m));
  std::mt19937 rng(183);
  for (int round = 0; round < 5; ++round) {
    const Bytes d = round == 0 ? Bytes(515, 0xFF) : ecc_test::RandomBytes(515, rng);
    EXPECT_EQ(Parity(d), RefParity(d.data())) << round;
  }
}

TEST(SpwtCode, UpToEightBitErrorsAreCorrected) {
  std::mt19937 rng(13);
  const ecc_test::BchDecoder dec(13, BCH_POLY_GF13, 8);
  for (int errors = 0; errors <= 8; ++errors) {
    for (int round = 0; round < 3; ++round) {
      const Bytes msg = ecc_test::RandomBytes(515, rng);
      const Bytes parity = Parity(msg);
      // The message stream runs from the highest power down, while the parity bytes read bit 0
      // first run from x^0 up. Hence kLsbFirst and a final argument of false, where the BTSS test
      // passes kMsbFirst and true.
      const ecc_test::BitPoly sent = ecc_test::CodePoly(
          MessageBits(msg.data()), ecc_test::StreamBits(parity.data(), 13, ecc_test::BitOrder::kLsbFirst), 104, false);
      ecc_test::BitPoly got = sent;
      ecc_test::FlipRandomBits(got, errors, rng);
      // Decode repairs `got` in place and returns the number of bits it corrected, so the
      // comparison below checks the positions as well as the count.
      ASSERT_EQ(dec.Decode(got), errors) << errors;
      ASSERT_EQ(got, sent);
    }
  }
}

// The pair walk worked out independently over the set of bad blocks: each logical pair on the
// next physical pair with both blocks good; blocks past the device are no block.
struct RefLayout {
  // Holds an entry for each logical block of the device, with 0xFFFFFFFF where no physical block
  // is left.
  std::map<std::uint32_t, std::uint32_t> map;
  // Counts the pairs at the end of the logical range that still received a physical pair.
  std::uint32_t free_pairs = 0;
};

// `t` is the first block of the table partition and `r` the size of the free region in blocks.
// Both must be even, since the walk moves in steps of two and tests phys and phys + 1 as one pair.
RefLayout RefPairs(const std::vector<std::uint32_t>& bad_list, std::uint32_t t = 64, std::uint32_t r = 208) {
  const std::set<std::uint32_t> bad(bad_list.begin(), bad_list.end());
  RefLayout out;
  for (std::uint32_t l = 0; l < kDev; ++l) out.map[l] = 0xFFFFFFFF;
  std::uint32_t phys = 0;
  // Takes the next good pair from the shared cursor `phys` and moves past it, so the order of
  // calls decides the mapping. Bad block 70 makes logical 70/71 land on 72/73, and later pairs
  // shift by two as well.
  const auto place = [&](std::uint32_t logical) {
    while (bad.count(phys) || bad.count(phys + 1)) phys += 2;
    out.map[logical] = phys < kDev ? phys : 0xFFFFFFFF;
    out.map[logical + 1] = phys + 1 < kDev ? phys + 1 : 0xFFFFFFFF;
    phys += 2;
  };
  std::uint32_t logical = 0;
  for (; logical < t; logical += 2) place(logical);
  // The second region starts at physical block t however far the first walk went, so bad pairs
  // below t do not shift the table partition.
  phys = t;
  for (logical = t; logical < kDev - r; logical += 2) place(logical);
  // The free region carries on from the cursor left by the data pairs, so pairs skipped earlier
  // shorten it. The break leaves the remaining entries at the 0xFFFFFFFF set at the start.
  for (; logical < kDev; logical += 2) {
    place(logical);
    if (out.map[logical] == 0xFFFFFFFF) break;
    ++out.free_pairs;
  }
  return out;
}

struct Spwt {
  Spwt() : b(Geometry()) {}
  bool Build() { return b.Build(kId); }
  // Valid only once Build has succeeded, as the cast relies on the bench holding this scheme.
  Scheme& s() { return *static_cast<Scheme*>(b.Scheme()); }
  // The window is kept in `w` because page data in common mode point into its bytes. Each call
  // replaces it, so ImagePage and comparisons with w.bytes refer to the latest call.
  std::optional<bench::PageData> PageOf(std::uint32_t block, std::uint32_t page) {
    w = b.MakeWindow(block, 1);
    return b.Page(block, page, w.info);
  }
  // `page` counts from the start of the one-block window, so no block offset is added.
  Bytes ImagePage(std::uint32_t page) const {
    const auto at = w.bytes.begin() + static_cast<std::ptrdiff_t>(page * kPage);
    return Bytes(at, at + kPage);
  }
  bench::SchemeBench b;
  bench::Window w;
};

// Stores the low 16 bits little-endian and clears the upper two bytes: 4030 becomes BE 0F 00 00.
void Put(Bytes& p, std::size_t at, std::uint32_t v) {
  p[at] = static_cast<std::uint8_t>(v), p[at + 1] = static_cast<std::uint8_t>(v >> 8), p[at + 2] = 0, p[at + 3] = 0;
}

// A table page from its byte map: the image page, the fields, the sector codes.
Bytes RefTablePage(Bytes p, const RefLayout& ref, std::uint32_t block, std::uint32_t page, std::uint32_t good,
                   std::uint32_t bad) {
  // `q` numbers the table slices. Both blocks of a pair and both pages of an even/odd page pair
  // share it: 64/126 and 65/126 give 63, 66/0 gives 64, and 70/86 gives 3 * 64 + 43 = 235.
  const std::uint32_t q = ((block - 64) / 2) * 64 + page / 2;
  const auto m = [&](std::uint32_t l) { return ref.map.at(l); };
  std::vector<std::uint32_t> sectors;
  if (page % 2 == 1) {
    // Slice q lists 8 pairs, or 16 logical blocks, from 112 + 16q. At q = 235 the last pair is
    // 3886/3887, just below the free region at 3888.
    for (std::uint32_t j = 0; j < 8; ++j) Put(p, 16 + 4 * j, m(112 + 16 * q + 2 * j));
    sectors = {0};
  } else {
    for (std::uint32_t j = 0; j < 24; ++j) Put(p, 12 + 4 * j, m(64 + 2 * j));
    for (std::uint32_t j = 0; j < 8; ++j) Put(p, 1208 + 4 * j, m(112 + 16 * q + 2 * j));
    Put(p, 1804, m(block & ~1u));
    Put(p, 3284, good);
    Put(p, 3288, bad);
    // These are the sectors the fields above fall in: offset 12 in sector 0, 1208 in 2, 1804 in 3
    // and 3284 in 6. The other sectors keep the image's spare bytes.
    sectors = {0, 2, 3, 6};
    if (block >= 70 && q == 235) {
      Put(p, 2256, ref.free_pairs);
      // With 104 pairs the list runs from 2260 to 2675 and so crosses from sector 4 into sector 5.
      // On this page all eight sectors get a code, including those without a field.
      for (std::uint32_t j = 0; j < ref.free_pairs; ++j) Put(p, 2260 + 4 * j, m(4096 - 208 + 2 * j));
      sectors = {0, 1, 2, 3, 4, 5, 6, 7};
    }
  }
  // The codes come last because they cover the finished fields. Each sector owns 16 spare bytes:
  // the first 3 join the message and the other 13 take the parity.
  for (std::uint32_t k : sectors) {
    Bytes msg(p.begin() + 512 * k, p.begin() + 512 * k + 512);
    msg.insert(msg.end(), p.begin() + kMain + 16 * k, p.begin() + kMain + 16 * k + 3);
    const Bytes par = RefParity(msg.data());
    std::copy(par.begin(), par.end(), p.begin() + kMain + 16 * k + 3);
  }
  return p;
}

// DUT 2 loses one pair. DUT 3 has block 5 below the table partition and 200/201 in one pair. DUT 4
// loses the partition's first pair, one near the end and the device's last.
const SocketBadBlocks kBad = {{{}, {70}, {5, 200, 201, 3000}, {64, 4000, 4095}}};

TEST(SpwtLayout, PairsWithABadBlockAreSkippedWhole) {
  Spwt t;
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  EXPECT_EQ(t.b.Answers().prog_blocks, 4096u - 208u);
  // Blocks 0 to 63 are out of the program selection.
  for (std::uint32_t b : {0u, 63u}) EXPECT_FALSE(t.b.Host().BlockSelected(1, b)) << b;
  EXPECT_TRUE(t.b.Host().BlockSelected(1, 64));
  ASSERT_TRUE(t.b.PowerUp(kBad)) << t.b.ErrorMessage();
  // Bad blocks are counted as whole pairs from block 64 on: DUT 3's block 5 does not count, 200
  // and 201 give 2 together, and 3000 gives 2 more.
  const std::uint32_t want_bad[4] = {0, 2, 4, 6};
  // Blocks 64 to 4095 make 2016 pairs and the data part takes 1912 of them, leaving 104 less the
  // pairs skipped.
  const std::uint32_t want_free[4] = {104, 103, 102, 101};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const RefLayout ref = RefPairs(kBad[d]);
    for (std::uint32_t l = 0; l < kDev; ++l) ASSERT_EQ(t.s().m_BlockMap_p[d][l], ref.map.at(l)) << l;
    EXPECT_EQ(t.s().m_dwBadBlks[d], want_bad[d]);
    EXPECT_EQ(t.s().m_dwGoodBlks[d], kDev - 64 - want_bad[d]);
    EXPECT_EQ(t.s().m_dwFreePairs[d], want_free[d]);
    EXPECT_EQ(ref.free_pairs, want_free[d]);
  }
  // DUT 2: pair 70/71 skipped whole; DUT 3: pair 4/5 in partition 0.
  EXPECT_EQ((*t.b.Translate(70))[1], 72u);
  EXPECT_EQ((*t.b.Translate(71))[1], 73u);
  EXPECT_EQ((*t.b.Translate(4))[2], 6u);
  EXPECT_EQ((*t.b.Translate(5))[2], 7u);
  EXPECT_TRUE(t.b.Log().empty() || t.b.Log().back().rfind("Not enough", 0) != 0);
  EXPECT_EQ(qmptest::DestructorLines(t.b), "BBMgr_Skip_Partition_Table: dtor\nBadBlockMgr: dtor\n");
}

TEST(SpwtPages, EvenAndOddTablePagesFieldByField) {
  Spwt t;
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp(kBad)) << t.b.ErrorMessage();
  const std::uint32_t want_bad[4] = {0, 2, 4, 6};
  struct Case {
    std::uint32_t block, page;
  };
  // q = 0, q = 63 and 64 across a block, q = 235 with the free pairs on T + 6 and T + 7.
  const Case cases[] = {{64, 0}, {64, 1}, {65, 126}, {66, 0}, {67, 3}, {70, 86}, {70, 87}, {71, 86}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.page));
    const auto pd = t.PageOf(c.block, c.page);
    ASSERT_TRUE(pd) << t.b.ErrorMessage();
    ASSERT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes image = t.ImagePage(c.page);
    for (int d = 0; d < 4; ++d) {
      ASSERT_NE(pd->data[d], nullptr);
      const Bytes got(pd->data[d], pd->data[d] + kPage);
      EXPECT_EQ(got, RefTablePage(image, RefPairs(kBad[d]), c.block, c.page, kDev - 64 - want_bad[d], want_bad[d]))
          << d;
    }
  }
  // The fixed entries describe logical blocks 64 to 111 and the own pair is the page's block.
  const auto pd = t.PageOf(66, 0);
  const unsigned char* p = pd->data[1];  // DUT 2: pair 70/71 skipped
  EXPECT_EQ(Bytes(p + 12, p + 24), (Bytes{64, 0, 0, 0, 66, 0, 0, 0, 68, 0, 0, 0}));
  EXPECT_EQ(Bytes(p + 1804, p + 1808), (Bytes{66, 0, 0, 0}));
  EXPECT_EQ(Bytes(p + 3284, p + 3292), (Bytes{0xBE, 0x0F, 0, 0, 2, 0, 0, 0}));  // 4,030 good, 2 bad
  // The q = 235 page: 103 free pairs from physical 3890.
  const auto fp = t.PageOf(70, 86);
  // The first free entry is logical 3888, moved to physical 3890 (0x0F32) by the one skipped pair.
  const unsigned char* f = fp->data[1];
  EXPECT_EQ(Bytes(f + 2256, f + 2264), (Bytes{103, 0, 0, 0, 0x32, 0x0F, 0, 0}));
  // Past the table pages: the image's page for every socket.
  for (const Case& c : {Case{70, 88}, Case{71, 127}, Case{72, 0}, Case{63, 0}}) {
    const auto img = t.PageOf(c.block, c.page);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->mode, BadBlockMgr::DATA_MODE_COMMON) << c.block << "/" << c.page;
    EXPECT_EQ(img->data[0], t.w.bytes.data() + c.page * kPage);
  }
  // Read-back data land in the image layout, table blocks included.
  t.w = t.b.MakeWindow(64, 1);
  const auto at = t.b.PageRead(64, 1, t.w.info);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, t.w.bytes.data() + kPage);
}

TEST(SpwtLayout, ATablePartitionPastTheDeviceFailsTheSocket) {
  Spwt t;
  // Blocks 64 to 4093 leave a single spare pair at the end of the device. DUT 1 uses it up with
  // its one bad pair; DUT 2 has two.
  t.b.Set("SPWT:Table Partition Block Number", 4030);
  t.b.Set("SPWT:Free Block Numer", 0);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  // DUT 2: two pairs skipped push logical 4093 to physical 4097.
  ASSERT_TRUE(t.b.PowerUp({{{100}, {100, 200}, {}, {}}})) << t.b.ErrorMessage();
  std::vector<std::string> lines;
  for (const std::string& l : t.b.Log())
    if (l.rfind("Not enough", 0) == 0) lines.push_back(l);
  // The text says DUT3 while the fail mask is 0x2 and the map index is 1; all three expectations
  // concern the same socket.
  EXPECT_EQ(lines, std::vector<std::string>{"Not enough blocks in partition 1 on DUT3 \n"});
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
  EXPECT_EQ(t.s().m_BlockMap_p[1][4093], 0xFFFFFFFFu);
  EXPECT_EQ(t.s().m_BlockMap_p[0][4093], 4095u);
  EXPECT_EQ(t.s().m_dwFreePairs[0], 0u);
}

TEST(SpwtLayout, InitializeRefusesLayoutsThatDoNotFit) {
  struct Case {
    const char* what;
    std::uint32_t main, spare, pages;
    std::map<std::string, std::uint32_t> keys;
    std::string message;
  };
  // Some cases break several limits at once, so the messages also fix the order of the checks. The
  // first one has a short spare area and too few pages too, yet the main area is reported.
  const Case cases[] = {
      {"this device", 2048, 64, 64, {}, "Main area of 2048 bytes: the table fields need 3292."},
      {"short spare", 4096, 64, 128, {}, "Spare area of 64 bytes: the sector codes need 128."},
      {"64 pages per block", 4096, 128, 64, {}, "64 pages per block: the table pages need from 118 to 156."},
      {"table blocks past the device", 4096, 128, 128, {{"SPWT:Table Partition Start Block", 4090}},
       "SPWT:Table Partition Start Block 4090: the table blocks pass the device of 4096 blocks."},
      {"empty table partition", 4096, 128, 128, {{"SPWT:Table Partition Block Number", 0}},
       "SPWT:Table Partition Block Number 0: the table partition passes the device of 4096 blocks."},
      {"table partition past the device", 4096, 128, 128, {{"SPWT:Table Partition Block Number", 4033}},
       "SPWT:Table Partition Block Number 4033: the table partition passes the device of 4096 blocks."},
      {"data entries past the device", 4096, 128, 128, {{"SPWT:Data Partition Start Block", 322}},
       "SPWT:Data Partition Start Block 322: the table lists blocks past the device of 4096 blocks."},
      {"free region too large", 4096, 128, 128, {{"SPWT:Free Block Numer", 513}},
       "SPWT:Free Block Numer 513: at most 512 blocks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bench::SchemeGeometry g = Geometry();
    g.page_size = c.main, g.spare_size = c.spare, g.pages_per_blk = c.pages;
    bench::SchemeBench b(g);
    for (const auto& [k, v] : c.keys) b.Set(k, v);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
  // The limits themselves fit.
  bench::SchemeBench ok(Geometry());
  // Both values are the largest that fit. From 321 the last listed pair starts at 321 + 16 * 235 +
  // 14 = 4095, and 512 free blocks are 256 entries filling 2260 to 3283, right up to the good
  // count at 3284.
  ok.Set("SPWT:Data Partition Start Block", 321);
  ok.Set("SPWT:Free Block Numer", 512);
  EXPECT_TRUE(ok.Build(kId)) << ok.ErrorMessage();
  EXPECT_TRUE(ok.Logged(
      "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0x200, Data Start block = 0x141\n"));
}

TEST(SpwtLayout, HostWithoutMemory) {
  int refused = 0;
  for (std::size_t after = 0; after < 12; ++after) {
    Spwt t;
    // Refuses one later request in each round, on a fresh bench. The loop ends when Build
    // succeeds, which means the refused request was never reached.
    t.b.Host().RefuseAllocs(after, 1);
    if (t.Build()) break;
    // Requests made outside the scheme's own source file fail with their own errors and are not
    // counted.
    if (t.b.Error()->file != std::string(Scheme::FILE_NAME)) continue;
    EXPECT_EQ(t.b.ErrorMessage(), "Malloc is not successful.");
    ++refused;
  }
  // This is the number of allocations the scheme itself makes during Build, so it changes when one
  // is added or removed.
  EXPECT_EQ(refused, 8);
}

}  // namespace
