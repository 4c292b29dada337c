// Binary BCH generator computation and the table-driven division register (see the header for
// the register's bit order and the derivation of the tables).
#include "bbm/ecc/BinaryBch.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace {

const char kFile[] = "..\\BinaryBch";

// Message text of a raise; the host copies it before the raise ends the call.
char g_msg[160];

void RaiseOutOfRange(int line, const char* msg) {
  ExcErrorMsg(ERR_OUT_OF_RANGE, static_cast<unsigned short>(line), kFile, msg);
}

// Halfword order takes whole halfwords only.
bool LengthFits(BinaryBch::BIT_ORDER_E order, std::size_t bytes) {
  if (order != BinaryBch::HALFWORD_MSB_FIRST || (bytes & 1) == 0) return true;
  std::snprintf(g_msg, sizeof g_msg, "BCH message of %u bytes is not whole halfwords", static_cast<unsigned>(bytes));
  RaiseOutOfRange(__LINE__, g_msg);
  return false;
}

constexpr std::uint8_t kReverse8[256] = {
#define R2(n) n, n + 2 * 64, n + 1 * 64, n + 3 * 64
#define R4(n) R2(n), R2(n + 2 * 16), R2(n + 1 * 16), R2(n + 3 * 16)
#define R6(n) R4(n), R4(n + 2 * 4), R4(n + 1 * 4), R4(n + 3 * 4)
    R6(0), R6(2), R6(1), R6(3)
#undef R6
#undef R4
#undef R2
};

