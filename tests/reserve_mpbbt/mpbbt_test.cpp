// "MP BBT with 12BitECC" (302) on the scheme bench with 2,048 + 128-byte pages: the pool, the
// skip map with its pair rule, the replaced partition, the chunked table page and its 12-bit
// BCH parity, the page check at power-up, socket failures and the refusals of Initialize.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "bbm/reserve/BBMgr_MP_BBT_with_12BitECC.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using Scheme = BBMgr_MP_BBT_with_12BitECC;
using Bytes = std::vector<std::uint8_t>;

constexpr long kId = 302;
constexpr std::uint32_t kPageBytes = 2176;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

SchemeGeometry Geometry(std::uint32_t blocks = 1024) {
  SchemeGeometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.spare_size = 128;
  g.blk_bad_max = 60;
  return g;
}

struct Part {
  std::uint32_t start, end, length, attribute;
};

// Partitions 2 to n - 1 of the job (partition 1 and n are never read).
void SetParts(SchemeBench& b, const std::vector<Part>& parts) {
  b.Set("MP BBT Totoal Partition:", static_cast<std::uint32_t>(parts.size() + 2));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string n = std::to_string(i + 2);
    b.Set("MP BBT Partition " + n + " Start", parts[i].start);
    b.Set("MP BBT Partition " + n + " End", parts[i].end);
    b.Set("MP BBT Partition " + n + " Length", parts[i].length);
    b.Set("MP BBT Partition " + n + " Attribute", parts[i].attribute);
  }
}

// Partition 2: blocks 0-2; partition 3 skipped over blocks 0-99 (90 used from 3: room for 8 bad
// blocks); partition 4 replaced over 100-299.
const std::vector<Part> kParts = {{0, 3, 3, 1}, {3, 100, 90, 2}, {100, 300, 200, 3}};

Scheme* Of(SchemeBench& b) { return static_cast<Scheme*>(b.Scheme()); }

// A table entry of page 0: four little-endian 16-bit values.
std::array<std::uint32_t, 4> Entry(const unsigned char* page, std::uint32_t e) {
  const std::uint32_t chunk = (e * 8) / 512, at = chunk * 538 + (e * 8) % 512;
  std::array<std::uint32_t, 4> v{};
  for (int i = 0; i < 4; ++i) v[i] = page[at + 2 * i] | page[at + 2 * i + 1] << 8;
  return v;
}

unsigned char* TablePage(SchemeBench& b, int socket) {
  bench::Window w = b.MakeWindow(1, 1);
  const auto p = b.Page(1, 0, w.info);
  if (!p) return nullptr;
  EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return p->data[socket];
}

class MpBbt : public ::testing::Test {
 protected:
  void Start(const std::vector<Part>& parts = kParts, std::uint32_t blocks = 1024) {
    b.reset();
    b = std::make_unique<SchemeBench>(Geometry(blocks));
    SetParts(*b, parts);
    ASSERT_TRUE(b->Build(kId)) << b->ErrorMessage();
  }
  std::unique_ptr<SchemeBench> b;
};

TEST_F(MpBbt, PoolAndTablePageWithoutBadBlocks) {
  Start();
  EXPECT_EQ(b->Answers().prog_blocks, 973u);
  EXPECT_EQ(b->Answers().bb_style, BBMARK_PAGECHECK);
  EXPECT_EQ(b->Answers().bb_mark_offset, 0u);
  EXPECT_EQ(Of(*b)->PoolSize(), 51u);
  ASSERT_TRUE(b->PowerUp({})) << b->ErrorMessage();
  EXPECT_TRUE(b->Fails().empty());
  for (int s = 0; s < 4; ++s) {
    for (std::uint32_t i = 0; i < 51; ++i) ASSERT_EQ(Of(*b)->m_BB_RP_Table[s][i], 1023 - i);
  }
  const unsigned char* page = TablePage(*b, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(page, page + 8), (Bytes{0xEE, 0xEE, 0xFE, 0xFF, 0x00, 0x00, 0xFF, 0x03}));
  for (std::uint32_t e = 0; e < 51; ++e)
    ASSERT_EQ(Entry(page, e), (std::array<std::uint32_t, 4>{0xEEEE, 0xFFFE, 0, 1023 - e})) << e;
  for (std::uint32_t k = 408; k < 512; ++k) ASSERT_EQ(page[k], 0xFF) << k;  // beyond the table
  EXPECT_EQ(page[512], 0xBB);
  EXPECT_EQ(page[513], 0xBB);
  for (std::uint32_t k = 514; k < 518; ++k) EXPECT_EQ(page[k], 0xFF) << k;
  for (std::uint32_t c = 1; c < 4; ++c)
    for (std::uint32_t k = 0; k < 518; ++k) ASSERT_EQ(page[538 * c + k], 0xFF) << c << " " << k;
  for (std::uint32_t k = 2152; k < kPageBytes; ++k) ASSERT_EQ(page[k], 0xFF) << k;
  // Every socket has its own page.
  EXPECT_NE(TablePage(*b, 1), page);
  EXPECT_EQ(Bytes(TablePage(*b, 3), TablePage(*b, 3) + kPageBytes), Bytes(page, page + kPageBytes));
}

