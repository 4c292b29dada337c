// BBMgr_GMPF_NFC_IMX25_BBT: the family's table pair in the i.MX25 controller's sector layout.
#include "bbm/table/BBMgr_GMPF_NFC_IMX25_BBT.h"

#include <cstring>

#include "bbm/table/NfcSectorPage.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

// Builds the bad block table pages for the i.MX25 controller and maps the table partition past bad
// blocks. Initialize refuses devices too large for the page layout, the partition hooks check and
// select blocks, and BadBlocksReadNotify maps the sockets once the base has accepted the bad block
// lists. On a page request, PageDataGet lets the base supply the image data and replaces it in the
// two highest logical blocks with per-socket pages from m_bbt_page_p. TablePageFill builds page 0
// in a fixed order: signature, self-check, map, byte swap, sector code.
BBM_REGISTER_SCHEME("Generic MPF NFC IMX25 BBT", 252, "..\\BBMgr_GMPF_NFC_IMX25_BBT",
                    BBMgr_GMPF_NFC_IMX25_BBT::Construct)

namespace {

using nfc_sector_page::CHECK_BYTES;
using nfc_sector_page::MESSAGE_BYTES;
using nfc_sector_page::SECTOR_BYTES;

// The ranges are the last 16 bytes of each 528-byte sector: 528 + 512 gives 1040. Map bytes step
// over them, so map byte 512 lands at page byte 528.
constexpr Bbt2BitRange kReserved[] = {{512, 16}, {1040, 16}, {1568, 16}, {2096, 16}};

// The check bytes of sector 0 of each empty copy: placed with the record and checked first.
constexpr std::uint8_t kEmptyMain[CHECK_BYTES] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
// Differs from the main copy's code because the two signatures differ and lie in the coded part of
// sector 0. With the arrays exchanged, the self-check in TablePageFill would fail.
constexpr std::uint8_t kEmptyMirror[CHECK_BYTES] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

constexpr GmpfReadBack kReadBack{.prefix = "GMPF_NFC_BBT_ECC- ",
                                 .own_block = GmpfReadBack::OWN_SELECT_SELF,
                                 .debug_channel = true};

constexpr QmpVariant Engine() {
  QmpVariant e = GmpfEngineVariant(BBMgr_GMPF_NFC_IMX25_BBT::FILE_NAME);
  e.not_enough_fmt = "Not enough blocks in part %d on DUT%d \n";
  return e;
}

}  // namespace

const GmpfBbtVariant BBMgr_GMPF_NFC_IMX25_BBT::VARIANT{
    .engine = Engine(),
    .build_fmt = nullptr,
    .placement = BBT_PLACEMENT_SECTORS,
    .signature_offset = 512,
    .signature_bytes = 7,
    .reserved = kReserved,
    .num_reserved = 4,
    .map_in_main_area = false,
    .swap = GmpfBbtVariant::SWAP_NONE,  // in TablePageFill, always on a 16-bit bus
    .table_partition = GmpfBbtVariant::TABLE_PART_LAST_USED,
    .pre_prog_blocks = 0,
    .read_back = &kReadBack,
};

void BBMgr_GMPF_NFC_IMX25_BBT::SettingsRead() {
  m_bbt_enabled = 0;
  m_debug_level = 1;
}

// At two bits a block, 4,096 blocks need 1,024 map bytes. Block 4095 falls in map byte 1023, page
// byte 1039, the last one before the reserved range at 1040.
void BBMgr_GMPF_NFC_IMX25_BBT::Initialize() {
  // The map of more blocks would run into sector 1's spare bytes.
  if (m_dev_blocks > MAX_BLOCKS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "BB table of %u blocks exceeds the %u blocks of its page",
                static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(MAX_BLOCKS));
    return;
  }
  GmpfBbtScheme::Initialize();
}

void BBMgr_GMPF_NFC_IMX25_BBT::PartitionKeysReadNotify(std::uint32_t i) {
  const std::uint32_t start = m_part_start[i];
  const std::uint32_t end = m_part_end[i];
  if (end == PART_UNUSED) return;
  const char* msg = nullptr;
  // The order matters: end - start + 1 is unsigned and would wrap with end below start, so that
  // case is caught first. Blocks 10 to 19 make ten, and a length of 11 is refused.
  if (end >= m_dev_blocks)
    msg = "Partition End Address exceeds device size.";
  else if (end < start)
    msg = "Partition Start address exceeds end address.";
  else if (end - start + 1 < m_part_length[i])
    msg = "Partition length exceeds part size.";
  else if (i > 0 && start <= m_part_end[i - 1])
    msg = "Partition overlap.";
  if (msg != nullptr) ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, msg);
}

