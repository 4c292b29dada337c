// Reference models and decoders for the ECC tests: they prove what a code corrects, not only
// which bytes it writes. Everything here works from the codes' definitions, bit by bit, and
// shares nothing with the encoders under test; scheme tests reuse it for their layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace ecc_test {

// ---------------------------------------------------------------------------------------------
// Hamming (SmartMedia-style) parities.
//
// Over a block of 2^a_bits bytes, line parity LP(2k) is the XOR of all bits of the bytes whose
// index bit k is 0, LP(2k+1) of those whose bit k is 1; CP(2m) the XOR of the bits whose bit
// number has bit m 0, over all bytes, CP(2m+1) those with bit m 1.
struct HammingParity {
  std::vector<std::uint8_t> lp;  // LP0 .. LP(2 a_bits - 1)
  std::uint8_t cp[6];            // CP0 .. CP5
};

inline HammingParity HammingReference(const std::uint8_t* data, int a_bits) {
  HammingParity p;
  p.lp.assign(2 * a_bits, 0);
  for (std::uint8_t& c : p.cp) c = 0;
  for (std::size_t a = 0; a < (std::size_t{1} << a_bits); ++a) {
    for (int b = 0; b < 8; ++b) {
      if (((data[a] >> b) & 1) == 0) continue;
      for (int k = 0; k < a_bits; ++k) p.lp[2 * k + ((a >> k) & 1)] ^= 1;
      for (int m = 0; m < 3; ++m) p.cp[2 * m + ((b >> m) & 1)] ^= 1;
    }
  }
  return p;
}

// A parity by name, as the layout tables write them: LP n is n, CP n is 100 + n.
constexpr int CP(int n) { return 100 + n; }
inline std::uint8_t& ParityRef(HammingParity& p, int name) { return name >= 100 ? p.cp[name - 100] : p.lp[name]; }
inline std::uint8_t ParityGet(const HammingParity& p, int name) { return name >= 100 ? p.cp[name - 100] : p.lp[name]; }

// Where a code layout keeps each parity: code byte, bit, parity name; inverted codes store
// every bit complemented.
struct HammingBit {
  int byte;
  int bit;
  int parity;
};

inline HammingParity ParityFromCode(const std::uint8_t* code, const std::vector<HammingBit>& layout, int a_bits,
                                    bool inverted) {
  HammingParity p;
  p.lp.assign(2 * a_bits, 0);
  for (std::uint8_t& c : p.cp) c = 0;
  for (const HammingBit& hb : layout) ParityRef(p, hb.parity) = ((code[hb.byte] >> hb.bit) & 1) ^ (inverted ? 1 : 0);
  return p;
}

enum class HammingResult { kNoError, kCorrected, kCodeError, kUncorrectable };
struct HammingOutcome {
  HammingResult result;
  std::size_t byte;  // of a corrected data bit
  int bit;
  int parity;        // name of the stored parity in error (kCodeError)
};

// Compares the parities stored with a block and those recomputed from the block read back.
// One data bit in error flips exactly one parity of every pair, the odd ones spelling its byte
// and bit number; one flipped stored parity shows as a single differing bit; anything else
// (two bits in error, for one) is detected but not corrected.
inline HammingOutcome HammingCheck(const HammingParity& stored, const HammingParity& computed) {
  const int a_bits = static_cast<int>(stored.lp.size() / 2);
  int differing = 0;
  bool one_per_pair = true;
  std::size_t byte = 0;
  int bit = 0;
  int parity = -1;
  for (int k = 0; k < a_bits; ++k) {
    const int lo = stored.lp[2 * k] ^ computed.lp[2 * k];
    const int hi = stored.lp[2 * k + 1] ^ computed.lp[2 * k + 1];
    if (lo | hi) parity = 2 * k + hi;
    differing += lo + hi;
    one_per_pair = one_per_pair && (lo ^ hi);
    byte |= static_cast<std::size_t>(hi) << k;
  }
  for (int m = 0; m < 3; ++m) {
    const int lo = stored.cp[2 * m] ^ computed.cp[2 * m];
    const int hi = stored.cp[2 * m + 1] ^ computed.cp[2 * m + 1];
    if (lo | hi) parity = CP(2 * m + hi);
    differing += lo + hi;
    one_per_pair = one_per_pair && (lo ^ hi);
    bit |= hi << m;
  }
  if (differing == 0) return {HammingResult::kNoError, 0, 0, -1};
  if (one_per_pair) return {HammingResult::kCorrected, byte, bit, -1};
  if (differing == 1) return {HammingResult::kCodeError, 0, 0, parity};
  return {HammingResult::kUncorrectable, 0, 0, -1};
}

