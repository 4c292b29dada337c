// The two GF(2^10) sector codes built on the Reed-Solomon library: the block-0 table code (8
// check symbols, roots a^1..a^8, byte pairs swapped, parity as little-endian words of an MSB-first
// stream) and the system-block code (6 check symbols, roots a^0..a^5, reversed 4-byte groups,
// bit-reversed symbols). Known answers, a second encoder per code written here bit by bit, and
// the reference decoder correcting each code's strength after the symbol mapping is undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryGaloisField.h"
#include "bbm/ecc/ReedSolomon.h"
#include "bbm/ecc/ReedSolomonInstances.h"
#include "ecc/ecc_decoders.h"
#include "ecc/ecc_raise_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Symbols = std::vector<std::uint32_t>;

const ecc_test::RsField kGf10(10, 0x409);

Bytes Hex(const std::string& text) {
  Bytes out;
  for (std::size_t k = 0; k < text.size(); k += 3)
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(k, 2), nullptr, 16)));
  return out;
}

// prod (x + a^e) over the exponents, coefficient of x^0 first, by the bit-serial field.
Symbols GeneratorOf(int first, int count) {
  Symbols g{1};
  for (int e = first; e < first + count; ++e) {
    const std::uint32_t root = kGf10.Pow(static_cast<std::uint64_t>(e));
    Symbols n(g.size() + 1, 0);
    for (std::size_t k = 0; k < g.size(); ++k) {
      n[k + 1] ^= g[k];
      n[k] ^= kGf10.Mul(g[k], root);
    }
    g = n;
  }
  return g;
}

// Remainder of msg(x) x^count by the generator of roots a^first .. a^(first+count-1) by long
// division, coefficient of x^0 first.
Symbols LongDivision(const Symbols& msg, int first, int count) {
  const Symbols g = GeneratorOf(first, count);
  std::vector<int> exps;
  for (int k = 0; k < count; ++k) {
    std::uint32_t p = 1;
    int e = 0;
    while (p != g[k]) {
      p = kGf10.Mul(p, 2);
      ++e;
    }
    exps.push_back(e);
  }
  return ecc_test::RsReferenceRemainder(kGf10, msg, exps);
}

// ---- block-0 table code ----

// A sector: 512 data bytes and a 16-byte spare.
struct Sector {
  Bytes data = Bytes(512, 0);
  Bytes spare = Bytes(16, 0);
};

// Message symbols: the data and spare bytes 0..5 as little-endian words, high byte first.
Symbols LgeSymbols(const Sector& s) {
  Bytes bytes = s.data;
  bytes.insert(bytes.end(), s.spare.begin(), s.spare.begin() + 6);
  Symbols sym;
  for (std::size_t k = 0; k < bytes.size(); k += 2) {
    const std::uint32_t word = bytes[k] | (bytes[k + 1] << 8);
    sym.push_back(word >> 8);
    sym.push_back(word & 0xFF);
  }
  return sym;
}

// The register of the code's encoder, one update after the other as described: R7 .. R0.
Symbols LgeRegister(const Symbols& msg) {
  const Symbols g = GeneratorOf(1, 8);
  std::uint32_t r[8] = {};
  for (std::uint32_t d : msg) {
    const std::uint32_t f = d ^ r[7];
    for (int j = 7; j >= 1; --j) r[j] = r[j - 1] ^ kGf10.Mul(g[j], f);
    r[0] = kGf10.Mul(g[0], f);
  }
  return {r[7], r[6], r[5], r[4], r[3], r[2], r[1], r[0]};
}

