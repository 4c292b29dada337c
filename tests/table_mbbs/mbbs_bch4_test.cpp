// MBBS partitions with the versioned BCH-4 table on the scheme bench: the sector code against a
// decoder, what Initialize refuses, the in-place and skip mapping, the table blocks, the page
// layout and the versions of tables read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/table/BBMgr_MBBS_MPF_BCH4.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using bench::SocketBadBlocks;
using bench::PageStore;

// The same number a job gives as "Bad block handling type" to pick this scheme; Build takes it for
// every test here.
constexpr long kId = 249;
constexpr std::uint32_t kBlocks = 1024;
// Stands for no block in two places: an expected translation with no physical block on a socket,
// and a partition start whose keys RefusedLayouts leaves unset.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Bit i is the coefficient of x^i. The top set bit is 52, so the remainder has 52 bits: 13 for
// each of the 4 correctable errors.
constexpr std::uint64_t kGenerator = 0x1381A10BDA2D8FULL;
constexpr std::uint32_t kFieldPoly = 0x2E91;  // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1

// The buffer is filled with 0xAA first, so a parity byte the code does not write shows up as a
// mismatch. KnownParities relies on this for the last byte, which must be 0x00.
Bytes Parity(const Bytes& sector) {
  Bytes p(8, 0xAA);
  BCH_4bits_m13(sector.data(), p.data(), static_cast<int>(sector.size()), 8);
  return p;
}

// Codeword polynomial of a 512-byte sector and its parity: index i = coefficient of x^i.
ecc_test::BitPoly Codeword(const Bytes& sector, const Bytes& parity) {
  // 4096 data bits and 52 parity bits make 4148 coefficients. Bit 7 of byte 0 is the highest,
  // x^4147, and bit 0 of byte 511 is x^52, just above the parity.
  ecc_test::BitPoly c(52 + 8 * sector.size(), 0);
  const std::size_t n = 8 * sector.size();
  for (std::size_t j = 0; j < n; ++j) c[52 + n - 1 - j] = (sector[j / 8] >> (7 - j % 8)) & 1;
  // 52 bits fill six bytes and the upper half of the seventh, so the low half of parity[6] and all
  // of parity[7] stay out of the polynomial.
  for (int p = 0; p < 52; ++p) c[51 - p] = (parity[p / 8] >> (7 - p % 8)) & 1;
  return c;
}

// A partition holds length data blocks within the size blocks from start; the blocks beyond length
// are what a socket has to spare for bad ones.
struct Part {
  std::uint32_t start, length, size;
};

// Partition 0 in place (two groups of 3), partition 1 skipping, BBS 0.
const std::vector<Part> kParts = {{0, 6, 12}, {12, 100, 120}};

// Fixture around one scheme on the bench. The constructor only sets the partition keys, so a test
// can still add or replace keys on b before it calls Build.
struct Mbbs {
  explicit Mbbs(const std::vector<Part>& parts = kParts, const bench::SchemeGeometry& g = {}) : b(g) {
    for (std::size_t n = 0; n < parts.size(); ++n) {
      const std::string k = "ALG_MBBS: Partition " + std::to_string(n);
      b.Set(k + " Start", parts[n].start);
      b.Set(k + " Length", parts[n].length);
      b.Set(k + " Size", parts[n].size);
    }
  }
  bool Build() { return b.Build(kId); }
  // Entry s of the result is the physical block on socket s. The expectation does not end the
  // test, so a failed translation needs a value to return after it is recorded.
  bench::PhysBlocks T(std::uint32_t logical) {
    const auto p = b.Translate(logical);
    EXPECT_TRUE(p.has_value()) << b.ErrorMessage();
    return p ? *p : bench::PhysBlocks{};
  }
  // Page 0 of a table block as socket s (0..3) gets it, or empty for none.
  Bytes TablePage(std::uint32_t block, int s) {
    // The window is kept in the member, not in a local, so it is still there after the call that
    // was given its info.
    w = b.MakeWindow(block, 1);
    const auto pd = b.Page(block, 0, w.info);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    // Covers both a failed call and a socket with nothing to program. Callers check for 2112 bytes
    // before they index the result.
    if (!pd || pd->data[s] == nullptr) return {};
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return Bytes(pd->data[s], pd->data[s] + 2112);
  }
  // StdNand's power-up with the table style: read the tables, and when the scheme gives no
  // result, take `factory` as the scan of the factory marks; then report and map.
  bool ScanPowerUp(const PageStore& store, const SocketBadBlocks& factory, bool* from_tables = nullptr) {
    // The result has one byte per block with bit s set when the block is bad on socket s, the same
    // form MapOf gives, so the steps below need not know where the map came from.
    const auto scan = b.TableScan(store.Reader());
    if (from_tables != nullptr) *from_tables = scan.has_value();
    std::vector<std::uint8_t> map = scan ? *scan : bench::SchemeBench::MapOf(factory, kBlocks);
    return b.Run([&] {
      BadBlockMgr* s = b.Scheme();
      // The new devices are announced before any bad block is reported, and PostBadBlockInfo comes
      // only after the last report, because the mapping needs the full list.
      s->NewDevicesNotify();
      for (std::uint32_t k = 0; k < map.size(); ++k)
        if (map[k] != 0) s->ReportBadBlock(map[k], k);
      s->ReportBackBadBlock(map.data());
      s->PostBadBlockInfo();
      // A failed ASSERT leaves only this lambda, not ScanPowerUp or the test that called it.
      ASSERT_FALSE(s->BadBlocksReadNotify());
    });
  }
  // Logical blocks 1023 and 1022 are the main table and its mirror wherever they physically lie,
  // and page 0 is the only page with table data, so one page each is enough.
  bool Program(PageStore& store) { return b.ProgramBlocks(store, {kBlocks - 1, kBlocks - 2}, 1); }
  bench::SchemeBench b;
  bench::Window w;
};

