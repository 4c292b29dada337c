// Reed-Solomon encoding over GF(2^m): field tables, generator, feedback division and packing.
#include "bbm/ecc/ReedSolomon.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace {

const char kFile[] = "..\\ReedSolomon";

// Message text of a raise; the host copies it before the raise ends the call.
char g_msg[160];

// Sends whatever g_msg holds, so the caller formats the text first; line is the caller's own.
void RaiseOutOfRange(int line) { ExcErrorMsg(ERR_OUT_OF_RANGE, static_cast<unsigned short>(line), kFile, g_msg); }

// The log and antilog tables of one field.
struct FieldTables {
  int m;
  std::uint32_t poly;
  std::vector<std::uint32_t> antilog;  // a^i for i = 0..2(2^m - 1) - 1
  std::vector<int> log;                // log of each element, -1 for 0
};

// The module-wide field tables, outliving jobs: each field (m, poly) is built once, on first
// use, and shared by every code over it. nullptr when poly is not primitive (nothing is kept then).
const FieldTables* FieldTablesGet(int m, std::uint32_t poly) {
  // Held by pointer so that a table keeps its address when the vector grows; codes store raw
  // pointers into it.
  static std::vector<std::unique_ptr<FieldTables>> fields;
  for (const auto& f : fields) {
    if (f->m == m && f->poly == poly) return f.get();
  }
  const std::uint32_t nn = (1u << m) - 1;
  auto f = std::make_unique<FieldTables>();
  f->m = m;
  f->poly = poly;
  // Two periods long, so the sum of two logs indexes it without a modulo: for m = 10 the largest
  // sum is 2044, below 2046.
  f->antilog.assign(2 * std::size_t{nn}, 0);
  f->log.assign(std::size_t{nn} + 1, -1);
  // Powers of a by repeated multiplication by x; a must run through every non-zero element.
  std::uint32_t x = 1;
  for (std::uint32_t i = 0; i < nn; ++i) {
    // A power seen again before all nn elements were reached means a too short cycle; the
    // half-built tables are dropped with f.
    if (f->log[x] >= 0) return nullptr;
    f->antilog[i] = x;
    f->antilog[i + nn] = x;
    f->log[x] = static_cast<int>(i);
    x <<= 1;
    if ((x >> m) != 0) x ^= poly;
  }
  fields.push_back(std::move(f));
  return fields.back().get();
}

}  // namespace

// Every check precedes the first member assignment, so rejected parameters leave no
// half-configured code.
ReedSolomon::ReedSolomon(int m, std::uint32_t field_poly, int roots, int first_root) {
  if (m < 8 || m > MAX_FIELD_BITS || (field_poly >> m) != 1u) {
    std::snprintf(g_msg, sizeof g_msg, "Reed-Solomon field polynomial 0x%X is not of degree %d",
                  static_cast<unsigned>(field_poly), m);
    RaiseOutOfRange(__LINE__);
    return;
  }
  const std::uint32_t nn = (1u << m) - 1;
  // MAX_ROOTS also bounds the fixed register arrays used by the encoding methods.
  if (roots < 1 || roots > MAX_ROOTS || static_cast<std::uint32_t>(roots) > nn - 1) {
    std::snprintf(g_msg, sizeof g_msg, "Reed-Solomon code of %d check symbols over GF(2^%d)", roots, m);
    RaiseOutOfRange(__LINE__);
    return;
  }
  if (first_root < 0 || static_cast<std::uint32_t>(first_root) >= nn) {
    std::snprintf(g_msg, sizeof g_msg, "Reed-Solomon first root a^%d over GF(2^%d)", first_root, m);
    RaiseOutOfRange(__LINE__);
    return;
  }
  const FieldTables* field = FieldTablesGet(m, field_poly);
  if (field == nullptr) {
    std::snprintf(g_msg, sizeof g_msg, "Reed-Solomon field polynomial 0x%X is not primitive",
                  static_cast<unsigned>(field_poly));
    RaiseOutOfRange(__LINE__);
    return;
  }
  m_m = m;
  m_roots = roots;
  m_first_root = first_root;
  m_nn = nn;
  // Multiply works through these two pointers, so they must be set before the generator loop.
  m_antilog = field->antilog.data();
  m_log = field->log.data();

  // g(x) = prod (x + a^(first_root + i)), i = 0..roots-1, one factor after the other;
  // g[k] = coefficient of x^k.
  std::vector<std::uint32_t> g(static_cast<std::size_t>(roots) + 1, 0);
  g[0] = 1;
  for (int i = 1; i <= roots; ++i) {
    const std::uint32_t root = Antilog(static_cast<std::uint64_t>(first_root + i - 1));
    // k runs downward so that g[k - 1] is still the old coefficient. With first_root 0 and two
    // roots, 1 and 2, g goes from x + 1 to x^2 + 3x + 2.
    for (int k = i; k > 0; --k) g[k] = g[k - 1] ^ Multiply(g[k], root);
    g[0] = Multiply(g[0], root);
  }
  m_gen_log.resize(static_cast<std::size_t>(roots));
  // The leading coefficient is 1 and is not stored; the accessors and Step treat it as implied.
  for (int k = 0; k < roots; ++k) m_gen_log[k] = Log(g[k]);
}

