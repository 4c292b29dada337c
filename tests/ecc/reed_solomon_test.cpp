// The Reed-Solomon library: the field tables and generators, the known answers of the three
// sector-code forms, each checked against a bit-serial reference encoder written here from the
// codes' descriptions, and a decoder that corrects any four symbol errors in the library's
// codewords.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/ReedSolomon.h"
#include "ecc/ecc_decoders.h"
#include "ecc/ecc_raise_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Symbols = std::vector<std::uint32_t>;

// Generator exponents, coefficient of x^0 first.
const std::vector<int> kGenGf9 = {36, 427, 227, 130, 112, 121, 209, 400};
// The x^8 coefficient is left out of both lists because it is 1, exponent 0;
// GeneratorsFollowFromTheFields checks that index 8 separately.
const std::vector<int> kGenGf10 = {36, 567, 403, 407, 607, 398, 385, 540};

// The second argument is the field polynomial as a bit mask: 0x211 is x^9 + x^4 + 1, and 0x409
// below is x^10 + x^3 + 1.
const ecc_test::RsField kGf9(9, 0x211);
const ecc_test::RsField kGf10(10, 0x409);

enum class Form { kNfc, kGf10Inverted, kGf10Plain };

// ---- the reference encoders ----

// NFC sector code: the inverted bytes read as one stream, byte 0 first and bit 0 first, cut into
// 9-bit symbols (the first bit of a group its bit 0; the last symbol the remaining bits).
Symbols NfcSymbols(const Bytes& in) {
  std::vector<int> bits;
  for (std::uint8_t b : in)
    for (int i = 0; i < 8; ++i) bits.push_back(((b ^ 0xFF) >> i) & 1);
  Symbols s;
  // The bit count need not divide by 9: 519 bytes give 4,152 bits, so 461 full symbols and a 462nd
  // with only 3 bits. The inner bound on bits.size() leaves the upper bits of that last symbol
  // zero.
  for (std::size_t k = 0; k < bits.size(); k += 9) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 9 && k + i < bits.size(); ++i) v |= static_cast<std::uint32_t>(bits[k + i]) << i;
    s.push_back(v);
  }
  return s;
}

// The register division of the NFC code: q7 .. q0 updated at once per symbol.
Symbols NfcRegisters(const Symbols& sym) {
  std::uint32_t q[8] = {};
  for (std::uint32_t s : sym) {
    // The feedback is the incoming symbol plus the top register. With all registers zero, the
    // first symbol s leaves q[k] = s * a^kGenGf9[k].
    const std::uint32_t f = s ^ q[7];
    // The new values go into a second array because q[k] needs the old q[k - 1]; updating q in
    // place would feed a changed register into its neighbour.
    std::uint32_t n[8];
    for (int k = 7; k >= 1; --k) n[k] = q[k - 1] ^ kGf9.Mul(f, kGf9.Pow(kGenGf9[k]));
    n[0] = kGf9.Mul(f, kGf9.Pow(kGenGf9[0]));
    std::memcpy(q, n, sizeof q);
  }
  return Symbols(q, q + 8);
}

// The symbols of a byte-per-symbol form.
Symbols ByteSymbols(const Bytes& in, bool invert) {
  Symbols s;
  for (std::uint8_t b : in) s.push_back(invert ? static_cast<std::uint8_t>(b ^ 0xFF) : b);
  return s;
}

// Packs symbols of `bits` bits, given in stream order, bit 0 first into bytes bit 0 first.
Bytes PackBits(const Symbols& stream, int bits, bool invert) {
  std::vector<int> s;
  for (std::uint32_t v : stream)
    for (int i = 0; i < bits; ++i) s.push_back((v >> i) & 1);
  // Rounds up to whole bytes. Eight symbols fill them exactly here: 72 bits make 9 bytes, 80 bits
  // make 10. With other counts the spare top bits start as 0 and are inverted with the rest.
  Bytes out((s.size() + 7) / 8, 0);
  for (std::size_t k = 0; k < s.size(); ++k) out[k / 8] |= static_cast<std::uint8_t>(s[k] << (k % 8));
  if (invert)
    for (auto& b : out) b ^= 0xFF;
  return out;
}

