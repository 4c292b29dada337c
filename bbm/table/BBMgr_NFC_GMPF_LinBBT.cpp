// BBMgr_NFC_GMPF_LinBBT: QMP partitions with a main table page in the first 528-byte sector of
// page 0 of the last partition's blocks.
#include "bbm/table/BBMgr_NFC_GMPF_LinBBT.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/partition/BBMgr_GenericMPF.h"
#include "bbm/table/Bbt2BitPage.h"
#include "bbm/table/NfcSectorPage.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Multi-Partition w NFC an BBT", 160, "..\\BBMgr_NFC_GMPF_LinBBT",
                    BBMgr_NFC_GMPF_LinBBT::Construct)

namespace {

constexpr const char* kMsgNoMemory = "No Enough memory allocated\n";
constexpr const char* kMsgBadWidth = "device data width specified niether 16 nor 8!?";

// The table record at page byte 512, as bytes on an 8-bit bus and as swapped 16-bit words.
constexpr std::size_t kRecordAt = 512;
constexpr std::uint8_t kRecordX8[5] = {0x42, 0x62, 0x74, 0x30, 0x01};
constexpr std::uint8_t kRecordX16[6] = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01};
// Blocks the map before the record can describe: 512 bytes of four fields.
constexpr std::uint32_t kMaxBlocks = 4 * kRecordAt;

constexpr unsigned short kMarkByte = 3;   // the 8-bit mark byte
constexpr unsigned short kMarkWord = 1;   // the 16-bit mark word
constexpr unsigned short kMarkEnd = 15;

}  // namespace

const QmpVariant BBMgr_NFC_GMPF_LinBBT::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,  // not used: the selection is the scheme's own
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
    .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
    .dtor_line = "BBMgr_NFC_GMPF_LinBBT: dtor\n",
};

BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(BBM_CTOR_PARAMS)
    : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT),
      m_part_bad_count(m_part_bad_cnt),
      m_block_map(m_log2phys_p),
      m_bbt_block(m_dev_blocks) {
  std::uint32_t ends[2];
  unsigned short code;
  switch (m_dev_word_size) {
    case 1:
      ends[0] = 0, ends[1] = 53, code = kMarkByte;
      break;
    case 2:
      ends[0] = 0, ends[1] = 5, code = kMarkWord;
      break;
    default:
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgBadWidth);
      return;
  }
  m_special_bbmark_p = new (std::nothrow) unsigned short[MARK_MAP_ENTRIES]();
  if (m_special_bbmark_p == nullptr) return;  // announced, but no map to offer
  m_special_bbmark_p[ends[0]] = code;
  m_special_bbmark_p[ends[1]] = code;
  m_special_bbmark_p[ends[1] + 1] = kMarkEnd;
}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
  if (m_api_p != nullptr) {
    for (auto& p : m_bbt_page_p) {
      if (p != nullptr) m_api_p->HostBufFree(p);
      p = nullptr;
    }
    for (auto& p : m_rs_symbols_p) {
      if (p != nullptr) m_api_p->HostBufFree(p);
      p = nullptr;
    }
  }
  delete[] m_special_bbmark_p;
  m_special_bbmark_p = nullptr;
}

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
  BadBlockMgr::Initialize();
  PartitionKeysRead();  // the key tables, the 48 keys, Size and the End check

  // The map lies before the record at 512: four blocks a byte.
  if (m_dev_blocks > kMaxBlocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "BB table of %" PRIu32 " blocks does not fit before its record: at most %" PRIu32 " blocks.",
                m_dev_blocks, kMaxBlocks);
    return;
  }
  if (m_page_size_bytes < nfc_sector_page::SECTOR_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Page of %" PRIu32 " + %" PRIu32 " bytes does not hold the 528-byte table sector.",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }

  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_bbt_block = m_dev_blocks;
  std::uint32_t prev = PARTITIONS;  // the previous used partition
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    const std::uint32_t start = m_part_start[i];
    if (start == PART_UNUSED) continue;
    if (!BBMgr_GenericMPF::PartitionStartLengthCheck(*this, start, m_part_length[i], FILE_NAME)) return;
    // Every block from the last partition's Start on gets the table in page 0: partitions must
    // follow each other without sharing blocks.
    if (prev != PARTITIONS && start <= m_part_end[prev]) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition %" PRIu32 " (Start %" PRIu32 ") does not follow partition %" PRIu32 " (blocks %" PRIu32
                  " to %" PRIu32 ").",
                  i + 1, start, prev + 1, m_part_start[prev], m_part_end[prev]);
      return;
    }
    for (std::uint64_t b = start; b < std::uint64_t{start} + m_part_length[i]; ++b)
      m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), 1);
    m_bbt_block = start;
    prev = i;
  }
  // A table only with at least two partitions used, in the last one.
  if (m_bbt_block == m_part_start[0] || prev == PARTITIONS) m_bbt_block = m_dev_blocks;
  m_api_p->BlockSelectApply();

  const std::uint32_t page_bytes = m_page_size_bytes;
  const std::uint32_t symbol_words = (m_page_size + m_spare_sz) / 4 * m_dev_word_size;
  for (int s = 0; s < 4; ++s) {
    if (m_block_map[s] == nullptr) {
      m_block_map[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_dev_blocks * 4));
      if (m_block_map[s] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
        return;
      }
      for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_block_map[s][b] = NO_BLOCK;
    }
    if (m_bbt_page_p[s] == nullptr) {
      m_bbt_page_p[s] = static_cast<std::uint8_t*>(m_api_p->HostBufGet(page_bytes));
      if (m_bbt_page_p[s] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
        return;
      }
      std::memset(m_bbt_page_p[s], 0xFF, page_bytes);
    }
    // The symbol work area of the sector code, held for the scheme's life (the shared encoder
    // keeps its own).
    if (m_rs_symbols_p[s] == nullptr) {
      m_rs_symbols_p[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(symbol_words * 4));
      if (m_rs_symbols_p[s] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
        return;
      }
    }
  }
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  BlockNumTranslate(logical, phys, 0);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t) {
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  for (int s = 0; s < 4; ++s) {
    phys[s] = m_block_map[s] != nullptr ? m_block_map[s][logical] : NO_BLOCK;
    if (phys[s] >= m_dev_blocks) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
      return;
    }
  }
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block < m_bbt_block || page != 0) return;
  ose::dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block), static_cast<int>(page));
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < 4; ++s) data[s] = m_bbt_page_p[s];
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                            ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
  ose::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  ose::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
  bool result = false;
  char line[100];
  for (int s = 0; s < 4; ++s) {
    // The base has already cut a longer list back to m_blk_bad_max, so this holds only for a
    // list that grew since.
    if (m_bb_listed[s] > m_blk_bad_max) {
      std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(m_bb_listed[s]), 4 - s, static_cast<int>(m_blk_bad_max));
      m_api_p->EvtLogWrite(line);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) result = true;
      continue;
    }
    TablePageBuild(s);
  }
  ose::dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  MapBlocks();
  return result;
}

void BBMgr_NFC_GMPF_LinBBT::TablePageBuild(int s) {
  std::uint8_t* page = m_bbt_page_p[s];
  if (page == nullptr) return;
  const std::uint32_t bytes = m_page_size_bytes;
  std::memset(page, 0xFF, bytes);
  if (m_dev_word_size == 1)
    std::memcpy(page + kRecordAt, kRecordX8, sizeof kRecordX8);
  else if (m_dev_word_size == 2)
    std::memcpy(page + kRecordAt, kRecordX16, sizeof kRecordX16);
  else
    ose::dbgprintf("Not Supportted !!! \n");
  Bbt2BitPage::Layout layout;
  layout.dev_blocks = m_dev_blocks;
  layout.main_bytes = m_mainarea_sz_bytes;
  layout.page_bytes = bytes;
  layout.signature_offset = kRecordAt;
  layout.file = FILE_NAME;
  const Bbt2BitPage table(std::move(layout));
  table.MapWrite(page, bytes, m_bb_table_p[s], qmp::ListedCount(*this, s));
  nfc_sector_page::SectorEccWrite(page);
  ose::dbgprintf("\n ECC for Socket# %d: ", 4 - s);
  for (std::size_t k = 0; k < nfc_sector_page::CHECK_BYTES; ++k)
    ose::dbgprintf("%02X ", page[nfc_sector_page::MESSAGE_BYTES + k]);
  ose::dbgprintf("\n");
}

void BBMgr_NFC_GMPF_LinBBT::MapBlocks() {
  ose::dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  QmpPartitionScheme::MapBlocks();
}
