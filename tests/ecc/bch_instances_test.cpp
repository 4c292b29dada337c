// The layouts' BCH instances: generators derived from their fields against the printed
// constants, known answers, a second encoder per instance with its bit order written out
// (random and single-bit messages), a decoder that corrects up to t errors after undoing each
// bit order, the parity-packing options, and the raises on bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "ecc/ecc_decoders.h"
#include "ecc/ecc_raise_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Bits = std::vector<std::uint8_t>;
using ecc_test::BitOrder;
using ecc_test::BitPoly;

// ---- Generators, independently of the library ----

// Product of the distinct minimal polynomials of a, a^3, ..., a^(2t-1) over GF(2^m).
BitPoly DerivedGenerator(int m, std::uint32_t poly, int t) {
  const ecc_test::GaloisField gf(m, poly);
  std::vector<bool> used(gf.n(), false);
  BitPoly g{1};
  for (int i = 1; i < 2 * t; i += 2) {
    if (used[i]) continue;
    std::vector<int> minimal{1};  // coefficients in GF(2^m), lowest power first
    for (int c = i; !used[c]; c = 2 * c % gf.n()) {
      used[c] = true;
      std::vector<int> next(minimal.size() + 1, 0);
      for (std::size_t k = 0; k < minimal.size(); ++k) {
        next[k + 1] ^= minimal[k];
        next[k] ^= gf.Mul(minimal[k], gf.Exp(c));
      }
      minimal.swap(next);
    }
    BitPoly product(g.size() + minimal.size() - 1, 0);
    for (std::size_t a = 0; a < g.size(); ++a) {
      for (std::size_t b = 0; b < minimal.size() && g[a]; ++b) {
        EXPECT_LE(minimal[b], 1) << "minimal polynomial not binary";
        product[a + b] ^= static_cast<std::uint8_t>(minimal[b] & 1);
      }
    }
    g.swap(product);
  }
  return g;
}

// A generator printed as a hexadecimal number, bit i = coefficient of x^i.
BitPoly FromHex(const std::string& hex) {
  BitPoly g(4 * hex.size(), 0);
  for (std::size_t d = 0; d < hex.size(); ++d) {
    const char c = hex[hex.size() - 1 - d];
    const int v = c <= '9' ? c - '0' : c - 'A' + 10;
    for (int b = 0; b < 4; ++b) g[4 * d + b] = static_cast<std::uint8_t>((v >> b) & 1);
  }
  while (!g.empty() && g.back() == 0) g.pop_back();
  return g;
}

BitPoly TimesXPlus1(const BitPoly& g) {
  BitPoly p(g.size() + 1, 0);
  for (std::size_t i = 0; i < g.size(); ++i) {
    p[i] ^= g[i];
    p[i + 1] ^= g[i];
  }
  return p;
}

BitPoly LibraryGenerator(const BinaryBch& code) {
  BitPoly g;
  for (int i = 0; i <= code.ParityBitsGet(); ++i) g.push_back(static_cast<std::uint8_t>(code.GeneratorCoefGet(i)));
  return g;
}

const char kBrcm4[] = "1B98B3A06375B75";
const char kBcm4[] = "14523043AB86AB";
const char kBcm8[] = "115F914E07B0C138741C5C4FB23";
const char kBcm12[] = "1E4873256115A56784A6940A4C6E6D7E1205E051";
// The IP8855E target's generator bytes: byte j bit 7 - b is x^(8j + b), x^104 implied.
const std::uint8_t kIp8855eGen[13] = {0xC4, 0xDF, 0x23, 0xA3, 0x82, 0xE1, 0xC8, 0x30, 0xDE, 0x07, 0x28, 0x9F, 0xA8};

