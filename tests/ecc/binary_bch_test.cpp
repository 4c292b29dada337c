// Binary BCH library: generator tables, known answers of every encoder form, agreement with a
// bit-serial division in every bit order, single-bit messages that pin each bit's power of x,
// linearity, and a decoder that corrects up to t errors in data and parity and flags t + 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "ecc/ecc_decoders.h"
#include "ecc/ecc_raise_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ecc_test::BitOrder;
using ecc_test::BitPoly;

// Character k becomes the coefficient of x^k, lowest power first, so "1101" is 1 + x + x^3.
// HasRoots and the bit-serial division rely on this index-equals-power order.
BitPoly FromText(const std::string& text) {
  BitPoly g;
  for (char c : text) g.push_back(static_cast<std::uint8_t>(c - '0'));
  return g;
}

// An encoder form: its code, message length, bit orders and entry point.
struct Form {
  const char* name;
  int m;
  std::uint32_t poly;
  int t;
  std::size_t msg_bytes;
  // Holds m * t parity bits rounded up to whole bytes, and to an even count in halfword order: 13
  // * 8 = 104 bits take 13 bytes as a plain byte stream but 14 for i.MX51.
  std::size_t parity_bytes;
  BitOrder order;  // of message and parity alike
  // Inverted forms map an all-FF message to all-FF parity, so the zero-message and linearity tests
  // skip them.
  bool invert;     // message and parity inverted
  // Takes no length: each entry fixes its own, which must agree with msg_bytes. It returns void,
  // as gtest requires of a function using ASSERT_EQ; a failed assertion leaves only the lambda,
  // and the caller carries on.
  std::function<void(const std::uint8_t*, std::uint8_t*)> encode;
};

// The numbers passed to each encoder must agree with the descriptive fields, since the reference
// parity is computed from the fields alone. BchTableEncode takes its length in bits (524 bytes is
// 4192) and selects GF(2^13) with 0 and GF(2^14) with 1.
std::vector<Form> Forms() {
  auto general = [](int m, std::uint32_t poly, int t, std::size_t n, BinaryBch::Layout layout) {
    // Captures by value because the returned closure outlives this call and its parameters.
    return [=](const std::uint8_t* d, std::uint8_t* p) { BchCodeGet(m, poly, t).Encode(d, n, p, layout); };
  };
  return {
      {"block-0 table, 524 bytes", 13, BCH_POLY_GF13, 8, 524, 13, BitOrder::kLsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { BchTableEncode(8, 4192, 0, d, p); }},
      {"block-0 table, 512 bytes", 13, BCH_POLY_GF13, 8, 512, 13, BitOrder::kLsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { BchTableEncode(8, 4096, 0, d, p); }},
      {"table, GF(2^13) t = 2", 13, BCH_POLY_GF13, 2, 128, 4, BitOrder::kLsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { BchTableEncode(2, 1024, 0, d, p); }},
      {"table, GF(2^13) t = 40", 13, BCH_POLY_GF13, 40, 512, 65, BitOrder::kLsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { BchTableEncode(40, 4096, 0, d, p); }},
      {"table, GF(2^14) t = 2", 14, BCH_POLY_GF14, 2, 4, 4, BitOrder::kLsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { BchTableEncode(2, 32, 1, d, p); }},
      {"table, GF(2^14) t = 40", 14, BCH_POLY_GF14, 40, 1024, 70, BitOrder::kLsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { BchTableEncode(40, 8192, 1, d, p); }},
      {"ST unit", 14, BCH_POLY_GF14, 18, 1024, 32, BitOrder::kLsbFirst, false, BchStEncode},
      {"SNS unit", 14, BCH_POLY_GF14_SNS, 12, 1033, 21, BitOrder::kLsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { BchSnsEncode(d, d + 1024, p); }},
      {"7-byte, most significant bit first", 13, BCH_POLY_GF13, 4, 520, 7, BitOrder::kMsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { ASSERT_EQ(BchMsbFirst7Encode(d, 520, p), 0); }},
      {"7-byte, 37 bytes", 13, BCH_POLY_GF13, 4, 37, 7, BitOrder::kMsbFirst, false,
       [](const std::uint8_t* d, std::uint8_t* p) { ASSERT_EQ(BchMsbFirst7Encode(d, 37, p), 0); }},
      {"i.MX51 t = 8", 13, BCH_POLY_GF13, 8, 524, 14, BitOrder::kHalfwordMsbFirst, true,
       general(13, BCH_POLY_GF13, 8, 524, BCH_LAYOUT_IMX51)},
      {"i.MX51 t = 4", 13, BCH_POLY_GF13, 4, 520, 8, BitOrder::kHalfwordMsbFirst, true,
       general(13, BCH_POLY_GF13, 4, 520, BCH_LAYOUT_IMX51)},
      {"GF(2^13) t = 8, odd length", 13, BCH_POLY_GF13, 8, 61, 13, BitOrder::kLsbFirst, false,
       general(13, BCH_POLY_GF13, 8, 61, BCH_LAYOUT_LSB_FIRST)},
      {"GF(2^14) t = 4", 14, BCH_POLY_GF14, 4, 512, 7, BitOrder::kLsbFirst, false,
       general(14, BCH_POLY_GF14, 4, 512, BCH_LAYOUT_LSB_FIRST)},
  };
}

