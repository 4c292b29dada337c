// Hamming codes of the target layouts: FlashFX, BCM5892, MTK, Monahans, ADI HiFFS and
// Voicemate2, and the reserved-area layouts (Motorola, XSR, PIA, ADI XSR, MTK WSP, Lexmark;
// HYUNDAI's code is EccGen_S of HammingEcc.h).
//
// Every code here except the HiFFS spare check keeps line and column parities of one block,
// each a short layout over the parity core of HammingEcc.h. In its terms (bit b of byte a has
// the bit address 8a + b; set/clear = parity of the bits whose address bit k is 1/0):
//   CP(2m+1), CP(2m) = set/clear of address bit m      (m = 0..2, the bit number)
//   LP(2k+1), LP(2k) = set/clear of address bit 3 + k  (k = 0.., the byte index)
// The codes that scheme classes hold as members are free functions named after their layout;
// the member is a one-line call. All routines only read their input, write exactly the
// output bytes stated, keep no state and allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// FlashFX

// The FlashFX Pro code over `length` bytes (the member BBMgrDatalight_v3::DclEccGenerate):
// bits 0-5 = CP0..CP5, bit 6 + 2k = LP(2k), bit 7 + 2k = LP(2k+1) for k = 0..12, every bit
// complemented. For 512 bytes, bits 24-31 carry no information (they are 1, and 1 ^ the parity
// of the block).
std::uint32_t EccFlashFxDcl(const unsigned char* data, unsigned int length);

// The three spare bytes of one 512-byte sector of the FlashFX Pro 4.1 map pages, from the
// code e = EccFlashFxDcl(sector, 512): e >> 14, e >> 6, (e << 2) | 3, each cut to 8 bits.
void EccFlashFx41Sector(const unsigned char* sector, unsigned char* ecc);

// ---------------------------------------------------------------------------------------------
// BCM5892 (FlashFX Pro 3.3 header pages)

// Bit k (k = 0..11) = parity of the data bits whose address has bit k set, bit 12 + k of those
// whose address has bit k clear; bits 24-31 are 0; nothing complemented. Called with 512 bytes
// by its users; any length gives the same formula over the low 12 address bits.
std::uint32_t NANDCalcSwEcc(const unsigned char* data, unsigned long length);

// The stored forms of a NANDCalcSwEcc code: a sector's three bytes are the complements of bits
// 0-7, 8-15 and 16-23; the tag's two bytes the complements of bits 0-7 and 12-19.
void EccBcm5892SectorBytes(std::uint32_t code, unsigned char* out);
void EccBcm5892TagBytes(std::uint32_t code, unsigned char* out);

// ---------------------------------------------------------------------------------------------
// MTK (members GetECCVal, make_ecc_256_ECC2, make_ecc_8_ECC2 and XORTable of the MTK schemes)

// Entry v = 1 when byte value v has an odd number of one bits (the MTK XORTable).
extern const unsigned char kXorParityTable[256];

// GetECCVal: 4 bytes of a 512-byte sector, nothing complemented. Byte 0 from bit 0: CP0, CP2,
// CP4, LP0, LP2, LP4, LP6, LP8; byte 1: LP10, LP12, LP14, LP16, 0 0 0 0; bytes 2 and 3 the same
// with CP1, CP3, CP5 and the odd line parities.
void EccMtkGen1Sector(const unsigned char* sector, unsigned char* ecc);

// make_ecc_256_ECC2: 3 bytes of 256 bytes, every parity complemented (the 0 bits stay 0).
// From bit 0: byte 0 LP2 LP4 .. LP14, 0; byte 1 LP11 LP13 LP15, 0, CP0 CP2 CP4 LP0; byte 2 CP1
// CP3 CP5 LP1 LP3 LP5 LP7 LP9.
void EccMtkGen2Half(const unsigned char* data, unsigned char* ecc);

