// CRCs and checksums of the target layouts, table-driven, over a buffer and its size. Each name
// says the code's parameters; the tables are the ones the layouts name (rgulCrc32Table and
// crc32_table are kCrc32PolyEdb88320Table, crctbl is kCrc16Poly8408Table).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Reflected CRC-32, polynomial 0xEDB88320: entry v = the register after shifting v in.
extern const std::array<std::uint32_t, 256> kCrc32PolyEdb88320Table;

// Reflected CRC-16, polynomial 0x8408 (0x1021 reflected).
extern const std::array<std::uint16_t, 256> kCrc16Poly8408Table;

// CRC-16 over the polynomial 0x8005 shifted most significant bit first: entry v = v x^16
// reduced modulo x^16 + x^15 + x^2 + 1 (entry 1 = 0x8005).
extern const std::array<std::uint16_t, 256> kCrc16Poly8005Table;

// The bare reflected CRC-32 register update, crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8) per
// byte, with no inversion before or after (the crc32 of the UBI layouts, started at
// 0xFFFFFFFF by their callers).
std::uint32_t Crc32PolyEdb88320Update(std::uint32_t crc, const unsigned char* data, std::size_t bytes);

// The standard (zlib) CRC-32: started at 0xFFFFFFFF, the result complemented.
std::uint32_t Crc32PolyEdb88320(const unsigned char* data, std::size_t bytes);

// Reflected CRC-16, polynomial 0x8408, started at init, no final XOR (CRC-16/MCRF4XX for
// init 0xFFFF); a call can continue a previous one by passing its result as init.
std::uint16_t Crc16Poly8408Reflected(const unsigned char* data, std::size_t bytes, std::uint16_t init = 0xFFFF);

// The same CRC over the bytes taken with every 4-byte group reversed when reversed_groups is set
// (data[3], data[2], data[1], data[0], data[7], ...; a short last group is reversed within
// its own bytes).
std::uint16_t Crc16Poly8408ReflectedGroups(const unsigned char* data, std::size_t bytes, std::uint16_t init,
                                           bool reversed_groups);

// CRC-16, polynomial 0x8005, data bits most significant first, no reflection, started at init,
// no final XOR; a call can continue a previous one by passing its result as init. Over "abc"
// from 0x4F4E the register ends as 0x6B11.
std::uint16_t Crc16Poly8005Msb(const unsigned char* data, std::size_t bytes, std::uint16_t init);

// The sum, modulo 2^32, of `words` little-endian 32-bit words from data (the HiFFS map-sector
// checksum is this over the 127 words at bytes 0 to 507).
std::uint32_t Sum32LittleEndianWords(const unsigned char* data, std::size_t words);
