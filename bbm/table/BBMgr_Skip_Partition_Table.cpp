// BBMgr_Skip_Partition_Table: pairs of good blocks in partition 0, the table partition and the
// free region, and the pair map written into the table blocks' pages with their sector codes.
#include "bbm/table/BBMgr_Skip_Partition_Table.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Maps logical blocks to physical ones in pairs of good blocks, separately for each socket, and
// writes parts of that map into the image's table pages. Initialize gets the buffers, reads the
// layout keys and has LayoutCheck judge them. At power-up BadBlocksReadNotify runs MapBlocks and
// then counts good and bad blocks; translation and page building only read these results, so they
// depend on that step. PageDataGet fetches the image page, and for a table page TablePageBuild
// copies it, overlays the map fields and computes the sector codes last.
BBM_REGISTER_SCHEME("Skip in Partitions with Table", 183, "..\\BBMgr_Skip_Partition_Table",
                    BBMgr_Skip_Partition_Table::Construct)

namespace {

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
// These texts are what SFValueGet is asked for, so changing a letter asks for a different key.
constexpr const char* kKeyTableStart = "SPWT:Table Partition Start Block";
constexpr const char* kKeyTableLength = "SPWT:Table Partition Block Number";
constexpr const char* kKeyDataStart = "SPWT:Data Partition Start Block";
constexpr const char* kKeyFreeBlocks = "SPWT:Free Block Numer";

// The sectors that get a code on an even page (those within the main area).
constexpr std::uint32_t kEvenSectors[] = {0, 2, 3, 6};

}  // namespace

BBMgr_Skip_Partition_Table::BBMgr_Skip_Partition_Table(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_byDataWidth(data_width),
      m_dwDevPartitionSt{0, 0},
      m_dwDevPartitionLen{0, 0},
      m_dwDataPartitionSt(0),
      m_dwFreeBlkNum(0),
      m_dwGoodBlks{},
      m_dwBadBlks{},
      m_dwFreePairs{} {
  // Null marks a buffer not yet obtained; Initialize, the destructor and the map readers test for
  // it.
  for (auto& map : m_BlockMap_p) map = nullptr;
  for (auto& buf : m_PageBuf_p) buf = nullptr;
}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() {
  ose::dbgprintf("BBMgr_Skip_Partition_Table: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_BlockMap_p[s] != nullptr) m_api_p->HostBufFree(m_BlockMap_p[s]);
    if (m_PageBuf_p[s] != nullptr) m_api_p->HostBufFree(m_PageBuf_p[s]);
    m_BlockMap_p[s] = nullptr;
    m_PageBuf_p[s] = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_Skip_Partition_Table::Initialize() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Buffers are requested only while null, so a repeated Initialize reuses them. The page buffer
    // takes a whole page because TablePageBuild copies main and spare bytes together.
    if (m_PageBuf_p[s] == nullptr) m_PageBuf_p[s] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
    if (m_BlockMap_p[s] == nullptr) m_BlockMap_p[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_dev_blocks * 4));
    if (m_PageBuf_p[s] == nullptr || m_BlockMap_p[s] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
      return;
    }
    // Until MapBlocks has run, every logical block translates to NO_BLOCK.
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_BlockMap_p[s][b] = NO_BLOCK;
  }
  // Partition 0 starts at block 0 with length 0 and has no key. The other four values get their
  // defaults here, before the reads below are given their addresses.
  m_dwDevPartitionSt[0] = 0;
  m_dwDevPartitionLen[0] = 0;
  m_dwDevPartitionSt[1] = 64;
  m_dwDevPartitionLen[1] = 3776;
  m_dwDataPartitionSt = 112;
  m_dwFreeBlkNum = 208;
  m_api_p->SFValueGet(kKeyTableStart, &m_dwDevPartitionSt[1]);
  m_api_p->SFValueGet(kKeyTableLength, &m_dwDevPartitionLen[1]);
  m_api_p->SFValueGet(kKeyDataStart, &m_dwDataPartitionSt);
  m_api_p->SFValueGet(kKeyFreeBlocks, &m_dwFreeBlkNum);
  for (int i = 0; i < 2; ++i) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", i,
                  static_cast<unsigned>(m_dwDevPartitionSt[i]), static_cast<unsigned>(m_dwDevPartitionLen[i]),
                  static_cast<unsigned>(m_dwFreeBlkNum), static_cast<unsigned>(m_dwDataPartitionSt));
    m_api_p->EvtLogWrite(line);
  }
  // Has to follow the key reads, since it judges the values they leave behind.
  LayoutCheck();
  // Covers the blocks between the end of partition 0 and the table partition, 0 to 63 with the
  // default start of 64. The selection is applied once, after the loop.
  for (std::uint32_t b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < m_dwDevPartitionSt[1]; ++b)
    m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();
  BadBlockMgr::Initialize();
}