TEST_F(MpBbt, ChunkParityIsTheTwelveBitCodeAndCorrectsTwelveErrors) {
  Start();
  ASSERT_TRUE(b->PowerUp({{{120}, {}, {}, {}}})) << b->ErrorMessage();
  const unsigned char* page = TablePage(*b, 0);
  ASSERT_NE(page, nullptr);
  const ecc_test::BchDecoder dec(13, 0x201B, 12);
  std::mt19937 rng(81);
  for (std::uint32_t c = 0; c < 4; ++c) {
    const unsigned char* chunk = page + 538 * c;
    unsigned char want[20];
    BCH12().Encode(chunk, 518, want);
    ASSERT_EQ(Bytes(chunk + 518, chunk + 538), Bytes(want, want + 20)) << c;
    // Independently: message and parity form a codeword; 12 flipped bits are found again.
    auto par = ecc_test::StreamBits(chunk + 518, 20, ecc_test::BitOrder::kMsbFirst);
    par.resize(156);
    const ecc_test::BitPoly code =
        ecc_test::CodePoly(ecc_test::StreamBits(chunk, 518, ecc_test::BitOrder::kMsbFirst), par, 156, true);
    ecc_test::BitPoly bad = code;
    ecc_test::FlipRandomBits(bad, 12, rng);
    EXPECT_EQ(dec.Decode(bad), 12) << c;
    EXPECT_EQ(bad, code) << c;
  }
}

TEST_F(MpBbt, ReplacedPartitionTakesPoolBlocksInPoolOrder) {
  Start();
  // DUT 1: 150 and 120 in the replaced partition, 1020 in the pool; DUT 3: 299 (the last).
  ASSERT_TRUE(b->PowerUp({{{150, 120, 1020}, {}, {299}, {}}})) << b->ErrorMessage();
  EXPECT_EQ(*b->Translate(120), (PhysBlocks{1023, 120, 120, 120}));
  EXPECT_EQ(*b->Translate(150), (PhysBlocks{1022, 150, 150, 150}));
  EXPECT_EQ(*b->Translate(299), (PhysBlocks{299, 299, 1023, 299}));
  EXPECT_EQ(*b->Translate(121), (PhysBlocks{121, 121, 121, 121}));
  const unsigned char* p0 = TablePage(*b, 0);
  ASSERT_NE(p0, nullptr);
  EXPECT_EQ(Entry(p0, 0), (std::array<std::uint32_t, 4>{0, 120, 0, 1023}));
  EXPECT_EQ(Entry(p0, 1), (std::array<std::uint32_t, 4>{0, 150, 0, 1022}));
  EXPECT_EQ(Entry(p0, 2), (std::array<std::uint32_t, 4>{0xEEEE, 0xFFFE, 0, 1021}));
  EXPECT_EQ(Entry(p0, 3), (std::array<std::uint32_t, 4>{0xEEEE, 0xFFFE, 0, 1019}));  // 1020 is bad
  EXPECT_EQ(Entry(p0, 50), (std::array<std::uint32_t, 4>{0xEEEE, 0xFFFE, 0, 972}));
  const unsigned char* p2 = TablePage(*b, 2);
  EXPECT_EQ(Entry(p2, 0), (std::array<std::uint32_t, 4>{0, 299, 0, 1023}));
  EXPECT_EQ(Entry(p2, 1), (std::array<std::uint32_t, 4>{0xEEEE, 0xFFFE, 0, 1022}));
}