// The generator of a form, checked separately against the printed rows and its roots.
BitPoly GeneratorOf(const Form& f) { return FromText(BinaryBch(f.m, f.poly, f.t).GeneratorTextGet()); }

// Works on one bit per element, which is why the flip is ^ 1 and not ~. The argument is taken by
// value, so the caller's bits stay as they were.
std::vector<std::uint8_t> Invert(std::vector<std::uint8_t> bits, bool invert) {
  if (invert) {
    for (auto& b : bits) b ^= 1;
  }
  return bits;
}

// The parity a form must write, from the bit-serial division.
Bytes ReferenceParity(const Form& f, const Bytes& msg) {
  const BitPoly g = GeneratorOf(f);
  const std::size_t d = g.size() - 1;
  const BitPoly r = ecc_test::ReferenceRemainder(Invert(ecc_test::StreamBits(msg.data(), msg.size(), f.order), f.invert), g);
  // Sized to whole parity bytes, so positions from d upwards are fill and start as zero.
  std::vector<std::uint8_t> stream(8 * f.parity_bytes, 0);
  // Parity goes out highest power first: stream bit 0 is the coefficient of x^(d-1), and stream
  // bit d-1 is the constant term.
  for (std::size_t n = 0; n < d; ++n) stream[n] = r[d - 1 - n];
  // Inversion comes after the fill is in place, so fill bits are inverted as well. For i.MX51 t =
  // 8 the 104 parity bits sit in 112, and the 8 spare bits come out as ones.
  return ecc_test::StreamPack(Invert(stream, f.invert), f.order, f.parity_bytes);
}

Bytes Encoded(const Form& f, const Bytes& msg) {
  // Four guard bytes follow the parity, so an overrun shows up as a changed 0xEE.
  Bytes p(f.parity_bytes + 4, 0xEE);
  f.encode(msg.data(), p.data());
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value.
  EXPECT_EQ(Bytes(p.end() - 4, p.end()), Bytes(4, 0xEE)) << f.name << ": wrote past its parity";
  p.resize(f.parity_bytes);
  return p;
}

// Evaluates g at a^1 .. a^2t: each set coefficient j adds (a^i)^j = a^(i*j), and addition in the
// field is XOR. One nonzero sum is enough to reject the polynomial.
bool HasRoots(const BitPoly& g, int m, std::uint32_t poly, int t) {
  const ecc_test::GaloisField gf(m, poly);
  for (int i = 1; i <= 2 * t; ++i) {
    int v = 0;
    for (std::size_t j = 0; j < g.size(); ++j) {
      if (g[j]) v ^= gf.Exp(static_cast<long long>(i) * static_cast<long long>(j));
    }
    if (v != 0) return false;
  }
  return true;
}