// What the table pages reach, checked once so that no key or geometry puts a field, a code or
// a map index outside the page, the spare area or the device.
void BBMgr_Skip_Partition_Table::LayoutCheck() {
  // The sums are formed in 64 bits so that a large key value cannot wrap around and slip under a
  // limit.
  const std::uint64_t dev = m_dev_blocks;
  const std::uint64_t t = m_dwDevPartitionSt[1];
  const std::uint64_t l = m_dwDevPartitionLen[1];
  const std::uint64_t d = m_dwDataPartitionSt;
  const std::uint64_t r = m_dwFreeBlkNum;
  const std::uint32_t half = m_pages_per_blk / 2;
  const std::uint32_t sectors = m_mainarea_sz_bytes / SECTOR;
  // Value and limit become 64-bit parameters here, which is what the PRIu64 formats need whatever
  // type the caller passes. Each failed check returns through this call, so only the first one is
  // raised.
  const auto refuse = [this](unsigned short line, const char* fmt, std::uint64_t value, std::uint64_t limit) {
    ErrorRaiseF(ERR_SETTING, line, FILE_NAME, fmt, value, limit);
  };
  if (m_mainarea_sz_bytes < MAIN_BYTES_MIN)
    return refuse(__LINE__, "Main area of %" PRIu64 " bytes: the table fields need %" PRIu64 ".", m_mainarea_sz_bytes,
                  MAIN_BYTES_MIN);
  if (m_spare_sz_bytes < std::uint64_t{SECTOR_SPARE} * sectors)
    return refuse(__LINE__, "Spare area of %" PRIu64 " bytes: the sector codes need %" PRIu64 ".", m_spare_sz_bytes,
                  std::uint64_t{SECTOR_SPARE} * sectors);
  // Blocks T to T + 5 hold q up to 3 half - 1, blocks T + 6 and T + 7 the rest up to 235.
  if (3 * half > LAST_Q || 4 * half < Q_COUNT)
    return refuse(__LINE__, "%" PRIu64 " pages per block: the table pages need from 118 to %" PRIu64 ".",
                  m_pages_per_blk, std::uint64_t{2 * (LAST_Q / 3)});
  if (dev <= FIXED_PAIRS_FIRST + 2 * (FIXED_PAIRS - 1))
    return refuse(__LINE__, "Device of %" PRIu64 " blocks: the table lists blocks up to %" PRIu64 ".", dev,
                  FIXED_PAIRS_FIRST + 2 * (FIXED_PAIRS - 1));
  if (t + TABLE_BLOCKS > dev)
    return refuse(__LINE__, "SPWT:Table Partition Start Block %" PRIu64 ": the table blocks pass the device of %" PRIu64
                            " blocks.",
                  t, dev);
  // A zero length is refused because MapBlocks reads the partition's last entry at t + l - 1.
  if (l == 0 || t + l > dev)
    return refuse(__LINE__, "SPWT:Table Partition Block Number %" PRIu64 ": the table partition passes the device of %" PRIu64
                            " blocks.",
                  l, dev);
  // The left side is the highest index that the data pairs reach in the map: the last pair of the
  // page with q = LAST_Q.
  if (d + 16 * LAST_Q + 2 * (DATA_PAIRS - 1) >= dev)
    return refuse(__LINE__, "SPWT:Data Partition Start Block %" PRIu64 ": the table lists blocks past the device of %" PRIu64
                            " blocks.",
                  d, dev);
  // The free pairs' entries end before the count fields.
  const std::uint64_t free_max = 2 * ((GOOD_COUNT_AT - FREE_PAIRS_AT) / 4);
  // A free count above the device size would make m_dev_blocks - m_dwFreeBlkNum wrap. The other
  // bound allows two blocks for each 4-byte entry, as one entry stands for a pair.
  if (r > dev || r > free_max)
    return refuse(__LINE__, "SPWT:Free Block Numer %" PRIu64 ": at most %" PRIu64 " blocks.", r,
                  dev < free_max ? dev : free_max);
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
  // When the base returns true, neither the maps nor the counts are renewed.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  const std::uint32_t t = m_dwDevPartitionSt[1];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t n = list == nullptr ? 0 : (m_bb_listed[s] < m_bb_table_entries ? m_bb_listed[s] : m_bb_table_entries);
    std::uint32_t pairs = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t b = list[k].bad_blk_num;
      // Blocks below the table partition do not enter the counts.
      if (b < t) continue;
      ++pairs;
      // Relies on an ascending list, where the partner of an even block is the next entry. With
      // 70, 71 and 75 listed, 70 and 71 make one pair and 75 spoils the pair 74/75.
      if ((b & 1) == 0 && k + 1 < n && list[k + 1].bad_blk_num == b + 1) ++k;  // the pair counts once
    }
    // A pair with one bad block loses both. Two spoiled pairs on 4,096 blocks with the table at 64
    // give 4 bad and 4,096 - 64 - 4 = 4,028 good.
    m_dwBadBlks[s] = 2 * pairs;
    m_dwGoodBlks[s] = m_dev_blocks - t - m_dwBadBlks[s];
  }
  return false;
}