// ---------------------------------------------------------------------------------------------
// The sector code

TEST(MbbsBch4Code, KnownParities) {
  struct Case {
    const char* what;
    Bytes sector;
    Bytes parity;
  };
  Bytes one(512, 0);
  // This bit is the coefficient x^52, so its parity is the generator without its top term:
  // 0x381A10BDA2D8F, packed from the left as 38 1A 10 BD A2 D8 F0 00.
  one[511] = 0x01;
  const Case cases[] = {
      {"all zero", Bytes(512, 0), Bytes(8, 0)},
      {"bit 0 of byte 511", one, {0x38, 0x1A, 0x10, 0xBD, 0xA2, 0xD8, 0xF0, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parity(c.sector), c.parity) << c.what;
}

// The fixed generator is checked against the one the field gives: the product of the minimal
// polynomials of a, a^3, a^5, a^7 of x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1.
TEST(MbbsBch4Code, GeneratorIsTheFieldsProduct) {
  const BinaryBch field_code(13, kFieldPoly, 4);
  ASSERT_TRUE(field_code.IsValid());
  ASSERT_EQ(field_code.ParityBitsGet(), 52);
  for (int i = 0; i <= 52; ++i)
    EXPECT_EQ(field_code.GeneratorCoefGet(i), static_cast<int>((kGenerator >> i) & 1)) << "x^" << i;
}

TEST(MbbsBch4Code, DecoderCorrectsFourErrorsInRandomSectors) {
  // The fixed seed gives the same sectors and error positions on every run, so a failing round can
  // be repeated.
  std::mt19937 rng(249);
  const ecc_test::BchDecoder dec(13, kFieldPoly, 4);
  for (int round = 0; round < 6; ++round) {
    Bytes sector(512);
    for (auto& x : sector) x = static_cast<std::uint8_t>(rng());
    const ecc_test::BitPoly good = Codeword(sector, Parity(sector));
    const auto s = dec.Syndromes(good);
    // Index 0 is left out because the syndromes of the code begin at index 1. All zero means the
    // parity makes a valid codeword before any bit is flipped.
    EXPECT_TRUE(std::all_of(s.begin() + 1, s.end(), [](int v) { return v == 0; })) << round;
    for (int errors = 1; errors <= 4; ++errors) {
      ecc_test::BitPoly bad = good;
      std::vector<std::size_t> at;
      // Positions must differ, since flipping one bit twice would restore it and leave fewer
      // errors than Decode is expected to count. They are drawn from all 4148 bits, so parity bits
      // are hit too.
      while (at.size() < static_cast<std::size_t>(errors)) {
        const std::size_t i = rng() % bad.size();
        if (std::find(at.begin(), at.end(), i) == at.end()) at.push_back(i);
      }
      for (std::size_t i : at) bad[i] ^= 1;
      // Decode returns the number of corrected bits and repairs the polynomial in place, which the
      // comparison with good then confirms.
      EXPECT_EQ(dec.Decode(bad), errors) << round;
      EXPECT_EQ(bad, good) << round;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Initialize

TEST(MbbsBch4Init, RefusedLayouts) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    bench::SchemeGeometry g;
    const char* message;  // the whole message, or with a leading '~' a part of it
  };
  bench::SchemeGeometry small;
  small.page_size = 512;
  small.spare_size = 16;
  small.pages_per_blk = 32;
  bench::SchemeGeometry huge;
  // The table uses two bits per block, four blocks to a byte, so 8196 blocks need 2049 bytes, one
  // more than the 2048-byte main area.
  huge.dev_blocks = 8196;
  // Several cases sit right at a limit: partition 1 covers 12 to 31 and partition 2 starts at 31,
  // length 13 meets size 12, and location 1024 is one past the last block. Location 2 has too few
  // blocks beneath it for the four reserved by default.
  const Case cases[] = {
      {"small page", kParts, {}, small, "This BBM only support large page device."},
      {"table beyond the main area", kParts, {}, huge, "BBTable format is wrong."},
      {"length above size", {{0, 13, 12}}, {}, {}, "Partition size too small for data."},
      {"partition 2 inside 1", {{0, 6, 12}, {12, 10, 20}, {31, 5, 5}}, {}, {}, "Partition overlap."},
      {"partition 2 undefined", {{0, 6, 12}, {12, 10, 20}, {kNone, kNone, kNone}, {40, 5, 5}}, {}, {},
       "Partition overlap."},
      {"group", {{0, 7, 12}}, {}, {}, "U-Boot Size must be multiple of Blocks Group."},
      {"group 4", kParts, {{"MBBS BCH4: Blocks Group for U-Boot", 4}}, {},
       "U-Boot Size must be multiple of Blocks Group."},
      {"location past the device", kParts, {{"BB-Table location", 1024}}, {},
       "BB-Table location or reserved block number error."},
      {"one reserved block", kParts, {{"BB-Table reserved block number", 1}}, {},
       "BB-Table location or reserved block number error."},
      {"location below the reserved", kParts, {{"BB-Table location", 2}}, {},
       "BB-Table location or reserved block number error."},
      {"group 0", kParts, {{"MBBS BCH4: Blocks Group for U-Boot", 0}}, {}, "~MBBS BCH4: Blocks Group for U-Boot"},
      {"partition 0 undefined", {{kNone, kNone, kNone}, {12, 10, 20}}, {}, {}, "~ALG_MBBS: Partition 0"},
      {"BBS above 15", kParts, {{"ALG_MBBS: BBS 0 partition", 16}}, {}, "~ALG_MBBS: BBS 0 partition"},
  };
  for (const Case& c : cases) {
    // Starts with no partitions instead of kParts, so a partition skipped in the loop below has no
    // keys at all.
    Mbbs t({}, c.g);
    for (std::size_t n = 0; n < c.parts.size(); ++n) {
      if (c.parts[n].start == kNone) continue;
      const std::string k = "ALG_MBBS: Partition " + std::to_string(n);
      t.b.Set(k + " Start", c.parts[n].start);
      t.b.Set(k + " Length", c.parts[n].length);
      t.b.Set(k + " Size", c.parts[n].size);
    }
    // Set after the partitions, so a case can also replace one of their keys.
    for (const auto& [key, value] : c.keys) t.b.Set(key, value);
    EXPECT_FALSE(t.Build()) << c.what;
    EXPECT_EQ(t.b.ErrorCode(), 553u) << c.what;
    // With '~' only the rest of the text, from message + 1, has to occur somewhere in the error.
    if (c.message[0] == '~')
      EXPECT_NE(t.b.ErrorMessage().find(c.message + 1), std::string::npos) << c.what << ": " << t.b.ErrorMessage();
    else
      EXPECT_EQ(t.b.ErrorMessage(), c.message) << c.what;
  }
}

TEST(MbbsBch4Init, PartitionOneOverlappingZeroIsNotReported) {
  // Partition 0 covers 0 to 11 and partition 1 covers 6 to 25, so 6 to 11 belong to both and Build
  // still accepts the layout.
  Mbbs t({{0, 6, 12}, {6, 10, 20}});
  EXPECT_TRUE(t.Build()) << t.b.ErrorMessage();
  EXPECT_EQ(t.b.Answers().bb_style, 2);
  EXPECT_TRUE(t.b.Answers().disturb_blank_check);
  EXPECT_EQ(t.b.Answers().prog_blocks, kBlocks);
}

TEST(MbbsBch4Init, HostBuffersRefused) {
  bool refused_here = false;
  for (std::size_t after = 0; after < 40; ++after) {
    Mbbs t;
    // Each round lets one more allocation through before the refusals begin, so the failure moves
    // step by step through Build until it succeeds. Other allocations may fail with another
    // message, so the text is only required once.
    t.b.Host().RefuseAllocs(after, SIZE_MAX);
    if (t.Build()) break;
    EXPECT_EQ(t.b.ErrorCode(), 553u);
    refused_here = refused_here || t.b.ErrorMessage() == "Malloc is not successful.";
  }
  EXPECT_TRUE(refused_here);
}

TEST(MbbsBch4Init, GoodBlockKeysTwentyListedAllEnforced) {
  Mbbs t;
  // Sets 22 keys for blocks 200 to 221. The log stops after 20 items, but 221, the last one, is
  // still enforced below.
  for (std::uint32_t n = 0; n < 22; ++n) t.b.Set("Good Block " + std::to_string(n) + " number", 200 + n);
  t.b.Set("Good Block 22 number", 5000);  // beyond the device: ignored
  ASSERT_TRUE(t.Build());
  EXPECT_TRUE(t.b.Logged("Good block information start"));
  EXPECT_TRUE(t.b.Logged("0. block 200 must be good"));
  EXPECT_TRUE(t.b.Logged("19. block 219 must be good"));
  EXPECT_FALSE(t.b.Logged("20. block 220 must be good"));
  EXPECT_TRUE(t.b.Logged("Only 20 items listed"));
  EXPECT_TRUE(t.b.Logged("Good block information end"));
  ASSERT_TRUE(t.b.PowerUp({{{}, {221}, {}, {}}}));
  EXPECT_TRUE(t.b.Logged("Dut 1 found bad block at 221"));
  // Mask 0x2 is socket index 1, the one the log calls Dut 1, counting from 0.
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 0xFF}}));
}

