// The i.MX28 boot ROM's page code and boot-structure fields: the BCH-8 parity against a
// bit-serial encoder built here from the code's definition (field tables, the generator as the
// product of (x + a^r) over the cyclotomic roots of a^1 .. a^16, then a one-bit-at-a-time
// division), its known chunks, 8-bit correction by the reference decoder; the FCB parity, the
// checksum and the FCB check; the DBBT header and table pages byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "bbm/table/Imx28BootPages.h"
#include "ecc/ecc_decoders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// g(x) of the t = 8 code over GF(2^13), lowest power first (105 coefficients).
std::vector<int> Generator() {
  const ecc_test::GaloisField gf(13, 0x201B);
  const int n = 8191;
  std::set<int> roots;
  for (int j = 1; j <= 16; ++j)
    for (int i = 0, r = j; i < 13; ++i, r = (2 * r) % n) roots.insert(r);
  std::vector<int> g{1};  // coefficients in GF(2^13)
  for (int r : roots) {
    std::vector<int> next(g.size() + 1, 0);
    for (std::size_t i = 0; i < g.size(); ++i) {
      next[i + 1] ^= g[i];                    // x * g
      next[i] ^= gf.Mul(g[i], gf.Exp(r));     // a^r * g
    }
    g.swap(next);
  }
  for (int c : g) EXPECT_TRUE(c == 0 || c == 1);
  return g;
}

const std::vector<int>& Gen() {
  static const std::vector<int> g = Generator();
  return g;
}

// The message bits in stream order: each byte bit 0 first.
std::vector<int> MessageBits(const Bytes& msg) {
  std::vector<int> bits;
  for (std::uint8_t b : msg)
    for (int k = 0; k < 8; ++k) bits.push_back((b >> k) & 1);
  return bits;
}

// r0 .. r103 of x^104 M(x) mod g(x), one bit at a time.
std::vector<int> SerialRemainder(const Bytes& msg) {
  const std::vector<int>& g = Gen();
  std::vector<int> r(104, 0);
  for (int bit : MessageBits(msg)) {
    const int f = bit ^ r[103];
    for (int i = 103; i >= 1; --i) r[i] = r[i - 1] ^ (f & g[i]);
    r[0] = f & g[0];
  }
  return r;
}

// Parity byte j: r(96 - 8j) in bit 7 down to r(103 - 8j) in bit 0.
Bytes SerialParity(const Bytes& msg) {
  const std::vector<int> r = SerialRemainder(msg);
  Bytes out(13, 0);
  for (int j = 0; j < 13; ++j)
    for (int b = 0; b < 8; ++b) out[j] = static_cast<std::uint8_t>(out[j] | (r[103 - 8 * j - b] << b));
  return out;
}

Bytes Parity(const Bytes& msg) {
  Bytes p(13, 0xAA);
  imx28::Bch8Parity(msg.data(), msg.size(), p.data());
  return p;
}

