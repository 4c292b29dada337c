// BBMgr_BBM_GXO: GXO partitions, the replaced range with its spare partition, and the BBT/SBT
// page of the MB partition.
#include "bbm/table/BBMgr_BBM_GXO.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("BBM GXO", 300, "..\\BBMgr_BBM_GXO", BBMgr_BBM_GXO::Construct)

namespace {

const char* const kGxoStartKeys[16] = {QMP_PARTITION_KEY_TEXTS("GXO", "Start")};
const char* const kGxoEndKeys[16] = {QMP_PARTITION_KEY_TEXTS("GXO", "End")};
const char* const kGxoSizeKeys[16] = {QMP_PARTITION_KEY_TEXTS("GXO", "Size")};
const char* const kGxoIdKeys[16] = {QMP_PARTITION_KEY_TEXTS("GXO", "ID")};

// Start, End and Size go through the partition engine as its Start, End and Length columns;
// the ID follows each partition's three keys.
constexpr QmpVariant kGxoVariant{
    .file = BBMgr_BBM_GXO::FILE_NAME,
    .keys = {kGxoStartKeys, kGxoEndKeys, kGxoSizeKeys, nullptr, nullptr, nullptr},
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,
    .special_mark = QmpVariant::SPECIAL_MARK_NO,
};

constexpr const char* kMsgEndBeyondDevice = "Partition End Address exceeds device ID.";
constexpr const char* kMsgRoles = "Error : at least One of partition is incorrect\n";
constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kSectors = 4;
constexpr std::uint32_t kSpareSumOffset = 62;
constexpr unsigned char kGood = 0xFF;
constexpr unsigned char kBad = 0x00;
constexpr unsigned char kReplaced = 0x01;

inline void PutLe16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void PutLe32(unsigned char* p, std::uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

}  // namespace

BBMgr_BBM_GXO::BBMgr_BBM_GXO(BBM_CTOR_PARAMS)
    : QmpPartitionScheme(BBM_CTOR_ARGS, kGxoVariant), m_mb_part(-1), m_ipl_part(-1), m_so_part(-1), m_sbt_part(-1) {
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_part_id[i] = 0;
    m_spec_func_part_id[i] = nullptr;
    m_spec_func_part_size[i] = nullptr;
    m_spec_func_part_start[i] = nullptr;
    m_spec_func_part_end[i] = nullptr;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bbt_page_p[s] = nullptr;
    m_bbt_p[s] = nullptr;
    m_sbt_p[s] = nullptr;
  }
  PartitionTableSet(
      PartitionColumnsReset(m_part_start, m_part_end, m_part_length, m_part_size, m_part_gap, m_part_bad_count),
      {m_spec_func_part_start, m_spec_func_part_end, m_spec_func_part_size});
}

BBMgr_BBM_GXO::~BBMgr_BBM_GXO() {
  ose::dbgprintf("BBMgr_BBM_GXO: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_bbt_page_p[s] != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(m_bbt_page_p[s]);
    m_bbt_page_p[s] = m_bbt_p[s] = m_sbt_p[s] = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_BBM_GXO::Initialize() {
  GeometryCheck();
  BadBlockMgr::Initialize();
  PartitionKeysRead();
  PartitionLayoutCheck();
  RolesFind();
  ProgramSelectionSet();
  BlockTablesAlloc();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_bbt_page_p[s] == nullptr) {
      m_bbt_page_p[s] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
      if (m_bbt_page_p[s] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
        return;
      }
      std::memset(m_bbt_page_p[s], 0xFF, m_page_sz_bytes);
    }
    m_bbt_p[s] = m_bbt_page_p[s] + BBT_OFFSET;
    m_sbt_p[s] = m_bbt_page_p[s] + SBT_OFFSET;
  }
  // The data blocks of every used partition (Start to Start + Size - 1) are programmed.
  for (std::uint32_t i = PARTITIONS; i-- > 0;) {
    if (!IsPartitionUsed(i)) continue;
    const std::uint64_t end = std::uint64_t{m_part_start[i]} + m_part_length[i];
    for (std::uint64_t b = m_part_start[i]; b < end && b < m_dev_blocks; ++b)
      m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), 1);
    m_api_p->BlockSelectApply();
  }
}

// The page holds the tables and four sector codes in 2,048 main bytes and 64 spare bytes.
void BBMgr_BBM_GXO::GeometryCheck() {
  if (m_mainarea_sz_bytes >= MAIN_MIN && m_spare_sz_bytes >= SPARE_MIN) return;
  ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
              "Page too small for the BBT/SBT page: main area %" PRIu32 " bytes, spare %" PRIu32
              " bytes (needs at least 2048 and 64).",
              m_mainarea_sz_bytes, m_spare_sz_bytes);
}

