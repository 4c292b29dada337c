// The SG bad-block table schemes through the scheme bench: the 16-bit Hamming code and the 1 KB
// BCH code of the table pages (known answers and decoders), the table pages byte for byte, the
// maps with their table blocks, the partitions and their checks, the work space, the pages
// handed out, and the table read-back over the bench's page store.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/Ecc1Hamming.h"
#include "bbm/table/SgBbtScheme.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "support/scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using bench::SchemeBench;
using bench::SocketBadBlocks;
using namespace ecc_test;

// One device page as the table pages are laid out here: 2,048 main bytes followed by 64 spare
// bytes.
constexpr std::uint32_t kPage = 2112;
// Serves two ends: the value written to Start and End of an unused partition, and the physical
// block Translate gives where a logical block has none.
constexpr std::uint32_t kUnused = 0xFFFFFFFF;

// ---------------------------------------------------------------------------------------------
// Reference models from the code definitions.

// The 16-bit Hamming code of one 256-byte unit, bit by bit over the data addresses.
std::uint16_t HammingModel(const std::uint8_t* d) {
  // Bits 0 to 10 of c collect the XOR of the addresses of the set data bits, so flipping one bit
  // changes them by exactly its address. even0 and even1 are the parities over addresses whose bit
  // 0 or bit 1 is clear.
  std::uint32_t c = 0, even0 = 0, even1 = 0;
  for (std::uint32_t a = 0; a < 2048; ++a) {
    if (((d[a >> 3] >> (a & 7)) & 1) == 0) continue;
    for (int k = 0; k < 11; ++k)
      if ((a >> k) & 1) c ^= 1u << k;
    if ((a & 1) == 0) even0 ^= 1;
    if ((a & 2) == 0) even1 ^= 1;
  }
  // Bits 11 and 14 stay zero. Bit 15 is even1 XORed with the parity of bits 1 to 10. For a unit
  // with just address 0 set, c is 0 and both even parities are 1, giving 0x3000, and bit 15 makes
  // it 0xB000.
  c |= even0 << 12 | even1 << 13;
  std::uint32_t top = even1;
  for (int k = 1; k <= 10; ++k) top ^= (c >> k) & 1;
  return static_cast<std::uint16_t>(c | top << 15);
}

std::uint16_t Ecc1(const std::uint8_t* d) {
  // Preset to a pattern so that a call that writes nothing cannot pass for the valid code 0x0000.
  std::uint16_t code = 0xEEEE;
  NAND_m_Ecc1Calculate(d, &code, 256);
  return code;
}

// The generator of the t = 18 code over GF(2^14) (x^14 + x^5 + x^3 + x + 1) as the product of
// (x - a^j) over the conjugates of a, a^3, ..., a^35.
BitPoly GeneratorModel() {
  // 0x402B spells the field polynomial: bits 14, 5, 3, 1 and 0. g starts as the constant 1 and
  // grows by one root per inner step to degree 252, that is 18 classes of 14 conjugates.
  GaloisField gf(14, 0x402B);
  std::vector<int> g{1};  // field coefficients, lowest power first
  std::vector<bool> used(gf.n(), false);
  // Odd exponents suffice, because an even power of a is a conjugate of a lower one and has the
  // same minimal polynomial.
  for (int i = 1; i <= 35; i += 2) {
    // Doubling the exponent walks one conjugate class and stops on returning to a used exponent. A
    // starting exponent that is already used runs the loop zero times, so no root is multiplied in
    // twice.
    for (long long j = i; !used[static_cast<std::size_t>(j)]; j = (2 * j) % gf.n()) {
      used[static_cast<std::size_t>(j)] = true;
      const int root = gf.Exp(j);
      std::vector<int> next(g.size() + 1, 0);
      for (std::size_t k = 0; k < g.size(); ++k) {
        // Multiplies g by (x - root): the shifted copy goes one power up, the scaled copy stays.
        // Subtraction is XOR in this field, so the sign plays no part.
        next[k + 1] ^= g[k];
        next[k] ^= gf.Mul(g[k], root);
      }
      g.swap(next);
    }
  }
  BitPoly out(g.size());
  // The narrowing loses nothing: once whole conjugate classes are multiplied in, each coefficient
  // is 0 or 1. Stopping within a class would leave other field elements here.
  for (std::size_t k = 0; k < g.size(); ++k) out[k] = static_cast<std::uint8_t>(g[k]);
  return out;
}

// 32 parity bytes of 1,024 data bytes: data bits least significant first from the highest power,
// parity from x^251 down, packed least significant bit first.
Bytes BchModel(const std::uint8_t* data) {
  // Static, so the generator is built on the first call and reused by the later ones.
  static const BitPoly gen = GeneratorModel();
  const BitPoly rem = ReferenceRemainder(StreamBits(data, 1024, BitOrder::kLsbFirst), gen);
  // 252 parity bits fill 31 and a half of the 32 bytes; the high four bits of the last byte are
  // left at zero, as the known answers ending in 00 and 0E show.
  std::vector<std::uint8_t> bits(252);
  for (std::size_t n = 0; n < 252; ++n) bits[n] = rem[251 - n];
  return StreamPack(bits, BitOrder::kLsbFirst, 32);
}

// ---------------------------------------------------------------------------------------------
// Bench helpers.

struct Part {
  std::uint32_t start, end, length;
};