TEST(BchGeneratorTables, PrintedRows) {
  struct Row {
    const BchGenpolTable& table;
    int t;
    const char* text;
  };
  const Row rows[] = {
      {genpol_table13, 2, "110100101010100010101011001"},
      {genpol_table13, 4, "11010101011000011101010111000010000011000100101000101"},
      {genpol_table13, 8,
       "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001"},
      {genpol_table14, 2, "11010111100111111101101001001"},
  };
  // Rows exist for even t only, so t = 2 is index 0 and t = 8 is index 3. STREQ compares the
  // characters, not the pointers.
  for (const Row& r : rows) EXPECT_STREQ(r.table[r.t / 2 - 1], r.text) << "t = " << r.t;

  // The 7-byte form's generator bytes AB 86 AB 43 30 52 14: bit k of the little-endian bit
  // string is the coefficient of x^k of the t = 4 entry.
  const std::uint8_t bytes[7] = {0xAB, 0x86, 0xAB, 0x43, 0x30, 0x52, 0x14};
  std::string text;
  // Reads 53 of the 56 bits, one for each coefficient x^0 .. x^52. The first byte 0xAB gives
  // 1,1,0,1,0,1,0,1, the start of the printed row; bit 4 of the last byte 0x14 is the leading
  // coefficient.
  for (int k = 0; k < 53; ++k) text += static_cast<char>('0' + ((bytes[k / 8] >> (k % 8)) & 1));
  EXPECT_EQ(text, genpol_table13[1]);
}

TEST(BchGeneratorTables, EveryEntryIsTheGeneratorOfItsCode) {
  struct Field {
    const BchGenpolTable& table;
    int m;
    std::uint32_t poly;
  };
  const Field fields[] = {{genpol_table13, 13, BCH_POLY_GF13}, {genpol_table14, 14, BCH_POLY_GF14}};
  for (const Field& f : fields) {
    for (int i = 0; i < BchGenpolTable::ENTRIES; ++i) {
      const int t = 2 * (i + 1);
      const std::string text = f.table[i];
      // Degree m * t needs m * t + 1 coefficients, for example 13 * 8 + 1 = 105. Together with the
      // final '1' checked below, this fixes the degree exactly.
      ASSERT_EQ(text.size(), static_cast<std::size_t>(f.m * t + 1)) << "GF(2^" << f.m << ") t = " << t;
      EXPECT_EQ(text.front(), '1');
      EXPECT_EQ(text.back(), '1');
      EXPECT_EQ(text.find_first_not_of("01"), std::string::npos);
      // Binary, degree m t and zero at a^1 .. a^2t: the least common multiple of the minimal
      // polynomials, and nothing else.
      EXPECT_TRUE(HasRoots(FromText(text), f.m, f.poly, t)) << "GF(2^" << f.m << ") t = " << t;
      // The code built from field and strength must reproduce the stored row, which ties the
      // division encoder to the same polynomial as the table.
      EXPECT_EQ(BinaryBch(f.m, f.poly, t).GeneratorTextGet(), text);
    }
  }
  // This field uses a different polynomial from genpol_table14, so there is no row to compare
  // with. Length (14 * 12 + 1 = 169) and roots decide instead.
  const BitPoly sns = FromText(BinaryBch(14, BCH_POLY_GF14_SNS, 12).GeneratorTextGet());
  EXPECT_EQ(sns.size(), 169u);
  EXPECT_TRUE(HasRoots(sns, 14, BCH_POLY_GF14_SNS, 12));
}