void BBMgr_Skip_Partition_Table::MapBlocks() {
  const std::uint32_t dev = m_dev_blocks;
  const std::uint32_t t = m_dwDevPartitionSt[1];
  const std::uint32_t l = m_dwDevPartitionLen[1];
  const std::uint32_t free_start = dev - m_dwFreeBlkNum;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::uint32_t* map = m_BlockMap_p[s];
    if (map == nullptr) continue;
    m_dwFreePairs[s] = 0;
    for (std::uint32_t b = 0; b < dev; ++b) map[b] = NO_BLOCK;
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t n = list == nullptr ? 0 : (m_bb_listed[s] < m_bb_table_entries ? m_bb_listed[s] : m_bb_table_entries);
    std::uint32_t k = 0;
    // One pair: the listed blocks up to physical + 1 passed, a pair holding one skipped whole.
    // Blocks past the device are no block (the socket takes no part in them).
    const auto place = [&](std::uint64_t& logical, std::uint64_t& phys) {
      // After a skip the next entries are tested against the new pair. With 70 and 71 both listed,
      // 70 moves phys to 72 and 71 is then merely passed, so the pair is skipped once. Entries
      // below phys are passed too, which is why a region may restart with k = 0.
      while (k < n && list[k].bad_blk_num <= phys + 1) {
        if (list[k].bad_blk_num == phys || list[k].bad_blk_num == phys + 1) phys += 2;
        ++k;
      }
      // Each half is checked by itself, so a pair across the end of the device keeps its valid
      // block and neither index leaves the map.
      for (std::uint64_t j = 0; j < 2; ++j)
        if (logical + j < dev) map[logical + j] = phys + j < dev ? static_cast<std::uint32_t>(phys + j) : NO_BLOCK;
      logical += 2;
      phys += 2;
    };
    std::uint64_t logical = 0, phys = 0;
    while (logical < t) place(logical, phys);

    // The table partition restarts at physical block t, so bad blocks below t do not shift it.
    // With t = 64 and block 66 bad, logical 64 stays at 64, 66 goes to 68, and later blocks are
    // shifted by 2.
    logical = t, phys = t, k = 0;
    std::uint64_t last_phys = phys;
    while (logical < free_start) {
      place(logical, phys);
      last_phys = phys;
    }
    // The last block's entry decides for the whole partition, because physical numbers only rise
    // along it. An entry still unmapped fails as well, as when the partition reaches into the free
    // region, which is placed later.
    const std::uint32_t end_entry = map[t + l - 1];
    if (end_entry >= dev) {
      ose::dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(dev), static_cast<int>(dev),
                     static_cast<int>(end_entry));
      ose::dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(t + l));
      char msg[64];
      std::snprintf(msg, sizeof msg, "Not enough blocks in partition %d on DUT%d \n", 1,
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
    }

    // The free region from where the table partition stopped, on the pairs after its last one.
    phys = last_phys, k = 0;
    // A socket that failed the check above gets no free pairs. On 4,096 blocks, 208 free blocks
    // give 104 pairs; one spoiled pair from t on pushes logical 4,094 past the device and leaves
    // 103.
    while (logical < dev && map[t + l - 1] < dev) {
      const std::uint64_t at = logical;
      place(logical, phys);
      // The pair that found no block ends the region before it is counted, so the first
      // m_dwFreePairs entries have a physical first block.
      if (map[at] == NO_BLOCK) break;
      ++m_dwFreePairs[s];
    }
  }
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    phys[s] = m_BlockMap_p[s] != nullptr && logical < m_dev_blocks ? m_BlockMap_p[s][logical] : NO_BLOCK;
}