// The 64 partition keys: the given partitions from partition 1 on, the rest unused.
void SetPartitions(SchemeBench& b, const std::vector<Part>& parts) {
  // Writes each of the 16 partitions, not just the given ones, so a second call on the same bench
  // leaves nothing behind from a longer list. Parts beyond the sixteenth would be ignored.
  for (int n = 1; n <= 16; ++n) {
    const std::string k = "QMP Partition " + std::to_string(n) + " ";
    const bool used = static_cast<std::size_t>(n) <= parts.size();
    b.Set(k + "Start", used ? parts[n - 1].start : kUnused);
    b.Set(k + "End", used ? parts[n - 1].end : kUnused);
    b.Set(k + "Length", used ? parts[n - 1].length : 0);
    // A recognizable value, also given to unused partitions; SelectionAroundThePartitions looks
    // for it in m_part_attribute.
    b.Set(k + "Attribute", 7);
  }
}

// The cast is unchecked: call this only after a successful Build of one of the SG schemes and
// before Destroy.
SgBbtScheme& Sg(SchemeBench& b) { return *static_cast<SgBbtScheme*>(b.Scheme()); }

// Copies table page q of socket index s, counted from 0. Pages 0 and 1 are header and bitmap of
// the first copy, 2 and 3 those of the second, which is why the tests ask for 2 * copy and 2 *
// copy + 1.
Bytes PageOf(SchemeBench& b, int s, std::uint32_t q) {
  const std::uint8_t* p = Sg(b).TablePage(s, q);
  return Bytes(p, p + kPage);
}

// Checks the half-open range from `from` up to but not including `to`; an empty range counts as
// true.
bool AllOf(const Bytes& v, std::size_t from, std::size_t to, std::uint8_t value) {
  for (std::size_t i = from; i < to; ++i)
    if (v[i] != value) return false;
  return true;
}

std::uint32_t Le32(const Bytes& v, std::size_t at) {
  // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
  // shift into the sign bit of an int.
  return std::uint32_t{v[at]} | std::uint32_t{v[at + 1]} << 8 | std::uint32_t{v[at + 2]} << 16 |
         std::uint32_t{v[at + 3]} << 24;
}

// ---------------------------------------------------------------------------------------------
// Codes

TEST(SgHammingCode, KnownAnswersAndTheModel) {
  Bytes ff(256, 0xFF), zero(256, 0x00), abc(256, 0x00);
  abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
  // With each bit set, every address bit is counted 1,024 times and the even groups hold 1,024
  // bits as well, so the parities cancel. Erased and zeroed units therefore share the code 0.
  EXPECT_EQ(Ecc1(ff.data()), 0x0000);
  EXPECT_EQ(Ecc1(zero.data()), 0x0000);
  // The set bits of 61 62 63 lie at addresses 0, 5, 6, 9, 13, 14, 16, 17, 21 and 22, whose XOR is
  // 0x00B. Five have bit 0 clear and seven have bit 1 clear, so bits 12 and 13 are set; bits 1 to
  // 10 have even parity, so bit 15 is set too: 0xB00B.
  EXPECT_EQ(Ecc1(abc.data()), 0xB00B);
  std::mt19937 rng(42);
  for (int k = 0; k < 20; ++k) {
    const Bytes d = RandomBytes(256, rng);
    EXPECT_EQ(Ecc1(d.data()), HammingModel(d.data())) << k;
  }
  // Several units in one call, one code each; a trailing part gets none.
  Bytes three(3 * 256 + 100, 0);
  // Sets the first bit of the second unit, so its code becomes 0xB000 while the first unit's stays
  // 0. A mix-up of units would show.
  three[256] = 1;
  std::uint16_t codes[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  NAND_m_Ecc1Calculate(three.data(), codes, static_cast<std::uint32_t>(three.size()));
  EXPECT_EQ(codes[0], HammingModel(three.data()));
  EXPECT_EQ(codes[1], HammingModel(three.data() + 256));
  // 868 bytes hold three full units; the 100 left over must not touch the fourth slot.
  EXPECT_EQ(codes[3], 0xEEEE);
}

// A decoder: the syndrome of one flipped data bit spells its address in bits 0 to 10, with
// bits 12 and 13 the complements of address bits 0 and 1 and bit 15 their check.
TEST(SgHammingCode, EverySingleBitErrorIsLocated) {
  std::mt19937 rng(7);
  const Bytes d = RandomBytes(256, rng);
  const std::uint16_t stored = Ecc1(d.data());
  for (std::uint32_t a = 0; a < 2048; ++a) {
    Bytes bad = d;
    bad[a >> 3] ^= static_cast<std::uint8_t>(1u << (a & 7));
    // The code is linear, so the XOR of the two codes equals the code of the flipped bit alone.
    // For address 5 that is 0x2005: 5 in the low bits, bit 13 set because address bit 1 is clear.
    const std::uint16_t syn = stored ^ Ecc1(bad.data());
    const std::uint32_t where = syn & 0x7FF;
    ASSERT_EQ(where, a);
    ASSERT_EQ((syn >> 12) & 1, (~a) & 1) << a;
    ASSERT_EQ((syn >> 13) & 1, ((~a) >> 1) & 1) << a;
    // Mask 0x4800 picks bits 11 and 14, which the code leaves unused. An error at address 0 still
    // differs from no error, since bits 12 and 13 are then set.
    ASSERT_EQ(syn & 0x4800, 0) << a;
    bad[a >> 3] ^= static_cast<std::uint8_t>(1u << (where & 7));  // corrected
    ASSERT_EQ(bad, d);
  }
}

TEST(SgBchCode, KnownAnswersAndASecondEncoder) {
  // All-zero data must give zero parity in a linear code. All-FF data do not give FF parity, so
  // the erased-looking half of a version 2 table page still carries 32 parity bytes of its own.
  const Bytes zero(1024, 0x00), ff(1024, 0xFF);
  Bytes abc(1024, 0x00);
  abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
  const Bytes want_ff = {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2, 0x8E, 0x2A, 0x3E, 0xE1, 0xBA,
                         0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65, 0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x00};
  const Bytes want_abc = {0x6E, 0xF1, 0xFB, 0xA9, 0xFA, 0x49, 0x4A, 0x0C, 0xCD, 0x11, 0x7A, 0x85, 0xEB, 0xD8, 0x8F, 0xA4,
                          0x13, 0x5C, 0x91, 0x1E, 0x15, 0x83, 0x82, 0x5C, 0x71, 0xF1, 0xBE, 0x7A, 0x0A, 0xAA, 0x10, 0x0E};
  // Holds a pointer to the input, so the buffers above have to outlive the loop.
  struct Case {
    const char* name;
    const Bytes* data;
    Bytes want;
  };
  for (const Case& c : {Case{"00", &zero, Bytes(32, 0)}, Case{"FF", &ff, want_ff}, Case{"abc", &abc, want_abc}}) {
    // The 33rd byte is a guard that catches an encoder writing past its 32 parity bytes.
    Bytes p(33, 0xEE);
    BchStEncode(c.data->data(), p.data());
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 32), c.want) << c.name;
    EXPECT_EQ(p[32], 0xEE) << c.name;
    EXPECT_EQ(BchModel(c.data->data()), c.want) << c.name << " (model)";
  }
}

