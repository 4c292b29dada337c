// BBMgr_Skip_iMX51_2Kpage: byte-address partitions, the linear skip and the two-bit
// bad-block table pages of an i.MX51 target with 2,048-byte pages.
#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Turns partitions given as byte addresses into a block selection, and maps logical to physical
// blocks through a table kept for each socket. Initialize reads the partitions, selects their data
// blocks and prepares two signed table pages per socket. BadBlocksReadNotify then fills the maps
// by linear skip, puts the last two logical blocks on the two highest good blocks and writes the
// bad blocks into the table pages. Until it has run, BlockNumTranslate finds only 0xFFFFFFFF. A
// final check fails sockets whose image data would land on a table block.
BBM_REGISTER_SCHEME("Skip_iMX51_2Kpage", 197, "..\\BBMgr_Skip_iMX51_2Kpage", BBMgr_Skip_iMX51_2Kpage::Construct)

namespace {

const char* const kSmpStartKeys[16] = {QMP_PARTITION_KEY_TEXTS("SMP", "Start")};
const char* const kSmpEndKeys[16] = {QMP_PARTITION_KEY_TEXTS("SMP", "End")};
const char* const kSmpLengthKeys[16] = {QMP_PARTITION_KEY_TEXTS("SMP", "Length")};

constexpr unsigned char kTable0[8] = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF};  // mirror
constexpr unsigned char kTable1[8] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF};  // main

}  // namespace

// The page size is built from the main and spare sizes, and the block size from the page size.
// Members are initialised in the order of their declarations, so these must stay in that sequence
// in the class.
BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(BBM_CTOR_PARAMS)
    : BBMgr_Skip(BBM_CTOR_ARGS),
      m_main_bytes(m_page_size * m_dev_word_size),
      m_spare_bytes(m_spare_sz * m_dev_word_size),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_block_bytes(m_page_bytes * m_pages_per_blk) {
  m_bb_mark_offset = 0;
  std::uint32_t v = 0;
  if (m_api_p->SFValueGet(m_spec_func_BB_marker_offset, &v) != 0) m_bb_mark_offset = v;
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() {
  ose::dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
  if (m_bbt_pages_p != nullptr) m_api_p->HostBufFree(m_bbt_pages_p);
  m_bbt_pages_p = nullptr;
  for (auto& table : m_blk_map_p) {
    if (table != nullptr) m_api_p->HostBufFree(table);
    table = nullptr;
  }
}

void BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* parity) {
  BchCodeGet(13, BCH_POLY_GF13, 4).Encode(data, ECC_MSG_BYTES, parity, BCH_LAYOUT_IMX51);
}

// Four blocks share a byte, the lowest block in the lowest two bits. Block 5 gives byte 1 and mask
// F3, so ANDing the mask in clears bits 2 and 3 and leaves blocks 4, 6 and 7 as they were.
void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(std::uint32_t block, std::uint32_t* byte, unsigned char* mask) {
  static constexpr unsigned char kClear[4] = {0xFC, 0xF3, 0xCF, 0x3F};
  *byte = block / 4;
  *mask = kClear[block % 4];
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
  BadBlockMgr::Initialize();
  // The key names have to be in place before PartitionsRead, which looks the values up through
  // them.
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_spec_func_part_start[i] = kSmpStartKeys[i];
    m_spec_func_part_end[i] = kSmpEndKeys[i];
    m_spec_func_part_length[i] = kSmpLengthKeys[i];
  }
  PartitionsRead();
  if (m_main_bytes != MAIN_BYTES) {
    ose::dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  // The table pages hold two bits per block below their signature, in a 2,112-byte page, and
  // the tables need two blocks beside the room for the skip.
  if (m_page_bytes != TABLE_PAGE_BYTES || m_dev_blocks / 4 > SIGNATURE_OFS || m_dev_blocks < m_blk_bad_max + 2) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME,
                "Skip_iMX51_2Kpage takes 2048 + 64-byte pages and at most 2048 blocks, with room for 2 table blocks "
                "beside %u bad blocks: page of %u bytes, %u blocks",
                static_cast<unsigned>(m_blk_bad_max), static_cast<unsigned>(m_page_bytes),
                static_cast<unsigned>(m_dev_blocks));
    return;
  }

  for (auto& table : m_blk_map_p) {
    // A table from an earlier call is kept with its contents; only a new one is filled with
    // 0xFFFFFFFF below.
    if (table != nullptr) continue;
    table = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_dev_blocks * 4));
    if (table == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, SpecialBBmarkMap::MSG_NO_MEMORY);
      return;
    }
    std::memset(table, 0xFF, std::size_t{m_dev_blocks} * 4);  // nothing mapped before power-up
  }
  SelectionSet();
  TablePagesInit();
}