TEST(BchKnownAnswers, ErasedAndShortMessages) {
  struct Case {
    const char* name;
    std::function<void(std::uint8_t*)> encode;
    Bytes expected;
  };
  const Bytes ff512(512, 0xFF), ff524(524, 0xFF), ff520(520, 0xFF), ff1024(1024, 0xFF), ff1033(1033, 0xFF);
  // Shared by the table encoder and the division, so both are held to the same bytes and not
  // merely to each other.
  const Bytes p512 = {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52};
  const Bytes p524 = {0x9C, 0xD3, 0xA4, 0xF7, 0x6B, 0xB6, 0xCD, 0xC8, 0x80, 0x0E, 0xC8, 0xFA, 0x47};
  const BinaryBch& bch8 = BchCodeGet(13, BCH_POLY_GF13, 8);
  const std::uint8_t abc[3] = {'a', 'b', 'c'};
  const std::vector<Case> cases = {
      {"table encoder, 512 x FF", [&](std::uint8_t* p) { BchTableEncode(8, 4096, 0, ff512.data(), p); }, p512},
      {"division, 512 x FF", [&](std::uint8_t* p) { bch8.Encode(ff512.data(), 512, p, BCH_LAYOUT_LSB_FIRST); }, p512},
      {"table encoder, 524 x FF", [&](std::uint8_t* p) { BchTableEncode(8, 4192, 0, ff524.data(), p); }, p524},
      {"division, 524 x FF", [&](std::uint8_t* p) { bch8.Encode(ff524.data(), 524, p, BCH_LAYOUT_LSB_FIRST); }, p524},
      {"ST, 1024 x FF", [&](std::uint8_t* p) { BchStEncode(ff1024.data(), p); },
       {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2, 0x8E, 0x2A, 0x3E, 0xE1, 0xBA,
        0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65, 0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x00}},
      {"SNS, 1033 x FF", [&](std::uint8_t* p) { BchSnsEncode(ff1033.data(), ff1033.data() + 1024, p); },
       {0xE5, 0x70, 0xD0, 0x61, 0xCE, 0x39, 0x8E, 0x4F, 0x90, 0xF2, 0x65,
        0x1C, 0x92, 0x78, 0xB1, 0x42, 0xB3, 0x54, 0x9C, 0xB3, 0x4B}},
      {"7-byte, 520 x FF", [&](std::uint8_t* p) { EXPECT_EQ(BchMsbFirst7Encode(ff520.data(), 520, p), 0); },
       {0x64, 0x04, 0x19, 0xD8, 0xE1, 0x76, 0x30}},
      {"7-byte, abc", [&](std::uint8_t* p) { EXPECT_EQ(BchMsbFirst7Encode(abc, 3, p), 0); },
       {0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}},
      {"i.MX51 t = 8, 524 x FF",
       [&](std::uint8_t* p) { bch8.Encode(ff524.data(), 524, p, BCH_LAYOUT_IMX51); }, Bytes(14, 0xFF)},
      {"i.MX51 t = 4, 520 x FF",
       [&](std::uint8_t* p) { BchCodeGet(13, BCH_POLY_GF13, 4).Encode(ff520.data(), 520, p, BCH_LAYOUT_IMX51); },
       Bytes(8, 0xFF)},
  };
  for (const Case& c : cases) {
    // The buffer is longer than the answer, so the byte right after the parity can reveal an
    // overrun.
    Bytes out(c.expected.size() + 2, 0xEE);
    c.encode(out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.expected.size()), c.expected) << c.name;
    EXPECT_EQ(out[c.expected.size()], 0xEE) << c.name << ": wrote past its parity";
  }
}

TEST(BchKnownAnswers, ZeroMessageGivesZeroParityForEveryFieldAndStrength) {
  // Long enough for the 4096 bits (512 bytes) read on every pass.
  const Bytes zero(1033, 0);
  for (int field = 0; field < 2; ++field) {
    for (int t = 2; t <= 40; t += 2) {
      // Rounds the parity bits up to bytes: GF(2^13) with t = 2 has 26 bits in 4 bytes, GF(2^14)
      // with t = 40 has 560 bits in exactly 70.
      const std::size_t n = (static_cast<std::size_t>(13 + field) * t + 7) / 8;
      Bytes out(n + 1, 0xEE);
      BchTableEncode(t, 4096, field, zero.data(), out.data());
      EXPECT_EQ(Bytes(out.begin(), out.begin() + n), Bytes(n, 0)) << "field " << field << " t = " << t;
      EXPECT_EQ(out[n], 0xEE);
    }
  }
  for (const Form& f : Forms()) {
    // With inversion a zero message enters the division as all ones, so zero parity is not the
    // expected answer.
    if (f.invert) continue;
    EXPECT_EQ(Encoded(f, Bytes(f.msg_bytes, 0)), Bytes(f.parity_bytes, 0)) << f.name;
  }
}

TEST(BchReferenceModel, EveryFormMatchesBitSerialDivisionOnRandomData) {
  // A fixed seed makes a failing trial repeat on the next run.
  std::mt19937 rng(10);
  for (const Form& f : Forms()) {
    for (int trial = 0; trial < 8; ++trial) {
      Bytes msg = ecc_test::RandomBytes(f.msg_bytes, rng);
      // The random message is drawn first and then overwritten, so the generator advances equally
      // on every trial.
      if (trial == 0) msg.assign(f.msg_bytes, 0xFF);
      ASSERT_EQ(Encoded(f, msg), ReferenceParity(f, msg)) << f.name << " trial " << trial;
    }
  }
}

