// BBMgr_L5000_MPF_BBT: SMP partitions, the signature and table pages of the table block with
// their BCH parity, and the four-consecutive-bad-blocks rule.
#include "bbm/table/BBMgr_L5000_MPF_BBT.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("L5000 Multiple Partition style", 117, "..\\BBMgr_L5000_MPF_BBT", BBMgr_L5000_MPF_BBT::Construct)

namespace {

const char* const kSmpStartKeys[16] = {QMP_PARTITION_KEY_TEXTS("SMP", "Start")};
const char* const kSmpEndKeys[16] = {QMP_PARTITION_KEY_TEXTS("SMP", "End")};
const char* const kSmpLengthKeys[16] = {QMP_PARTITION_KEY_TEXTS("SMP", "Length")};

// The keys hold block numbers, as the QMP keys do.
constexpr QmpVariant kL5000Variant{
    .file = BBMgr_L5000_MPF_BBT::FILE_NAME,
    .keys = {kSmpStartKeys, kSmpEndKeys, kSmpLengthKeys, nullptr, nullptr, nullptr},
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
};

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr unsigned char kSignature[4] = {0xBB, 0xBB, 0xAC, 0xAC};
constexpr std::uint32_t kSignatureOffset = 28;  // in sector 0 of the signature page

}  // namespace

BBMgr_L5000_MPF_BBT::BBMgr_L5000_MPF_BBT(BBM_CTOR_PARAMS)
    : QmpPartitionScheme16(BBM_CTOR_ARGS, kL5000Variant), m_sig_page_p(nullptr) {
  ose::dbgprintf("BBMgr_L5000_MPF_BBT: ctor\n");
  for (auto& p : m_bbt_page_p) p = nullptr;
}

BBMgr_L5000_MPF_BBT::~BBMgr_L5000_MPF_BBT() {
  ose::dbgprintf("BBMgr_L5000_MPF_BBT: dtor\n");
  delete[] m_sig_page_p;
  m_sig_page_p = nullptr;
  for (auto& p : m_bbt_page_p) {
    delete[] p;
    p = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_L5000_MPF_BBT::Initialize() {
  GeometryCheck();
  BadBlockMgr::Initialize();
  ose::dbgprintf("BBMgr_L5000_MPF_BBT: Initialize\n");

  auto page_get = [this](unsigned short line) {
    auto* p = new (std::nothrow) unsigned char[PAGE_BYTES];
    if (p == nullptr) ErrorRaise(ERR_SETTING, line, FILE_NAME, kMsgNoMemory);
    return p;
  };
  if (m_sig_page_p == nullptr) {
    ose::dbgprintf("Write the signature in the 1st page of the last block.\n");
    m_sig_page_p = page_get(__LINE__);
    if (m_sig_page_p == nullptr) return;
    std::memset(m_sig_page_p, 0xFF, PAGE_BYTES);
    m_sig_page_p[3] = 0x00;
    std::memcpy(m_sig_page_p + kSignatureOffset, kSignature, sizeof kSignature);
    // The page is fixed: its parities are those of this content (sector 0 9E 4B 78 80 5E 19 A0,
    // sectors 1 to 3 D7 EC 33 C6 69 53 80, tail 13 42 A4 88 A1 01 D0).
    for (std::uint32_t k = 0; k < 4; ++k)
      CalculateECC(m_sig_page_p + SECTOR_STRIDE * k + SECTOR, m_sig_page_p + SECTOR_STRIDE * k, SECTOR);
    CalculateECC(m_sig_page_p + TAIL_PARITY_OFFSET, m_sig_page_p + TAIL_OFFSET, TAIL_BYTES);
    if (m_dev_word_size == 2) SwapEndianBuff(m_sig_page_p, PAGE_BYTES);
  }
  for (auto& page : m_bbt_page_p) {
    if (page != nullptr) continue;
    page = page_get(__LINE__);
    if (page == nullptr) return;
    std::memset(page, 0xFF, PAGE_BYTES);
    TailSignatureWrite(page);
  }
  ose::dbgprintf("Write the signature in the 2nd page of the last block.\n");

  PartitionKeysRead();
  PartitionLayoutCheck();
  ProgramSelectionSet();
  m_api_p->BlockSelectSet(1, m_dev_blocks - 1, 1);
  m_api_p->BlockSelectApply();
  BlockTablesAlloc();
  MarkMapBuild();
}

// The page stream is fixed at 2,112 bytes: a page of another size would be written past (or
// left short of) the stream, and the mark map is sized by the 2,048-byte main area.
void BBMgr_L5000_MPF_BBT::GeometryCheck() {
  if (m_page_size_bytes == PAGE_BYTES && m_mainarea_sz_bytes == MAIN_BYTES) return;
  ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
              "Page size not supported: main area %" PRIu32 " bytes, spare %" PRIu32
              " bytes (the table pages need 2048 + 64).",
              m_mainarea_sz_bytes, m_spare_sz_bytes);
}

void BBMgr_L5000_MPF_BBT::TailSignatureWrite(unsigned char* page) {
  std::memcpy(page + TAIL_SIGNATURE_OFFSET, kSignature, sizeof kSignature);
  // The tail is always FF but for its signature: parity 80 1E 86 EC 1F 84 90.
  CalculateECC(page + TAIL_PARITY_OFFSET, page + TAIL_OFFSET, TAIL_BYTES);
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_L5000_MPF_BBT::BadBlocksReadNotify() {
  ose::dbgprintf("BBMgr_L5000_MPF_BBT: BadBlocksReadNotify\n");
  bool result = BadBlockMgr::BadBlocksReadNotify();
  if (result) return result;
  result = ConsecutiveCheck();
  if (!result) {
    ose::dbgprintf("BBMgr_L5000_MPF_BBT: MapBlocks\n");
    MapBlocks();
  }
  return result;
}

bool BBMgr_L5000_MPF_BBT::ConsecutiveCheck() {
  bool end = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t listed = ListedCount(s);
    std::uint32_t steps = 0;
    for (std::uint32_t k = 1; k < listed; ++k) {
      const std::uint32_t prev = list[k - 1].bad_blk_num, cur = list[k].bad_blk_num;
      if (cur == prev + 1) {
        if (++steps < 3) continue;
        char msg[64];
        std::snprintf(msg, sizeof msg, "There are 4 bad blocks straight on SKT %d \n",
                      static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
        m_api_p->EvtLogWrite(msg);
        if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) end = true;
        break;
      }
      if (cur > prev + 1) steps = 0;
    }
  }
  return end;
}

void BBMgr_L5000_MPF_BBT::MapSocket(int d) {
  TablePageBuild(d);
  QmpPartitionScheme16::MapSocket(d);
  TableBlockMap(d);
}

void BBMgr_L5000_MPF_BBT::TablePageBuild(int d) {
  unsigned char* page = m_bbt_page_p[d];
  if (page == nullptr) return;
  std::memset(page, 0xFF, PAGE_BYTES);
  TailSignatureWrite(page);
  const BadBlkTable* list = m_bb_table_p[d];
  const std::uint32_t listed = ListedCount(d);
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b < TABLE_BLOCKS) page[SECTOR_STRIDE * (b / 256) + 2 * (b % 256) + 1] = 0x3F;
  }
  MakeSpare(page);
  if (m_dev_word_size == 2) SwapEndianBuff(page, PAGE_BYTES);
}