// ---------------------------------------------------------------------------------------------
// Version 1: "Skip_SG_BBT"

class SgBbt : public ::testing::Test {
 protected:
  // The key has to be set before Build, which reads it. Tests that need it missing call
  // b.Build(227) directly, because this helper would put it back.
  bool Build227(std::uint32_t hw_ecc = 0) {
    b.Set("Hardware ECC", hw_ecc);
    return b.Build(227);
  }
  SchemeBench b;
};

TEST_F(SgBbt, ConstructorMarkOffsetAndGeometry) {
  ASSERT_TRUE(Build227());
  EXPECT_EQ(b.Answers().bb_mark_offset, 48u);
  EXPECT_EQ(b.Answers().bb_style, BBMARK_DEFAULT);
  EXPECT_EQ(b.Answers().pre_prog_blocks, 0);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_TRUE(b.Logged("ECC config for BBT 0 \n"));
  b.Destroy();  // one scheme in the pool at a time

  // Each scheme gets its own bench with 512-byte pages and has to refuse the geometry with the
  // same code and text.
  for (long id : {227L, 244L, 272L, 303L, 309L}) {
    bench::SchemeGeometry g;
    g.page_size = 512;
    g.spare_size = 16;
    SchemeBench small(g);
    EXPECT_FALSE(small.Build(id)) << id;
    EXPECT_EQ(small.ErrorCode(), 553u) << id;
    EXPECT_EQ(small.ErrorMessage(), "Not supported NAND GEOMETRY ") << id;
  }
}

// The bitmap keeps two bits per block, four blocks to a byte with the lowest block in the lowest
// bits; 00 means bad and 11 good. Block 6 is byte 1, bits 4 and 5, hence 0xCF; block 1021 is byte
// 255, bits 2 and 3, hence 0xF3.
TEST_F(SgBbt, HeaderAndBitmapPagesWithAndWithoutHardwareEcc) {
  for (std::uint32_t hw : {0u, 1u}) {
    ASSERT_TRUE(Build227(hw)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{3, 6, 1021}, {}, {1023}, {}}}));
    for (int copy = 0; copy < 2; ++copy) {
      const Bytes h = PageOf(b, 0, 2 * copy);
      // Bytes 12 to 15 hold the length 0x200, low byte first, although the 1,024 blocks need just
      // 256 bytes of bitmap. The bad block count 3 follows at byte 16.
      EXPECT_EQ(Bytes(h.begin(), h.begin() + 20),
                (Bytes{0x42, 0x42, 0x54, 0x00, 0, 0, 0, 0, static_cast<std::uint8_t>(copy), 0, 0, 0, 0x00, 0x02, 0x00,
                       0x00, 3, 0, 0, 0}));
      EXPECT_TRUE(AllOf(h, 20, 31, 0x00));
      EXPECT_TRUE(AllOf(h, 31, 2048, 0xFF));
      const Bytes m = PageOf(b, 0, 2 * copy + 1);
      EXPECT_EQ(m[0], 0x3F);    // block 3
      EXPECT_EQ(m[1], 0xCF);    // block 6
      EXPECT_EQ(m[255], 0xF3);  // block 1021
      EXPECT_TRUE(AllOf(m, 2, 255, 0xFF));
      EXPECT_TRUE(AllOf(m, 256, 2048, 0xFF));
      for (const Bytes* p : {&h, &m}) {
        // With hardware ECC on, the spare area has to stay FF. With it off, eight two-byte codes,
        // one per 256-byte unit of the main area, stand low byte first in spare bytes 0 to 15.
        if (hw != 0) {
          EXPECT_TRUE(AllOf(*p, 2048, kPage, 0xFF));
          continue;
        }
        for (int k = 0; k < 8; ++k) {
          const std::uint16_t code = HammingModel(p->data() + 256 * k);
          EXPECT_EQ((*p)[2048 + 2 * k], code & 0xFF) << k;
          EXPECT_EQ((*p)[2048 + 2 * k + 1], code >> 8) << k;
        }
        EXPECT_TRUE(AllOf(*p, 2048 + 16, kPage, 0xFF));  // the mark at 48 included
      }
    }
    // A socket without bad blocks: count 0 and an all-FF bitmap.
    EXPECT_EQ(Le32(PageOf(b, 1, 0), 16), 0u);
    EXPECT_TRUE(AllOf(PageOf(b, 1, 1), 0, 2048, 0xFF));
    // Page 2 is the header of the second copy, so its copy field is 1. The page index follows the
    // copy and not the block it lands in, even though this socket has block 1023 bad.
    EXPECT_EQ(Le32(PageOf(b, 2, 2), 8), 1u);
  }
  // The header's eight codes for the page of a socket without bad blocks.
  ASSERT_TRUE(Build227(0));
  ASSERT_TRUE(b.PowerUp({}));
  const Bytes h = PageOf(b, 0, 0);
  EXPECT_EQ(h[2048], HammingModel(h.data()) & 0xFF);
}

