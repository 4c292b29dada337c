// SgBbtScheme: maps, table pages, page ECC and table read-back of the SG bad-block table family.
#include "bbm/table/SgBbtScheme.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/Ecc1Hamming.h"
#include "bbm/partition/BBMgr_GenericMPF.h"
#include "bbm/partition/QmpPartitionScheme.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

namespace {

constexpr const char* kKeyHardwareEcc = "Hardware ECC";
constexpr const char* kAttributeFmt = "QMP Partition %d Attribute";
constexpr const char* kNotEnoughFmt = "Not enough blocks in partition %d on DUT%d \n";
constexpr const char* kMsgGeometry = "Not supported NAND GEOMETRY ";
constexpr const char* kMsgWorkSpace = "Work Space not large enough, check Database !!!";
constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr const char* kMsgNoMapMemory = "No engoht memory for m_dwBlockMap\n";
constexpr const char* kMixedFmt = "Fresh and Reprogram devices are mixed %x";

constexpr std::uint8_t kHeaderSignature[4] = {0x42, 0x42, 0x54, 0x00};  // "BBT" and a zero byte
// PutWordIntoWorkspace stores this low byte first, which yields the bytes 42 42 54 00 that
// BB_TableAnalyzeResult compares on read-back. Both constants must change together.
constexpr std::uint32_t kHeaderSignatureWord = 0x00544242;              // the same, least significant byte first
constexpr std::uint32_t kBitmapLengthV1 = 512;
constexpr std::uint32_t kUnitBytes = 256;       // Hamming unit
constexpr std::uint32_t kDataBytes = 1024;      // BCH codeword data
constexpr std::uint32_t kParityBytes = 32;      // BCH codeword parity
constexpr std::uint32_t kCodewordBytes = kDataBytes + kParityBytes;
// Bounds the code array in SocketTablesBuild; 32 units cover 8,192 main bytes.
constexpr std::uint32_t kMaxUnits = 32;

}  // namespace

SgBbtScheme::SgBbtScheme(BBM_CTOR_PARAMS, const SgBbtVariant& variant) : BBMgr_Skip(BBM_CTOR_ARGS), m_variant(&variant) {
  m_main_bytes = m_dev_word_size * m_page_size;
  m_spare_bytes = m_dev_word_size * m_spare_sz;
  m_page_bytes = m_main_bytes + m_spare_bytes;
  m_block_bytes = m_pages_per_blk * m_page_bytes;
  std::memset(m_msg_text, 0, sizeof m_msg_text);
  std::memset(m_table_msg_text, 0, sizeof m_table_msg_text);
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    // PART_UNUSED in Start and End marks a partition as not configured until PartitionKeysRead
    // fills these arrays from the settings.
    m_part_start[i] = PART_UNUSED;
    m_part_end[i] = PART_UNUSED;
    m_part_length[i] = 0;
    m_part_size[i] = 0;
    m_part_attribute[i] = 0;
    m_part_gap[i] = 0;
    for (auto& socket : m_part_bad_count) socket[i] = 0;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_dwBlockMap[s] = nullptr;
    m_phys_blocks[s] = NO_BLOCK;
    m_bbt0_found[s] = 0;
    m_bbt1_found[s] = 0;
    // Zero means that no table has been read for the socket. Block 0 can serve as that mark
    // because a table sits only in the last two logical blocks.
    m_bbt_block[s] = 0;
  }
  m_work_space_p = nullptr;
  m_work_space_bytes = 0;
  m_hw_ecc = 0;
  m_bad_block_info_p = nullptr;
  m_bbt_page_found = -1;
  if (m_page_size == 2048)
    m_bb_mark_offset = 48;
  else
    Raise(ERR_SETTING, __LINE__, kMsgGeometry);
}

// The maps and the read-back buffer go back to the host; the work space is the host's.
SgBbtScheme::~SgBbtScheme() {
  ose::dbgprintf("%s", m_variant->dtor_line);
  if (m_api_p != nullptr) {
    for (auto& map : m_dwBlockMap) {
      if (map != nullptr) m_api_p->HostBufFree(map);
      map = nullptr;
    }
    if (m_bad_block_info_p != nullptr) m_api_p->HostBufFree(m_bad_block_info_p);
  }
  m_bad_block_info_p = nullptr;
}