// The inverse of PackBits for a known symbol count. The inversion is undone bit by bit, and
// `packed` must hold at least count * bits bits, since the index is not checked.
Symbols UnpackBits(const Bytes& packed, int bits, int count, bool invert) {
  Symbols out(count, 0);
  for (int k = 0; k < count * bits; ++k) {
    const int bit = ((packed[k / 8] ^ (invert ? 0xFF : 0)) >> (k % 8)) & 1;
    out[k / bits] |= static_cast<std::uint32_t>(bit) << (k % bits);
  }
  return out;
}

Symbols Reversed(Symbols v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// Builds the parity bytes without the library. The two inverted forms send the highest-degree
// check symbol first, the plain form the lowest first, so only the inverted ones reverse the
// remainder before packing.
Bytes ReferenceParity(Form form, const Bytes& in) {
  switch (form) {
    case Form::kNfc:
      return PackBits(Reversed(NfcRegisters(NfcSymbols(in))), 9, true);  // q7 first
    case Form::kGf10Inverted:
      return PackBits(Reversed(ecc_test::RsReferenceRemainder(kGf10, ByteSymbols(in, true), kGenGf10)), 10, true);
    case Form::kGf10Plain:
      return PackBits(ecc_test::RsReferenceRemainder(kGf10, ByteSymbols(in, false), kGenGf10), 10, false);
  }
  return {};
}

Bytes LibraryParity(Form form, const Bytes& in) {
  switch (form) {
    case Form::kNfc: {
      // calc_ecc writes a 16-byte spare area of which the parity is bytes 7 to 15, so the first
      // seven are dropped. It takes no length, which is why `in` must hold the full 519 bytes; the
      // two other forms are given in.size().
      Bytes out(16, 0xA5);
      nfc_sector_ecc::calc_ecc(in.data(), out.data());
      return Bytes(out.begin() + 7, out.end());
    }
    case Form::kGf10Inverted: {
      Bytes p(10);
      RsGf10InvertedEncode(in.data(), in.size(), p.data());
      return p;
    }
    case Form::kGf10Plain: {
      Bytes p(10);
      RsGf10PlainEncode(in.data(), in.size(), p.data());
      return p;
    }
  }
  return {};
}

Bytes Hex(const std::string& text) {
  Bytes out;
  // Steps by three characters, two digits and one separator, so the text needs exactly one
  // character between bytes and none after the last.
  for (std::size_t k = 0; k < text.size(); k += 3) out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(k, 2), nullptr, 16)));
  return out;
}