std::uint32_t BBMgr_Skip_Partition_Table::NumBlocksProgGet() {
  // The free region is held back from the image: 4,096 blocks less 208 leave 3,888.
  const std::uint32_t below_free = m_dev_blocks - m_dwFreeBlkNum;
  return m_img_blocks < below_free ? m_img_blocks : below_free;
}

// ---------------------------------------------------------------------------------------------
// Table pages

std::uint32_t BBMgr_Skip_Partition_Table::TableQ(std::uint32_t block, std::uint32_t page) const {
  // Both blocks of a pair, and both pages of an even/odd page pair, share one number. With 128
  // pages per block, page 10 of block t + 3 gives 1 x 64 + 5 = 69. The block must not lie below t,
  // as the subtraction is unsigned.
  return ((block - m_dwDevPartitionSt[1]) >> 1) * (m_pages_per_blk / 2) + (page >> 1);
}

bool BBMgr_Skip_Partition_Table::IsTablePage(std::uint32_t block, std::uint32_t page) const {
  const std::uint32_t t = m_dwDevPartitionSt[1];
  if (block < t || block - t >= TABLE_BLOCKS) return false;
  // The last block pair is only partly table: its pages count while their number stays below
  // Q_COUNT. Pages beyond that are the image's.
  if (block - t >= 6 && (page >> 1) >= Q_COUNT - 3 * (m_pages_per_blk / 2)) return false;
  return true;
}

void BBMgr_Skip_Partition_Table::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  // The image page comes first because it is the base of the overlay. Other pages, and a request
  // without image data, keep this result unchanged.
  DefaultPageDataGet(block, page, mode, data, info);
  if (!IsTablePage(block, page) || data[0] == nullptr) return;
  // Kept apart because the first pass of the loop replaces data[0], while the later sockets still
  // need the image.
  const unsigned char* image = data[0];
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    TablePageBuild(s, block, page, image);
    data[s] = m_PageBuf_p[s];
  }
}

void BBMgr_Skip_Partition_Table::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                                 ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* pages[4] = {nullptr, nullptr, nullptr, nullptr};
  // Passes on the common image page, so the per-socket fields and codes are not in what a read is
  // given.
  DefaultPageDataGet(block, page, mode, pages, info);
  data = pages[0];
}

