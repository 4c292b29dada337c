// MonahansRelocation: the "N" "R" relocation table, the replacement ranks and the reserve checks.
#include "bbm/reserve/MonahansRelocation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/ecc/Monahans_BCH.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

namespace {

constexpr std::uint32_t kTableMark = 0x524E;      // "N" then "R" as a little-endian word
constexpr std::uint32_t kBchInputBytes = 2080;    // 2,048 main bytes and spare bytes 0 to 31
constexpr std::uint32_t kBchMainBytes = 2048;
constexpr std::uint32_t kBchSpareAt = 32;         // spare offset of the reversed code
constexpr std::uint32_t kBchBytes = 30;
constexpr std::uint32_t kOnChipSpareAt = 8;       // sector j's on-chip ECC bytes: 8 + 16j ..
constexpr std::uint32_t kOnChipStride = 16;
constexpr std::uint32_t kOnChipBytes = 8;

// A raise in the name of `mgr`: through its host, else the service layer (which only logs).
void RaiseFor(const BadBlockMgr& mgr, std::uint32_t code, unsigned short line, const char* file, const char* msg) {
  if (mgr.m_api_p != nullptr) mgr.m_api_p->ExceptionRaise(code, line, file, msg);
  ExcErrorMsg(code, line, file, msg);
}

}  // namespace

// N starts at dev_blocks, so without KEY_RSV_NEXT the replacements count down from the device's
// last block. The buffer pointers start null and the valid flags false, which makes translation
// return the logical block until tables exist.
MonahansRelocation::MonahansRelocation(BBM_CTOR_PARAMS, const char* class_name, const char* file)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_rsv_blk_cnt(0),
      m_rsv_next_blk(dev_blocks),
      m_update_ecc(0),
      m_force_ff(0),
      m_rsv_map_p{},
      m_tbl_page_p{},
      m_class_name(class_name),
      m_file(file),
      m_rsv_valid{} {}

// Both host buffers of each socket belong to this object and go back through m_api_p, so the host
// must outlive it. Pointers are still null where BuffersGet did not run or stopped early.
MonahansRelocation::~MonahansRelocation() {
  ose::dbgprintf("%s: dtor\n", m_class_name);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_rsv_map_p[s] != nullptr) m_api_p->HostBufFree(m_rsv_map_p[s]);
    if (m_tbl_page_p[s] != nullptr) m_api_p->HostBufFree(m_tbl_page_p[s]);
    m_rsv_map_p[s] = nullptr;
    m_tbl_page_p[s] = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Reserve checks

void MonahansRelocation::SpareSizeCheck(const BadBlockMgr& mgr, unsigned short line, const char* file) {
  // m_spare_sz counts bus words: 32 words of 2 bytes pass just as 64 words of 1 byte do. The
  // product is taken in 64 bits so that a large setting can't wrap round to 64.
  if (std::uint64_t{mgr.m_spare_sz} * mgr.m_dev_word_size != SPARE_BYTES)
    RaiseFor(mgr, ERR_SETTING, line, file, "Only Large page devices supportted by this BBM now");
}

std::uint32_t MonahansRelocation::ReserveCountRead(const BadBlockMgr& mgr, const char* key, unsigned short line,
                                                   const char* file) {
  return ReserveCountRead(mgr, key, line, line, file);
}

std::uint32_t MonahansRelocation::ReserveCountRead(const BadBlockMgr& mgr, const char* key, unsigned short missed_line,
                                                   unsigned short over_line, const char* file) {
  std::uint32_t rsv = 0;
  // A return of 0 means the key is unset. If the raise returns, the caller gets 0, an empty
  // reserve.
  if (mgr.m_api_p->SFValueGet(key, &rsv) == 0) {
    MissedFeatureRaise(mgr, key, missed_line, file);
    return 0;
  }
  // R equal to the device size passes here. Initialize refuses it later, because N must be greater
  // than R.
  if (rsv > mgr.m_dev_blocks) {
    OverRangeRaise(mgr, key, over_line, file);
    return 0;
  }
  return rsv;
}

void MonahansRelocation::MissedFeatureRaise(const BadBlockMgr& mgr, const char* key, unsigned short line,
                                            const char* file) {
  char msg[160];
  std::snprintf(msg, sizeof msg, "Missed Special Feature '%s'", key);
  RaiseFor(mgr, ERR_SETTING, line, file, msg);
}

void MonahansRelocation::OverRangeRaise(const BadBlockMgr& mgr, const char* key, unsigned short line,
                                        const char* file) {
  char msg[160];
  std::snprintf(msg, sizeof msg, "the value of '%s' is over range!", key);
  RaiseFor(mgr, ERR_SETTING, line, file, msg);
}