TEST_F(SgBbt, ImageByLinearSkipTablesOnTheTwoHighestGoodBlocks) {
  ASSERT_TRUE(Build227());
  // Asked before PowerUp: the selection is already settled by Build and does not depend on the
  // sockets' bad blocks.
  EXPECT_TRUE(b.Host().BlockSelected(1, 1023));
  EXPECT_TRUE(b.Host().BlockSelected(1, 1022));
  ASSERT_TRUE(b.PowerUp({{{3}, {1023}, {1022, 1023}, {}}}));
  // Logical 1023 stands for the first copy and goes to the highest good block of each socket;
  // logical 1022 goes to the next good one below. With 1022 and 1023 bad, the third socket gets
  // 1021 and 1020.
  EXPECT_EQ(*b.Translate(1023), (bench::PhysBlocks{1023, 1022, 1021, 1023}));
  EXPECT_EQ(*b.Translate(1022), (bench::PhysBlocks{1022, 1021, 1020, 1022}));
  EXPECT_EQ(*b.Translate(2), (bench::PhysBlocks{2, 2, 2, 2}));
  EXPECT_EQ(*b.Translate(3), (bench::PhysBlocks{4, 3, 3, 3}));
  EXPECT_EQ(*b.Translate(1003), (bench::PhysBlocks{1004, 1003, 1003, 1003}));
  // Between the image area and the tables: no block.
  EXPECT_EQ(*b.Translate(1004), (bench::PhysBlocks{kUnused, kUnused, kUnused, kUnused}));
  // A block past the device gives no result and error 40, unlike block 1004 above, which gives a
  // result holding kUnused for each socket.
  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_TRUE(b.Fails().empty());
}

TEST_F(SgBbt, PagesHandedOut) {
  ASSERT_TRUE(Build227());
  ASSERT_TRUE(b.PowerUp({}));
  bench::Window w = b.MakeWindow(0, 1024);
  // The comparison is of pointers, so the scheme must hand out its own table pages. They are per
  // DUT because the sockets differ in bad blocks; block 1022 carries pages 2 and 3, the second
  // copy.
  for (std::uint32_t page : {0u, 1u}) {
    const auto p = b.Page(1023, page, w.info);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(p->data[s], Sg(b).TablePage(s, page));
    const auto q = b.Page(1022, page, w.info);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(q->data[s], Sg(b).TablePage(s, 2 + page));
  }
  // Past the two table pages, and in the block below the tables, the data come from the common
  // image again.
  EXPECT_EQ(b.Page(1023, 2, w.info)->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(b.Page(1021, 0, w.info)->mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST_F(SgBbt, WorkSpaceAndMissingKey) {
  // 0x8400 is 33,792 bytes, which is sixteen pages of 2,112: header and bitmap, two copies, four
  // sockets. One byte less must be refused.
  for (std::uint32_t ws : {0x8400u, 0x83FFu}) {
    b.Host().SetWorkSpaceSize(ws);
    const bool ok = Build227();
    EXPECT_EQ(ok, ws == 0x8400u);
    if (!ok) {
      EXPECT_EQ(b.ErrorCode(), 545u);
      EXPECT_EQ(b.ErrorMessage(), "ECC config for BBT 0 \nWork Space not large enough, check Database !!!");
    }
  }
  b.Host().SetWorkSpaceSize(0x83FF);
  ASSERT_FALSE(Build227(1));
  EXPECT_EQ(b.ErrorMessage(), "ECC config for BBT 1 \nWork Space not large enough, check Database !!!");

  b.Host().SetWorkSpaceSize(0x8400);
  b.Host().ClearFeature("Hardware ECC");
  EXPECT_FALSE(b.Build(227));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: Hardware ECC");
}

TEST_F(SgBbt, ImageBlockOnATableBlockFailsThatSocket) {
  // 19 bad blocks (the maximum 20 less one): the image's last block reaches the second highest
  // good block; 18 leave room.
  std::vector<std::uint32_t> nineteen, eighteen;
  // Blocks 100 to 118 lie below the image's last block 1003, so each shifts it by one: 1003 + 19 =
  // 1022, the second highest good block. With 18 it ends at 1021.
  for (std::uint32_t k = 0; k < 19; ++k) nineteen.push_back(100 + k);
  eighteen.assign(nineteen.begin(), nineteen.end() - 1);
  ASSERT_TRUE(Build227());
  ASSERT_TRUE(b.PowerUp({{{}, nineteen, eighteen, {}}}));
  // The second field is a socket mask: 2 is socket index 1, the one given nineteen bad blocks. The
  // log line names that socket DUT3, and index 0 appears as DUT4 in the partition tests.
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 2, 0, 1}}));
  EXPECT_TRUE(b.Logged("Block 1003 of the image lands on BBT1 in block 1022 on DUT3 \n"));
}

TEST_F(SgBbt, MapsGoBackWithTheScheme) {
  ASSERT_TRUE(Build227());
  ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
  // Makes sure buffers are really held first; without it the zero after Destroy would prove
  // nothing.
  EXPECT_GT(b.Host().OutstandingBufs(), 0u);
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u) << b.Host().LeakReport();
}