inline std::uint64_t Load64Le(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline std::uint64_t ReverseBitsInBytes(std::uint64_t x) {
  x = (x >> 4 & 0x0F0F0F0F0F0F0F0Full) | (x & 0x0F0F0F0F0F0F0F0Full) << 4;
  x = (x >> 2 & 0x3333333333333333ull) | (x & 0x3333333333333333ull) << 2;
  x = (x >> 1 & 0x5555555555555555ull) | (x & 0x5555555555555555ull) << 1;
  return x;
}

inline std::uint64_t SwapBytesInHalfwords(std::uint64_t x) {
  return (x >> 8 & 0x00FF00FF00FF00FFull) | (x & 0x00FF00FF00FF00FFull) << 8;
}

inline void ShiftDown(std::uint64_t* w, int words, int s) {
  for (int i = 0; i < words; ++i) w[i] = w[i] >> s | (i + 1 < words ? w[i + 1] << (64 - s) : 0);
}

// Slice tables: entry (k, v) is the register after message byte v enters as byte k of an
// eight-byte step. Registers of up to kWordMajorWords words keep each word of all entries in
// a table of its own (word i of entry (k, v) at i x 2048 + 256 k + v): the word that the next
// step needs first then comes from a compact 16 KB table. Wider registers keep each entry's
// words together (at (256 k + v) x words + i), which touches fewer cache lines.
constexpr int kWordMajorWords = 4;
constexpr std::size_t kSliceEntries = 8 * 256;

inline std::size_t SliceIndex(int words, int word, std::size_t kv) {
  return words <= kWordMajorWords ? static_cast<std::size_t>(word) * kSliceEntries + kv
                                  : kv * static_cast<std::size_t>(words) + static_cast<std::size_t>(word);
}

// Eight bytes per step through the eight tables; `words` and kHalfwords are constants after
// inlining and the loops are unrolled so that the register stays in machine registers. The
// message words enter as loaded (little-endian), with the bytes of each halfword exchanged
// for halfword order; orders that take bit 7 first run on the bit-reflected tables (see
// UpdateBytes), so no bit is reversed here.
template <bool kHalfwords>
inline __attribute__((always_inline)) void SliceRun(const int words, std::uint64_t* reg, const std::uint64_t* table,
                                                    const std::uint8_t* p, std::size_t chunks, std::uint64_t flip) {
  std::uint64_t r[BinaryBch::MAX_WORDS];
#pragma GCC unroll 9
  for (int i = 0; i < words; ++i) r[i] = reg[i];
  for (std::size_t c = 0; c < chunks; ++c, p += 8) {
    std::uint64_t d = Load64Le(p);
    if constexpr (kHalfwords) d = SwapBytesInHalfwords(d);
    const std::uint64_t x = r[0] ^ d ^ flip;
    std::size_t kv[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) kv[k] = static_cast<std::size_t>(k) << 8 | ((x >> (8 * k)) & 0xFF);
    // Balanced XOR trees keep the path from one step's register to the next short.
#pragma GCC unroll 9
    for (int i = 0; i < words; ++i) {
      auto at = [&](int k) { return table[SliceIndex(words, i, kv[k])]; };
      const std::uint64_t sum = ((at(0) ^ at(1)) ^ (at(2) ^ at(3))) ^ ((at(4) ^ at(5)) ^ (at(6) ^ at(7)));
      r[i] = (i + 1 < words ? r[i + 1] : 0) ^ sum;
    }
  }
#pragma GCC unroll 9
  for (int i = 0; i < words; ++i) reg[i] = r[i];
}

template <bool kHalfwords>
void SliceDispatch(int words, std::uint64_t* reg, const std::uint64_t* table, const std::uint8_t* p,
                   std::size_t chunks, std::uint64_t flip) {
  switch (words) {
    case 1: SliceRun<kHalfwords>(1, reg, table, p, chunks, flip); break;
    case 2: SliceRun<kHalfwords>(2, reg, table, p, chunks, flip); break;
    case 3: SliceRun<kHalfwords>(3, reg, table, p, chunks, flip); break;
    case 4: SliceRun<kHalfwords>(4, reg, table, p, chunks, flip); break;
    case 5: SliceRun<kHalfwords>(5, reg, table, p, chunks, flip); break;
    case 6: SliceRun<kHalfwords>(6, reg, table, p, chunks, flip); break;
    case 7: SliceRun<kHalfwords>(7, reg, table, p, chunks, flip); break;
    case 8: SliceRun<kHalfwords>(8, reg, table, p, chunks, flip); break;
    default: SliceRun<kHalfwords>(BinaryBch::MAX_WORDS, reg, table, p, chunks, flip); break;
  }
}

// The generator of the narrow-sense code: the product of the distinct minimal polynomials of
// a^1, a^3, ..., a^(2t-1), each the product of (x + a^c) over the cyclotomic coset of its
// exponent. Empty after a raise.
std::vector<std::uint8_t> GeneratorCompute(int m, std::uint32_t poly, int t) {
  if (m < 2 || m > BinaryBch::MAX_FIELD_BITS || (poly >> m) != 1) {
    std::snprintf(g_msg, sizeof g_msg, "BCH field polynomial 0x%X is not of degree %d", poly, m);
    RaiseOutOfRange(__LINE__, g_msg);
    return {};
  }
  const int n = (1 << m) - 1;
  std::vector<int> exp(n), log(n + 1, 0);
  int x = 1;
  for (int i = 0; i < n; ++i) {
    if (x == 0 || (i > 0 && x == 1)) {
      std::snprintf(g_msg, sizeof g_msg, "BCH field polynomial 0x%X is not primitive", poly);
      RaiseOutOfRange(__LINE__, g_msg);
      return {};
    }
    exp[i] = x;
    log[x] = i;
    x <<= 1;
    if (x >> m) x ^= static_cast<int>(poly);
  }
  if (t < 1 || 2 * t - 1 >= n) {
    std::snprintf(g_msg, sizeof g_msg, "BCH correction capability %d out of range for GF(2^%d)", t, m);
    RaiseOutOfRange(__LINE__, g_msg);
    return {};
  }
  auto mul = [&](int a, int b) { return (a == 0 || b == 0) ? 0 : exp[(log[a] + log[b]) % n]; };

  std::vector<std::uint8_t> used(n, 0);
  std::vector<std::uint8_t> g{1};
  for (int i = 1; i <= 2 * t - 1; i += 2) {
    if (used[i]) continue;
    std::vector<int> minimal{1};
    int c = i;
    do {
      used[c] = 1;
      std::vector<int> next(minimal.size() + 1, 0);
      for (std::size_t k = 0; k < minimal.size(); ++k) {
        next[k + 1] ^= minimal[k];
        next[k] ^= mul(minimal[k], exp[c]);
      }
      minimal.swap(next);
      c = 2 * c % n;
    } while (c != i);
    // A minimal polynomial is binary; its coefficients are 0 or 1 here.
    std::vector<std::uint8_t> product(g.size() + minimal.size() - 1, 0);
    for (std::size_t a = 0; a < g.size(); ++a) {
      if (!g[a]) continue;
      for (std::size_t b = 0; b < minimal.size(); ++b) product[a + b] ^= static_cast<std::uint8_t>(minimal[b] & 1);
    }
    g.swap(product);
  }
  if (static_cast<int>(g.size()) - 1 > BinaryBch::MAX_PARITY_BITS) {
    std::snprintf(g_msg, sizeof g_msg, "BCH generator degree %d above %d", static_cast<int>(g.size()) - 1,
                  BinaryBch::MAX_PARITY_BITS);
    RaiseOutOfRange(__LINE__, g_msg);
    return {};
  }
  return g;
}

}  // namespace

