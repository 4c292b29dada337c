// "Skip Avaya" on the scheme bench: the padding of the optional QMP keys, the contiguity
// check, the partition heads worked out from each socket's linear skip, and the head page with
// its spare marker and t = 8 BCH parities, checked by a decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/filesystem/BBMgr_Skip_Avaya.h"
#include "ecc/ecc_decoders.h"
#include "partition/qmp_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using qmptest::Part;
using Bytes = std::vector<std::uint8_t>;

constexpr long kId = 267;
constexpr const char* kFile = "..\\BBMgr_Skip_Avaya";
constexpr std::uint32_t kBlockBytes = 64 * 2048;  // main bytes of a block: 0x20000
constexpr std::uint32_t kUnset = 0xFFFFFFFF;
constexpr std::int64_t kApply = -1;
constexpr std::int64_t kSelect0 = -2;  // BlockSelectSet(1, 0, 1)

// Nine contiguous partitions; the last ends at 1,000 so that bad blocks leave the skip room.
const std::vector<Part> kNine = {{0, 3, 2},     {4, 7, 2},       {8, 15, 4},      {16, 23, 4},   {24, 63, 30},
                                 {64, 103, 30}, {104, 303, 150}, {304, 503, 150}, {504, 1000, 400}};
const char* const kNames[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};

// Only the partitions given are set; the others' keys are absent (the defaults stand).
void Job(SchemeBench& b, const std::vector<Part>& parts) {
  for (std::size_t n = 1; n <= parts.size(); ++n) {
    const std::string base = "QMP Partition " + std::to_string(n) + " ";
    b.Set(base + "Start", parts[n - 1].start);
    b.Set(base + "End", parts[n - 1].end);
    b.Set(base + "Length", parts[n - 1].length);
  }
}

// The selection calls of Initialize: deselected blocks, kApply, kSelect0.
std::vector<std::int64_t> Selection(SchemeBench& b) {
  std::vector<std::int64_t> out;
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"})) {
    if (c.op == "BlockSelectApply") {
      out.push_back(kApply);
    } else if (c.args.at(2) == 1) {
      EXPECT_EQ(c.args.at(1), 0);
      out.push_back(kSelect0);
    } else {
      out.push_back(c.args.at(1));
    }
  }
  return out;
}

// The padding worked out from the Part's rule, highest partition first.
std::vector<std::int64_t> PaddingOf(const std::vector<Part>& parts) {
  std::vector<std::int64_t> want;
  const auto down = [&](std::int64_t hi, std::int64_t lo) {
    for (std::int64_t x = hi; x >= lo; --x) want.push_back(x);
  };
  for (int k = 15; k >= 0; --k) {
    const bool set = k < static_cast<int>(parts.size());
    const bool prev_set = k > 0 && k - 1 < static_cast<int>(parts.size());
    if (!set && prev_set) down(1023, parts[k - 1].start + parts[k - 1].length);
    if (set) {
      if (k == 15) down(1023, parts[15].start + parts[15].length);
      const std::int64_t lo = k == 0 ? 0 : parts[k - 1].start + parts[k - 1].length;
      down(std::int64_t{parts[k].start} - 1, lo);
    }
    want.push_back(kApply);
  }
  want.push_back(kSelect0);
  want.push_back(kApply);
  return want;
}

// The linear skip from block 0 over `bad`.
std::uint32_t Skip(std::uint32_t logical, const std::vector<std::uint32_t>& bad) {
  std::uint32_t phys = logical;
  for (;;) {
    std::uint32_t n = 0;
    for (std::uint32_t b : bad) n += b <= phys ? 1 : 0;
    if (logical + n == phys) return phys;
    phys = logical + n;
  }
}

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
void PutLe32(Bytes& v, std::size_t at, std::uint32_t x) {
  for (int k = 0; k < 4; ++k) v[at + k] = static_cast<std::uint8_t>(x >> (8 * k));
}

// The 428-byte head of a socket with these bad blocks, worked out from the layout's rule.
Bytes HeadOf(const std::vector<Part>& parts, const std::vector<std::uint32_t>& bad) {
  Bytes h(428, 0);
  PutLe32(h, 0, 0xB005F1AD);
  PutLe32(h, 4, 9);
  std::uint32_t start_block = Skip(parts[0].start, bad);
  std::uint32_t start = start_block * kBlockBytes;
  for (std::size_t e = 0; e < 9; ++e) {
    if (e > 0) start_block = start / kBlockBytes;
    const std::uint32_t area = (Skip(parts[e].end, bad) - start_block + 1) * kBlockBytes;
    PutLe32(h, 8 + 28 * e, start);
    PutLe32(h, 12 + 28 * e, parts[e].length * kBlockBytes);
    PutLe32(h, 16 + 28 * e, area);
    std::memcpy(&h[20 + 28 * e], kNames[e], std::strlen(kNames[e]));
    start += area;
  }
  return h;
}