// Sockets lie one after another in the work space, each with TABLE_PAGES_PER_SOCKET pages of
// m_page_bytes. The result is null until WorkSpaceTake has succeeded, so a caller must either test
// the result or have tested m_work_space_p first.
std::uint8_t* SgBbtScheme::TablePage(int s, std::uint32_t q) const {
  if (m_work_space_p == nullptr || s < 0 || s >= MAX_SOCKET_NUM || q >= TABLE_PAGES_PER_SOCKET) return nullptr;
  return m_work_space_p + (std::size_t{TABLE_PAGES_PER_SOCKET} * static_cast<std::size_t>(s) + q) * m_page_bytes;
}

std::uint32_t SgBbtScheme::ListedCount(int s) const { return qmp::ListedCount(*this, s); }

// ---------------------------------------------------------------------------------------------
// Initialize

void SgBbtScheme::Initialize() {
  BadBlockMgr::Initialize();
  // The table spends two bits on a block, so 4,096 blocks need 1,024 bytes. The 64-bit product
  // avoids a wrap on a large block count.
  const std::uint64_t bitmap_bytes = std::uint64_t{m_dev_blocks} * 2 / 8;
  if (m_variant->version == 2) {
    // One byte per block, in which bit s says that the block is bad on socket s.
    // BB_TableAnalyzeResult fills it and BB_GetBadBlockInfo hands it out.
    if (!HostBufOnce(m_bad_block_info_p, m_dev_blocks, m_variant->file, __LINE__, kMsgNoMemory)) return;
    std::memset(m_bad_block_info_p, 0, m_dev_blocks);
    if (bitmap_bytes > m_mainarea_sz_bytes) {
      std::snprintf(m_msg_text, sizeof m_msg_text,
                    "Current only support BBT 1 page,Device block is %d, page main area size is %d\n",
                    static_cast<int>(m_dev_blocks), static_cast<int>(m_mainarea_sz_bytes));
      m_api_p->EvtLogWrite(m_msg_text);
      Raise(ERR_SETTING, __LINE__, m_msg_text);
      return;
    }
    // The codewords must fill the page without running past it.
    if (m_variant->table_pages > 0 &&
        (m_main_bytes % kDataBytes != 0 || std::uint64_t{m_main_bytes / kDataBytes} * kCodewordBytes > m_page_bytes)) {
      // A page of 2,048 main and 64 spare bytes passes: two codewords of 1,056 bytes take exactly
      // 2,112. With 62 spare bytes GenEccReConstruct would write past the page, so such a page is
      // refused here.
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                  "A page of %" PRIu32 " main and %" PRIu32 " spare bytes holds no whole 1,056-byte BBT codewords.",
                  m_main_bytes, m_spare_bytes);
      return;
    }
  } else {
    // Zero makes SocketTablesBuild put Hamming codes into the spare area; with another value the
    // spare bytes of the table pages stay FF.
    m_hw_ecc = 0;
    SFValueGetPrivate(kKeyHardwareEcc, &m_hw_ecc, __LINE__, m_variant->file);
    std::snprintf(m_msg_text, sizeof m_msg_text, "ECC config for BBT %d \n", static_cast<int>(m_hw_ecc));
    m_api_p->EvtLogWrite(m_msg_text);
    // The bitmap page holds the whole bitmap in its main area.
    if (bitmap_bytes > m_main_bytes) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                  "BBT bitmap of %" PRIu64 " bytes for %" PRIu32 " blocks exceeds the page main area of %" PRIu32
                  " bytes.",
                  bitmap_bytes, m_dev_blocks, m_main_bytes);
      return;
    }
  }
  if (m_variant->partitioned) {
    PartitionKeysRead();
    if (m_variant->version == 2) {
      // This has to pass before GapsDeselect runs, because the unsigned gap subtractions there
      // rely on ordered partitions that lie within the device.
      PartitionLayoutCheck();
      if (m_variant->table_pages > 0) TableBlocksFreeCheck();
    }
  }
  MapsAlloc();
  if (m_variant->partitioned && m_variant->version == 1) {
    PartitionSelectionSet();
  } else if (m_variant->partitioned) {
    GapsDeselect();
  }
  if (m_variant->table_pages > 0) {
    // The partition steps above may have deselected the last two blocks, as they lie outside the
    // partition data. Selecting them again has to come after those steps, or the tables would not
    // be selected for programming.
    m_api_p->BlockSelectSet(1, m_dev_blocks - 1, 1);
    m_api_p->BlockSelectSet(1, m_dev_blocks - 2, 1);
    m_api_p->BlockSelectApply();
  }
  WorkSpaceTake();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_bbt0_found[s] = m_bbt1_found[s] = 0;
}

