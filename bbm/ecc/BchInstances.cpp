// The layouts' binary BCH instances on the BinaryBch encoder (see the header for each one's
// code and bit order).
#include "bbm/ecc/BchInstances.h"

#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace {

const char kFile[] = "..\\BchInstances";

// Message text of a raise; the host copies it before the raise ends the call.
char g_msg[160];

// Raises 39 with the formatted text; false so that callers can return at once.
template <typename... Args>
bool Refuse(int line, const char* format, Args... args) {
  std::snprintf(g_msg, sizeof g_msg, format, args...);
  ExcErrorMsg(ERR_OUT_OF_RANGE, static_cast<unsigned short>(line), kFile, g_msg);
  return false;
}

constexpr int kGf13CodeBits = (1 << 13) - 1;
constexpr int kGf14CodeBits = (1 << 14) - 1;

// Cells of a generator given as a hexadecimal number (bit i = coefficient of x^i).
template <std::size_t N>
constexpr std::array<std::uint8_t, N> CellsFromHex(const char* hex) {
  std::array<std::uint8_t, N> cells{};
  std::size_t digits = 0;
  while (hex[digits] != '\0') ++digits;
  for (std::size_t d = 0; d < digits; ++d) {
    const char c = hex[digits - 1 - d];
    const int v = c <= '9' ? c - '0' : c - 'A' + 10;
    for (int b = 0; b < 4; ++b) {
      if (4 * d + b < N) cells[4 * d + b] = static_cast<std::uint8_t>((v >> b) & 1);
    }
  }
  return cells;
}

// Runs `bits` zero message bits through the register: whole bytes, then single bits.
void ZeroBitsUpdate(const BinaryBch& code, BinaryBch::Register& r, int bits) {
  static const std::uint8_t kZeros[64] = {};
  for (; bits >= 8 * static_cast<int>(sizeof kZeros); bits -= 8 * static_cast<int>(sizeof kZeros)) {
    code.RegisterUpdate(r, kZeros, sizeof kZeros, BinaryBch::MSB_FIRST, false);
  }
  code.RegisterUpdate(r, kZeros, static_cast<std::size_t>(bits / 8), BinaryBch::MSB_FIRST, false);
  for (int i = 0; i < bits % 8; ++i) code.RegisterUpdateBit(r, 0);
}

}  // namespace

// ---- Broadcom 4-bit ----

namespace rba_lge_bch {

const BinaryBch& Code() { return BchCodeGet(14, BCH_POLY_GF14_BRCM, 4); }

void nand_calculate_ecc_BRCM_bch(const unsigned char* data, unsigned char* ecc, int /*field_order*/, int n_bits,
                                 int k_bits, int /*level*/, int data_bytes, int ecc_bytes) {
  const BinaryBch& code = Code();
  const int d = code.ParityBitsGet();
  if (n_bits - k_bits != d) {
    Refuse(__LINE__, "Broadcom BCH register of %d bits, the generator needs %d", n_bits - k_bits, d);
    return;
  }
  if (data_bytes < 0 || data_bytes > (kGf14CodeBits - d) / 8) {
    Refuse(__LINE__, "Broadcom BCH message of %d bytes out of range", data_bytes);
    return;
  }
  if (ecc_bytes != d / 8) {
    Refuse(__LINE__, "Broadcom BCH parity of %d bytes, the code has %d", ecc_bytes, d / 8);
    return;
  }
  code.Encode(data, static_cast<std::size_t>(data_bytes), ecc, LAYOUT);
}

void nand_calculate_ecc_BRCM(const unsigned char* data, unsigned char* ecc) {
  const int n_bits = 8 * (p_oob_size + p_partial_page_size);
  const int k_bits = n_bits - p_field_order * p_bch_level;
  const int data_bytes = k_bits / 8;
  const int ecc_bytes = (p_oob_size + p_partial_page_size) - data_bytes;
  nand_calculate_ecc_BRCM_bch(data, ecc, p_field_order, n_bits, k_bits, p_bch_level, data_bytes, ecc_bytes);
}

}  // namespace rba_lge_bch

// ---- BCM 4-, 8- and 12-bit ----