// ---------------------------------------------------------------------------------------------
// Version 1 with partitions: "Skip_SG_BBT_MPF"

class SgBbtMpf : public ::testing::Test {
 protected:
  bool Build244(const std::vector<Part>& parts) {
    b.Set("Hardware ECC", 0);
    SetPartitions(b, parts);
    return b.Build(244);
  }
  SchemeBench b;
};

TEST_F(SgBbtMpf, PartitionWalkAndShortage) {
  // The first partition spans 100 blocks for 98 of data, so it can absorb two bad blocks. The
  // second starts at 200 and takes 50.
  ASSERT_TRUE(Build244({{0, 99, 98}, {200, 299, 50}}));
  ASSERT_TRUE(b.PowerUp({{{10, 11}, {}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  for (std::uint32_t l : {0u, 9u}) EXPECT_EQ((*b.Translate(l))[0], l);
  for (std::uint32_t l : {10u, 50u, 97u}) EXPECT_EQ((*b.Translate(l))[0], l + 2);
  // Logical 98 and 99 lie within End but behind the 98 data blocks. The walk carries on with its
  // shift of two, past End, without failing the socket.
  EXPECT_EQ((*b.Translate(98))[0], 100u);
  EXPECT_EQ((*b.Translate(99))[0], 101u);
  EXPECT_EQ((*b.Translate(10))[1], 10u);
  EXPECT_EQ((*b.Translate(150))[0], kUnused);  // between partitions
  // The table blocks are mapped from the top of the device and are not shifted by bad blocks 10
  // and 11.
  EXPECT_EQ((*b.Translate(1023))[0], 1023u);
  EXPECT_EQ(Le32(PageOf(b, 0, 0), 16), 2u);
  // Selection: the data blocks and the tables only.
  EXPECT_TRUE(b.Host().BlockSelected(1, 97));
  // Selection follows Length and not End: data are blocks 0 to 97 and 200 to 249.
  EXPECT_FALSE(b.Host().BlockSelected(1, 98));
  EXPECT_FALSE(b.Host().BlockSelected(1, 150));
  EXPECT_TRUE(b.Host().BlockSelected(1, 249));
  EXPECT_FALSE(b.Host().BlockSelected(1, 250));
  EXPECT_TRUE(b.Host().BlockSelected(1, 1022));

  // A third bad block leaves 97 good ones for 98 data blocks, so the socket fails. The log counts
  // partitions from 0, while the Build messages count from 1.
  ASSERT_TRUE(b.PowerUp({{{10, 11, 50}, {}, {}, {}}}));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 1, 0, 1}}));
  EXPECT_TRUE(b.Logged("Not enough blocks in partition 0 on DUT4 \n"));
}

TEST_F(SgBbtMpf, NoPartitionUsedLeavesOnlyTheTables) {
  ASSERT_TRUE(Build244({}));
  for (std::uint32_t blk : {0u, 500u, 1021u}) EXPECT_FALSE(b.Host().BlockSelected(1, blk)) << blk;
  EXPECT_TRUE(b.Host().BlockSelected(1, 1022));
  EXPECT_TRUE(b.Host().BlockSelected(1, 1023));
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
  EXPECT_EQ(*b.Translate(0), (bench::PhysBlocks{kUnused, kUnused, kUnused, kUnused}));
  EXPECT_EQ(*b.Translate(1023), (bench::PhysBlocks{1023, 1023, 1023, 1023}));
}

TEST_F(SgBbtMpf, KeyAndLayoutErrors) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::uint32_t code;
    std::string message;
  };
  // The limits differ by a block: End 1024 is already outside the 1,024 blocks, and Start 1000
  // with Length 30 would run to 1029. In the last case the data end at 900 + 123 - 1 = 1022, a
  // table block, though End itself may be 1023.
  const std::vector<Case> cases = {
      {"End beyond the device", {{0, 1024, 10}}, 553, "Partition End Address exceeds device size."},
      {"Start beyond the device", {{1025, 1000, 0}}, 553, "Partition Start Address is invalid value."},
      {"data beyond the device", {{1000, 1020, 30}}, 553, "Partition Length is invalid value."},
      {"data on the second last block",
       {{0, 99, 50}, {900, 1023, 123}},
       553,
       "QMP Partition 2: data blocks 900 to 1022 reach the BBT blocks 1022 and 1023."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Build244(c.parts)) << c.name;
    EXPECT_EQ(b.ErrorCode(), c.code) << c.name;
    EXPECT_EQ(b.ErrorMessage(), c.message) << c.name;
  }
  EXPECT_TRUE(Build244({{900, 1023, 122}}));  // data up to 1021
  SetPartitions(b, {{0, 99, 98}});
  b.Host().ClearFeature("QMP Partition 1 Attribute");
  // Calls Build directly, since Build244 would write the cleared key again.
  EXPECT_FALSE(b.Build(244));
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: QMP Partition 1 Attribute");
  // Puts partition 1's key back, so that the missing one is partition 16's. The keys of an unused
  // partition are required as well.
  SetPartitions(b, {});
  b.Host().ClearFeature("QMP Partition 16 Attribute");
  EXPECT_FALSE(b.Build(244));
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: QMP Partition 16 Attribute");
}

TEST_F(SgBbtMpf, WorkSpaceMessageCarriesTheEccLine) {
  b.Host().SetWorkSpaceSize(0x83FF);
  // Set by hand because Build244 would force the key to 0, and the message has to show 1.
  b.Set("Hardware ECC", 1);
  SetPartitions(b, {{0, 99, 98}});
  EXPECT_FALSE(b.Build(244));
  EXPECT_EQ(b.ErrorCode(), 545u);
  EXPECT_EQ(b.ErrorMessage(), "ECC config for BBT 1 \nWork Space not large enough, check Database !!!");
}