void BBMgr_BBM_GXO::PartitionKeysReadNotify(std::uint32_t i) {
  m_spec_func_part_id[i] = kGxoIdKeys[i];
  SFValueGetPrivate(m_spec_func_part_id[i], &m_part_id[i], __LINE__, FILE_NAME);
  if (m_part_end[i] >= m_dev_blocks && m_part_end[i] != PART_UNUSED)
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgEndBeyondDevice);
}

// The first MB, SO and RO partitions by their IDs. Every role the layout uses must name a
// partition that is used: the MB partition, the IPL partition after it, SO, and the SBT
// partition after RO; otherwise the later steps would index a partition before the first or
// after the last, or take the all-ones Start of an unused one as a block number.
void BBMgr_BBM_GXO::RolesFind() {
  m_mb_part = m_so_part = m_sbt_part = -1;
  bool ro_found = false;
  for (std::uint32_t i = 0; i < PARTITIONS && (m_mb_part < 0 || m_so_part < 0 || !ro_found); ++i) {
    const std::uint32_t id = m_part_id[i];
    if (id == ID_MB && m_mb_part < 0) {
      m_mb_part = static_cast<std::int32_t>(i);
    } else if (id == ID_SO && m_so_part < 0) {
      m_so_part = static_cast<std::int32_t>(i);
    } else if (id == ID_RO && !ro_found) {
      ro_found = true;
      if (i + 1 == PARTITIONS)
        m_api_p->EvtLogWrite("Please Add SBT area\n");
      else
        m_sbt_part = static_cast<std::int32_t>(i + 1);
    }
  }
  m_ipl_part = m_mb_part + 1;
  if (m_mb_part < 0 || m_so_part < 0 || m_sbt_part < 0) {
    m_api_p->EvtLogWrite(kMsgRoles);
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgRoles);
    return;
  }
  for (std::int32_t i : {m_mb_part, m_ipl_part, m_so_part, m_sbt_part}) {
    if (!IsPartitionUsed(static_cast<std::uint32_t>(i))) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgRoles);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_BBM_GXO::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (unsigned char* page : m_bbt_page_p)
    if (page != nullptr) std::memset(page, 0xFF, m_page_sz_bytes);
  const unsigned ipl_bad = CheckIPLIsBad();
  if (ipl_bad != 0) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if ((ipl_bad & (1u << s)) == 0) continue;
      char msg[64];
      std::snprintf(msg, sizeof msg, "%d socket at least one of blk 27 or 28 is bad!!!\n",
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
      m_api_p->EvtLogWrite(msg);
    }
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(ipl_bad), 0, 1);
  }
  if (!stop) MapBlocks();
  MakeBBTSBTAndMap();
  GenBBTPage();
  return stop;
}

unsigned BBMgr_BBM_GXO::CheckIPLIsBad() {
  if (m_ipl_part < 0 || !IsPartitionUsed(static_cast<std::uint32_t>(m_ipl_part))) return 0;
  const std::uint64_t first = m_part_start[m_ipl_part];
  unsigned mask = 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t listed = ListedCount(s);
    for (std::uint32_t k = 0; k < listed; ++k)
      if (list[k].bad_blk_num == first || list[k].bad_blk_num == first + 1) mask |= 1u << s;
  }
  return mask;
}

std::uint16_t BBMgr_BBM_GXO::SbtGet(int s, std::uint32_t b) const {
  const unsigned char* e = m_sbt_p[s] + 2 * std::size_t{b};
  return static_cast<std::uint16_t>(e[0] | e[1] << 8);
}

void BBMgr_BBM_GXO::SbtSet(int s, std::uint32_t b, std::uint16_t v) { PutLe16(m_sbt_p[s] + 2 * std::size_t{b}, v); }

int BBMgr_BBM_GXO::MakeBBTSBTAndMap() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_bbt_page_p[s] != nullptr) SocketTables(s);
  return 0;
}