std::uint32_t ReedSolomon::Multiply(std::uint32_t a, std::uint32_t b) const {
  const int la = Log(a), lb = Log(b);
  // Zero has no logarithm, and its -1 must not reach the index.
  if (la < 0 || lb < 0) return 0;
  return m_antilog[static_cast<std::size_t>(la + lb)];
}

std::uint32_t ReedSolomon::GeneratorCoefGet(int power) const {
  if (!IsValid() || power < 0 || power > m_roots) return 0;
  if (power == m_roots) return 1;
  const int l = m_gen_log[power];
  return l < 0 ? 0 : m_antilog[l];
}

// -1 means either a zero coefficient or an invalid request; the leading coefficient has log 0.
int ReedSolomon::GeneratorLogGet(int power) const {
  if (!IsValid() || power < 0 || power > m_roots) return -1;
  if (power == m_roots) return 0;
  return m_gen_log[power];
}

std::size_t ReedSolomon::SymbolCountGet(std::size_t bytes, SYMBOL_INPUT_E input) const {
  if (!IsValid()) return 0;
  if (input == BYTE_PER_SYMBOL) return bytes;
  // Rounds up for a partial last symbol: 519 bytes at m = 9 are 4152 bits, 461 full symbols and 3
  // bits, so 462.
  return (bytes * 8 + static_cast<std::size_t>(m_m) - 1) / static_cast<std::size_t>(m_m);
}

// One step of the division: symbol `sym` enters the register q (q[k] = coefficient of x^k).
inline void ReedSolomon::Step(std::uint32_t* q, std::uint32_t sym) const {
  const int top = m_roots - 1;
  // The feedback joins the symbol with the coefficient leaving the register. Entering at the top
  // already multiplies the message by x^roots, so no zero symbols need to follow it.
  const std::uint32_t f = (sym & m_nn) ^ q[top];
  // Zero feedback has no log; the step is then a plain shift.
  if (f == 0) {
    for (int k = top; k > 0; --k) q[k] = q[k - 1];
    q[0] = 0;
    return;
  }
  const int l = m_log[f];
  // Goes from the top down because each cell needs the old value of the one below.
  for (int k = top; k > 0; --k) {
    const int gl = m_gen_log[k];
    q[k] = q[k - 1] ^ (gl < 0 ? 0 : m_antilog[static_cast<std::size_t>(l + gl)]);
  }
  q[0] = m_gen_log[0] < 0 ? 0 : m_antilog[static_cast<std::size_t>(l + m_gen_log[0])];
}

// The first symbol is the highest power of the message; a count of 0 gives an all-zero remainder.
void ReedSolomon::RemainderSymbols(const std::uint32_t* sym, std::size_t count, std::uint32_t* rem) const {
  if (!IsValid()) return;
  std::uint32_t q[MAX_ROOTS] = {};
  for (std::size_t j = 0; j < count; ++j) Step(q, sym[j]);
  for (int k = 0; k < m_roots; ++k) rem[k] = q[k];
}

