// The MTK spare layouts of the built pages: where each generation puts its codes, the pattern
// value and the word sum, per class, and that every code corrects the errors within its
// strength.
#include <gtest/gtest.h>

#include <random>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/filesystem/MtkSpareLayout.h"
#include "filesystem_mtk/mtk_ref.h"

namespace {

using mtkref::Bytes;

// The standard fixes the mt19937 sequence for a given seed, so a failing comparison repeats with
// the same bytes on every run.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Needs at least 512 * (i + 1) bytes in main, as the iterators are not checked.
Bytes Sector(const Bytes& main, int i) { return Bytes(main.begin() + 512 * i, main.begin() + 512 * (i + 1)); }

struct Gen1Case {
  const char* name;
  mtk::SpareClass cls;
  mtk::PageGeometry geometry;
  bool pattern;
  // Its length also sets how many sectors are checked: {8, 24} covers sectors 0 and 1 only, and
  // the rest of the spare must then keep its old bytes.
  std::vector<std::size_t> ecc_at;  // spare offsets of the sector codes, sector 0 first
  int value_at;                     // -1: no value
  int sum_at;                       // -1: no sum; else the sum of words 0 .. sum_words - 1
  // Counted in 16-bit words even on an 8-bit bus: 31 words are bytes 0 to 61, which end just
  // before a sum at 62.
  std::size_t sum_words;
};

TEST(MtkSpareLayout, Generation1Places) {
  const std::vector<Gen1Case> cases = {
      {"2048+64 normal", mtk::kSpareMtk, {2048, 64, 1}, false, {44, 48, 52, 56}, -1, 62, 31},
      {"2048+64 pattern, MTK", mtk::kSpareMtk, {2048, 64, 1}, true, {8, 24}, 4, -1, 0},
      {"2048+64 pattern, WCT", mtk::kSpareWct, {2048, 64, 1}, true, {8, 24, 40, 56}, 4, -1, 0},
      {"2048+64 pattern, FMD 0x500", mtk::kSpareWctFmd5, {2048, 64, 1}, true, {8, 24, 40, 56}, -1, -1, 0},
      {"512+16 normal", mtk::kSpareMtk, {512, 16, 1}, false, {8}, -1, 14, 7},
      {"512+16 pattern", mtk::kSpareMtk, {512, 16, 1}, true, {0}, 12, -1, 0},
      // 16-bit bus, 1,024 + 32 words: MTK tests words (a small page), WCT bytes (a large one).
      {"x16 words, MTK", mtk::kSpareMtk, {1024, 32, 2}, false, {8}, -1, 30, 31},
      {"x16 words, WCT", mtk::kSpareWct, {1024, 32, 2}, false, {44, 48, 52, 56}, -1, 30, 31},
  };
  for (const Gen1Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Geometry counts bus words, so {1024, 32, 2} is the same 2048 + 64 bytes as {2048, 64, 1}.
    const std::size_t main_bytes = c.geometry.main_words * c.geometry.word_size;
    const std::size_t spare_bytes = c.geometry.spare_words * c.geometry.word_size;
    const Bytes main = Random(main_bytes, 7);
    // Random old content, rather than a constant fill, makes a stray write anywhere in the spare
    // show up in the final comparison.
    const Bytes before = Random(spare_bytes, 9);
    Bytes spare = before;
    ASSERT_TRUE(mtk::SpareLayoutFits(c.cls, c.geometry));
    mtk::SetSpareAreaValues(c.cls, c.geometry, main.data(), spare.data(), c.pattern, 0x12345678);
    Bytes want = before;
    for (std::size_t i = 0; i < c.ecc_at.size(); ++i) {
      // Codes are judged by whether they correct flipped bits, not by a stored value. Only then
      // are their four bytes taken over into the expected spare.
      EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Sector(main, static_cast<int>(i)), &spare[c.ecc_at[i]]))
          << "sector " << i;
      std::copy(spare.begin() + c.ecc_at[i], spare.begin() + c.ecc_at[i] + 4, want.begin() + c.ecc_at[i]);
    }
    // The value 0x12345678 is stored low byte first. Rows with -1 skip this, so a value written
    // there by mistake fails the comparison.
    if (c.value_at >= 0) {
      const Bytes v = {0x78, 0x56, 0x34, 0x12};
      std::copy(v.begin(), v.end(), want.begin() + c.value_at);
    }
    if (c.sum_at >= 0) {
      // The sum covers the image's bytes and the codes just written, not the last word.
      const std::uint16_t sum = mtkref::WordSum(want.data(), c.sum_words);
      // The x16 rows place the sum at byte 30, inside the 62 bytes it covers. It therefore has to
      // be computed over the old bytes there, before these two stores replace them.
      want[c.sum_at] = static_cast<std::uint8_t>(sum);
      want[c.sum_at + 1] = static_cast<std::uint8_t>(sum >> 8);
    }
    EXPECT_EQ(spare, want);
  }
}

