// The layouts' GF(2^10) Reed-Solomon sector codes on the Reed-Solomon library.
#include "bbm/ecc/ReedSolomonInstances.h"

#include <cstdint>

#include "bbm/ecc/ReedSolomon.h"

namespace rba_lge14_rs {

namespace {

// Builds two sector codes over one field, and in each namespace Code() fetches that code's
// parameters from the library. The routines put bytes into the scheme's symbol order, take the
// remainder with RemainderSymbols and pack it behind the message. gf_table, gf_exp and gf_log are
// copies for callers: the encoders here compute through Code() and never read them. These tables
// hold zeros until gf_gen or init_gf_table has run; Calculate_ECC and shm_gen_ecc520 run them,
// rs_enc and ecc_gen_ecc do not.
const ReedSolomon& Code() { return ReedSolomonCodeGet(10, RS_POLY_GF10, 8, 1); }

std::array<unsigned short, 1024> PowerTable() {
  std::array<unsigned short, 1024> t{};
  const ReedSolomon& rs = Code();
  // Starts at 1 so that entry 0 keeps its 0. The index is one above the exponent: t[1] = 1, and
  // t[11] = a^10 = x^3 + 1 = 9.
  for (std::uint32_t i = 1; i < 1024; ++i) t[i] = static_cast<unsigned short>(rs.Antilog(i - 1));
  return t;
}

std::array<unsigned short, 9> Generator() {
  std::array<unsigned short, 9> g{};
  const ReedSolomon& rs = Code();
  for (int k = 0; k <= 8; ++k) g[k] = static_cast<unsigned short>(rs.GeneratorCoefGet(k));
  return g;
}

// Check symbols R7 .. R0 of 518 message symbols.
void Check(const std::uint32_t* msg, unsigned short* r7_first) {
  // RemainderSymbols fills one entry per root, so this size must match the 8 roots in Code().
  std::uint32_t rem[8];
  Code().RemainderSymbols(msg, kMessageSymbols, rem);
  for (int j = 0; j < 8; ++j) r7_first[j] = static_cast<unsigned short>(rem[7 - j]);
}

}  // namespace

// Module-wide, outliving jobs: the power table (filled once by gf_gen, never changed after)
// and the generator.
std::array<unsigned short, 1024> gf_table{};
// Filled during static initialization, unlike gf_table, so it needs no call to gf_gen.
const std::array<unsigned short, 9> gx = Generator();

void gf_gen() {
  static bool built = false;
  if (built) return;
  gf_table = PowerTable();
  built = true;
}

unsigned short gf_mult(unsigned short a, unsigned short b) {
  return static_cast<unsigned short>(Code().Multiply(a & 0x3FFu, b & 0x3FFu));
}

unsigned short gf_add(unsigned short a, unsigned short b) { return static_cast<unsigned short>((a ^ b) & 0x3FF); }

// The array needs kCodeSymbols entries: the check symbols go right behind the message.
void rs_enc(unsigned short* symbols) {
  std::uint32_t msg[kMessageSymbols];
  for (int j = 0; j < kMessageSymbols; ++j) msg[j] = symbols[j];
  Check(msg, symbols + kMessageSymbols);
}

void sym2word_parity(unsigned short* symbols, unsigned short* words, short count) {
  if (count < 3) return;
  // Rounds up to whole symbols: 5 words are 80 bits and take 8 symbols; 3 words are 48 bits and
  // take 5, whose last 2 bits are dropped.
  const int nsym = (16 * count + 9) / 10;
  std::uint32_t acc = 0;
  int have = 0, w = 0;
  for (int j = 0; j < nsym && w < count; ++j) {
    acc = (acc << 10) | (symbols[j] & 0x3FFu);
    have += 10;
    if (have >= 16) {
      have -= 16;
      words[w++] = static_cast<unsigned short>(acc >> have);
      // Keeps just the bits not yet written. At most 15 are left before the next symbol, so acc
      // never needs more than 25 bits.
      acc &= (1u << have) - 1;
    }
  }
  if (w < count) words[w] = static_cast<unsigned short>(acc << (16 - have));
}

void bit2sym(unsigned short* bits, unsigned short* symbol) {
  unsigned v = 0;
  for (int i = 0; i < 10; ++i) v |= (bits[i] & 1u) << i;
  *symbol = static_cast<unsigned short>(v);
}

void sym2bit(unsigned short symbol, unsigned short* bits) {
  for (int i = 0; i < 10; ++i) bits[i] = static_cast<unsigned short>((symbol >> i) & 1);
}

void word2sym(unsigned short* words, unsigned short* symbols) {
  for (int k = 0; k < kMessageSymbols / 2; ++k) {
    symbols[2 * k] = static_cast<unsigned short>(words[k] >> 8);
    symbols[2 * k + 1] = static_cast<unsigned short>(words[k] & 0xFF);
  }
}

void sym2word(unsigned short* symbols, unsigned short* words) {
  // The masks drop symbol bits 8 and 9, so this undoes word2sym but loses them from a full 10-bit
  // symbol.
  for (int k = 0; k < kMessageSymbols / 2; ++k)
    words[k] = static_cast<unsigned short>(((symbols[2 * k] & 0xFF) << 8) | (symbols[2 * k + 1] & 0xFF));
}

void Calculate_ECC(unsigned char* data, unsigned char* spare) {
  gf_gen();
  // The bytes as little-endian words, each split high byte first: pairs swapped.
  std::uint32_t msg[kMessageSymbols];
  for (int k = 0; k < 256; ++k) {
    msg[2 * k] = data[2 * k + 1];
    msg[2 * k + 1] = data[2 * k];
  }
  // Spare bytes 0..5 are part of the message, so they must hold their final values before the
  // call.
  for (int k = 0; k < 3; ++k) {
    msg[512 + 2 * k] = spare[2 * k + 1];
    msg[513 + 2 * k] = spare[2 * k];
  }
  unsigned short parity[8];
  Check(msg, parity);
  unsigned short words[5];
  sym2word_parity(parity, words, 5);
  for (int j = 0; j < 5; ++j) {
    // Low byte first, matching the word order of the message: a word 0x1234 is stored as 34 12.
    spare[6 + 2 * j] = static_cast<unsigned char>(words[j] & 0xFF);
    spare[7 + 2 * j] = static_cast<unsigned char>(words[j] >> 8);
  }
}

}  // namespace rba_lge14_rs