TEST(MbbsBch4Init, RequiredGoodBlocksBadOnTwoSocketsFailTogether) {
  Mbbs t;
  t.b.Set("Good Block 0 number", 30);
  t.b.Set("Good Block 1 number", 31);
  ASSERT_TRUE(t.Build());
  t.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(t.b.PowerUp({{{31}, {}, {30, 31}, {}}}));
  EXPECT_TRUE(t.b.Logged("Dut 0 found bad block at 31"));
  EXPECT_TRUE(t.b.Logged("Dut 2 found bad block at 30"));
  // Indexes 0 and 2 give 0x1 + 0x4 = 0x5 in a single record, not one per socket. With the Stop
  // policy PowerUp itself returns false.
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x5, 0, 0xFF}}));
}

TEST(MbbsBch4Init, SelectedTableBlockIsWarned) {
  // Partition 1 runs from 12 to 1023 and so takes in the table blocks. Build accepts that and only
  // warns.
  Mbbs t({{0, 6, 12}, {12, 1012, 1012}});
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("Warning: BBT reserved block 1023 may be replaced with BBT information!\n"));
  EXPECT_TRUE(t.b.Logged("Warning: BBT reserved block 1022 may be replaced with BBT information!\n"));
}

// ---------------------------------------------------------------------------------------------
// Mapping