Bytes Filled(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

// An NFC sector's message: 512 data bytes of FF and the 7 spare bytes given.
Bytes NfcSector(const Bytes& spare7) {
  Bytes m(519, 0xFF);
  // A shorter list leaves the remaining spare bytes at FF, and entries past the seventh are
  // ignored.
  for (std::size_t k = 0; k < 7 && k < spare7.size(); ++k) m[512 + k] = spare7[k];
  return m;
}

struct KnownAnswer {
  const char* name;
  Form form;
  Bytes message;
  const char* parity;
};

std::vector<KnownAnswer> KnownAnswers() {
  Bytes abc = Filled(519, 0xFF);
  abc[0] = 'a';
  abc[1] = 'b';
  abc[2] = 'c';
  Bytes table = Filled(512, 0xFF);  // bad blocks 0, 5 and 1022
  // Two bits per block, four blocks to a byte, low bits first, cleared for a bad block. Block 5 is
  // byte 1, bits 2 and 3, hence F3; block 1022 is byte 255, bits 4 and 5, hence CF.
  table[0] = 0xFC;
  table[1] = 0xF3;
  table[255] = 0xCF;
  // An all-FF message is all zero symbols in the inverted forms, so the remainder is zero and its
  // inverted parity is FF again: an erased page is a valid codeword. The plain form has this
  // property for all-00 data instead.
  return {
      {"nfc_erased", Form::kNfc, Filled(519, 0xFF), "FF FF FF FF FF FF FF FF FF"},
      {"nfc_zero", Form::kNfc, Filled(519, 0x00), "0F BD B0 78 C0 40 41 B5 28"},
      {"nfc_abc", Form::kNfc, abc, "CF 69 B3 A3 4B 2E 9A 76 B3"},
      {"nfc_empty_main_table", Form::kNfc, NfcSector(Hex("42 62 74 30 01 FF FF")), "C8 7C A1 AC F5 D9 62 B7 EB"},
      {"nfc_empty_mirror_table", Form::kNfc, NfcSector(Hex("31 74 62 42 01 FF FF")), "C8 2B 8B C6 30 9A EB 9B 35"},
      {"gf10_inverted_erased", Form::kGf10Inverted, Filled(512, 0xFF), "FF FF FF FF FF FF FF FF FF FF"},
      {"gf10_inverted_zero", Form::kGf10Inverted, Filled(512, 0x00), "AD 8B 78 DA 89 58 AB 62 27 30"},
      {"gf10_inverted_main_record", Form::kGf10Inverted, Hex("01 42 62 74 30 FF FF FF"),
       "75 C9 E0 4D CA B4 EB 39 17 93"},
      {"gf10_inverted_mirror_record", Form::kGf10Inverted, Hex("01 31 74 62 42 FF FF FF"),
       "1A BA 08 2F E9 8E 15 84 5E BD"},
      {"gf10_plain_zero", Form::kGf10Plain, Filled(512, 0x00), "00 00 00 00 00 00 00 00 00 00"},
      {"gf10_plain_erased", Form::kGf10Plain, Filled(512, 0xFF), "3F 27 56 F5 29 D8 61 D9 9D 14"},
      {"gf10_plain_table_0_5_1022", Form::kGf10Plain, table, "6D 57 5B E1 EE C0 1C A6 92 F4"},
  };
}

TEST(ReedSolomonTest, KnownAnswersAgreeWithTheReferenceEncoder) {
  for (const KnownAnswer& c : KnownAnswers()) {
    SCOPED_TRACE(c.name);
    const Bytes expected = Hex(c.parity);
    // Both encoders are held to the same literal bytes, so a mistake shared by the library and the
    // reference still shows.
    EXPECT_EQ(ReferenceParity(c.form, c.message), expected);
    EXPECT_EQ(LibraryParity(c.form, c.message), expected);
  }
}

TEST(ReedSolomonTest, RandomMessagesAgreeWithTheReferenceEncoder) {
  std::mt19937 rng(36);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const Bytes nfc = ecc_test::RandomBytes(519, rng);
    EXPECT_EQ(LibraryParity(Form::kNfc, nfc), ReferenceParity(Form::kNfc, nfc));
    // Lengths run from 1 to 512, which exercises the length argument of the GF(2^10) forms; the
    // NFC form is fixed at 519 bytes.
    const Bytes gf10 = ecc_test::RandomBytes(1 + rng() % 512, rng);
    EXPECT_EQ(LibraryParity(Form::kGf10Inverted, gf10), ReferenceParity(Form::kGf10Inverted, gf10));
    EXPECT_EQ(LibraryParity(Form::kGf10Plain, gf10), ReferenceParity(Form::kGf10Plain, gf10));
  }
}