void SgBbtScheme::PartitionKeysRead() {
  QmpPartitionTable parts;
  // The table only points at the member arrays, so the shared reader fills this object's fields
  // directly. The callback adds the attribute, which the shared structure is not given here; key
  // numbers start at 1, so index 0 reads "QMP Partition 1 Attribute".
  parts.count = PARTITIONS;
  parts.start = m_part_start;
  parts.end = m_part_end;
  parts.length = m_part_length;
  parts.size = m_part_size;
  parts.gap = m_part_gap;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) parts.bad_cnt[s] = m_part_bad_count[s];
  qmp::PartitionKeysRead(*this, parts, QMP_KEYS_FORMATTED, m_variant->file, [this](std::uint32_t i) {
    char key[64];
    std::snprintf(key, sizeof key, kAttributeFmt, static_cast<int>(i) + 1);
    SFValueGetPrivate(key, &m_part_attribute[i], __LINE__, m_variant->file);
  });
}

void SgBbtScheme::PartitionLayoutCheck() {
  const std::uint64_t dev = m_dev_blocks;
  // PARTITIONS is no valid index and stands for "no used partition yet", which skips the overlap
  // test for the first one.
  std::uint32_t prev = PARTITIONS;  // the last used partition before i
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    const unsigned n = i + 1;
    if (!IsPartitionUsed(i)) continue;
    // Used partitions must form an unbroken run from the first. GapsDeselect depends on this when
    // it looks only at the direct neighbour i - 1.
    if (i > 0 && !IsPartitionUsed(i - 1)) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file, "QMP Partition %u is used after unused QMP Partition %u.", n,
                  n - 1);
      return;
    }
    const std::uint32_t start = m_part_start[i];
    // The sum is taken in 64 bits because in 32 bits Start 4,000 with Length 0xFFFFFFFF would wrap
    // to 3,999 and pass the device test.
    const std::uint64_t data_end = std::uint64_t{start} + m_part_length[i];
    if (data_end > dev) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                  "QMP Partition %u: Start %" PRIu32 " and Length %" PRIu32 " run past the device of %" PRIu32
                  " blocks.",
                  n, start, m_part_length[i], m_dev_blocks);
      return;
    }
    // An End of PART_UNUSED sets no upper bound, so the size test applies only when an End is
    // given.
    if (m_part_end[i] != PART_UNUSED && (start > m_part_end[i] || m_part_length[i] > m_part_size[i])) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                  "QMP Partition %u: Start %" PRIu32 ", End %" PRIu32 " and Length %" PRIu32 " do not fit.", n, start,
                  m_part_end[i], m_part_length[i]);
      return;
    }
    if (prev < PARTITIONS) {
      const std::uint64_t prev_data_end = std::uint64_t{m_part_start[prev]} + m_part_length[prev];
      // End is inclusive and reserves blocks beyond the data. After a partition with Start 0,
      // Length 10 and End 19, a Start of 19 is refused and 20 is accepted.
      if (start < prev_data_end || (m_part_end[prev] != PART_UNUSED && start <= m_part_end[prev])) {
        ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                    "QMP Partition %u (Start %" PRIu32 ") is out of order with or overlaps QMP Partition %u (Start %" PRIu32
                    ", End %" PRIu32 ", Length %" PRIu32 ").",
                    n, start, prev + 1, m_part_start[prev], m_part_end[prev], m_part_length[prev]);
        return;
      }
    }
    prev = i;
  }
}

void SgBbtScheme::TableBlocksFreeCheck() {
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i) || m_part_length[i] == 0) continue;
    const std::uint64_t data_end = std::uint64_t{m_part_start[i]} + m_part_length[i];
    // On 2,048 blocks the data may reach block 2045, which leaves 2046 and 2047 to the tables.
    // This compares logical blocks only; TableCollisionCheck compares the physical ones once the
    // bad blocks are known.
    if (data_end + 2 <= m_dev_blocks) continue;
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                "QMP Partition %u: data blocks %" PRIu32 " to %" PRIu64 " reach the BBT blocks %" PRIu32 " and %" PRIu32
                ".",
                static_cast<unsigned>(i + 1), m_part_start[i], data_end - 1, m_dev_blocks - 2, m_dev_blocks - 1);
    return;
  }
}

