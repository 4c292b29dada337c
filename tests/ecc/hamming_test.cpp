// The shared Hamming codes, 512- and 256-byte forms: known answers, agreement with the
// bit-by-bit definition on random blocks, and a decoder that corrects every single-bit error
// and detects double-bit errors through each layout's own bit map.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/HammingEcc.h"
#include "ecc/ecc_decoders.h"

namespace {

using ecc_test::CP;
using ecc_test::HammingBit;
using ecc_test::HammingCheck;
using ecc_test::HammingParity;
using ecc_test::HammingReference;
using ecc_test::HammingResult;
using Bytes = std::vector<std::uint8_t>;
using Code3 = std::array<std::uint8_t, 3>;

// Code bit maps of the 512-byte layouts.
std::vector<HammingBit> EccGen3Layout() {
  std::vector<HammingBit> l;
  for (int i = 0; i < 8; ++i) l.push_back({0, i, i});
  for (int i = 0; i < 8; ++i) l.push_back({1, i, 8 + i});
  l.push_back({2, 0, 16});
  l.push_back({2, 1, 17});
  for (int m = 0; m < 6; ++m) l.push_back({2, 2 + m, CP(m)});
  return l;
}

std::vector<HammingBit> MakeEcc512Layout() {
  std::vector<HammingBit> l = EccGen3Layout();
  // Byte 0 from bit 7 down: LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1.
  static constexpr int kByte0[8] = {1, 0, 3, 2, 4, 5, 6, 7};
  for (int i = 0; i < 8; ++i) l[i] = {0, i, kByte0[i]};
  return l;
}

// YAFFS spare bytes 8..13: bit pairs from bit 7 down, stream s0 in the upper bit of a pair.
constexpr int kYaffsPairs[6][4] = {
    {8, 6, 4, 2}, {0, CP(4), CP(2), CP(0)}, {3, 1, CP(5), CP(3)}, {CP(1), 14, 12, 10}, {-1, -1, 15, 13}, {11, 9, 7, 5},
};

std::vector<HammingBit> YaffsLayout(int stream) {
  std::vector<HammingBit> l;
  for (int i = 0; i < 6; ++i) {
    for (int pair = 0; pair < 4; ++pair) {
      if (kYaffsPairs[i][pair] < 0) continue;
      l.push_back({8 + i, 7 - 2 * pair - stream, kYaffsPairs[i][pair]});
    }
  }
  return l;
}

// Packs reference parities into code bytes through a layout.
Bytes PackParity(const HammingParity& p, const std::vector<HammingBit>& layout, std::size_t bytes, bool inverted,
                 std::uint8_t fill) {
  Bytes code(bytes, fill);
  for (const HammingBit& hb : layout) {
    const int v = ecc_test::ParityGet(p, hb.parity) ^ (inverted ? 1 : 0);
    code[hb.byte] = static_cast<std::uint8_t>((code[hb.byte] & ~(1 << hb.bit)) | v << hb.bit);
  }
  return code;
}

// The 512-byte routines, each giving its three code bytes.
struct HammingRoutine {
  const char* name;
  std::function<Code3(const std::uint8_t*)> code;
  std::vector<HammingBit> layout;
  bool inverted;
};

std::vector<HammingRoutine> Routines512() {
  auto from_ecc_gen = [] { return Code3{ecc_gen[0], ecc_gen[1], ecc_gen[2]}; };
  return {
      {"EccGen3", [=](const std::uint8_t* d) { EccGen3(d, false); return from_ecc_gen(); }, EccGen3Layout(), false},
      {"EccGen3 inverted", [=](const std::uint8_t* d) { EccGen3(d, true); return from_ecc_gen(); }, EccGen3Layout(),
       true},
      {"make_ecc_512", [=](const std::uint8_t* d) { make_ecc_512(d); return from_ecc_gen(); }, MakeEcc512Layout(),
       false},
      {"EccGen_S",
       [](const std::uint8_t* d) {
         Code3 c;
         EccGen_S(d, c.data());
         return c;
       },
       EccGen3Layout(), true},
  };
}

Bytes Block(std::initializer_list<std::pair<int, std::uint8_t>> set, std::uint8_t fill = 0) {
  Bytes b(512, fill);
  for (auto [i, v] : set) b[i] = v;
  return b;
}

TEST(HammingKnownAnswers, ThreeByteCodes) {
  struct Case {
    const char* routine;
    Bytes data;
    Code3 expected;
  };
  Bytes abc = Block({{0, 'a'}, {1, 'b'}, {2, 'c'}});
  const std::vector<Case> cases = {
      {"EccGen3", Block({}), {0x00, 0x00, 0x00}},
      {"EccGen3 inverted", Block({}), {0xFF, 0xFF, 0xFF}},
      {"EccGen3", Block({}, 0xFF), {0x00, 0x00, 0x00}},
      {"EccGen3 inverted", Block({}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"EccGen3", Block({{0, 0x01}}), {0x55, 0x55, 0x55}},
      {"EccGen3", Block({{1, 0x01}}), {0x56, 0x55, 0x55}},
      {"EccGen3", Block({{0, 0x02}}), {0x55, 0x55, 0x59}},
      {"EccGen3", abc, {0x03, 0x00, 0x3C}},
      {"make_ecc_512", Block({{0, 0x01}}), {0x5A, 0x55, 0x55}},
      {"EccGen_S", Block({{0, 0x01}}), {0xAA, 0xAA, 0xAA}},
      {"EccGen_S", Block({}), {0xFF, 0xFF, 0xFF}},
      {"EccGen_S", Block({}, 0xFF), {0xFF, 0xFF, 0xFF}},
  };
  const std::vector<HammingRoutine> routines = Routines512();
  for (const Case& c : cases) {
    int runs = 0;
    for (const HammingRoutine& r : routines) {
      if (std::string(r.name) != c.routine) continue;
      EXPECT_EQ(r.code(c.data.data()), c.expected) << c.routine;
      ++runs;
    }
    EXPECT_EQ(runs, 1) << c.routine;
  }
}

TEST(HammingKnownAnswers, EccGenSWritesThreeBytesAndLeavesTheSharedResult) {
  Bytes data = Block({{0, 0x01}});
  EccGen3(Block({}).data(), false);  // ecc_gen = 00 00 00
  std::uint8_t ecc[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  EccGen_S(data.data(), ecc);
  EXPECT_EQ(ecc[3], 0x44);
  EXPECT_EQ(ecc[4], 0x55);
  EXPECT_EQ((Code3{ecc_gen[0], ecc_gen[1], ecc_gen[2]}), (Code3{0, 0, 0}));
}

TEST(HammingKnownAnswers, YaffsSpareOfZeroStreams) {
  Bytes s0(256, 0), s1(256, 0), out(16, 0x5A);
  yaffs_ECCCalculate(s0.data(), s1.data(), out.data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], (i >= 8 && i <= 13) ? 0x00 : 0xFF) << "byte " << i;
}

TEST(HammingKnownAnswers, StreamSplitTakesTheLowByteFirst) {
  struct Case {
    std::uint8_t first, second;
    std::uint8_t s0, s1;
  };
  const Case cases[] = {
      {0x01, 0x00, 0x00, 0x01},  // bit 0 is even: s1 bit 0
      {0x00, 0x80, 0x80, 0x00},  // bit 15 is odd: s0 bit 7
      {0x02, 0x00, 0x01, 0x00},  // bit 1: s0 bit 0
      {0x00, 0x40, 0x00, 0x80},  // bit 14: s1 bit 7
      {0xFF, 0x00, 0x0F, 0x0F},
  };
  for (const Case& c : cases) {
    std::array<unsigned short, 256> words{};
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(words.data());
    bytes[0] = c.first;
    bytes[1] = c.second;
    Bytes s0(256, 0xEE), s1(256, 0xEE);
    stream_split(words.data(), s0.data(), s1.data());
    EXPECT_EQ(s0[0], c.s0);
    EXPECT_EQ(s1[0], c.s1);
    EXPECT_EQ(s0[1], 0);
    EXPECT_EQ(s1[255], 0);
  }
}

TEST(HammingReferenceModel, ThreeByteCodesMatchTheDefinitionOnRandomBlocks) {
  std::mt19937 rng(1);
  for (const HammingRoutine& r : Routines512()) {
    for (int trial = 0; trial < 200; ++trial) {
      Bytes data = ecc_test::RandomBytes(512, rng);
      if (trial == 1) data.assign(512, 0xFF);
      const Bytes expected = PackParity(HammingReference(data.data(), 9), r.layout, 3, r.inverted, 0);
      const Code3 got = r.code(data.data());
      ASSERT_EQ(Bytes(got.begin(), got.end()), expected) << r.name << " trial " << trial;
    }
  }
}

TEST(HammingReferenceModel, YaffsStreamsMatchTheDefinitionOnRandomWords) {
  std::mt19937 rng(2);
  for (int trial = 0; trial < 200; ++trial) {
    const Bytes raw = ecc_test::RandomBytes(512, rng);
    std::array<unsigned short, 256> words;
    std::memcpy(words.data(), raw.data(), 512);
    // Streams by definition: value = first byte + 256 x second byte.
    Bytes s0(256), s1(256);
    for (int i = 0; i < 256; ++i) {
      const unsigned v = raw[2 * i] | raw[2 * i + 1] << 8;
      unsigned odd = 0, even = 0;
      for (int k = 0; k < 8; ++k) {
        odd |= ((v >> (2 * k + 1)) & 1) << k;
        even |= ((v >> (2 * k)) & 1) << k;
      }
      s0[i] = static_cast<std::uint8_t>(odd);
      s1[i] = static_cast<std::uint8_t>(even);
    }
    Bytes g0(256), g1(256);
    stream_split(words.data(), g0.data(), g1.data());
    ASSERT_EQ(g0, s0);
    ASSERT_EQ(g1, s1);

    Bytes expected = PackParity(HammingReference(s0.data(), 8), YaffsLayout(0), 16, false, 0xFF);
    const Bytes part1 = PackParity(HammingReference(s1.data(), 8), YaffsLayout(1), 16, false, 0xFF);
    for (const HammingBit& hb : YaffsLayout(1)) {
      expected[hb.byte] = static_cast<std::uint8_t>((expected[hb.byte] & ~(1 << hb.bit)) | (part1[hb.byte] & (1 << hb.bit)));
    }
    expected[12] &= 0x0F;  // bits 7..4 of byte 12 carry no parity and are 0
    Bytes out(16);
    yaffs_ECCCalculate(s0.data(), s1.data(), out.data());
    ASSERT_EQ(out, expected) << "trial " << trial;
    Bytes direct(16);
    EccGen_IMI6B(words.data(), direct.data());
    ASSERT_EQ(direct, expected) << "trial " << trial;
  }
}

// Proof of a code over `size` bytes (`a_bits` address bits): one flipped data bit anywhere is
// found and put right, one flipped code bit is told apart, two flipped data bits are detected.
void ProveCorrectsSingleAndDetectsDoubleErrors(const HammingRoutine& r, std::size_t size, int a_bits,
                                              std::mt19937& rng) {
  const Bytes original = ecc_test::RandomBytes(size, rng);
  const Code3 stored_code = r.code(original.data());
  const HammingParity stored = ecc_test::ParityFromCode(stored_code.data(), r.layout, a_bits, r.inverted);
  auto read_back = [&](const Bytes& data) {
    const Code3 c = r.code(data.data());
    return ecc_test::ParityFromCode(c.data(), r.layout, a_bits, r.inverted);
  };
  ASSERT_EQ(HammingCheck(stored, read_back(original)).result, HammingResult::kNoError) << r.name;

  for (std::size_t byte = 0; byte < size; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes data = original;
      data[byte] ^= static_cast<std::uint8_t>(1 << bit);
      const ecc_test::HammingOutcome o = HammingCheck(stored, read_back(data));
      ASSERT_EQ(o.result, HammingResult::kCorrected) << r.name << " byte " << byte << " bit " << bit;
      ASSERT_EQ(o.byte, byte) << r.name;
      ASSERT_EQ(o.bit, bit) << r.name;
      data[o.byte] ^= static_cast<std::uint8_t>(1 << o.bit);
      ASSERT_EQ(data, original);
    }
  }
  for (const HammingBit& hb : r.layout) {
    Code3 damaged = stored_code;
    damaged[hb.byte] ^= static_cast<std::uint8_t>(1 << hb.bit);
    const HammingParity p = ecc_test::ParityFromCode(damaged.data(), r.layout, a_bits, r.inverted);
    const ecc_test::HammingOutcome o = HammingCheck(p, read_back(original));
    EXPECT_EQ(o.result, HammingResult::kCodeError) << r.name << " code byte " << hb.byte << " bit " << hb.bit;
    EXPECT_EQ(o.parity, hb.parity) << r.name << " code byte " << hb.byte << " bit " << hb.bit;
  }
  std::uniform_int_distribution<int> pick(0, static_cast<int>(size * 8) - 1);
  for (int trial = 0; trial < 2000; ++trial) {
    const int a = pick(rng), b = pick(rng);
    if (a == b) continue;
    Bytes data = original;
    data[a / 8] ^= static_cast<std::uint8_t>(1 << (a % 8));
    data[b / 8] ^= static_cast<std::uint8_t>(1 << (b % 8));
    ASSERT_EQ(HammingCheck(stored, read_back(data)).result, HammingResult::kUncorrectable)
        << r.name << " bits " << a << ", " << b;
  }
}

TEST(HammingDecoder, CorrectsEverySingleBitErrorAndDetectsDoubleErrors) {
  std::mt19937 rng(3);
  for (const HammingRoutine& r : Routines512()) {
    EXPECT_EQ(r.layout.size(), 24u) << r.name;
    ProveCorrectsSingleAndDetectsDoubleErrors(r, 512, 9, rng);
  }
}

// The 256-byte code: byte 0 = LP7..LP0, byte 1 = LP15..LP8, byte 2 = CP5..CP0 above two 0 bits.
std::vector<HammingBit> EccGen256Layout() {
  std::vector<HammingBit> l;
  for (int i = 0; i < 16; ++i) l.push_back({i / 8, i % 8, i});
  for (int m = 0; m < 6; ++m) l.push_back({2, 2 + m, CP(m)});
  return l;
}

Code3 Code256(const Bytes& data) {
  Code3 c{0xEE, 0xEE, 0xEE};
  EccGen256(data.data(), c.data());
  return c;
}

TEST(Hamming256, KnownAnswersAndTheDefinitionOnRandomBlocks) {
  Bytes one(256, 0);
  one[0] = 0x01;  // every LP(2k) and CP0, CP2, CP4
  EXPECT_EQ(Code256(one), (Code3{0x55, 0x55, 0x54}));
  one.assign(256, 0);
  one[255] = 0x80;  // every LP(2k+1) and CP1, CP3, CP5
  EXPECT_EQ(Code256(one), (Code3{0xAA, 0xAA, 0xA8}));
  EXPECT_EQ(Code256(Bytes(256, 0)), (Code3{0, 0, 0}));
  EXPECT_EQ(Code256(Bytes(256, 0xFF)), (Code3{0, 0, 0}));
  // Only the first 256 bytes count, and only three bytes are written.
  Bytes longer(260, 0);
  longer[256] = 0xFF;
  std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EccGen256(longer.data(), out);
  EXPECT_EQ(out[3], 0xEE);
  EXPECT_EQ((Code3{out[0], out[1], out[2]}), (Code3{0, 0, 0}));

  std::mt19937 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    const Bytes data = ecc_test::RandomBytes(256, rng);
    const Bytes expected = PackParity(HammingReference(data.data(), 8), EccGen256Layout(), 3, false, 0);
    const Code3 got = Code256(data);
    ASSERT_EQ(Bytes(got.begin(), got.end()), expected) << "trial " << trial;
  }
}