// ---------------------------------------------------------------------------------------------
// Version 2: 272, 303 and 309

class SgBbtV2 : public ::testing::Test {
 protected:
  // The default partitions leave 20 spare blocks each (500 for 480 and 520 for 500) and end at
  // 1019, clear of the blocks the tables use on a device without bad blocks.
  bool Build(long id, const std::vector<Part>& parts = {{0, 499, 480}, {500, 1019, 500}}) {
    SetPartitions(b, parts);
    return b.Build(id);
  }
  SchemeBench b;
};

TEST_F(SgBbtV2, HeaderAndCodewordLayout) {
  ASSERT_TRUE(Build(272)) << b.ErrorMessage();
  EXPECT_EQ(b.Answers().bb_mark_offset, 48u);
  EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
  ASSERT_TRUE(b.PowerUp({{{7, 600}, {}, {}, {}}}));
  for (int copy = 0; copy < 2; ++copy) {
    const Bytes h = PageOf(b, 0, 2 * copy);
    // Version 2 records the length as 0x100, the 256 bytes that 1,024 blocks really take, and its
    // zero bytes run up to 64 instead of 31.
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 20),
              (Bytes{0x42, 0x42, 0x54, 0x00, 0, 0, 0, 0, static_cast<std::uint8_t>(copy), 0, 0, 0, 0x00, 0x01, 0x00, 0x00,
                     2, 0, 0, 0}));
    EXPECT_TRUE(AllOf(h, 20, 64, 0x00));
    EXPECT_TRUE(AllOf(h, 64, 1024, 0xFF));
    // The page is two codewords of 1,024 data and 32 parity bytes, 2 * 1,056 = 2,112, so they
    // ignore the border between main and spare area. The second codeword's data start at 1056 and
    // its parity at 2080.
    EXPECT_TRUE(AllOf(h, 1056, 2080, 0xFF));
    EXPECT_EQ(Bytes(h.begin() + 1024, h.begin() + 1056), BchModel(h.data()));
    EXPECT_EQ(Bytes(h.begin() + 2080, h.end()), BchModel(h.data() + 1056));
    const Bytes m = PageOf(b, 0, 2 * copy + 1);
    EXPECT_EQ(m[1], 0x3F);    // block 7
    EXPECT_EQ(m[150], 0xFC);  // block 600
    EXPECT_EQ(Bytes(m.begin() + 1024, m.begin() + 1056), BchModel(m.data()));
    EXPECT_EQ(Bytes(m.begin() + 2080, m.end()), BchModel(m.data() + 1056));
  }
  // The mark position 2,096 lies in the second codeword's parity: all-FF data give 4E 58 ...
  // D9 00, whose byte 16 is EF.
  EXPECT_EQ(PageOf(b, 0, 0)[2096], 0xEF);
}

// The codeword of a header page corrects 18 bit errors (reference decoder).
TEST_F(SgBbtV2, HeaderCodewordCorrectsEighteenErrors) {
  ASSERT_TRUE(Build(272));
  ASSERT_TRUE(b.PowerUp({{{7}, {}, {}, {}}}));
  const Bytes h = PageOf(b, 0, 0);
  const BitPoly code = CodePoly(StreamBits(h.data(), 1024, BitOrder::kLsbFirst),
                                [&] {
                                  std::vector<std::uint8_t> p = StreamBits(h.data() + 1024, 32, BitOrder::kLsbFirst);
                                  // The 32 stored bytes unpack to 256 bits; the last four are
                                  // padding and do not belong to the codeword.
                                  p.resize(252);
                                  return p;
                                }(),
                                252, true);
  BchDecoder dec(14, 0x402B, 18);
  std::mt19937 rng(3);
  BitPoly bad = code;
  // 18 is the most errors this code is built to correct. The decoder has to report that count and
  // also restore the exact codeword.
  FlipRandomBits(bad, 18, rng);
  EXPECT_EQ(dec.Decode(bad), 18);
  EXPECT_EQ(bad, code);
}

TEST_F(SgBbtV2, PagesHandedOutPerScheme) {
  struct Case {
    long id;
    std::uint32_t table_pages;
  };
  // Scheme 272 repeats header and bitmap in pages 2 and 3, 303 writes them once, and 309 writes no
  // table. Pages behind the tables come from the common image.
  for (const Case& c : {Case{272, 4}, Case{303, 2}, Case{309, 0}}) {
    ASSERT_TRUE(Build(c.id)) << c.id << " " << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({}));
    bench::Window w = b.MakeWindow(0, 1024);
    for (std::uint32_t block : {1022u, 1023u}) {
      for (std::uint32_t page = 0; page < 6; ++page) {
        const auto p = b.Page(block, page, w.info);
        ASSERT_TRUE(p) << c.id;
        const bool table = page < c.table_pages;
        EXPECT_EQ(p->mode, table ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_COMMON)
            << c.id << " block " << block << " page " << page;
        if (table) {
          // page % 2 expresses the repeat: for block 1022, pages 0 and 2 are table page 2, and
          // pages 1 and 3 are table page 3.
          EXPECT_EQ(p->data[2], Sg(b).TablePage(2, (block == 1023 ? 0 : 2) + page % 2)) << c.id << " page " << page;
        }
      }
    }
    // Without table pages to write, 309 leaves the top blocks unselected, and it asks for the
    // default mark style instead of the table style.
    EXPECT_EQ(b.Host().BlockSelected(1, 1023), c.table_pages > 0) << c.id;
    EXPECT_EQ(b.Answers().bb_style, c.id == 309 ? BBMARK_DEFAULT : BBMARK_TABLE) << c.id;
  }
}