TEST_F(MpBbt, SkipMapKeepsThePairsOnConsecutiveGoodBlocks) {
  struct Case {
    std::vector<std::uint32_t> bad;
    std::map<std::uint32_t, std::uint32_t> want;  // logical -> physical on DUT 1
  };
  const std::vector<Case> cases = {
      {{8}, {{6, 6}, {7, 9}, {8, 10}, {9, 11}, {10, 12}}},
      {{10}, {{8, 8}, {9, 11}, {10, 12}, {11, 13}}},
      {{12}, {{10, 10}, {11, 13}, {12, 14}}},
      {{14}, {{12, 12}, {13, 15}, {14, 16}, {15, 17}}},
      {{7}, {{6, 6}, {7, 8}, {8, 9}}},                        // a plain skip keeps the pair together
      {{8, 10}, {{7, 11}, {8, 12}, {9, 13}, {10, 14}}},      // the first free pair after 8
      {{4, 9}, {{3, 3}, {4, 5}, {7, 10}, {8, 11}, {9, 12}}},  // 4 skipped: 7 on 8, 9 is bad
      {{16}, {{15, 15}, {16, 17}, {99, 100}}},                // not a pair: plain skip
  };
  for (const Case& c : cases) {
    Start();
    ASSERT_TRUE(b->PowerUp({{c.bad, {}, {}, {}}})) << b->ErrorMessage();
    for (const auto& [logical, phys] : c.want) {
      EXPECT_EQ((*b->Translate(logical))[0], phys) << "bad " << c.bad[0] << " logical " << logical;
      EXPECT_EQ((*b->Translate(logical))[1], logical);
    }
  }
}

TEST_F(MpBbt, PartitionsThatDoNotFitFailThePowerUp) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;
  };
  const std::vector<Case> cases = {
      {"nine bad blocks in the skipped partition's 90 blocks", {3, 10, 20, 30, 40, 50, 60, 70, 80}},
      {"a programmed block outside both partitions", {400}},
  };
  for (const Case& c : cases) {
    Start();
    EXPECT_FALSE(b->PowerUp({{{}, c.bad, {}, {}}})) << c.what;
    EXPECT_EQ(b->ErrorMessage(), "unexpected number or position of bad blocks see eventlog") << c.what;
    EXPECT_EQ(Of(*b)->MapBlock(), 0x2u) << c.what;
    EXPECT_TRUE(b->Fails().empty()) << c.what;
  }
  // Eight fit; a block outside the partitions that the job does not program does not matter.
  Start();
  b->Host().SetBlockSelected(1, 400, false);
  ASSERT_TRUE(b->PowerUp({{{}, {3, 10, 20, 30, 40, 50, 60, 400}, {}, {}}})) << b->ErrorMessage();
  EXPECT_EQ((*b->Translate(99))[1], 106u);
}

TEST_F(MpBbt, SkipWalkPastTheDeviceEndDoesNotFit) {
  // 100 blocks: pool 95-99; partition 3 maps all 100 logical blocks, so one bad block runs the
  // walk past the device.
  Start({{0, 3, 3, 0}, {3, 100, 90, 0}}, 100);
  EXPECT_EQ(Of(*b)->PoolSize(), 5u);
  EXPECT_FALSE(b->PowerUp({{{}, {}, {50}, {}}}));
  EXPECT_EQ(Of(*b)->MapBlock(), 0x4u);
  Start({{0, 3, 3, 0}, {3, 100, 90, 0}}, 100);
  ASSERT_TRUE(b->PowerUp({})) << b->ErrorMessage();
  EXPECT_EQ((*b->Translate(99))[0], 99u);
}