void SgBbtScheme::PartitionSelectionSet() {
  // Everything is deselected first, so blocks between and behind the partitions stay out without
  // any gap arithmetic.
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i)) continue;
    // The check comes before the 32-bit sum below. When it fails, this partition and the later
    // ones remain deselected.
    if (!BBMgr_GenericMPF::PartitionStartLengthCheck(*this, m_part_start[i], m_part_length[i], m_variant->file)) return;
    const std::uint32_t end = m_part_start[i] + m_part_length[i];
    for (std::uint32_t b = m_part_start[i]; b < end; ++b) m_api_p->BlockSelectSet(1, b, 1);
  }
  TableBlocksFreeCheck();
}

// Partitions checked by PartitionLayoutCheck: every gap is the distance from the previous
// partition's data to this Start, none below zero.
void SgBbtScheme::GapsDeselect() {
  const std::uint32_t dev = m_dev_blocks;
  // PartitionLayoutCheck has bounded this sum by the device size, so 32 bits are enough.
  const auto data_end = [this](std::uint32_t i) { return m_part_start[i] + m_part_length[i]; };
  const auto deselect = [this](std::uint32_t lo, std::uint32_t hi) {  // blocks hi - 1 down to lo
    // The loop counts with b and uses b - 1, so it ends properly when lo is 0, where an unsigned
    // index counting down to zero would wrap.
    for (std::uint32_t b = hi; b > lo; --b) m_api_p->BlockSelectSet(1, b - 1, 0);
  };
  // Example with 200 blocks and partitions 0 + 100 and 120 + 50: the first unused slot gets gap 30
  // and deselects 170 to 199, the second partition gets gap 20 and deselects 100 to 119, and the
  // first gets gap 0.
  for (std::uint32_t i = PARTITIONS; i-- > 0;) {
    std::uint32_t gap = 0;
    if (!IsPartitionUsed(i)) {
      // Only the unused slot directly behind the last used partition takes the rest of the device;
      // later unused slots keep gap 0.
      if (i > 0 && IsPartitionUsed(i - 1)) {
        gap = dev - data_end(i - 1);
        deselect(data_end(i - 1), dev);
      }
    } else {
      // When every slot is used there is no unused one to take the tail, so the last partition
      // deselects it itself. Its gap still describes only the blocks in front of it.
      if (i + 1 == PARTITIONS && data_end(i) != dev) deselect(data_end(i), dev);
      gap = i > 0 ? m_part_start[i] - data_end(i - 1) : m_part_start[i];
      deselect(m_part_start[i] - gap, m_part_start[i]);
    }
    m_part_gap[i] = gap;
    m_api_p->BlockSelectApply();
  }
}

void SgBbtScheme::MapsAlloc() {
  for (auto& map : m_dwBlockMap) {
    // A map from an earlier Initialize is kept as it is; DeviceMapsBuild resets its entries before
    // filling them again.
    if (map != nullptr) continue;
    map = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_dev_blocks * 4));
    if (map == nullptr) {
      if (m_variant->version == 2)
        Raise(ERR_BBT_NO_MEMORY, __LINE__, kMsgNoMapMemory);
      else
        Raise(ERR_SETTING, __LINE__, kMsgNoMemory);
      // The maps of this and later sockets stay null, which is why the users of m_dwBlockMap test
      // each pointer.
      return;
    }
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = NO_BLOCK;
  }
}

void SgBbtScheme::WorkSpaceTake() {
  void* where = nullptr;
  const std::uint32_t bytes = m_api_p->WorkSpaceGet(&where);
  if (where == nullptr || bytes < WorkSpaceNeed()) {
    // A null pointer switches the table work off: TablePage returns null, the build steps return
    // early and PageDataGet falls back to the default data.
    m_work_space_p = nullptr;
    m_work_space_bytes = 0;
    if (m_variant->version == 2) {
      Raise(ERR_BBT_NO_MEMORY, __LINE__, kMsgWorkSpace);
    } else {
      char text[2 * MSG_TEXT];
      // m_msg_text still holds text formatted earlier in Initialize and becomes the start of this
      // message; the buffer has room for twice MSG_TEXT for that reason.
      std::snprintf(text, sizeof text, "%s%s", m_msg_text, kMsgWorkSpace);
      Raise(ERR_BBT_NO_MEMORY, __LINE__, text);
    }
    return;
  }
  m_work_space_p = static_cast<std::uint8_t*>(where);
  m_work_space_bytes = bytes;
}