namespace pantech_h9_rs {

namespace {

// The first root is a^0 = 1, so the XOR of a codeword's 526 symbols is zero.
const ReedSolomon& Code() { return ReedSolomonCodeGet(10, RS_POLY_GF10, 6, 0); }

// Byte b as a symbol: bit i of b at symbol bit 9 - i (symbol bits 1 and 0 zero).
constexpr std::array<unsigned short, 256> SymbolTable() {
  std::array<unsigned short, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    // Byte 0x01 becomes 0x200 and byte 0x80 becomes 0x004.
    for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (9 - i);
    t[b] = static_cast<unsigned short>(r);
  }
  return t;
}
constexpr std::array<unsigned short, 256> kSymbol = SymbolTable();

std::array<unsigned short, 2046> ExpTable() {
  std::array<unsigned short, 2046> t{};
  const ReedSolomon& rs = Code();
  // Two logs add up to at most 1022 + 1022 = 2044, so a sum can index the table without a modulo.
  for (std::uint32_t i = 0; i < 2046; ++i) t[i] = static_cast<unsigned short>(rs.Antilog(i));
  return t;
}

std::array<unsigned short, 1024> LogTable() {
  std::array<unsigned short, 1024> t{};
  const ReedSolomon& rs = Code();
  // Log gives -1 for 0, which an unsigned short cannot hold, so the zero element gets the first
  // value above the real logs 0..1022.
  t[0] = 1023;
  for (std::uint32_t x = 1; x < 1024; ++x) t[x] = static_cast<unsigned short>(rs.Log(x));
  return t;
}

}  // namespace

// Module-wide, outliving jobs: the field tables (filled once by init_gf_table, never changed
// after).
std::array<unsigned short, 2046> gf_exp{};
std::array<unsigned short, 1024> gf_log{};

void init_gf_table() {
  static bool built = false;
  if (built) return;
  gf_exp = ExpTable();
  gf_log = LogTable();
  built = true;
}

void ecc_gen_ecc(const unsigned char* in, unsigned char* out) {
  std::uint32_t msg[kMessageBytes];
  for (int g = 0; g < kMessageBytes; g += 4) {
    // The whole group is read before out is written, which is what lets in and out be the same
    // buffer.
    const unsigned char b0 = in[g], b1 = in[g + 1], b2 = in[g + 2], b3 = in[g + 3];
    out[g] = b3;
    out[g + 1] = b2;
    out[g + 2] = b1;
    out[g + 3] = b0;
    msg[g] = kSymbol[b3];
    msg[g + 1] = kSymbol[b2];
    msg[g + 2] = kSymbol[b1];
    msg[g + 3] = kSymbol[b0];
  }
  std::uint32_t rem[6];
  Code().RemainderSymbols(msg, kMessageBytes, rem);
  // R0 (the x^5 coefficient) first, each symbol bit 0 first, after 4 zero bits.
  std::uint32_t sym[6];
  // The packer sends the top bit first, so reversing the symbol makes its bit 0 go out first.
  for (int k = 0; k < 6; ++k) sym[k] = ReedSolomon::BitReverse(rem[5 - k], 10);
  // 4 lead bits and 6 x 10 symbol bits make 64 bits, exactly the 8 bytes up to kUnitBytes.
  ReedSolomon::SymbolsPackMsbFirst(sym, 6, 10, 4, out + kMessageBytes);
}

void shm_gen_ecc520(const unsigned char* in, unsigned char* out) {
  init_gf_table();
  ecc_gen_ecc(in, out);
}

}  // namespace pantech_h9_rs
