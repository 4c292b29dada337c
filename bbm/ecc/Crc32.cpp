// The CRC-32 table of 0x04C11DB7 and the word-wise block-head check.
#include "bbm/ecc/Crc32.h"

namespace {

constexpr std::array<std::uint32_t, 256> MsbTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    std::uint32_t r = v << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
    t[v] = r;
  }
  return t;
}

static_assert(MsbTable()[1] == 0x04C11DB7u && MsbTable()[2] == 0x09823B6Eu);

inline std::uint32_t WordLe(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

const std::array<std::uint32_t, 256> kCrc32MsbTable = MsbTable();

std::uint32_t Crc32Word(const unsigned char* data, std::uint32_t length) {
  if (length == 0 || length % 4 != 0) return 0xFFFFFFFFu;
  // The table is used with a least-significant-first update: four byte steps per word; the
  // last word goes in without the steps that follow the others.
  std::uint32_t c = ~WordLe(data);
  for (std::uint32_t at = 4; at < length; at += 4) {
    for (int k = 0; k < 4; ++k) c = kCrc32MsbTable[c & 0xFF] ^ (c >> 8);
    c ^= WordLe(data + at);
  }
  return ~c;
}
