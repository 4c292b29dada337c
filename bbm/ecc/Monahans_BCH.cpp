/*
 * Does binary polynomial arithmetic for a page code whose coefficients lie in GF(2^15).
 * Compile-time helpers supply the antilog table and root exponents, from which the constructor
 * derives the log table and multiplies out the generator in exponent form. The division then needs
 * only 0/1 coefficients and hands them to a BinaryBch register. The page encoder takes only the
 * finished generator from the BCH object.
 */
#include "bbm/ecc/Monahans_BCH.h"

#include <cstdio>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

namespace {

const char kFile[] = "..\\Monahans_BCH";

constexpr std::array<int, BCH::FIELD_SIZE> ExpTableMake() {
  std::array<int, BCH::FIELD_SIZE> t{};
  int x = 1;
  for (int e = 0; e < BCH::FIELD_SIZE - 1; ++e) {
    t[e] = x;
    x <<= 1;
    // Bit 15 stands for x^15 = x + 1, so the XOR clears it and adds 3: a^14 = 0x4000 shifts to
    // 0x8000 and becomes a^15 = 3.
    if (x & 0x8000) x ^= 0x8003;
  }
  // Index 32767 is ZERO, so add can look up the zero element like any other exponent.
  t[BCH::FIELD_SIZE - 1] = 0;
  return t;
}

// Doubling an exponent squares its root, so each loop closes one set of conjugates, e.g. 1, 2, 4
// .. 16384, then back to 1. Sixteen sets of 15 give the 240 roots.
constexpr std::array<int, BCH::NUM_ROOTS> RootsMake() {
  std::array<bool, BCH::FIELD_SIZE - 1> in_coset{};
  for (int i = 1; i <= 31; i += 2) {
    int c = i;
    do {
      in_coset[c] = true;
      c = 2 * c % (BCH::FIELD_SIZE - 1);
    } while (c != i);
  }
  std::array<int, BCH::NUM_ROOTS> r{};
  int n = 0;
  for (int e = 0; e < BCH::FIELD_SIZE - 1 && n < BCH::NUM_ROOTS; ++e) {
    if (in_coset[e]) r[n++] = e;
  }
  return r;
}

}  // namespace

const std::array<int, BCH::FIELD_SIZE> BCH::exp2IntConversionTable = ExpTableMake();
const std::array<int, BCH::NUM_ROOTS> BCH::root = RootsMake();
const std::array<int, 16> BCH::pp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

BCH::BCH() {
  // Must be filled before the products below, because polyMult reaches this table through add.
  for (int e = 0; e < FIELD_SIZE - 1; ++e) m_int2ExpTable[exp2IntConversionTable[e]] = e;
  m_int2ExpTable[0] = ZERO;

  int cur[NUM_ROOTS + 1];
  int next[NUM_ROOTS + 1];
  cur[0] = 0;  // a^0
  for (int i = 0; i < NUM_ROOTS; ++i) {
    const int factor[2] = {root[i], 0};  // x + a^r
    polyMult(cur, i, factor, 1, next);
    // polyMult clears its output first, so the product goes to next and is copied back.
    for (int j = 0; j <= i + 1; ++j) cur[j] = next[j];
  }
  for (int j = 0; j <= NUM_ROOTS; ++j) {
    // Exponent 0 is the coefficient 1 and ZERO the coefficient 0.
    if (cur[j] == 0) {
      m_generator[j] = 1;
    } else if (cur[j] == ZERO) {
      m_generator[j] = 0;
    } else {
      ose::dbgprintf("BCH constructor error!\n");
      m_generator[j] = 0;
    }
  }
}

int BCH::multiply(int a, int b) {
  if (a == ZERO || b == ZERO) return ZERO;
  // a has order 32767, so exponents wrap there: 32766 + 1 gives 0. The result can't collide with
  // ZERO.
  return (a + b) % 0x7FFF;
}