TEST_F(MpBbt, FourPartitionsLeaveTheReplacedPartitionEmpty) {
  Start({{0, 3, 3, 0}, {3, 100, 90, 0}});
  ASSERT_EQ(Of(*b)->PartitionCount(), 4u);
  const auto* r = Of(*b)->Records();
  EXPECT_EQ(r[0].start, kNone);
  EXPECT_EQ(r[1].end, 3u);
  EXPECT_EQ(r[2].start, 3u);
  EXPECT_EQ(r[3].start, kNone);
  EXPECT_EQ(r[3].end, kNone);
  EXPECT_EQ(r[3].length, kNone);
  EXPECT_EQ(r[3].attribute, kNone);
  b->Host().SetBlockSelected(1, 150, false);
  ASSERT_TRUE(b->PowerUp({{{5, 150}, {}, {}, {}}})) << b->ErrorMessage();
  EXPECT_EQ((*b->Translate(150))[0], 150u);
  EXPECT_EQ((*b->Translate(5))[0], 6u);
  const unsigned char* page = TablePage(*b, 0);
  for (std::uint32_t e = 0; e < 51; ++e) ASSERT_EQ(Entry(page, e)[0], 0xEEEEu) << e;
}

TEST_F(MpBbt, InitializeDeselectsBeyondLengthsAndSelectsTheTableBlocks) {
  b = std::make_unique<SchemeBench>(Geometry());
  SetParts(*b, {{0, 10, 3, 0}, {3, 100, 90, 0}, {100, 300, 150, 0}});
  b->Host().SetBlockSelected(1, 2, false);
  ASSERT_TRUE(b->Build(kId)) << b->ErrorMessage();
  auto& h = b->Host();
  EXPECT_TRUE(h.BlockSelected(1, 1));
  EXPECT_TRUE(h.BlockSelected(1, 2));
  for (std::uint32_t k = 3; k < 10; ++k) ASSERT_FALSE(h.BlockSelected(1, k)) << k;  // partition 2
  EXPECT_TRUE(h.BlockSelected(1, 0));
  for (std::uint32_t k = 10; k < 93; ++k) ASSERT_TRUE(h.BlockSelected(1, k)) << k;
  for (std::uint32_t k = 93; k < 100; ++k) ASSERT_FALSE(h.BlockSelected(1, k)) << k;
  for (std::uint32_t k = 100; k < 250; ++k) ASSERT_TRUE(h.BlockSelected(1, k)) << k;
  for (std::uint32_t k = 250; k < 300; ++k) ASSERT_FALSE(h.BlockSelected(1, k)) << k;
  EXPECT_TRUE(h.BlockSelected(1, 300));
}

TEST_F(MpBbt, PageDataGivesTheTablePageOnlyInPageZeroOfBlocksOneAndTwo) {
  Start();
  ASSERT_TRUE(b->PowerUp({})) << b->ErrorMessage();
  for (std::uint32_t blk : {1u, 2u}) {
    bench::Window w = b->MakeWindow(blk, 1);
    auto p = b->Page(blk, 0, w.info);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(p->data[s], Of(*b)->m_bBBTPageBuff[s]);
    p = b->Page(blk, 5, w.info);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(p->data[s], nullptr);
  }
  bench::Window w = b->MakeWindow(5, 1);
  const auto p = b->Page(5, 3, w.info);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p->data[0], w.bytes.data() + 3 * kPageBytes);
}

// The devices as the page check sees them: every byte 0xFF except the listed
// (socket index, block, page, offset) -> value.
using Marks = std::map<std::tuple<int, int, int, std::uint32_t>, std::uint8_t>;

SchemeBench::PageCheckReader Reader(const Marks& marks, bool tables) {
  return [marks, tables](int block, int page, const std::uint16_t* expected, const std::uint16_t* masks,
                         std::uint16_t* results) {
    const auto value = [&](int s, std::uint32_t k) -> std::uint16_t {
      const auto it = marks.find({s, block, page, k});
      if (it != marks.end()) return it->second;
      return tables && (block == 1 || block == 2) && page == 0 && (k == 512 || k == 513) ? 0xBB : 0xFF;
    };
    const auto judge = [&](std::uint32_t k) {
      std::uint16_t differ = 0;
      for (int s = 0; s < 4; ++s)
        if (((value(s, k) ^ expected[k]) & ~masks[k]) != 0) differ |= static_cast<std::uint16_t>(1u << s);
      results[k] = differ;
    };
    // Unmarked words read alike on every socket; the marked ones are judged one by one.
    for (std::uint32_t k = 0; k < kPageBytes; ++k) {
      const std::uint16_t v = tables && (block == 1 || block == 2) && page == 0 && (k == 512 || k == 513) ? 0xBB : 0xFF;
      results[k] = ((v ^ expected[k]) & ~masks[k]) != 0 ? 0xF : 0;
    }
    for (const auto& [key, v] : marks) {
      (void)v;
      if (std::get<1>(key) == block && std::get<2>(key) == page) judge(std::get<3>(key));
    }
  };
}

