// The layouts' Reed-Solomon sector codes over GF(2^10), x^10 + x^3 + 1, each an instance of the
// one Reed-Solomon library under the routine names its scheme uses, grouped per code.
#pragma once

#include <array>

// The block-0 table sector code: 8 check symbols, roots a^1 .. a^8, over 518 byte-valued
// symbols (512 data bytes and spare bytes 0..5); the 80 parity bits fill spare bytes 6..15.
namespace rba_lge14_rs {

constexpr int kMessageSymbols = 518;
constexpr int kCodeSymbols = 526;

// The shared power table (module-wide, one for all users): entry 0 = 0, entry i = a^(i-1) for
// i = 1..1023, taken from the library's field tables by gf_gen (Calculate_ECC calls it).
extern std::array<unsigned short, 1024> gf_table;
// The generator (x + a)(x + a^2)...(x + a^8), constant term first, monic.
extern const std::array<unsigned short, 9> gx;

// Spare bytes 6..15 = the check bytes of data[0..511] and spare[0..5]; nothing else is written.
void Calculate_ECC(unsigned char* data, unsigned char* spare);
// Fills gf_table on its first call; later calls find it built and change nothing.
void gf_gen();
// The field product of the 10 low bits of a and b.
unsigned short gf_mult(unsigned short a, unsigned short b);
// a XOR b on the 10 low bits.
unsigned short gf_add(unsigned short a, unsigned short b);
// symbols[0..517] = the message (symbol 0 the highest power); writes the check symbols
// R7, R6, .., R0 to symbols[518..525].
void rs_enc(unsigned short* symbols);
// Packs the symbols, 10 bits each from the top bit down and one after the other, into `count`
// 16-bit words (words[0] taking the first 16 stream bits); reads the first ceil(1.6 count)
// symbols. A count below 3 writes nothing.
void sym2word_parity(unsigned short* symbols, unsigned short* words, short count);
// bits[i] (0 or 1) = bit i of the symbol, i = 0..9.
void bit2sym(unsigned short* bits, unsigned short* symbol);
void sym2bit(unsigned short symbol, unsigned short* bits);
// 259 words into 518 symbols, each word's high byte first, then its low byte; and back.
void word2sym(unsigned short* words, unsigned short* symbols);
void sym2word(unsigned short* symbols, unsigned short* words);

}  // namespace rba_lge14_rs

// The system-block sector code: 6 check symbols, roots a^0 .. a^5, over 520 bytes taken in
// reversed 4-byte groups, each byte bit-reversed into a 10-bit symbol; 60 parity bits in 8 bytes.
namespace pantech_h9_rs {

constexpr int kMessageBytes = 520;
constexpr int kUnitBytes = 528;

// The field tables (module-wide), taken from the library's by init_gf_table (shm_gen_ecc520
// calls it): gf_exp[i] = a^(i mod 1023) for
// i = 0..2045 (one period repeated), gf_log[x] = the i in 0..1022 with a^i = x, and
// gf_log[0] = 1023 (no logarithm).
extern std::array<unsigned short, 2046> gf_exp;
extern std::array<unsigned short, 1024> gf_log;

// Fills gf_exp and gf_log on its first call; later calls find them built and change nothing.
void init_gf_table();
// out[0..519] = in[0..519] with every 4-byte group reversed, out[520..527] = the 8 check
// bytes. in and out may be the same buffer.
void ecc_gen_ecc(const unsigned char* in, unsigned char* out);
// init_gf_table, then ecc_gen_ecc.
void shm_gen_ecc520(const unsigned char* in, unsigned char* out);

}  // namespace pantech_h9_rs