TEST(BchInstanceGenerators, DerivedFromTheirFieldsEqualThePrintedConstants) {
  struct Row {
    const char* name;
    int m;
    std::uint32_t poly;
    int t;
    const char* hex;
  };
  const Row rows[] = {
      {"Broadcom 4-bit", 14, BCH_POLY_GF14_BRCM, 4, kBrcm4},
      {"BCM 4-bit", 13, BCH_POLY_GF13, 4, kBcm4},
      {"BCM 8-bit", 13, BCH_POLY_GF13, 8, kBcm8},
      {"BCM 12-bit", 13, BCH_POLY_GF13, 12, kBcm12},
  };
  for (const Row& r : rows) {
    const BitPoly derived = DerivedGenerator(r.m, r.poly, r.t);
    EXPECT_EQ(derived.size(), static_cast<std::size_t>(r.m * r.t + 1)) << r.name;
    EXPECT_EQ(derived, FromHex(r.hex)) << r.name;
  }
  // The instances' codes carry the same generators.
  EXPECT_EQ(LibraryGenerator(rba_lge_bch::Code()), FromHex(kBrcm4));
  EXPECT_EQ(LibraryGenerator(rba_bcm_bch::Code(4)), FromHex(kBcm4));
  EXPECT_EQ(LibraryGenerator(rba_bcm_bch::Code(8)), FromHex(kBcm8));
  EXPECT_EQ(LibraryGenerator(rba_bcm_bch::Code(12)), FromHex(kBcm12));
  EXPECT_EQ(LibraryGenerator(skip_avaya_bch::Code()), FromHex(kBcm8));
  EXPECT_EQ(LibraryGenerator(mtk_v310_bch::Code()), FromHex(kBcm4));

  // BCH12's 157 cells.
  const BitPoly g12 = DerivedGenerator(13, BCH_POLY_GF13, 12);
  ASSERT_EQ(BCH12::gen_poly_12b.size(), 157u);
  EXPECT_EQ(BitPoly(BCH12::gen_poly_12b.begin(), BCH12::gen_poly_12b.end()), g12);
  EXPECT_EQ(LibraryGenerator(BCH12::Code()), g12);

  // IP8855E's 13 bytes.
  const BitPoly g8 = DerivedGenerator(13, BCH_POLY_GF13, 8);
  BitPoly ip(105, 0);
  for (int k = 0; k < 104; ++k) ip[k] = (kIp8855eGen[k / 8] >> (7 - k % 8)) & 1;
  ip[104] = 1;
  EXPECT_EQ(ip, g8);
  EXPECT_EQ(LibraryGenerator(ip8855e_ubi_bch::Code()), g8);

  // PocketMory's (x + 1) g.
  const BitPoly pm = TimesXPlus1(DerivedGenerator(13, BCH_POLY_GF13, 4));
  EXPECT_EQ(pm.size(), 54u);
  EXPECT_EQ(LibraryGenerator(pocketmory_bch::Code()), pm);
}

// ---- Reference encoders with each layout's bit order written out ----

Bits MsbFirst(const Bytes& d) { return ecc_test::StreamBits(d.data(), d.size(), BitOrder::kMsbFirst); }
Bits LsbFirst(const Bytes& d) { return ecc_test::StreamBits(d.data(), d.size(), BitOrder::kLsbFirst); }

// Remainder bits b[D-1] .. b[0] as a list from the highest power down.
Bits HighFirst(const BitPoly& r) { return Bits(r.rbegin(), r.rend()); }

// Bits into bytes, each byte filled from bit 7 (msb) or bit 0.
Bytes PackBits(const Bits& bits, bool msb) {
  Bytes out((bits.size() + 7) / 8, 0);
  for (std::size_t n = 0; n < bits.size(); ++n) {
    if (bits[n]) out[n / 8] |= static_cast<std::uint8_t>(1 << (msb ? 7 - n % 8 : n % 8));
  }
  return out;
}

// Broadcom, BCH12, PocketMory, Avaya: bytes in order, bit 7 first; parity from the top power,
// bit 7 first, zero bits after it.
Bytes RefMsbFirst(const Bytes& msg, const BitPoly& g) {
  return PackBits(HighFirst(ecc_test::ReferenceRemainder(MsbFirst(msg), g)), true);
}

// BCM: the message then `zeros` zero bits; ecc_bytes taken from the top of an 8 ecc_bytes-bit
// field whose low D bits are the remainder.
Bytes RefBcm(const Bytes& msg, int zeros, const BitPoly& g, int ecc_bytes) {
  Bits bits = MsbFirst(msg);
  bits.insert(bits.end(), static_cast<std::size_t>(zeros), 0);
  const Bits r = HighFirst(ecc_test::ReferenceRemainder(bits, g));
  Bits field(static_cast<std::size_t>(8 * ecc_bytes) - r.size(), 0);
  field.insert(field.end(), r.begin(), r.end());
  return PackBits(field, true);
}

// IP8855E, as the target does it: reverse the sector, then 4,096 times shift the whole string
// right by one bit and, when the bit shifted out of byte 511 is 1, XOR the generator bytes into
// bytes 499..511; the ECC is bytes 511 down to 499.
Bytes RefIp8855eLiteral(const Bytes& sector) {
  Bytes s(sector.rbegin(), sector.rend());
  for (int step = 0; step < 4096; ++step) {
    const int out = s[511] & 1;
    for (int i = 511; i > 0; --i) s[i] = static_cast<std::uint8_t>(s[i] >> 1 | (s[i - 1] & 1) << 7);
    s[0] >>= 1;
    if (out) {
      for (int j = 0; j < 13; ++j) s[499 + j] ^= kIp8855eGen[j];
    }
  }
  Bytes ecc;
  for (int i = 511; i >= 499; --i) ecc.push_back(s[i]);
  return ecc;
}