// make_ecc_8_ECC2: 2 bytes of 8 bytes, the indices 8..15 counting as zero bytes, complemented.
// From bit 0: byte 0 CP0 CP2 CP4 LP0 LP2 LP4 LP6, 0; byte 1 CP1 CP3 CP5 LP1 LP3 LP5 LP7, 0.
void EccMtkGen2Chunk8(const unsigned char* data, unsigned char* ecc);

// ---------------------------------------------------------------------------------------------
// Monahans

// The 6-byte code of a 512-byte sector as two streams of 256 16-bit words. Word i is bytes 2i,
// 2i + 1, first byte low for width 1 and high for width 2; bit b of a word goes to stream
// b mod 2 at address 8i + b / 2. Per stream s, P_s[k] / P_s[11 + k] are the clear / set
// parities of address bit k (k = 0..10); bit 2j + s of the 48-bit little-endian result is
// P_s[j], bits 44-47 are 0. Nothing complemented. Exactly 6 bytes are written. Another width
// raises 39 (argument out of range) and writes nothing.
// Serves ECC_Monahans_6BYTE of the Monahans scheme file and the members of the same name of the
// Marvell-ECC FlashFX and Monahans V2 schemes (and ECC_Monahans_6BYTE_2 of the reserve BBT one).
void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char width);

// The AtmelECC 3-byte code of 256 bytes, complemented. From bit 7 down: code[0] LP15 LP14 ..
// LP8, code[1] LP7 .. LP0, code[2] CP5 CP4 CP3 CP2 CP1 CP0 then two 1 bits.
void Compute256(const unsigned char* data, unsigned char* code);

// Compute256 of each 256-byte half of a 512-byte sector taken with the bytes of every 16-bit
// word exchanged, into ecc[0..2] and ecc[3..5]. The sector itself is not changed.
void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc);

// ---------------------------------------------------------------------------------------------
// ADI HiFFS (members MakeECC and ECC_SpareGen of BBMgr_ADI_HiFFS)

// MakeECC: 3 bytes of a 512-byte sector, every parity complemented, in bit pairs (set parity in
// the upper bit of a pair). Pairs from bit 7 of byte 0 to bit 0 of byte 2, by address bit
// (b = bit number, i = byte index):
//   width 1:     i5 i4 i3 i2 | b0 i8 i7 i6 | i1 i0 b2 b1
//   other width: i6 i5 i4 i3 | b1 b0 i8 i7 | i2 i1 i0 b2
// The same code is the 3-byte GetECC of the ADI XSR scheme (8-bit bus: width 1).
void EccHiFfsAdiSector(const unsigned char* sector, unsigned char* ecc, unsigned width);

// ECC_SpareGen: the 3-byte check of six spare bytes. Byte 2 = number of zero bits of the six
// bytes (mod 256); bytes 0 and 1: with w = bytes 0..3 little-endian, the XOR over the set bits j
// of w of code(j mod 16), resp. of 0x23 (j < 16) or 0x13, complemented.
void EccHiFfsAdiSpare(const unsigned char* spare, unsigned char* out);

// ---------------------------------------------------------------------------------------------
// Reserved-area layouts

// ECC_Hamming_3BYTE of the Motorola table pages: 3 bytes of a 512-byte sector read as 256
// 16-bit words (width 1: first byte low; width 2: first byte high), bit b of word k at address
// 16k + b; even / odd = clear / set parity of an address bit, nothing complemented. Byte 0 =
// even(7..0) from bit 7 down, byte 1 = odd(7..0), byte 2 = odd(11..8) above even(11..8).
// On width 1 the address is 8 x byte + bit, on width 2 8 x (byte XOR 1) + bit; a width other
// than 2 is taken as 1.
void EccMotorolaSector(const unsigned char* sector, unsigned char* ecc, unsigned width);

// ECC_GenM of the Samsung GBBM2 XSR scheme: 3 bytes over 128 32-bit words, bit i of word w at
// address 32w + i; P(k, v) the parity of the bits whose address bit k is v, complemented. From
// bit 7 down: ecc[0] P(7,1) P(7,0) .. P(4,0), ecc[1] P(11,1) .. P(8,0), ecc[2] P(3,1) .. P(0,0).
// The width argument is not used.
void ECC_GenM(unsigned char* ecc, const unsigned int* words, unsigned char width);