TEST(MbbsBch4Map, InPlaceGroupsSkipPartitionsAndTableBlocks) {
  Mbbs t;
  ASSERT_TRUE(t.Build());
  // DUT 1: group 0..2 keeps block 0; DUT 2: group 3..5 all bad; DUT 3, 4: table blocks.
  ASSERT_TRUE(t.b.PowerUp({{{1, 2, 13, 14}, {3, 4, 5}, {1023}, {1023, 1022, 1021}}}));
  // SKT numbers run the other way from socket indexes: index 1, mask 0x2, is SKT 3, and index 3 is
  // SKT 1.
  EXPECT_TRUE(t.b.Logged("Not enough blocks in partition 0 on SKT 3 \n"));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
  struct Row {
    std::uint32_t logical;
    bench::PhysBlocks phys;
  };
  // In place, a bad block has no mapping and its neighbours do not move. After its all-bad group
  // DUT 2 also gets nothing for block 6, though 6 is good there, while partition 1 still maps.
  // Skipping moves DUT 1 from 13 to 15 and from 14 to 16. DUT 4 has only 1020 left for the main
  // table, and its absent mirror records no failure.
  const Row rows[] = {
      {0, {0, 0, 0, 0}},           {1, {kNone, 1, 1, 1}},     {2, {kNone, 2, 2, 2}},
      {3, {3, kNone, 3, 3}},       {5, {5, kNone, 5, 5}},     {6, {6, kNone, 6, 6}},  // group 6..8 past Length
      {12, {12, 12, 12, 12}},      {13, {15, 13, 13, 13}},    {14, {16, 14, 14, 14}},
      {131, {133, 131, 131, 131}}, {200, {kNone, kNone, kNone, kNone}},
      {1023, {1023, 1023, 1022, 1020}},                       {1022, {1022, 1022, 1021, kNone}},
  };
  for (const Row& r : rows) EXPECT_EQ(t.T(r.logical), r.phys) << r.logical;
}