// ---------------------------------------------------------------------------------------------
// Binary BCH.

// GF(2^m) by log and antilog tables.
class GaloisField {
 public:
  GaloisField(int m, std::uint32_t poly) : m_(m), n_((1 << m) - 1), exp_(2 * n_), log_(n_ + 1, 0) {
    int x = 1;
    for (int i = 0; i < n_; ++i) {
      exp_[i] = exp_[i + n_] = x;
      log_[x] = i;
      x <<= 1;
      if (x >> m) x ^= static_cast<int>(poly);
    }
  }
  int m() const { return m_; }
  int n() const { return n_; }
  int Exp(long long e) const { return exp_[static_cast<std::size_t>(((e % n_) + n_) % n_)]; }
  int Log(int x) const { return log_[x]; }
  int Mul(int a, int b) const { return (a == 0 || b == 0) ? 0 : exp_[log_[a] + log_[b]]; }
  int Div(int a, int b) const { return a == 0 ? 0 : exp_[log_[a] + n_ - log_[b]]; }

 private:
  int m_;
  int n_;
  std::vector<int> exp_;
  std::vector<int> log_;
};

// Coefficient vectors: index = power of x, values 0 or 1.
using BitPoly = std::vector<std::uint8_t>;

// Remainder of msg(x) x^D by gen(x) (degree D), the message given from its highest
// coefficient down: a plain shift register, one message bit per step.
inline BitPoly ReferenceRemainder(const std::vector<std::uint8_t>& msg_high_first, const BitPoly& gen) {
  const std::size_t d = gen.size() - 1;
  BitPoly r(d, 0);
  for (std::uint8_t s : msg_high_first) {
    const std::uint8_t f = s ^ r[d - 1];
    for (std::size_t j = d - 1; j >= 1; --j) r[j] = r[j - 1] ^ (f & gen[j]);
    r[0] = f & gen[0];
  }
  return r;
}

// Decoder of the narrow-sense binary BCH code of GF(2^m) correcting t errors, over any
// shortened length: syndromes, Berlekamp-Massey, Chien search.
class BchDecoder {
 public:
  BchDecoder(int m, std::uint32_t poly, int t) : gf_(m, poly), t_(t) {}
  const GaloisField& Field() const { return gf_; }