// R7 .. R0 as an 80-bit stream, top bit first, cut into five words, each stored low byte first.
Bytes LgePack(const Symbols& r7_first) {
  std::vector<int> bits;
  for (std::uint32_t v : r7_first)
    for (int i = 9; i >= 0; --i) bits.push_back((v >> i) & 1);
  Bytes out;
  for (int w = 0; w < 5; ++w) {
    unsigned word = 0;
    for (int i = 0; i < 16; ++i) word = (word << 1) | static_cast<unsigned>(bits[16 * w + i]);
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return out;
}

Symbols LgeUnpack(const Bytes& parity) {
  std::vector<int> bits;
  for (int w = 0; w < 5; ++w) {
    const unsigned word = parity[2 * w] | (parity[2 * w + 1] << 8);
    for (int i = 15; i >= 0; --i) bits.push_back((word >> i) & 1);
  }
  Symbols r(8, 0);
  for (int k = 0; k < 80; ++k) r[k / 10] = (r[k / 10] << 1) | static_cast<std::uint32_t>(bits[k]);
  return r;
}

Bytes LgeReference(const Sector& s) { return LgePack(LgeRegister(LgeSymbols(s))); }

// The library's spare bytes 6..15.
Bytes LgeLibrary(Sector s) {
  rba_lge14_rs::Calculate_ECC(s.data.data(), s.spare.data());
  return Bytes(s.spare.begin() + 6, s.spare.end());
}

Sector RandomSector(std::mt19937& rng) {
  Sector s;
  s.data = ecc_test::RandomBytes(512, rng);
  s.spare = ecc_test::RandomBytes(16, rng);
  return s;
}

TEST(RbaLge14RsTest, KnownAnswers) {
  struct Case {
    const char* name;
    Sector sector;
    const char* parity;
  };
  std::vector<Case> cases;
  cases.push_back({"zero", Sector{}, "00 00 00 00 00 00 00 00 00 00"});
  Sector ff{Bytes(512, 0xFF), Bytes(16, 0xFF)};
  cases.push_back({"all_ff", ff, "56 05 C9 71 3F 71 03 6B 1D 14"});
  Sector d0;
  d0.data[0] = 0x01;
  cases.push_back({"data_byte_0", d0, "AE E0 AB 37 51 1E C1 F0 3A 7B"});
  Sector d1;
  d1.data[1] = 0x01;
  cases.push_back({"data_byte_1", d1, "58 54 02 7C DE A7 E4 F9 50 C1"});
  Sector s0;
  s0.spare[0] = 0x01;
  cases.push_back({"spare_byte_0", s0, "FF E3 10 CE 03 C1 91 7C 76 99"});
  Sector spare_ff;
  for (int k = 0; k < 6; ++k) spare_ff.spare[k] = 0xFF;
  cases.push_back({"zero_data_spare_ff", spare_ff, "83 5D 1B FB F9 E3 C5 0A D1 CA"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LgeReference(c.sector), Hex(c.parity));
    EXPECT_EQ(LgeLibrary(c.sector), Hex(c.parity));
  }
  // The all-FF sector's register, and rs_enc on its symbols.
  EXPECT_EQ(LgeRegister(LgeSymbols(ff)), (Symbols{21, 359, 114, 369, 253, 688, 197, 29}));
  unsigned short sym[rba_lge14_rs::kCodeSymbols];
  for (int j = 0; j < rba_lge14_rs::kMessageSymbols; ++j) sym[j] = 0xFF;
  rba_lge14_rs::rs_enc(sym);
  EXPECT_EQ(Symbols(sym + 518, sym + 526), (Symbols{21, 359, 114, 369, 253, 688, 197, 29}));
  EXPECT_EQ(sym[517], 0xFF);
}

// Spare bytes 6..15 on input do not count; data and spare bytes 0..5 stay as they were.
TEST(RbaLge14RsTest, WritesOnlyTheParityBytes) {
  std::mt19937 rng(121);
  Sector s = RandomSector(rng);
  const Sector before = s;
  rba_lge14_rs::Calculate_ECC(s.data.data(), s.spare.data());
  EXPECT_EQ(s.data, before.data);
  EXPECT_EQ(Bytes(s.spare.begin(), s.spare.begin() + 6), Bytes(before.spare.begin(), before.spare.begin() + 6));
  Sector other = before;
  for (int k = 6; k < 16; ++k) other.spare[k] = static_cast<std::uint8_t>(~other.spare[k]);
  rba_lge14_rs::Calculate_ECC(other.data.data(), other.spare.data());
  EXPECT_EQ(other.spare, s.spare);
  // Exactly 512 and 16 bytes: an over-read or over-write shows under AddressSanitizer.
  auto data = std::make_unique<unsigned char[]>(512);
  auto spare = std::make_unique<unsigned char[]>(16);
  std::memcpy(data.get(), before.data.data(), 512);
  std::memcpy(spare.get(), before.spare.data(), 16);
  rba_lge14_rs::Calculate_ECC(data.get(), spare.get());
  EXPECT_EQ(Bytes(spare.get(), spare.get() + 16), s.spare);
}

TEST(RbaLge14RsTest, RandomSectorsAgreeWithTheSecondEncoderAndAreLinear) {
  std::mt19937 rng(8121);
  for (int trial = 0; trial < 16; ++trial) {
    SCOPED_TRACE(trial);
    const Sector a = RandomSector(rng), b = RandomSector(rng);
    const Bytes pa = LgeLibrary(a), pb = LgeLibrary(b);
    EXPECT_EQ(pa, LgeReference(a));
    const Symbols rem = LongDivision(LgeSymbols(a), 1, 8);
    EXPECT_EQ(LgeRegister(LgeSymbols(a)), Symbols(rem.rbegin(), rem.rend()));
    Sector x = a;
    for (int k = 0; k < 512; ++k) x.data[k] ^= b.data[k];
    for (int k = 0; k < 16; ++k) x.spare[k] ^= b.spare[k];
    Bytes px = pa;
    for (int k = 0; k < 10; ++k) px[k] ^= pb[k];
    EXPECT_EQ(LgeLibrary(x), px);
  }
}

TEST(RbaLge14RsTest, TablesAndGenerator) {
  using rba_lge14_rs::gf_table;
  rba_lge14_rs::gf_gen();
  EXPECT_EQ(gf_table[0], 0);
  EXPECT_EQ(gf_table[1], 1);
  EXPECT_EQ(gf_table[11], 9);
  EXPECT_EQ(gf_table[1023], 516);
  for (std::uint32_t i = 1; i < 1024; ++i) ASSERT_EQ(gf_table[i], kGf10.Pow(i - 1)) << i;
  const auto before = gf_table;
  rba_lge14_rs::gf_gen();
  EXPECT_EQ(gf_table, before);
  const Symbols expected{836, 587, 58, 928, 663, 323, 51, 510, 1};
  EXPECT_EQ(Symbols(rba_lge14_rs::gx.begin(), rba_lge14_rs::gx.end()), expected);
  EXPECT_EQ(GeneratorOf(1, 8), expected);
  std::mt19937 rng(10);
  for (int i = 0; i < 300; ++i) {
    const unsigned short a = rng() & 0x3FF, b = rng() & 0x3FF;
    ASSERT_EQ(rba_lge14_rs::gf_mult(a, b), kGf10.Mul(a, b)) << a << " " << b;
    ASSERT_EQ(rba_lge14_rs::gf_add(a, b), a ^ b);
  }
  EXPECT_EQ(rba_lge14_rs::gf_mult(0, 513), 0);
}

TEST(RbaLge14RsTest, SymbolMappings) {
  // Word packing: count 5 is the 80-bit stream; a count below 3 writes nothing.
  unsigned short sym[8] = {0x3FF, 0, 0x3FF, 0, 0x3FF, 0, 0x3FF, 0};
  unsigned short words[5] = {1, 2, 3, 4, 5};
  rba_lge14_rs::sym2word_parity(sym, words, 2);
  EXPECT_EQ(Symbols(words, words + 5), (Symbols{1, 2, 3, 4, 5}));
  rba_lge14_rs::sym2word_parity(sym, words, 0);
  EXPECT_EQ(Symbols(words, words + 5), (Symbols{1, 2, 3, 4, 5}));
  rba_lge14_rs::sym2word_parity(sym, words, 5);
  EXPECT_EQ(Symbols(words, words + 5), (Symbols{0xFFC0, 0x0FFC, 0x00FF, 0xC00F, 0xFC00}));
  unsigned short three[3] = {};
  rba_lge14_rs::sym2word_parity(sym, three, 3);
  EXPECT_EQ(Symbols(three, three + 3), (Symbols{0xFFC0, 0x0FFC, 0x00FF}));

  std::mt19937 rng(518);
  for (int i = 0; i < 64; ++i) {
    const unsigned short s = rng() & 0x3FF;
    unsigned short bits[10], back = 0xFFFF;
    rba_lge14_rs::sym2bit(s, bits);
    for (int k = 0; k < 10; ++k) ASSERT_EQ(bits[k], (s >> k) & 1);
    rba_lge14_rs::bit2sym(bits, &back);
    ASSERT_EQ(back, s);
  }
  unsigned short w[259], s2[518], w2[259];
  for (auto& v : w) v = static_cast<unsigned short>(rng());
  rba_lge14_rs::word2sym(w, s2);
  EXPECT_EQ(s2[0], w[0] >> 8);
  EXPECT_EQ(s2[1], w[0] & 0xFF);
  EXPECT_EQ(s2[517], w[258] & 0xFF);
  rba_lge14_rs::sym2word(s2, w2);
  EXPECT_TRUE(std::equal(w, w + 259, w2));
  // word2sym is the message assembly of the encoder.
  Sector sec = RandomSector(rng);
  for (int k = 0; k < 259; ++k) {
    const std::uint8_t* p = k < 256 ? &sec.data[2 * k] : &sec.spare[2 * (k - 256)];
    w[k] = static_cast<unsigned short>(p[0] | (p[1] << 8));
  }
  unsigned short cw[526];
  rba_lge14_rs::word2sym(w, cw);
  rba_lge14_rs::rs_enc(cw);
  EXPECT_EQ(LgePack(Symbols(cw + 518, cw + 526)), LgeLibrary(sec));
}

// ---- system-block code ----

std::uint32_t H9Symbol(std::uint8_t b) {
  std::uint32_t s = 0;
  for (int i = 0; i < 8; ++i) s |= static_cast<std::uint32_t>((b >> i) & 1) << (9 - i);
  return s;
}

// The stored 520 bytes: every 4-byte group reversed.
Bytes H9Stored(const Bytes& in) {
  Bytes out(in.size());
  for (std::size_t g = 0; g < in.size(); g += 4)
    for (int k = 0; k < 4; ++k) out[g + k] = in[g + 3 - k];
  return out;
}

Symbols H9Symbols(const Bytes& stored) {
  Symbols s;
  for (std::uint8_t b : stored) s.push_back(H9Symbol(b));
  return s;
}

// R0 .. R5, R0 the highest, updated as described.
Symbols H9Register(const Symbols& msg) {
  const Symbols g = GeneratorOf(0, 6);
  std::uint32_t r[6] = {};
  for (std::uint32_t s : msg) {
    const std::uint32_t f = s ^ r[0];
    for (int k = 0; k <= 4; ++k) r[k] = kGf10.Mul(f, g[5 - k]) ^ r[k + 1];
    r[5] = kGf10.Mul(f, g[0]);
  }
  return Symbols(r, r + 6);
}

// 60 bits, R0 first and each symbol bit 0 first; byte 0 bits 3..0 then bytes from bit 7 down.
Bytes H9Pack(const Symbols& r) {
  std::vector<int> bits(4, 0);
  for (std::uint32_t v : r)
    for (int i = 0; i < 10; ++i) bits.push_back((v >> i) & 1);
  Bytes out(8, 0);
  for (int k = 0; k < 64; ++k) out[k / 8] |= static_cast<std::uint8_t>(bits[k] << (7 - k % 8));
  return out;
}

Symbols H9Unpack(const Bytes& ecc) {
  Symbols r(6, 0);
  for (int k = 4; k < 64; ++k) {
    const int bit = (ecc[k / 8] >> (7 - k % 8)) & 1;
    r[(k - 4) / 10] |= static_cast<std::uint32_t>(bit) << ((k - 4) % 10);
  }
  return r;
}

Bytes H9Reference(const Bytes& in) { return H9Pack(H9Register(H9Symbols(H9Stored(in)))); }

Bytes H9Library(const Bytes& in) {
  Bytes out(528, 0xA5);
  pantech_h9_rs::shm_gen_ecc520(in.data(), out.data());
  return out;
}

TEST(PantechH9RsTest, KnownAnswersAndOutputForm) {
  EXPECT_EQ(H9Reference(Bytes(520, 0x00)), Bytes(8, 0x00));
  EXPECT_EQ(H9Reference(Bytes(520, 0xFF)), Hex("0A DD C5 F4 61 41 F2 CB"));
  const Bytes zero = H9Library(Bytes(520, 0x00));
  EXPECT_EQ(zero, Bytes(528, 0x00));
  const Bytes ff = H9Library(Bytes(520, 0xFF));
  EXPECT_EQ(Bytes(ff.begin(), ff.begin() + 520), Bytes(520, 0xFF));
  EXPECT_EQ(Bytes(ff.begin() + 520, ff.end()), Hex("0A DD C5 F4 61 41 F2 CB"));
  std::mt19937 rng(7131);
  const Bytes in = ecc_test::RandomBytes(520, rng);
  const Bytes out = H9Library(in);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 520), H9Stored(in));
  EXPECT_EQ(out[0], in[3]);
  EXPECT_EQ(out[519], in[516]);
  // In place: the unit buffer holds the input and receives the unit.
  Bytes unit = in;
  unit.resize(528, 0x5A);
  pantech_h9_rs::ecc_gen_ecc(unit.data(), unit.data());
  EXPECT_EQ(unit, out);
}