namespace rba_bcm_bch {

const BinaryBch& Code(int level) {
  const int t = (level == 8 || level == 12) ? level : 4;
  return BchCodeGet(13, BCH_POLY_GF13, t);
}

void CalculateECC(const unsigned char* data, unsigned char* ecc, int n_bits, int k_bits, int level, int data_bytes,
                  int ecc_bytes) {
  const BinaryBch& code = Code(level);
  const int d = code.ParityBitsGet();
  if (n_bits - k_bits != d) {
    Refuse(__LINE__, "BCM BCH register of %d bits, level %d needs %d", n_bits - k_bits, level, d);
    return;
  }
  if (n_bits > kGf13CodeBits) {
    Refuse(__LINE__, "BCM BCH code of %d bits above %d", n_bits, kGf13CodeBits);
    return;
  }
  if (data_bytes < 0 || 8 * data_bytes > k_bits) {
    Refuse(__LINE__, "BCM BCH message of %d bytes does not fit %d bits", data_bytes, k_bits);
    return;
  }
  const int zero_bits = k_bits - 8 * data_bytes;
  const int parity_bytes = code.ParityBytesGet(LAYOUT);
  if (ecc_bytes < parity_bytes || 8 * ecc_bytes - d > zero_bits) {
    Refuse(__LINE__, "BCM BCH parity of %d bytes does not fit %d parity and %d zero bits", ecc_bytes, d, zero_bits);
    return;
  }
  BinaryBch::Register r;
  code.RegisterClear(r);
  code.RegisterUpdate(r, data, static_cast<std::size_t>(data_bytes), LAYOUT.msg_order, false);
  ZeroBitsUpdate(code, r, zero_bits);
  // Bytes above the parity's own hold trailing zero message bits only.
  std::memset(ecc, 0, static_cast<std::size_t>(ecc_bytes - parity_bytes));
  code.ParityWrite(r, ecc + (ecc_bytes - parity_bytes), LAYOUT);
}

}  // namespace rba_bcm_bch

// ---- BCH12 ----

const std::array<std::uint8_t, BCH12::PARITY_BITS + 1> BCH12::gen_poly_12b =
    CellsFromHex<BCH12::PARITY_BITS + 1>("1E4873256115A56784A6940A4C6E6D7E1205E051");

const BinaryBch& BCH12::Code() {
  // Module-wide: built once from the generator cells and kept.
  static const BinaryBch code(gen_poly_12b.data(), PARITY_BITS);
  return code;
}

void BCH12::Reset() { Code().RegisterClear(R_12b); }

void BCH12::encode_ecc_byte(unsigned char byte) { Code().RegisterUpdate(R_12b, &byte, 1, LAYOUT.msg_order, false); }

void BCH12::EccGet(unsigned char* ecc) const { Code().ParityWrite(R_12b, ecc, LAYOUT); }

void BCH12::Encode(const unsigned char* data, int bytes, unsigned char* ecc) {
  if (bytes < 0 || bytes > MAX_MESSAGE_BYTES) {
    Refuse(__LINE__, "BCH12 message of %d bytes out of range", bytes);
    return;
  }
  Reset();
  Code().RegisterUpdate(R_12b, data, static_cast<std::size_t>(bytes), LAYOUT.msg_order, false);
  EccGet(ecc);
}

int BCH12::ToBit(unsigned short value, int n) { return (n >= 0 && n < 16) ? (value >> n) & 1 : 0; }

// ---- HUMAX UBI ----