TEST(MtkSpareLayout, Generation1KnownAnswer) {
  // "abc" in every sector: GetECCVal 0B 00 0B 00 at 44, 48, 52, 56; words 0..21 are FF FF.
  Bytes main(2048, 0);
  for (int i = 0; i < 4; ++i) {
    main[512 * i] = 'a';
    main[512 * i + 1] = 'b';
    main[512 * i + 2] = 'c';
  }
  // The 0xFF fill makes each word the layout leaves alone count as 0xFFFF in the sum.
  Bytes spare(64, 0xFF);
  mtk::SetSpareAreaValues(mtk::kSpareMtk, {2048, 64, 1}, main.data(), spare.data(), false, 0);
  Bytes want(64, 0xFF);
  for (int i = 0; i < 4; ++i) {
    want[44 + 4 * i] = 0x0B;
    want[45 + 4 * i] = 0x00;
    want[46 + 4 * i] = 0x0B;
    want[47 + 4 * i] = 0x00;
  }
  // 23 words FFFF (0..21, 30) and 8 words 000B: 0x170041.
  want[62] = 0x41;
  // The sum keeps its low 16 bits: 23 * 0xFFFF + 8 * 0x000B = 0x170041, which leaves 0x0041.
  want[63] = 0x00;
  EXPECT_EQ(spare, want);
}

TEST(MtkSpareLayout, Generation2Places) {
  struct Case {
    const char* name;
    mtk::SpareClass cls;
    mtk::PageGeometry geometry;
    bool pattern;
    // Number of 16-byte spare chunks that get codes, each belonging to one 512-byte sector.
    int chunks;
  };
  const std::vector<Case> cases = {
      {"2048+64 normal", mtk::kSpareMtk, {2048, 64, 1}, false, 4},
      {"2048+64 pattern, MTK", mtk::kSpareMtk, {2048, 64, 1}, true, 2},
      {"2048+64 pattern, WCT", mtk::kSpareWct, {2048, 64, 1}, true, 4},
      {"512+16 normal", mtk::kSpareMtk, {512, 16, 1}, false, 1},
      {"512+16 pattern", mtk::kSpareMtk, {512, 16, 1}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Word counts serve as byte counts here, which holds because each row has a word size of 1. An
    // x16 row would need the multiplication used in the first test.
    const Bytes main = Random(c.geometry.main_words, 3);
    const Bytes before = Random(c.geometry.spare_words, 4);
    Bytes spare = before;
    mtk::SetSpareAreaValues_Ver2(c.cls, c.geometry, main.data(), spare.data(), c.pattern);
    Bytes want = before;
    for (int i = 0; i < c.chunks; ++i) {
      const std::size_t at = 16 * i;
      const Bytes sector = Sector(main, i);
      // Each 256-byte half has its own three-byte code, at bytes 8 and 11 of the chunk.
      EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen2Half(), Bytes(sector.begin(), sector.begin() + 256),
                                             &spare[at + 8]));
      EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen2Half(), Bytes(sector.begin() + 256, sector.end()),
                                             &spare[at + 11]));
      // A pattern page adds a two-byte code at 14, so 8 bytes change instead of 6. On a normal
      // page bytes 14 and 15 stay in the expected spare as they were.
      const std::size_t written = c.pattern ? 8 : 6;
      if (c.pattern) {
        Bytes chunk8(spare.begin() + at, spare.begin() + at + 8);
        EXPECT_EQ(chunk8, Bytes(before.begin() + at, before.begin() + at + 8));
        // The code at 14 covers the chunk's first 8 bytes, zero-padded to 16 for the check. Those
        // bytes must be unchanged, or the code would protect something other than the image's
        // data.
        chunk8.resize(16, 0);
        EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen2Chunk8(), chunk8, &spare[at + 14]));
      }
      std::copy(spare.begin() + at + 8, spare.begin() + at + 8 + written, want.begin() + at + 8);
    }
    // For the MTK pattern row this also proves that chunks 2 and 3, bytes 32 to 63, were not
    // touched.
    EXPECT_EQ(spare, want);
  }
}

// Each rejected geometry differs from an accepted one in a single dimension, so main size and
// spare size are both shown to matter on their own.
TEST(MtkSpareLayout, Fits) {
  EXPECT_TRUE(mtk::SpareLayoutFits(mtk::kSpareMtk, {2048, 64, 1}));
  EXPECT_FALSE(mtk::SpareLayoutFits(mtk::kSpareMtk, {2048, 32, 1}));
  EXPECT_TRUE(mtk::SpareLayoutFits(mtk::kSpareMtk, {512, 16, 1}));
  EXPECT_FALSE(mtk::SpareLayoutFits(mtk::kSpareMtk, {256, 16, 1}));
  EXPECT_FALSE(mtk::SpareLayoutFits(mtk::kSpareMtk, {512, 8, 1}));
}

}  // namespace