// IP8855E in polynomial terms: the sector bytes in order, bit 0 first; parity from x^103, eight
// coefficients a byte with the highest in bit 0.
Bytes RefIp8855e(const Bytes& sector, const BitPoly& g) {
  return PackBits(HighFirst(ecc_test::ReferenceRemainder(LsbFirst(sector), g)), false);
}

// V310: bytes 0..519 bit 0 first; parity x^51 into bit 0 of byte 520 on to x^0 in bit 3 of
// byte 526; the sector's other bits unchanged.
Bytes RefV310(Bytes sector, const BitPoly& g) {
  const Bits r = HighFirst(ecc_test::ReferenceRemainder(LsbFirst(Bytes(sector.begin(), sector.begin() + 520)), g));
  for (std::size_t n = 0; n < r.size(); ++n) {
    std::uint8_t& b = sector[520 + n / 8];
    b = static_cast<std::uint8_t>((b & ~(1 << (n % 8))) | r[n] << (n % 8));
  }
  return sector;
}

// ---- The instances as the tests drive them ----

struct Instance {
  const char* name;
  int m;
  std::uint32_t poly;
  int t;
  std::size_t msg_bytes;
  // Parity bytes the instance writes; for V310 the whole 528-byte sector after the call.
  std::function<Bytes(const Bytes&)> encode;
  std::function<Bytes(const Bytes&)> reference;
  // The code polynomial of message and output, the bit orders undone.
  std::function<BitPoly(const Bytes&, const Bytes&)> codeword;
};

// Sector for V310 from a 520-byte message: spare bytes 8..15 preset to show what is kept.
Bytes V310Sector(const Bytes& msg) {
  Bytes s(msg);
  const std::uint8_t spare[8] = {0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0xB7, 0x4E};
  s.insert(s.end(), spare, spare + 8);
  return s;
}

BitPoly CodewordOf(const Bits& msg_high_first, const Bits& parity_high_first) {
  const std::size_t d = parity_high_first.size();
  return ecc_test::CodePoly(msg_high_first, parity_high_first, d, true);
}

Bits Slice(const Bits& b, std::size_t from, std::size_t count) {
  return Bits(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + count));
}

std::vector<Instance> Instances() {
  const BitPoly brcm = FromHex(kBrcm4), bcm4 = FromHex(kBcm4), bcm8 = FromHex(kBcm8), bcm12 = FromHex(kBcm12);
  const BitPoly pm = TimesXPlus1(bcm4);
  auto msb_codeword = [](std::size_t d) {
    return [d](const Bytes& msg, const Bytes& p) { return CodewordOf(MsbFirst(msg), Slice(MsbFirst(p), 0, d)); };
  };
  // BCM with caller-set lengths: data bytes, zero bits, level, parity bytes.
  auto bcm = [&](const char* name, std::size_t bytes, int zeros, int level, int ecc_bytes, const BitPoly& g) {
    const int d = static_cast<int>(g.size()) - 1;
    const int k_bits = 8 * static_cast<int>(bytes) + zeros;
    return Instance{
        name, 13, BCH_POLY_GF13, level, bytes,
        [=](const Bytes& msg) {
          Bytes p(static_cast<std::size_t>(ecc_bytes));
          rba_bcm_bch::CalculateECC(msg.data(), p.data(), k_bits + d, k_bits, level, static_cast<int>(bytes), ecc_bytes);
          return p;
        },
        [=](const Bytes& msg) { return RefBcm(msg, zeros, g, ecc_bytes); },
        [=](const Bytes& msg, const Bytes& p) {
          Bits m = MsbFirst(msg);
          m.insert(m.end(), static_cast<std::size_t>(zeros), 0);
          return CodewordOf(m, Slice(MsbFirst(p), static_cast<std::size_t>(8 * ecc_bytes - d), static_cast<std::size_t>(d)));
        }};
  };
  return {
      {"Broadcom 4-bit", 14, BCH_POLY_GF14_BRCM, 4, 521,
       [](const Bytes& msg) {
         Bytes p(7);
         rba_lge_bch::nand_calculate_ecc_BRCM(msg.data(), p.data());
         return p;
       },
       [=](const Bytes& msg) { return RefMsbFirst(msg, brcm); }, msb_codeword(56)},
      bcm("BCM 4-bit", 521, 4, 4, 7, bcm4),
      bcm("BCM 8-bit, 512 bytes and 8 zero bits", 512, 8, 8, 14, bcm8),
      bcm("BCM 12-bit, 512 bytes and 4 zero bits", 512, 4, 12, 20, bcm12),
      {"BCH12", 13, BCH_POLY_GF13, 12, 518,
       [](const Bytes& msg) {
         Bytes p(20);
         BCH12 bch;
         bch.Encode(msg.data(), static_cast<int>(msg.size()), p.data());
         return p;
       },
       [=](const Bytes& msg) { return RefMsbFirst(msg, bcm12); }, msb_codeword(156)},
      {"HUMAX UBI", 14, BCH_POLY_GF14_BRCM, 4, 512,
       [](const Bytes& msg) {
         Bytes p(7);
         humax_ubi_bch::CalculateECC(msg.data(), p.data());
         return p;
       },
       [=](const Bytes& msg) {
         Bytes m(msg);
         m.insert(m.end(), 9, 0xFF);
         return RefMsbFirst(m, brcm);
       },
       [](const Bytes& msg, const Bytes& p) {
         Bytes m(msg);
         m.insert(m.end(), 9, 0xFF);
         return CodewordOf(MsbFirst(m), Slice(MsbFirst(p), 0, 56));
       }},
      {"IP8855E UBI", 13, BCH_POLY_GF13, 8, 512,
       [](const Bytes& msg) {
         Bytes p(13);
         ip8855e_ubi_bch::CalculateECC(msg.data(), p.data());
         return p;
       },
       [=](const Bytes& msg) { return RefIp8855e(msg, bcm8); },
       [](const Bytes& msg, const Bytes& p) { return CodewordOf(LsbFirst(msg), Slice(LsbFirst(p), 0, 104)); }},
      {"MTK V310", 13, BCH_POLY_GF13, 4, 520,
       [](const Bytes& msg) {
         Bytes s = V310Sector(msg);
         mtk_v310_bch::make_ecc_512_4bit_v31(s.data());
         return s;
       },
       [=](const Bytes& msg) { return RefV310(V310Sector(msg), bcm4); },
       [](const Bytes& msg, const Bytes& s) {
         return CodewordOf(LsbFirst(msg), Slice(LsbFirst(Bytes(s.begin() + 520, s.end())), 0, 52));
       }},
      {"PocketMory", 13, BCH_POLY_GF13, 4, 512,
       [](const Bytes& msg) {
         Bytes p(7);
         pocketmory_bch::enc_reg(static_cast<int>(msg.size()), msg.data(), p.data());
         return p;
       },
       [=](const Bytes& msg) { return RefMsbFirst(msg, pm); }, msb_codeword(53)},
      {"Skip Avaya", 13, BCH_POLY_GF13, 8, 512,
       [](const Bytes& msg) {
         Bytes p(13);
         skip_avaya_bch::bch_ecc(msg.data(), static_cast<int>(msg.size()), p.data(), 13, 8);
         return p;
       },
       [=](const Bytes& msg) { return RefMsbFirst(msg, bcm8); }, msb_codeword(104)},
  };
}

