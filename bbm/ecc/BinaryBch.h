// Binary BCH encoding: one systematic encoder for every field, strength and bit order that the
// layouts use, the generator tables of GF(2^13) and GF(2^14), and the encoder forms of the
// layouts built on it.
//
// The code: a primitive narrow-sense binary BCH code over GF(2^m) correcting t errors; its
// generator g(x) is the least common multiple of the minimal polynomials of a, a^3, ...,
// a^(2t-1), a being a root of the field polynomial; D = deg g parity bits (m t for every code
// used here). The parity of a message polynomial M(x) is P(x) = M(x) x^D mod g(x).
//
// The division runs on a reflected register: register bit p holds the coefficient of x^(D-1-p)
// of the running remainder, so a message bit enters at bit 0 and the register shifts down.
// Eight message bits at a time go through a 256-entry table (the remainder of a byte after
// eight steps from a clear register); eight bytes at a time go through eight such tables, the
// table for byte k being the byte table advanced by 8 (7 - k) further steps. Orders that take
// bit 7 of a byte first use a bit-reflected copy of the eight tables (see TablesBuild). The register is
// at least one 64-bit word; for D < 64 its bits D and up stay 0, which makes it the register of
// g(x) x^(64-D) and keeps both kinds of table valid. The register's little-endian byte image is
// the parity stream from x^(D-1) down to x^0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Field polynomials, bit k = coefficient of x^k.
constexpr std::uint32_t BCH_POLY_GF13 = 0x201B;      // x^13 + x^4 + x^3 + x + 1
constexpr std::uint32_t BCH_POLY_GF14 = 0x402B;      // x^14 + x^5 + x^3 + x + 1
constexpr std::uint32_t BCH_POLY_GF14_SNS = 0x4443;  // x^14 + x^10 + x^6 + x + 1
constexpr std::uint32_t BCH_POLY_GF14_BRCM = 0x5803; // x^14 + x^12 + x^11 + x + 1
constexpr std::uint32_t BCH_POLY_GF15 = 0x8003;      // x^15 + x + 1

class BinaryBch {
 public:
  // How the bits of a byte stream are taken (message) or packed (parity).
  enum BIT_ORDER_E {
    LSB_FIRST = 0,           // bit 0 of each byte first
    MSB_FIRST = 1,           // bit 7 of each byte first
    HALFWORD_MSB_FIRST = 2,  // 16-bit little-endian units, bit 15 first (byte 1's bit 7 first)
  };
  // Which end of the parity polynomial the parity stream starts with.
  enum PARITY_ORDER_E {
    HIGH_POWER_FIRST = 0,  // x^(D-1) down to x^0
    LOW_POWER_FIRST = 1,   // x^0 up to x^(D-1)
  };
  // Where the fill bits that complete the parity bytes stand in the parity stream.
  enum PARITY_FILL_E {
    FILL_AFTER = 0,   // after the D parity bits: the parity starts at the first stream bit
    FILL_BEFORE = 1,  // before them: the parity ends at the last stream bit (right-aligned)
  };
  // The bit order of one layout: the message stream's first bit is the coefficient of the
  // highest power of M(x); the parity stream is packed in parity_packing order and completed
  // with zero fill bits to whole bytes (whole halfwords for HALFWORD_MSB_FIRST), placed as
  // parity_fill says; inversion complements every message bit, or every parity bit including
  // the fill. With keep_fill the fill bits are not written: they keep the value the output
  // bytes held (the parity shares its last byte with other fields), and only the D parity bits
  // change (inverted when parity_invert says so).
  struct Layout {
    BIT_ORDER_E msg_order;
    bool msg_invert;
    PARITY_ORDER_E parity_order;
    BIT_ORDER_E parity_packing;
    bool parity_invert;
    PARITY_FILL_E parity_fill = FILL_AFTER;
    bool keep_fill = false;
  };

  static constexpr int MAX_WORDS = 9;
  static constexpr int MAX_PARITY_BITS = 64 * MAX_WORDS;  // t = 40 over GF(2^14) needs 560
  static constexpr int MAX_FIELD_BITS = 16;

