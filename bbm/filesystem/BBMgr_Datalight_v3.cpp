// FlashFX Pro 3.0: the block-map page writer, the layout shared with its variants, and the
// scheme with its replacement walk.
#include "bbm/filesystem/BBMgr_Datalight_v3.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Turns the bad block list of a socket into a block map, stored as two page copies in the reserved
// area at the device's top, and into the translation from logical to physical blocks. Initialize
// sets the areas and buffers. BadBlocksReadNotify then runs BMPBufferGenerate, which puts
// replacements into the list's bad_blk_aux, the lower map block into m_bmp_blk and the pages into
// m_bmp_buf. BlockNumTranslate and PageDataGet look these up, so they depend on that step. Logical
// blocks 0..u-1 are user blocks, and u and u + 1 are the map copies.
BBM_REGISTER_SCHEME("Datalight FlashFX Pro 3.0", 76, "..\\BBMgr_Datalight_v3", BBMgrDatalight_v3::Construct)

// ---------------------------------------------------------------------------------------------
// The page writer

namespace flashfx {
namespace {

constexpr unsigned char kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

// Stores the low 16 bits, low byte first whatever the host's byte order; higher bits are dropped,
// which Put32 relies on for its lower half.
void Put16(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* at, std::uint32_t v) {
  Put16(at, v);
  Put16(at + 2, v >> 16);
}

// Clears the bit at position, counts the ones left and sets the bit if the total needs it. With
// odd parity at bit 31, 5 has two ones and becomes 0x80000005, while 1 stays 1. A kind other than
// kOddParity gives even parity. A position outside the type returns false and leaves the value
// alone.
template <class T>
bool ParityBitSetT(T& value, int kind, int position) {
  constexpr int kBits = 8 * sizeof(T);
  if (position < 0 || position >= kBits) return false;
  const T bit = static_cast<T>(T{1} << position);
  // With a 16-bit T the operators work in int; the casts return to the unsigned T that
  // std::popcount requires.
  const int n = std::popcount(static_cast<T>(value & static_cast<T>(~bit)));
  value = static_cast<T>(value & static_cast<T>(~bit));
  const bool set = kind == kOddParity ? n % 2 == 0 : n % 2 == 1;
  if (set) value = static_cast<T>(value | bit);
  return true;
}

}  // namespace

// 24 blocks per 1,024, rounded down: 4,096 blocks give 96 and 1,000 give 23. The product is taken
// in 64 bits so that it cannot wrap.
std::uint32_t ReserveBlocks(std::uint32_t dev_blocks) {
  return static_cast<std::uint32_t>(std::uint64_t{dev_blocks} * 24 / 1024);
}

// The test keeps the unsigned subtraction from wrapping when the main area is smaller than the
// header.
std::uint32_t MapEntries(std::uint32_t main_bytes) {
  return main_bytes < kHeaderBytes ? 0 : (main_bytes - kHeaderBytes) / 4;
}

// The code is the base-2 logarithm for sizes from 32 KiB to 2 MiB, so 131,072 bytes give 17.
// Another size is returned unchanged.
std::uint32_t BlockSizeCode(std::uint32_t block_bytes) {
  for (std::uint32_t code = 15; code <= 21; ++code)
    if (block_bytes == std::uint32_t{1} << code) return code;
  return block_bytes;
}

// Two values exist, so a 4,096-byte main area also yields 2048.
std::uint16_t PageSizeCode(std::uint32_t main_bytes) { return main_bytes <= 512 ? 512 : 2048; }

bool ParityBitSet(std::uint16_t& value, int kind, int position) { return ParityBitSetT(value, kind, position); }
bool ParityBitSet(std::uint32_t& value, int kind, int position) { return ParityBitSetT(value, kind, position); }

void MapPagesWrite(unsigned char* const copies[2], std::uint32_t page_bytes, std::uint32_t main_bytes,
                   std::uint32_t word_size, const MapPageHeader& header, const std::uint32_t* map) {
  std::uint32_t first = header.first_reserved;
  // The parity bits go into local copies and the caller's header stays as it was. For a reserve of
  // 96 blocks from block 4000 with block size code 17, the stored values are 0x80000FA0, 0x8011
  // and 0x8060, since each has an even number of ones.
  ParityBitSet(first, kOddParity, 31);
  std::uint32_t block_code = header.block_size_code;
  ParityBitSet(block_code, kOddParity, 15);
  std::uint16_t reserve = header.reserved_blocks;
  ParityBitSet(reserve, kOddParity, 15);
  // A main area beyond the page image (never for a real geometry) is cut to the image.
  if (main_bytes > page_bytes) main_bytes = page_bytes;
  // Taken from the cut main area, so the entries never run past the page; map must hold at least
  // this many.
  const std::uint32_t entries = MapEntries(main_bytes);

  for (int copy = 0; copy < 2; ++copy) {
    unsigned char* p = copies[copy];
    // Whatever is not written below, such as bytes 24 and 25 and the spare area, stays FF like
    // erased flash.
    std::memset(p, 0xFF, page_bytes);
    if (main_bytes < kHeaderBytes) continue;
    std::memcpy(p, kSignature, sizeof kSignature);
    Put32(p + 8, first);
    Put16(p + 12, block_code);
    // The one field in which the two copies differ.
    Put16(p + 14, copy == 0 ? 0x0000 : 0xFFFF);
    Put32(p + 16, first);
    Put16(p + 20, block_code);
    Put16(p + 22, PageSizeCode(main_bytes));
    Put16(p + 26, reserve);
    Put16(p + 28, reserve);
    for (std::uint32_t k = 0; k < entries; ++k) Put32(p + kHeaderBytes + 4 * k, map[k]);
    // Swaps the bytes of each 16-bit word over the whole page, spare area included. It has to come
    // last, because the fields above are placed by their unswapped offsets.
    if (word_size == 2) {
      for (std::uint32_t k = 0; k + 1 < page_bytes; k += 2) {
        const unsigned char a = p[k];
        p[k] = p[k + 1];
        p[k + 1] = a;
      }
    }
  }
}

bool SocketLimitsReport(FlashProgAPI* api, int socket, std::uint32_t n, std::uint32_t max_bad,
                        std::uint32_t reserve, std::uint32_t main_bytes, bool reserve_short, bool map_short) {
  bool stop = false;
  char line[96];
  const std::uint8_t mask = static_cast<std::uint8_t>(1u << socket);
  // The reserve must hold the bad blocks and the two map blocks: with 96 reserved blocks, 94 bad
  // blocks pass and 95 are reported. The 64-bit sum keeps n + 2 from wrapping.
  if (n > max_bad || std::uint64_t{n} + 2 > reserve || reserve_short) {
    std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                  static_cast<int>(n), socket + 1);
    api->EvtLogWrite(line);
    // A zero answer requests the stop, but the map check below still runs, so one socket can log
    // both messages.
    if (api->DUTFailReport(AlgorithmTypes::READ, mask, 0, 1) == 0) stop = true;
  }
  // The entry count is tested for these three page sizes; for others the caller's map_short
  // decides.
  if (((main_bytes == 512 || main_bytes == 2048 || main_bytes == 4096) && n + 2 > MapEntries(main_bytes)) ||
      map_short) {
    std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n),
                  socket + 1);
    api->EvtLogWrite(line);
    if (api->DUTFailReport(AlgorithmTypes::READ, mask, 0, 1) == 0) stop = true;
  }
  return stop;
}