TEST(BchReferenceModel, EveryMessageLengthAndSegmentation) {
  // Lengths around the eight-byte steps, in every order, whole and cut in two.
  std::mt19937 rng(11);
  const BitOrder orders[] = {BitOrder::kLsbFirst, BitOrder::kMsbFirst, BitOrder::kHalfwordMsbFirst};
  // Parallel to orders above: index o must name the same bit order in both arrays, or the
  // reference and the library would be compared in different orders.
  const BinaryBch::BIT_ORDER_E lib_orders[] = {BinaryBch::LSB_FIRST, BinaryBch::MSB_FIRST,
                                               BinaryBch::HALFWORD_MSB_FIRST};
  for (int o = 0; o < 3; ++o) {
    // Only a carrier for ReferenceParity, which never calls encode, so a null function is fine.
    // The two byte counts are replaced for each length below.
    Form f{"", 13, BCH_POLY_GF13, 8, 0, 13, orders[o], false, nullptr};
    const BinaryBch::Layout layout = {lib_orders[o], false, BinaryBch::HIGH_POWER_FIRST, lib_orders[o], false};
    const BinaryBch& code = BchCodeGet(13, BCH_POLY_GF13, 8);
    // Starts at the empty message. The halfword order moves in steps of two because an odd byte
    // count is refused there.
    for (std::size_t n = 0; n <= 40; n += (o == 2 ? 2 : 1)) {
      f.msg_bytes = n;
      const Bytes msg = ecc_test::RandomBytes(n, rng);
      // Depends on the layout: 104 parity bits need 13 bytes in the byte orders, 14 in halfwords.
      f.parity_bytes = static_cast<std::size_t>(code.ParityBytesGet(layout));
      Bytes whole(f.parity_bytes);
      code.Encode(msg.data(), n, whole.data(), layout);
      ASSERT_EQ(whole, ReferenceParity(f, msg)) << "order " << o << ", " << n << " bytes";
      // Rounded down to even so the cut never splits a halfword. For n = 40 it is 12; for n below
      // 6 it is 0, which also exercises an empty first segment.
      const std::size_t cut = (n / 3) & ~std::size_t{1};
      BinaryBch::Register r;
      // The register carries the remainder from one update to the next, so it must be cleared once
      // before the first segment and not between segments.
      code.RegisterClear(r);
      code.RegisterUpdate(r, msg.data(), cut, lib_orders[o], false);
      code.RegisterUpdate(r, msg.data() + cut, n - cut, lib_orders[o], false);
      Bytes split(f.parity_bytes);
      code.ParityWrite(r, split.data(), layout);
      ASSERT_EQ(split, whole) << "order " << o << ", " << n << " bytes cut at " << cut;
    }
  }
}

// A single set message bit is x^(D + L - 1 - n) for stream bit n: this pins the bit order of
// message and parity, which all-0xFF and all-zero answers cannot.
TEST(BchBitOrder, EverySingleBitMessageGivesItsPowerOfX) {
  struct Case {
    const char* name;
    BitOrder order;
    BinaryBch::Layout layout;
  };
  const Case cases[] = {
      {"least significant bit first", BitOrder::kLsbFirst, BCH_LAYOUT_LSB_FIRST},
      {"most significant bit first", BitOrder::kMsbFirst, BCH_LAYOUT_MSB_FIRST},
      {"halfwords", BitOrder::kHalfwordMsbFirst,
       {BinaryBch::HALFWORD_MSB_FIRST, false, BinaryBch::HIGH_POWER_FIRST, BinaryBch::HALFWORD_MSB_FIRST, false}},
  };
  const std::size_t msg_bytes = 524;
  for (int t : {4, 8}) {
    const BinaryBch& code = BchCodeGet(13, BCH_POLY_GF13, t);
    const BitPoly g = FromText(genpol_table13[t / 2 - 1]);
    const std::size_t d = g.size() - 1, l = 8 * msg_bytes;
    for (const Case& c : cases) {
      const std::size_t pbytes = static_cast<std::size_t>(code.ParityBytesGet(c.layout));
      // x^(D + k) mod g for k = 0 .. L-1, one register step apiece.
      BitPoly r(g.begin(), g.begin() + static_cast<long>(d));
      std::vector<Bytes> expected(l);
      for (std::size_t k = 0; k < l; ++k) {
        std::vector<std::uint8_t> stream(8 * pbytes, 0);
        for (std::size_t n = 0; n < d; ++n) stream[n] = r[d - 1 - n];
        // The last stream bit has the lowest power, x^D, so k = 0 belongs to stream bit L - 1 and
        // k = L - 1 to stream bit 0.
        expected[l - 1 - k] = ecc_test::StreamPack(stream, c.order, pbytes);
        const std::uint8_t top = r[d - 1];
        // Multiplies r by x and reduces: a coefficient leaving at x^(D-1) becomes x^D, which g
        // replaces by its lower terms. Running j downwards keeps r[j-1] at its old value until it
        // has been used.
        for (std::size_t j = d - 1; j >= 1; --j) r[j] = r[j - 1] ^ (top & g[j]);
        // The constant term of g is 1, so the bit that left re-enters here unchanged.
        r[0] = top;
      }
      // The expected answers are computed once for each layout and strength, so each of the 4192
      // messages costs a single encode.
      for (std::size_t n = 0; n < l; ++n) {
        std::vector<std::uint8_t> bits(l, 0);
        bits[n] = 1;
        const Bytes msg = ecc_test::StreamPack(bits, c.order, msg_bytes);
        Bytes p(pbytes);
        code.Encode(msg.data(), msg_bytes, p.data(), c.layout);
        ASSERT_EQ(p, expected[n]) << c.name << " t = " << t << ": stream bit " << n;
      }
    }
  }
}