void ReedSolomon::Remainder(const std::uint8_t* data, std::size_t bytes, SYMBOL_INPUT_E input, bool invert,
                            std::uint32_t* rem) const {
  if (!IsValid()) return;
  const std::uint8_t flip = invert ? 0xFF : 0x00;
  std::uint32_t q[MAX_ROOTS] = {};
  if (input == BYTE_PER_SYMBOL) {
    for (std::size_t j = 0; j < bytes; ++j) Step(q, static_cast<std::uint8_t>(data[j] ^ flip));
  } else {
    // Bits gather in an accumulator, lowest first; every m bits leave as one symbol.
    std::uint32_t acc = 0;
    int have = 0;
    for (std::size_t j = 0; j < bytes; ++j) {
      // Fewer than m bits are waiting here, so the accumulator holds at most m + 7.
      acc |= std::uint32_t{static_cast<std::uint8_t>(data[j] ^ flip)} << have;
      have += 8;
      while (have >= m_m) {
        Step(q, acc & m_nn);
        acc >>= m_m;
        have -= m_m;
      }
    }
    // The missing upper bits of a partial last symbol stay 0 even with invert, which flips whole
    // input bytes only.
    if (have > 0) Step(q, acc & m_nn);
  }
  for (int k = 0; k < m_roots; ++k) rem[k] = q[k];
}

// Packs symbols lowest bit first, so a symbol's upper bits share a byte with the next symbol's
// lower bits. Up to 7 bits wait between symbols, which limits bits to 25 in the 32-bit
// accumulator.
void ReedSolomon::SymbolsPack(const std::uint32_t* sym, int count, int bits, std::uint8_t* out, bool invert) {
  const std::uint8_t flip = invert ? 0xFF : 0x00;
  std::uint32_t acc = 0;
  int have = 0;
  std::size_t n = 0;
  const std::uint32_t mask = (1u << bits) - 1;
  for (int j = 0; j < count; ++j) {
    acc |= (sym[j] & mask) << have;
    have += bits;
    while (have >= 8) {
      out[n++] = static_cast<std::uint8_t>((acc & 0xFF) ^ flip);
      acc >>= 8;
      have -= 8;
    }
  }
  // The unused upper bits of the last byte are 0, or 1 with invert.
  if (have > 0) out[n] = static_cast<std::uint8_t>((acc & 0xFF) ^ flip);
}

void ReedSolomon::SymbolsPackMsbFirst(const std::uint32_t* sym, int count, int bits, int lead, std::uint8_t* out) {
  // Bits gather below the accumulator's top; every full byte leaves from the top.
  std::uint32_t acc = 0;
  // The accumulator starts empty, so lead counts zero bits placed before the first symbol. One
  // 10-bit symbol 0x3FF with lead 4 gives 0F FC.
  int have = lead;
  std::size_t n = 0;
  const std::uint32_t mask = (1u << bits) - 1;
  for (int j = 0; j < count; ++j) {
    acc = (acc << bits) | (sym[j] & mask);
    have += bits;
    while (have >= 8) {
      have -= 8;
      out[n++] = static_cast<std::uint8_t>(acc >> have);
    }
    acc &= (1u << have) - 1;
  }
  // Moves the remaining bits to the top of the last byte and fills below with zeros.
  if (have > 0) out[n] = static_cast<std::uint8_t>(acc << (8 - have));
}

// Mirrors the low bits of v and drops the rest: 3 over 10 bits becomes 0x300.
std::uint32_t ReedSolomon::BitReverse(std::uint32_t v, int bits) {
  std::uint32_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
  return r;
}

void ReedSolomon::ParityPack(const std::uint32_t* rem, std::uint8_t* out, PARITY_ORDER_E order, bool invert) const {
  if (!IsValid()) return;
  std::uint32_t sym[MAX_ROOTS];
  // Any order other than LOW_FIRST puts the highest power first. The copy leaves rem unchanged.
  for (int k = 0; k < m_roots; ++k) sym[k] = order == LOW_FIRST ? rem[k] : rem[m_roots - 1 - k];
  SymbolsPack(sym, m_roots, m_m, out, invert);
}

// The remainder itself is the parity; it takes roots x m bits, rounded up to whole bytes. An
// invalid code leaves parity untouched.
void ReedSolomon::Encode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* parity,
                         const Layout& layout) const {
  if (!IsValid()) return;
  std::uint32_t rem[MAX_ROOTS];
  Remainder(data, bytes, layout.input, layout.input_invert, rem);
  ParityPack(rem, parity, layout.parity_order, layout.parity_invert);
}