void BBMgr_BBM_GXO::SocketTables(int s) {
  unsigned char* bbt = m_bbt_p[s];
  std::memset(bbt, kGood, TABLE_ENTRIES);
  std::memset(m_sbt_p[s], 0xFF, 2 * TABLE_ENTRIES);
  if (m_so_part < 0 || m_sbt_part < 0) return;

  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = ListedCount(s);
  for (std::uint32_t k = 0; k < listed && list[k].bad_blk_num < TABLE_ENTRIES; ++k) bbt[list[k].bad_blk_num] = kBad;

  // The spare partition's bad blocks; its End block is never a replacement.
  const std::uint32_t spare_first = m_part_start[m_sbt_part];
  const std::uint32_t spare_end = m_part_end[m_sbt_part];
  for (std::uint32_t b = spare_first; b < spare_end && b < TABLE_ENTRIES; ++b)
    if (bbt[b] == kBad) SbtSet(s, b, 0x0000);

  // Each bad block of the replaced range takes the next good spare block, in ascending order.
  // A replacement must itself lie within the table, so candidates stop at its last entry.
  const std::uint32_t first = m_part_start[m_so_part];
  std::uint32_t taken = 0;
  for (std::uint32_t b = first; b < spare_first && b < TABLE_ENTRIES; ++b) {
    if (bbt[b] == kGood) continue;
    std::uint32_t good = 0, r = 0;
    bool found = false;
    for (std::uint32_t c = spare_first; c < spare_end && c < TABLE_ENTRIES && !found; ++c)
      if (bbt[c] == kGood && good++ == taken) r = c, found = true;
    if (!found) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "Fetal error, unable find replacment for block: Dut %d blk %d => \n", s,
                    static_cast<int>(b));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0xDEAD, 0x11);
      continue;
    }
    bbt[b] = kReplaced;
    SbtSet(s, b, static_cast<std::uint16_t>(r));
    SbtSet(s, r, static_cast<std::uint16_t>(b));
    ++taken;
  }

  // The replaced range maps onto itself and its replacements; a bad block left without a
  // replacement (its socket has failed) keeps the skip mapping.
  std::uint32_t* map = m_log2phys_p[s];
  if (map == nullptr) return;
  for (std::uint32_t b = first; b < spare_first && b < TABLE_ENTRIES; ++b) {
    if (bbt[b] == kGood)
      map[b] = b;
    else if (bbt[b] == kReplaced)
      map[b] = SbtGet(s, b);
  }
  if (taken != 0) ReplacementCollisionCheck(s);
}

// Data of the SBT partition itself lie on its first good blocks, the very blocks handed out
// as replacements: such a block would be programmed twice. The socket fails now, once.
void BBMgr_BBM_GXO::ReplacementCollisionCheck(int s) {
  const std::uint32_t* map = m_log2phys_p[s];
  const std::uint64_t data_first = m_part_start[m_sbt_part];
  const std::uint64_t data_end = data_first + m_part_length[m_sbt_part];
  for (std::uint64_t l = data_first; l < data_end && l < m_dev_blocks; ++l) {
    const std::uint32_t p = map[l];
    if (p >= TABLE_ENTRIES || m_bbt_p[s][p] != kGood || SbtGet(s, p) == 0xFFFF) continue;
    char msg[96];
    std::snprintf(msg, sizeof msg, "SBT partition data reach the replacement block %d on SKT %d \n", static_cast<int>(p),
                  static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    m_api_p->EvtLogWrite(msg);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
    return;
  }
}

std::uint32_t BBMgr_BBM_GXO::CalcCS(const unsigned char* data, std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k < length; ++k) sum += data[k];
  return sum;
}

void BBMgr_BBM_GXO::GenBBTPage() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* p = m_bbt_page_p[s];
    if (p == nullptr) continue;
    p[0] = 0x42, p[1] = 0x42, p[2] = 0x4D, p[3] = 0x00;  // "BBM"
    PutLe32(p + 4, BBT_OFFSET);
    PutLe32(p + 8, SBT_OFFSET);
    PutLe16(p + 12, TABLE_ENTRIES);
    PutLe16(p + 14, 50);
    PutLe16(p + 16, 260);
    PutLe16(p + 18, 60);
    PutLe32(p + 20, CalcCS(m_bbt_p[s], TABLE_ENTRIES));
    PutLe32(p + 24, CalcCS(m_sbt_p[s], 2 * TABLE_ENTRIES));
    PutLe32(p + 28, CalcCS(p, 28));

    unsigned char* spare = p + m_mainarea_sz_bytes;
    spare[6] = 0x42, spare[7] = 0x4D;  // "BM"
    spare[8] = 0x00, spare[9] = 0x00;
    PutLe32(spare + 12, TABLES_END);
    for (std::uint32_t k = 0; k < kSectors; ++k) EccGen_S(p + kSector * k, spare + 16 * k + 2);
    PutLe16(spare + kSpareSumOffset, CalcCS(spare, kSpareSumOffset) & 0xFFFF);
  }
}

// ---------------------------------------------------------------------------------------------
// Page data

void BBMgr_BBM_GXO::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  QmpPartitionScheme::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (m_mb_part < 0 || !IsPartitionUsed(static_cast<std::uint32_t>(m_mb_part))) return;
  if (block < m_part_start[m_mb_part] || block > m_part_end[m_mb_part]) return;
  if (page == 0) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_bbt_page_p[s];
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;  // the other pages are not programmed
}
