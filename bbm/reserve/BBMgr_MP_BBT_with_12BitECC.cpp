// BBMgr_MP_BBT_with_12BitECC: skip- and pool-mapped partitions with a chunked, 12-bit BCH
// protected replacement table in page 0 of blocks 1 and 2.
#include "bbm/reserve/BBMgr_MP_BBT_with_12BitECC.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MP BBT with 12BitECC", 302, "..\\BBMgr_MP_BBT_with_12BitECC",
                    BBMgr_MP_BBT_with_12BitECC::Construct)

namespace {

constexpr int kSelectProgram = 1;
constexpr int kDevOpRead = AlgorithmTypes::READ;

constexpr unsigned short kInfoLine = 277;
constexpr unsigned short kMapLine = 293;
constexpr unsigned short kPageLine = 299;
constexpr unsigned short kPoolLine = 304;
constexpr unsigned short kBusLine = 314;
constexpr unsigned short kPageSizeLine = 318;
constexpr unsigned short kBlocksLine = 322;
constexpr unsigned short kCountLine = 329;
constexpr unsigned short kPadLine = 335;
constexpr unsigned short kRecordsLine = 345;
constexpr unsigned short kAttributeLine = 355;
constexpr unsigned short kStartLine = 358;
constexpr unsigned short kEndLine = 361;
constexpr unsigned short kLengthLine = 364;

constexpr const char* kCountKey = "MP BBT Totoal Partition:";
constexpr int kSkipRecord = 2;     // partition 3: mapped by skipping
constexpr int kReplaceRecord = 3;  // partition 4: mapped by replacement from the pool
constexpr std::uint32_t kPairBlocks[] = {7, 9, 11, 13};

// Writes a 16-bit value high byte first; the page is turned little-endian afterwards.
void PutBig16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>((v >> 8) & 0xFFu);
  p[1] = static_cast<unsigned char>(v & 0xFFu);
}

}  // namespace

BBMgr_MP_BBT_with_12BitECC::BBMgr_MP_BBT_with_12BitECC(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {
  ose::dbgprintf("BBMgr_MP_BBT_with_12BitECC: Ctor\n");
}

BBMgr_MP_BBT_with_12BitECC::~BBMgr_MP_BBT_with_12BitECC() {
  ose::dbgprintf("BBMgr_MP_BBT_with_12BitECC: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] != nullptr) m_api_p->HostBufFree(m_dwBlockMap[s]);
    if (m_bBBTPageBuff[s] != nullptr) m_api_p->HostBufFree(m_bBBTPageBuff[s]);
    if (m_BB_RP_Table[s] != nullptr) m_api_p->HostBufFree(m_BB_RP_Table[s]);
    m_dwBlockMap[s] = nullptr;
    m_bBBTPageBuff[s] = nullptr;
    m_BB_RP_Table[s] = nullptr;
  }
  delete[] m_bb_info_p;
  delete[] m_part_p;
  delete[] m_dwPad;
  m_bb_info_p = nullptr;
  m_part_p = nullptr;
  m_dwPad = nullptr;
}

std::uint32_t BBMgr_MP_BBT_with_12BitECC::NumBlocksProgGet() { return m_dev_blocks - m_dev_blocks * 5 / 100; }

void BBMgr_MP_BBT_with_12BitECC::Initialize() {
  BadBlockMgr::Initialize();
  m_pool_size = m_dev_blocks * 5 / 100;
  m_blocks = m_dev_blocks;

  if (m_bb_info_p == nullptr) {
    m_bb_info_p = new (std::nothrow) unsigned char[m_dev_blocks];
    if (m_bb_info_p == nullptr) {
      ErrorRaise(ERR_SETTING, kInfoLine, FILE_NAME, "Not Enough Available Memory.");
      return;
    }
    std::memset(m_bb_info_p, 0, m_dev_blocks);
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] == nullptr) {
      m_dwBlockMap[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_dev_blocks * 4));
      if (m_dwBlockMap[s] == nullptr) {
        ErrorRaise(ERR_BBT_NO_MEMORY, kMapLine, FILE_NAME, "No engoht memory for m_dwBlockMap\n");
        return;
      }
      for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[s][b] = b;
    }
    if (m_bBBTPageBuff[s] == nullptr) {
      m_bBBTPageBuff[s] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
      if (m_bBBTPageBuff[s] == nullptr) {
        ErrorRaise(ERR_BBT_NO_MEMORY, kPageLine, FILE_NAME, "No engoht memory for m_bBBTPageBuff\n");
        return;
      }
      std::memset(m_bBBTPageBuff[s], 0xFF, m_page_sz_bytes);
    }
    if (m_BB_RP_Table[s] == nullptr) {
      m_BB_RP_Table[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_pool_size * 4));
      if (m_BB_RP_Table[s] == nullptr) {
        ErrorRaise(ERR_BBT_NO_MEMORY, kPoolLine, FILE_NAME, "No engoht memory for m_BB_RP_Table\n");
        return;
      }
      for (std::uint32_t i = 0; i < m_pool_size; ++i) m_BB_RP_Table[s][i] = NONE;
    }
  }
  ose::dbgprintf("BBMARKPOS1 = %d\n", static_cast<int>(MARK_POS1));
  ose::dbgprintf("BBMARKPOS2 = %d\n", static_cast<int>(MARK_POS2));

  if (m_dev_word_size != 1) {
    ErrorRaise(ERR_SETTING, kBusLine, FILE_NAME, "Current only support 8 bit device.");
    return;
  }
  if (m_page_size != 2048 || m_spare_sz != 128) {
    ErrorRaise(ERR_SETTING, kPageSizeLine, FILE_NAME, "Current only support 2048+128 8bit.");
    return;
  }
  if (m_dev_blocks > MAX_BLOCKS) {
    ErrorRaise(ERR_SETTING, kBlocksLine, FILE_NAME,
               "Unsupport dev_block.currently only support <= 4096: page buff should change in SW");
    return;
  }

  if (!ReadRecords() || !CheckRecords()) return;
  DeselectBeyondLengths();
  for (std::uint32_t b : {1u, 2u}) {
    if (m_api_p->BlockSelectGet(kSelectProgram, b) == 0) m_api_p->BlockSelectSet(kSelectProgram, b, 1);
  }
  m_api_p->BlockSelectApply();
}