void BBMgr_GMPF_NFC_IMX25_BBT::ProgramSelect() {
  // Without a used partition there is no table partition to place the four blocks in.
  if (m_num_partitions == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "No QMP partition in use: no BB table partition.");
    return;
  }
  const std::uint64_t dev = m_dev_blocks;
  // Each block is deselected first, so that blocks outside the ranges below, such as a partition's
  // blocks past its length, stay out.
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  const std::int32_t table = m_num_partitions - 1;
  for (std::int32_t j = 0; j < table; ++j) {
    const std::uint64_t start = m_part_start[j];
    if (m_part_start[j] == PART_UNUSED) continue;
    for (std::uint64_t b = start; b < start + m_part_length[j] && b < dev; ++b)
      m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), 1);
  }
  const std::uint32_t end = m_part_end[table];
  // The test k <= end keeps end - k from wrapping below block 0: with end 2, blocks 2, 1 and 0 are
  // selected.
  for (std::uint32_t k = 0; k < 4 && k <= end; ++k) m_api_p->BlockSelectSet(1, end - k, 1);
  m_api_p->BlockSelectApply();
}

void BBMgr_GMPF_NFC_IMX25_BBT::FamilyMarkMapBuild() {
  if (m_special_bbmark_p != nullptr) return;
  auto* map = static_cast<unsigned short*>(m_api_p->HostBufGet(2 * MARK_MAP_ENTRIES));
  if (map == nullptr) return;
  for (std::uint32_t k = 0; k < MARK_MAP_ENTRIES; ++k) map[k] = 0;
  map[MARK_MAP_ENTRIES - 1] = 15;
  m_special_bbmark_p = map;
  const std::uint32_t d = (m_page_size == 512 && m_dev_word_size == 1) ? 5 : 0;
  std::uint32_t v = d;
  m_api_p->SFValueGet(KEY_MARK_OFFSET, &v);
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "device data width specified niether 16 nor 8!?");
    return;
  }
  // The code of the offset must lie below the map's last code.
  const std::uint32_t code = m_dev_word_size == 1 ? v : v / 2;
  if (code >= MARK_MAP_ENTRIES - 1) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"%s\" %u lies outside the bad block mark map", KEY_MARK_OFFSET,
                static_cast<unsigned>(v));
    return;
  }
  const unsigned short mark = m_dev_word_size == 1 ? 3 : 1;
  // Both the default and the configured position are marked. On an 8-bit device with 512-byte
  // pages and offset 0, entries 5 and 0 get 3; on a 16-bit device the byte offset is halved, so 10
  // marks entry 5.
  map[m_dev_word_size == 1 ? d : d / 2] = mark;
  map[code] = mark;
}

// Logical and physical numbers count down together from the top block, and a listed block moves
// phys alone. With 1,024 blocks and 1022 listed, 1023 stays, 1022 goes to 1021, 1021 to 1020 and
// 1020 to 1019.
void BBMgr_GMPF_NFC_IMX25_BBT::TablePartitionMap(int d, std::uint32_t j) {
  const std::int64_t start = m_part_start[j];
  const std::uint32_t count = m_part_bad_count[d][j];
  const unsigned shown = 4u - static_cast<unsigned>(d);
  auto too_many = [&] {
    Log("Too many bad (%d) blocks in part %d on DUT%d", static_cast<int>(count), static_cast<int>(j),
        static_cast<int>(shown));
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), count, TOO_MANY_BAD);
  };
  const BadBlkTable* list = m_bb_table_p[d];
  std::int64_t top = list != nullptr ? static_cast<std::int64_t>(ListedCount(d)) - 1 : -1;
  std::int64_t logical = static_cast<std::int64_t>(m_dev_blocks) - 1;
  std::int64_t phys = logical;
  for (int n = 0; n < 4; ++n, --logical, --phys) {
    if (logical < start) {
      too_many();
      return;
    }
    // Down past the listed blocks at and above phys (the list is sorted upwards).
    while (top >= 0 && static_cast<std::int64_t>(list[top].bad_blk_num) >= phys) {
      // An entry above phys is just passed. One equal to phys moves it down, and the next entry is
      // compared with the new value, so neighbouring bad blocks are skipped in one go.
      if (static_cast<std::int64_t>(list[top].bad_blk_num) == phys) --phys;
      --top;
    }
    if (phys < 0) {
      too_many();
      return;
    }
    m_block_map[d][logical] = static_cast<std::uint32_t>(phys);
    if (logical != phys)
      ose::dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", shown, static_cast<int>(logical),
                     static_cast<int>(phys));
    // A shift of more than four blocks is reported as a failure, but the mapping goes on.
    if (logical - phys > 4) too_many();
  }
}

bool BBMgr_GMPF_NFC_IMX25_BBT::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  return false;
}