// Remainders add: parity(a ^ b) must equal parity(a) ^ parity(b), byte by byte. Inverted forms add
// a constant to the parity, so the plain XOR rule does not apply to them.
TEST(BchBitOrder, EncodersAreLinear) {
  std::mt19937 rng(12);
  for (const Form& f : Forms()) {
    if (f.invert) continue;
    for (int trial = 0; trial < 4; ++trial) {
      const Bytes a = ecc_test::RandomBytes(f.msg_bytes, rng), b = ecc_test::RandomBytes(f.msg_bytes, rng);
      Bytes ab(f.msg_bytes);
      for (std::size_t i = 0; i < ab.size(); ++i) ab[i] = a[i] ^ b[i];
      const Bytes pa = Encoded(f, a), pb = Encoded(f, b), pab = Encoded(f, ab);
      for (std::size_t k = 0; k < pab.size(); ++k) ASSERT_EQ(pab[k], pa[k] ^ pb[k]) << f.name;
    }
  }
}

// Proof of strength: every codeword has zero syndromes; up to t random errors anywhere in
// data and parity are corrected; t + 1 are flagged.
TEST(BchDecoder, CorrectsUpToTErrorsAndFlagsOneMore) {
  std::mt19937 rng(13);
  for (const Form& f : Forms()) {
    const ecc_test::BchDecoder dec(f.m, f.poly, f.t);
    const std::size_t d = static_cast<std::size_t>(f.m * f.t);
    int flagged = 0, beyond = 0;
    for (int errors = 0; errors <= f.t + 1; ++errors) {
      // Most error counts get one trial; the limit t gets 3, and t + 1 gets 8 so that the flagged
      // count means something.
      const int trials = errors == f.t + 1 ? 8 : (errors == f.t ? 3 : 1);
      for (int trial = 0; trial < trials; ++trial) {
        const Bytes msg = ecc_test::RandomBytes(f.msg_bytes, rng);
        const Bytes parity = Encoded(f, msg);
        // Undoes the inversion on parity, as is done on the message below, because only the
        // uninverted bits form a multiple of the generator.
        const std::vector<std::uint8_t> pbits =
            Invert(ecc_test::StreamBits(parity.data(), parity.size(), f.order), f.invert);
        // Only the first d parity bits enter the codeword; the fill bits after them are checked
        // separately.
        const BitPoly sent = ecc_test::CodePoly(
            Invert(ecc_test::StreamBits(msg.data(), msg.size(), f.order), f.invert),
            std::vector<std::uint8_t>(pbits.begin(), pbits.begin() + static_cast<long>(d)), d, true);
        const std::vector<int> s = dec.Syndromes(sent);
        // Skips element 0, as the code's roots begin at a^1.
        ASSERT_TRUE(std::all_of(s.begin() + 1, s.end(), [](int v) { return v == 0; })) << f.name;
        // Fill bits of the last parity byte carry no code: they stay as written.
        for (std::size_t n = d; n < pbits.size(); ++n) ASSERT_EQ(pbits[n], 0) << f.name << " fill bit " << n;

        BitPoly received = sent;
        ecc_test::FlipRandomBits(received, errors, rng);
        // Corrects received in place and returns the number of errors corrected, or a negative
        // value when it gives up.
        const int result = dec.Decode(received);
        if (errors <= f.t) {
          ASSERT_EQ(result, errors) << f.name;
          ASSERT_EQ(received, sent) << f.name;
        } else {
          ++beyond;
          // Holds even when decoding lands on another codeword: at most t corrections cannot undo
          // t + 1 flips.
          EXPECT_NE(received, sent) << f.name;
          flagged += result < 0;
        }
      }
    }
    // A shortened code can, rarely, land t + 1 errors within t of another codeword.
    EXPECT_GE(flagged, beyond - 2) << f.name;
  }
}