const ReedSolomon& ReedSolomonCodeGet(int m, std::uint32_t field_poly, int roots, int first_root) {
  struct Entry {
    int m;
    std::uint32_t poly;
    int roots;
    int first_root;
    std::unique_ptr<ReedSolomon> code;
  };
  // Module-wide: each code's tables are built once and kept across jobs.
  static std::vector<Entry> codes;
  for (const Entry& e : codes) {
    if (e.m == m && e.poly == field_poly && e.roots == roots && e.first_root == first_root) return *e.code;
  }
  codes.push_back(Entry{m, field_poly, roots, first_root, std::make_unique<ReedSolomon>(m, field_poly, roots, first_root)});
  return *codes.back().code;
}

// Uses the same cached code as RsGf10PlainEncode; only the layout differs.
void RsGf10InvertedEncode(const std::uint8_t* data, std::size_t length, std::uint8_t* parity) {
  ReedSolomonCodeGet(10, RS_POLY_GF10).Encode(data, length, parity, RS_LAYOUT_GF10_INVERTED);
}

void RsGf10PlainEncode(const std::uint8_t* data, std::size_t length, std::uint8_t* parity) {
  ReedSolomonCodeGet(10, RS_POLY_GF10).Encode(data, length, parity, RS_LAYOUT_GF10_PLAIN);
}

namespace nfc_sector_ecc {

namespace {

// Also the offset at which calc_spare writes the check bytes into a sector.
constexpr int kMessageBytes = 519;

constexpr std::array<unsigned short, 512> Dec2GfBuild() {
  std::array<unsigned short, 512> t{};
  unsigned x = 1;
  for (int i = 0; i < 511; ++i) {
    t[i] = static_cast<unsigned short>(x);
    x <<= 1;
    if (x & 0x200) x ^= RS_POLY_GF9;
  }
  // a^511 equals a^0, so index 511 repeats the value 1.
  t[511] = 1;
  return t;
}

constexpr std::array<unsigned short, 512> Gf2DecBuild() {
  const std::array<unsigned short, 512> d = Dec2GfBuild();
  std::array<unsigned short, 512> t{};
  // Starts at 1 because element 1 gets the log 511 instead of 0, leaving 0 to mark the zero
  // element. That mark doesn't convert back, as dec2gf[0] is 1.
  for (int i = 1; i < 511; ++i) t[d[i]] = static_cast<unsigned short>(i);
  t[1] = 511;
  t[0] = 0;
  return t;
}

}  // namespace

constexpr std::array<unsigned short, 512> dec2gf = Dec2GfBuild();
constexpr std::array<unsigned short, 512> gf2dec = Gf2DecBuild();

int calc_ecc(const unsigned char* in, unsigned char* out) {
  std::uint32_t rem[8];
  ReedSolomonCodeGet(9, RS_POLY_GF9).Remainder(in, kMessageBytes, ReedSolomon::BIT_STREAM_LSB_FIRST, true, rem);
  unsigned int q[8];
  for (int k = 0; k < 8; ++k) q[k] = rem[k];
  // calc_spare writes behind the message, so a 528-byte scratch sector keeps the input unchanged.
  unsigned char sector[528];
  std::memcpy(sector, in, kMessageBytes);
  calc_spare(0, 4, q, sector);
  // Fills out[7..15] and leaves out[0..6] as they were.
  std::memcpy(out + 7, sector + kMessageBytes, 9);
  return 0;
}

// q holds 2n remainder coefficients, lowest power first. A non-zero flag writes nothing, though n
// is still checked.
void calc_spare(char flag, int n, unsigned int* q, unsigned char* sector) {
  if (n < 1 || n > 4) {
    std::snprintf(g_msg, sizeof g_msg, "calc_spare: %d symbol pairs", n);
    RaiseOutOfRange(__LINE__);
    return;
  }
  if (flag != 0) return;
  std::uint32_t sym[8];
  // Reversed so that the highest power is packed first.
  for (int k = 0; k < 2 * n; ++k) sym[k] = q[2 * n - 1 - k];
  // Four pairs fill 72 bits, exactly 9 bytes; one pair takes 18 bits, so the upper six bits of its
  // third byte are 1.
  ReedSolomon::SymbolsPack(sym, 2 * n, 9, sector + kMessageBytes, true);
}

}  // namespace nfc_sector_ecc