Bytes WithFirstByte(std::size_t n, std::uint8_t first) {
  Bytes b(n, 0);
  b[0] = first;
  return b;
}

Bytes ZerosThen(std::size_t zeros, std::initializer_list<std::uint8_t> tail) {
  Bytes b(zeros, 0);
  b.insert(b.end(), tail);
  return b;
}

TEST(BchInstanceKnownAnswers, PrintedVectors) {
  struct Case {
    const char* name;
    std::size_t instance;  // index into Instances(): the order of its list
    Bytes msg;
    Bytes expected;  // V310: sector bytes 520..527
  };
  const Bytes ff9 = Bytes(9, 0xFF);
  const std::vector<Case> cases = {
      {"Broadcom, 521 x FF", 0, Bytes(521, 0xFF), {0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}},
      {"Broadcom, 512 x 00 and 9 x FF", 0, ZerosThen(512, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}},
      {"Broadcom, byte 0 = 01", 0, WithFirstByte(521, 1), {0x6F, 0x8C, 0x2B, 0x7A, 0x9A, 0x97, 0x07}},
      {"BCM, 521 x FF", 1, Bytes(521, 0xFF), {0x0E, 0xAB, 0xB0, 0x22, 0xD0, 0x28, 0x3A}},
      {"BCM, 512 x 00 and 9 x FF", 1, ZerosThen(512, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       {0x09, 0x2F, 0x23, 0xD9, 0x17, 0xCE, 0xF6}},
      {"BCM, byte 0 = 01", 1, WithFirstByte(521, 1), {0x0E, 0xA4, 0x5D, 0x03, 0xC2, 0x59, 0xBF}},
      {"BCH12, 518 x FF", 4, Bytes(518, 0xFF),
       {0x40, 0x3E, 0x2B, 0x9B, 0xA1, 0x82, 0x43, 0xE4, 0x56, 0x51, 0xD5, 0x8A, 0xCE, 0x79, 0x77, 0x4F, 0xC0, 0x0A,
        0x5A, 0x60}},
      {"BCH12, 512 x 00 and BB BB FF FF FF FF", 4, ZerosThen(512, {0xBB, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF}),
       {0x53, 0x06, 0xD4, 0xA9, 0xD3, 0x8F, 0xFE, 0x38, 0xCA, 0x79, 0x93, 0x23, 0xC0, 0xA9, 0x1B, 0x87, 0x24, 0x18,
        0xCC, 0x10}},
      {"HUMAX, 512 x FF", 5, Bytes(512, 0xFF), {0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}},
      {"HUMAX, 512 x 00 (the Broadcom vector with 9 x FF)", 5, Bytes(512, 0), {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}},
      {"HUMAX, byte 0 = 01", 5, WithFirstByte(512, 1), {0x81, 0x18, 0x08, 0x31, 0x39, 0xEF, 0x1E}},
      {"IP8855E, 512 x FF", 6, Bytes(512, 0xFF),
       {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
      {"IP8855E, byte 0 = 01", 6, WithFirstByte(512, 1),
       {0x19, 0x9F, 0x9D, 0xB0, 0xD8, 0x5A, 0xEA, 0xC5, 0x3B, 0xA3, 0xE8, 0x6D, 0xF7}},
      {"PocketMory, 512 x FF", 8, Bytes(512, 0xFF), {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}},
      {"PocketMory, byte 0 = 01", 8, WithFirstByte(512, 1), {0x67, 0xEF, 0xBD, 0xBF, 0xCD, 0xE9, 0xF0}},
      {"Avaya, 512 x FF", 9, Bytes(512, 0xFF),
       {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}},
      {"Avaya, byte 0 = 01", 9, WithFirstByte(512, 1),
       {0x81, 0x49, 0x43, 0x8C, 0xE4, 0x9E, 0xC5, 0xD7, 0xD3, 0xD6, 0xCD, 0xFC, 0xD3}},
  };
  const std::vector<Instance> all = Instances();
  for (const Case& c : cases) {
    EXPECT_EQ(all[c.instance].encode(c.msg), c.expected) << c.name;
    EXPECT_EQ(all[c.instance].reference(c.msg), c.expected) << c.name << " (reference encoder)";
    if (all[c.instance].name == std::string("IP8855E UBI")) {
      EXPECT_EQ(RefIp8855eLiteral(c.msg), c.expected) << c.name << " (the target's own steps)";
    }
  }
}

TEST(BchInstanceKnownAnswers, V310Sectors) {
  struct Case {
    const char* name;
    Bytes sector;  // 528 bytes before the call
    Bytes spare_8_15;
  };
  Bytes data_zero_spare_ff(512, 0);
  data_zero_spare_ff.insert(data_zero_spare_ff.end(), 16, 0xFF);
  const Case cases[] = {
      {"528 x FF", Bytes(528, 0xFF), {0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}},
      {"512 x 00, 16 x FF", data_zero_spare_ff, {0x95, 0xEF, 0x01, 0xAA, 0xF6, 0xD3, 0xF8, 0xFF}},
      {"byte 0 = 01, rest 0", WithFirstByte(528, 1), {0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E, 0x00}},
      {"all zero", Bytes(528, 0), Bytes(8, 0)},
  };
  for (const Case& c : cases) {
    Bytes s = c.sector;
    mtk_v310_bch::make_ecc_512_4bit_v31(s.data());
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 520), Bytes(c.sector.begin(), c.sector.begin() + 520)) << c.name;
    EXPECT_EQ(Bytes(s.begin() + 520, s.end()), c.spare_8_15) << c.name;
  }
}

TEST(BchInstanceKnownAnswers, ZeroMessagesGiveZeroParity) {
  for (const Instance& in : Instances()) {
    // A zero HUMAX sector is no zero message: the 9 bytes 0xFF follow it.
    if (in.name == std::string("HUMAX UBI")) continue;
    Bytes out = in.encode(Bytes(in.msg_bytes, 0));
    if (in.name == std::string("MTK V310")) {
      // Only the parity bits: byte 520 to the low half of byte 526.
      out[526] &= 0x0F;
      out = Bytes(out.begin() + 520, out.begin() + 527);
    }
    EXPECT_EQ(out, Bytes(out.size(), 0)) << in.name;
  }
  std::uint8_t p[7] = {1, 1, 1, 1, 1, 1, 1};
  pocketmory_bch::enc_mult(0, p);
  EXPECT_EQ(Bytes(p, p + 7), Bytes(7, 0));
}

TEST(BchInstanceReference, RandomAndSingleBitMessagesAgree) {
  std::mt19937 rng(55);
  for (const Instance& in : Instances()) {
    for (int trial = 0; trial < 6; ++trial) {
      const Bytes msg = ecc_test::RandomBytes(in.msg_bytes, rng);
      ASSERT_EQ(in.encode(msg), in.reference(msg)) << in.name << " random trial " << trial;
    }
    // Single set bits: every bit of the first and last two bytes and random others.
    const std::size_t bits = 8 * in.msg_bytes;
    std::vector<std::size_t> where;
    for (std::size_t n = 0; n < 16; ++n) where.push_back(n), where.push_back(bits - 1 - n);
    std::uniform_int_distribution<std::size_t> pick(0, bits - 1);
    for (int i = 0; i < 24; ++i) where.push_back(pick(rng));
    for (std::size_t n : where) {
      Bytes msg(in.msg_bytes, 0);
      msg[n / 8] = static_cast<std::uint8_t>(1 << (n % 8));
      ASSERT_EQ(in.encode(msg), in.reference(msg)) << in.name << " bit " << n % 8 << " of byte " << n / 8;
    }
  }
  for (int trial = 0; trial < 2; ++trial) {
    const Bytes sector = ecc_test::RandomBytes(512, rng);
    Bytes p(13);
    ip8855e_ubi_bch::CalculateECC(sector.data(), p.data());
    EXPECT_EQ(p, RefIp8855eLiteral(sector)) << "IP8855E against the target's own steps";
  }
}

// Proof of strength: the bit orders undone, every output is a codeword; up to t errors in
// data and parity are corrected and t + 1 are flagged.
TEST(BchInstanceDecoder, CorrectsUpToTErrorsAndFlagsOneMore) {
  std::mt19937 rng(56);
  for (const Instance& in : Instances()) {
    const ecc_test::BchDecoder dec(in.m, in.poly, in.t);
    int flagged = 0, beyond = 0;
    for (int errors = 0; errors <= in.t + 1; ++errors) {
      const int trials = errors == in.t + 1 ? 6 : (errors == in.t ? 2 : 1);
      for (int trial = 0; trial < trials; ++trial) {
        const Bytes msg = ecc_test::RandomBytes(in.msg_bytes, rng);
        const BitPoly sent = in.codeword(msg, in.encode(msg));
        const std::vector<int> s = dec.Syndromes(sent);
        ASSERT_TRUE(std::all_of(s.begin() + 1, s.end(), [](int v) { return v == 0; })) << in.name;
        if (in.name == std::string("PocketMory")) {
          ASSERT_EQ(std::count(sent.begin(), sent.end(), 1) % 2, 0) << "PocketMory codeword of odd weight";
        }
        BitPoly received = sent;
        ecc_test::FlipRandomBits(received, errors, rng);
        const int result = dec.Decode(received);
        if (errors <= in.t) {
          ASSERT_EQ(result, errors) << in.name;
          ASSERT_EQ(received, sent) << in.name;
        } else {
          ++beyond;
          flagged += result < 0;
        }
      }
    }
    // A shortened code can, rarely, land t + 1 errors within t of another codeword.
    EXPECT_GE(flagged, beyond - 1) << in.name;
  }
}

TEST(BchInstanceForms, StepwiseAndParameterForms) {
  std::mt19937 rng(57);
  const Bytes msg = ecc_test::RandomBytes(521, rng);
  Bytes a(7), b(7);
  // Broadcom: the derived form equals the explicit call; field order and level are ignored.
  rba_lge_bch::nand_calculate_ecc_BRCM(msg.data(), a.data());
  rba_lge_bch::nand_calculate_ecc_BRCM_bch(msg.data(), b.data(), 13, 4224, 4168, 12, 521, 7);
  EXPECT_EQ(a, b);
  // HUMAX is the Broadcom code of the sector and 9 x FF, whatever the spare held.
  Bytes sector(msg.begin(), msg.begin() + 512);
  sector.insert(sector.end(), 9, 0xFF);
  rba_lge_bch::nand_calculate_ecc_BRCM(sector.data(), a.data());
  humax_ubi_bch::CalculateECC(msg.data(), b.data());
  EXPECT_EQ(a, b);
  // BCM: levels other than 8 and 12 take the 4-bit generator.
  rba_bcm_bch::CalculateECC(msg.data(), a.data(), 4224, 4172, 4, 521, 7);
  for (int level : {0, 5, 7, 16}) {
    rba_bcm_bch::CalculateECC(msg.data(), b.data(), 4224, 4172, level, 521, 7);
    EXPECT_EQ(a, b) << "level " << level;
  }
  EXPECT_EQ(a[0] & 0xF0, 0);
  // BCH12 byte by byte equals the whole chunk.
  BCH12 whole, steps;
  Bytes e1(20), e2(20);
  whole.Encode(msg.data(), 518, e1.data());
  for (int i = 0; i < 518; ++i) steps.encode_ecc_byte(msg[i]);
  steps.EccGet(e2.data());
  EXPECT_EQ(e1, e2);
  EXPECT_EQ(e1[19] & 0x0F, 0);
  steps.Reset();
  steps.EccGet(e2.data());
  EXPECT_EQ(e2, Bytes(20, 0));
  EXPECT_EQ(BCH12::ToBit(0x8001, 0), 1);
  EXPECT_EQ(BCH12::ToBit(0x8001, 1), 0);
  EXPECT_EQ(BCH12::ToBit(0x8001, 15), 1);
  EXPECT_EQ(BCH12::ToBit(0xFFFF, 16), 0);
  // PocketMory: enc_mult is the register's byte step; a byte-wide register built on it gives
  // enc_reg's parity.
  std::uint8_t reg[7] = {};
  for (int i = 0; i < 512; ++i) {
    std::uint8_t step[7];
    pocketmory_bch::enc_mult(static_cast<std::uint8_t>(reg[0] ^ msg[i]), step);
    for (int k = 0; k < 7; ++k) reg[k] = static_cast<std::uint8_t>((k < 6 ? reg[k + 1] : 0) ^ step[k]);
  }
  pocketmory_bch::enc_reg(512, msg.data(), a.data());
  EXPECT_EQ(Bytes(reg, reg + 7), a);
  EXPECT_EQ(a[6] & 0x07, 0);
  // IP8855E: reverse_bytes reverses 512 bytes in place.
  Bytes r(msg.begin(), msg.begin() + 512);
  ip8855e_ubi_bch::reverse_bytes(r.data());
  EXPECT_TRUE(std::equal(r.begin(), r.end(), msg.rbegin() + 9));
  // V310: the step form equals the sector routine.
  Bytes s1(msg.begin(), msg.begin() + 520), s2;
  s1.insert(s1.end(), 8, 0xA5);
  s2 = s1;
  mtk_v310_bch::BCHECC_CTX ctx;
  ASSERT_TRUE(mtk_v310_bch::BCHECC_Init(ctx, 4, 512, 16, 8));
  mtk_v310_bch::BCHECC_Encode(ctx, s1.data());
  mtk_v310_bch::BCHECC_DeInit(ctx);
  mtk_v310_bch::make_ecc_512_4bit_v31(s2.data());
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1[527], 0xA5);
  EXPECT_EQ(s1[526] & 0xF0, 0xA0);
}

