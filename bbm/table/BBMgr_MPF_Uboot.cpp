// BBMgr_MPF_Uboot: generic multiple partitions with a sector-layout table pair in the last two
// blocks, and the page-check detection of bad blocks.
#include "bbm/table/BBMgr_MPF_Uboot.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/ecc/ReedSolomon.h"
#include "bbm/table/Bbt2BitPage.h"
#include "bbm/table/NfcSectorPage.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER_SCHEME("Multiple Partition Uboot", 184, "..\\BBMgr_MPF_Uboot", BBMgr_MPF_Uboot::Construct)

namespace {

constexpr const char* kMsgNoMemory = "Not Enough Available memory.";
constexpr const char* kMsgTableTooLarge = "Bad block manager does not support creating tables larger than 1 page.";

// The page the sector layout is made for: four sectors of 512 data bytes and 16 spare bytes.
constexpr std::uint32_t kMainBytes = 2048;
constexpr std::uint32_t kSpareBytes = 64;

// Page bytes whose page-check entries are compared in full: the signature byte, the version
// byte's neighbour and the factory mark.
constexpr std::uint32_t kCheckBytes[3] = {512, 517, 2048};

// The signature text of each copy: 4 bytes, 01, FF FF and its terminating zero.
constexpr std::uint8_t kSignatureTextEnd = 0x00;

}  // namespace

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BBM_CTOR_PARAMS) : BBMgr_GenericMPF(BBM_CTOR_ARGS) {
  const std::uint32_t bytes = PageBytes();
  m_blank_page_p = new (std::nothrow) unsigned char[bytes];
  m_bbt_page_p = new (std::nothrow) unsigned char*[4]();
  if (m_bbt_page_p != nullptr)
    for (int s = 0; s < 4; ++s) m_bbt_page_p[s] = new (std::nothrow) unsigned char[bytes];
  m_mark_data_p = new (std::nothrow) unsigned short[bytes];
  m_mark_mask_p = new (std::nothrow) unsigned short[bytes];
  m_bbt_info_p = new (std::nothrow) unsigned char[m_dev_blocks]();
  if (!Usable()) {
    // Nothing is kept of a construction that failed (the destructor does not run after a raise).
    BuffersFree();
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
    return;
  }
  std::memset(m_blank_page_p, 0xFF, bytes);
  for (std::uint32_t k = 0; k < bytes; ++k) {
    m_mark_data_p[k] = 0x00FF;
    m_mark_mask_p[k] = 0x00FF;
  }
  // The three bytes are compared in full; the upper byte of an 8-bit bus is not driven by the
  // device and is left out (compared, it would differ on every block).
  for (std::uint32_t at : kCheckBytes)
    if (at < bytes) m_mark_mask_p[at] = 0xFF00;
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() { BuffersFree(); }

bool BBMgr_MPF_Uboot::Usable() const {
  if (m_blank_page_p == nullptr || m_bbt_page_p == nullptr || m_mark_data_p == nullptr || m_mark_mask_p == nullptr ||
      m_bbt_info_p == nullptr)
    return false;
  for (int s = 0; s < 4; ++s)
    if (m_bbt_page_p[s] == nullptr) return false;
  return true;
}

void BBMgr_MPF_Uboot::BuffersFree() {
  if (m_bbt_page_p != nullptr)
    for (int s = 0; s < 4; ++s) delete[] m_bbt_page_p[s];
  delete[] m_bbt_page_p;
  delete[] m_blank_page_p;
  delete[] m_mark_data_p;
  delete[] m_mark_mask_p;
  delete[] m_bbt_info_p;
  m_bbt_page_p = nullptr;
  m_blank_page_p = nullptr;
  m_mark_data_p = nullptr;
  m_mark_mask_p = nullptr;
  m_bbt_info_p = nullptr;
}

void BBMgr_MPF_Uboot::Initialize() {
  BBMgr_GenericMPF::Initialize();
  // The sector interleave and the page-check entries (one per page byte, in buffers of one
  // entry per bus word) hold only on this page.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes || m_dev_word_size != 1) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Page of %" PRIu32 " + %" PRIu32 " bytes on a %" PRIu32
                "-bit bus is not supported: the table page needs 2048 + 64 bytes, 8-bit.",
                m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_width_bits);
    return;
  }
  // Two bits a block: the map must fit in the main area (rounded up, so that the last blocks'
  // fields never reach the signature).
  if ((std::uint64_t{m_dev_blocks} + 3) / 4 > MainBytes()) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgTableTooLarge);
    return;
  }
  for (std::uint32_t b = m_dev_blocks - 2; b < m_dev_blocks; ++b) {
    m_api_p->BlockSelectSet(1, b, 1);
    m_api_p->BlockSelectApply();
  }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical + 2 >= m_dev_blocks && logical < m_dev_blocks) {
    for (int s = 0; s < 4; ++s) phys[s] = logical;
    return;
  }
  BBMgr_GenericMPF::BlockNumTranslate(logical, phys);
}

