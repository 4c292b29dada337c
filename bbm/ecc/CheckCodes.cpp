// Table-driven CRCs (tables built at compile time from the polynomials) and the word checksum.
#include "bbm/ecc/CheckCodes.h"

#include <array>

namespace {

template <typename T, T kPoly>
constexpr std::array<T, 256> ReflectedTable() {
  std::array<T, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    T r = static_cast<T>(v);
    for (int k = 0; k < 8; ++k) r = static_cast<T>((r & 1) ? (r >> 1) ^ kPoly : r >> 1);
    t[v] = r;
  }
  return t;
}

template <typename T, T kPoly, int kBits>
constexpr std::array<T, 256> MsbFirstTable() {
  std::array<T, 256> t{};
  constexpr T top = static_cast<T>(T{1} << (kBits - 1));
  for (unsigned v = 0; v < 256; ++v) {
    T r = static_cast<T>(v << (kBits - 8));
    for (int k = 0; k < 8; ++k) r = static_cast<T>((r & top) ? static_cast<T>(r << 1) ^ kPoly : r << 1);
    t[v] = r;
  }
  return t;
}

// Tables for eight bytes a step: entry [k][v] is the register change of byte v followed by k
// zero bytes, so that eight independent lookups replace eight dependent ones.
constexpr auto kCrc16Slices = [] {
  std::array<std::array<std::uint16_t, 256>, 8> t{};
  t[0] = ReflectedTable<std::uint16_t, 0x8408u>();
  for (int k = 1; k < 8; ++k) {
    for (unsigned v = 0; v < 256; ++v) {
      t[k][v] = static_cast<std::uint16_t>((t[k - 1][v] >> 8) ^ t[0][t[k - 1][v] & 0xFF]);
    }
  }
  return t;
}();

constexpr auto kCrc32Slices = [] {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  t[0] = ReflectedTable<std::uint32_t, 0xEDB88320u>();
  for (int k = 1; k < 8; ++k) {
    for (unsigned v = 0; v < 256; ++v) t[k][v] = (t[k - 1][v] >> 8) ^ t[0][t[k - 1][v] & 0xFF];
  }
  return t;
}();

}  // namespace

// Built at compile time (constant-initialised, so ready before any start-up code runs).
constexpr std::array<std::uint32_t, 256> kCrc32PolyEdb88320Table = ReflectedTable<std::uint32_t, 0xEDB88320u>();
constexpr std::array<std::uint16_t, 256> kCrc16Poly8408Table = ReflectedTable<std::uint16_t, 0x8408u>();
constexpr std::array<std::uint16_t, 256> kCrc16Poly8005Table = MsbFirstTable<std::uint16_t, 0x8005u, 16>();

// Spot checks against the published tables.
static_assert(kCrc16Poly8005Table[1] == 0x8005 && kCrc16Poly8005Table[255] == 0x0202);
static_assert(kCrc32PolyEdb88320Table[1] == 0x77073096u && kCrc32PolyEdb88320Table[255] == 0x2D02EF8Du);
static_assert(kCrc16Poly8408Table[1] == 0x1189 && kCrc16Poly8408Table[255] == 0x0F78);
static_assert(kCrc16Slices[0][255] == kCrc16Poly8408Table[255]);

std::uint32_t Crc32PolyEdb88320Update(std::uint32_t crc, const unsigned char* data, std::size_t bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {  // eight bytes a step, as the byte step would give
    const unsigned char* p = data + i;
    const std::uint32_t lo = crc ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                    static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    crc = kCrc32Slices[7][lo & 0xFF] ^ kCrc32Slices[6][(lo >> 8) & 0xFF] ^ kCrc32Slices[5][(lo >> 16) & 0xFF] ^
          kCrc32Slices[4][lo >> 24] ^ kCrc32Slices[3][p[4]] ^ kCrc32Slices[2][p[5]] ^ kCrc32Slices[1][p[6]] ^
          kCrc32Slices[0][p[7]];
  }
  for (; i < bytes; ++i) crc = kCrc32PolyEdb88320Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::uint32_t Crc32PolyEdb88320(const unsigned char* data, std::size_t bytes) {
  return ~Crc32PolyEdb88320Update(0xFFFFFFFFu, data, bytes);
}

std::uint16_t Crc16Poly8408Reflected(const unsigned char* data, std::size_t bytes, std::uint16_t init) {
  return Crc16Poly8408ReflectedGroups(data, bytes, init, false);
}

namespace {

// Byte k of an 8-byte step in sequence order.
template <bool kReversed>
constexpr int SequenceByte(int k) {
  return kReversed ? (k & 4) + 3 - (k & 3) : k;
}

template <bool kReversed>
std::uint16_t Crc16Groups(const unsigned char* data, std::size_t bytes, std::uint16_t crc) {
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    const unsigned char* p = data + i;
    crc = static_cast<std::uint16_t>(
        kCrc16Slices[7][(crc ^ p[SequenceByte<kReversed>(0)]) & 0xFF] ^
        kCrc16Slices[6][((crc >> 8) ^ p[SequenceByte<kReversed>(1)]) & 0xFF] ^
        kCrc16Slices[5][p[SequenceByte<kReversed>(2)]] ^ kCrc16Slices[4][p[SequenceByte<kReversed>(3)]] ^
        kCrc16Slices[3][p[SequenceByte<kReversed>(4)]] ^ kCrc16Slices[2][p[SequenceByte<kReversed>(5)]] ^
        kCrc16Slices[1][p[SequenceByte<kReversed>(6)]] ^ kCrc16Slices[0][p[SequenceByte<kReversed>(7)]]);
  }
  // The rest a byte at a time; groups of four, then a short last group, each reversed within
  // its own bytes when asked.
  while (i < bytes) {
    const std::size_t n = bytes - i < 4 ? bytes - i : 4;
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned v = data[i + (kReversed ? n - 1 - k : k)];
      crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Poly8408Table[(crc ^ v) & 0xFF]);
    }
    i += n;
  }
  return crc;
}

}  // namespace

std::uint16_t Crc16Poly8408ReflectedGroups(const unsigned char* data, std::size_t bytes, std::uint16_t init,
                                           bool reversed_groups) {
  return reversed_groups ? Crc16Groups<true>(data, bytes, init) : Crc16Groups<false>(data, bytes, init);
}

std::uint32_t Sum32LittleEndianWords(const unsigned char* data, std::size_t words) {
  std::uint32_t sum = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const unsigned char* p = data + 4 * w;
    sum += static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  return sum;
}

std::uint16_t Crc16Poly8005Msb(const unsigned char* data, std::size_t bytes, std::uint16_t init) {
  std::uint16_t crc = init;
  for (std::size_t i = 0; i < bytes; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16Poly8005Table[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}