  // S_1 .. S_2t of c(x) (all zero for a codeword).
  std::vector<int> Syndromes(const BitPoly& c) const {
    std::vector<int> s(2 * t_ + 1, 0);
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (!c[i]) continue;
      for (int j = 1; j <= 2 * t_; j += 2) s[j] ^= gf_.Exp(static_cast<long long>(i) * j);
    }
    for (int j = 2; j <= 2 * t_; j += 2) s[j] = gf_.Mul(s[j / 2], s[j / 2]);
    return s;
  }

  // Corrects c in place. Returns the number of bits corrected, or -1 when the word is
  // detected as holding more errors than the code corrects (c is then left unchanged).
  int Decode(BitPoly& c) const {
    const std::vector<int> s = Syndromes(c);
    bool zero = true;
    for (int j = 1; j <= 2 * t_; ++j) zero = zero && s[j] == 0;
    if (zero) return 0;

    // Berlekamp-Massey: the shortest register generating S_1 .. S_2t.
    std::vector<int> lambda{1}, prev{1};
    int l = 0, shift = 1, prev_d = 1;
    for (int k = 0; k < 2 * t_; ++k) {
      int d = s[k + 1];
      for (int i = 1; i <= l && i < static_cast<int>(lambda.size()); ++i) d ^= gf_.Mul(lambda[i], s[k + 1 - i]);
      if (d == 0) {
        ++shift;
        continue;
      }
      std::vector<int> next = lambda;
      const int scale = gf_.Div(d, prev_d);
      if (next.size() < prev.size() + shift) next.resize(prev.size() + shift, 0);
      for (std::size_t i = 0; i < prev.size(); ++i) next[i + shift] ^= gf_.Mul(scale, prev[i]);
      if (2 * l <= k) {
        prev = lambda;
        prev_d = d;
        l = k + 1 - l;
        shift = 1;
      } else {
        ++shift;
      }
      lambda.swap(next);
    }
    lambda.resize(l + 1);
    if (l > t_) return -1;

    // Chien search over the word's own positions: error at x^i when lambda(a^-i) = 0.
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < c.size(); ++i) {
      int v = 0;
      for (int k = 0; k <= l; ++k) v ^= gf_.Mul(lambda[k], gf_.Exp(-static_cast<long long>(i) * k));
      if (v == 0) where.push_back(i);
    }
    if (static_cast<int>(where.size()) != l) return -1;
    for (std::size_t i : where) c[i] ^= 1;
    return l;
  }

 private:
  GaloisField gf_;
  int t_;
};

// Bit streams of byte layouts: how the bits of a byte sequence are read one after another.
enum class BitOrder {
  kLsbFirst,          // bit 0 of each byte first
  kMsbFirst,          // bit 7 of each byte first
  kHalfwordMsbFirst,  // value d[2i] + 256 d[2i+1], bit 15 first
};

inline std::vector<std::uint8_t> StreamBits(const std::uint8_t* d, std::size_t bytes, BitOrder order) {
  std::vector<std::uint8_t> s;
  s.reserve(8 * bytes);
  if (order == BitOrder::kHalfwordMsbFirst) {
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      const unsigned h = d[i] | d[i + 1] << 8;
      for (int b = 15; b >= 0; --b) s.push_back((h >> b) & 1);
    }
    return s;
  }
  for (std::size_t i = 0; i < bytes; ++i) {
    for (int j = 0; j < 8; ++j) s.push_back((d[i] >> (order == BitOrder::kLsbFirst ? j : 7 - j)) & 1);
  }
  return s;
}

// The inverse of StreamBits into `bytes` bytes; bits beyond the stream are 0.
inline std::vector<std::uint8_t> StreamPack(const std::vector<std::uint8_t>& bits, BitOrder order, std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes, 0);
  for (std::size_t n = 0; n < bits.size() && n < 8 * bytes; ++n) {
    if (!bits[n]) continue;
    std::size_t byte;
    int bit;
    if (order == BitOrder::kHalfwordMsbFirst) {
      const int b = 15 - static_cast<int>(n % 16);
      byte = 2 * (n / 16) + (b >= 8 ? 1 : 0);
      bit = b % 8;
    } else {
      byte = n / 8;
      bit = order == BitOrder::kLsbFirst ? static_cast<int>(n % 8) : 7 - static_cast<int>(n % 8);
    }
    out[byte] |= static_cast<std::uint8_t>(1 << bit);
  }
  return out;
}