void MonahansRelocation::TableSpaceCheck(const BadBlockMgr& mgr, std::uint32_t rsv, std::uint64_t max_bytes,
                                         unsigned short line, const char* file) {
  if (TableBytes(rsv) > max_bytes) RaiseFor(mgr, ERR_SETTING, line, file, "No Enough space for the BB table\n");
}

// ---------------------------------------------------------------------------------------------
// Set-up

void MonahansRelocation::Initialize() {
  // The steps depend on each other: the base set-up comes before the geometry is used, R before
  // the check of N, and m_update_ecc before EccLayoutCheck, which tests it. BuffersGet comes last
  // because it sizes the maps by R and fills the empty tables.
  ose::dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_class_name, static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  AfterBaseInitialize();
  SpareSizeCheck(*this, __LINE__, m_file);
  // With 2,048 main bytes the limit passed below is 2,047: R = 510 needs 2,044 bytes and passes, R
  // = 511 needs 2,048 and is refused.
  m_rsv_blk_cnt = ReserveCountRead(*this, KEY_RSV_COUNT, __LINE__, m_file);
  // The table ends below the main area's end.
  TableSpaceCheck(*this, m_rsv_blk_cnt, MainBytes() > 0 ? MainBytes() - 1 : 0, __LINE__, m_file);
  ose::dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_rsv_blk_cnt));

  std::uint32_t value = 0;
  m_update_ecc = 0;
  if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &value) != 0 && value != 0) {
    m_update_ecc = 1;
    ose::dbgprintf("Need to Update ECC field\n");
  }
  ReadSchemeKeys();
  value = 0;
  // Only the value 1 turns this on, while the spare area type above counts with any value other
  // than 0.
  if (m_api_p->SFValueGet(KEY_FORCE_FF, &value) != 0 && value == 1) m_force_ff = 1;

  bool next_set = false;
  value = 0;
  if (m_api_p->SFValueGet(KEY_RSV_NEXT, &value) != 0) {
    m_rsv_next_blk = value;
    next_set = true;
  }
  // The area the replacements come from, N - R .. N - 1, stays inside the device and above
  // block 0, which holds the table.
  if (m_rsv_next_blk > m_dev_blocks || m_rsv_next_blk <= m_rsv_blk_cnt) {
    // Without KEY_RSV_NEXT, N still has its constructor value, so the message names the reserve
    // count instead.
    char msg[128];
    std::snprintf(msg, sizeof msg, "the value of '%s' is over range!", next_set ? KEY_RSV_NEXT : KEY_RSV_COUNT);
    ErrorRaise(ERR_SETTING, __LINE__, m_file, msg);
    // On a first set-up this leaves the buffers null: translation then keeps logical blocks,
    // BadBlocksReadNotify passes over the sockets, and PageDataGet raises at the table page.
    return;
  }
  EccLayoutCheck();
  ReserveDeselect();
  BuffersGet();
}

void MonahansRelocation::ReserveDeselect() {
  // The range is taken from the device's end, not from N, and matches the limit in
  // NumBlocksProgGet: 1,024 blocks with R = 20 deselect 1004 to 1023. ReserveCountRead keeps R
  // within the device, so the subtraction can't wrap.
  for (std::uint32_t b = m_dev_blocks - m_rsv_blk_cnt; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();
}

void MonahansRelocation::BuffersGet() {
  // At least one entry, so that an empty reserve still gets a buffer of its own.
  const std::uint32_t map_bytes = 4 * std::max<std::uint32_t>(m_rsv_blk_cnt, 1);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_rsv_map_p[s] == nullptr) m_rsv_map_p[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(map_bytes));
    // Returning here leaves the later sockets' pointers null, which the methods that use them test
    // for.
    if (m_rsv_map_p[s] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file, "No Enough memory allocated\n");
      return;
    }
    if (m_tbl_page_p[s] == nullptr)
      m_tbl_page_p[s] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
    if (m_tbl_page_p[s] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file, "No Enough memory allocated\n");
      return;
    }
    m_rsv_valid[s] = false;
    // Gives the page a well-formed empty table before the first bad-block read. With 0 entries
    // neither the bad-block list nor the map is touched.
    TableFill(s, 0);
  }
}

