// Reed-Solomon encoding: one table-driven systematic encoder over GF(2^m) for every
// Reed-Solomon sector code of the layouts, and the encoder forms of those layouts.
//
// The code: 2t check symbols, generator g(x) = (x + a^b)(x + a^(b+1))...(x + a^(b+2t-1)), a
// being a root of the field polynomial (the field element 2) and b the first root's exponent
// (1 for the narrow-sense codes, the default). The message symbols are the
// coefficients of m(x), the first symbol the highest power; the check symbols are the remainder
// r(x) = m(x) x^2t mod g(x), r0 + r1 x + ... + r(2t-1) x^(2t-1).
//
// The division is the usual feedback register: per message symbol one log look-up for the
// feedback and one antilog look-up per non-zero generator coefficient; no bit-serial multiply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Field polynomials, bit k = coefficient of x^k.
constexpr std::uint32_t RS_POLY_GF9 = 0x211;   // x^9 + x^4 + 1
constexpr std::uint32_t RS_POLY_GF10 = 0x409;  // x^10 + x^3 + 1

class ReedSolomon {
 public:
  // How message symbols are taken from the message bytes.
  enum SYMBOL_INPUT_E {
    // One m-bit symbol per m bits of the stream that reads byte 0 first, each byte bit 0 first;
    // a symbol's first stream bit is its bit 0. A last, partial symbol is padded with zero bits
    // at the top (after any input inversion).
    BIT_STREAM_LSB_FIRST = 0,
    // One symbol per byte, the byte's value (its upper m - 8 bits 0).
    BYTE_PER_SYMBOL = 1,
  };
  // Which end of the remainder the packed check symbols start with.
  enum PARITY_ORDER_E {
    HIGH_FIRST = 0,  // r(2t-1) first, r0 last
    LOW_FIRST = 1,   // r0 first
  };
  // The bit order of one layout. Input inversion complements every message byte before the
  // symbols are cut; the check symbols are written in parity_order as one stream of m bits
  // each, bit 0 first, packed bit 0 of byte 0 first and padded with zero bits to whole bytes;
  // parity inversion then complements every parity byte, padding included.
  struct Layout {
    SYMBOL_INPUT_E input;
    bool input_invert;
    PARITY_ORDER_E parity_order;
    bool parity_invert;
  };

  static constexpr int MAX_FIELD_BITS = 16;
  static constexpr int MAX_ROOTS = 32;

  // The code over GF(2^m) with field polynomial field_poly, `roots` check symbols and the
  // generator's roots a^first_root onward. A field polynomial that is not primitive of degree m
  // (8 <= m <= 16; symbols are at least a byte wide), a roots count outside
  // 1..min(MAX_ROOTS, 2^m - 2) or a first_root outside 0..2^m - 2 raises 39; if the raise
  // returns, the code is left invalid and encodes nothing.
  ReedSolomon(int m, std::uint32_t field_poly, int roots = 8, int first_root = 1);

  bool IsValid() const { return m_m > 0; }
  int SymbolBitsGet() const { return m_m; }
  int RootsGet() const { return m_roots; }
  int FirstRootGet() const { return m_first_root; }
  // 2^m - 1, the multiplicative order of a.
  std::uint32_t OrderGet() const { return m_nn; }
  // Bytes of the packed check symbols: m * roots bits rounded up to bytes.
  int ParityBytesGet() const { return (m_m * m_roots + 7) / 8; }

  // Field arithmetic. Antilog(i) = a^(i mod (2^m - 1)); Log(x) = the i in 0..2^m-2 with a^i = x,
  // -1 for 0 (x is taken modulo 2^m); Multiply is the field product.
  std::uint32_t Antilog(std::uint64_t i) const { return m_antilog[static_cast<std::size_t>(i % m_nn)]; }
  int Log(std::uint32_t x) const { return m_log[x & m_nn]; }
  std::uint32_t Multiply(std::uint32_t a, std::uint32_t b) const;
  // Coefficient of x^power of g(x) (0 outside 0..roots; g(roots) = 1), and its logarithm
  // (-1 for a zero coefficient).
  std::uint32_t GeneratorCoefGet(int power) const;
  int GeneratorLogGet(int power) const;