// ---------------------------------------------------------------------------------------------
// Power-up: maps and tables

void SgBbtScheme::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Without this reset BB_TableAnalyzeResult would take the previous device's table as already
    // read and skip the new one.
    m_bbt_block[s] = 0;
    SocketPagesClear(s);
  }
}

void SgBbtScheme::SocketPagesClear(int s) {
  if (m_work_space_p == nullptr) return;
  const std::uint32_t zeros = m_variant->version == 2 ? 64 : 31;
  for (std::uint32_t q = 0; q < TABLE_PAGES_PER_SOCKET; ++q) {
    std::uint8_t* page = TablePage(s, q);
    // FF leaves all bit pairs at 11, the state of a block that is not marked bad. Only the bad
    // blocks have to be written into the bitmaps afterwards.
    std::memset(page, 0xFF, m_page_bytes);
    if (q == BBT0_HEADER || q == BBT1_HEADER) std::memset(page, 0x00, zeros);
  }
}

bool SgBbtScheme::BadBlocksReadNotify() {
  // The base class runs first, since the maps and tables below are derived from the bad-block
  // lists. If it asks to stop, nothing is rebuilt.
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (stop) return stop;
  DeviceMapsBuild();
  // A collision fails its socket but does not end the sequence, so the other sockets are still
  // checked and get their tables.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) TableCollisionCheck(s);
  if (m_variant->table_pages > 0)
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) SocketTablesBuild(s);
  return false;
}

void SgBbtScheme::DeviceMapsBuild() {
  for (auto* map : m_dwBlockMap)
    if (map != nullptr)
      for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = NO_BLOCK;
  if (m_variant->partitioned) {
    QmpPartitionTable parts;
    parts.count = PARTITIONS;
    parts.start = m_part_start;
    parts.end = m_part_end;
    parts.length = m_part_length;
    parts.size = m_part_size;
    parts.gap = m_part_gap;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) parts.bad_cnt[s] = m_part_bad_count[s];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      for (std::uint32_t i = 0; i < PARTITIONS; ++i) m_part_bad_count[s][i] = 0;
      if (m_dwBlockMap[s] == nullptr) continue;
      for (std::uint32_t i = 0; i < PARTITIONS; ++i)
        qmp::PartitionWalk(*this, parts, s, i, m_dwBlockMap[s], 0, m_variant->file,
                           [&, s, i] { qmp::ShortageCheck(*this, parts, s, i, kNotEnoughFmt, false); });
    }
  } else {
    // The image area: the j-th good block from block 0; the base cut every list to the
    // bad-block maximum, so each lies within the device.
    const std::uint32_t image = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    std::uint32_t phys[4];
    for (std::uint32_t j = 0; j < image; ++j) {
      // The base version is named explicitly because this class's override reads m_dwBlockMap, the
      // very map being filled here.
      BBMgr_Skip::BlockNumTranslate(j, phys, 0);
      for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_dwBlockMap[s] != nullptr) m_dwBlockMap[s][j] = phys[s];
    }
  }
  if (m_dev_blocks < 2) return;
  // The table blocks are placed last, from the top of the device downwards. Logical blocks between
  // the image and these two keep NO_BLOCK when there are no partitions.
  for (const std::uint32_t logical : {m_dev_blocks - 1, m_dev_blocks - 2}) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      m_phys_blocks[s] = HighGoodBlock(s, logical);
      if (m_dwBlockMap[s] != nullptr) m_dwBlockMap[s][logical] = m_phys_blocks[s];
    }
  }
}