void BBMgr_Skip_Partition_Table::TablePageBuild(int s, std::uint32_t block, std::uint32_t page,
                                                const unsigned char* image) {
  unsigned char* buf = m_PageBuf_p[s];
  const std::uint32_t* map = m_BlockMap_p[s];
  std::memcpy(buf, image, m_page_sz_bytes);
  const std::uint32_t q = TableQ(block, page);
  // Each page number moves on by 16 logical blocks: with data start 112, q = 69 begins at 112 +
  // 1,104 = 1,216.
  const std::uint32_t d = m_dwDataPartitionSt + 16 * q;
  const std::uint32_t t = m_dwDevPartitionSt[1];
  const std::uint32_t sectors = m_mainarea_sz_bytes / SECTOR;
  unsigned char* spare = buf + m_mainarea_sz_bytes;
  // The message is one sector plus the first 3 bytes of its spare slot, and the parity goes right
  // behind those 3. A field changed after this call would no longer match its code.
  const auto code = [&](std::uint32_t k) {
    unsigned char msg[MESSAGE_BYTES];
    std::memcpy(msg, buf + SECTOR * k, SECTOR);
    std::memcpy(msg + SECTOR, spare + SECTOR_SPARE * k, 3);
    Ecc_13B_BCH(msg, spare + SECTOR_SPARE * k + 3);
  };
  // Odd pages carry only the data pairs, and only sector 0 gets a new code; the other sectors keep
  // the image's spare bytes. Stepping by 2 lists the first block of each pair.
  if ((page & 1) != 0) {
    for (std::uint32_t j = 0; j < DATA_PAIRS; ++j) UpdateInfo(buf + DATA_PAIRS_ODD_AT + 4 * j, map[d + 2 * j]);
    code(0);
    return;
  }
  for (std::uint32_t j = 0; j < FIXED_PAIRS; ++j)
    UpdateInfo(buf + FIXED_PAIRS_AT + 4 * j, map[FIXED_PAIRS_FIRST + 2 * j]);
  for (std::uint32_t j = 0; j < DATA_PAIRS; ++j) UpdateInfo(buf + DATA_PAIRS_EVEN_AT + 4 * j, map[d + 2 * j]);
  // Clearing the lowest bit makes both blocks of the pair name the same entry: 67 looks up 66.
  UpdateInfo(buf + OWN_PAIR_AT, map[block & ~1u]);
  UpdateInfo(buf + GOOD_COUNT_AT, m_dwGoodBlks[s]);
  UpdateInfo(buf + BAD_COUNT_AT, m_dwBadBlks[s]);
  // The last table page number also carries the free list. With 128 pages per block and LAST_Q at
  // 235 this is page 86 of both blocks in the last pair, as 3 x 64 + 43 = 235.
  const bool free_page = block - t >= 6 && q == LAST_Q;
  if (free_page) {
    const std::uint32_t free_start = m_dev_blocks - m_dwFreeBlkNum;
    UpdateInfo(buf + FREE_COUNT_AT, m_dwFreePairs[s]);
    for (std::uint32_t j = 0; j < m_dwFreePairs[s]; ++j) UpdateInfo(buf + FREE_PAIRS_AT + 4 * j, map[free_start + 2 * j]);
    // Here every sector is coded, not just the selection used for other even pages.
    for (std::uint32_t k = 0; k < sectors; ++k) code(k);
    return;
  }
  for (std::uint32_t k : kEvenSectors)
    if (k < sectors) code(k);
}

// Stores the low 16 bits, low byte first, and zeroes the upper half: 1,216 (0x04C0) becomes C0 04
// 00 00.
void BBMgr_Skip_Partition_Table::UpdateInfo(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
  at[2] = 0x00;
  at[3] = 0x00;
}

void BBMgr_Skip_Partition_Table::Swap2BEdian(unsigned char* buf, std::uint32_t bytes) {
  // An odd byte at the end stays where it is, since the loop needs both bytes of a couple.
  for (std::uint32_t i = 0; i + 1 < bytes; i += 2) std::swap(buf[i], buf[i + 1]);
}

void BBMgr_Skip_Partition_Table::Swap3BEdian(unsigned char* buf, std::uint32_t bytes) {
  // Reverses each group of three by exchanging its outer bytes: 01 02 03 becomes 03 02 01. An
  // incomplete group is left alone.
  for (std::uint32_t i = 0; i + 2 < bytes; i += 3) std::swap(buf[i], buf[i + 2]);
}

void BBMgr_Skip_Partition_Table::Ecc_13B_BCH(const unsigned char* data, unsigned char* parity) {
  unsigned char msg[MESSAGE_BYTES];
  // The reordering is done on a copy, so the caller's bytes keep their order. The code is computed
  // over the sector with its byte couples swapped and the spare bytes reversed in threes, and a
  // check must reorder the same way.
  std::memcpy(msg, data, MESSAGE_BYTES);
  Swap2BEdian(msg, SECTOR);
  Swap3BEdian(msg + SECTOR, MESSAGE_BYTES - SECTOR);
  // Correcting 8 bits over GF(2^13) takes 8 x 13 = 104 parity bits, so `parity` must have room for
  // 13 bytes.
  BchCodeGet(13, BCH_POLY_GF13, 8).Encode(msg, MESSAGE_BYTES, parity, BCH_LAYOUT_LSB_FIRST_LOW_POWER_FIRST);
}