// Fills the map from the top block down, entry k standing for block dev_blocks - 1 - k, and relies
// on an ascending list. Example with 1,024 blocks and bad blocks 5 and 1022: 1023 and 1022 are
// given up (entries 0 and 1), the map takes 1021 and 1020 (entries 2 and 3), and 1019 replaces
// block 5 (entry 4). The result's map_block is the lower one, 1020.
TopRunResult TopRunMapBuild(BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::uint32_t dev_blocks,
                            std::uint32_t first_reserved, std::uint32_t fs_start, bool fs_relative,
                            std::uint32_t* map, std::uint32_t entries) {
  TopRunResult r{0, false, false};
  for (std::uint32_t k = 0; k < entries; ++k) map[k] = kEntryFree;
  std::uint32_t k = 0;
  // An entry past the map's end is dropped and flagged, so the caller can report it instead of
  // memory being overwritten.
  auto put = [&](std::uint32_t at, std::uint32_t v) {
    if (at < entries)
      map[at] = v;
    else
      r.map_short = true;
  };
  auto listed = [&](std::int64_t b) {
    for (std::uint32_t i = 0; i < n; ++i)
      if (list[i].bad_blk_num == b) return true;
    return false;
  };

  // Top run: j is the candidate for the upper map block.
  const std::int64_t d = dev_blocks;
  std::int64_t j = d - 1;
  // Counts the top blocks no longer available: the map pair and those the run gives up.
  std::uint32_t used = 2;
  std::uint32_t rest = n;  // the entries the run left, from the list's start
  bool ended = false;
  while (rest > 0) {
    const std::int64_t b = list[rest - 1].bad_blk_num;
    if (b == j) {
      put(k++, kEntryBadReserved);
      j -= 1;
      used += 1;
    } else if (b == j - 1) {
      // The good block j goes too, since the map needs two adjacent blocks and j - 1 is bad.
      put(k, kEntryBadReserved);
      put(k + 1, kEntryBadReserved);
      k += 2;
      j -= 2;
      used += 2;
    } else {
      ended = true;
      break;
    }
    --rest;
  }
  put(k, kEntryMapBlock);
  put(k + 1, kEntryMapBlock);
  // If the run consumed the whole list, no replacement follows and k is not used again.
  if (ended) k += 2;
  r.map_block = j >= 1 ? static_cast<std::uint32_t>(j - 1) : 0;
  // The lower map block has dropped out of the reserved area.
  if (j - 1 < std::int64_t{first_reserved}) r.reserve_short = true;

  // Replacements, from right below the map down; bad blocks met on the way are given up.
  std::uint32_t replaced = 0, skipped = 0;
  // Stops at the first listed block inside the reserve, which needs no replacement; the ascending
  // order makes this enough.
  for (std::uint32_t m = 0; m < rest && list[m].bad_blk_num < first_reserved; ++m) {
    const std::uint32_t b = list[m].bad_blk_num;
    // Blocks before fs_start get neither an entry nor a replacement.
    if (b < fs_start) continue;
    // Starts below the blocks already taken or skipped. As k advances with each of them, entry k
    // keeps describing block c.
    std::int64_t c = d - 1 - used - replaced - skipped;
    while (c >= 0 && listed(c)) {
      put(k++, kEntryBadReserved);
      ++skipped;
      --c;
    }
    if (c < std::int64_t{first_reserved}) r.reserve_short = true;
    // With no block left the bad block maps to itself; reserve_short is already set by then.
    list[m].bad_blk_aux = c >= 0 ? static_cast<std::uint32_t>(c) : b;
    std::uint32_t entry = b - fs_start;
    // Both forms carry the block number counted from fs_start. For block 5 with fs_start 2 the
    // number is 3, and the parity form stores 0x80000003.
    if (fs_relative)
      ParityBitSet(entry, kOddParity, 31);
    else
      entry |= kEntryReplaces;
    put(k++, entry);
    ++replaced;
  }
  return r;
}

}  // namespace flashfx