namespace humax_ubi_bch {

void CalculateECC(const unsigned char* sector, unsigned char* ecc) {
  static const std::uint8_t kErasedSpare[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const BinaryBch& code = rba_lge_bch::Code();
  BinaryBch::Register r;
  code.RegisterClear(r);
  code.RegisterUpdate(r, sector, SECTOR_BYTES, rba_lge_bch::LAYOUT.msg_order, false);
  code.RegisterUpdate(r, kErasedSpare, sizeof kErasedSpare, rba_lge_bch::LAYOUT.msg_order, false);
  code.ParityWrite(r, ecc, rba_lge_bch::LAYOUT);
}

}  // namespace humax_ubi_bch

// ---- IP8855E UBI ----

namespace ip8855e_ubi_bch {

const BinaryBch& Code() { return BchCodeGet(13, BCH_POLY_GF13, 8); }

void CalculateECC(const unsigned char* sector, unsigned char* ecc) { Code().Encode(sector, SECTOR_BYTES, ecc, LAYOUT); }

void reverse_bytes(unsigned char* buf) {
  for (int i = 0, j = SECTOR_BYTES - 1; i < j; ++i, --j) {
    const unsigned char x = buf[i];
    buf[i] = buf[j];
    buf[j] = x;
  }
}

}  // namespace ip8855e_ubi_bch

// ---- MTK WCT V310 ----

namespace mtk_v310_bch {

const BinaryBch& Code() { return BchCodeGet(13, BCH_POLY_GF13, 4); }

bool BCHECC_Init(BCHECC_CTX& ctx, int t, int data_bytes, int spare_bytes, int fdm_bytes) {
  ctx = BCHECC_CTX{0, 0, 0, 0};
  if (t != 4) return Refuse(__LINE__, "V310 BCH strength %d, the sector code has 4", t);
  if (data_bytes != 512) return Refuse(__LINE__, "V310 BCH sector of %d data bytes, the code has 512", data_bytes);
  if (spare_bytes != 16) return Refuse(__LINE__, "V310 BCH sector of %d spare bytes, the code has 16", spare_bytes);
  if (fdm_bytes != 8) return Refuse(__LINE__, "V310 BCH sector of %d FDM bytes, the code has 8", fdm_bytes);
  ctx = BCHECC_CTX{t, data_bytes, spare_bytes, fdm_bytes};
  return true;
}

void BCHECC_Encode(const BCHECC_CTX& ctx, unsigned char* sector) {
  if (ctx.t == 0) {
    Refuse(__LINE__, "V310 BCH encoder not initialised (strength %d)", ctx.t);
    return;
  }
  Code().Encode(sector, static_cast<std::size_t>(ctx.data_bytes + ctx.fdm_bytes), sector + MESSAGE_BYTES, LAYOUT);
}

void BCHECC_DeInit(BCHECC_CTX& ctx) { ctx = BCHECC_CTX{0, 0, 0, 0}; }

void make_ecc_512_4bit_v31(unsigned char* sector) {
  BCHECC_CTX ctx;
  if (!BCHECC_Init(ctx, 4, 512, 16, 8)) return;
  BCHECC_Encode(ctx, sector);
  BCHECC_DeInit(ctx);
}

}  // namespace mtk_v310_bch

// ---- PocketMory ----

namespace pocketmory_bch {

const BinaryBch& Code() {
  // Module-wide: G(x) = (x + 1) g(x) built once from the t = 4 code and kept.
  static const BinaryBch code = [] {
    const BinaryBch& g = BchCodeGet(13, BCH_POLY_GF13, 4);
    const int d = g.ParityBitsGet();
    std::uint8_t product[BinaryBch::MAX_PARITY_BITS + 1] = {};
    for (int i = 0; i <= d + 1; ++i) product[i] = static_cast<std::uint8_t>(g.GeneratorCoefGet(i) ^ g.GeneratorCoefGet(i - 1));
    return BinaryBch(product, d + 1, true, 13);
  }();
  return code;
}

void enc_reg(int length, const unsigned char* data, unsigned char* out) {
  if (length < 0 || length > MAX_MESSAGE_BYTES) {
    Refuse(__LINE__, "PocketMory BCH message of %d bytes out of range", length);
    return;
  }
  Code().Encode(data, static_cast<std::size_t>(length), out, LAYOUT);
}

void enc_mult(unsigned char feedback, unsigned char* out) { Code().Encode(&feedback, 1, out, LAYOUT); }

}  // namespace pocketmory_bch

// ---- Skip Avaya ----

namespace skip_avaya_bch {

const BinaryBch& Code() { return BchCodeGet(13, BCH_POLY_GF13, 8); }

void bch_ecc(const unsigned char* data, int length, unsigned char* parity, int m, int t) {
  if (m != 13) {
    Refuse(__LINE__, "Avaya BCH field order %d, the code has 13", m);
    return;
  }
  if (t != 8) {
    Refuse(__LINE__, "Avaya BCH strength %d, the code has 8", t);
    return;
  }
  if (length < 0 || length > MAX_MESSAGE_BYTES) {
    Refuse(__LINE__, "Avaya BCH message of %d bytes out of range", length);
    return;
  }
  Code().Encode(data, static_cast<std::size_t>(length), parity, LAYOUT);
}

}  // namespace skip_avaya_bch