TEST(Imx28Bch8, KnownChunksAndTheSerialEncoder) {
  ASSERT_EQ(Gen().size(), 105u);
  Bytes ff463(512, 0x00);
  ff463[463] = 0xFF;
  Bytes dbbt0(522, 0x00);  // an empty DBBT table page's chunk 0: 00, nine FF, 512 x 00
  for (int k = 1; k < 10; ++k) dbbt0[k] = 0xFF;
  struct Case {
    const char* what;
    Bytes msg;
    Bytes parity;
  };
  const std::vector<Case> cases = {
      {"512 x FF", Bytes(512, 0xFF), {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
      {"512 x 00", Bytes(512, 0x00), Bytes(13, 0x00)},
      {"FF at byte 463", ff463, {0x92, 0x2A, 0xBD, 0x77, 0x36, 0x7E, 0xE7, 0xBD, 0x28, 0x20, 0x22, 0x28, 0x92}},
      {"empty DBBT chunk 0", dbbt0, {0xC4, 0x9C, 0x35, 0x4A, 0xB8, 0xAF, 0xB0, 0xDC, 0x2B, 0x99, 0xD1, 0x14, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parity(c.msg), c.parity);
    EXPECT_EQ(SerialParity(c.msg), c.parity);
  }
  std::mt19937 rng(281);
  for (std::size_t len : {512u, 522u, 512u, 522u}) {
    Bytes msg(len);
    for (auto& b : msg) b = static_cast<std::uint8_t>(rng());
    EXPECT_EQ(Parity(msg), SerialParity(msg)) << len;
  }
}

TEST(Imx28Bch8, PageLayoutOfTheFourChunks) {
  std::mt19937 rng(28);
  Bytes page(2112);
  for (auto& b : page) b = static_cast<std::uint8_t>(rng());
  Bytes before = page;
  imx28::PageParityWrite(page.data());
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const std::size_t from = k == 0 ? 0 : 10 + 525 * k;
    const Bytes msg(page.begin() + static_cast<long>(from), page.begin() + static_cast<long>(10 + 525 * k + 512));
    EXPECT_EQ(Bytes(page.begin() + static_cast<long>(522 + 525 * k), page.begin() + static_cast<long>(535 + 525 * k)),
              SerialParity(msg));
    // Only the parity bytes changed.
    for (std::size_t i = 10 + 525 * k; i < 522 + 525 * k; ++i) ASSERT_EQ(page[i], before[i]) << i;
  }
  EXPECT_EQ(page[2110], before[2110]);
  EXPECT_EQ(page[2111], before[2111]);
  EXPECT_EQ(imx28::ChunkParityOffset(3), 2097u);
  EXPECT_EQ(imx28::PAGE_CODE_BYTES, 2110u);
}

TEST(Imx28Bch8, DecoderCorrectsEightBitErrors) {
  const ecc_test::BchDecoder dec(13, 0x201B, 8);
  std::mt19937 rng(8);
  for (std::size_t len : {512u, 522u}) {
    for (int round = 0; round < 6; ++round) {
      Bytes msg(len);
      for (auto& b : msg) b = static_cast<std::uint8_t>(rng());
      const Bytes p = Parity(msg);
      // c(x): r_i at x^i, message bit q (stream order) at x^(104 + K - 1 - q).
      const std::vector<int> bits = MessageBits(msg);
      const std::size_t k = bits.size();
      ecc_test::BitPoly c(104 + k, 0);
      for (int j = 0; j < 13; ++j)
        for (int b = 0; b < 8; ++b) c[103 - 8 * j - b] = (p[j] >> b) & 1;
      for (std::size_t q = 0; q < k; ++q) c[104 + k - 1 - q] = static_cast<std::uint8_t>(bits[q]);
      const ecc_test::BitPoly good = c;
      ASSERT_EQ(dec.Decode(c), 0);
      std::set<std::size_t> flips;
      while (flips.size() < 8) flips.insert(rng() % c.size());
      for (std::size_t f : flips) c[f] ^= 1;
      ASSERT_EQ(dec.Decode(c), 8) << len << " " << round;
      ASSERT_EQ(c, good);
    }
  }
}

TEST(Imx28BootFields, FcbParityAndCheckSum) {
  struct Case {
    std::uint8_t d, p;
  };
  for (const Case& c : {Case{0x00, 0x00}, Case{0xFF, 0x06}, Case{0x01, 0x1C}, Case{0x61, 0x0E}})
    EXPECT_EQ(imx28::FcbParity(c.d), c.p) << int{c.d};
  // Every single-bit error of a data byte changes its parity byte, and to distinct values.
  for (int d = 0; d < 256; ++d) {
    std::set<std::uint8_t> seen;
    for (int b = 0; b < 8; ++b) {
      const std::uint8_t syndrome =
          static_cast<std::uint8_t>(imx28::FcbParity(static_cast<std::uint8_t>(d)) ^
                                    imx28::FcbParity(static_cast<std::uint8_t>(d ^ (1 << b))));
      EXPECT_NE(syndrome, 0);
      seen.insert(syndrome);
    }
    ASSERT_EQ(seen.size(), 8u) << d;
    ASSERT_EQ(imx28::FcbParity(static_cast<std::uint8_t>(d)) & 0xE0, 0);
  }
  const std::uint8_t abc[5] = {'x', 'a', 'b', 'c', 'y'};
  std::uint8_t out[4];
  imx28::CheckSum(abc, out, 1, 3);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xD9, 0xFE, 0xFF, 0xFF}));
  imx28::CheckSum(abc, out, 0, 0);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace

namespace {

void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) p[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

// A DBBT template: random metadata and chunks 0 to 2, "DBBT" at 14, chunk 3 all 00 but byte 2048.
Bytes DbbtTemplate(unsigned seed) {
  std::mt19937 rng(seed);
  Bytes t(2112);
  for (auto& b : t) b = static_cast<std::uint8_t>(rng());
  std::fill(t.begin() + 1585, t.begin() + 2097, 0x00);
  t[2048] = 0xFF;
  const std::uint8_t sig[4] = {0x44, 0x42, 0x42, 0x54};
  std::copy(sig, sig + 4, t.begin() + 14);
  return t;
}

// The model page's four chunk parities from the serial encoder.
void ModelParity(Bytes& page) {
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t from = k == 0 ? 0 : 10 + 525 * k;
    const Bytes msg(page.begin() + static_cast<long>(from), page.begin() + static_cast<long>(522 + 525 * k));
    const Bytes p = SerialParity(msg);
    std::copy(p.begin(), p.end(), page.begin() + static_cast<long>(522 + 525 * k));
  }
}

