// BBMgr_MPF_BTTS: QMP partitions with per-partition skipping, and the bad-block list and
// status pages of block 0 with their CRC-16 and sector BCH parities.
#include "bbm/table/BBMgr_Skip_MPF_BTSS.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/CheckCodes.h"
#include "bbm/partition/BBMgr_GenericMPF.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip MPF BTSS", 237, "..\\BBMgr_Skip_MPF_BTSS", BBMgr_MPF_BTTS::Construct)

namespace {

const char* const kAttributeKeys[16] = {QMP_PARTITION_KEY_TEXTS("QMP", "Attribute")};

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr const char* kMsgWorkSpace = "Work Space not large enough, check Database !!!";
constexpr const char* kNotEnoughFmt = "Not enough blocks in partition %d on DUT%d \n";

constexpr unsigned char kListSignature[4] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr unsigned char kStatusSignature[4] = {'S', 'T', 'A', 'T'};

}  // namespace

BBMgr_MPF_BTTS::BBMgr_MPF_BTTS(BBM_CTOR_PARAMS)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_spare_sz_bytes),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_block_bytes(m_pages_per_blk * m_page_bytes),
      m_work_space_size(0),
      m_work_space_p(nullptr) {
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_part_start[i] = PART_UNUSED;
    m_part_end[i] = PART_UNUSED;
    m_part_length[i] = 0;
    m_part_size[i] = 0;
    m_part_attribute[i] = 0;
    for (auto& socket : m_part_bad_count) socket[i] = 0;
  }
  for (auto& map : m_block_map) map = nullptr;
  for (auto& key : m_part_keys) key = nullptr;
}

BBMgr_MPF_BTTS::~BBMgr_MPF_BTTS() {
  ose::dbgprintf("BBMgr_MPF_BTTS: dtor\n");
  for (auto& map : m_block_map) {
    if (map != nullptr) m_api_p->HostBufFree(map);
    map = nullptr;
  }
}

QmpPartitionTable BBMgr_MPF_BTTS::Partitions() {
  QmpPartitionTable parts;
  parts.count = PARTITIONS;
  parts.start = m_part_start;
  parts.end = m_part_end;
  parts.length = m_part_length;
  parts.size = m_part_size;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) parts.bad_cnt[s] = m_part_bad_count[s];
  return parts;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_MPF_BTTS::Initialize() {
  BadBlockMgr::Initialize();
  GeometryCheck();
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_part_keys[i] = kQmpStartKeys[i];
    m_part_keys[PARTITIONS + i] = kQmpEndKeys[i];
    m_part_keys[2 * PARTITIONS + i] = kQmpLengthKeys[i];
    m_part_keys[3 * PARTITIONS + i] = kAttributeKeys[i];
  }
  const QmpPartitionTable parts = Partitions();
  qmp::PartitionKeysRead(*this, parts, QMP_KEYS_LITERAL, FILE_NAME, [this](std::uint32_t i) {
    SFValueGetPrivate(m_part_keys[3 * PARTITIONS + i], &m_part_attribute[i], __LINE__, FILE_NAME);
  });
  // Block 0 (the table pages) is selected whatever the partitions say.
  BBMgr_GenericMPF::PartitionSelectionBuild(*this, parts, FILE_NAME, TABLE_BLOCK);
  Block0Check();

  void* where = nullptr;
  const std::uint32_t bytes = m_api_p->WorkSpaceGet(&where);
  if (where == nullptr || bytes < WorkSpaceNeed()) {
    ErrorRaise(ERR_BBT_NO_MEMORY, __LINE__, FILE_NAME, kMsgWorkSpace);
    return;
  }
  m_work_space_p = static_cast<unsigned char*>(where);
  m_work_space_size = bytes;
  for (auto& map : m_block_map) {
    if (!HostBufOnce(map, m_dev_blocks * 4, FILE_NAME, __LINE__, kMsgNoMemory)) return;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = NO_BLOCK;
  }
}

// The status page's fields reach main byte 2,021 and the four sector parities spare byte 58:
// a smaller page would put them into the next page image or past the work space.
void BBMgr_MPF_BTTS::GeometryCheck() {
  if (m_main_bytes >= MAIN_BYTES_MIN && m_spare_bytes >= SPARE_BYTES_MIN) return;
  ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
              "Page size not supported: main area %" PRIu32 " bytes, spare %" PRIu32
              " bytes (the table pages need at least %" PRIu32 " + %" PRIu32 ").",
              m_main_bytes, m_spare_bytes, MAIN_BYTES_MIN, SPARE_BYTES_MIN);
}

// Logical block 0 carries the table pages; only a partition that starts at block 0 maps it. A
// layout without one would leave block 0 selected with no physical block to go to.
void BBMgr_MPF_BTTS::Block0Check() {
  for (std::uint32_t i = 0; i < PARTITIONS; ++i)
    if (m_part_start[i] == TABLE_BLOCK) return;
  ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME,
             "Block 0 (the bad-block list and status pages) is in no partition: no partition Start is 0.");
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_MPF_BTTS::BadBlocksReadNotify() {
  const bool result = BadBlockMgr::BadBlocksReadNotify();
  if (!result) MapBlocks();
  SetWorkSpace_FF();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) TablePagesBuild(s);
  return result;
}