BinaryBch::BinaryBch(int m, std::uint32_t field_poly, int t) {
  m_generator = GeneratorCompute(m, field_poly, t);
  if (m_generator.empty()) return;
  m_degree = static_cast<int>(m_generator.size()) - 1;
  m_message_bits_max = (std::size_t{1} << m) - 1 - static_cast<std::size_t>(m_degree);
  TablesBuild(true);
}

BinaryBch::BinaryBch(const std::uint8_t* generator, int degree, bool fast_tables, int field_bits) {
  if (degree < 1 || degree > MAX_PARITY_BITS || generator[degree] != 1) {
    std::snprintf(g_msg, sizeof g_msg, "BCH generator of degree %d not accepted", degree);
    RaiseOutOfRange(__LINE__, g_msg);
    return;
  }
  m_generator.assign(generator, generator + degree + 1);
  for (std::uint8_t& c : m_generator) c = c != 0;
  m_degree = degree;
  if (field_bits > 0 && field_bits <= MAX_FIELD_BITS && (1 << field_bits) - 1 > degree) {
    m_message_bits_max = (std::size_t{1} << field_bits) - 1 - static_cast<std::size_t>(degree);
  }
  TablesBuild(fast_tables);
}

void BinaryBch::TablesBuild(bool fast_tables) {
  m_words = (m_degree + 63) / 64;
  for (int j = 0; j < m_degree; ++j) {
    if (m_generator[j]) {
      const int pos = m_degree - 1 - j;
      m_feedback[pos >> 6] |= std::uint64_t{1} << (pos & 63);
    }
  }
  // Bits at positions D and up stay 0, so a register narrower than 64 bits works as a 64-bit
  // one whose generator is g(x) x^(64-D): the tables below hold for every degree.
  m_byte_table.assign(256 * static_cast<std::size_t>(m_words), 0);
  for (int v = 0; v < 256; ++v) {
    Register r;
    RegisterClear(r);
    for (int b = 0; b < 8; ++b) RegisterUpdateBit(r, (v >> b) & 1);
    std::memcpy(&m_byte_table[static_cast<std::size_t>(v) * m_words], r.w, sizeof(std::uint64_t) * m_words);
  }
  if (!fast_tables) return;
  const std::size_t entry = static_cast<std::size_t>(m_words);
  // Entry (k, v), its words together: byte k = 7 is the byte table, each lower k the entry of
  // k + 1 advanced by eight steps of zero message.
  std::vector<std::uint64_t> entries(kSliceEntries * entry, 0);
  std::memcpy(&entries[7 * 256 * entry], m_byte_table.data(), 256 * entry * sizeof(std::uint64_t));
  for (int k = 6; k >= 0; --k) {
    for (int v = 0; v < 256; ++v) {
      std::uint64_t y[MAX_WORDS];
      std::memcpy(y, &entries[((k + 1) * 256 + v) * entry], entry * sizeof(std::uint64_t));
      const std::uint64_t* e = &m_byte_table[(y[0] & 0xFF) * entry];
      ShiftDown(y, m_words, 8);
      for (int i = 0; i < m_words; ++i) y[i] ^= e[i];
      std::memcpy(&entries[(k * 256 + v) * entry], y, entry * sizeof(std::uint64_t));
    }
  }
  // The reflected tables serve the orders that take bit 7 first: with every register byte
  // kept bit-reversed, message bytes enter as stored. Reversing the bits within bytes is
  // linear and commutes with the word shift, so entry (k, v) of the reflected tables is the
  // reversed entry (k, reversed v).
  m_slice_table.assign(kSliceEntries * entry, 0);
  m_slice_table_reflected.assign(kSliceEntries * entry, 0);
  for (std::size_t kv = 0; kv < kSliceEntries; ++kv) {
    const std::size_t mirrored = (kv & ~std::size_t{0xFF}) | kReverse8[kv & 0xFF];
    for (int i = 0; i < m_words; ++i) {
      m_slice_table[SliceIndex(m_words, i, kv)] = entries[kv * entry + i];
      m_slice_table_reflected[SliceIndex(m_words, i, kv)] = ReverseBitsInBytes(entries[mirrored * entry + i]);
    }
  }
}