bool BBMgr_MP_BBT_with_12BitECC::ReadRecords() {
  std::uint32_t n = 0;
  m_part_num = 0;
  SFValueGetPrivate(kCountKey, &n, kCountLine, FILE_NAME);
  // The skip map runs to partition 3's end and the table to partition 4's: both must be read,
  // so at least four partitions. A partition a block at most bounds the records.
  if (n < 4 || n > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s %u: 4 to %u partitions are supported", kCountKey, n,
                m_dev_blocks);
    return false;
  }
  delete[] m_dwPad;
  delete[] m_part_p;
  m_part_p = nullptr;
  m_part_num = 0;
  m_dwPad = new (std::nothrow) std::uint32_t[n];
  if (m_dwPad == nullptr) {
    ErrorRaise(ERR_SETTING, kPadLine, FILE_NAME, "Not Enough Available Memory. for m_dwPad");
    return false;
  }
  std::memset(m_dwPad, 0, std::size_t{n} * sizeof(std::uint32_t));
  m_part_p = new (std::nothrow) Record[n];
  if (m_part_p == nullptr) {
    ErrorRaise(ERR_SETTING, kRecordsLine, FILE_NAME, "Not Enough Available Memory. for m_part_p");
    return false;
  }
  for (std::uint32_t i = 0; i < n; ++i) m_part_p[i] = Record{NONE, NONE, NONE, NONE};
  m_part_num = n;

  char key[64];
  for (std::uint32_t p = 2; p <= n - 1; ++p) {
    Record& r = m_part_p[p - 1];
    std::snprintf(key, sizeof key, "MP BBT Partition %u Attribute", p);
    SFValueGetPrivate(key, &r.attribute, kAttributeLine, FILE_NAME);
    std::snprintf(key, sizeof key, "MP BBT Partition %u Start", p);
    SFValueGetPrivate(key, &r.start, kStartLine, FILE_NAME);
    std::snprintf(key, sizeof key, "MP BBT Partition %u End", p);
    SFValueGetPrivate(key, &r.end, kEndLine, FILE_NAME);
    std::snprintf(key, sizeof key, "MP BBT Partition %u Length", p);
    SFValueGetPrivate(key, &r.length, kLengthLine, FILE_NAME);
  }
  return true;
}

