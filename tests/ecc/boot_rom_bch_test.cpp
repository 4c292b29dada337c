// The boot ROM's page code (BCH over GF(2^15), t = 16): field tables, generator, the class's
// polynomial arithmetic, known answers of CalBootRomEcc, agreement with a bit-serial division,
// and a decoder that corrects up to 16 errors in data and parity and flags 17.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <random>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/Monahans_BCH.h"
#include "ecc/ecc_decoders.h"
#include "ecc/ecc_raise_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ecc_test::BitPoly;

constexpr int kPageBytes = 2080;
constexpr int kParityBytes = 30;
constexpr std::uint32_t kPoly = 0x8003;  // x^15 + x + 1

const BCH& Bch() {
  static const std::unique_ptr<BCH> bch = std::make_unique<BCH>();
  return *bch;
}

BitPoly Generator() {
  BitPoly g(241);
  for (int j = 0; j <= 240; ++j) g[j] = static_cast<std::uint8_t>(Bch().GeneratorGet()[j]);
  return g;
}

// Message bit j of byte i is the coefficient of x^(16879 - 8i - j): bit 0 of byte 0 first.
std::vector<std::uint8_t> MessageHighFirst(const Bytes& page) {
  return ecc_test::StreamBits(page.data(), page.size(), ecc_test::BitOrder::kLsbFirst);
}

// Output byte k: bit 7 = x^(8k), ..., bit 0 = x^(8k+7).
Bytes PackRemainder(const BitPoly& r) {
  Bytes out(kParityBytes, 0);
  for (int p = 0; p < 240; ++p) {
    if (r[p]) out[p / 8] |= static_cast<std::uint8_t>(0x80 >> (p % 8));
  }
  return out;
}

BitPoly UnpackParity(const Bytes& parity) {
  BitPoly r(240);
  for (int p = 0; p < 240; ++p) r[p] = (parity[p / 8] >> (7 - p % 8)) & 1;
  return r;
}

Bytes Encode(const Bytes& page) {
  Bytes out(kParityBytes, 0xEE);
  CalBootRomEcc(page.data(), out.data());
  return out;
}

BitPoly Codeword(const Bytes& page, const Bytes& parity) {
  BitPoly c = UnpackParity(parity);
  const std::vector<std::uint8_t> msg = MessageHighFirst(page);
  c.resize(16880, 0);
  for (std::size_t n = 0; n < msg.size(); ++n) c[16879 - n] = msg[n];
  return c;
}

// Remainder of a(x) mod b(x) by schoolbook long division.
BitPoly LongDivision(BitPoly a, const BitPoly& b) {
  const std::size_t db = b.size() - 1;
  for (std::size_t p = a.size(); p-- > db;) {
    if (!a[p]) continue;
    for (std::size_t j = 0; j <= db; ++j) a[p - db + j] ^= b[j];
  }
  a.resize(db, 0);
  return a;
}

TEST(BootRomBchTables, FieldExponentsRootsAndPolynomial) {
  const auto& e2i = BCH::exp2IntConversionTable;
  EXPECT_EQ(e2i[0], 1);
  EXPECT_EQ(e2i[1], 2);
  EXPECT_EQ(e2i[14], 0x4000);
  EXPECT_EQ(e2i[15], 0x0003);  // x^15 = x + 1
  EXPECT_EQ(e2i[16], 0x0006);
  EXPECT_EQ(e2i[32767], 0);
  std::bitset<32768> seen;
  for (int e = 0; e < 32767; ++e) {
    ASSERT_GT(e2i[e], 0);
    ASSERT_LT(e2i[e], 32768);
    ASSERT_FALSE(seen[e2i[e]]) << "a^" << e << " repeats: the polynomial is not primitive";
    seen.set(e2i[e]);
  }

  const auto& root = BCH::root;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(root[i], i + 1);
  EXPECT_EQ(root[32], 34);
  EXPECT_EQ(root[33], 36);
  EXPECT_EQ(root[239], 31744);
  EXPECT_TRUE(std::is_sorted(root.begin(), root.end()));
  EXPECT_EQ(std::adjacent_find(root.begin(), root.end()), root.end());
  // Closed under doubling: each coset is whole.
  for (int r : root) EXPECT_TRUE(std::binary_search(root.begin(), root.end(), 2 * r % 32767)) << r;

  const std::array<int, 16> pp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(BCH::pp, pp);
}