// The table block is the highest good block; all of the last four bad leave the socket without one.
void BBMgr_L5000_MPF_BBT::TableBlockMap(int d) {
  std::uint32_t* map = m_log2phys_p[d];
  if (map == nullptr) return;
  const BadBlkTable* list = m_bb_table_p[d];
  const std::int64_t lowest = std::int64_t{m_dev_blocks} - 4;
  std::int64_t c = std::int64_t{m_dev_blocks} - 1;
  for (std::uint32_t k = ListedCount(d); k-- > 0 && list[k].bad_blk_num == c;) {
    --c;
    if (c >= lowest) continue;
    char msg[80];
    std::snprintf(msg, sizeof msg, "There is no block for the bad block table on SKT %d. \n",
                  static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
    m_api_p->EvtLogWrite(msg);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
  }
  map[m_dev_blocks - 1] = c < 0 ? NO_BLOCK : static_cast<std::uint32_t>(c);
  if (c >= 0) TableCollisionCheck(d);
}

// A partition whose data the skip pushes onto the table block would have pages 0 and 1 of
// that block programmed twice. Such a socket fails now, once, rather than during the program.
void BBMgr_L5000_MPF_BBT::TableCollisionCheck(int d) {
  const std::uint32_t* map = m_log2phys_p[d];
  const std::uint32_t table = map[m_dev_blocks - 1];
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const std::uint64_t end = std::uint64_t{m_part_start[i]} + m_part_length[i];
    for (std::uint64_t l = m_part_start[i]; l < end && l < m_dev_blocks - 1; ++l) {
      if (map[l] != table) continue;
      char msg[100];
      std::snprintf(msg, sizeof msg, "Partition %d data reach the BB table block %d on SKT %d \n", static_cast<int>(i),
                    static_cast<int>(table), static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Pages and codes

void BBMgr_L5000_MPF_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  QmpPartitionScheme16::PageDataGet(block, page, mode, data, info);
  if (block != m_dev_blocks - 1) return;
  if (page == 0 && m_sig_page_p != nullptr) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_sig_page_p;
    ose::dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 1st page\n");
  } else if (page == 1) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_bbt_page_p[s];
    ose::dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 2nd page\n");
  }
}

void BBMgr_L5000_MPF_BBT::MakeSpare(unsigned char* page) {
  ose::dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : MakeSpare\n");
  for (std::uint32_t k = 0; k < 4; ++k)
    CalculateECC(page + SECTOR_STRIDE * k + SECTOR, page + SECTOR_STRIDE * k, SECTOR);
  CalculateECC(page + TAIL_PARITY_OFFSET, page + TAIL_OFFSET, TAIL_BYTES);
}

void BBMgr_L5000_MPF_BBT::CalculateECC(unsigned char* parity, const unsigned char* data, std::uint32_t length) {
  BchMsbFirst7Encode(data, length, parity);
}

void BBMgr_L5000_MPF_BBT::SwapEndianBuff(unsigned char* buffer, std::uint32_t bytes) {
  for (std::uint32_t k = 0; k + 1 < bytes; k += 2) std::swap(buffer[k], buffer[k + 1]);
}

std::uint32_t BBMgr_L5000_MPF_BBT::SwapEndian(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}