TEST_F(MpBbt, PageQueryComparesTheMarkBytes) {
  Start();
  BadBlockMgr* s = b->Scheme();
  EXPECT_EQ(s->BB_MarkGetNumPages(7), 2);
  for (int block : {1, 2, 3}) {
    for (int index : {0, 1}) {
      std::vector<std::uint16_t> expected(kPageBytes, 0x1234), masks(kPageBytes, 0);
      int page = -1;
      EXPECT_TRUE(s->BB_MarkQueryPage(index, block, page, expected.data(), masks.data()));
      EXPECT_EQ(page, index);
      const bool table = block != 3 && index == 0;
      for (std::uint32_t k = 0; k < kPageBytes; ++k) {
        const bool at = k == 512 || (table && k == 513);
        ASSERT_EQ(masks[k], at ? 0xFF00 : 0xFFFF) << block << " " << index << " " << k;
        ASSERT_EQ(expected[k], at ? (table ? 0x00BB : 0x0000) : 0x1234) << k;
      }
    }
  }
}

TEST_F(MpBbt, PageCheckFindsMarkedBlocksAndMissingTables) {
  Start();
  b->SetActiveDuts(0x7);  // DUT 4 out
  const Marks marks = {
      {{1, 5, 1, 512}, 0x00},    // block 5, page 1 on DUT 2
      {{0, 9, 0, 513}, 0x00},    // byte 513 is not a mark of other blocks
      {{2, 12, 0, 512}, 0x00},   // block 12 on DUT 3
      {{0, 12, 0, 512}, 0x0F},   // not 0x00
      {{3, 20, 0, 512}, 0x00},   // DUT 4 is not in the job
      {{0, 30, 2, 512}, 0x00},   // page 2 is not read
      {{0, 1, 1, 512}, 0x00},    // page 1 of a table block: a factory mark
  };
  const auto map = b->PageCheckScan(Reader(marks, true));
  ASSERT_TRUE(map.has_value()) << b->ErrorMessage();
  std::vector<std::uint8_t> want(1024, 0);
  want[1] = 0x01;
  want[5] = 0x02;
  want[12] = 0x04;
  EXPECT_EQ(*map, want);

  // No table on DUT 2 (byte 513 of block 2 differs): both table blocks bad there, no
  // information offered.
  Marks no_table = {{{1, 2, 0, 513}, 0xFF}};
  EXPECT_FALSE(b->PageCheckScan(Reader(no_table, true)).has_value());
  EXPECT_EQ(b->ErrorCode(), 0u);
  EXPECT_EQ(Of(*b)->m_bb_info_p[1], 0x00);
  EXPECT_EQ(Of(*b)->m_bb_info_p[2], 0x02);
  // A fresh device: no marks anywhere, blocks 1 and 2 bad on every socket in the job.
  EXPECT_FALSE(b->PageCheckScan(Reader({}, false)).has_value());
  EXPECT_EQ(Of(*b)->m_bb_info_p[1], 0x07);
  EXPECT_EQ(Of(*b)->m_bb_info_p[2], 0x07);
  EXPECT_EQ(Of(*b)->m_bb_info_p[3], 0x00);
  // The next scan starts clean.
  ASSERT_TRUE(b->PageCheckScan(Reader({}, true)).has_value());
  EXPECT_EQ(Of(*b)->m_bb_info_p[1], 0x00);
}

