// CRC-32 over the polynomial 0x04C11DB7 as the targets' firmware computes it: one lookup table
// shifted most significant bit first, and the word-wise check of the ZIMG block heads.
//
// The routines work on buffers only and allocate nothing.
#pragma once

#include <array>
#include <cstdint>

// Entry v is v * x^32 reduced modulo 0x04C11DB7, computed by shifting left (entry 1 =
// 0x04C11DB7, entry 2 = 0x09823B6E): the table of the most-significant-bit-first CRC-32.
// Built at compile time; read-only.
extern const std::array<std::uint32_t, 256> kCrc32MsbTable;

// The block-head check word over `length` bytes of 32-bit words, each read least significant
// byte first (W0, W1, ...): c = ~W0; for each further word c = T(T(T(T(c)))) ^ Wi with
// T(c) = table[c & 0xFF] ^ (c >> 8); the result is ~c. One word gives itself back; a length
// that is not a multiple of 4 (or 0) gives 0xFFFFFFFF.
std::uint32_t Crc32Word(const unsigned char* data, std::uint32_t length);