void MonahansRelocation::EccLayoutCheck() {
  // Sector j's code (or on-chip bytes) ends at spare byte 46 + 6j (16 + 16j): four sectors fit.
  const std::uint32_t sectors = MainBytes() / SECTOR_BYTES;
  // 2,048 main bytes make 4 sectors and 40 + 24 = 64, which just fits; 4,096 make 8 sectors and 40
  // + 48 = 88, which is refused.
  if (m_update_ecc != 0 && ECC6_SPARE_AT + 6 * std::uint64_t{sectors} > SPARE_BYTES)
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "Table page ECC of %u sectors does not fit the spare area",
                sectors);
}

// The BCH input runs to spare byte 31 and the code is stored from spare byte 32 on. Only with
// 2,048 main bytes does the fixed 2,080-byte input end exactly where the code begins.
void MonahansRelocation::BootRomLayoutCheck() const {
  if (m_update_ecc != 0 && MainBytes() != kBchMainBytes)
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "Table page BCH code needs 2048 main bytes, not %u", MainBytes());
}

// ---------------------------------------------------------------------------------------------
// Counts and translation

std::uint32_t MonahansRelocation::NumBlocksProgGet() {
  // An image of 1,010 blocks on a 1,024-block device with R = 20 is cut to 1,004, so image data
  // doesn't run into the reserve.
  const std::uint32_t usable = m_dev_blocks - m_rsv_blk_cnt;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t MonahansRelocation::NumBlocksReadGet() { return NumBlocksProgGet(); }

std::uint32_t MonahansRelocation::ListedCount(int s) const {
  if (m_bb_table_p[s] == nullptr) return 0;
  // The smaller of the two counts keeps every index built from it inside the list.
  return std::min(m_bb_listed[s], m_bb_table_entries);
}

void MonahansRelocation::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  BlockNumTranslate(logical, phys, 0);
}

void MonahansRelocation::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t /*start*/) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = logical;
    if (m_rsv_valid[s] && m_rsv_map_p[s] != nullptr) {
      const BadBlkTable* list = m_bb_table_p[s];
      // The map has room for R entries only, so the search stops there even if the list is longer.
      const std::uint32_t n = std::min(ListedCount(s), m_rsv_blk_cnt);
      for (std::uint32_t j = 0; j < n; ++j) {
        if (list[j].bad_blk_num == logical) {
          phys[s] = m_rsv_map_p[s][j];
          break;
        }
      }
    }
    // NO_REPLACEMENT is larger than any block number, so a listed block without a replacement is
    // caught here as well. After the raise, the entries of later sockets are not written.
    if (phys[s] >= m_dev_blocks) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Replacements and tables

void MonahansRelocation::UnlistedDown(const std::vector<std::uint32_t>& sorted, std::uint32_t top,
                                      std::uint32_t count, std::uint32_t dev_blocks, std::uint32_t* out) {
  // `sorted` must be ascending: x and idx both move only downwards, so one pass serves all ranks.
  // With top 1024 and listed blocks 500, 1020 and 1022, ranks 1 to 3 get 1023, 1021 and 1019. The
  // signed 64-bit x may fall below 0 without wrapping, and the ranks left over then get
  // NO_REPLACEMENT.
  std::int64_t x = std::int64_t{top} - 1;
  std::int64_t idx = static_cast<std::int64_t>(sorted.size()) - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    while (x >= 1) {
      while (idx >= 0 && sorted[static_cast<std::size_t>(idx)] > x) --idx;
      if (idx >= 0 && sorted[static_cast<std::size_t>(idx)] == x) {
        --x;
        continue;
      }
      break;
    }
    // Block 0 holds the table: a count reaching it has no replacement.
    out[i] = x >= 1 && x < dev_blocks ? static_cast<std::uint32_t>(x) : NO_REPLACEMENT;
    --x;
  }
}

void MonahansRelocation::UnlistedUp(const std::vector<std::uint32_t>& sorted, std::uint32_t bottom,
                                    std::uint32_t count, std::uint32_t dev_blocks, std::uint32_t* out) {
  // The mirror walk, again over an ascending list: from bottom 1004 with 1004 and 1006 listed,
  // ranks 1 to 3 get 1005, 1007 and 1008. If bottom is 0 and block 0 is unlisted, rank 1 is spent
  // on NO_REPLACEMENT and rank 2 goes on from block 1.
  std::uint64_t x = bottom;
  std::size_t idx = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    while (x < dev_blocks) {
      while (idx < sorted.size() && sorted[idx] < x) ++idx;
      if (idx < sorted.size() && sorted[idx] == x) {
        ++x;
        continue;
      }
      break;
    }
    out[i] = x >= 1 && x < dev_blocks ? static_cast<std::uint32_t>(x) : NO_REPLACEMENT;
    ++x;
  }
}