TEST_F(MpBbt, BadLowBlocksFailTheSocketWithoutALine) {
  for (std::uint32_t blk : {1u, 2u}) {
    Start();
    ASSERT_TRUE(b->PowerUp({{{}, {}, {blk}, {}}})) << b->ErrorMessage();
    EXPECT_EQ(b->Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}})) << blk;
    // Only the power-up's own listing of the bad blocks.
    for (const auto& l : b->Log()) EXPECT_TRUE(l.rfind("Skt", 0) == 0 || l.rfind("Bad blocking scheme", 0) == 0) << l;
    EXPECT_EQ(TablePage(*b, 2), nullptr);
    EXPECT_NE(TablePage(*b, 1), nullptr);
    EXPECT_EQ((*b->Translate(50))[2], 50u);  // no map: one to one
  }
  // Block 0 also fails through the base check, which writes its own line.
  Start();
  ASSERT_TRUE(b->PowerUp({{{0}, {}, {}, {}}})) << b->ErrorMessage();
  EXPECT_EQ(b->Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
  EXPECT_TRUE(b->Logged("Block 0 is bad on Skt4"));
  EXPECT_EQ(TablePage(*b, 0), nullptr);
  // A host that ends the power-up at the failure.
  Start();
  b->Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(b->PowerUp({{{}, {2}, {}, {}}}));
}