TEST(PantechH9RsTest, RandomUnitsAgreeWithTheSecondEncoder) {
  std::mt19937 rng(131);
  for (int trial = 0; trial < 16; ++trial) {
    SCOPED_TRACE(trial);
    const Bytes in = ecc_test::RandomBytes(520, rng);
    const Bytes out = H9Library(in);
    EXPECT_EQ(Bytes(out.begin() + 520, out.end()), H9Reference(in));
    const Symbols rem = LongDivision(H9Symbols(H9Stored(in)), 0, 6);
    EXPECT_EQ(H9Register(H9Symbols(H9Stored(in))), Symbols(rem.rbegin(), rem.rend()));
  }
}

TEST(PantechH9RsTest, TablesAndGenerator) {
  const ReedSolomon& code = ReedSolomonCodeGet(10, RS_POLY_GF10, 6, 0);
  ASSERT_TRUE(code.IsValid());
  EXPECT_EQ(code.FirstRootGet(), 0);
  const int logs[6] = {15, 976, 308, 603, 303, 966};  // g0 .. g5
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(code.GeneratorLogGet(k), logs[k]) << k;
    EXPECT_EQ(GeneratorOf(0, 6)[k], kGf10.Pow(logs[k])) << k;
  }
  EXPECT_EQ(code.GeneratorCoefGet(6), 1u);
  using pantech_h9_rs::gf_exp;
  using pantech_h9_rs::gf_log;
  pantech_h9_rs::init_gf_table();
  for (std::uint32_t i = 0; i < 2046; ++i) ASSERT_EQ(gf_exp[i], kGf10.Pow(i)) << i;
  EXPECT_EQ(gf_exp[1023], 1);
  EXPECT_EQ(gf_log[0], 1023);
  for (std::uint32_t i = 0; i < 1023; ++i) ASSERT_EQ(gf_log[gf_exp[i]], i) << i;
  const auto exp_before = gf_exp;
  const auto log_before = gf_log;
  pantech_h9_rs::init_gf_table();
  EXPECT_EQ(gf_exp, exp_before);
  EXPECT_EQ(gf_log, log_before);
  // One field: both codes and the mixed-style view read the same tables.
  const ReedSolomon& lge = ReedSolomonCodeGet(10, RS_POLY_GF10, 8, 1);
  EXPECT_NE(&lge, &code);
  EXPECT_EQ(&lge, &ReedSolomonCodeGet(10, RS_POLY_GF10));
  const BinaryGaloisField field(10, RS_POLY_GF10);
  for (std::uint32_t i = 0; i < 1023; ++i) {
    ASSERT_EQ(code.Antilog(i), lge.Antilog(i));
    ASSERT_EQ(field.Antilog(i), code.Antilog(i));
  }
}