void BBMgr_Skip_iMX51_2Kpage::PartitionsRead() {
  SFValueGetPrivate(m_spec_func_part_num, &m_part_num, __LINE__, FILE_NAME);
  if (m_part_num == 0 || m_part_num > PARTITIONS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Invalid setting for \"%s\": %u (1 to %u)", m_spec_func_part_num,
                static_cast<unsigned>(m_part_num), static_cast<unsigned>(PARTITIONS));
    return;
  }
  // Byte addresses of the main-data space; B main bytes per block.
  const std::uint32_t bytes_per_blk = m_pages_per_blk * m_main_bytes;
  if (bytes_per_blk == 0) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  for (std::uint32_t i = 0; i < m_part_num; ++i) {
    std::uint32_t start = 0, end = 0, length = 0;
    SFValueGetPrivate(m_spec_func_part_start[i], &start, __LINE__, FILE_NAME);
    SFValueGetPrivate(m_spec_func_part_end[i], &end, __LINE__, FILE_NAME);
    SFValueGetPrivate(m_spec_func_part_length[i], &length, __LINE__, FILE_NAME);
    // Start rounds down, the end becomes the last whole block and the length rounds up. With
    // 0x20000 bytes per block, start 0x40000 gives block 2, end 0x9FFFF gives block 4 and length
    // 0x50001 gives 3 blocks.
    m_part_start[i] = start / bytes_per_blk;
    // An end below the first full block, or an end of 0xFFFFFFFF whose + 1 wraps to 0, gives 0 - 1
    // = 0xFFFFFFFF. The range check below lets that value through, and SelectionSet reads it as
    // -1.
    m_part_end[i] = (end + 1) / bytes_per_blk - 1;
    m_part_length[i] = static_cast<std::uint32_t>((std::uint64_t{length} + bytes_per_blk - 1) / bytes_per_blk);
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] >= m_dev_blocks && m_part_end[i] != 0xFFFFFFFF) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Partition End Address exceeds device size.");
      return;
    }
  }
  // The skip maps the blocks below D - M, and the two table blocks sit at D - 2 and D - 1:
  // data beyond them would never be programmed.
  const std::uint64_t mapped = std::uint64_t{m_dev_blocks} - (m_blk_bad_max > 2 ? m_blk_bad_max : 2);
  for (std::uint32_t i = 0; i < m_part_num; ++i) {
    const std::uint64_t data_end = std::uint64_t{m_part_start[i]} + m_part_length[i];
    if (m_part_length[i] == 0 || data_end <= mapped) continue;
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "SMP Partition %u data ends at block %llu; the data must end below block %llu",
                static_cast<unsigned>(i + 1), static_cast<unsigned long long>(data_end - 1),
                static_cast<unsigned long long>(mapped));
    return;
  }
}

// Per partition its data blocks in and the rest of its range out; after the last partition
// everything out but the two table blocks. Blocks before and between partitions are left as
// the host has them. Ranges are held to the device.
void BBMgr_Skip_iMX51_2Kpage::SelectionSet() {
  const std::int64_t d = m_dev_blocks;
  // Signed 64-bit bounds let an empty range, with its end below its start, simply select nothing.
  auto set = [&](std::int64_t lo, std::int64_t hi, bool on) {
    if (lo < 0) lo = 0;
    if (hi > d - 1) hi = d - 1;
    for (std::int64_t b = lo; b <= hi; ++b) m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), on ? 1 : 0);
  };
  std::int64_t after = 0;
  for (std::uint32_t i = 0; i < m_part_num; ++i) {
    // Start 2, end 6 and length 3 select blocks 2 to 4 and deselect 5 and 6, and the tail starts
    // at 7. An end of 0xFFFFFFFF becomes -1 here, so nothing is deselected after the data and the
    // tail starts at 5.
    const std::int64_t start = static_cast<std::int32_t>(m_part_start[i]);
    const std::int64_t end = static_cast<std::int32_t>(m_part_end[i]);
    const std::int64_t data_end = start + static_cast<std::int32_t>(m_part_length[i]);  // first block after the data
    set(start, data_end - 1, true);
    set(data_end, end, false);
    after = end + 1 > data_end ? end + 1 : data_end;
  }
  for (std::int64_t b = after < 0 ? 0 : after; b < d; ++b)
    m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), b >= d - 2 ? 1 : 0);
  m_api_p->BlockSelectApply();
}

void BBMgr_Skip_iMX51_2Kpage::TablePagesInit() {
  if (m_bbt_pages_p == nullptr) {
    m_bbt_pages_p = static_cast<unsigned char*>(m_api_p->HostBufGet(TABLE_BYTES));
    if (m_bbt_pages_p == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, SpecialBBmarkMap::MSG_NO_MEMORY);
      return;
    }
  }
  // The fill has to come before the signatures and the parity, which it would wipe out.
  std::memset(m_bbt_pages_p, 0xFF, TABLE_BYTES);
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    std::memcpy(MirrorPage(k) + SIGNATURE_OFS, kTable0, sizeof kTable0);
    std::memcpy(MainPage(k) + SIGNATURE_OFS, kTable1, sizeof kTable1);
    TablePagesParity(k);
  }
}

// The parity goes right behind the bytes it covers, in the same page, so this must run again after
// those bytes change.
void BBMgr_Skip_iMX51_2Kpage::TablePagesParity(int socket) {
  for (unsigned char* page : {MirrorPage(socket), MainPage(socket)}) ECC_Skip_iMX51_8BYTE(page, page + ECC_MSG_BYTES);
}