// From the logical block down: step below as many listed bad blocks as lie between the
// candidate and the bound, until none does.
std::uint32_t SgBbtScheme::HighGoodBlock(int s, std::uint32_t logical) const {
  // Signed 64-bit values let the candidate fall below zero, which is how a device without enough
  // good blocks is noticed.
  std::int64_t candidate = logical;
  std::int64_t upper = std::int64_t{m_dev_blocks} - 1;
  // With 1,024 blocks and 1022 and 1023 bad, logical 1023 steps to 1022 and then to 1021. Logical
  // 1022 finds two bad blocks at once, steps to 1020, finds none in 1020 to 1021 and stays there,
  // so the two tables land on different blocks.
  for (;;) {
    const std::uint32_t n =
        ListedBadBlocksIn(s, static_cast<std::uint64_t>(candidate), static_cast<std::uint64_t>(upper));
    if (n == 0) return static_cast<std::uint32_t>(candidate);
    // Blocks from the old candidate upwards have been counted; lowering the bound keeps them from
    // being counted again.
    upper = candidate - 1;
    candidate -= n;
    if (candidate < 0) return NO_BLOCK;
  }
}

void SgBbtScheme::TableCollisionCheck(int s) {
  const std::uint32_t* map = m_dwBlockMap[s];
  if (map == nullptr || m_dev_blocks < 2) return;
  // The index is the copy number: BBT0 belongs to the last logical block and BBT1 to the one
  // before it.
  const std::uint32_t bbt[2] = {map[m_dev_blocks - 1], map[m_dev_blocks - 2]};
  const auto hits = [&](std::uint32_t logical) -> int {
    const std::uint32_t p = map[logical];
    // Unmapped blocks must be skipped first, because a table without a good block is NO_BLOCK as
    // well and would seem to match.
    if (p == NO_BLOCK) return -1;
    for (int c = 0; c < 2; ++c)
      if (p == bbt[c]) return c;
    return -1;
  };
  const auto fail = [&](std::uint32_t logical, int copy, int partition) {
    if (partition < 0)
      std::snprintf(m_msg_text, sizeof m_msg_text, "Block %u of the image lands on BBT%d in block %u on DUT%d \n",
                    static_cast<unsigned>(logical), copy, static_cast<unsigned>(bbt[copy]),
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    else
      std::snprintf(m_msg_text, sizeof m_msg_text,
                    "Block %u of partition %d lands on BBT%d in block %u on DUT%d \n", static_cast<unsigned>(logical),
                    partition, copy, static_cast<unsigned>(bbt[copy]),
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    m_api_p->EvtLogWrite(m_msg_text);
    // The mask has only this socket's bit. Callers return right after the report, so a socket is
    // failed here once, for its first collision.
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
  };
  // The searches stop before the table blocks, whose own map entries would otherwise count as
  // collisions.
  const std::uint32_t table_first = m_dev_blocks - 2;
  if (!m_variant->partitioned) {
    const std::uint32_t image = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    for (std::uint32_t j = 0; j < image && j < table_first; ++j) {
      const int c = hits(j);
      if (c >= 0) return fail(j, c, -1);
    }
    return;
  }
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const std::uint64_t data_end = std::uint64_t{m_part_start[i]} + m_part_length[i];
    for (std::uint64_t k = m_part_start[i]; k < data_end && k < table_first; ++k) {
      const int c = hits(static_cast<std::uint32_t>(k));
      if (c >= 0) return fail(static_cast<std::uint32_t>(k), c, static_cast<int>(i));
    }
  }
}

void SgBbtScheme::SocketTablesBuild(int s) {
  if (m_work_space_p == nullptr) return;
  SocketPagesClear(s);
  // This is a byte offset from the start of the work space, the form PutWordIntoWorkspace and
  // SetMarkerInBBT0_and_BBT1 expect, whereas TablePage returns a pointer.
  const std::uint32_t region = TABLE_PAGES_PER_SOCKET * static_cast<std::uint32_t>(s) * m_page_bytes;
  const std::uint32_t listed = ListedCount(s);
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    // Each copy takes two pages, header then bitmap. The five words fill header bytes 0 to 19, and
    // the copy number at byte 8 is the only one that differs between the two headers.
    const std::uint32_t header = region + 2 * copy * m_page_bytes;
    PutWordIntoWorkspace(kHeaderSignatureWord, header);
    PutWordIntoWorkspace(0, header + 4);
    PutWordIntoWorkspace(copy, header + 8);
    PutWordIntoWorkspace(m_variant->version == 2 ? m_dev_blocks / 4 : kBitmapLengthV1, header + 12);
    PutWordIntoWorkspace(listed, header + 16);
  }
  const BadBlkTable* list = m_bb_table_p[s];
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    // The bound on b / 4 keeps the marker in the main area and off the spare bytes; 2,048 main
    // bytes have room for 8,192 blocks.
    if (b < m_dev_blocks && b / 4 < m_main_bytes) SetMarkerInBBT0_and_BBT1(0, b, region);
  }
  // The check bytes come last because they cover the finished contents, and the version 2 step
  // also moves main bytes, after which the offsets used above no longer hold.
  for (std::uint32_t q = 0; q < TABLE_PAGES_PER_SOCKET; ++q) {
    std::uint8_t* page = TablePage(s, q);
    if (m_variant->version == 2) {
      GenEccReConstruct(page);
    } else if (m_hw_ecc == 0) {
      std::uint16_t codes[kMaxUnits];
      // A page of 2,048 main bytes has 8 units and needs 16 spare bytes. The two limits below keep
      // the codes within the array and, at two bytes each, within the spare area.
      std::uint32_t units = m_main_bytes / kUnitBytes;
      if (units > kMaxUnits) units = kMaxUnits;
      if (units > m_spare_bytes / 2) units = m_spare_bytes / 2;
      NAND_m_Ecc1Calculate(page, codes, units * kUnitBytes);
      for (std::uint32_t k = 0; k < units; ++k) {
        page[m_main_bytes + 2 * k] = static_cast<std::uint8_t>(codes[k] & 0xFF);
        page[m_main_bytes + 2 * k + 1] = static_cast<std::uint8_t>(codes[k] >> 8);
      }
    }
  }
}

