// BBMgr_SONY_MPF_BBT2: QMP partitions, the main and mirror table pages with their
// Reed-Solomon parity, and the table blocks at the top good blocks of each socket.
#include "bbm/table/BBMgr_SONY_MPF_BBT2.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "bbm/ecc/ReedSolomon.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("SONY Multiple Partition style", 308, "..\\BBMgr_SONY_MPF_BBT2", BBMgr_SONY_MPF_BBT2::Construct)

namespace {

// The selection is set by the scheme itself (SelectionSet); the engine's walk, shortage line
// and key-built mark map are used as they are.
constexpr QmpVariant kSonyVariant{
    .file = BBMgr_SONY_MPF_BBT2::FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FROM_KEYS,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,
};

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr const char* kMsgNoPlace =
    "Can't find the location of Bad Block Marking in Bad Block Table. It would be exceeded the range.";

// The unit-0 record (01, signature, FF FF FF) and its parity, per copy.
constexpr unsigned char kRecordMain[8] = {0x01, 'B', 'b', 't', '0', 0xFF, 0xFF, 0xFF};
constexpr unsigned char kRecordMirror[8] = {0x01, '1', 't', 'b', 'B', 0xFF, 0xFF, 0xFF};
constexpr unsigned char kRecordParityMain[10] = {0x75, 0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93};
constexpr unsigned char kRecordParityMirror[10] = {0x1A, 0xBA, 0x08, 0x2F, 0xE9, 0x8E, 0x15, 0x84, 0x5E, 0xBD};

constexpr unsigned char kClearMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};

}  // namespace

BBMgr_SONY_MPF_BBT2::BBMgr_SONY_MPF_BBT2(BBM_CTOR_PARAMS)
    : QmpPartitionScheme16(BBM_CTOR_ARGS, kSonyVariant), m_mirror_table_blk(0), m_main_table_blk(0) {
  ose::dbgprintf("BBMgr_SONY_MPF_BBT2: ctor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bbt_mirror_page_p[s] = nullptr;
    m_bbt_main_page_p[s] = nullptr;
    m_location_mirror[s] = NO_BLOCK;
    m_location_main[s] = NO_BLOCK;
  }
}

BBMgr_SONY_MPF_BBT2::~BBMgr_SONY_MPF_BBT2() {
  ose::dbgprintf("BBMgr_SONY_MPF_BBT2: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    delete[] m_bbt_mirror_page_p[s];
    delete[] m_bbt_main_page_p[s];
    m_bbt_mirror_page_p[s] = nullptr;
    m_bbt_main_page_p[s] = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Initialize

std::uint32_t BBMgr_SONY_MPF_BBT2::PageBufBytes() const {
  return m_page_size_bytes > PAGE_BYTES ? m_page_size_bytes : PAGE_BYTES;
}

void BBMgr_SONY_MPF_BBT2::PageClear(unsigned char* page, bool main) const {
  std::memset(page, 0xFF, PageBufBytes());
  std::memcpy(page + RECORD_OFFSET, main ? kRecordMain : kRecordMirror, sizeof kRecordMain);
  std::memcpy(page + RECORD_PARITY_OFFSET, main ? kRecordParityMain : kRecordParityMirror, PARITY_BYTES);
}

void BBMgr_SONY_MPF_BBT2::Initialize() {
  BadBlockMgr::Initialize();
  ose::dbgprintf("BBMgr_SONY_MPF_BBT2: Initialize\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_bbt_mirror_page_p[s] != nullptr && m_bbt_main_page_p[s] != nullptr) continue;
    for (auto* slot : {&m_bbt_mirror_page_p[s], &m_bbt_main_page_p[s]}) {
      if (*slot != nullptr) continue;
      *slot = new (std::nothrow) unsigned char[PageBufBytes()];
      if (*slot == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
        return;
      }
    }
    PageClear(m_bbt_mirror_page_p[s], false);
    PageClear(m_bbt_main_page_p[s], true);
  }
  PartitionKeysRead();
  LayoutCheck();
  SelectionSet();
  BlockTablesAlloc();
  MarkMapBuild();
}

// The gaps are measured from the previous used partition, so the used partitions must follow
// one another without overlap, each with its data inside its range, and the data must stay
// below the two table blocks: otherwise a gap would wrap or two writers would share a block.
void BBMgr_SONY_MPF_BBT2::LayoutCheck() {
  std::int64_t prev = -1;  // index of the previous used partition
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const unsigned n = i + 1;
    const std::uint32_t start = m_part_start[i], end = m_part_end[i], length = m_part_length[i];
    if (end == PART_UNUSED) continue;  // left to the walk's assertion at power-up
    if (start > end) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition Start address exceeds end address: partition %u Start %" PRIu32 ", End %" PRIu32 ".", n,
                  start, end);
      return;
    }
    if (length > m_part_size[i]) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition length exceeds partition size: partition %u Length %" PRIu32 ", Size %" PRIu32 ".", n,
                  length, m_part_size[i]);
      return;
    }
    if (prev >= 0 && start <= m_part_end[prev]) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition overlap: partition %u Start %" PRIu32 " is not above partition %u End %" PRIu32 ".", n,
                  start, static_cast<unsigned>(prev + 1), m_part_end[prev]);
      return;
    }
    if (std::uint64_t{start} + length > std::uint64_t{m_dev_blocks} - 2) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition %u data reach the BB table blocks: Start %" PRIu32 ", Length %" PRIu32
                  ", table blocks %" PRIu32 " and %" PRIu32 ".",
                  n, start, length, m_dev_blocks - 2, m_dev_blocks - 1);
      return;
    }
    prev = i;
  }
}