  // Number of message symbols that `bytes` message bytes give in that input form.
  std::size_t SymbolCountGet(std::size_t bytes, SYMBOL_INPUT_E input) const;
  // rem[k] = coefficient of x^k of the remainder, k = 0..roots-1, of the message symbols
  // sym[0..count-1] (sym[0] the highest power; each taken modulo 2^m).
  void RemainderSymbols(const std::uint32_t* sym, std::size_t count, std::uint32_t* rem) const;
  // The same for message bytes taken as `input` says, inverted first when `invert`.
  void Remainder(const std::uint8_t* data, std::size_t bytes, SYMBOL_INPUT_E input, bool invert,
                 std::uint32_t* rem) const;
  // Packs rem[0..roots-1] (as Remainder gives it) into ParityBytesGet() bytes at out.
  void ParityPack(const std::uint32_t* rem, std::uint8_t* out, PARITY_ORDER_E order, bool invert) const;
  // parity = the packed check symbols of the message bytes in the layout's form.
  void Encode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* parity, const Layout& layout) const;

  // Writes `count` symbols of `bits` bits (1..16) each, in array order, as one stream bit 0
  // first, into ceil(count * bits / 8) bytes at out (bit 0 of byte 0 first, zero padding),
  // every byte complemented when `invert`.
  static void SymbolsPack(const std::uint32_t* sym, int count, int bits, std::uint8_t* out, bool invert);
  // Writes `lead` zero bits (0..7), then `count` symbols of `bits` bits (1..16) each, in array
  // order and each from its top bit down, as one stream into ceil((lead + count * bits) / 8)
  // bytes at out, each byte filled from bit 7 down, zero padding at the end.
  static void SymbolsPackMsbFirst(const std::uint32_t* sym, int count, int bits, int lead, std::uint8_t* out);
  // The low `bits` bits (1..16) of v in reverse order: bit i of v becomes bit bits-1-i.
  static std::uint32_t BitReverse(std::uint32_t v, int bits);

 private:
  void Step(std::uint32_t* q, std::uint32_t sym) const;

  int m_m = 0;                       // symbol bits; 0 when the code is invalid
  int m_roots = 0;                   // check symbols
  int m_first_root = 1;              // exponent of g's first root
  std::uint32_t m_nn = 0;            // 2^m - 1
  // The field's tables, module-wide and shared by every code over the field (built once).
  const std::uint32_t* m_antilog = nullptr;  // a^i for i = 0..2(2^m - 1) - 1, so sums of two logs need no mod
  const int* m_log = nullptr;                // log of each element, -1 for 0
  std::vector<int> m_gen_log;        // log of g's coefficients x^0..x^(roots-1), -1 for zero
};

// The code of (m, field_poly) with `roots` check symbols and roots from a^first_root, built on
// first use and kept for the life of the module; the codes over one field share nothing but
// their parameters.
const ReedSolomon& ReedSolomonCodeGet(int m, std::uint32_t field_poly, int roots = 8, int first_root = 1);

// The layouts.
// The i.MX-style NFC sector code over GF(2^9): 9-bit symbols from the inverted bytes as an LSB-first
// bit stream, r7 first, inverted; 9 parity bytes. An erased sector has erased parity.
constexpr ReedSolomon::Layout RS_LAYOUT_NFC = {ReedSolomon::BIT_STREAM_LSB_FIRST, true, ReedSolomon::HIGH_FIRST,
                                               true};
// GF(2^10), one inverted byte per symbol, r7 first, inverted; 10 parity bytes.
constexpr ReedSolomon::Layout RS_LAYOUT_GF10_INVERTED = {ReedSolomon::BYTE_PER_SYMBOL, true,
                                                         ReedSolomon::HIGH_FIRST, true};
// GF(2^10), one plain byte per symbol, r0 first, not inverted; 10 parity bytes.
constexpr ReedSolomon::Layout RS_LAYOUT_GF10_PLAIN = {ReedSolomon::BYTE_PER_SYMBOL, false, ReedSolomon::LOW_FIRST,
                                                      false};

// Encoder forms of the layouts.

// The GF(2^10) sector code with inverted data and parity (r7 first): `length` data bytes, 10
// parity bytes. 512 bytes of FF give FF x 10.
void RsGf10InvertedEncode(const std::uint8_t* data, std::size_t length, std::uint8_t* parity);
// The GF(2^10) sector code with plain data and parity (r0 first): `length` data bytes, 10 parity
// bytes. 512 bytes of 00 give 00 x 10.
void RsGf10PlainEncode(const std::uint8_t* data, std::size_t length, std::uint8_t* parity);

// The NFC sector code under the names its schemes use. The 519 message bytes of a sector are its
// 512 data bytes and its spare bytes 0..6; the 9 check bytes go to spare bytes 7..15.
namespace nfc_sector_ecc {

// The field tables of GF(2^9), x^9 + x^4 + 1: dec2gf[i] = a^i for i = 0..510 and dec2gf[511] = 1;
// gf2dec[a^i] = i for i = 1..510, gf2dec[1] = 511 and gf2dec[0] = 0 (the zero element's mark).
extern const std::array<unsigned short, 512> dec2gf;
extern const std::array<unsigned short, 512> gf2dec;

// in = 519 message bytes (nothing beyond them is read); writes the 9 check bytes to
// out[7]..out[15] and leaves out[0]..out[6] as they were; returns 0.
int calc_ecc(const unsigned char* in, unsigned char* out);

// Packs the 2n check symbols q[2n-1] .. q[0] (9 bits each, higher bits ignored) as one stream,
// q[2n-1] first and each symbol bit 0 first, into ceil(9n/4) bytes, each byte inverted, at
// sector[519] onward (n = 4: sector[519] .. sector[527]); the caller's sector holds at least
// 519 + ceil(9n/4) bytes. flag non-zero writes nothing. n outside 1..4 raises 39 and writes
// nothing.
void calc_spare(char flag, int n, unsigned int* q, unsigned char* sector);

}  // namespace nfc_sector_ecc