// ---------------------------------------------------------------------------------------------
// Translation and page data

void BBMgr_Skip_iMX51_2Kpage::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int k = 0; k < MAX_SOCKET_NUM; ++k)
    phys[k] = (m_blk_map_p[k] != nullptr && logical < m_dev_blocks) ? m_blk_map_p[k][logical] : 0xFFFFFFFFu;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  // These are logical numbers; the map sends them to each socket's own top good blocks. Only page
  // 0 is replaced, and the returned pointers lead into the shared buffer that BadBlocksReadNotify
  // updates.
  if (m_bbt_pages_p != nullptr && page == 0 && (block == m_dev_blocks - 2 || block == m_dev_blocks - 1)) {
    mode = DATA_MODE_PER_DUT;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = block == m_dev_blocks - 1 ? MainPage(k) : MirrorPage(k);
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

// ---------------------------------------------------------------------------------------------
// Tables and table pages

std::uint32_t BBMgr_Skip_iMX51_2Kpage::TopBlock(int socket, std::uint32_t n) const {
  std::int64_t c = std::int64_t{m_dev_blocks} - 1 - n, h = std::int64_t{m_dev_blocks} - 1;
  for (;;) {
    const std::uint32_t count = ListedBadBlocksIn(socket, static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(h));
    h = c - 1;
    c -= count;
    if (count == 0 || c < 0) break;
  }
  return c < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(c);
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_bbt_pages_p == nullptr || m_blk_map_p[0] == nullptr) return false;  // Initialize did not complete
  const std::uint32_t d = m_dev_blocks;
  for (auto* table : m_blk_map_p) std::memset(table, 0xFF, std::size_t{d} * 4);
  // Only blocks below the skip room are mapped. With 1,024 blocks and a maximum of 20 bad, these
  // are 0 to 1,003; 1,004 to 1,021 keep 0xFFFFFFFF.
  for (std::uint32_t l = 0; l < d - m_blk_bad_max; ++l) {
    BBMgr_Skip::BlockNumTranslate(l, m_phys_tmp, 0);
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) m_blk_map_p[k][l] = m_phys_tmp[k];
  }
  // The table pages on each socket's two highest good blocks.
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    // Written after the skip loop, so that these two entries hold the table blocks even where a
    // small bad-block maximum lets the loop reach them.
    m_blk_map_p[k][d - 1] = TopBlock(k, 0);
    m_blk_map_p[k][d - 2] = TopBlock(k, 1);
  }

  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    // Each power-up's table starts from all blocks good: the devices may have changed.
    std::memset(MirrorPage(k), 0xFF, d / 4);
    // Only the two-bit entries are reset, a quarter byte per block; the signature behind them
    // stays from TablePagesInit.
    std::memset(MainPage(k), 0xFF, d / 4);
    const std::uint32_t listed = m_bb_table_p[k] == nullptr                ? 0
                                 : m_bb_listed[k] < m_bb_table_entries ? m_bb_listed[k]
                                                                        : m_bb_table_entries;
    for (std::uint32_t n = 0; n < listed; ++n) {
      const std::uint32_t b = m_bb_table_p[k][n].bad_blk_num;
      // A number past the device would clear bits beyond the table entries.
      if (b >= d) continue;
      std::uint32_t byte;
      unsigned char mask;
      ParseBlockNum(b, &byte, &mask);
      // ANDing only clears bits, so a block listed twice ends up the same as one listed once.
      MirrorPage(k)[byte] &= mask;
      MainPage(k)[byte] &= mask;
    }
    TablePagesParity(k);
  }
  TableReachCheck();
  return false;
}

// Compares physical blocks, because the skip can push data up into the table blocks even when the
// logical ranges are apart. With 1,024 blocks and 20 bad ones below the top, logical 1,003 lands
// on block 1,023, where the main table goes. It needs the finished maps, so it runs last.
void BBMgr_Skip_iMX51_2Kpage::TableReachCheck() {
  const std::uint32_t d = m_dev_blocks;
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    const std::uint32_t main = m_blk_map_p[k][d - 1], mirror = m_blk_map_p[k][d - 2];
    // A socket without two good blocks for the tables is failed in the same way as one with an
    // overlap.
    bool reached = main == 0xFFFFFFFFu || mirror == 0xFFFFFFFFu;
    for (std::uint32_t i = 0; i < m_part_num && !reached; ++i) {
      const std::uint64_t first = m_part_start[i];
      std::uint64_t last = first + m_part_length[i];  // after the data
      // The entries from d - 2 on are the table blocks themselves and would match, so the search
      // stops before them.
      if (last > d - 2) last = d - 2;
      for (std::uint64_t l = first; l < last && !reached; ++l)
        reached = m_blk_map_p[k][l] == main || m_blk_map_p[k][l] == mirror;
    }
    if (!reached) continue;
    char line[96];
    std::snprintf(line, sizeof line, "Image data reaches the bad block table blocks on SKT%d",
                  static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(k) + 1)));
    m_api_p->EvtLogWrite(line);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << k), 0, 1);
  }
}