TEST(ReedSolomonTest, GeneratorsFollowFromTheFields) {
  const ReedSolomon& gf9 = ReedSolomonCodeGet(9, RS_POLY_GF9);
  const ReedSolomon& gf10 = ReedSolomonCodeGet(10, RS_POLY_GF10);
  ASSERT_TRUE(gf9.IsValid());
  ASSERT_TRUE(gf10.IsValid());
  EXPECT_EQ(gf9.ParityBytesGet(), 9);
  EXPECT_EQ(gf10.ParityBytesGet(), 10);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(gf9.GeneratorLogGet(k), kGenGf9[k]) << k;
    EXPECT_EQ(gf10.GeneratorLogGet(k), kGenGf10[k]) << k;
    // Ties the two generator tables together: the coefficient has to be the field element whose
    // logarithm the line above the check compares.
    EXPECT_EQ(gf9.GeneratorCoefGet(k), kGf9.Pow(kGenGf9[k])) << k;
  }
  EXPECT_EQ(gf9.GeneratorCoefGet(8), 1u);
  EXPECT_EQ(gf10.GeneratorLogGet(8), 0);
  // The field arithmetic against the bit-serial one.
  std::mt19937 rng(9);
  for (int i = 0; i < 200; ++i) {
    // Zero operands can be drawn too, and they have no logarithm, so a table-based product must
    // treat them apart. The 9-bit field gets the same numbers cut to 0x1FF.
    const std::uint32_t a = rng() & 0x3FF, b = rng() & 0x3FF;
    EXPECT_EQ(gf10.Multiply(a, b), kGf10.Mul(a, b));
    EXPECT_EQ(gf9.Multiply(a & 0x1FF, b & 0x1FF), kGf9.Mul(a & 0x1FF, b & 0x1FF));
  }
}

TEST(ReedSolomonTest, NfcFieldTables) {
  using nfc_sector_ecc::dec2gf;
  using nfc_sector_ecc::gf2dec;
  EXPECT_EQ(dec2gf[0], 1);
  EXPECT_EQ(dec2gf[9], 0x11);  // a^9 = a^4 + 1
  // The nonzero elements form a cycle of 511, so exponent 511 comes back to a^0 = 1.
  EXPECT_EQ(dec2gf[511], 1);
  // Zero has no logarithm and its entry is 0. The element 1 is therefore listed under 511, not 0,
  // which keeps index 0 for the zero element alone.
  EXPECT_EQ(gf2dec[0], 0);
  EXPECT_EQ(gf2dec[1], 511);
  // Exponents 0 and 511 both give 1, so the round trip is checked only between them. The first
  // assertion also ensures that dec2gf[i] is a field element before it serves as an index.
  for (int i = 1; i <= 510; ++i) {
    ASSERT_EQ(dec2gf[i], kGf9.Pow(static_cast<std::uint64_t>(i))) << i;
    ASSERT_EQ(gf2dec[dec2gf[i]], i) << i;
  }
}

// Only the 519 message bytes are read (the buffer is exactly that long, so an over-read shows
// under AddressSanitizer), and out[0..6] keep their values.
TEST(ReedSolomonTest, CalcEccReadsOnlyTheMessageAndKeepsTheSpareHead) {
  auto in = std::make_unique<unsigned char[]>(519);
  std::memset(in.get(), 0x00, 519);
  unsigned char out[16];
  // Each byte gets its own value, so a spare head that was shifted as well as one that was
  // overwritten would show.
  for (int k = 0; k < 16; ++k) out[k] = static_cast<unsigned char>(0x30 + k);
  EXPECT_EQ(nfc_sector_ecc::calc_ecc(in.get(), out), 0);
  EXPECT_EQ(Bytes(out, out + 7), Hex("30 31 32 33 34 35 36"));
  EXPECT_EQ(Bytes(out + 7, out + 16), Hex("0F BD B0 78 C0 40 41 B5 28"));
}

TEST(ReedSolomonTest, CalcSparePacksInvertedFromTheHighSymbol) {
  unsigned int q[8] = {0, 0, 0, 0, 0, 0, 0, 0x1FF};  // q7 all ones
  Bytes sector(528, 0x55);
  nfc_sector_ecc::calc_spare(0, 4, q, sector.data());
  // q7 is sent first, so its nine ones fill the first parity byte and bit 0 of the second.
  // Inverted, these become 00 and FE, and the zero registers become FF. The parity starts at 519,
  // right behind the last message byte at 518.
  EXPECT_EQ(Bytes(sector.begin() + 519, sector.end()), Hex("00 FE FF FF FF FF FF FF FF"));
  EXPECT_EQ(sector[518], 0x55);
  // A flag writes nothing.
  Bytes untouched(528, 0x55);
  nfc_sector_ecc::calc_spare(1, 4, q, untouched.data());
  EXPECT_EQ(untouched, Bytes(528, 0x55));
}