// The packing options: fill before or after the parity, fill kept or written, in every byte
// order, against a model of the stream.
TEST(BchInstanceForms, ParityFillOptionsInEveryPacking) {
  std::mt19937 rng(58);
  const BinaryBch::BIT_ORDER_E orders[] = {BinaryBch::LSB_FIRST, BinaryBch::MSB_FIRST, BinaryBch::HALFWORD_MSB_FIRST};
  const BitOrder model[] = {BitOrder::kLsbFirst, BitOrder::kMsbFirst, BitOrder::kHalfwordMsbFirst};
  const BinaryBch& code = BchCodeGet(13, BCH_POLY_GF13, 4);  // D = 52
  const Bytes msg = ecc_test::RandomBytes(64, rng);
  BinaryBch::Register r;
  code.RegisterClear(r);
  code.RegisterUpdate(r, msg.data(), msg.size(), BinaryBch::LSB_FIRST, false);
  Bits parity;
  for (int p = 51; p >= 0; --p) parity.push_back(static_cast<std::uint8_t>(code.RegisterCoefGet(r, p)));
  for (int o = 0; o < 3; ++o) {
    for (int fill = 0; fill < 2; ++fill) {
      for (int keep = 0; keep < 2; ++keep) {
        for (int invert = 0; invert < 2; ++invert) {
          const BinaryBch::Layout layout = {BinaryBch::LSB_FIRST, false, BinaryBch::HIGH_POWER_FIRST, orders[o],
                                            invert != 0, fill ? BinaryBch::FILL_BEFORE : BinaryBch::FILL_AFTER,
                                            keep != 0};
          const std::size_t n = static_cast<std::size_t>(code.ParityBytesGet(layout));
          const Bytes before = ecc_test::RandomBytes(n + 2, rng);
          const Bits old_bits = ecc_test::StreamBits(before.data(), n, model[o]);
          const std::size_t lo = fill ? 8 * n - 52 : 0;
          Bits want(8 * n, 0);
          for (std::size_t k = 0; k < want.size(); ++k) {
            const bool is_parity = k >= lo && k < lo + 52;
            if (is_parity) {
              want[k] = static_cast<std::uint8_t>(parity[k - lo] ^ invert);
            } else {
              want[k] = keep ? old_bits[k] : static_cast<std::uint8_t>(invert);
            }
          }
          Bytes out = before;
          code.ParityWrite(r, out.data(), layout);
          Bytes expected = ecc_test::StreamPack(want, model[o], n);
          expected.insert(expected.end(), before.end() - 2, before.end());
          EXPECT_EQ(out, expected) << "order " << o << " fill " << fill << " keep " << keep << " invert " << invert;
        }
      }
    }
  }
}

