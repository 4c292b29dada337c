// The spare areas of the pages the MTK schemes build themselves (tables, headers, pattern
// pages): the per-sector Hamming ECC, the pattern value and the spare word sum that the
// target's MTK boot code and translation layer check. Pages passed through from the image keep
// the image's own spare bytes.
//
// Two generations; the classes of the family differ only in the small record SpareClass.
//
// Generation 1 on a large page (2,048 main units), spare bytes:
//   normal page   44 + 4i .. 47 + 4i  GetECCVal of sector i (i = 0..3)
//                 m_spare_sz - 2, - 1 sum of the spare's 16-bit LE words 0 .. n - 2 (n = spare bytes / 2)
//   pattern page  8 + 16i .. 11 + 16i GetECCVal of sector i (pattern_sectors sectors)
//                 4 .. 7              the pattern value, LE (when the class writes it)
// On a smaller page one sector: ECC at 8..11 and the sum (normal), ECC at 0..3 and the value at
// 12..15 (pattern).
// Generation 2: sector i uses the 16-byte chunk at spare byte 16i (large page) or 0; chunk bytes
// 8..10 and 11..13 the make_ecc_256_ECC2 codes of the sector's two halves, and on a pattern page
// bytes 14..15 make_ecc_8_ECC2 of chunk bytes 0..7. Nothing else is written.
#pragma once

#include <cstdint>

namespace mtk {

// What differs between the classes of the family.
struct SpareClass {
  bool large_page_in_bytes;      // large-page test on main bytes (else on main bus words)
  std::uint32_t pattern_sectors; // sectors covered on a large pattern page
  bool pattern_value;            // the pattern page carries its value
};

// The classes' records.
inline constexpr SpareClass kSpareMtk{false, 2, true};           // BBMgr_MTK, BBMgr_MTK_FDM45
inline constexpr SpareClass kSpareWct{true, 4, true};            // BBMgr_MTK_WCT(_V306)
inline constexpr SpareClass kSpareWctFmd5{true, 4, false};       // the same with "FMD Version" 0x500

// A page's geometry as the schemes hold it.
struct PageGeometry {
  std::uint32_t main_words;   // m_page_size
  std::uint32_t spare_words;  // m_spare_sz
  std::uint32_t word_size;    // m_dev_word_size, bytes per bus word
};

inline constexpr std::uint32_t kSectorBytes = 512;
inline constexpr std::uint32_t kLargePageUnits = 2048;

bool IsLargePage(const SpareClass& c, const PageGeometry& g);

// Whether the main and spare areas hold every byte the routines and the MTK pages write: a
// large page needs 64 spare bytes, a smaller one 512 main and 16 spare bytes.
bool SpareLayoutFits(const SpareClass& c, const PageGeometry& g);

// Generation 1 (SetSpareAreaValues): main is the page's main area, spare its spare area.
void SetSpareAreaValues(const SpareClass& c, const PageGeometry& g, const unsigned char* main, unsigned char* spare,
                        bool pattern, std::uint32_t value);

// Generation 2 (SetSpareAreaValues_Ver2).
void SetSpareAreaValues_Ver2(const SpareClass& c, const PageGeometry& g, const unsigned char* main,
                             unsigned char* spare, bool pattern);

}  // namespace mtk