void MonahansRelocation::Replacements(const std::vector<std::uint32_t>& sorted, std::uint32_t count,
                                      std::uint32_t* out) {
  UnlistedDown(sorted, m_rsv_next_blk, count, m_dev_blocks, out);
}

void MonahansRelocation::WordSizeUnsupported() { ose::dbgprintf("Not Supportted A\n"); }

// Needs the socket's page buffer and, for entries above 0, map values already set for each of
// them; `entries` must not exceed R or the list's length.
void MonahansRelocation::TableFill(int s, std::uint32_t entries) {
  unsigned char* page = m_tbl_page_p[s];
  // Clearing the whole page first removes entries of an earlier, longer list and leaves the unused
  // ones at 0xFF.
  std::memset(page, 0xFF, m_page_sz_bytes);
  if (m_dev_word_size != 1 && m_dev_word_size != 2) return;
  const bool exchange = m_dev_word_size == 2;
  auto put16 = [&](std::uint32_t at, std::uint32_t value) {
    // The mark 0x524E gives bytes 4E 52 on an 8-bit bus and 52 4E on a 16-bit bus.
    page[at + (exchange ? 1 : 0)] = static_cast<unsigned char>(value);
    page[at + (exchange ? 0 : 1)] = static_cast<unsigned char>(value >> 8);
  };
  put16(0, kTableMark);
  put16(2, entries);
  const BadBlkTable* list = m_bb_table_p[s];
  const std::int64_t reserve_start = std::int64_t{m_rsv_next_blk} - m_rsv_blk_cnt;
  for (std::uint32_t j = 0; j < entries; ++j) {
    const std::uint32_t bad = list[j].bad_blk_num;
    put16(4 + 4 * j, bad);
    // A bad block inside or above the reserve needs no replacement, as no image block goes there.
    // NO_REPLACEMENT cut to 16 bits is 0xFFFF too, so both cases read alike in the table.
    put16(6 + 4 * j, bad >= reserve_start ? 0xFFFF : m_rsv_map_p[s][j]);
  }
}

bool MonahansRelocation::SocketFail(int s, const char* line) {
  m_api_p->EvtLogWrite(line);
  // The socket goes to the host as a bit mask: index 2 becomes 0x04.
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0;
}

bool MonahansRelocation::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  // A stop request is only remembered; the loop still runs, so the other sockets get their tables.
  bool stop = SocketsPreCheck();
  char line[128];
  std::vector<std::uint32_t> sorted;
  std::vector<std::uint32_t> by_rank;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Cleared first and set again only at the end, so a socket that drops out on the way
    // translates blocks to themselves.
    m_rsv_valid[s] = false;
    if (m_rsv_map_p[s] == nullptr || m_tbl_page_p[s] == nullptr) continue;
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t c = ListedCount(s);
    const int dut = s + 1;
    // This must come before the map is written, since the map holds only R entries.
    if (c > m_rsv_blk_cnt) {
      std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(c), static_cast<int>(SocketNumChange(dut)), static_cast<int>(m_rsv_blk_cnt));
      if (SocketFail(s, line)) stop = true;
      TableFill(s, 0);
      continue;
    }
    sorted.clear();
    for (std::uint32_t j = 0; j < c; ++j) sorted.push_back(list[j].bad_blk_num);
    std::sort(sorted.begin(), sorted.end());
    by_rank.assign(c, NO_REPLACEMENT);
    Replacements(sorted, c, by_rank.data());
    bool placed = true;
    for (std::uint32_t j = 0; j < c; ++j) {
      const std::uint32_t bad = list[j].bad_blk_num;
      // The rank is the number of listed blocks not above this one, at least 1 because the block
      // itself is in `sorted`; duplicates share one rank. With N = 1024, R = 4 and the list 1021,
      // 7, 300, block 7 gets 1023, 300 gets 1022 and 1021 gets 1020. By the default count,
      // ascending ranks give blocks below the reserve the first choices, which lie within N - R to
      // N - 1 as long as the list is no longer than R.
      const auto rank = static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), bad) - sorted.begin());
      m_rsv_map_p[s][j] = by_rank[rank - 1];
      // A block the image programs needs its replacement inside the device.
      if (placed && m_rsv_map_p[s][j] == NO_REPLACEMENT && bad < NumBlocksProgGet()) {
        std::snprintf(line, sizeof line, "No replacement block in the device for block %d on DUT%d \n",
                      static_cast<int>(bad), static_cast<int>(SocketNumChange(dut)));
        if (SocketFail(s, line)) stop = true;
        // Only the first block without a replacement is reported for a socket. Blocks past the
        // programmed range may lack one without failing it.
        placed = false;
      }
    }
    if (!placed) {
      TableFill(s, 0);
      continue;
    }
    if (m_dev_word_size != 1 && m_dev_word_size != 2) WordSizeUnsupported();
    TableFill(s, c);
    // Set last, once map and table describe the same list.
    m_rsv_valid[s] = true;
  }
  return stop;
}