TEST(Hamming256, CorrectsEverySingleBitErrorAndDetectsDoubleErrors) {
  std::mt19937 rng(6);
  const HammingRoutine r{"EccGen256", [](const std::uint8_t* d) { return Code256(Bytes(d, d + 256)); },
                         EccGen256Layout(), false};
  EXPECT_EQ(r.layout.size(), 22u);
  ProveCorrectsSingleAndDetectsDoubleErrors(r, 256, 8, rng);
}

TEST(HammingDecoder, YaffsSpareCorrectsEitherStream) {
  std::mt19937 rng(4);
  const Bytes s0 = ecc_test::RandomBytes(256, rng), s1 = ecc_test::RandomBytes(256, rng);
  Bytes stored(16);
  yaffs_ECCCalculate(s0.data(), s1.data(), stored.data());
  for (int stream = 0; stream < 2; ++stream) {
    const std::vector<HammingBit> layout = YaffsLayout(stream);
    const HammingParity p_stored = ecc_test::ParityFromCode(stored.data(), layout, 8, false);
    for (int pos = 0; pos < 2048; ++pos) {
      Bytes d0 = s0, d1 = s1;
      (stream == 0 ? d0 : d1)[pos / 8] ^= static_cast<std::uint8_t>(1 << (pos % 8));
      Bytes now(16);
      yaffs_ECCCalculate(d0.data(), d1.data(), now.data());
      const ecc_test::HammingOutcome o =
          HammingCheck(p_stored, ecc_test::ParityFromCode(now.data(), layout, 8, false));
      ASSERT_EQ(o.result, HammingResult::kCorrected) << "stream " << stream << " bit " << pos;
      ASSERT_EQ(o.byte * 8 + o.bit, static_cast<std::size_t>(pos));
      // The other stream's parities are untouched.
      const std::vector<HammingBit> other = YaffsLayout(1 - stream);
      EXPECT_EQ(HammingCheck(ecc_test::ParityFromCode(stored.data(), other, 8, false),
                             ecc_test::ParityFromCode(now.data(), other, 8, false))
                    .result,
                HammingResult::kNoError);
    }
  }
}

}  // namespace