// Encodes with the library, puts up to four symbol errors anywhere in the codeword, and
// decodes with the reference decoder.
TEST(ReedSolomonTest, DecoderCorrectsFourSymbolErrorsInEveryForm) {
  std::mt19937 rng(4);
  for (Form form : {Form::kNfc, Form::kGf10Inverted, Form::kGf10Plain}) {
    const bool nfc = form == Form::kNfc;
    const ecc_test::RsField& f = nfc ? kGf9 : kGf10;
    const int bits = f.Bits();
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(form) << "/" << trial);
      const Bytes msg = ecc_test::RandomBytes(nfc ? 519 : 512, rng);
      const Bytes parity = LibraryParity(form, msg);
      Symbols word = nfc ? NfcSymbols(msg) : ByteSymbols(msg, form == Form::kGf10Inverted);
      const Symbols check = UnpackBits(parity, bits, 8, form != Form::kGf10Plain);
      // The decoder takes the codeword from the highest degree down: message symbols, then check
      // symbols from the top. The plain form stores its check symbols lowest first, so they are
      // turned round here.
      const Symbols high_first = form == Form::kGf10Plain ? Reversed(check) : check;
      word.insert(word.end(), high_first.begin(), high_first.end());
      const Symbols clean = word;
      // The undamaged codeword must decode with no errors first; otherwise a wrong parity would be
      // mixed up with the errors added below.
      ASSERT_EQ(ecc_test::RsDecode(f, word, 8), 0);
      // Trials 0 to 7 use 1, 2, 3, 4, 1, 2, 3, 4 errors. Eight check symbols allow at most 8 / 2 =
      // 4 corrections at unknown positions.
      const int errors = 1 + trial % 4;
      std::vector<std::size_t> pos;
      while (static_cast<int>(pos.size()) < errors) {
        const std::size_t p = trial < 4 ? word.size() - 1 - rng() % 8 : rng() % word.size();  // parity, anywhere
        // A position drawn twice is drawn again, as a second error there would merge with the
        // first or cancel it, and the expected count would be too high.
        if (std::find(pos.begin(), pos.end(), p) != pos.end()) continue;
        pos.push_back(p);
        // The added value is at least 1, so every chosen position really changes.
        word[p] ^= 1 + rng() % f.Order();
      }
      EXPECT_EQ(ecc_test::RsDecode(f, word, 8), errors);
      EXPECT_EQ(word, clean);
    }
  }
}

using ReedSolomonRaiseTest = EccRaiseTest;

TEST_F(ReedSolomonRaiseTest, BadArgumentsRaise39) {
  unsigned int q[8] = {};
  Bytes sector(528, 0x55);
  // The selector that passed as 4 above is refused as 5. The message has to quote the value, and
  // the sector must still hold its fill, so the check comes before any write.
  const std::string msg = ExpectRaise([&] { nfc_sector_ecc::calc_spare(0, 5, q, sector.data()); }, ERR_OUT_OF_RANGE);
  EXPECT_NE(msg.find('5'), std::string::npos) << msg;
  EXPECT_EQ(sector, Bytes(528, 0x55));
  // Modulo x^10 + 1 the powers of x return to 1 after 10 steps instead of 1,023, so they cannot
  // list every nonzero element.
  ExpectRaise([] { ReedSolomon bad(10, 0x401, 8); }, ERR_OUT_OF_RANGE);  // x^10 + 1: not primitive
  // The polynomial is the valid 9-bit one, so only the third argument, 0, can cause this raise.
  ExpectRaise([] { ReedSolomon bad(9, 0x211, 0); }, ERR_OUT_OF_RANGE);
}

}  // namespace