TEST(MbbsBch4Map, TooManyBadBlocksInASkipPartitionFailsAndMapsOn) {
  // Partition 1 has 12 blocks, 12 to 23. Three bad ones leave 9 for 10 data blocks, yet logical 12
  // still maps to 15, the first good block.
  Mbbs t({{0, 6, 12}, {12, 10, 12}});
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{}, {}, {}, {12, 13, 14}}}));
  EXPECT_TRUE(t.b.Logged("Not enough blocks in partition 1 on SKT 1 \n"));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
  EXPECT_EQ(t.T(12)[3], 15u);
}

TEST(MbbsBch4Map, LastGroupPastTheDeviceEndIsNotMapped) {
  Mbbs t({{0, 3, 1024}});  // groups up to 1023..1025
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({{{1020}, {}, {}, {}}}));
  // Length 3 needs only group 0 to 2, so neither the bad block 1020 nor the cut-off last group
  // counts as a failure.
  EXPECT_TRUE(t.b.Fails().empty());
  EXPECT_EQ(t.T(1020)[0], kNone);
  EXPECT_EQ(t.T(1021)[1], 1021u);
}

TEST(MbbsBch4Map, BbsAtAnUndefinedPartitionFailsEverySocket) {
  Mbbs t;
  // kParts defines partitions 0 and 1 only. Build does not object to 2; the failure comes at
  // power-up, one record per socket.
  t.b.Set("ALG_MBBS: BBS 0 partition", 2);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({}));
  for (int skt = 1; skt <= 4; ++skt)
    EXPECT_TRUE(t.b.Logged("Not enough blocks in partition 2 on SKT " + std::to_string(skt) + " \n"));
  EXPECT_EQ(t.b.Fails().size(), 4u);
}

TEST(MbbsBch4Map, NoGoodReservedBlockAndDataOnATableBlock) {
  Mbbs t({{0, 6, 12}, {1000, 20, 24}});
  // The four reserved blocks are now 1010 down to 1007, all bad on DUT 1, and they lie inside
  // partition 1's data from 1000 on.
  t.b.Set("BB-Table location", 1010);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({{{1010, 1009, 1008, 1007}, {}, {}, {}}}));
  EXPECT_TRUE(t.b.Logged("Not enough blocks to store BBTable on SKT 4 \n"));
  // DUT 2..4: the tables lie in 1010 and 1009, where partition 1's data go.
  EXPECT_TRUE(t.b.Logged("Partition 1 data reach the BB table block 1009 on SKT 3 \n"));
  EXPECT_TRUE(t.b.Logged("Partition 1 data reach the BB table block 1009 on SKT 1 \n"));
  EXPECT_FALSE(t.b.Logged("Partition 1 data reach the BB table block 1009 on SKT 4 \n"));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1},
                                                        {AlgorithmTypes::READ, 0x2, 0, 1},
                                                        {AlgorithmTypes::READ, 0x4, 0, 1},
                                                        {AlgorithmTypes::READ, 0x8, 0, 1}}));
  // The logical number of the main table stays 1023 whatever the location is.
  EXPECT_EQ(t.T(1023), (bench::PhysBlocks{kNone, 1010, 1010, 1010}));
}