int BinaryBch::ParityBytesGet(const Layout& layout) const {
  if (layout.parity_packing == HALFWORD_MSB_FIRST) return 2 * ((m_degree + 15) / 16);
  return (m_degree + 7) / 8;
}

int BinaryBch::GeneratorCoefGet(int power) const {
  return (power >= 0 && power <= m_degree) ? m_generator[power] : 0;
}

std::string BinaryBch::GeneratorTextGet() const {
  std::string text;
  for (std::uint8_t c : m_generator) text += static_cast<char>('0' + c);
  return text;
}

void BinaryBch::RegisterClear(Register& r) const { std::memset(r.w, 0, sizeof r.w); }

void BinaryBch::RegisterUpdateBit(Register& r, int bit) const {
  if (m_degree == 0) return;
  const bool feedback = ((bit & 1) ^ (r.w[0] & 1)) != 0;
  ShiftDown(r.w, m_words, 1);
  if (feedback) {
    for (int i = 0; i < m_words; ++i) r.w[i] ^= m_feedback[i];
  }
}

int BinaryBch::RegisterCoefGet(const Register& r, int power) const {
  if (power < 0 || power >= m_degree) return 0;
  const int pos = m_degree - 1 - power;
  return static_cast<int>((r.w[pos >> 6] >> (pos & 63)) & 1);
}

void BinaryBch::RegisterUpdate(Register& r, const std::uint8_t* data, std::size_t bytes, BIT_ORDER_E order,
                               bool invert) const {
  if (!LengthFits(order, bytes)) return;
  UpdateBytes(r, data, bytes, order, invert ? 0xFF : 0);
}

void BinaryBch::UpdateBytes(Register& r, const std::uint8_t* data, std::size_t bytes, BIT_ORDER_E order,
                            std::uint8_t flip) const {
  if (m_degree == 0) return;
  std::size_t done = 0;
  const std::size_t chunks = bytes / 8;
  if (!m_slice_table.empty() && chunks > 0) {
    const std::uint64_t flip64 = flip ? ~std::uint64_t{0} : 0;
    if (order == LSB_FIRST) {
      SliceDispatch<false>(m_words, r.w, m_slice_table.data(), data, chunks, flip64);
    } else {
      // Bit 7 first: the register runs bit-reversed within its bytes on the reflected tables.
      for (int i = 0; i < m_words; ++i) r.w[i] = ReverseBitsInBytes(r.w[i]);
      if (order == HALFWORD_MSB_FIRST) {
        SliceDispatch<true>(m_words, r.w, m_slice_table_reflected.data(), data, chunks, flip64);
      } else {
        SliceDispatch<false>(m_words, r.w, m_slice_table_reflected.data(), data, chunks, flip64);
      }
      for (int i = 0; i < m_words; ++i) r.w[i] = ReverseBitsInBytes(r.w[i]);
    }
    done = chunks * 8;
  }
  for (std::size_t i = done; i < bytes; ++i) {
    // Stream byte i: halfword order takes the pair's second byte first.
    std::uint8_t b = data[order == HALFWORD_MSB_FIRST ? (i ^ 1) : i];
    if (order != LSB_FIRST) b = kReverse8[b];
    b ^= flip;
    const std::uint64_t* e = &m_byte_table[((r.w[0] ^ b) & 0xFF) * static_cast<std::size_t>(m_words)];
    ShiftDown(r.w, m_words, 8);
    for (int k = 0; k < m_words; ++k) r.w[k] ^= e[k];
  }
}