// The words ECC_GenM takes for a 512-byte sector: word w = c << 24 | d << 16 | a << 8 | b for
// the sector bytes a, b, c, d at 4w .. 4w + 3 (bit j of byte o thus at 8 x (o XOR 1) + j).
void EccGenMWordsFromSector(const unsigned char* sector, unsigned int* words);

// ECC_GenM of the words of a sector, taken from the sector directly (no word buffer): the same
// three bytes as EccGenMWordsFromSector followed by ECC_GenM.
void EccGenMSector(const unsigned char* sector, unsigned char* ecc);

// GetECC of the GBBM 2.2 PIA scheme: 4 bytes of a 512-byte sector, address 8 x byte + bit,
// complemented parities P(k, v) in bit pairs from bit 7 down: e0 address bits 6..3, e1 10..7,
// e2 2..0 then 11; e3 = 1, 1 - T, 1, 1 - T, 0 0 0 0 with T the parity of the whole sector.
void EccPiaSector(const unsigned char* sector, unsigned char* ecc);

// UpdateECCLargeBlk of the MTK WSP tables: for each 256-byte chunk j = 0..7 of a 2,048-byte
// page, P (set parities of address bits 0..10 of 8 x byte + bit) and P' (clear parities), each
// 16-bit little-endian, at spare offsets 8 + 16 (j / 2) + 4 (j mod 2) and 2 further. Nothing
// complemented; no other spare byte is written.
void EccMtkWspPage(const unsigned char* page, unsigned char* spare);

// calculate_ecc1 (set = true) and calculate_ecc2 (set = false): the parity of the bits of
// data[0..255] whose position 8 x byte + bit has (set) or lacks (clear) the bit `mask`, a power
// of two from 1 to 1,024. Another mask raises 39 and gives 0.
unsigned EccMtkWspParity(const unsigned char* data, unsigned mask, bool set);

// GenerateECCandCRC_512 of the Lexmark table page: over the 512 bytes taken with every 4-byte
// group reversed, *crc = the low byte of the CRC-16 (Crc16Poly8408Reflected from 0xFFFF), and
// *ecc = (E x 8 + cp4 x 4 + cp2 x 2 + cp0) x 65,536 + (O x 8 + cp5 x 4 + cp3 x 2 + cp1), E / O
// the nine even / odd line parities.
void GenerateECCandCRC_512(const unsigned char* data, unsigned int* ecc, unsigned char* crc);

// ---------------------------------------------------------------------------------------------
// MPF MECC (the member ComputeECC_V1 of the MECC table scheme)

// 4 bytes of a 512-byte sector, address 8 x byte + bit: E = the clear parities of address bits
// 0..11 (bit j = address bit j), O = the set parities; ecc[0] = ~(O >> 8), ecc[1] = ~O,
// ecc[2] = ~(E >> 8), ecc[3] = ~E, each cut to 8 bits (so bytes 0 and 2 have their upper four
// bits set). All FF gives FF FF FF FF.
void EccMeccV1Sector(const unsigned char* sector, unsigned char* ecc);

// ---------------------------------------------------------------------------------------------
// Voicemate2 (tools_calculate_ecc of the Voicemate2 schemes: the 128-byte halves of their
// management block and the 4-byte address words of their address tables)

// The code's bytes over `length` bytes, nothing complemented. X is the XOR of all bytes; from
// bit 0: column = CP0..CP5, 0 0 (the parities of X); low = LP0..LP7; middle = LP8..LP13, 0 0.
// For a length of 4 or less only LP0..LP3 are kept (low bits 4-7 and middle are 0); above it
// the line parities of byte-index bits 0..6. The stored record is 00, column, middle, low.
struct EccVoicemate2Bytes {
  unsigned char column;
  unsigned char middle;
  unsigned char low;
  unsigned char xor_all;
};
EccVoicemate2Bytes EccVoicemate2(const unsigned char* data, std::uint32_t length);