// ---------------------------------------------------------------------------------------------
// Pages

void MonahansRelocation::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file);
    return;
  }
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != 0) return;
  if (page == m_pages_per_blk - 1) {
    // Kept apart because the loop overwrites data[0] with socket 0's table, while the later
    // sockets still copy from the image.
    const unsigned char* image = data[0];
    const auto from = static_cast<std::uint32_t>(TableBytes(m_rsv_blk_cnt));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      unsigned char* table = m_tbl_page_p[s];
      if (table == nullptr) {
        ErrorRaise(ERR_ASSERT, __LINE__, m_file, "not intialized");
        return;
      }
      // TableSpaceCheck bounds R so that `from` lies inside the main area; otherwise the length
      // would wrap. With R = 20 the image's bytes start at 84.
      std::memcpy(table + from, image + from, m_page_sz_bytes - from);
      // Must follow the copy, which rewrites the spare bytes and completes the data the code
      // covers.
      if (m_update_ecc != 0) TablePageEcc(table);
      data[s] = table;
    }
    mode = DATA_MODE_PER_DUT;
    return;
  }
  // With 64 pages per block this picks pages 40 to 62; page 63 has returned above. Adding on the
  // left avoids a wrap when a block has fewer than 24 pages.
  if (m_force_ff != 0 && page + FORCE_FF_PAGES + 1 >= m_pages_per_blk) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
  }
}

void MonahansRelocation::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                         ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}

// ---------------------------------------------------------------------------------------------
// Table-page ECC

void MonahansRelocation::SectorEcc6(const unsigned char* sector, unsigned char* ecc) {
  ::ECC_Monahans_6BYTE(sector, ecc, static_cast<unsigned char>(m_dev_word_size));
}

void MonahansRelocation::StoreSectorCodes(unsigned char* page, bool exchange) {
  const std::uint32_t sectors = MainBytes() / SECTOR_BYTES;
  unsigned char ecc[6];
  for (std::uint32_t j = 0; j < sectors; ++j) {
    // With 2,048 main bytes, sector 0's code is at 2088 and sector 3's at 2106 to 2111, the end of
    // a 2,112-byte page.
    const std::uint64_t at = std::uint64_t{MainBytes()} + ECC6_SPARE_AT + 6 * j;
    if (at + 6 > m_page_sz_bytes) break;
    SectorEcc6(page + std::size_t{j} * SECTOR_BYTES, ecc);
    for (unsigned i = 0; i < 6; ++i) page[at + i] = ecc[exchange ? (i ^ 1u) : i];
  }
}

void MonahansRelocation::TablePageEcc(unsigned char* page) { StoreSectorCodes(page, m_dev_word_size == 2); }

void MonahansRelocation::OnChipEccBytesClear(unsigned char* page) const {
  const std::uint32_t sectors = MainBytes() / SECTOR_BYTES;
  for (std::uint32_t j = 0; j < sectors; ++j) {
    // With 2,048 main bytes the cleared ranges start at 2056, 2072, 2088 and 2104.
    const std::uint64_t at = std::uint64_t{MainBytes()} + kOnChipSpareAt + kOnChipStride * j;
    if (at + kOnChipBytes > m_page_sz_bytes) break;
    std::memset(page + at, 0xFF, kOnChipBytes);
  }
}

void MonahansRelocation::BootRomEccStore(const unsigned char* input, unsigned char* page) const {
  unsigned char code[kBchBytes];
  CalBootRomEcc(input, code);
  unsigned char* at = page + MainBytes() + kBchSpareAt;
  const unsigned flip = m_dev_word_size == 2 ? 1u : 0u;
  // On an 8-bit bus, spare byte 32 gets code[29] and byte 61 gets code[0]; on a 16-bit bus, bytes
  // 32 and 33 get code[28] and code[29]. The even length keeps m ^ 1 within the array.
  for (unsigned m = 0; m < kBchBytes; ++m) at[m] = code[kBchBytes - 1 - (m ^ flip)];
  static_assert(kBchInputBytes == kBchMainBytes + kBchSpareAt, "the code's input ends where it is stored");
}
