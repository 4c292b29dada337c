// The MTK family's spare layouts over the ECC routines of the Hamming library.
#include "bbm/filesystem/MtkSpareLayout.h"

#include "bbm/ecc/HammingLayouts.h"

namespace mtk {

bool IsLargePage(const SpareClass& c, const PageGeometry& g) {
  const std::uint64_t units = c.large_page_in_bytes ? std::uint64_t{g.main_words} * g.word_size : g.main_words;
  return units == kLargePageUnits;
}

bool SpareLayoutFits(const SpareClass& c, const PageGeometry& g) {
  const std::uint64_t main = std::uint64_t{g.main_words} * g.word_size;
  const std::uint64_t spare = std::uint64_t{g.spare_words} * g.word_size;
  if (main < kSectorBytes || g.spare_words < 2) return false;
  if (IsLargePage(c, g)) return main >= 4 * kSectorBytes && spare >= 64;
  return spare >= 16;
}

namespace {

std::uint32_t SectorsCovered(const SpareClass& c, const PageGeometry& g, bool pattern) {
  if (!IsLargePage(c, g)) return 1;
  return pattern ? c.pattern_sectors : 4;
}

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void SetSpareAreaValues(const SpareClass& c, const PageGeometry& g, const unsigned char* main, unsigned char* spare,
                        bool pattern, std::uint32_t value) {
  const bool large = IsLargePage(c, g);
  const std::uint32_t sectors = SectorsCovered(c, g, pattern);
  for (std::uint32_t i = 0; i < sectors; ++i) {
    const std::uint32_t at = pattern ? (large ? 8 + 16 * i : 0) : (large ? 44 + 4 * i : 8);
    EccMtkGen1Sector(main + kSectorBytes * i, spare + at);
  }
  if (pattern) {
    if (c.pattern_value) Put32(spare + (large ? 4 : 12), value);
    return;
  }
  // The word sum covers the ECC just written and every spare word but the last.
  const std::uint32_t words = g.spare_words * g.word_size / 2;
  std::uint32_t sum = 0;
  for (std::uint32_t w = 0; w + 1 < words; ++w) sum += spare[2 * w] | static_cast<std::uint32_t>(spare[2 * w + 1]) << 8;
  spare[g.spare_words - 2] = static_cast<unsigned char>(sum);
  spare[g.spare_words - 1] = static_cast<unsigned char>(sum >> 8);
}

void SetSpareAreaValues_Ver2(const SpareClass& c, const PageGeometry& g, const unsigned char* main,
                             unsigned char* spare, bool pattern) {
  const bool large = IsLargePage(c, g);
  const std::uint32_t sectors = SectorsCovered(c, g, pattern);
  for (std::uint32_t i = 0; i < sectors; ++i) {
    unsigned char* chunk = spare + (large ? 16 * i : 0);
    const unsigned char* sector = main + kSectorBytes * i;
    EccMtkGen2Half(sector, chunk + 8);
    EccMtkGen2Half(sector + 256, chunk + 11);
    if (pattern) EccMtkGen2Chunk8(chunk, chunk + 14);
  }
}

}  // namespace mtk