bench::PageData HeadPage(SchemeBench& b, bench::Window& w) {
  const auto page = b.Page(0, 0, w.info);
  EXPECT_TRUE(page);
  return page ? *page : bench::PageData{};
}

TEST(SkipAvaya, NineContiguousPartitionsWithoutBadBlocks) {
  SchemeBench b;
  Job(b, kNine);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(Selection(b), PaddingOf(kNine));
  EXPECT_TRUE(b.Host().BlockSelected(1, 0));
  EXPECT_TRUE(b.Host().BlockSelected(1, 1));
  EXPECT_FALSE(b.Host().BlockSelected(1, 2));
  EXPECT_FALSE(b.Host().BlockSelected(1, 904));
  EXPECT_EQ(b.Answers().prog_blocks, 1004u);  // 1,024 less the 20 bad blocks allowed

  ASSERT_TRUE(b.PowerUp({}));
  auto* s = dynamic_cast<BBMgr_Skip_Avaya*>(b.Scheme());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_blocksize, 0x20000u);
  for (int d = 0; d < 4; ++d) {
    const unsigned char* head = s->m_head_p + 428 * d;
    for (std::size_t e = 0; e < 9; ++e) {
      SCOPED_TRACE(e);
      EXPECT_EQ(Le32(head + 8 + 28 * e), kNine[e].start * 0x20000u);
      EXPECT_EQ(Le32(head + 12 + 28 * e), kNine[e].length * 0x20000u);
      EXPECT_EQ(Le32(head + 16 + 28 * e), (kNine[e].end - kNine[e].start + 1) * 0x20000u);
    }
    EXPECT_EQ(Bytes(head, head + 428), HeadOf(kNine, {}));
  }
}

TEST(SkipAvaya, ABadBlockInPartitionOneMovesEveryLaterStart) {
  SchemeBench b;
  Job(b, kNine);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  const bench::SocketBadBlocks bad = {{{}, {1}, {2, 300, 600}, {10, 11}}};
  ASSERT_TRUE(b.PowerUp(bad));
  auto* s = dynamic_cast<BBMgr_Skip_Avaya*>(b.Scheme());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const unsigned char* head = s->m_head_p + 428 * d;
    EXPECT_EQ(Bytes(head, head + 428), HeadOf(kNine, bad[d]));
  }
  // DUT 2: partition 1 ends on block 4 (5 blocks), and every later one starts a block up.
  const unsigned char* dut2 = s->m_head_p + 428;
  EXPECT_EQ(Le32(dut2 + 16), 5u * 0x20000);
  for (std::size_t e = 1; e < 9; ++e) EXPECT_EQ(Le32(dut2 + 8 + 28 * e), (kNine[e].start + 1) * 0x20000u) << e;
  EXPECT_EQ(Le32(dut2 + 16 + 28 * 8), (kNine[8].end - kNine[8].start + 1) * 0x20000u);
}

TEST(SkipAvaya, PartitionsTenToSixteenShapeOnlyThePadding) {
  std::vector<Part> more = kNine;
  more[8].end = 1000;
  more.push_back({1001, 1010, 5});
  more.push_back({1011, 1020, 3});
  SchemeBench b;
  Job(b, more);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(Selection(b), PaddingOf(more));
  for (std::uint32_t blk : {1001u, 1005u, 1011u, 1013u}) EXPECT_TRUE(b.Host().BlockSelected(1, blk)) << blk;
  for (std::uint32_t blk : {1006u, 1010u, 1014u, 1023u}) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  ASSERT_TRUE(b.PowerUp({}));
  auto* s = dynamic_cast<BBMgr_Skip_Avaya*>(b.Scheme());
  EXPECT_EQ(Bytes(s->m_head_p, s->m_head_p + 428), HeadOf(kNine, {}));
}

TEST(SkipAvaya, APartitionNotFollowingTheOneBeforeEndsInitializeWith40) {
  std::vector<Part> parts = kNine;
  parts[1].start = 5;  // partition 1 ends at 3
  SchemeBench b;
  Job(b, parts);
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.ErrorMessage(), "");
  EXPECT_EQ(b.Error()->file, kFile);
  EXPECT_TRUE(b.Logged("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"));
  EXPECT_TRUE(b.Logged("Partition 1 start 5 not contiguous with Parition 0 end 3\n"));
}

TEST(SkipAvaya, AnUnsetEndOfTheFirstNinePartitionsRaises40AtPowerUp) {
  std::vector<Part> eight(kNine.begin(), kNine.begin() + 8);
  std::vector<Part> open_end = kNine;
  open_end[8].end = kUnset;
  for (const std::vector<Part>* parts : {&eight, &open_end}) {
    SchemeBench b;
    Job(b, *parts);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_FALSE(b.PowerUp({}));
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip");
  }
}