// ---------------------------------------------------------------------------------------------
// The layout

FlashFxV3Layout::FlashFxV3Layout(BBM_CTOR_PARAMS, const char* file)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_rba_start(0),
      m_rba_size(0),
      m_uba_start(0),
      m_uba_blocks(0),
      m_bmp_len(0),
      m_bmp_buf{},
      m_blank_page(nullptr),
      m_special_mark_p(nullptr),
      m_last_blk(dev_blocks - 1),
      m_bmp_blk{},
      m_raise_file(file) {}

// The page buffers come from new[] and the mark table from HostBufGet, so they are released in
// different ways; m_api_p must still be usable here.
FlashFxV3Layout::~FlashFxV3Layout() {
  for (auto& socket : m_bmp_buf)
    for (auto& copy : socket) {
      delete[] copy;
      copy = nullptr;
    }
  delete[] m_blank_page;
  m_blank_page = nullptr;
  if (m_special_mark_p != nullptr) m_api_p->HostBufFree(m_special_mark_p);
  m_special_mark_p = nullptr;
}

bool FlashFxV3Layout::AreasSet() {
  for (auto& n : m_bb_listed) n = 0;
  // Length in bytes of a full page with its spare area, the page sizes being counted in device
  // words.
  m_bmp_len = m_dev_word_size * (m_page_size + m_spare_sz);
  for (auto& socket : m_bmp_buf)
    for (auto& copy : socket) {
      // Buffers from an earlier call are kept, so a repeated Initialize does not leak them.
      if (copy != nullptr) continue;
      copy = new unsigned char[m_bmp_len];
      std::memset(copy, 0xFF, m_bmp_len);
    }
  if (m_blank_page == nullptr) m_blank_page = new unsigned char[m_bmp_len];
  std::memset(m_blank_page, 0xFF, m_bmp_len);

  // The reserve is the top of the device: with 4,096 blocks and a reserve of 96 it starts at block
  // 4000.
  m_rba_start = m_dev_blocks - m_blk_bad_max;
  m_rba_size = m_blk_bad_max;
  m_uba_start = 0;
  if (m_img_blocks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "Image blks exceed device blks");
    return false;
  }
  if (m_uba_start >= m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "UBA area exceeds device size.");
    return false;
  }
  if (std::uint64_t{m_rba_start} + m_rba_size > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "RBA area exceeds device size.");
    return false;
  }
  if (m_uba_start >= m_rba_start && m_uba_start <= std::uint64_t{m_rba_start} + m_rba_size) {
    ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "UBA start block is in RBA area.");
    return false;
  }
  return true;
}

