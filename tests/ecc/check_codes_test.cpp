// CRCs and the word checksum: the layouts' known answers, and each table-driven CRC against a
// bit-serial register on random data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/CheckCodes.h"
#include "bbm/ecc/HammingLayouts.h"
#include "ecc/ecc_decoders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// strlen leaves out the terminating zero, so "123456789" gives nine bytes.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Bit-serial reflected registers, one data bit a step.
std::uint32_t SerialCrc32(std::uint32_t crc, const Bytes& d) {
  for (std::uint8_t v : d) {
    // The byte enters at the low end, where a reflected register keeps its highest power, and
    // eight right shifts use it up. From register 0, byte 0x80 takes seven shifts to reach bit 0,
    // and the eighth XORs in the constant, leaving 0xEDB88320: entry 128 of the table.
    crc ^= v;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  // The raw register goes back without a final inversion, so callers apply it where the CRC has
  // one.
  return crc;
}

std::uint16_t SerialCrc16(std::uint16_t crc, const Bytes& d) {
  for (std::uint8_t v : d) {
    crc ^= v;
    for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1);
  }
  return crc;
}

// The erase-counter header of the UBI templates in its big-endian form, sequence number 0.
Bytes UbiEcHeader() {
  // A UBI erase-counter header's CRC covers its first 60 bytes; the CRC field that follows is left
  // out.
  Bytes h(60, 0);
  const std::uint8_t head[] = {0x55, 0x42, 0x49, 0x23, 0x01, 0, 0, 0};
  std::memcpy(h.data(), head, sizeof head);
  h[18] = 0x08;  // VID header offset 2,048
  h[22] = 0x10;  // data offset 4,096
  return h;
}