// The code polynomial of a systematic codeword: message stream bit n is the coefficient of
// x^(D + L - 1 - n) (L message bits), parity stream bit n that of x^(D - 1 - n) when the stream
// starts at the highest power, of x^n when it starts at x^0.
inline BitPoly CodePoly(const std::vector<std::uint8_t>& msg_bits, const std::vector<std::uint8_t>& parity_bits,
                        std::size_t d, bool parity_high_first) {
  const std::size_t l = msg_bits.size();
  BitPoly c(d + l, 0);
  for (std::size_t n = 0; n < l; ++n) c[d + l - 1 - n] = msg_bits[n];
  for (std::size_t n = 0; n < d; ++n) c[parity_high_first ? d - 1 - n : n] = parity_bits[n];
  return c;
}

// Flips `count` distinct random positions of c; returns them.
inline std::vector<std::size_t> FlipRandomBits(BitPoly& c, int count, std::mt19937& rng) {
  std::vector<std::size_t> pos;
  std::uniform_int_distribution<std::size_t> pick(0, c.size() - 1);
  while (static_cast<int>(pos.size()) < count) {
    const std::size_t p = pick(rng);
    bool seen = false;
    for (std::size_t q : pos) seen = seen || q == p;
    if (seen) continue;
    pos.push_back(p);
    c[p] ^= 1;
  }
  return pos;
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> v(n);
  for (std::uint8_t& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// ---------------------------------------------------------------------------------------------
// Reed-Solomon over GF(2^m): a bit-serial field, long division by a generator given as exponents,
// and a decoder (syndromes, Berlekamp-Massey, Chien search, Forney) for codes whose generator
// roots are a^b .. a^(b+2t-1) (b = 1: narrow sense).
//
// A codeword is a symbol vector, entry 0 the highest power: the message symbols followed by the
// check symbols r(2t-1) .. r0.
class RsField {
 public:
  RsField(int m, std::uint32_t poly) : m_(m), poly_(poly) {}
  int Bits() const { return m_; }
  std::uint32_t Order() const { return (1u << m_) - 1; }
  // Shift-and-add product, reduced bit by bit.
  std::uint32_t Mul(std::uint32_t a, std::uint32_t b) const {
    std::uint32_t r = 0;
    for (int i = m_ - 1; i >= 0; --i) {
      r <<= 1;
      if ((r >> m_) & 1) r ^= poly_;
      if ((b >> i) & 1) r ^= a;
    }
    return r;
  }
  std::uint32_t Pow(std::uint64_t e) const {
    std::uint32_t r = 1;
    for (std::uint64_t i = 0; i < e % Order(); ++i) r = Mul(r, 2);
    return r;
  }
  std::uint32_t Inv(std::uint32_t a) const {
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i + 2 < (1u << m_); ++i) r = Mul(r, a);  // a^(2^m - 2)
    return r;
  }

 private:
  int m_;
  std::uint32_t poly_;
};

// Remainder of msg(x) x^deg(g) divided by g(x) by long division; gen_exps[k] is the exponent
// of a of g's coefficient of x^k (k = 0..deg-1; g is monic). Answers rem[k], the coefficient of
// x^k.
inline std::vector<std::uint32_t> RsReferenceRemainder(const RsField& f, const std::vector<std::uint32_t>& msg_high_first,
                                                       const std::vector<int>& gen_exps) {
  const std::size_t deg = gen_exps.size();
  std::vector<std::uint32_t> g(deg);
  for (std::size_t k = 0; k < deg; ++k) g[k] = f.Pow(static_cast<std::uint64_t>(gen_exps[k]));
  // work[j] = coefficient of x^j of msg(x) x^deg.
  const std::size_t n = msg_high_first.size() + deg;
  std::vector<std::uint32_t> work(n, 0);
  for (std::size_t i = 0; i < msg_high_first.size(); ++i) work[n - 1 - i] = msg_high_first[i];
  for (std::size_t j = n; j-- > deg;) {
    const std::uint32_t s = work[j];
    if (s == 0) continue;
    for (std::size_t k = 1; k <= deg; ++k) work[j - k] ^= f.Mul(s, g[deg - k]);
    work[j] = 0;
  }
  return std::vector<std::uint32_t>(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(deg));
}

// Corrects up to t = roots / 2 symbol errors in place; answers the number corrected, or -1 when
// the word is not decodable. The generator's roots are a^first_root onward.
inline int RsDecode(const RsField& f, std::vector<std::uint32_t>& word, int roots, int first_root = 1) {
  const std::size_t n = word.size();
  auto eval = [&](const std::vector<std::uint32_t>& high_first, std::uint32_t x) {
    std::uint32_t r = 0;
    for (std::uint32_t c : high_first) r = f.Mul(r, x) ^ c;
    return r;
  };
  std::vector<std::uint32_t> s(roots);
  bool clean = true;
  for (int j = 0; j < roots; ++j) {
    s[j] = eval(word, f.Pow(static_cast<std::uint64_t>(j + first_root)));
    clean = clean && s[j] == 0;
  }
  if (clean) return 0;
  // Berlekamp-Massey: lambda (low power first).
  std::vector<std::uint32_t> lambda{1}, b{1};
  int l = 0;
  std::uint32_t bd = 1;
  int shift = 1;
  for (int r = 0; r < roots; ++r) {
    std::uint32_t d = s[r];
    for (int i = 1; i <= l && i < static_cast<int>(lambda.size()); ++i) d ^= f.Mul(lambda[i], s[r - i]);
    if (d == 0) {
      ++shift;
      continue;
    }
    const std::uint32_t coef = f.Mul(d, f.Inv(bd));
    std::vector<std::uint32_t> next = lambda;
    if (next.size() < b.size() + shift) next.resize(b.size() + shift, 0);
    for (std::size_t i = 0; i < b.size(); ++i) next[i + shift] ^= f.Mul(coef, b[i]);
    if (2 * l <= r) {
      b = lambda;
      l = r + 1 - l;
      bd = d;
      shift = 1;
    } else {
      ++shift;
    }
    lambda = next;
  }
  while (lambda.size() > 1 && lambda.back() == 0) lambda.pop_back();
  if (static_cast<int>(lambda.size()) - 1 != l || 2 * l > roots) return -1;
  // Omega = S(x) lambda(x) mod x^roots, S(x) = S1 + S2 x + ...
  std::vector<std::uint32_t> omega(roots, 0);
  for (int i = 0; i < roots; ++i)
    for (std::size_t k = 0; k < lambda.size() && static_cast<int>(k) <= i; ++k) omega[i] ^= f.Mul(lambda[k], s[i - k]);
  auto eval_low = [&](const std::vector<std::uint32_t>& low_first, std::uint32_t x) {
    std::uint32_t r = 0;
    for (std::size_t i = low_first.size(); i-- > 0;) r = f.Mul(r, x) ^ low_first[i];
    return r;
  };
  int found = 0;
  for (std::size_t p = 0; p < n; ++p) {  // p = power of the position
    const std::uint32_t xinv = f.Inv(f.Pow(p));
    if (eval_low(lambda, xinv) != 0) continue;
    // Formal derivative: odd terms only.
    std::uint32_t der = 0;
    for (std::size_t i = 1; i < lambda.size(); i += 2) {
      std::uint32_t t = lambda[i];
      for (std::size_t k = 0; k + 1 < i; ++k) t = f.Mul(t, xinv);
      der ^= t;
    }
    if (der == 0) return -1;
    // Forney: e = X^(1 - first_root) omega(X^-1) / lambda'(X^-1), X = a^p.
    std::uint32_t e = f.Mul(eval_low(omega, xinv), f.Inv(der));
    for (int k = first_root; k < 1; ++k) e = f.Mul(e, f.Pow(p));
    for (int k = 1; k < first_root; ++k) e = f.Mul(e, xinv);
    word[n - 1 - p] ^= e;
    ++found;
  }
  if (found != l) return -1;
  for (int j = 0; j < roots; ++j)
    if (eval(word, f.Pow(static_cast<std::uint64_t>(j + first_root))) != 0) return -1;
  return found;
}

}  // namespace ecc_test