void BinaryBch::ParityWrite(const Register& r, std::uint8_t* out, const Layout& layout) const {
  const int stream_bytes = (m_degree + 7) / 8;
  const int out_bytes = ParityBytesGet(layout);
  std::uint8_t s[MAX_PARITY_BITS / 8 + 2] = {};  // stream bit 8i + j in bit j of s[i]
  if (layout.parity_order == HIGH_POWER_FIRST) {
    // The register's byte image: bit p is the coefficient of x^(D-1-p).
    for (int i = 0; i < stream_bytes; ++i) s[i] = static_cast<std::uint8_t>(r.w[i >> 3] >> (8 * (i & 7)));
  } else if (m_degree % 8 == 0) {
    for (int i = 0; i < stream_bytes; ++i) {
      const int k = stream_bytes - 1 - i;
      s[i] = kReverse8[static_cast<std::uint8_t>(r.w[k >> 3] >> (8 * (k & 7)))];
    }
  } else {
    for (int n = 0; n < m_degree; ++n) s[n >> 3] |= static_cast<std::uint8_t>(RegisterCoefGet(r, n) << (n & 7));
  }
  // Stream bits lo .. lo + D - 1 carry the parity, the others are fill.
  const int fill = 8 * out_bytes - m_degree;
  const int lo = layout.parity_fill == FILL_BEFORE ? fill : 0;
  if (lo > 0) {
    // Move the parity up the stream by the fill: stream bit n becomes bit n + lo.
    const int byte_shift = lo >> 3, bit_shift = lo & 7;
    for (int i = out_bytes - 1; i >= 0; --i) {
      const int k = i - byte_shift;
      const unsigned hi_part = k >= 0 ? static_cast<unsigned>(s[k]) << bit_shift : 0;
      const unsigned lo_part = (k >= 1 && bit_shift) ? s[k - 1] >> (8 - bit_shift) : 0;
      s[i] = static_cast<std::uint8_t>(hi_part | lo_part);
    }
  }
  const std::uint8_t flip = layout.parity_invert ? 0xFF : 0;
  auto pack = [&](const std::uint8_t* stream, int i) -> std::uint8_t {
    switch (layout.parity_packing) {
      case LSB_FIRST: return stream[i];
      case MSB_FIRST: return kReverse8[stream[i]];
      default: return kReverse8[stream[i ^ 1]];  // halfword: second stream byte stored first
    }
  };
  if (!layout.keep_fill) {
    for (int i = 0; i < out_bytes; ++i) out[i] = pack(s, i) ^ flip;
    return;
  }
  std::uint8_t mask[MAX_PARITY_BITS / 8 + 2] = {};  // the parity bits of the stream
  for (int n = lo; n < lo + m_degree; ++n) mask[n >> 3] |= static_cast<std::uint8_t>(1 << (n & 7));
  for (int i = 0; i < out_bytes; ++i) {
    const std::uint8_t keep = static_cast<std::uint8_t>(~pack(mask, i));
    out[i] = static_cast<std::uint8_t>((out[i] & keep) | ((pack(s, i) ^ flip) & ~keep));
  }
}

void BinaryBch::Encode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* parity, const Layout& layout) const {
  if (m_degree == 0 || !LengthFits(layout.msg_order, bytes)) return;
  if (bytes > m_message_bits_max / 8) {
    std::snprintf(g_msg, sizeof g_msg, "BCH message of %zu bits is longer than the code's limit of %zu bits",
                  8 * bytes, m_message_bits_max);
    RaiseOutOfRange(__LINE__, g_msg);
    return;
  }
  Register r;
  RegisterClear(r);
  UpdateBytes(r, data, bytes, layout.msg_order, layout.msg_invert ? 0xFF : 0);
  ParityWrite(r, parity, layout);
}

// ---- Codes kept for the module's life ----

const BinaryBch& BchCodeGet(int m, std::uint32_t field_poly, int t) {
  struct Entry {
    int m;
    std::uint32_t poly;
    int t;
    std::unique_ptr<BinaryBch> code;
  };
  // Module-wide: each code's tables are built once and kept across jobs.
  static std::vector<Entry> codes;
  for (const Entry& e : codes) {
    if (e.m == m && e.poly == field_poly && e.t == t) return *e.code;
  }
  codes.push_back(Entry{m, field_poly, t, std::make_unique<BinaryBch>(m, field_poly, t)});
  return *codes.back().code;
}