// ---------------------------------------------------------------------------------------------
// The table page

TEST(MbbsBch4Page, LayoutOfAFreshTable) {
  Mbbs t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{5}, {}, {1023}, {}}}));
  const Bytes p = t.TablePage(1023, 0);
  ASSERT_EQ(p.size(), 2112u);
  // Block 5 is in byte 5 / 4 = 1 at bits 2 and 3, and clearing them turns FF into F3.
  EXPECT_EQ(p[1], 0xF3);
  for (std::size_t i = 0; i < 512; ++i)
    if (i != 1) {
      ASSERT_EQ(p[i], 0xFF) << i;
    }
  EXPECT_EQ(Bytes(p.begin() + 2104, p.begin() + 2108), (Bytes{'B', 'b', 't', '0'}));
  EXPECT_EQ(p[2108], 0xFF);  // version of a fresh table
  // Sectors and parity alternate, so the last sector starts at 1560 and raw byte 2048 is its byte
  // 488: table data, not spare.
  EXPECT_EQ(p[2048], 0xFF);
  // Each piece is 512 data bytes and 8 parity bytes. Four of them end at 2080, where the remaining
  // 32 spare bytes begin.
  for (int k = 0; k < 4; ++k) {
    const Bytes sector(p.begin() + 520 * k, p.begin() + 520 * k + 512);
    EXPECT_EQ(Bytes(p.begin() + 520 * k + 512, p.begin() + 520 * k + 520), Parity(sector)) << k;
  }
  for (std::size_t i = 2080; i < 2112; ++i)
    if (i < 2104 || i > 2108) {
      EXPECT_EQ(p[i], 0xFF) << i;
    }
  const Bytes mirror = t.TablePage(1022, 0);
  EXPECT_EQ(Bytes(mirror.begin() + 2104, mirror.begin() + 2108), (Bytes{'1', 't', 'b', 'B'}));
  EXPECT_EQ(Bytes(mirror.begin(), mirror.begin() + 2048), Bytes(p.begin(), p.begin() + 2048));
  // DUT 3: its own table, 1023 bad (byte 255 3F).
  EXPECT_EQ(t.TablePage(1023, 2)[255 + 520 * 0], 0x3F);
  // Other pages of the table blocks are programmed nowhere.
  t.w = t.b.MakeWindow(1023, 1);
  const auto other = t.b.Page(1023, 1, t.w.info);
  // The call succeeds and the pointers are null, which separates nothing to program from an error.
  ASSERT_TRUE(other.has_value());
  for (int s = 0; s < 4; ++s) EXPECT_EQ(other->data[s], nullptr);
}

TEST(MbbsBch4Page, UnmappedBlockGivesNoDataToThatSocket) {
  Mbbs t;
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({{{}, {1}, {}, {}}}));
  t.w = t.b.MakeWindow(1, 1);
  const auto pd = t.b.Page(1, 0, t.w.info);
  ASSERT_TRUE(pd.has_value());
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(pd->data[1], nullptr);
  EXPECT_NE(pd->data[0], nullptr);
}

TEST(MbbsBch4Page, InitVersion) {
  Mbbs t;
  // The version is one byte on the page, so only the low byte of 0x107 is kept.
  t.b.Set("MBBS BCH4: BB-Table Init Version", 0x107);
  ASSERT_TRUE(t.Build());
  ASSERT_TRUE(t.b.PowerUp({}));
  EXPECT_EQ(t.TablePage(1023, 0)[2108], 0x07);
}

// ---------------------------------------------------------------------------------------------
// Read-back

const SocketBadBlocks kBad = {{{5, 300}, {17}, {1023, 40}, {}}};

TEST(MbbsBch4ReadBack, AsksTheReservedBlocksDownFromTheLocation) {
  Mbbs t;
  t.b.Set("BB-Table location", 1020);
  t.b.Set("BB-Table reserved block number", 3);
  ASSERT_TRUE(t.Build());
  std::vector<std::pair<int, int>> asked;
  // The reader supplies no table, so the scan finds nothing and goes through all the reserved
  // blocks, which shows their full order.
  EXPECT_FALSE(t.b.TableScan([&](int block, int page, std::array<std::vector<std::uint16_t>, 4>&) {
    asked.push_back({block, page});
  }));
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1020, 0}, {1019, 0}, {1018, 0}}));
}