bool BBMgr_MP_BBT_with_12BitECC::CheckRecords() {
  // The two mapped partitions must lie inside the maps; the replaced one after the skipped one,
  // whose map entries it would otherwise overwrite.
  for (int rec : {kSkipRecord, kReplaceRecord}) {
    if (static_cast<std::uint32_t>(rec) + 1 >= m_part_num) continue;  // partition N: not read
    const Record& r = m_part_p[rec];
    if (r.end > m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "MP BBT Partition %d End %u: beyond the %u device blocks",
                  rec + 1, r.end, m_dev_blocks);
      return false;
    }
  }
  const Record& skip = m_part_p[kSkipRecord];
  if (std::uint64_t{skip.start} + skip.length > std::uint64_t{skip.end} + 1) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "MP BBT Partition %d Start %u: start plus length %u exceeds end %u",
                kSkipRecord + 1, skip.start, skip.length, skip.end);
    return false;
  }
  if (static_cast<std::uint32_t>(kReplaceRecord) + 1 < m_part_num && m_part_p[kReplaceRecord].start < skip.end) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "MP BBT Partition %d Start %u: below partition %d End %u",
                kReplaceRecord + 1, m_part_p[kReplaceRecord].start, kSkipRecord + 1, skip.end);
    return false;
  }
  return true;
}

void BBMgr_MP_BBT_with_12BitECC::DeselectBeyondLengths() {
  for (std::uint32_t i = m_part_num - 1; i >= 1; --i) {
    const Record& r = m_part_p[i];
    if (r.start == NONE) continue;
    const std::uint64_t from = std::uint64_t{r.start} + r.length;
    const std::uint64_t to = r.end < m_dev_blocks ? r.end : m_dev_blocks;
    for (std::uint64_t b = from; b < to; ++b) {
      const auto blk = static_cast<std::uint32_t>(b);
      if (m_api_p->BlockSelectGet(kSelectProgram, blk) != 0) m_api_p->BlockSelectSet(kSelectProgram, blk, 0);
    }
    m_api_p->BlockSelectApply();
  }
}

void BBMgr_MP_BBT_with_12BitECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][logical] : logical;
}

void BBMgr_MP_BBT_with_12BitECC::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  DefaultPageDataGet(block, page, mode, data, info);
  if (block != 1 && block != 2) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    data[s] = page == 0 && (m_page_built & (1u << s)) != 0 ? m_bBBTPageBuff[s] : nullptr;
}

bool BBMgr_MP_BBT_with_12BitECC::BB_InitialHandleBBMark() {
  if (m_bb_info_p != nullptr) std::memset(m_bb_info_p, 0, m_dev_blocks);
  m_bb_info_valid = 1;
  return true;
}

bool BBMgr_MP_BBT_with_12BitECC::BB_MarkQueryPage(int index, int block, int& page, unsigned short* compareData,
                                                  unsigned short* compareMask) {
  page = index;
  for (std::uint32_t k = 0; k < m_page_sz; ++k) compareMask[k] = 0xFFFF;
  if ((block == 1 || block == 2) && index == 0) {
    compareData[MARK_POS1] = 0x00BB;
    compareData[MARK_POS2] = 0x00BB;
    compareMask[MARK_POS1] = 0xFF00;
    compareMask[MARK_POS2] = 0xFF00;
  } else {
    compareData[MARK_POS1] = 0x0000;
    compareMask[MARK_POS1] = 0xFF00;
  }
  return true;
}

int BBMgr_MP_BBT_with_12BitECC::BB_MarkAnalyzePageResult(int index, int block, unsigned short* mismatch) {
  const unsigned active = ActiveDUTMaskGet() & 0xFFu;
  const bool table_page = (block == 1 || block == 2) && index == 0;
  // The table page must show both marks; any other page is bad where its mark byte reads 0x00.
  const unsigned bad = table_page ? active & (unsigned{mismatch[MARK_POS1]} | unsigned{mismatch[MARK_POS2]})
                                  : active & ~unsigned{mismatch[MARK_POS1]};
  if (bad != 0) {
    ose::dbgprintf("pageidx = 0x%X, blkcnt = 0x%X, bb_val = 0x%X\n", static_cast<unsigned>(index),
                   static_cast<unsigned>(block), bad);
    if (m_bb_info_p != nullptr && block >= 0 && static_cast<std::uint32_t>(block) < m_dev_blocks)
      m_bb_info_p[block] = static_cast<unsigned char>(m_bb_info_p[block] | bad);
    if (table_page) m_bb_info_valid = 0;
  }
  return 0;
}

bool BBMgr_MP_BBT_with_12BitECC::BB_GetBadBlockInfo(unsigned char* blockMasks) {
  if (m_bb_info_valid != 1 || m_bb_info_p == nullptr) return false;
  std::memcpy(blockMasks, m_bb_info_p, m_dev_blocks);
  return true;
}