// ---- the decoder on both codes ----

// Puts `errors` distinct random symbol errors into word; answers the positions.
void Corrupt(Symbols& word, int errors, std::mt19937& rng) {
  std::vector<std::size_t> pos;
  while (static_cast<int>(pos.size()) < errors) {
    const std::size_t p = rng() % word.size();
    if (std::find(pos.begin(), pos.end(), p) != pos.end()) continue;
    pos.push_back(p);
    word[p] ^= 1 + rng() % 1023;
  }
}

// The block-0 table code's codeword of a sector: 518 message symbols, then R7 .. R0 from the
// spare bytes.
Symbols LgeCodeword(const Sector& s) {
  Symbols w = LgeSymbols(s);
  const Symbols r = LgeUnpack(Bytes(s.spare.begin() + 6, s.spare.end()));
  w.insert(w.end(), r.begin(), r.end());
  return w;
}

// A corrected codeword back to a sector, re-encoded: true when its parity is the word's.
bool LgeReencodes(const Symbols& w) {
  for (int j = 0; j < 518; ++j)
    if (w[j] > 0xFF) return false;
  Sector s;
  for (int k = 0; k < 259; ++k) {
    std::uint8_t* p = k < 256 ? &s.data[2 * k] : &s.spare[2 * (k - 256)];
    p[0] = static_cast<std::uint8_t>(w[2 * k + 1]);
    p[1] = static_cast<std::uint8_t>(w[2 * k]);
  }
  return LgeUnpack(LgeLibrary(s)) == Symbols(w.begin() + 518, w.end());
}