void SgBbtScheme::SetMarkerInBBT0_and_BBT1(std::uint32_t value, std::uint32_t block, std::uint32_t region) {
  // Four blocks share a byte, the lowest in bits 0 and 1. Block 5 is in byte 1 with shift 2, so
  // value 0 turns FF into F3. The finished byte is then copied, which keeps both bitmaps equal.
  const std::uint32_t shift = 2 * (block & 3);
  std::uint8_t* bbt0 = m_work_space_p + region + BBT0_BITMAP * m_page_bytes + block / 4;
  std::uint8_t* bbt1 = m_work_space_p + region + BBT1_BITMAP * m_page_bytes + block / 4;
  *bbt0 = static_cast<std::uint8_t>((*bbt0 & ~(3u << shift)) | ((value & 3u) << shift));
  *bbt1 = *bbt0;
}

// The offset is not checked against the work space, and a null work space must have been ruled out
// by the caller. Storing byte by byte gives the same layout on any host.
void SgBbtScheme::PutWordIntoWorkspace(std::uint32_t value, std::uint32_t offset) {
  std::uint8_t* p = m_work_space_p + offset;
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(value >> (8 * k));
}

std::uint32_t SgBbtScheme::SwapDWORD(std::uint32_t value, bool swap) {
  if (!swap) return value;
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Highest codeword first, so that no main byte is overwritten before it has moved.
void SgBbtScheme::GenEccReConstruct(std::uint8_t* page) const {
  const std::uint32_t codewords = m_main_bytes / kDataBytes;
  // Codeword 0 is already in place, so the loop ends at 1. For 2,048 main bytes it moves bytes
  // 1024 to 2047 to 1056 to 2079; the ranges overlap, hence memmove.
  for (std::uint32_t k = codewords; k-- > 1;)
    std::memmove(page + std::size_t{k} * kCodewordBytes, page + std::size_t{k} * kDataBytes, kDataBytes);
  // Encoding waits until all moves are done, since codeword 0's parity goes to bytes 1024 to 1055,
  // where codeword 1's data began. The page is changed in place, so it must be rebuilt before this
  // can run on it again.
  for (std::uint32_t k = 0; k < codewords; ++k) {
    std::uint8_t* cw = page + std::size_t{k} * kCodewordBytes;
    BchStEncode(cw, cw + kDataBytes);
  }
}

// ---------------------------------------------------------------------------------------------
// Translation and page data

void SgBbtScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    // After this error phys is left as the caller passed it.
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_variant->file);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][logical] : NO_BLOCK;
}

void SgBbtScheme::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  // Adding 2 to the block instead of subtracting from m_dev_blocks avoids a wrap on a device of
  // fewer than two blocks.
  const bool table_block = block < m_dev_blocks && block + 2 >= m_dev_blocks;
  if (!table_block || page >= m_variant->table_pages || m_work_space_p == nullptr) {
    DefaultPageDataGet(block, page, mode, data, info);
    return;
  }
  const std::uint32_t copy = block + 1 == m_dev_blocks ? 0 : 1;
  mode = DATA_MODE_PER_DUT;
  // Even pages get the header and odd pages the bitmap, so with more than two table pages the pair
  // repeats. Each socket has its own bad blocks, hence the per-DUT mode.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, 2 * copy + (page & 1));
}