void BBMgr_MP_BBT_with_12BitECC::ListedFlags(int socket, unsigned char* flags) const {
  std::memset(flags, 0, m_dev_blocks);
  if (m_bb_table_p[socket] == nullptr) return;
  for (std::uint32_t k = 0; k < m_bb_listed[socket] && k < m_bb_table_entries; ++k) {
    const std::uint32_t b = m_bb_table_p[socket][k].bad_blk_num;
    if (b < m_dev_blocks) flags[b] = 1;
  }
}

bool BBMgr_MP_BBT_with_12BitECC::InPartitions(std::uint32_t block) const {
  if (m_part_p == nullptr || m_part_num < 4) return false;
  const Record& skip = m_part_p[kSkipRecord];
  const Record& repl = m_part_p[kReplaceRecord];
  if (skip.end != 0 && block < skip.end) return true;
  return repl.start != NONE && repl.start <= block && block < repl.end;
}

bool BBMgr_MP_BBT_with_12BitECC::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  m_no_pool = 0;
  m_page_built = 0;
  const unsigned active = ActiveDUTMaskGet() & 0xFu;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_bb_table_p[s] == nullptr) continue;
    bool low = false;
    for (std::uint32_t k = 0; k < m_bb_listed[s] && k < m_bb_table_entries; ++k)
      if (m_bb_table_p[s][k].bad_blk_num < 3) low = true;
    if (!low) continue;
    // Block 0 or a table block is bad: the socket can carry no table. One the base check has
    // failed already (block 0) is no longer active and is not reported again.
    m_no_pool |= 1u << s;
    if ((active & (1u << s)) != 0 && m_api_p->DUTFailReport(kDevOpRead, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
  }
  if (stop) return true;
  MakeBRTable();
  if (m_stop) return true;
  const unsigned mask = MapBlock();
  if (mask != 0) return true;
  GenBBTPage();
  return false;
}

void BBMgr_MP_BBT_with_12BitECC::MakeBRTable() {
  m_stop = false;
  const unsigned active = ActiveDUTMaskGet() & 0xFu;
  std::vector<unsigned char> listed(m_dev_blocks);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((m_no_pool & (1u << s)) != 0 || m_BB_RP_Table[s] == nullptr) continue;
    if (m_bb_listed[s] > m_pool_size) {
      char msg[128];
      std::snprintf(msg, sizeof msg, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(m_bb_listed[s]), static_cast<int>(SocketNumChange(s + 1)),
                    static_cast<int>(m_pool_size));
      m_no_pool |= 1u << s;
      // A socket the base check has failed already is not reported twice.
      if ((active & (1u << s)) == 0) continue;
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->DUTFailReport(kDevOpRead, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) m_stop = true;
      continue;
    }
    ListedFlags(s, listed.data());
    std::uint32_t n = 0;
    for (std::uint32_t b = m_dev_blocks; b-- > 0 && n < m_pool_size;)
      if (listed[b] == 0) m_BB_RP_Table[s][n++] = b;
    for (; n < m_pool_size; ++n) m_BB_RP_Table[s][n] = NONE;
  }
}