int BCH::add(int a, int b) const {
  if (a < 0 || a > ZERO || b < 0 || b > ZERO) {
    ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, "BCH exponent out of range");
    return ZERO;
  }
  // Field addition is XOR of the element values: add(0, 1) is 1 ^ 2 = 3, exponent 15. Equal
  // operands give ZERO.
  return m_int2ExpTable[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]];
}

void BCH::polyMult(const int* p, int degP, const int* q, int degQ, int* out) const {
  if (degP < 0 || degQ < 0) {
    ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, "BCH polynomial degree out of range");
    return;
  }
  for (int i = 0; i <= degP + degQ; ++i) out[i] = ZERO;
  for (int i = 0; i <= degP; ++i) {
    for (int j = 0; j <= degQ; ++j) out[i + j] = add(out[i + j], multiply(p[i], q[j]));
  }
}

void BCH::findRemainderGF2(const int* msg, int degMsg, const int* gen, int degGen, int* rem) const {
  if (degMsg < 0 || degGen < 1 || degGen > BinaryBch::MAX_PARITY_BITS) {
    static char text[80];
    std::snprintf(text, sizeof text, "BCH division degrees %d by %d out of range", degMsg, degGen);
    ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, text);
    return;
  }
  std::vector<std::uint8_t> g(static_cast<std::size_t>(degGen) + 1);
  for (int i = 0; i <= degGen; ++i) g[i] = gen[i] != 0;
  const BinaryBch code(g.data(), degGen, false);
  if (!code.IsValid()) return;

  // msg = high(x) x^degGen + low(x): the register gives high(x) x^degGen mod gen(x).
  BinaryBch::Register r;
  code.RegisterClear(r);
  int power = degMsg;
  std::uint8_t chunk[64];
  // Counts the coefficients still at or above x^degGen. For encode that is 16879 - 240 + 1 =
  // 16640, exactly 2,080 bytes, so the single-bit loop below stays idle.
  while (power - degGen + 1 >= 8) {
    int n = 0;
    for (; n < static_cast<int>(sizeof chunk) && power - degGen + 1 >= 8; ++n, power -= 8) {
      unsigned b = 0;
      // The highest remaining power goes to bit 0, matching LSB_FIRST.
      for (int k = 0; k < 8; ++k) b |= static_cast<unsigned>(msg[power - k] != 0) << k;
      chunk[n] = static_cast<std::uint8_t>(b);
    }
    code.RegisterUpdate(r, chunk, static_cast<std::size_t>(n), BinaryBch::LSB_FIRST, false);
  }
  for (; power >= degGen; --power) code.RegisterUpdateBit(r, msg[power] != 0);
  // Adds low(x), which needs no reduction; the index test covers a message shorter than the
  // generator.
  for (int i = 0; i < degGen; ++i) rem[i] = code.RegisterCoefGet(r, i) ^ (i <= degMsg && msg[i] != 0);
}

void BCH::encode(int* msg, int* rem) const {
  for (int i = 0; i < NUM_ROOTS; ++i) msg[i] = 0;
  findRemainderGF2(msg, MSG_DEGREE, m_generator, NUM_ROOTS, rem);
}

void CalBootRomEcc(const unsigned char* in, unsigned char* out) {
  // Module-wide, built on the first call and kept: the field tables and generator, and the
  // division tables drawn from that generator.
  static const BCH bch;
  // Reads bch, so it must be initialised after it.
  static const BinaryBch code = [] {
    std::uint8_t g[BCH::NUM_ROOTS + 1];
    for (int j = 0; j <= BCH::NUM_ROOTS; ++j) g[j] = static_cast<std::uint8_t>(bch.GeneratorGet()[j]);
    return BinaryBch(g, BCH::NUM_ROOTS, true, 15);
  }();
  code.Encode(in, 2080, out, BCH_LAYOUT_BOOT_ROM);
}