TEST(RbaLge14RsTest, DecoderCorrectsFourSymbolErrorsAnywhere) {
  std::mt19937 rng(526);
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    Sector s = RandomSector(rng);
    rba_lge14_rs::Calculate_ECC(s.data.data(), s.spare.data());
    const Symbols clean = LgeCodeword(s);
    Symbols word = clean;
    ASSERT_EQ(ecc_test::RsDecode(kGf10, word, 8, 1), 0);
    const int errors = 1 + trial % 4;
    Corrupt(word, errors, rng);
    ASSERT_EQ(ecc_test::RsDecode(kGf10, word, 8, 1), errors);
    EXPECT_EQ(word, clean);
    EXPECT_TRUE(LgeReencodes(word));
    // One error more is never answered with the original sector.
    Symbols over = clean;
    Corrupt(over, 5, rng);
    const int r = ecc_test::RsDecode(kGf10, over, 8, 1);
    EXPECT_NE(over, clean) << r;
    if (r >= 0) {
      EXPECT_EQ(ecc_test::RsDecode(kGf10, over, 8, 1), 0);
    }
  }
}

TEST(PantechH9RsTest, DecoderCorrectsThreeSymbolErrorsAnywhere) {
  std::mt19937 rng(528);
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    const Bytes unit = H9Library(ecc_test::RandomBytes(520, rng));
    Symbols clean = H9Symbols(Bytes(unit.begin(), unit.begin() + 520));
    const Symbols r = H9Unpack(Bytes(unit.begin() + 520, unit.end()));
    clean.insert(clean.end(), r.begin(), r.end());
    Symbols word = clean;
    ASSERT_EQ(ecc_test::RsDecode(kGf10, word, 6, 0), 0);
    const int errors = 1 + trial % 3;
    Corrupt(word, errors, rng);
    ASSERT_EQ(ecc_test::RsDecode(kGf10, word, 6, 0), errors);
    EXPECT_EQ(word, clean);
    // Re-encode the corrected unit: its stored bytes give the same check bytes.
    Bytes stored(520);
    for (int j = 0; j < 520; ++j) {
      ASSERT_EQ(word[j] & 3u, 0u);
      stored[j] = static_cast<std::uint8_t>(ReedSolomon::BitReverse(word[j] >> 2, 8));
    }
    const Bytes again = H9Library(H9Stored(stored));
    EXPECT_EQ(H9Unpack(Bytes(again.begin() + 520, again.end())), Symbols(word.begin() + 520, word.end()));
    Symbols over = clean;
    Corrupt(over, 4, rng);
    const int res = ecc_test::RsDecode(kGf10, over, 6, 0);
    EXPECT_NE(over, clean) << res;
  }
}