void FlashFxV3Layout::Initialize() {
  // The lists hold R + 1 entries: R is the most bad blocks a socket may have.
  m_blk_bad_max = flashfx::ReserveBlocks(m_dev_blocks);
  // The maximum must be set before this call, which works with the list size derived from it.
  BadBlockMgr::Initialize();
  if (!AreasSet()) return;
  // Every reserved block has an entry of the map page, and two of them hold the map.
  const std::uint32_t entries = flashfx::MapEntries(m_mainarea_sz_bytes);
  if (m_rba_size > entries || m_rba_size < 2) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_raise_file,
                "Reserved area of %u blocks does not fit the block map of %u entries or the two map blocks",
                m_rba_size, entries);
    return;
  }
  // The image covers the reserved area too: fewer blocks leave no user blocks to count.
  if (m_img_blocks < m_rba_size) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_raise_file, "Image of %u blocks is smaller than the reserved area of %u blocks",
                m_img_blocks, m_rba_size);
    return;
  }

  m_uba_blocks = UserBlocks();
  // Logical blocks u and u + 1, the two map copies, follow the user blocks and are set in addition
  // to them.
  m_api_p->BlockSelectSet(1, m_uba_blocks, 1);
  m_api_p->BlockSelectSet(1, m_uba_blocks + 1, 1);
  m_api_p->BlockSelectApply();

  if (m_special_mark_p == nullptr && HasSpecialBBmark()) {
    m_special_mark_p = static_cast<unsigned short*>(m_api_p->HostBufGet(kSpecialMarkCodes * 2));
    if (m_special_mark_p == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "Malloc is not successful.");
      return;
    }
    // HasSpecialBBmark as defined here is true just for 2-byte words, and then neither of these
    // raises is reached.
    if (m_dev_word_size == 1) {
      ErrorRaise(ERR_SETTING, __LINE__, m_raise_file,
                 "should not be calculating special BBMark if device has 8 bit words!?");
      return;
    }
    if (m_dev_word_size != 2) {
      ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "device data width specified niether 16 nor 8!?");
      return;
    }
    // Spare words 0 and 2 carry a mark of kind 3; the table ends at entry 6.
    for (int k = 0; k < kSpecialMarkCodes; ++k) m_special_mark_p[k] = 0;
    m_special_mark_p[0] = 3;
    m_special_mark_p[1] = 0;
    m_special_mark_p[2] = 3;
    m_special_mark_p[6] = 15;
  }

  // Being 64-bit, this makes the whole size product below 64-bit, so devices of 4 GiB and more do
  // not wrap it.
  const std::uint64_t page_words = m_prog_spare == 1 ? m_page_size + m_spare_sz : m_page_size;
  char line[64];
  std::snprintf(line, sizeof line, "Max user data size = %llu bytes",
                static_cast<unsigned long long>(page_words * m_dev_word_size * m_uba_blocks * m_pages_per_blk));
  m_api_p->EvtLogWrite(line);
}