TEST(BchEncoderForms, SevenByteFormRefusesLongMessages) {
  // One byte more than the 520-byte message the other tests encode with this form.
  const Bytes msg(521, 0x5A);
  Bytes out(7, 0xEE);
  EXPECT_EQ(BchMsbFirst7Encode(msg.data(), 521, out.data()), -1);
  // A refused call must leave the output alone, so the 0xEE fill survives.
  EXPECT_EQ(out, Bytes(7, 0xEE));
  // An empty message is legal and has zero remainder; the buffer still holds 0xEE here, so the
  // zeros below must have been written by this call.
  EXPECT_EQ(BchMsbFirst7Encode(msg.data(), 0, out.data()), 0);
  EXPECT_EQ(out, Bytes(7, 0));
}

class BchRaise : public EccRaiseTest {};

TEST_F(BchRaise, TableEncoderArgumentsOutOfRange) {
  const std::string usage =
      "Usage error: <max errors> can be 2,4,6,8,10,12,14,16,18,20,22,24,26,28,30,32,34,36,38,40\n";
  const Bytes data(1024, 0x5A);
  struct Case {
    // Each row breaks one argument: t odd, above 40, zero or negative; a bit count that is not a
    // multiple of 32, too large or negative; or a field other than 0 and 1.
    int t, bits, field;
    std::string message;  // exact, or the value it names
  };
  const Case cases[] = {
      {7, 4096, 0, usage},   {42, 4096, 0, usage}, {0, 4096, 0, usage},  {-2, 4096, 1, usage},
      {8, 33, 0, "33"},      {8, 8224, 0, "8224"}, {8, -32, 0, "-32"},   {8, 4096, 2, "2"},
  };
  for (const Case& c : cases) {
    // Larger than the longest parity (70 bytes for GF(2^14), t = 40), and filled so that any write
    // before the arguments are checked would show.
    Bytes ecc(80, 0xEE);
    const std::string msg = ExpectRaise([&] { BchTableEncode(c.t, c.bits, c.field, data.data(), ecc.data()); }, 39);
    if (c.message == usage) {
      EXPECT_EQ(msg, usage) << "t = " << c.t;
    } else {
      EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    }
    EXPECT_EQ(ecc, Bytes(80, 0xEE)) << "t = " << c.t << " bits = " << c.bits;
  }
}