void BBMgr_MPF_Uboot::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                  unsigned char* data[4], ImagePageInfo& info) {
  if (block + 2 < m_dev_blocks || block >= m_dev_blocks || !Usable()) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  if (page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  if (page != 0) {
    GetBlankPage(mode, data);
    return;
  }
  GetBBTable(static_cast<int>(m_dev_blocks - block), mode, data);
  for (int s = 0; s < 4; ++s) InsertECCInPage(data[s]);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, unsigned char** data) {
  mode = DATA_MODE_COMMON;
  data[0] = m_blank_page_p;
}

void BBMgr_MPF_Uboot::GetBBTable(int copy, DATA_MODE_E& mode, unsigned char** data) {
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < 4; ++s) {
    GenerateBBTable(copy, m_bbt_page_p[s], m_bb_table_p[s], static_cast<int>(qmp::ListedCount(*this, s)));
    data[s] = m_bbt_page_p[s];
  }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int copy, unsigned char* page, BadBlkTable* list, int count) {
  const std::uint32_t bytes = PageBytes();
  Bbt2BitPage::Layout layout;
  layout.dev_blocks = m_dev_blocks;
  layout.main_bytes = MainBytes();
  layout.page_bytes = bytes;
  layout.signature_offset = MainBytes();
  layout.signature_bytes = 7;
  layout.reserved.push_back({MainBytes(), std::size_t{bytes} - MainBytes()});
  layout.file = FILE_NAME;
  const Bbt2BitPage table(std::move(layout));
  std::memset(page, 0xFF, bytes);
  if (copy == Bbt2BitPage::COPY_MAIN || copy == Bbt2BitPage::COPY_MIRROR) {
    if (!table.SignatureWrite(page, bytes, static_cast<Bbt2BitPage::COPY_E>(copy))) return;
    page[MainBytes() + 7] = kSignatureTextEnd;
  }
  if (list != nullptr && count > 0) table.MapWrite(page, bytes, list, static_cast<std::uint32_t>(count));
}