  // The division register; clear it with RegisterClear before the first update.
  struct Register {
    std::uint64_t w[MAX_WORDS];
  };

  // The code of field GF(2^m) with field polynomial field_poly, correcting t errors. A field
  // polynomial that is not primitive of degree m (2 <= m <= 16), a t outside
  // 1 <= 2t - 1 < 2^m - 1 or a generator longer than MAX_PARITY_BITS raise 39; if the raise
  // returns, the code is left invalid and encodes nothing.
  BinaryBch(int m, std::uint32_t field_poly, int t);
  // A code given by its generator: coefficients 0 or 1, lowest power first, generator[degree]
  // the leading 1 (1 <= degree <= MAX_PARITY_BITS, else 39). fast_tables adds the eight-byte
  // tables; without them construction is cheap and encoding bytewise. field_bits m > 0 gives
  // the code length 2^m - 1 that bounds Encode's messages; 0 leaves them unbounded.
  BinaryBch(const std::uint8_t* generator, int degree, bool fast_tables = true, int field_bits = 0);

  bool IsValid() const { return m_degree > 0; }
  // Longest message Encode takes: code length less D bits.
  std::size_t MessageBitsMaxGet() const { return m_message_bits_max; }
  int ParityBitsGet() const { return m_degree; }
  // Parity bytes of a layout: D bits rounded up to bytes (to halfwords when packed halfwise).
  int ParityBytesGet(const Layout& layout) const;
  // Coefficient of x^power of g(x) (0 outside 0..D).
  int GeneratorCoefGet(int power) const;
  // '0'/'1' text of D + 1 characters, character j the coefficient of x^j.
  std::string GeneratorTextGet() const;

  void RegisterClear(Register& r) const;
  // Runs bytes of a message through the register, in stream order. HALFWORD_MSB_FIRST takes
  // whole halfwords only: an odd byte count raises 39 and leaves the register as it was.
  void RegisterUpdate(Register& r, const std::uint8_t* data, std::size_t bytes, BIT_ORDER_E order,
                      bool invert) const;
  // One message bit (0 or 1).
  void RegisterUpdateBit(Register& r, int bit) const;
  // Coefficient of x^power of the remainder held.
  int RegisterCoefGet(const Register& r, int power) const;
  // Packs the remainder as the layout says into ParityBytesGet(layout) bytes (with keep_fill
  // it changes only the parity bits of those bytes).
  void ParityWrite(const Register& r, std::uint8_t* out, const Layout& layout) const;

  // parity = M(x) x^D mod g(x) of the message bytes, in the layout's bit orders. The message
  // order's constraints are those of RegisterUpdate; a message longer than MessageBitsMaxGet()
  // raises 39 naming its length and the limit (its parity would miss errors the code must
  // detect). On a raise that returns nothing is written. The register calls above are not
  // bounded: layouts use them to advance by zero runs.
  void Encode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* parity, const Layout& layout) const;

 private:
  void TablesBuild(bool fast_tables);
  void UpdateBytes(Register& r, const std::uint8_t* data, std::size_t bytes, BIT_ORDER_E order,
                   std::uint8_t flip) const;

  int m_degree = 0;  // D; 0 when the code is invalid
  int m_words = 0;   // register words
  std::size_t m_message_bits_max = SIZE_MAX;
  std::vector<std::uint8_t> m_generator;  // D + 1 coefficients, lowest power first
  std::uint64_t m_feedback[MAX_WORDS] = {};  // g(x) - x^D in register bit order
  std::vector<std::uint64_t> m_byte_table;   // 256 entries of m_words words
  std::vector<std::uint64_t> m_slice_table;            // 8 x 256 entries of m_words words, or empty
  std::vector<std::uint64_t> m_slice_table_reflected;  // the same for bit-7-first orders
};

// The bit orders of the layouts.
// The common order: message bit 0 of byte 0 first, parity from x^(D-1) packed bit 0 first.
constexpr BinaryBch::Layout BCH_LAYOUT_LSB_FIRST = {BinaryBch::LSB_FIRST, false, BinaryBch::HIGH_POWER_FIRST,
                                                    BinaryBch::LSB_FIRST, false};