TEST_F(MpBbt, TooManyBadBlocksForThePool) {
  Start();
  std::vector<std::uint32_t> many;
  for (std::uint32_t k = 0; k < 52; ++k) many.push_back(400 + k);
  ASSERT_TRUE(b->PowerUp({{{}, {}, many, {}}})) << b->ErrorMessage();
  EXPECT_TRUE(b->Logged("Found too many bad blocks: 52, on DUT2, max allowed is 51 \n"));
  EXPECT_EQ(b->Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
  EXPECT_EQ(TablePage(*b, 2), nullptr);
  EXPECT_NE(TablePage(*b, 3), nullptr);
  // 51 fit (outside the partitions only when not programmed).
  Start();
  many.pop_back();
  for (std::uint32_t k : many) b->Host().SetBlockSelected(1, k, false);
  ASSERT_TRUE(b->PowerUp({{{}, {}, many, {}}})) << b->ErrorMessage();
  EXPECT_TRUE(b->Fails().empty());
  EXPECT_EQ(Entry(TablePage(*b, 2), 0)[3], 1023u);
}

struct Refusal {
  const char* what;
  std::uint32_t code;
  std::uint32_t line;
  std::string message;
};

void ExpectRefusal(SchemeBench& bench, const Refusal& r) {
  EXPECT_FALSE(bench.Build(kId)) << r.what;
  ASSERT_TRUE(bench.Error()) << r.what;
  EXPECT_EQ(bench.ErrorCode(), r.code) << r.what;
  if (r.line != 0) {
    EXPECT_EQ(bench.Error()->line, r.line) << r.what;
  }
  EXPECT_EQ(bench.ErrorMessage(), r.message) << r.what;
  EXPECT_STREQ(bench.Error()->file.c_str(), "..\\BBMgr_MP_BBT_with_12BitECC") << r.what;
}

TEST(MpBbtInit, DeviceRefusals) {
  struct Case {
    Refusal r;
    SchemeGeometry g;
  };
  SchemeGeometry bus16 = Geometry(), spare64 = Geometry(), big = Geometry(8192), main4k = Geometry();
  bus16.data_width = 16;
  spare64.spare_size = 64;
  main4k.page_size = 4096;
  const std::vector<Case> cases = {
      {{"16-bit bus", 553, 314, "Current only support 8 bit device."}, bus16},
      {{"64 spare bytes", 553, 318, "Current only support 2048+128 8bit."}, spare64},
      {{"4,096 main bytes", 553, 318, "Current only support 2048+128 8bit."}, main4k},
      {{"8,192 blocks", 553, 322, "Unsupport dev_block.currently only support <= 4096: page buff should change in SW"},
       big},
  };
  for (const Case& c : cases) {
    SchemeBench bench(c.g);
    SetParts(bench, kParts);
    ExpectRefusal(bench, c.r);
  }
  // 4,096 blocks are taken: pool 204, the table in all four chunks.
  SchemeBench ok(Geometry(4096));
  SetParts(ok, kParts);
  ASSERT_TRUE(ok.Build(kId)) << ok.ErrorMessage();
  EXPECT_EQ(ok.Answers().prog_blocks, 4096u - 204u);
  ASSERT_TRUE(ok.PowerUp({{{110}, {}, {}, {}}})) << ok.ErrorMessage();
  bench::Window w = ok.MakeWindow(1, 1);
  const unsigned char* page = ok.Page(1, 0, w.info)->data[0];
  EXPECT_EQ(Entry(page, 0), (std::array<std::uint32_t, 4>{0, 110, 0, 4095}));
  EXPECT_EQ(Entry(page, 64), (std::array<std::uint32_t, 4>{0xEEEE, 0xFFFE, 0, 4095 - 64}));  // chunk 1
  EXPECT_EQ(Entry(page, 203), (std::array<std::uint32_t, 4>{0xEEEE, 0xFFFE, 0, 4095 - 203}));  // chunk 3
  EXPECT_EQ(page[538 * 3 + 1632 - 1536], 0xFF);
  unsigned char want[20];
  BCH12().Encode(page + 538 * 3, 518, want);
  EXPECT_EQ(Bytes(page + 538 * 3 + 518, page + 538 * 4), Bytes(want, want + 20));
}

TEST(MpBbtInit, HostMemoryRefusals) {
  const std::vector<std::pair<std::size_t, Refusal>> cases = {
      {0, {"map", 545, 293, "No engoht memory for m_dwBlockMap\n"}},
      {1, {"page", 545, 299, "No engoht memory for m_bBBTPageBuff\n"}},
      {2, {"pool", 545, 304, "No engoht memory for m_BB_RP_Table\n"}},
      {9, {"socket 4's map", 545, 293, "No engoht memory for m_dwBlockMap\n"}},
  };
  for (const auto& [after, r] : cases) {
    SchemeBench bench(Geometry());
    SetParts(bench, kParts);
    bench.Host().RefuseAllocs(after, 1);
    ExpectRefusal(bench, r);
  }
}

TEST(MpBbtInit, PartitionRefusals) {
  struct Case {
    Refusal r;
    std::vector<Part> parts;
    const char* drop = nullptr;  // a key the job leaves out
  };
  const std::vector<Case> cases = {
      {{"no count", 553, 329, "Missing parameter: MP BBT Totoal Partition:"}, kParts, "MP BBT Totoal Partition:"},
      {{"no attribute", 553, 355, "Missing parameter: MP BBT Partition 2 Attribute"}, kParts,
       "MP BBT Partition 2 Attribute"},
      {{"no start", 553, 358, "Missing parameter: MP BBT Partition 4 Start"}, kParts, "MP BBT Partition 4 Start"},
      {{"no end", 553, 361, "Missing parameter: MP BBT Partition 3 End"}, kParts, "MP BBT Partition 3 End"},
      {{"no length", 553, 364, "Missing parameter: MP BBT Partition 3 Length"}, kParts, "MP BBT Partition 3 Length"},
      {{"three partitions", 553, 0, "MP BBT Totoal Partition: 3: 4 to 1024 partitions are supported"},
       {{0, 3, 3, 0}}},
      {{"skip end beyond the device", 553, 0, "MP BBT Partition 3 End 1025: beyond the 1024 device blocks"},
       {{0, 3, 3, 0}, {3, 1025, 90, 0}}},
      {{"replaced end beyond the device", 553, 0, "MP BBT Partition 4 End 2000: beyond the 1024 device blocks"},
       {{0, 3, 3, 0}, {3, 100, 90, 0}, {100, 2000, 10, 0}}},
      {{"skip start plus length", 553, 0, "MP BBT Partition 3 Start 3: start plus length 99 exceeds end 100"},
       {{0, 3, 3, 0}, {3, 100, 99, 0}}},
      {{"skip length wrapping", 553, 0,
        "MP BBT Partition 3 Start 3: start plus length 4294967295 exceeds end 100"},
       {{0, 3, 3, 0}, {3, 100, 0xFFFFFFFFu, 0}}},
      {{"replaced below the skipped end", 553, 0, "MP BBT Partition 4 Start 99: below partition 3 End 100"},
       {{0, 3, 3, 0}, {3, 100, 90, 0}, {99, 300, 10, 0}}},
  };
  for (const Case& c : cases) {
    SchemeBench bench(Geometry());
    SetParts(bench, c.parts);
    if (c.drop != nullptr) bench.Host().ClearFeature(c.drop);
    ExpectRefusal(bench, c.r);
  }
  // Start plus length of end + 1 is taken (no room for bad blocks).
  SchemeBench ok(Geometry());
  SetParts(ok, {{0, 3, 3, 0}, {3, 100, 98, 0}, {100, 100, 0, 0}});
  EXPECT_TRUE(ok.Build(kId)) << ok.ErrorMessage();
}

}  // namespace