// Every block outside the data of the used partitions leaves the program selection, working
// from partition 16 down, each range from its top block down; then the two table blocks join.
void BBMgr_SONY_MPF_BBT2::SelectionSet() {
  const auto deselect = [this](std::uint64_t lo, std::uint64_t hi) {
    if (hi > m_dev_blocks) hi = m_dev_blocks;
    for (std::uint64_t b = hi; b > lo; --b) m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b - 1), 0);
  };
  const auto data_end = [this](std::uint32_t i) { return std::uint64_t{m_part_start[i]} + m_part_length[i]; };
  bool last = true;
  for (std::uint32_t i = PARTITIONS; i-- > 0;) {
    if (!IsPartitionUsed(i)) {
      m_part_gap[i] = 0;
      m_api_p->BlockSelectApply();
      continue;
    }
    if (last) deselect(data_end(i), m_dev_blocks);
    last = false;
    std::uint64_t lo = 0;
    for (std::uint32_t k = i; k-- > 0;) {
      if (!IsPartitionUsed(k)) continue;
      lo = data_end(k);
      break;
    }
    const std::uint64_t here = m_part_start[i];
    m_part_gap[i] = here > lo ? static_cast<std::uint32_t>(here - lo) : 0;
    if (here > lo) deselect(lo, here);
    m_api_p->BlockSelectApply();
  }
  m_mirror_table_blk = m_dev_blocks - 2;
  m_main_table_blk = m_dev_blocks - 1;
  m_api_p->BlockSelectSet(1, m_mirror_table_blk, 1);
  m_api_p->BlockSelectSet(1, m_main_table_blk, 1);
  m_api_p->BlockSelectApply();
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_SONY_MPF_BBT2::BadBlocksReadNotify() {
  ose::dbgprintf("BBMgr_SONY_MPF_BBT2: BadBlocksReadNotify\n");
  const bool result = BadBlockMgr::BadBlocksReadNotify();
  if (!result) {
    ose::dbgprintf("BBMgr_SONY_MPF_BBT2: MapBlocks\n");
    MapBlocks();
  }
  return result;
}

void BBMgr_SONY_MPF_BBT2::MapSocket(int d) {
  TablePagesBuild(d);
  QmpPartitionScheme16::MapSocket(d);
  TableBlocksFind(d);
  TableCollisionCheck(d);
}

void BBMgr_SONY_MPF_BBT2::TablePagesBuild(int d) {
  unsigned char* mirror = m_bbt_mirror_page_p[d];
  unsigned char* main = m_bbt_main_page_p[d];
  if (mirror == nullptr || main == nullptr) return;
  PageClear(mirror, false);
  PageClear(main, true);
  const BadBlkTable* list = m_bb_table_p[d];
  const std::uint32_t listed = ListedCount(d);
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b >= UNIT_BLOCKS * UNITS) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoPlace);
      return;
    }
    // Unit u's entries start at 540u: byte b / 4 + 28u.
    const std::uint32_t at = b / 4 + 28 * (b / UNIT_BLOCKS);
    mirror[at] &= kClearMask[b % 4];
    main[at] &= kClearMask[b % 4];
  }
  MakeSpare(mirror);
  MakeSpare(main);
  if (m_dev_word_size == 2) {
    SwapEndianBuff(mirror, PAGE_BYTES);
    SwapEndianBuff(main, PAGE_BYTES);
  }
}