// The image spans the reserve too, so the reserve is taken off: 4,096 image blocks with 96
// reserved leave 4,000. Initialize rejects an image smaller than the reserve, which would wrap
// this.
std::uint32_t FlashFxV3Layout::UserBlocks() const {
  return m_uba_start < m_rba_start ? m_img_blocks - m_uba_start - m_rba_size : m_img_blocks - m_uba_start;
}

void FlashFxV3Layout::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  // On this error phys is left unwritten.
  if (logical >= NumBlocksProgGet()) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_raise_file, "Logical block %u beyond the %u programmable blocks",
                logical, NumBlocksProgGet());
    return;
  }
  const std::uint32_t u = UserBlocks();
  // m_bmp_blk holds the lower map block, so copy 0 goes there and copy 1 to the block above.
  // Sockets can differ, as their bad blocks do.
  if (logical == u || logical == u + 1) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_bmp_blk[s] + (logical - u);
    return;
  }
  std::uint32_t a = logical + m_uba_start;
  // An address that reaches the reserve continues behind it.
  if (m_uba_start <= m_rba_start && m_rba_start <= a) a += m_rba_size;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = a;
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    // More blocks may be counted than the table can hold; the cap keeps the search inside it.
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num == a) {
        phys[s] = list[k].bad_blk_aux;
        break;
      }
    }
  }
}

// Programming includes the two map copies, reading covers the user blocks alone.
std::uint32_t FlashFxV3Layout::NumBlocksProgGet() { return UserBlocks() + 2; }
std::uint32_t FlashFxV3Layout::NumBlocksReadGet() { return UserBlocks(); }

std::uint32_t FlashFxV3Layout::NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t) {
  // Map blocks are programmed with their spare area whatever the setting, as their page images
  // cover it.
  return m_prog_spare != 0 || block >= UserBlocks() ? m_page_size + m_spare_sz : m_page_size;
}

std::uint32_t FlashFxV3Layout::NumWordsReadPerPageGet(std::uint32_t, std::uint32_t) {
  return m_prog_spare != 0 ? m_page_size + m_spare_sz : m_page_size;
}

void FlashFxV3Layout::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                  unsigned char* data[4], ImagePageInfo& info) {
  const std::uint32_t u = UserBlocks();
  if (block < u) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  // The map fills page 0 alone; the block's other pages are blank and share one buffer, hence the
  // common mode.
  if (page != 0) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page;
    return;
  }
  const std::uint32_t copy = block - u;
  if (copy >= 2) {
    ErrorRaise(ERR_ASSERT, __LINE__, m_raise_file, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return;
  }
  // The maps differ per socket, so each gets its own pointer. The pointers lead into this object's
  // buffers, which it keeps and frees.
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_bmp_buf[s][copy];
}