TEST_F(BchRaise, MessagesLongerThanTheCodeAreRefused) {
  // Over GF(2^13) the code holds 8,191 - 13 t message bits; past that two errors can cancel
  // in the parity (t = 8, 1,024 bytes: bit 0 of byte 0 and bit 7 of byte 1,023).
  struct Case {
    // For field 0 the limit is 8191 - 13 t, and the accepted and refused sizes are the multiples
    // of 32 on either side: t = 8 gives 8087, between 8064 and 8096. In the GF(2^14) row 8224 is
    // refused although the code could hold 16383 - 560 bits, so limit is not checked there.
    int t, field, accepted_bits, refused_bits, limit;
  };
  const Case cases[] = {
      {2, 0, 8160, 8192, 8165}, {8, 0, 8064, 8096, 8087}, {40, 0, 7648, 7680, 7671}, {40, 1, 8192, 8224, 8224}};
  // 1028 bytes cover the largest size tried, 8224 bits, including the refused calls.
  const Bytes data(1028, 0x5A);
  for (const Case& c : cases) {
    Bytes ecc(80, 0xEE);
    BchTableEncode(c.t, c.accepted_bits, c.field, data.data(), ecc.data());
    EXPECT_NE(ecc, Bytes(80, 0xEE)) << "t = " << c.t;
    ecc.assign(80, 0xEE);
    const std::string msg =
        ExpectRaise([&] { BchTableEncode(c.t, c.refused_bits, c.field, data.data(), ecc.data()); }, 39);
    EXPECT_NE(msg.find(std::to_string(c.refused_bits)), std::string::npos) << msg;
    if (c.field == 0) {
      EXPECT_NE(msg.find(std::to_string(c.limit)), std::string::npos) << msg;
    }
    EXPECT_EQ(ecc, Bytes(80, 0xEE)) << "t = " << c.t;
  }

  const BinaryBch& code = BchCodeGet(13, BCH_POLY_GF13, 8);
  EXPECT_EQ(code.MessageBitsMaxGet(), 8087u);
  Bytes msg(1024, 0), p(14, 0xEE);
  const std::string text = ExpectRaise([&] { code.Encode(msg.data(), 1024, p.data(), BCH_LAYOUT_LSB_FIRST); }, 39);
  EXPECT_NE(text.find("8192"), std::string::npos) << text;
  EXPECT_NE(text.find("8087"), std::string::npos) << text;
  EXPECT_EQ(p, Bytes(14, 0xEE));
  // The longest whole-byte message still detects the pair of errors that fools a longer one.
  Bytes clean(13), flipped(13);
  // 1010 bytes are 8080 bits, within 8087; 1011 bytes would be 8088 and too long.
  code.Encode(msg.data(), 1010, clean.data(), BCH_LAYOUT_LSB_FIRST);
  msg[0] ^= 0x01;
  // With the first bit of byte 0 this makes two errors 8079 positions apart. Two errors cancel
  // only at a multiple of 8191 apart, which is exactly the distance between the ends of a
  // 1024-byte message.
  msg[1009] ^= 0x80;
  code.Encode(msg.data(), 1010, flipped.data(), BCH_LAYOUT_LSB_FIRST);
  EXPECT_NE(clean, flipped);

  // A code given by its generator is bounded by the field it names, unbounded without one.
  std::uint8_t g[53] = {};
  const BinaryBch& t4 = BchCodeGet(13, BCH_POLY_GF13, 4);
  for (int j = 0; j <= 52; ++j) g[j] = static_cast<std::uint8_t>(t4.GeneratorCoefGet(j));
  EXPECT_EQ(BinaryBch(g, 52, false, 13).MessageBitsMaxGet(), 8191u - 52u);
  EXPECT_EQ(BinaryBch(g, 52, false).MessageBitsMaxGet(), SIZE_MAX);
}

TEST_F(BchRaise, CodeAndTableArgumentsOutOfRange) {
  // Valid indices are 0 to 19 for t = 2 .. 40, so 20 is the first past the end.
  ExpectRaise([] { (void)genpol_table13[20]; }, 39);
  ExpectRaise([] { (void)genpol_table14[-1]; }, 39);
  // Irreducible is not enough: a must have order 15 to generate GF(2^4), and here it has order 5.
  ExpectRaise([] { BinaryBch code(4, 0x1F, 1); }, 39);   // x^4+x^3+x^2+x+1: irreducible, order 5
  // The highest set bit of 0x101B is bit 12, so the polynomial has degree 12.
  ExpectRaise([] { BinaryBch code(13, 0x101B, 4); }, 39);  // not of degree 13
  ExpectRaise([] { BinaryBch code(13, BCH_POLY_GF13, 0); }, 39);
  // Needs roots up to a^8192, but the powers of a repeat after 8191.
  ExpectRaise([] { BinaryBch code(13, BCH_POLY_GF13, 4096); }, 39);
  ExpectRaise([] { BinaryBch code(14, BCH_POLY_GF14, 42); }, 39);  // 588 parity bits
  // Declared as degree 3 while the coefficient of x^3 is 0, so the leading term is missing.
  const std::uint8_t gen[4] = {1, 0, 1, 0};
  ExpectRaise([&] { BinaryBch code(gen, 3); }, 39);
  const Bytes msg(5, 0);
  Bytes p(8, 0xEE);
  // Five bytes do not fill whole halfwords, so this layout refuses them before writing any parity.
  ExpectRaise([&] { BchCodeGet(13, BCH_POLY_GF13, 4).Encode(msg.data(), 5, p.data(), BCH_LAYOUT_IMX51); }, 39);
  EXPECT_EQ(p, Bytes(8, 0xEE));
}

}  // namespace