TEST(BootRomBchTables, GeneratorHasTheRootsAndTheKnownCoefficients) {
  const BitPoly g = Generator();
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[240], 1);
  EXPECT_EQ(std::count(g.begin(), g.end(), 1), 139);
  const BitPoly low = {1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0};
  EXPECT_EQ(BitPoly(g.begin(), g.begin() + 16), low);
  // a^1 .. a^32 are roots (evaluated in an independent field).
  const ecc_test::GaloisField gf(15, kPoly);
  for (int i = 1; i <= 32; ++i) {
    int v = 0;
    for (int j = 0; j <= 240; ++j) {
      if (g[j]) v ^= gf.Exp(static_cast<long long>(i) * j);
    }
    EXPECT_EQ(v, 0) << "a^" << i;
  }
  // The general library derives the same generator from the field polynomial and t.
  const BinaryBch general(15, BCH_POLY_GF15, 16);
  ASSERT_EQ(general.ParityBitsGet(), 240);
  for (int j = 0; j <= 240; ++j) EXPECT_EQ(general.GeneratorCoefGet(j), g[j]) << j;
}

TEST(BootRomBchArithmetic, ExponentFormMultiplyAndAdd) {
  const int Z = BCH::ZERO;
  struct Case {
    int a, b, product, sum;
  };
  // sum: the exponent of a^a + a^b, from x^15 = x + 1.
  const Case cases[] = {
      {Z, 5, Z, 5}, {5, Z, Z, 5}, {Z, Z, Z, Z}, {3, 4, 7, Bch().add(3, 4)},
      {32766, 1, 0, Bch().add(32766, 1)}, {0, 15, 15, 1},  // 1 + (x + 1) = x
      {1, 15, 16, 0},                                       // x + (x + 1) = 1
      {7, 7, 14, Z},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BCH::multiply(c.a, c.b), c.product) << c.a << " * " << c.b;
    EXPECT_EQ(Bch().add(c.a, c.b), c.sum) << c.a << " + " << c.b;
  }
  // add agrees with the integer form for every pair of a sample.
  std::mt19937 rng(5);
  for (int i = 0; i < 1000; ++i) {
    const int a = static_cast<int>(rng() % 32767), b = static_cast<int>(rng() % 32767);
    const int sum = Bch().add(a, b);
    EXPECT_EQ(BCH::exp2IntConversionTable[sum], BCH::exp2IntConversionTable[a] ^ BCH::exp2IntConversionTable[b]);
  }
}

TEST(BootRomBchArithmetic, PolyMultInExponentForm) {
  const int Z = BCH::ZERO;
  const int one_plus_x[2] = {0, 0};
  int out[3];
  Bch().polyMult(one_plus_x, 1, one_plus_x, 1, out);  // (x + 1)^2 = x^2 + 1
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], Z);
  EXPECT_EQ(out[2], 0);
  const int p[2] = {1, 0}, q[2] = {2, 0};  // (x + a)(x + a^2) = x^2 + (a + a^2) x + a^3
  Bch().polyMult(p, 1, q, 1, out);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], Bch().add(1, 2));
  EXPECT_EQ(out[2], 0);
}

TEST(BootRomBchArithmetic, FindRemainderMatchesLongDivision) {
  std::mt19937 rng(6);
  for (int trial = 0; trial < 200; ++trial) {
    const int deg_gen = 1 + static_cast<int>(rng() % 300);
    const int deg_msg = static_cast<int>(rng() % 700);
    BitPoly gen(deg_gen + 1), msg(deg_msg + 1);
    for (auto& c : gen) c = rng() & 1;
    gen[deg_gen] = 1;
    for (auto& c : msg) c = rng() & 1;
    std::vector<int> gen_i(gen.begin(), gen.end()), msg_i(msg.begin(), msg.end()), rem(deg_gen, 7);
    Bch().findRemainderGF2(msg_i.data(), deg_msg, gen_i.data(), deg_gen, rem.data());
    BitPoly expected = deg_msg >= deg_gen ? LongDivision(msg, gen) : msg;
    expected.resize(deg_gen, 0);
    ASSERT_EQ(std::vector<int>(expected.begin(), expected.end()), rem)
        << "trial " << trial << ": degree " << deg_msg << " by " << deg_gen;
  }
}

TEST(BootRomBchKnownAnswers, ZeroPageOneBitAndLinearity) {
  EXPECT_EQ(Encode(Bytes(kPageBytes, 0)), Bytes(kParityBytes, 0));

  // Only x^240 set: the remainder is g(x) - x^240, byte k = g(8k) in bit 7 .. g(8k+7) in bit 0.
  Bytes last(kPageBytes, 0);
  last[2079] = 0x80;
  const Bytes p_last = Encode(last);
  EXPECT_EQ(p_last[0], 0x82);
  BitPoly g = Generator();
  g.resize(240);
  EXPECT_EQ(p_last, PackRemainder(g));

  // Bit 0 of byte 0 is x^16879.
  Bytes first(kPageBytes, 0);
  first[0] = 0x01;
  BitPoly x16879(16880, 0);
  x16879[16879] = 1;
  EXPECT_EQ(Encode(first), PackRemainder(LongDivision(x16879, Generator())));

  std::mt19937 rng(7);
  for (int trial = 0; trial < 10; ++trial) {
    const Bytes a = ecc_test::RandomBytes(kPageBytes, rng), b = ecc_test::RandomBytes(kPageBytes, rng);
    Bytes ab(kPageBytes);
    for (int i = 0; i < kPageBytes; ++i) ab[i] = a[i] ^ b[i];
    const Bytes pa = Encode(a), pb = Encode(b), pab = Encode(ab);
    for (int k = 0; k < kParityBytes; ++k) ASSERT_EQ(pab[k], pa[k] ^ pb[k]);
  }
}