bool FlashFxV3Layout::BadBlocksReadNotify() {
  // True means stop: if the base class asks for it, no map is built.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

// The map pages depend on the bad block lists and the geometry, so new image data does not change
// them.
void FlashFxV3Layout::NewImageDataNotify() {}

bool FlashFxV3Layout::HasSpecialBBmark() { return m_dev_word_size == 2; }

unsigned short* FlashFxV3Layout::GetSpecialBBmark() { return m_special_mark_p; }

void FlashFxV3Layout::InsertParityBit(unsigned short& value, int kind, int position) {
  // Works on a copy, so an invalid position leaves the caller's value as it was.
  std::uint16_t v = value;
  if (!flashfx::ParityBitSet(v, kind, position)) {
    ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "parity bit location invalid");
    return;
  }
  value = v;
}

void FlashFxV3Layout::InsertParityBit(std::uint32_t& value, int kind, int position) {
  if (!flashfx::ParityBitSet(value, kind, position)) {
    ErrorRaise(ERR_SETTING, __LINE__, m_raise_file, "parity bit location invalid");
    return;
  }
}

flashfx::MapPageHeader FlashFxV3Layout::MapHeaderGet() const {
  // Main area only: 64 pages of 2,048 bytes give 131,072 bytes, which is code 17.
  const std::uint32_t block_bytes = m_page_size * m_pages_per_blk * m_dev_word_size;
  return {m_dev_blocks - m_rba_size, flashfx::BlockSizeCode(block_bytes), static_cast<std::uint16_t>(m_rba_size)};
}

void FlashFxV3Layout::MapPagesBuild(int socket, const std::uint32_t* map) {
  flashfx::MapPagesWrite(m_bmp_buf[socket], m_bmp_len, m_mainarea_sz_bytes, m_dev_word_size, MapHeaderGet(), map);
}

// ---------------------------------------------------------------------------------------------
// The scheme

BBMgrDatalight_v3::BBMgrDatalight_v3(BBM_CTOR_PARAMS) : FlashFxV3Layout(BBM_CTOR_ARGS, FILE_NAME) {}

BBMgrDatalight_v3::~BBMgrDatalight_v3() { ose::dbgprintf("BBMgrDatalight_v3: dtor\n"); }

std::uint32_t BBMgrDatalight_v3::DclEccGenerate(const unsigned char* data, unsigned int length) {
  return EccFlashFxDcl(data, length);
}

bool BBMgrDatalight_v3::BMPBufferGenerate() {
  const std::uint32_t entries = flashfx::MapEntries(m_mainarea_sz_bytes);
  // One buffer serves the sockets in turn: BlockMapGenerate resets it at its start and
  // MapPagesBuild copies it into the socket's pages before the next round.
  auto* map = static_cast<std::uint32_t*>(m_api_p->HostBufGet(entries * 4));
  if (map == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
    return true;
  }
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::uint32_t n = m_bb_listed[s];
    // A stop request is just remembered, so the remaining sockets are still checked and get their
    // pages.
    if (flashfx::SocketLimitsReport(m_api_p, s, n, m_blk_bad_max, m_rba_size, m_mainarea_sz_bytes)) stop = true;
    const int top = BlockMapGenerate(s, map, true);
    const std::uint32_t upper = static_cast<std::uint32_t>(top);
    // BlockMapGenerate returns the upper block of the pair, while BlockNumTranslate counts up from
    // the lower one.
    m_bmp_blk[s] = upper - 1;

    // Without two adjacent free reserved blocks the map copies go to the top two blocks, which
    // may be bad or hold a replacement: the target would find no map there.
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t listed = n < m_bb_table_entries ? n : m_bb_table_entries;
    for (std::uint32_t k = 0; k < listed; ++k) {
      const BadBlkTable& e = list[k];
      const bool bad_map_block = e.bad_blk_num == upper || e.bad_blk_num == upper - 1;
      // bad_blk_aux is looked at for blocks below the reserve alone, since BlockMapGenerate
      // assigns it to no others.
      const bool replaced_into = e.bad_blk_num < m_rba_start && (e.bad_blk_aux == upper || e.bad_blk_aux == upper - 1);
      if (!bad_map_block && !replaced_into) continue;
      char line[96];
      std::snprintf(line, sizeof line, "No two free reserved blocks for the block map on DUT%d \n", s + 1);
      m_api_p->EvtLogWrite(line);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
      break;
    }
    MapPagesBuild(s, map);
  }
  m_api_p->HostBufFree(map);
  return stop;
}

