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

#include <cstdint>

// The parities of one block, before any layout: bit k of lp_even is LP(2k), of lp_odd LP(2k+1)
// (k = 0 .. address bits - 1), bit m of cp is CPm (m = 0..5). The parity of all bits of the
// block is bit 0 of lp_even ^ lp_odd. The target layouts below, and the schemes' own layouts of
// the same code, are arrangements of these bits.
struct HammingParities {
  std::uint32_t lp_odd;
  std::uint32_t lp_even;
  unsigned cp;
};

// The parities of the 8 << words_log2 bytes at data (words_log2 1 to 9: 16 to 4,096 bytes;
// 6 for 512 bytes).
HammingParities HammingBlockParities(const unsigned char* data, int words_log2);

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