// The units the device's blocks reach, a partial last one included.
void BBMgr_SONY_MPF_BBT2::MakeSpare(unsigned char* page) {
  std::uint32_t units = (m_dev_blocks + UNIT_BLOCKS - 1) / UNIT_BLOCKS;
  if (units > UNITS) units = UNITS;
  if (units == 0) units = 1;
  for (std::uint32_t u = 0; u < units; ++u)
    CalculateECC(page + UNIT_BYTES * u + PARITY_OFFSET, page + UNIT_BYTES * u, 512);
}

// Main: the highest good block; mirror: the next good block below it.
void BBMgr_SONY_MPF_BBT2::TableBlocksFind(int d) {
  ose::dbgprintf("Searching physical location of main,mirror BBT\n");
  const BadBlkTable* list = m_bb_table_p[d];
  std::int64_t main = std::int64_t{m_dev_blocks} - 1, mirror = std::int64_t{m_dev_blocks} - 2;
  std::uint32_t k = ListedCount(d);
  while (k > 0 && list[k - 1].bad_blk_num == main) --main, --mirror, --k;
  ose::dbgprintf("FindmainBBT::m_location_main\n");
  while (k > 0 && list[k - 1].bad_blk_num == mirror) --mirror, --k;
  ose::dbgprintf("FindmainBBT::m_location_mirror\n");
  m_location_main[d] = main >= 0 ? static_cast<std::uint32_t>(main) : NO_BLOCK;
  m_location_mirror[d] = mirror >= 0 ? static_cast<std::uint32_t>(mirror) : NO_BLOCK;
}

// A partition whose data the skip pushes onto a table block would have that block's page 0
// programmed twice. Such a socket fails now, once, rather than during the program.
void BBMgr_SONY_MPF_BBT2::TableCollisionCheck(int d) {
  const std::uint32_t* map = m_log2phys_p[d];
  if (map == nullptr) return;
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const std::uint64_t end = std::uint64_t{m_part_start[i]} + m_part_length[i];
    for (std::uint64_t l = m_part_start[i]; l < end && l < m_dev_blocks; ++l) {
      const std::uint32_t phys = map[l];
      if (phys == NO_BLOCK || (phys != m_location_main[d] && phys != m_location_mirror[d])) continue;
      char msg[100];
      std::snprintf(msg, sizeof msg, "Partition %d data reach the BB table block %d on SKT %d \n", static_cast<int>(i),
                    static_cast<int>(phys), static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Translation, pages and codes

void BBMgr_SONY_MPF_BBT2::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (m_dev_blocks >= 2 && logical == m_main_table_blk) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_location_main[s];
    return;
  }
  if (m_dev_blocks >= 2 && logical == m_mirror_table_blk) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_location_mirror[s];
    return;
  }
  QmpPartitionScheme16::BlockNumTranslate(logical, phys);
}

void BBMgr_SONY_MPF_BBT2::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  QmpPartitionScheme16::PageDataGet(block, page, mode, data, info);
  if (block != m_mirror_table_blk && block != m_main_table_blk) return;
  mode = DATA_MODE_PER_DUT;
  // Only page 0 carries the table; the other pages of the table blocks stay erased.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* table = block == m_main_table_blk ? m_bbt_main_page_p[s] : m_bbt_mirror_page_p[s];
    data[s] = page == 0 ? table : nullptr;
  }
}

void BBMgr_SONY_MPF_BBT2::CalculateECC(unsigned char* parity, const unsigned char* data, std::uint32_t length) {
  RsGf10InvertedEncode(data, length, parity);
}

void BBMgr_SONY_MPF_BBT2::SwapEndianBuff(unsigned char* buffer, std::uint32_t bytes) {
  for (std::uint32_t k = 0; k + 1 < bytes; k += 2) std::swap(buffer[k], buffer[k + 1]);
}