class BchInstanceRaise : public EccRaiseTest {};

TEST_F(BchInstanceRaise, ArgumentsThatDoNotFitRaise39AndWriteNothing) {
  const Bytes data(2100, 0x5A);
  struct Case {
    const char* name;
    std::function<void(std::uint8_t*)> call;
    const char* value;  // the value the message names
  };
  const Case cases[] = {
      {"Broadcom register", [&](std::uint8_t* e) { rba_lge_bch::nand_calculate_ecc_BRCM_bch(data.data(), e, 14, 4224, 4172, 4, 521, 7); }, "52"},
      {"Broadcom length", [&](std::uint8_t* e) { rba_lge_bch::nand_calculate_ecc_BRCM_bch(data.data(), e, 14, 4224, 4168, 4, 2041, 7); }, "2041"},
      {"Broadcom negative length", [&](std::uint8_t* e) { rba_lge_bch::nand_calculate_ecc_BRCM_bch(data.data(), e, 14, 4224, 4168, 4, -1, 7); }, "-1"},
      {"Broadcom parity bytes", [&](std::uint8_t* e) { rba_lge_bch::nand_calculate_ecc_BRCM_bch(data.data(), e, 14, 4224, 4168, 4, 521, 6); }, "6"},
      {"BCM register for level 8", [&](std::uint8_t* e) { rba_bcm_bch::CalculateECC(data.data(), e, 4224, 4172, 8, 521, 7); }, "52"},
      {"BCM code length", [&](std::uint8_t* e) { rba_bcm_bch::CalculateECC(data.data(), e, 8248, 8196, 4, 1024, 7); }, "8248"},
      {"BCM data beyond k", [&](std::uint8_t* e) { rba_bcm_bch::CalculateECC(data.data(), e, 4224, 4172, 4, 522, 7); }, "522"},
      {"BCM parity bytes too few", [&](std::uint8_t* e) { rba_bcm_bch::CalculateECC(data.data(), e, 4224, 4172, 4, 521, 6); }, "6"},
      {"BCM parity bytes above the zero bits", [&](std::uint8_t* e) { rba_bcm_bch::CalculateECC(data.data(), e, 4224, 4172, 4, 521, 8); }, "8"},
      {"BCH12 length", [&](std::uint8_t* e) { BCH12().Encode(data.data(), 1005, e); }, "1005"},
      {"PocketMory length", [&](std::uint8_t* e) { pocketmory_bch::enc_reg(1018, data.data(), e); }, "1018"},
      {"PocketMory negative length", [&](std::uint8_t* e) { pocketmory_bch::enc_reg(-5, data.data(), e); }, "-5"},
      {"Avaya field", [&](std::uint8_t* e) { skip_avaya_bch::bch_ecc(data.data(), 512, e, 14, 8); }, "14"},
      {"Avaya strength", [&](std::uint8_t* e) { skip_avaya_bch::bch_ecc(data.data(), 512, e, 13, 4); }, "4"},
      {"Avaya length", [&](std::uint8_t* e) { skip_avaya_bch::bch_ecc(data.data(), 1011, e, 13, 8); }, "1011"},
      {"V310 strength", [&](std::uint8_t*) { mtk_v310_bch::BCHECC_CTX c; mtk_v310_bch::BCHECC_Init(c, 8, 512, 16, 8); }, "8"},
      {"V310 FDM bytes", [&](std::uint8_t*) { mtk_v310_bch::BCHECC_CTX c; mtk_v310_bch::BCHECC_Init(c, 4, 512, 16, 9); }, "9"},
      {"V310 not initialised", [&](std::uint8_t* e) { mtk_v310_bch::BCHECC_CTX c{}; mtk_v310_bch::BCHECC_Encode(c, e); }, "0"},
  };
  for (const Case& c : cases) {
    Bytes out(600, 0xEE);
    const std::string msg = ExpectRaise([&] { c.call(out.data()); }, 39);
    EXPECT_NE(msg.find(c.value), std::string::npos) << c.name << ": " << msg;
    EXPECT_EQ(out, Bytes(600, 0xEE)) << c.name;
  }
  // The longest messages the codes hold are taken.
  Bytes out(20);
  host.ClearJobError();
  EXPECT_TRUE(host.Call([&] {
    rba_lge_bch::nand_calculate_ecc_BRCM_bch(data.data(), out.data(), 14, 4224, 4168, 4, 2040, 7);
    rba_bcm_bch::CalculateECC(data.data(), out.data(), 8191, 8139, 4, 1016, 7);
    BCH12().Encode(data.data(), 1004, out.data());
    pocketmory_bch::enc_reg(1017, data.data(), out.data());
    skip_avaya_bch::bch_ecc(data.data(), 1010, out.data(), 13, 8);
  }));
}

}  // namespace