TEST(MbbsBch4ReadBack, AllSocketsReadBackVersionsCount) {
  // The store plays the flash and outlives the scheme objects, so each new Mbbs meets the pages
  // programmed by the one before.
  PageStore d(2112, 8);
  {
    Mbbs t;
    ASSERT_TRUE(t.Build());
    ASSERT_TRUE(t.b.PowerUp(kBad));
    ASSERT_TRUE(t.Program(d)) << t.b.ErrorMessage();
  }
  for (int round = 0; round < 2; ++round) {
    Mbbs t;
    ASSERT_TRUE(t.Build());
    bool from_tables = false;
    // The factory map is empty, so the bad blocks checked below can only come from the tables.
    ASSERT_TRUE(t.ScanPowerUp(d, {}, &from_tables)) << t.b.ErrorMessage();
    EXPECT_TRUE(from_tables);
    for (int s = 0; s < 4; ++s) {
      const Bytes p = t.TablePage(1023, s);
      ASSERT_EQ(p.size(), 2112u) << s;
      EXPECT_EQ(p[2108], round == 0 ? 0x00 : 0x01) << s;  // FF + 1, then + 1
    }
    // The tables' bad blocks are the sockets' bad blocks.
    EXPECT_EQ(t.T(17)[1], 18u);
    EXPECT_EQ(t.T(300)[0], kNone);  // outside every partition
    EXPECT_EQ(t.T(1023)[2], 1022u);
    // Writes the raised version back, which is what the next round reads: FF becomes 00, then 01.
    ASSERT_TRUE(t.Program(d));
  }
}

TEST(MbbsBch4ReadBack, SomeSocketsOnlyFallBackAndKeepTheirTables) {
  PageStore d(2112, 8);
  {
    Mbbs t;
    ASSERT_TRUE(t.Build());
    ASSERT_TRUE(t.b.PowerUp(kBad));
    ASSERT_TRUE(t.Program(d));
  }
  // DUT 2 is a fresh device; DUT 1's stored table also lists block 8 (bits 0-1 of byte 2),
  // which its factory marks do not: a table read back is taken as read, parity unchecked.
  for (std::uint32_t b = 1020; b < 1024; ++b) d.EraseBlock(1, b);
  d.Poke(0, 1023, 0, 2, 0xFC);
  Mbbs t;
  ASSERT_TRUE(t.Build());
  // Starts as true so that the false expected below must have been set by ScanPowerUp.
  bool from_tables = true;
  ASSERT_TRUE(t.ScanPowerUp(d, {{{5, 300}, {17, 99}, {1023, 40}, {}}}, &from_tables));
  EXPECT_FALSE(from_tables);
  const Bytes dut1 = t.TablePage(1023, 0);
  EXPECT_EQ(dut1[2], 0xFC);
  EXPECT_EQ(dut1[2108], 0x00);
  const Bytes dut2 = t.TablePage(1023, 1);
  // Block 99 is in byte 24 at bits 6 and 7, which leaves 3F. It is only in the factory list, not
  // in kBad.
  EXPECT_EQ(dut2[24], 0x3F);  // 99 from the scan
  EXPECT_EQ(dut2[2108], 0xFF);
}

TEST(MbbsBch4ReadBack, InactiveSocketCountsAsRead) {
  PageStore d(2112, 8);
  {
    Mbbs t;
    ASSERT_TRUE(t.Build());
    ASSERT_TRUE(t.b.PowerUp(kBad));
    ASSERT_TRUE(t.Program(d));
  }
  for (std::uint32_t b = 1020; b < 1024; ++b) d.EraseBlock(3, b);
  Mbbs t;
  // Leaves out socket index 3, whose tables were just erased. Without this its missing table would
  // make the scan give no result, as in the test above.
  t.b.SetActiveDuts(0b0111);
  ASSERT_TRUE(t.Build());
  const auto map = t.b.TableScan(d.Reader());
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ((*map)[5], 0x1);
  EXPECT_EQ((*map)[17], 0x2);
  EXPECT_EQ((*map)[1023], 0x4);
  EXPECT_EQ((*map)[40], 0x4);
  // The five are 5, 300, 17, 1023 and 40, so the inactive socket adds nothing to the map.
  EXPECT_EQ(std::count_if(map->begin(), map->end(), [](std::uint8_t v) { return v != 0; }), 5);
}

}  // namespace
