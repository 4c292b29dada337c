// The 16-bit Hamming code of 256-byte units that the SG bad-block table pages carry in their
// spare area.
//
// The 2,048 data bits of a unit are numbered by address a = 8 (byte offset) + bit number (bit 0
// the least significant bit of the byte). Code bits 0 to 10: bit k is the XOR of the data bits
// whose address has bit k set; bit 12 the XOR of those whose address bit 0 is clear, bit 13 of
// those whose address bit 1 is clear; bits 11 and 14 are 0; bit 15 is the XOR of code bits 1
// to 10 and 13. One flipped data bit at address a changes code bits 0 to 10 to a's bits.
#pragma once

#include <cstdint>

// One code per whole 256-byte unit of `length` bytes of data into code[0], code[1], ... (a
// trailing part of fewer than 256 bytes gets none). The data are read as 32-bit words, least
// significant byte first.
void NAND_m_Ecc1Calculate(const unsigned char* data, std::uint16_t* code, std::uint32_t length);