TEST_F(SgBbtV2, SelectionAroundThePartitions) {
  ASSERT_TRUE(Build(272, {{10, 99, 80}, {200, 499, 250}}));
  const std::vector<std::pair<std::uint32_t, bool>> want = {
      {0, false}, {9, false}, {10, true}, {89, true}, {90, false}, {199, false},
      {200, true}, {449, true}, {450, false}, {1021, false}, {1022, true}, {1023, true}};
  for (const auto& [blk, on] : want) EXPECT_EQ(b.Host().BlockSelected(1, blk), on) << blk;
  // Gaps are counted from the end of the data, not from End: 10 blocks before the first partition,
  // 200 - 90 = 110 between the two, and 1024 - 450 = 574 behind the last.
  EXPECT_EQ(Sg(b).m_part_gap[0], 10u);
  EXPECT_EQ(Sg(b).m_part_gap[1], 110u);
  EXPECT_EQ(Sg(b).m_part_gap[2], 1024u - 450u);
  EXPECT_EQ(Sg(b).m_part_attribute[0], 7u);
}

TEST_F(SgBbtV2, InitializeChecks) {
  struct Case {
    const char* name;
    long id;
    std::vector<Part> parts;
    std::uint32_t code;
    std::string message;
  };
  // An End of kUnused is accepted as such and shows in the text as 4294967295, so the overlap
  // check has to go by Length too: data 0 to 149 run over Start 100.
  const std::vector<Case> cases = {
      {"hole", 272, {{0, 99, 90}, {kUnused, kUnused, 0}, {300, 399, 50}}, 553,
       "QMP Partition 3 is used after unused QMP Partition 2."},
      {"overlap", 303, {{0, 99, 50}, {90, 199, 50}}, 553,
       "QMP Partition 2 (Start 90) is out of order with or overlaps QMP Partition 1 (Start 0, End 99, Length 50)."},
      {"out of order", 272, {{500, 599, 50}, {0, 99, 50}}, 553,
       "QMP Partition 2 (Start 0) is out of order with or overlaps QMP Partition 1 (Start 500, End 599, Length 50)."},
      {"data past the next Start", 309, {{0, kUnused, 150}, {100, 199, 50}}, 553,
       "QMP Partition 2 (Start 100) is out of order with or overlaps QMP Partition 1 (Start 0, End 4294967295, "
       "Length 150)."},
      {"data past the device", 309, {{1000, kUnused, 30}}, 553,
       "QMP Partition 1: Start 1000 and Length 30 run past the device of 1024 blocks."},
      {"data on a table block", 272, {{0, 1023, 1023}}, 553,
       "QMP Partition 1: data blocks 0 to 1022 reach the BBT blocks 1022 and 1023."},
      {"End beyond the device", 303, {{0, 1024, 10}}, 553, "Partition End Address exceeds device size."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Build(c.id, c.parts)) << c.name;
    EXPECT_EQ(b.ErrorCode(), c.code) << c.name;
    EXPECT_EQ(b.ErrorMessage(), c.message) << c.name;
  }
  // No table written: a partition may reach the last blocks; no partition at all is valid.
  EXPECT_TRUE(Build(309, {{0, 1023, 1000}})) << b.ErrorMessage();
  EXPECT_TRUE(Build(272, {})) << b.ErrorMessage();

  b.Host().SetWorkSpaceSize(0x83FF);
  // 309 needs the full work space although it writes no table. The message has no ECC line in
  // front, unlike version 1.
  EXPECT_FALSE(Build(309));
  EXPECT_EQ(b.ErrorCode(), 545u);
  EXPECT_EQ(b.ErrorMessage(), "Work Space not large enough, check Database !!!");
  b.Host().SetWorkSpaceSize(0x8400);
  EXPECT_TRUE(Build(303));

  // Host memory: the read-back buffer, then a map.
  b.Host().RefuseAllocs(0, 1);
  EXPECT_FALSE(Build(272));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
  // Lets one allocation through and refuses the next, so the failure moves from the read-back
  // buffer to a map. The two cases report different codes, 553 and 545.
  b.Host().RefuseAllocs(1, 1);
  EXPECT_FALSE(Build(272));
  EXPECT_EQ(b.ErrorCode(), 545u);
  EXPECT_EQ(b.ErrorMessage(), "No engoht memory for m_dwBlockMap\n");
  // Ends the refusal.
  b.Host().GrantAllocs();
}

TEST(SgBbtV2Geometry, BitmapBeyondAPageIsRefused) {
  bench::SchemeGeometry g;
  // At two bits per block, 16,384 blocks need 4,096 bytes, twice the main area of a page. The
  // partition is valid, so the bitmap size alone causes the error.
  g.dev_blocks = 16384;
  g.img_blocks = 64;
  SchemeBench b(g);
  SetPartitions(b, {{0, 99, 90}});
  EXPECT_FALSE(b.Build(272));
  EXPECT_EQ(b.ErrorCode(), 553u);
  const std::string text = "Current only support BBT 1 page,Device block is 16384, page main area size is 2048\n";
  EXPECT_EQ(b.ErrorMessage(), text);
  EXPECT_TRUE(b.Logged(text));
}