// ---------------------------------------------------------------------------------------------
// Table read-back

int SgBbtScheme::BB_QueryStyle() { return m_variant->read_back ? BBMARK_TABLE : BBMARK_DEFAULT; }

bool SgBbtScheme::BB_InitialHandleBBMark() {
  // -1 says that no table has been read yet. m_bbt_block is not reset here but in
  // NewDevicesNotify.
  m_bbt_page_found = -1;
  if (m_bad_block_info_p != nullptr) std::memset(m_bad_block_info_p, 0, m_dev_blocks);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_bbt0_found[s] = m_bbt1_found[s] = 0;
  return true;
}

bool SgBbtScheme::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index >= 4 || m_dev_blocks < 2) return false;
  // Indexes 0 and 1 are header and bitmap in the last block, 2 and 3 the same pages in the block
  // before it.
  block = static_cast<int>(m_dev_blocks - 1 - static_cast<std::uint32_t>(index / 2));
  page = index % 2;
  return true;
}

bool SgBbtScheme::BB_TableAnalyzeResult(int index, unsigned short** data) {
  if (index < 0 || index >= 4) return false;
  const unsigned active = ActiveDUTMaskGet();
  bool result = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0) continue;
    // True means that an active socket was looked at, not that a table was found;
    // BB_GetBadBlockInfo tells the latter.
    result = true;
    // The first complete copy wins: once BBT0 has been read, the pages of BBT1 are ignored for
    // this socket.
    if (m_bbt_block[s] != 0) continue;
    // The page as read goes into the socket's work-space page of the same index, which is
    // rebuilt once the bad blocks are reported.
    std::uint8_t* buf = TablePage(s, static_cast<std::uint32_t>(index));
    if (buf == nullptr || data == nullptr || data[s] == nullptr || m_bad_block_info_p == nullptr) continue;
    BBTable_Flexmemcpy(buf, reinterpret_cast<unsigned char*>(data[s]), 0, 0);
    if (index == 0 || index == 2) {
      if (std::memcmp(buf, kHeaderSignature, sizeof kHeaderSignature) == 0)
        (index == 0 ? m_bbt0_found : m_bbt1_found)[s] = 1;
      continue;
    }
    // A bitmap counts only if the header of the same copy carried the signature, so the indexes
    // have to arrive in ascending order.
    if ((index == 1 && m_bbt0_found[s] == 0) || (index == 3 && m_bbt1_found[s] == 0)) continue;
    for (std::uint32_t j = 0; j < m_mainarea_sz_bytes && j < m_dev_blocks / 4 && j < m_page_bytes; ++j) {
      const std::uint8_t v = buf[j];
      if (v == 0xFF) continue;
      for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t b = 4 * j + k;
        // The pair 00 marks a bad block: F3 in byte 1 has it at k = 1, which is block 5. The last
        // two blocks hold the tables and are not reported.
        if (((v >> (2 * k)) & 3) == 0 && b + 2 < m_dev_blocks)
          m_bad_block_info_p[b] = static_cast<std::uint8_t>(m_bad_block_info_p[b] | (1u << s));
      }
    }
    m_bbt_block[s] = index == 1 ? m_dev_blocks - 1 : m_dev_blocks - 2;
    m_bbt_page_found = index;
  }
  return result;
}

bool SgBbtScheme::BB_GetBadBlockInfo(unsigned char* out) {
  if (out == nullptr || m_bbt_page_found == -1 || m_bad_block_info_p == nullptr) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Tables were found on some socket but not on this active one, so the devices are mixed. The
    // socket is failed, yet the information gathered from the others is still returned.
    if ((active & (1u << s)) == 0 || m_bbt_block[s] != 0) continue;
    std::snprintf(m_table_msg_text, sizeof m_table_msg_text, kMixedFmt, static_cast<unsigned>(m_bbt_page_found));
    m_api_p->EvtLogWrite(m_table_msg_text);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0x4242, 1);
  }
  // out must have room for m_dev_blocks bytes.
  std::memcpy(out, m_bad_block_info_p, m_dev_blocks);
  return true;
}