void BBMgr_MPF_BTTS::MapBlocks() {
  const QmpPartitionTable parts = Partitions();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::uint32_t* map = m_block_map[s];
    if (map == nullptr) continue;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = NO_BLOCK;
    for (std::uint32_t i = 0; i < PARTITIONS; ++i) m_part_bad_count[s][i] = 0;
    for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
      if (!IsPartitionUsed(i)) continue;
      qmp::PartitionWalk(*this, parts, s, i, map, 0, FILE_NAME,
                         [&, s, i] { qmp::ShortageCheck(*this, parts, s, i, kNotEnoughFmt, false); });
    }
  }
}

void BBMgr_MPF_BTTS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    phys[s] = m_block_map[s] != nullptr && logical < m_dev_blocks ? m_block_map[s][logical] : NO_BLOCK;
}

// ---------------------------------------------------------------------------------------------
// Table pages

unsigned char* BBMgr_MPF_BTTS::TablePage(int s, bool status) const {
  if (m_work_space_p == nullptr) return nullptr;
  return m_work_space_p + (2 * static_cast<std::uint32_t>(s) + (status ? 1 : 0)) * m_page_bytes;
}

void BBMgr_MPF_BTTS::SetWorkSpace_FF() {
  if (m_work_space_p != nullptr) std::memset(m_work_space_p, 0xFF, m_work_space_size);
}

void BBMgr_MPF_BTTS::PutWordIntoWorkspace(std::uint16_t value, std::uint32_t offset) {
  m_work_space_p[offset] = static_cast<unsigned char>(value >> 8);
  m_work_space_p[offset + 1] = static_cast<unsigned char>(value);
}

std::uint16_t BBMgr_MPF_BTTS::CalcCRC(const unsigned char* data, std::uint32_t length) {
  const std::uint16_t crc = Crc16Poly8005Msb(data, length, CRC_INIT);
  return static_cast<std::uint16_t>((crc >> 8) | (crc << 8));
}

void BBMgr_MPF_BTTS::Compute512_ECC_TYPE_18(const unsigned char* sector, unsigned char* parity) {
  BchCodeGet(13, BCH_POLY_GF13, 8).Encode(sector, SECTOR, parity, BCH_LAYOUT_MSB_FIRST);
}

void BBMgr_MPF_BTTS::CalcECC(unsigned char* page) const {
  unsigned char* spare = page + m_main_bytes;
  for (std::uint32_t k = 0; k < SECTORS; ++k)
    Compute512_ECC_TYPE_18(page + SECTOR * k, spare + PARITY_OFFSET + PARITY_STRIDE * k);
}

void BBMgr_MPF_BTTS::TablePagesBuild(int s) {
  if (m_work_space_p == nullptr) return;
  const std::uint32_t list_at = 2 * static_cast<std::uint32_t>(s) * m_page_bytes;
  const std::uint32_t status_at = list_at + m_page_bytes;
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t n = qmp::ListedCount(*this, s);
  // The list and its CRC must stay within the main area (n is bounded by the job's bad-block
  // maximum, 1,020 entries fit a 2,048-byte main area).
  if (8 + std::uint64_t{2} * n > m_main_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Too many bad blocks for the bad-block list page: %" PRIu32 " on DUT%d (at most %" PRIu32 ").", n,
                s + 1, (m_main_bytes - 8) / 2);
    return;
  }

  std::memcpy(m_work_space_p + list_at, kListSignature, sizeof kListSignature);
  PutWordIntoWorkspace(static_cast<std::uint16_t>(n), list_at + 4);
  // Block numbers are 16-bit fields: higher numbers keep their low 16 bits.
  for (std::uint32_t k = 0; k < n; ++k)
    PutWordIntoWorkspace(static_cast<std::uint16_t>(list[k].bad_blk_num), list_at + 6 + 2 * k);

  std::memcpy(m_work_space_p + status_at, kStatusSignature, sizeof kStatusSignature);
  PutWordIntoWorkspace(static_cast<std::uint16_t>(n), status_at + 4);
  PutWordIntoWorkspace(0x0001, status_at + 6);
  PutWordIntoWorkspace(0x0001, status_at + 8);
  std::memset(m_work_space_p + status_at + 10, 0x00, 6);
  std::memset(m_work_space_p + status_at + 1266, 0x00, 4);

  PutWordIntoWorkspace(CalcCRC(m_work_space_p + list_at, 6 + 2 * n), list_at + 6 + 2 * n);
  PutWordIntoWorkspace(CalcCRC(m_work_space_p + status_at, STATUS_CRC_OFFSET), status_at + STATUS_CRC_OFFSET);
  CalcECC(m_work_space_p + list_at);
  CalcECC(m_work_space_p + status_at);
}

void BBMgr_MPF_BTTS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  if (block != TABLE_BLOCK || page > STATUS_PAGE || m_work_space_p == nullptr) {
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, info);
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, page == STATUS_PAGE);
}