TEST(CheckCodes, KnownAnswers) {
  struct Case {
    const char* name;
    std::uint32_t got;
    std::uint32_t expected;
  };
  const Bytes digits = Text("123456789"), abc = Text("abc"), ubi = UbiEcHeader();
  // The Update form returns the register as it stands: 0xCADBBE3D for "abc" is the complement of
  // the finished CRC 0x352441C2. The CRC-16 has no final inversion, so the result over four bytes
  // can seed the next five and still give 0x6F91.
  const Case cases[] = {
      {"CRC-32 123456789", Crc32PolyEdb88320(digits.data(), digits.size()), 0xCBF43926u},
      {"CRC-32 abc", Crc32PolyEdb88320(abc.data(), abc.size()), 0x352441C2u},
      {"CRC-32 empty", Crc32PolyEdb88320(nullptr, 0), 0u},
      {"crc32 abc", Crc32PolyEdb88320Update(0xFFFFFFFFu, abc.data(), abc.size()), 0xCADBBE3Du},
      {"crc32 UBI header, sequence 0", Crc32PolyEdb88320Update(0xFFFFFFFFu, ubi.data(), ubi.size()), 0xDCCE7B55u},
      {"CRC-16/MCRF4XX 123456789", Crc16Poly8408Reflected(digits.data(), digits.size()), 0x6F91u},
      {"CRC-16 continued", Crc16Poly8408Reflected(digits.data() + 4, 5, Crc16Poly8408Reflected(digits.data(), 4)),
       0x6F91u},
      {"CRC-32 table entry 128", kCrc32PolyEdb88320Table[128], 0xEDB88320u},
      {"CRC-16 table entry 128", kCrc16Poly8408Table[128], 0x8408u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name << std::hex << " got " << c.got;
}

TEST(CheckCodes, TablesMatchBitSerialRegistersOnRandomData) {
  // A fixed seed repeats the same data on every run, so a reported trial number can be reproduced.
  std::mt19937 rng(21);
  for (int trial = 0; trial < 200; ++trial) {
    // Lengths step by 7 from 0 and wrap after 1,099, so they include the empty buffer and every
    // remainder modulo 4, which the group reversal below needs.
    const Bytes d = ecc_test::RandomBytes(static_cast<std::size_t>(trial * 7 % 1100), rng);
    const std::uint32_t start32 = static_cast<std::uint32_t>(rng());
    ASSERT_EQ(Crc32PolyEdb88320Update(start32, d.data(), d.size()), SerialCrc32(start32, d)) << "trial " << trial;
    ASSERT_EQ(Crc32PolyEdb88320(d.data(), d.size()), ~SerialCrc32(0xFFFFFFFFu, d)) << "trial " << trial;
    const std::uint16_t start16 = static_cast<std::uint16_t>(rng());
    ASSERT_EQ(Crc16Poly8408Reflected(d.data(), d.size(), start16), SerialCrc16(start16, d)) << "trial " << trial;
    // Group-reversed order, a short last group reversed within itself.
    Bytes rev(d.size());
    // Six bytes 0 1 2 3 4 5 become 3 2 1 0 5 4: the last group has n = 2 and swaps within itself.
    for (std::size_t g = 0; g < d.size(); g += 4) {
      const std::size_t n = std::min<std::size_t>(4, d.size() - g);
      for (std::size_t k = 0; k < n; ++k) rev[g + k] = d[g + n - 1 - k];
    }
    ASSERT_EQ(Crc16Poly8408ReflectedGroups(d.data(), d.size(), start16, true), SerialCrc16(start16, rev))
        << "trial " << trial << " length " << d.size();
  }
}

TEST(CheckCodes, LexmarkCrcIsTheLowByteOverTheGroupReversedSector) {
  std::mt19937 rng(22);
  for (int trial = 0; trial < 100; ++trial) {
    const Bytes d = ecc_test::RandomBytes(512, rng);
    Bytes s(512);
    // Index 5 reads 4 + 3 - 1 = 6. As 512 is a multiple of 4, no short group arises.
    for (std::size_t i = 0; i < 512; ++i) s[i] = d[(i & ~std::size_t{3}) + 3 - (i & 3)];
    unsigned int ecc = 0;
    // The 0xA5 marks the byte after the CRC; finding it intact shows that just one byte was
    // written.
    std::uint8_t crc[2] = {0, 0xA5};
    GenerateECCandCRC_512(d.data(), &ecc, crc);
    ASSERT_EQ(crc[0], SerialCrc16(0xFFFF, s) & 0xFF) << "trial " << trial;
    ASSERT_EQ(crc[1], 0xA5);
  }
}

TEST(CheckCodes, HiFfsChecksumOfTheMapSector) {
  // Sum of the 127 little-endian words at bytes 0 to 507.
  Bytes sector(512, 0);
  sector[0] = 0x01;         // word 0 = 1
  sector[4] = 0x01;         // word 1 = 1 (the sequence number of a sequence-1 page)
  sector[7] = 0x80;         // word 1 += 0x80000000
  sector[504] = 0xFF;       // word 126 = 0xFFFFFFFF
  sector[505] = 0xFF;
  sector[506] = 0xFF;
  sector[507] = 0xFF;
  sector[508] = 0x77;       // the checksum field itself takes no part
  // 1 + 0x80000001 + 0xFFFFFFFF = 0x180000001, and the carry out of 32 bits is dropped.
  EXPECT_EQ(Sum32LittleEndianWords(sector.data(), 127), 0x80000001u);
  Bytes sequence0 = sector;
  sequence0[4] = 0x00;
  EXPECT_EQ(Sum32LittleEndianWords(sequence0.data(), 127), Sum32LittleEndianWords(sector.data(), 127) - 1);

  std::mt19937 rng(23);
  for (int trial = 0; trial < 50; ++trial) {
    const Bytes d = ecc_test::RandomBytes(512, rng);
    // 127 words stay below 2^39, so the 64-bit sum cannot overflow, and cutting it to 32 bits once
    // at the end equals wrapping at each addition.
    std::uint64_t sum = 0;
    for (int w = 0; w < 127; ++w) {
      sum += static_cast<std::uint64_t>(d[4 * w]) + (static_cast<std::uint64_t>(d[4 * w + 1]) << 8) +
             (static_cast<std::uint64_t>(d[4 * w + 2]) << 16) + (static_cast<std::uint64_t>(d[4 * w + 3]) << 24);
    }
    ASSERT_EQ(Sum32LittleEndianWords(d.data(), 127), static_cast<std::uint32_t>(sum));
  }
}

}  // namespace