TEST(Imx28Dbbt, HeaderAndTablePagesByteForByte) {
  struct Case {
    std::vector<std::uint32_t> bad;
    std::uint32_t last_block;
    std::uint32_t count;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0},
      {{50, 300}, 99, 1},  // the last partition included ends at 99
      {{50, 300}, 0, 2},
      {{5, 6, 7, 600, 1020}, 1020, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const std::uint32_t count = imx28::DbbtCount(c.bad.data(), static_cast<std::uint32_t>(c.bad.size()), c.last_block);
    ASSERT_EQ(count, c.count);
    const Bytes tmpl = DbbtTemplate(c.count + 1);
    Bytes hdr(2112, 0xAA);
    ASSERT_EQ(imx28::DbbtHeaderBuild(hdr.data(), tmpl.data(), hdr.size(), count), imx28::DBBT_OK);
    Bytes want = tmpl;
    Le32(want, 22, count);
    Le32(want, 26, 4 * count / 2048 + 1);
    std::uint32_t sum = 0;
    for (std::size_t i = 14; i < 522; ++i) sum += want[i];
    Le32(want, 10, ~sum);
    ModelParity(want);
    EXPECT_EQ(hdr, want);

    Bytes tbl(2112, 0xAA);
    imx28::DbbtTableBuild(tbl.data(), tbl.size(), 2048, c.bad.data(), count);
    Bytes twant(2112, 0x00);
    std::fill(twant.begin() + 1, twant.begin() + 10, 0xFF);
    twant[2048] = 0xFF;
    Le32(twant, 14, count);
    for (std::uint32_t i = 0; i < count; ++i) Le32(twant, 18 + 4 * i, c.bad[i]);
    ModelParity(twant);
    EXPECT_EQ(tbl, twant);
    if (count == 0) {
      EXPECT_EQ(Bytes(tbl.begin() + 522, tbl.begin() + 535),
                (Bytes{0xC4, 0x9C, 0x35, 0x4A, 0xB8, 0xAF, 0xB0, 0xDC, 0x2B, 0x99, 0xD1, 0x14, 0x44}));
    }
  }
}

TEST(Imx28Dbbt, RefusedTemplates) {
  Bytes page(2112);
  Bytes no_sig = DbbtTemplate(3);
  no_sig[17] = 0x55;
  EXPECT_EQ(imx28::DbbtHeaderBuild(page.data(), no_sig.data(), page.size(), 0), imx28::DBBT_NO_SIGNATURE);
  // A chunk 3 of FF gives other parity: the self-test fails.
  Bytes ff3 = DbbtTemplate(4);
  std::fill(ff3.begin() + 1585, ff3.begin() + 2097, 0xFF);
  EXPECT_EQ(imx28::DbbtHeaderBuild(page.data(), ff3.data(), page.size(), 0), imx28::DBBT_SELF_TEST);
}

}  // namespace

namespace {

TEST(Imx28Fcb, ChecksumThenParity) {
  std::mt19937 rng(12);
  Bytes page(2112);
  for (auto& b : page) b = static_cast<std::uint8_t>(rng());
  std::uint32_t sum = 0;
  for (std::size_t i = 16; i < 524; ++i) sum += page[i];
  for (int b = 0; b < 4; ++b) page[12 + b] = static_cast<std::uint8_t>(~sum >> (8 * b));
  for (std::size_t i = 0; i < 512; ++i) page[524 + i] = imx28::FcbParity(page[12 + i]);
  imx28::FcbCheckResult r = imx28::FcbCheck(page.data());
  EXPECT_EQ(r.result, imx28::FCB_OK);
  EXPECT_EQ(Bytes(r.checksum, r.checksum + 4), Bytes(page.begin() + 12, page.begin() + 16));

  Bytes parity_miss = page;
  parity_miss[524 + 300] ^= 0x04;
  r = imx28::FcbCheck(parity_miss.data());
  EXPECT_EQ(r.result, imx28::FCB_PARITY_MISS);
  EXPECT_EQ(r.at, 300u);
  EXPECT_EQ(r.stored, parity_miss[824]);
  EXPECT_EQ(r.computed, page[824]);

  Bytes sum_miss = page;
  sum_miss[400] ^= 0x01;
  EXPECT_EQ(imx28::FcbCheck(sum_miss.data()).result, imx28::FCB_CHECKSUM_MISS);
}

}  // namespace
