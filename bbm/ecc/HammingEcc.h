// The shared single-error-correcting Hamming codes that many target layouts keep in the spare
// area: the SmartMedia-style 3-byte code over 512 bytes in three bit layouts, and the two-stream
// 256-byte form of 16-bit buses (the YAFFS layout).
//
// Parities over a block of N bytes (byte index a, bits a8..a0 for N = 512; bit index b, b2..b0):
//   LP(2k)   = XOR of all bits of the bytes whose a_k is 0, LP(2k+1) those whose a_k is 1;
//   CP(2m)   = XOR of the bits whose b_m is 0 over all bytes, CP(2m+1) those whose b_m is 1.
// One flipped data bit flips exactly one parity of each pair, which names its byte and bit.
//
// The routines work on buffers only and allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// The word-at-a-time parity core that every Hamming layout of the module is built on.
//
// Bit b of byte a of a block has the bit address 8a + b (address bits 0..2 the bit number,
// 3.. the byte index). A Hamming code stores, for some address bits k, the parity of the set
// bits whose address has bit k set and that of those whose address has bit k clear; a layout
// only chooses which of these it keeps, where, and whether complemented.
//
// The block is read as 64-bit little-endian words (word w = bytes 8w..8w+7, byte 8w+j in bits
// 8j..8j+7; a short last word is padded with zero bytes, which change no parity). The core
// keeps the XOR of all words and, per word-index bit j, the XOR of the words whose index has
// bit j set; any parity of any subset of bit positions follows from these sums by masking.
//
// In the usual names: CP(2m+1) / CP(2m) are the set / clear parities of address bit m, and
// LP(2k+1) / LP(2k) those of address bit 3 + k. HammingParities is the entry for a code over
// every bit of a block; HammingEvenOddParities for the two bit streams of 16-bit-word codes;
// HammingWordSumsGet with HammingAddressParityGet for any other selection of bit positions.
// Blocks of 8, 256 and 512 bytes take unrolled paths.

// Word sums of one block.
struct HammingWordSums {
  std::uint64_t total;    // XOR of all words
  std::uint64_t odd[26];  // odd[j]: XOR of the words whose index has bit j set
  int index_bits;         // odd[j] is 0 for j >= index_bits
};

// The word sums of `bytes` bytes at data; data is only read. Addresses are taken modulo 2^32
// (word-index bits from 26 on are not kept), which no block of this module comes near.
void HammingWordSumsGet(const unsigned char* data, std::size_t bytes, HammingWordSums& sums);

// Parities by address bit: bit k of `set` is the parity of the selected bits whose address has
// bit k set, bit k of `clear` that of those whose address has bit k clear (k = 0..31; an address
// bit beyond the block has set 0 and clear the parity of all selected bits).
struct HammingAddressParity {
  std::uint32_t set;
  std::uint32_t clear;
};

// Parities of the bits that lane_mask selects in every word (bit 8j + b of the mask selects bit
// b of the word's byte j; all ones takes every bit, 0x5555... the even bits of every byte).
HammingAddressParity HammingAddressParityGet(const HammingWordSums& sums,
                                             std::uint64_t lane_mask = ~std::uint64_t{0});

// HammingWordSumsGet followed by HammingAddressParityGet over every bit.
HammingAddressParity HammingParities(const unsigned char* data, std::size_t bytes);

// One pass for two bit streams: out[0] = the parities of the even bits of every byte (lane
// mask 0x5555...), out[1] those of the odd bits (0xAAAA...), as HammingAddressParityGet gives.
void HammingEvenOddParities(const unsigned char* data, std::size_t bytes, HammingAddressParity out[2]);

// ---------------------------------------------------------------------------------------------
// The 3-byte codes.

// Result of EccGen3 and make_ecc_512; the caller reads it right after the call.
// Module-wide, outlives a job: every call overwrites all three bytes.
extern unsigned char ecc_gen[3];

// 512 bytes into ecc_gen: byte 0 = LP7..LP0 (bit 7 to bit 0), byte 1 = LP15..LP8,
// byte 2 = CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16. With invert every byte is stored complemented.
void EccGen3(const unsigned char* data, bool invert);

// 256 bytes into out[0..2], not complemented: byte 0 = LP7..LP0 (bit 7 to bit 0), byte 1 =
// LP15..LP8, byte 2 = CP5 CP4 CP3 CP2 CP1 CP0 0 0. The SmartMedia 256-byte code is this code
// complemented and stored in the layout its user names.
void EccGen256(const unsigned char* data, unsigned char* out);

// The EccGen3 layout, not complemented, over a block of 128, 256 or 512 bytes into out[0..2];
// the parities of address bits that a smaller block lacks are 0 (LP14 and up for 128 bytes,
// LP16 and LP17 for 256). Any other size: false, and out is left alone.
bool EccGenSized(const unsigned char* data, std::uint32_t size, unsigned char* out);

// The EccGen3 code of 512 bytes, always complemented, into ecc[0..2]; ecc_gen is left alone.
void EccGen_S(const unsigned char* data, unsigned char* ecc);

// 512 bytes into ecc_gen, not complemented, as EccGen3 but byte 0 holds from bit 7 down:
// LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1.
void make_ecc_512(const unsigned char* data);

// Splits 256 16-bit words (value = first byte + 256 x second byte) into two 256-byte streams:
// s0[i] gets the odd bits of word i (bit 2k+1 into bit k), s1[i] its even bits (2k into k).
void stream_split(const unsigned short* words, unsigned char* s0, unsigned char* s1);

// 16-byte spare image with the parities of the 256-byte streams s0 and s1, not complemented.
// Bytes 0..7, 14 and 15 are 0xFF; bytes 8..13 hold, in bit pairs (s0 above s1), from bit 7:
//   8: LP8 LP6 LP4 LP2    9: LP0 CP4 CP2 CP0    10: LP3 LP1 CP5 CP3
//  11: CP1 LP14 LP12 LP10 12: 0 0 LP15 LP13     13: LP11 LP9 LP7 LP5
void yaffs_ECCCalculate(const unsigned char* s0, const unsigned char* s1, unsigned char* out);

// stream_split of 256 words followed by yaffs_ECCCalculate of the two streams into out[0..15].
void EccGen_IMI6B(const unsigned short* words, unsigned char* out);

// ---------------------------------------------------------------------------------------------
// The i.MX NAND flash controller's Hamming codes (512-byte sectors with 16 spare bytes). Every
// parity is stored complemented (1 XOR the plain parity); LP/CP as above.

// Bits 0 to 7 of c into out[0..7], their XOR into out[8].
void parity_code(unsigned char c, int* out);

// The 24-bit code of data[0..511]: bits 0-15 LP2..LP17 (bit m = LP(m + 2)), bits 16-21
// CP0..CP5, bit 22 LP0, bit 23 LP1. Stored low byte first in spare bytes 6 to 8.
int make_ecc_512byte(const unsigned char* data);

// The 10-bit code of data[0..2] (the first three spare bytes): bit 0 LP2, bit 1 LP3, bits 2-7
// CP0..CP5, bit 8 LP0, bit 9 LP1. Stored low byte first in spare bytes 9 and 10.
int make_ecc_3byte(const unsigned char* data);
