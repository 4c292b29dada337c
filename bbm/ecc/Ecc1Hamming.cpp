// The 16-bit Hamming code of 256-byte units.
#include "bbm/ecc/Ecc1Hamming.h"

#include <bit>

namespace {

constexpr std::uint32_t kUnitBytes = 256;

// Bits of a 32-bit word whose bit position has bit k set (k = 0..4): address bits 0 to 4 of
// the word's bits, the word being data bytes 4w to 4w + 3 least significant byte first.
constexpr std::uint32_t kPositionMask[5] = {0xAAAAAAAAu, 0xCCCCCCCCu, 0xF0F0F0F0u, 0xFF00FF00u, 0xFFFF0000u};

std::uint32_t Parity(std::uint32_t v) { return static_cast<std::uint32_t>(std::popcount(v) & 1); }

std::uint16_t UnitCode(const unsigned char* d) {
  std::uint32_t code = 0;
  std::uint32_t even0 = 0;  // address bit 0 clear
  std::uint32_t even1 = 0;  // address bit 1 clear
  // 64 words; word index w holds address bits 5 to 10.
  for (std::uint32_t w = 0; w < kUnitBytes / 4; ++w) {
    const unsigned char* p = d + 4 * w;
    const std::uint32_t word = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                               std::uint32_t{p[3]} << 24;
    for (int k = 0; k < 5; ++k) code ^= Parity(word & kPositionMask[k]) << k;
    const std::uint32_t all = Parity(word);
    for (int k = 0; k < 6; ++k)
      if ((w >> k) & 1) code ^= all << (5 + k);
    even0 ^= Parity(word & ~kPositionMask[0]);
    even1 ^= Parity(word & ~kPositionMask[1]);
  }
  code |= even0 << 12 | even1 << 13;
  const std::uint32_t top = Parity(code & 0x07FEu) ^ even1;  // code bits 1 to 10 and 13
  code |= top << 15;
  return static_cast<std::uint16_t>(code);
}

}  // namespace

void NAND_m_Ecc1Calculate(const unsigned char* data, std::uint16_t* code, std::uint32_t length) {
  for (std::uint32_t u = 0; u < length / kUnitBytes; ++u) code[u] = UnitCode(data + std::size_t{u} * kUnitBytes);
}
