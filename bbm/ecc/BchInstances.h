// The binary BCH spare-area codes of the file-system, translation-layer and reserved-area
// layouts, each one code of the BinaryBch library plus the bit order its target uses.
//
// Every instance is systematic: parity P(x) = M(x) x^D mod g(x), D = deg g. Each namespace
// below belongs to one layout and holds:
//   Code()   the code (built on first use and kept for the module's life, tables included);
//   LAYOUT   how message and parity bits map onto bytes (see BinaryBch::Layout);
//   and the entry points that the layout's scheme calls by their own names.
// Schemes wrap these in their members; tests and decoders use Code() and LAYOUT to turn bytes
// back into code polynomials.
//
// Arguments that do not fit (a register length other than the generator's degree, a message
// longer than the code holds, parity bytes that cannot hold the parity) raise 39 naming the
// value; nothing is written then (also when the raise returns).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bbm/ecc/BinaryBch.h"

// ---- Broadcom 4-bit code of the RBA LGE layouts ("RBALGE25", "RBALGE22") ----
// t = 4 over GF(2^14) with x^14 + x^12 + x^11 + x + 1, g(x) = 0x1B98B3A06375B75 (D = 56).
// Message bytes in order, bit 7 first; parity x^55 first, bit 7 first: 7 bytes.
namespace rba_lge_bch {

// Spare bytes per 512-byte sector, sector bytes, strength and field order of the layouts; the
// sector code is derived from them: n = 8 (16 + 512) bits, k = n - 14 x 4, 521 message bytes
// (the sector and spare bytes 0..8), 7 parity bytes (spare bytes 9..15).
constexpr int p_oob_size = 16;
constexpr int p_partial_page_size = 512;
constexpr int p_bch_level = 4;
constexpr int p_field_order = 14;

const BinaryBch& Code();
constexpr BinaryBch::Layout LAYOUT = BCH_LAYOUT_MSB_FIRST;

// data_bytes bytes into ecc_bytes parity bytes. The register length n_bits - k_bits must be
// the generator's 56 and ecc_bytes 7; data_bytes may be 0 to 2,040 (the code's length);
// field_order and level are not used, the generator being fixed.
void nand_calculate_ecc_BRCM_bch(const unsigned char* data, unsigned char* ecc, int field_order, int n_bits,
                                 int k_bits, int level, int data_bytes, int ecc_bytes);
// The layouts' sector code: 521 bytes into 7, with the parameters derived from the constants.
void nand_calculate_ecc_BRCM(const unsigned char* data, unsigned char* ecc);

}  // namespace rba_lge_bch

// ---- BCM reserved-area layout ("BCM Rererved Style") ----
// t = 4, 8 or 12 over GF(2^13) with x^13 + x^4 + x^3 + x + 1 (D = 52, 104, 156). Message bytes
// in order, bit 7 first, then k_bits - 8 data_bytes zero bits; the parity is right-aligned in
// ecc_bytes bytes, bit 7 first, the bits above it being those zero message bits.
namespace rba_bcm_bch {

// The code of a level: 8 and 12 select those strengths, any other level t = 4.
const BinaryBch& Code(int level);
// The layout's sector code: the parity right-aligned in 7 bytes after 4 zero bits.
constexpr BinaryBch::Layout LAYOUT = {BinaryBch::MSB_FIRST, false, BinaryBch::HIGH_POWER_FIRST, BinaryBch::MSB_FIRST,
                                      false, BinaryBch::FILL_BEFORE};

// The register length n_bits - k_bits must be the level's D; 8 data_bytes <= k_bits;
// n_bits <= 8,191 (the code's length); 8 ecc_bytes from D to D + k_bits - 8 data_bytes (the
// bits above the parity are trailing zero message bits). The layout's call passes 4,224,
// 4,172, 4, 521 and 7.
void CalculateECC(const unsigned char* data, unsigned char* ecc, int n_bits, int k_bits, int level, int data_bytes,
                  int ecc_bytes);

}  // namespace rba_bcm_bch

// ---- 12-bit code of the MP BBT layout ----
// t = 12 over GF(2^13) with x^13 + x^4 + x^3 + x + 1 (D = 156). Message bytes in order, bit 7
// first; parity x^155 first, bit 7 first: 20 bytes, the low 4 bits of the last one 0.
class BCH12 {
 public:
  static constexpr int PARITY_BITS = 156;
  static constexpr int ECC_BYTES = 20;
  static constexpr int MESSAGE_BYTES = 518;  // the layout's chunk: 518 data and 20 ECC bytes
  static constexpr int MAX_MESSAGE_BYTES = (8191 - PARITY_BITS) / 8;

  // The generator, coefficient of x^0 first, one cell (0 or 1) per coefficient.
  static const std::array<std::uint8_t, PARITY_BITS + 1> gen_poly_12b;

  BCH12() { Reset(); }
  // The code, built from gen_poly_12b.
  static const BinaryBch& Code();
  static constexpr BinaryBch::Layout LAYOUT = BCH_LAYOUT_MSB_FIRST;

  // Clears the register.
  void Reset();
  // Advances the register by the eight bits of one message byte, bit 7 first.
  void encode_ecc_byte(unsigned char byte);
  // The 20 parity bytes of the bytes fed since the last Reset.
  void EccGet(unsigned char* ecc) const;
  // Reset, the bytes, EccGet: the parity of one chunk. More than MAX_MESSAGE_BYTES bytes
  // raise 39.
  void Encode(const unsigned char* data, int bytes, unsigned char* ecc);
  // Bit n of value (0 for n outside 0..15).
  static int ToBit(unsigned short value, int n);

