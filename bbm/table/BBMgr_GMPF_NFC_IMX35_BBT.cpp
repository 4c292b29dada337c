// BBMgr_GMPF_NFC_IMX35_BBT: the family's table pair in the i.MX35 controller's sector layout.
#include "bbm/table/BBMgr_GMPF_NFC_IMX35_BBT.h"

#include <cstring>

#include "bbm/table/NfcSectorPage.h"
#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("Generic MPF NFC BBT ECC", 220, "..\\BBMgr_GMPF_NFC_IMX35_BBT",
                    BBMgr_GMPF_NFC_IMX35_BBT::Construct)

namespace {

using nfc_sector_page::CHECK_BYTES;
using nfc_sector_page::MESSAGE_BYTES;
using nfc_sector_page::SECTOR_BYTES;

// The spare groups of the four sectors (sector 0's holds the record and its code).
constexpr Bbt2BitRange kReserved[] = {{512, 16}, {1040, 16}, {1568, 16}, {2096, 16}};

// The check bytes of sector 0 of each empty copy, placed with the record and checked before the
// map is entered.
constexpr std::uint8_t kEmptyMain[CHECK_BYTES] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
constexpr std::uint8_t kEmptyMirror[CHECK_BYTES] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

constexpr GmpfReadBack kReadBack{.prefix = "GMPF_NFC_BBT_ECC- ",
                                 .own_block = GmpfReadBack::OWN_DESELECT_AT_1_SELECT_ABOVE};

}  // namespace

const GmpfBbtVariant BBMgr_GMPF_NFC_IMX35_BBT::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
    .placement = BBT_PLACEMENT_SECTORS,
    .signature_offset = 512,
    .signature_bytes = 7,
    .reserved = kReserved,
    .num_reserved = 4,
    .map_in_main_area = false,  // table bytes 1,536 and up lie in sector 3's data, past the main area
    .swap = GmpfBbtVariant::SWAP_NONE,  // after the codes, below
    .pre_prog_blocks = 1,
    .read_back = &kReadBack,
};

void BBMgr_GMPF_NFC_IMX35_BBT::SettingsRead() {
  GmpfBbtScheme::SettingsRead();
  if (m_debug_level == 0) m_debug_level = 1;
}

void BBMgr_GMPF_NFC_IMX35_BBT::ComputeNFC_ECC_IMX35(const unsigned char* buf, unsigned char* ecc, int offset) {
  std::uint8_t sector[SECTOR_BYTES];
  std::memcpy(sector, buf + offset, SECTOR_BYTES);
  nfc_sector_page::SectorEccWrite(sector);
  std::memcpy(ecc, sector + MESSAGE_BYTES, CHECK_BYTES);
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                           unsigned char* data[4], ImagePageInfo& info) {
  if (m_bbt_enabled != 0) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_COMMON;
    return;
  }
  GmpfBbtScheme::PageDataGet(block, page, mode, data, info);
}

void BBMgr_GMPF_NFC_IMX35_BBT::TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy) {
  std::uint8_t* buf = m_bbt_page_p[s];
  const int block = static_cast<int>(m_dev_blocks) - static_cast<int>(copy);
  if (!m_bbt.SignatureWrite(buf, m_page_size_bytes, copy)) return;
  std::memcpy(buf + MESSAGE_BYTES, copy == Bbt2BitPage::COPY_MAIN ? kEmptyMain : kEmptyMirror, CHECK_BYTES);
  // Self-check: the code of the signed, empty sector 0 (its byte 519 erased, as the code's last
  // message symbol expects) must be the one placed; the field is erased again afterwards.
  std::uint8_t check[CHECK_BYTES];
  const std::uint8_t keep = buf[MESSAGE_BYTES];
  buf[MESSAGE_BYTES] = 0xFF;
  ComputeNFC_ECC_IMX35(buf, check, 0);
  buf[MESSAGE_BYTES] = keep;
  Log("ecc-SanityChk blk:%d  %X %X %X %X %X %X %X %X %X", block, check[0], check[1], check[2], check[3], check[4],
      check[5], check[6], check[7], check[8]);
  for (std::size_t k = 0; k < CHECK_BYTES; ++k) {
    if (buf[MESSAGE_BYTES + k] != check[k]) {
      Log("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(k), buf[MESSAGE_BYTES + k], check[k]);
      ErrorRaise(ERR_CONFIG, __LINE__, FILE_NAME, "Bbt0 Signature has wrong ECC value.");
      return;
    }
    buf[MESSAGE_BYTES + k] = 0xFF;
  }
  // The map (the family's, with its per-entry lines; no swap and no code there).
  GmpfBbtScheme::TablePageBuild(s, copy);
  static constexpr const char* kLines[4] = {"ecc-tbl0Check blk:%d  %X %X %X %X %X %X %X %X %X",
                                            "ecc-tbl1Check blk:%d  %X %X %X %X %X %X %X %X %X",
                                            "ecc-tbl2Check blk:%d  %X %X %X %X %X %X %X %X %X",
                                            "ecc-tbl3Check blk:%d  %X %X %X %X %X %X %X %X %X"};
  static constexpr std::uint32_t kLevel[4] = {1, 2, 3, 3};  // the debug level above which ... shows
  for (unsigned k = 0; k < 4; ++k) {
    std::uint8_t* sector = buf + SECTOR_BYTES * k;
    nfc_sector_page::SectorEccWrite(sector);
    const std::uint8_t* e = sector + MESSAGE_BYTES;
    if (m_debug_level >= kLevel[k])
      Log(kLines[k], block, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
  }
  if (m_dev_word_size == 2 && m_api_p->HostOptionGet(8) == 0) SwapEndianBuff(buf, m_page_size_bytes);
}