TEST(SkipAvaya, HeadPageCarriesTheHeadTheMarkerAndDecodableSectorParities) {
  SchemeBench b;
  Job(b, kNine);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  const bench::SocketBadBlocks bad = {{{}, {1}, {}, {}}};
  ASSERT_TRUE(b.PowerUp(bad));
  bench::Window w = b.MakeWindow(0, 1);
  const bench::PageData page = HeadPage(b, w);
  ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  // The parity of a sector of 512 x FF.
  const Bytes ff_parity = {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A};
  const ecc_test::BchDecoder dec(13, BCH_POLY_GF13, 8);
  std::mt19937 rng(267);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    ASSERT_NE(page.data[d], nullptr);
    const Bytes p(page.data[d], page.data[d] + 2112);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{0xAD, 0xF1, 0x05, 0xB0, 9, 0, 0, 0}));
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 428), HeadOf(kNine, bad[d]));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[8 + 28 * 8 + 12])), "AvayaFS");
    for (std::size_t k = 428; k < 2048; ++k) ASSERT_EQ(p[k], 0xFF) << k;
    const std::uint8_t* spare = &p[2048];
    std::set<std::size_t> written = {1, 2};
    EXPECT_EQ(spare[1], 0x85);
    EXPECT_EQ(spare[2], 0x19);
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t at = 16 * j + 3;
      for (std::size_t k = 0; k < 13; ++k) written.insert(at + k);
      const Bytes parity(spare + at, spare + at + 13);
      if (j > 0) {
        EXPECT_EQ(parity, ff_parity) << j;
      }
      // Each sector with its parity is a codeword; 8 flipped bits are corrected.
      const ecc_test::BitPoly word = ecc_test::CodePoly(
          ecc_test::StreamBits(&p[512 * j], 512, ecc_test::BitOrder::kMsbFirst),
          ecc_test::StreamBits(parity.data(), 13, ecc_test::BitOrder::kMsbFirst), 104, true);
      ecc_test::BitPoly damaged = word;
      EXPECT_EQ(dec.Decode(damaged), 0) << j;
      ecc_test::FlipRandomBits(damaged, 8, rng);
      EXPECT_EQ(dec.Decode(damaged), 8) << j;
      EXPECT_EQ(damaged, word) << j;
    }
    for (std::size_t k = 0; k < 64; ++k)
      if (written.count(k) == 0) {
        EXPECT_EQ(spare[k], 0xFF) << k;
      }
  }
  // The other pages of block 0 are the image's, for all sockets.
  const auto other = b.Page(0, 1, w.info);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(other->data[0], w.bytes.data() + b.PageBytes());
}

TEST(SkipAvaya, RefusedSettings) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    SchemeGeometry geometry;
    std::string message;
  };
  SchemeGeometry small_main;
  small_main.page_size = 1024;
  small_main.spare_size = 32;
  SchemeGeometry small_spare;
  small_spare.spare_size = 32;
  std::vector<Part> hole = kNine;
  hole[3] = {kUnset, kUnset, 0};
  std::vector<Part> backwards = kNine;
  backwards[2] = {2, 15, 4};
  std::vector<Part> long_data = kNine;
  long_data[1].length = 5;
  const Case cases[] = {
      {"1,024-byte main area", kNine, small_main,
       "Page size not supported: main area 1024 bytes, spare 32 bytes (the partition head page needs at least "
       "2048 + 64)."},
      {"a 32-byte spare", kNine, small_spare,
       "Page size not supported: main area 2048 bytes, spare 32 bytes (the partition head page needs at least "
       "2048 + 64)."},
      {"no partition", {}, {}, "Partition 1 is unused (its Start is 0xFFFFFFFF)."},
      {"a hole", hole, {}, "Partition 5 is used after unused partition 4."},
      {"out of order", backwards, {}, "Partition overlap: partition 3 Start 2 is not above partition 2 End 7."},
      {"data longer than its partition", long_data, {},
       "Partition length exceeds partition size: partition 2 Length 5, Size 4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b(c.geometry);
    Job(b, c.parts);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, kFile);
    EXPECT_TRUE(Selection(b).empty());
  }
}

TEST(SkipAvaya, WithoutHostMemoryInitializeRaises553) {
  for (std::size_t after : {0u, 1u, 4u}) {  // the head buffer, then the page buffers
    SCOPED_TRACE(after);
    SchemeBench b;
    Job(b, kNine);
    b.Host().RefuseAllocs(after);
    EXPECT_FALSE(b.Build(kId));
    b.Host().GrantAllocs();
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
    EXPECT_EQ(b.Error()->file, kFile);
  }
}

TEST(SkipAvaya, NameAndDestructorLines) {
  SchemeBench b;
  Job(b, kNine);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Skip Avaya"));
  EXPECT_EQ(qmptest::DestructorLines(b), "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

}  // namespace