TEST_F(SgBbtV2, PartitionDataOnATableBlockFailsThatSocket) {
  // No table written, but the two highest good blocks are still mapped: DUT 1's bad block
  // pushes its partition's last data block onto the second highest good block.
  ASSERT_TRUE(Build(309, {{900, 1023, 122}}));
  // Data 900 to 1021 shift by one behind bad block 950 and end on 1022. The partition still has
  // 123 good blocks for 122, so the failure comes from the table block and not from a shortage.
  ASSERT_TRUE(b.PowerUp({{{950}, {}, {}, {}}}));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 1, 0, 1}}));
  EXPECT_TRUE(b.Logged("Block 1021 of partition 0 lands on BBT1 in block 1022 on DUT4 \n"));
  bench::Window w = b.MakeWindow(0, 1024);
  EXPECT_EQ(b.Page(1023, 0, w.info)->mode, BadBlockMgr::DATA_MODE_COMMON);
}

// Write the tables, then read them back as the next power-up does.
class SgBbtReadBack : public SgBbtV2 {
 protected:
  // Builds the scheme, maps the tables around the given bad blocks and writes logical blocks 1022
  // and 1023 into the store. A failed ASSERT leaves just this helper, not the calling test.
  void ProgramTables(long id, const SocketBadBlocks& bad, bench::PageStore& store) {
    ASSERT_TRUE(Build(id)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp(bad));
    ASSERT_TRUE(b.ProgramBlocks(store, {1022, 1023}, id == 272 ? 4 : 2));
  }
};

TEST_F(SgBbtReadBack, FreshProgrammedAndMixedDevices) {
  for (long id : {272L, 303L}) {
    b.SetActiveDuts(0xF);  // the sockets failed by the last round back in the job
    b.Host().ClearFailReports();
    bench::PageStore fresh(b);
    ASSERT_TRUE(Build(id));
    // On fully erased devices the scan has to give no map.
    EXPECT_FALSE(b.TableScan(fresh.Reader())) << id;

    bench::PageStore store(b);
    const SocketBadBlocks bad = {{{7, 600}, {}, {1023}, {3, 1022}}};
    ProgramTables(id, bad, store);
    b.ClearLog();
    auto map = b.TableScan(store.Reader());
    ASSERT_TRUE(map) << id;
    // Bad blocks 1022 and 1023 are absent from the expected map: the scan drops what the tables
    // say about the last two blocks.
    EXPECT_EQ(*map, SchemeBench::MapOf({{{7, 600}, {}, {}, {3}}}, 1024)) << id;
    EXPECT_TRUE(b.Fails().empty());
    // DUT 3's tables lie in 1022 and 1021: the read-back finds its BBT0 as the second copy.
    EXPECT_EQ(Sg(b).m_bbt_block[0], 1023u);
    EXPECT_EQ(Sg(b).m_bbt_block[2], 1022u);
    EXPECT_EQ(Sg(b).m_bbt_page_found, 3);

    // Two fresh devices beside two programmed ones.
    for (int s : {2, 3})
      for (std::uint32_t blk = 1020; blk < 1024; ++blk) store.EraseBlock(s, blk);
    // Clears earlier records so that the final comparison sees those of the mixed scan alone.
    b.Host().ClearFailReports();
    ASSERT_TRUE(b.PowerUp(bad));  // the detection's end: the taken-over tables are forgotten
    map = b.TableScan(store.Reader());
    ASSERT_TRUE(map);
    EXPECT_TRUE(b.Logged("Fresh and Reprogram devices are mixed 1")) << id;
    // Masks 4 and 8 are the two erased sockets. The programmed ones are not failed, and the scan
    // still returns a map.
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 4, 0x4242, 1}, {6, 8, 0x4242, 1}})) << id;
  }
}

TEST_F(SgBbtReadBack, DestroyedHeaderMarksOnTableBlocksAndTwoBitFields) {
  bench::PageStore store(b);
  ProgramTables(272, {{{7}, {7}, {}, {}}}, store);
  // Arguments are socket index, block, page, byte and value. With byte 1 of the signature gone,
  // the scan has to fall back to this socket's second copy in block 1022.
  store.Poke(1, 1023, 0, 1, 0x00);     // DUT 2's BBT0 header destroyed
  store.Poke(0, 1023, 1, 255, 0x0F);   // blocks 1022 and 1023 marked bad
  // 0xE4 is 11 10 01 00 from the top, and just the field 00 counts as bad. The pokes leave the
  // parity as programmed yet their values reach the map, so this test relies on the scan taking
  // the bitmap bytes uncorrected.
  store.Poke(0, 1023, 1, 10, 0xE4);    // block 40 00, 41 01, 42 10, 43 11
  const auto map = b.TableScan(store.Reader());
  ASSERT_TRUE(map);
  EXPECT_EQ(Sg(b).m_bbt_block[1], 1022u);
  // Each map byte is a socket mask: block 7 is bad on sockets 0 and 1, the latter read from its
  // second copy.
  EXPECT_EQ((*map)[7], 0x03);
  EXPECT_EQ((*map)[40], 0x01);
  for (std::uint32_t blk : {41u, 42u, 43u, 1022u, 1023u}) EXPECT_EQ((*map)[blk], 0x00) << blk;
  EXPECT_TRUE(b.Fails().empty());
}

TEST_F(SgBbtReadBack, BothLastBlocksBadFindsNoTable) {
  bench::PageStore store(b);
  // The tables land on blocks 1021 and 1020, and the scan must report no map although they are
  // there.
  ProgramTables(303, {{{1022, 1023}, {1022, 1023}, {1022, 1023}, {1022, 1023}}}, store);
  EXPECT_FALSE(b.TableScan(store.Reader()));
}

TEST_F(SgBbtV2, BuffersGoBackWithTheScheme) {
  for (long id : {272L, 303L, 309L}) {
    ASSERT_TRUE(Build(id));
    // PowerUp comes before Destroy so that the check covers a scheme whose maps have been in use
    // as well as one just built.
    ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}}));
    b.Destroy();
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u) << id << b.Host().LeakReport();
  }
}

}  // namespace