// Marks bad reserved blocks, then the map pair, then assigns replacements; entry k stands for
// block d - 1 - k. Example with 4,096 blocks, 96 reserved and bad blocks 7 and 4094: entry 1 is
// bad, the map takes entries 2 and 3, and top is 4093. With fromTop the free block 4095 above the
// map replaces block 7; without it the search starts at 4091, below the map.
int BBMgrDatalight_v3::BlockMapGenerate(int socket, std::uint32_t* map, bool fromTop) {
  const std::uint32_t entries = flashfx::MapEntries(m_mainarea_sz_bytes);
  for (std::uint32_t k = 0; k < entries; ++k) map[k] = flashfx::kEntryFree;
  const std::uint32_t d = m_dev_blocks;
  BadBlkTable* list = m_bb_table_p[socket];
  std::uint32_t n = list == nullptr ? 0 : m_bb_listed[socket];
  if (n > m_bb_table_entries) n = m_bb_table_entries;

  // Bad reserved blocks, from the list's end while the blocks lie in the reserved area (the
  // list is in ascending order).
  for (std::uint32_t i = n; i-- > 0;) {
    const std::uint32_t b = list[i].bad_blk_num;
    if (b < m_rba_start) break;
    if (b >= d) continue;  // not a block of this device
    // Stays below m_rba_size, which Initialize has checked against the number of map entries.
    const std::uint32_t index = d - 1 - b;
    map[index] = flashfx::kEntryBadReserved;
    char line[64];
    std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(socket), index);
    m_api_p->EvtLogWrite(line);
  }

  // The map blocks: the first two adjacent free entries.
  std::uint32_t top = d - 1;
  // If no pair is found, no entry is marked and top stays d - 1; BMPBufferGenerate detects when
  // that pair is bad or holds a replacement.
  for (std::uint32_t k = 0; k + 2 < m_rba_size; ++k) {
    if (map[k] == flashfx::kEntryFree && map[k + 1] == flashfx::kEntryFree) {
      map[k] = map[k + 1] = flashfx::kEntryMapBlock;
      top = d - 1 - k;
      break;
    }
  }

  // Replacements from the top down: the lowest bad block gets the highest free reserved block.
  std::int64_t c = fromTop ? std::int64_t{d} - 1 : std::int64_t{top} - 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t b = list[i].bad_blk_num;
    if (b >= m_rba_start) continue;
    while (c >= m_rba_start && map[d - 1 - c] != flashfx::kEntryFree) --c;
    // The reserve is used up: this block and the later ones in the list get no replacement, and
    // the entries made so far stay.
    if (c < m_rba_start) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "BlockMapGenerate found too many blocks!\n");
      return static_cast<int>(top);
    }
    // The same choice is stored twice, here for BlockNumTranslate and in the map for the target,
    // and the two must agree.
    list[i].bad_blk_aux = static_cast<std::uint32_t>(c);
    map[d - 1 - c] = flashfx::kEntryReplaces | b;
    // Moves on at once, so no reserved block replaces two bad ones.
    --c;
  }
  return static_cast<int>(top);
}