void BBMgr_MPF_Uboot::InsertECCInPage(unsigned char* page) {
  if (page == nullptr) return;
  unsigned char sub[nfc_sector_page::SECTOR_BYTES];
  for (unsigned i = 0; i < MainBytes() / nfc_sector_page::DATA_BYTES; ++i) {
    PopulateSubPageBuffer(static_cast<int>(i), page, sub);
    // The check bytes land in sub[519..527]: ecc[7..15] with ecc = sub + 512.
    nfc_sector_ecc::calc_ecc(sub, sub + nfc_sector_page::DATA_BYTES);
    CopyECCToPageBuffer(static_cast<int>(i), page, sub + nfc_sector_page::DATA_BYTES);
  }
  RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int sector, unsigned char* page, unsigned char* sub) {
  nfc_sector_page::MessageGather(page, SECTORS, static_cast<unsigned>(sector), sub);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int sector, unsigned char* page, unsigned char* ecc) {
  nfc_sector_page::CheckScatter(page, SECTORS, static_cast<unsigned>(sector), ecc + nfc_sector_page::CHECK_IN_GROUP);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(unsigned char* page) { nfc_sector_page::Interleave(page, SECTORS); }

bool BBMgr_MPF_Uboot::BadBlocksReadNotify() {
  const bool result = BBMgr_GenericMPF::BadBlocksReadNotify();
  const std::uint32_t first_table_area = m_dev_blocks >= 4 ? m_dev_blocks - 4 : 0;
  char line[96];
  for (int s = 0; s < 4; ++s) {
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t listed = qmp::ListedCount(*this, s);
    for (std::uint32_t k = 0; k < listed; ++k) {
      if (list[k].bad_blk_num < first_table_area) continue;
      std::snprintf(line, sizeof line, "Device failed due to bad block in table area: skt:%d blkNum:%d", s,
                    static_cast<int>(list[k].bad_blk_num));
      m_api_p->EvtLogWrite(line);
      m_api_p->DUTFailReport(AlgorithmTypes::BADBLOCK_READ, static_cast<std::uint8_t>(1u << s), 0, 0);
      break;
    }
  }
  if (!result) DataOnTableBlocksCheck();
  return result;
}

// Page 0 of the table blocks always carries the tables and their other pages FF: a data block
// that the walk lands there (a partition reaching into them) would lose its data, so the socket
// is failed now rather than programmed so.
void BBMgr_MPF_Uboot::DataOnTableBlocksCheck() {
  char line[96];
  for (int s = 0; s < 4; ++s) {
    const std::uint32_t* map = m_log2phys_p[s];
    if (map == nullptr) continue;
    bool failed = false;
    for (std::uint32_t i = 0; i < PARTITIONS && !failed; ++i) {
      if (m_part_start[i] == PART_UNUSED) continue;
      const std::uint64_t data_end = std::uint64_t{m_part_start[i]} + m_part_length[i];
      for (std::uint64_t l = m_part_start[i]; l < data_end && l < m_dev_blocks; ++l) {
        const std::uint32_t phys = map[l];
        if (phys == NO_BLOCK || phys + 2 < m_dev_blocks) continue;
        std::snprintf(line, sizeof line, "Data block %d of partition %d lands on table block %d: skt:%d",
                      static_cast<int>(l), static_cast<int>(i), static_cast<int>(phys), s);
        m_api_p->EvtLogWrite(line);
        m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
        failed = true;
        break;
      }
    }
  }
}

bool BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
  if (m_bbt_info_p != nullptr) std::memset(m_bbt_info_p, 0, m_dev_blocks);
  return true;
}

bool BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int, int& page, unsigned short* compareData,
                                       unsigned short* compareMask) {
  page = index;
  if (m_mark_data_p == nullptr || m_mark_mask_p == nullptr) return true;
  std::memcpy(compareData, m_mark_data_p, std::size_t{PageBytes()} * sizeof(unsigned short));
  std::memcpy(compareMask, m_mark_mask_p, std::size_t{PageBytes()} * sizeof(unsigned short));
  return true;
}

int BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, unsigned short* mismatch) {
  const unsigned r = unsigned{mismatch[kCheckBytes[0]]} & mismatch[kCheckBytes[1]] & mismatch[kCheckBytes[2]];
  if (r != 0 && m_bbt_info_p != nullptr && block >= 0 && static_cast<std::uint32_t>(block) < m_dev_blocks)
    m_bbt_info_p[block] = static_cast<unsigned char>(r & 0xFF);
  return 0;
}

bool BBMgr_MPF_Uboot::BB_GetBadBlockInfo(unsigned char* blockMasks) {
  if (blockMasks == nullptr) return false;
  if (m_bbt_info_p == nullptr)
    std::memset(blockMasks, 0, m_dev_blocks);
  else
    std::memcpy(blockMasks, m_bbt_info_p, m_dev_blocks);
  return true;
}