// The code is worked out in a local copy because SectorEccWrite stores it inside the sector. This
// also lets ecc point into buf itself, as TablePageFill does.
void BBMgr_GMPF_NFC_IMX25_BBT::ComputeNFC_ECC_IMX25(const unsigned char* buf, unsigned char* ecc, int offset) {
  std::uint8_t sector[SECTOR_BYTES];
  std::memcpy(sector, buf + offset, SECTOR_BYTES);
  nfc_sector_page::SectorEccWrite(sector);
  std::memcpy(ecc, sector + MESSAGE_BYTES, CHECK_BYTES);
  ose::dbgprintf("ECC : ");
  for (std::size_t k = 0; k < CHECK_BYTES; ++k) ose::dbgprintf("%2X ", ecc[k]);
  ose::dbgprintf("\n");
}

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                           unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  // With 1,024 blocks, blocks 0 to 1021 leave here with the image data; 1022 and 1023 are built
  // below.
  if (block + 2 < m_dev_blocks) return;
  if (page != 0) {
    // The table blocks' other pages are programmed erased.
    for (unsigned s = 0; s < 4; ++s) {
      std::memset(m_bbt_page_p[s], 0xFF, m_page_size_bytes);
      data[s] = m_bbt_page_p[s];
    }
    return;
  }
  ose::dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(block), static_cast<int>(page),
                 static_cast<int>(m_page_size_bytes));
  mode = DATA_MODE_PER_DUT;
  const unsigned active = ActiveDUTMaskGet();
  const Bbt2BitPage::COPY_E copy = Bbt2BitPage::CopyOf(m_dev_blocks, block);
  for (unsigned s = 0; s < 4; ++s) {
    std::memset(m_bbt_page_p[s], 0xFF, m_page_size_bytes);
    data[s] = m_bbt_page_p[s];
    if (((active >> s) & 1) != 0) TablePageFill(s, block, copy);
  }
  ose::dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(block), static_cast<int>(page),
                 data[0][512], data[0][513]);
}

void BBMgr_GMPF_NFC_IMX25_BBT::TablePageFill(unsigned s, std::uint32_t block, Bbt2BitPage::COPY_E copy) {
  std::uint8_t* buf = m_bbt_page_p[s];
  const std::size_t bytes = m_page_size_bytes;
  if (!m_bbt.SignatureWrite(buf, bytes, copy)) return;
  std::memcpy(buf + MESSAGE_BYTES, copy == Bbt2BitPage::COPY_MAIN ? kEmptyMain : kEmptyMirror, CHECK_BYTES);
  // Self-check: the code of the signed, empty sector 0 must be the one placed.
  std::uint8_t check[CHECK_BYTES];
  const std::uint8_t keep = buf[MESSAGE_BYTES];
  buf[MESSAGE_BYTES] = 0xFF;
  ComputeNFC_ECC_IMX25(buf, check, 0);
  buf[MESSAGE_BYTES] = keep;
  for (std::size_t k = 0; k < CHECK_BYTES; ++k) {
    if (buf[MESSAGE_BYTES + k] != check[k]) {
      Log("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(k), buf[MESSAGE_BYTES + k], check[k]);
      ErrorRaise(ERR_CONFIG, __LINE__, FILE_NAME, "Bbt0 Signature has wrong ECC value.");
      return;
    }
  }
  // The field is erased again, so that a 16-bit swap moves no code byte into the record.
  std::memset(buf + MESSAGE_BYTES, 0xFF, CHECK_BYTES);
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = list != nullptr ? ListedCount(static_cast<int>(s)) : 0;
  for (std::uint32_t k = 0; k < listed; ++k) {
    // Entries are written one at a time so that the debug line can show the byte just changed.
    // Block 2050 falls in map byte 512, page byte 528, at pair 2.
    if (!m_bbt.MapWrite(buf, bytes, &list[k], 1)) return;
    const std::uint32_t b = list[k].bad_blk_num;
    const std::size_t at = m_bbt.LayoutGet().placement.PageByte(b / 4);
    ose::dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", 4u - s,
                   static_cast<unsigned>(m_dev_blocks - block), static_cast<int>(b), static_cast<unsigned>(at),
                   buf[at], b % 4);
  }
  // The swap must come before the code: the code then covers the bytes in their final order and is
  // not swapped itself.
  if (m_dev_word_size * 8 == 16) SwapEndianBuff(buf, m_page_size_bytes);
  ComputeNFC_ECC_IMX25(buf, buf + MESSAGE_BYTES, 0);
  // 2,048 blocks fill the 512 map bytes of sector 0 exactly. Block 2048 is the first in sector 1,
  // which then needs a code of its own.
  if (m_dev_blocks > 2048 && bytes >= 2 * SECTOR_BYTES)
    ComputeNFC_ECC_IMX25(buf, buf + SECTOR_BYTES + MESSAGE_BYTES, static_cast<int>(SECTOR_BYTES));
}