// The same code with the bits of every message and parity byte taken the other way round.
constexpr BinaryBch::Layout BCH_LAYOUT_MSB_FIRST = {BinaryBch::MSB_FIRST, false, BinaryBch::HIGH_POWER_FIRST,
                                                    BinaryBch::MSB_FIRST, false};
// The boot ROM's page code: message as the common order, parity byte k holding x^(8k) in
// bit 7 down to x^(8k+7) in bit 0.
constexpr BinaryBch::Layout BCH_LAYOUT_BOOT_ROM = {BinaryBch::LSB_FIRST, false, BinaryBch::LOW_POWER_FIRST,
                                                   BinaryBch::MSB_FIRST, false};
// Message as the common order, parity from x^0 up, packed bit 0 first: bit k of parity byte i
// holds the coefficient of x^(8i + k).
constexpr BinaryBch::Layout BCH_LAYOUT_LSB_FIRST_LOW_POWER_FIRST = {BinaryBch::LSB_FIRST, false,
                                                                   BinaryBch::LOW_POWER_FIRST, BinaryBch::LSB_FIRST,
                                                                   false};
// The i.MX51 controller: 16-bit little-endian units bit 15 first, message and parity
// inverted (an erased sector has erased parity).
constexpr BinaryBch::Layout BCH_LAYOUT_IMX51 = {BinaryBch::HALFWORD_MSB_FIRST, true, BinaryBch::HIGH_POWER_FIRST,
                                                BinaryBch::HALFWORD_MSB_FIRST, true};

// The code of (m, field_poly, t), built on first use and kept for the life of the module.
const BinaryBch& BchCodeGet(int m, std::uint32_t field_poly, int t);

// Generator texts for t = 2, 4, ..., 40 (entry index t/2 - 1) of one field: m t + 1 characters
// '0'/'1', character j the coefficient of x^j. Computed on first use and kept. An index
// outside 0..19 raises 39 and gives "" if the raise returns.
class BchGenpolTable {
 public:
  static constexpr int ENTRIES = 20;
  BchGenpolTable(int m, std::uint32_t field_poly) : m_m(m), m_poly(field_poly) {}
  const char* operator[](int index) const;

 private:
  int m_m;
  std::uint32_t m_poly;
  mutable std::string m_text[ENTRIES];
};
extern const BchGenpolTable genpol_table13;  // GF(2^13), x^13 + x^4 + x^3 + x + 1
extern const BchGenpolTable genpol_table14;  // GF(2^14), x^14 + x^5 + x^3 + x + 1

// Encoder forms of the layouts.

// Table encoder of the block-0 bad-block table (and of any caller wanting a table code): t
// even in 2..40, bits a multiple of 32 in 0..8192, field 0 GF(2^13), 1 GF(2^14) with
// x^14 + x^5 + x^3 + x + 1; data holds bits/8 bytes; ecc receives ceil(13t/8) or ceil(14t/8)
// parity bytes in the common order. Erased 512- and 524-byte sectors with t = 8 over GF(2^13)
// take their stored parity. An unsupported t raises 39 with the usage text, a bad length or
// field 39 naming the value; nothing is written then.
void BchTableEncode(int t, int bits, int field, const unsigned char* data, unsigned char* ecc);

// ST bad-block table unit: 1,024 bytes, t = 18 over GF(2^14) (x^14 + x^5 + x^3 + x + 1),
// 32 parity bytes (252 parity bits, then 4 zero bits).
void BchStEncode(const unsigned char* data, unsigned char* parity);

// SNS unit: the 1,024 data bytes followed by spare bytes 0..8 (1,033 message bytes), t = 12
// over GF(2^14) with x^14 + x^10 + x^6 + x + 1, 21 parity bytes.
void BchSnsEncode(const unsigned char* data, const unsigned char* spare, unsigned char* parity);

// Boot and list pages with 7-byte ECC: up to 520 bytes, t = 4 over GF(2^13), most-significant-
// bit-first form: 7 bytes (52 parity bits, then 4 zero bits). Returns 0, or -1 for a length
// above 520 (nothing written).
int BchMsbFirst7Encode(const unsigned char* data, unsigned int length, unsigned char* out);