  // The division register.
  BinaryBch::Register R_12b;
};

// ---- HUMAX UBI template page ----
// The Broadcom code of rba_lge_bch over a sector followed by 9 bytes 0xFF (the spare bytes
// before the parity, taken as erased whatever the page holds).
namespace humax_ubi_bch {

constexpr int SECTOR_BYTES = 512;
constexpr int ECC_BYTES = 7;
// 512 sector bytes into 7 parity bytes (spare bytes 16 k + 9 .. 16 k + 15 of sector k).
void CalculateECC(const unsigned char* sector, unsigned char* ecc);

}  // namespace humax_ubi_bch

// ---- IP8855E UBI layout ----
// t = 8 over GF(2^13) with x^13 + x^4 + x^3 + x + 1 (D = 104). The target reverses the sector's
// bytes and divides the reversed string shifting right, the last bit out first: that takes
// the sector's bytes in order, bit 0 first, and leaves the parity x^103 first, bit 0 first.
namespace ip8855e_ubi_bch {

constexpr int SECTOR_BYTES = 512;
constexpr int ECC_BYTES = 13;
const BinaryBch& Code();
constexpr BinaryBch::Layout LAYOUT = BCH_LAYOUT_LSB_FIRST;

// 512 sector bytes into 13 parity bytes (spare bytes 12 + 13 k .. 24 + 13 k of sector k).
void CalculateECC(const unsigned char* sector, unsigned char* ecc);
// Reverses the order of 512 bytes in place.
void reverse_bytes(unsigned char* buf);

}  // namespace ip8855e_ubi_bch

// ---- MTK WCT V310 sector code ----
// t = 4 over GF(2^13) with x^13 + x^4 + x^3 + x + 1 (D = 52) over one 528-byte sector (512
// data, 16 spare bytes): message bytes 0..519 (data and the 8 FDM bytes), bit 0 first; parity
// x^51 first from bit 0 of byte 520 to bit 3 of byte 526. Bits 4-7 of byte 526 and byte 527
// keep their value.
namespace mtk_v310_bch {

constexpr int SECTOR_BYTES = 528;
constexpr int MESSAGE_BYTES = 520;
const BinaryBch& Code();
constexpr BinaryBch::Layout LAYOUT = {BinaryBch::LSB_FIRST, false, BinaryBch::HIGH_POWER_FIRST, BinaryBch::LSB_FIRST,
                                      false, BinaryBch::FILL_AFTER, true};

// The encoder's settings: strength, data, spare and FDM bytes per sector. BCHECC_Init checks
// them (only 4, 512, 16 and 8 are this code; others raise 39) and holds no buffer;
// BCHECC_Encode writes the parity of one sector into its spare bytes; BCHECC_DeInit ends it.
struct BCHECC_CTX {
  int t;
  int data_bytes;
  int spare_bytes;
  int fdm_bytes;
};
bool BCHECC_Init(BCHECC_CTX& ctx, int t, int data_bytes, int spare_bytes, int fdm_bytes);
void BCHECC_Encode(const BCHECC_CTX& ctx, unsigned char* sector);
void BCHECC_DeInit(BCHECC_CTX& ctx);

// The parity of one 528-byte sector into its spare bytes.
void make_ecc_512_4bit_v31(unsigned char* sector);

}  // namespace mtk_v310_bch

// ---- PocketMory spare code ----
// G(x) = (x + 1) g(x), g the t = 4 generator over GF(2^13) with x^13 + x^4 + x^3 + x + 1
// (D = 53): besides correcting 4 errors every codeword has even weight. Message bytes in order,
// bit 7 first; parity x^52 first, bit 7 first: 7 bytes, the low 3 bits of the last one 0.
namespace pocketmory_bch {

constexpr int ECC_BYTES = 7;
constexpr int MAX_MESSAGE_BYTES = (8191 - 53) / 8;
const BinaryBch& Code();
constexpr BinaryBch::Layout LAYOUT = BCH_LAYOUT_MSB_FIRST;

// The parity of length bytes (the layout always passes 512) into out[0..6]; a length outside
// 0..MAX_MESSAGE_BYTES raises 39.
void enc_reg(int length, const unsigned char* data, unsigned char* out);
// The contribution of one feedback byte to the byte-wide register, packed as the parity:
// feedback(x) x^53 mod G(x). A register step is: feedback = top register byte XOR data byte,
// shift the register up one byte, XOR enc_mult(feedback).
void enc_mult(unsigned char feedback, unsigned char* out);

}  // namespace pocketmory_bch

// ---- Skip Avaya partition head ----
// t = 8 over GF(2^13) with x^13 + x^4 + x^3 + x + 1 (D = 104). Message bytes in order, bit 7
// first; parity x^103 first, bit 7 first: 13 bytes.
namespace skip_avaya_bch {

constexpr int ECC_BYTES = 13;
constexpr int MAX_MESSAGE_BYTES = (8191 - 104) / 8;
const BinaryBch& Code();
constexpr BinaryBch::Layout LAYOUT = BCH_LAYOUT_MSB_FIRST;

// The parity of length bytes into 13 bytes. m and t must be 13 and 8 (the only code), length
// 0..MAX_MESSAGE_BYTES; otherwise 39.
void bch_ecc(const unsigned char* data, int length, unsigned char* parity, int m, int t);

}  // namespace skip_avaya_bch