const char* BchGenpolTable::operator[](int index) const {
  if (index < 0 || index >= ENTRIES) {
    std::snprintf(g_msg, sizeof g_msg, "BCH generator table index %d out of range", index);
    RaiseOutOfRange(__LINE__, g_msg);
    return "";
  }
  if (m_text[index].empty()) {
    for (std::uint8_t c : GeneratorCompute(m_m, m_poly, 2 * (index + 1))) m_text[index] += static_cast<char>('0' + c);
  }
  return m_text[index].c_str();
}

// Module-wide: each entry's text is computed on first use and kept.
const BchGenpolTable genpol_table13(13, BCH_POLY_GF13);
const BchGenpolTable genpol_table14(14, BCH_POLY_GF14);

// ---- Encoder forms ----

void BchTableEncode(int t, int bits, int field, const unsigned char* data, unsigned char* ecc) {
  if (t < 2 || t > 40 || (t & 1) != 0) {
    RaiseOutOfRange(__LINE__,
                    "Usage error: <max errors> can be 2,4,6,8,10,12,14,16,18,20,22,24,26,28,30,32,34,36,38,40\n");
    return;
  }
  if (field != 0 && field != 1) {
    std::snprintf(g_msg, sizeof g_msg, "BCH field selector %d out of range", field);
    RaiseOutOfRange(__LINE__, g_msg);
    return;
  }
  // The register and message storage of the table encoder hold 8,192 message bits.
  if (bits < 0 || bits > 8192 || bits % 32 != 0) {
    std::snprintf(g_msg, sizeof g_msg, "BCH message length %d bits out of range", bits);
    RaiseOutOfRange(__LINE__, g_msg);
    return;
  }
  // Over GF(2^13) the code holds 8,191 - 13 t message bits, fewer than the storage above.
  const int limit = field == 0 ? 8191 - 13 * t : 16383 - 14 * t;
  if (bits > limit) {
    std::snprintf(g_msg, sizeof g_msg, "BCH message length %d bits exceeds the code's limit of %d bits", bits, limit);
    RaiseOutOfRange(__LINE__, g_msg);
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(bits) / 8;
  if (t == 8 && field == 0 && (bytes == 512 || bytes == 524)) {
    // Erased sectors dominate the table pages: their parity is stored.
    static constexpr unsigned char kErased512[13] = {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6,
                                                     0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52};
    static constexpr unsigned char kErased524[13] = {0x9C, 0xD3, 0xA4, 0xF7, 0x6B, 0xB6, 0xCD,
                                                     0xC8, 0x80, 0x0E, 0xC8, 0xFA, 0x47};
    std::size_t i = 0;
    while (i < bytes && data[i] == 0xFF) ++i;
    if (i == bytes) {
      std::memcpy(ecc, bytes == 512 ? kErased512 : kErased524, 13);
      return;
    }
  }
  const BinaryBch& code = field == 0 ? BchCodeGet(13, BCH_POLY_GF13, t) : BchCodeGet(14, BCH_POLY_GF14, t);
  code.Encode(data, bytes, ecc, BCH_LAYOUT_LSB_FIRST);
}

void BchStEncode(const unsigned char* data, unsigned char* parity) {
  BchCodeGet(14, BCH_POLY_GF14, 18).Encode(data, 1024, parity, BCH_LAYOUT_LSB_FIRST);
}

void BchSnsEncode(const unsigned char* data, const unsigned char* spare, unsigned char* parity) {
  const BinaryBch& code = BchCodeGet(14, BCH_POLY_GF14_SNS, 12);
  BinaryBch::Register r;
  code.RegisterClear(r);
  code.RegisterUpdate(r, data, 1024, BinaryBch::LSB_FIRST, false);
  code.RegisterUpdate(r, spare, 9, BinaryBch::LSB_FIRST, false);
  code.ParityWrite(r, parity, BCH_LAYOUT_LSB_FIRST);
}

int BchMsbFirst7Encode(const unsigned char* data, unsigned int length, unsigned char* out) {
  if (length > 520) return -1;
  BchCodeGet(13, BCH_POLY_GF13, 4).Encode(data, length, out, BCH_LAYOUT_MSB_FIRST);
  return 0;
}