TEST(BootRomBchKnownAnswers, EveryMessageBitHasItsOwnPowerOfX) {
  // x^(240 + k) mod g for k = 0 .. 16639, one register step apiece; message bit n of the
  // stream (bit n % 8 of byte n / 8) is x^(16879 - n).
  const BitPoly g = Generator();
  BitPoly r(g.begin(), g.begin() + 240);  // x^240 mod g
  std::vector<Bytes> expected(16640);
  for (int k = 0; k < 16640; ++k) {
    expected[16639 - k] = PackRemainder(r);
    const std::uint8_t top = r[239];
    for (int j = 239; j >= 1; --j) r[j] = r[j - 1] ^ (top & g[j]);
    r[0] = top;
  }
  Bytes page(kPageBytes, 0);
  for (int n = 0; n < 16640; ++n) {
    page[n / 8] = static_cast<std::uint8_t>(1 << (n % 8));
    ASSERT_EQ(Encode(page), expected[n]) << "message bit " << n;
    page[n / 8] = 0;
  }
}

TEST(BootRomBchReferenceModel, RandomPagesMatchBitSerialDivisionAndEncode) {
  std::mt19937 rng(8);
  const BitPoly g = Generator();
  for (int trial = 0; trial < 20; ++trial) {
    Bytes page = ecc_test::RandomBytes(kPageBytes, rng);
    if (trial == 0) page.assign(kPageBytes, 0xFF);
    const Bytes expected = PackRemainder(ecc_test::ReferenceRemainder(MessageHighFirst(page), g));
    ASSERT_EQ(Encode(page), expected) << "trial " << trial;

    // BCH::encode over the same message as one coefficient per entry.
    std::vector<int> msg(16880, 5), rem(240, 5);
    const std::vector<std::uint8_t> bits = MessageHighFirst(page);
    for (std::size_t n = 0; n < bits.size(); ++n) msg[16879 - n] = bits[n];
    Bch().encode(msg.data(), rem.data());
    for (int i = 0; i < 240; ++i) ASSERT_EQ(msg[i], 0);
    ASSERT_EQ(PackRemainder(BitPoly(rem.begin(), rem.end())), expected);
  }
}

TEST(BootRomBchDecoder, CorrectsUpTo16ErrorsAndFlags17) {
  const ecc_test::BchDecoder dec(15, kPoly, 16);
  std::mt19937 rng(9);
  int flagged = 0, trials_17 = 0;
  for (int errors = 0; errors <= 17; ++errors) {
    const int trials = errors == 17 ? 12 : 2;
    for (int trial = 0; trial < trials; ++trial) {
      const Bytes page = ecc_test::RandomBytes(kPageBytes, rng);
      const BitPoly sent = Codeword(page, Encode(page));
      const std::vector<int> s = dec.Syndromes(sent);
      ASSERT_TRUE(std::all_of(s.begin() + 1, s.end(), [](int v) { return v == 0; })) << "not a codeword";
      BitPoly received = sent;
      ecc_test::FlipRandomBits(received, errors, rng);
      const int result = dec.Decode(received);
      if (errors <= 16) {
        ASSERT_EQ(result, errors);
        ASSERT_EQ(received, sent);
      } else {
        ++trials_17;
        EXPECT_NE(received, sent);  // never taken back to the page that was sent
        flagged += result < 0;
      }
    }
  }
  EXPECT_GE(flagged, trials_17 - 1);
}

class BootRomBchRaise : public EccRaiseTest {};

TEST_F(BootRomBchRaise, ArgumentsOutOfRangeRaise39) {
  ExpectRaise([] { Bch().add(-1, 0); }, 39);
  ExpectRaise([] { Bch().add(0, 0x8000); }, 39);
  int gen[3] = {1, 1, 0};  // leading coefficient 0: not of degree 2
  int msg[8] = {1, 0, 1, 1, 0, 0, 1, 1};
  int rem[2] = {7, 7};
  ExpectRaise([&] { Bch().findRemainderGF2(msg, 7, gen, 2, rem); }, 39);
  ExpectRaise([&] { Bch().findRemainderGF2(msg, 7, gen, 0, rem); }, 39);
  ExpectRaise([&] { Bch().findRemainderGF2(msg, -1, gen, 1, rem); }, 39);
  EXPECT_EQ(rem[0], 7);
  EXPECT_EQ(rem[1], 7);
}

}  // namespace