TEST(ReedSolomonLibraryTest, MsbFirstPackingAndBitReversal) {
  const std::uint32_t sym[3] = {0x3FF, 0x001, 0x200};
  std::uint8_t out[4] = {0x55, 0x55, 0x55, 0x55};
  ReedSolomon::SymbolsPackMsbFirst(sym, 3, 10, 0, out);  // 30 bits into 4 bytes
  EXPECT_EQ(Bytes(out, out + 4), Hex("FF C0 18 00"));
  std::uint8_t lead[4] = {0x55, 0x55, 0x55, 0x55};
  ReedSolomon::SymbolsPackMsbFirst(sym, 3, 10, 2, lead);  // 32 bits
  EXPECT_EQ(Bytes(lead, lead + 4), Hex("3F F0 06 00"));
  EXPECT_EQ(ReedSolomon::BitReverse(0x001, 10), 0x200u);
  EXPECT_EQ(ReedSolomon::BitReverse(0x0F0, 10), 0x03Cu);
  EXPECT_EQ(ReedSolomon::BitReverse(0x80, 8), 0x01u);
}

using ReedSolomonFirstRootRaiseTest = EccRaiseTest;

TEST_F(ReedSolomonFirstRootRaiseTest, FirstRootOutsideTheFieldRaises39) {
  const std::string msg = ExpectRaise([] { ReedSolomon bad(10, RS_POLY_GF10, 6, 1023); }, ERR_OUT_OF_RANGE);
  EXPECT_NE(msg.find("1023"), std::string::npos) << msg;
  ExpectRaise([] { ReedSolomon bad(10, RS_POLY_GF10, 6, -1); }, ERR_OUT_OF_RANGE);
}

}  // namespace