unsigned BBMgr_MP_BBT_with_12BitECC::MapBlock() {
  unsigned mask = 0;
  if (m_part_p == nullptr || m_part_num < 4) return 0;
  const Record& skip = m_part_p[kSkipRecord];
  const Record& repl = m_part_p[kReplaceRecord];
  const std::uint32_t repl_end = repl.start == NONE ? 0 : repl.end;
  std::vector<unsigned char> listed(m_dev_blocks);
  const auto is_listed = [&](std::uint64_t b) { return b < m_dev_blocks && listed[b] != 0; };
  const std::uint32_t prog_blocks = NumBlocksProgGet() < m_img_blocks ? NumBlocksProgGet() : m_img_blocks;

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::uint32_t* map = m_dwBlockMap[s];
    if (map == nullptr) continue;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
    if ((m_no_pool & (1u << s)) != 0) continue;
    const unsigned bit = 1u << s;
    ListedFlags(s, listed.data());

    // 1. The fit: the skipped partition's room, and the pool for every listed block of the
    // replaced partition's whole range (each takes a pool entry).
    std::uint64_t a = 0, c = 0;
    for (std::uint64_t b = skip.start; b < std::uint64_t{skip.start} + skip.length && b < m_dev_blocks; ++b)
      a += is_listed(b) ? 1 : 0;
    if (repl.start != NONE)
      for (std::uint64_t b = repl.start; b < repl_end; ++b) c += is_listed(b) ? 1 : 0;
    const std::int64_t room = std::int64_t{skip.end} - skip.start - skip.length + 1;
    if (static_cast<std::int64_t>(a) > room || c > m_pool_size) {
      mask |= bit;
      continue;
    }

    // 2. The skipped partition, the four pairs on consecutive good blocks.
    bool fits = true;
    std::uint64_t b = 0;
    for (std::uint32_t k = 0; k < skip.end && fits; ++k) {
      while (is_listed(b)) ++b;
      if (b >= m_dev_blocks) {
        fits = false;
        break;
      }
      map[k] = static_cast<std::uint32_t>(b);
      b = b + 1;
      bool pair = false;
      for (std::uint32_t p : kPairBlocks) pair = pair || p == k;
      if (!pair || !is_listed(std::uint64_t{map[k]} + 1)) continue;
      bool found = false;
      for (std::uint64_t m = 0; m < skip.end; ++m) {
        const std::uint64_t first = std::uint64_t{map[k]} + m + 2;
        if (first + 1 >= m_dev_blocks) break;
        if (!is_listed(first) && !is_listed(first + 1)) {
          map[k] = static_cast<std::uint32_t>(first);
          b = first + 1;
          found = true;
          break;
        }
      }
      if (!found) fits = false;
    }
    if (!fits) {
      mask |= bit;
      continue;
    }

    // 3. The replaced partition: its bad blocks take pool blocks in pool order.
    std::uint32_t next = 0;
    if (repl.start != NONE)
      for (std::uint32_t k = repl.start; k < repl_end; ++k) map[k] = listed[k] != 0 ? m_BB_RP_Table[s][next++] : k;

    // The other programmed blocks go one to one: a bad one there has no place.
    for (std::uint32_t k = 0; k < prog_blocks; ++k) {
      if (listed[k] == 0 || InPartitions(k)) continue;
      if (m_api_p->BlockSelectGet(kSelectProgram, k) != 0) {
        mask |= bit;
        break;
      }
    }
  }
  return mask;
}

int BBMgr_MP_BBT_with_12BitECC::GenBBTPage() {
  if (m_part_p == nullptr || m_part_num < 4) return 0;
  const Record& repl = m_part_p[kReplaceRecord];
  const std::uint32_t repl_end = repl.start == NONE ? 0 : repl.end;
  const std::uint32_t table_bytes = m_pool_size * ENTRY_BYTES;
  std::vector<unsigned char> table(table_bytes);
  std::vector<unsigned char> listed(m_dev_blocks);
  BCH12 bch;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* page = m_bBBTPageBuff[s];
    if ((m_no_pool & (1u << s)) != 0 || page == nullptr || m_BB_RP_Table[s] == nullptr) continue;
    ListedFlags(s, listed.data());
    std::uint32_t e = 0, next = 0;
    const auto put = [&](std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
      unsigned char* p = table.data() + std::size_t{e} * ENTRY_BYTES;
      PutBig16(p, w0);
      PutBig16(p + 2, w1);
      PutBig16(p + 4, w2);
      PutBig16(p + 6, w3);
      ++e;
    };
    if (repl.start != NONE)
      for (std::uint32_t b = repl.start; b < repl_end && e < m_pool_size; ++b)
        if (listed[b] != 0) put(0x0000, b, 0x0000, m_BB_RP_Table[s][next++]);
    for (; next < m_pool_size; ++next) put(0xEEEE, 0xFFFE, 0x0000, m_BB_RP_Table[s][next]);
    BBMgr_SwapEndian(table.data(), table_bytes, table.data(), 16);

    std::memset(page, 0xFF, m_page_sz_bytes);
    for (std::uint32_t k = 0; k < CHUNKS; ++k) {
      unsigned char* chunk = page + k * CHUNK_BYTES;
      const std::uint32_t from = k * CHUNK_DATA_BYTES;
      if (from < table_bytes) {
        const std::uint32_t n = table_bytes - from < CHUNK_DATA_BYTES ? table_bytes - from : CHUNK_DATA_BYTES;
        std::memcpy(chunk, table.data() + from, n);
      }
      if (k == 0) {
        page[MARK_POS1] = 0xBB;
        page[MARK_POS2] = 0xBB;
      }
      bch.Encode(chunk, BCH12::MESSAGE_BYTES, chunk + BCH12::MESSAGE_BYTES);
    }
    m_page_built |= 1u << s;
  }
  return 0;
}
