// BBMgr_Motorola_NAND: table blocks at the top of the device, replacements from the reserved
// region's bottom upwards.
#include "bbm/reserve/BBMgr_Motorola_NAND.h"

#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"

// Keeps the top of each socket's device as a reserve, replaces bad data blocks from it and serves
// the blocks that describe the bad ones. Initialize checks the plan, sizes the tables and takes
// the buffers, so it must run first. BadBlocksReadNotify then has MapTableGenerate fill each
// socket's two table images and store every data block's replacement in the bad-block list itself.
// BlockNumTranslate reads that list field back, so its answers for listed blocks hold only after
// the tables are built. PageDataGet adds sector codes and marker to a table page at the moment it
// is asked for.
BBM_REGISTER_SCHEME("Motorola NAND", 174, "..\\BBMgr_Motorola_NAND", BBMgr_Motorola_NAND::Construct)

namespace {
constexpr std::uint32_t kEccBytes = 3;
constexpr std::uint32_t kMarkerBytes = 4;
}  // namespace

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_blank_page_p(nullptr),
      m_bbt_pages(0),
      m_marker_len(kMarkerBytes),
      m_last_data_blk(m_dev_blocks - m_blk_bad_max - 1),
      m_bbt_buf_p{},
      m_bbm_buf_p{},
      m_spbbmark_p(nullptr),
      m_bbm_pages(0) {}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND() {
  // Takes the pointer by reference so that it is nulled in the member itself; buffers that were
  // never taken are skipped.
  auto give_back = [this](unsigned char*& buf) {
    if (buf != nullptr) m_api_p->HostBufFree(buf);
    buf = nullptr;
  };
  give_back(m_blank_page_p);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    give_back(m_bbt_buf_p[d]);
    give_back(m_bbm_buf_p[d]);
  }
  // The host reclaims the map at the job's end anyway; giving it back here keeps a long job's
  // allocator balanced.
  SpecialBBmarkMap::Free(*this, m_spbbmark_p);
}

// A buffer already held is kept at its first size and only refilled, so a second Initialize takes
// no further memory. After a failed request the pointer stays null: MapTableGenerate then skips
// that socket and PageDataGet raises an error.
void BBMgr_Motorola_NAND::BufTake(unsigned char*& buf, std::uint32_t bytes, const char* msg) {
  if (buf == nullptr) buf = static_cast<unsigned char*>(m_api_p->HostBufGet(bytes));
  if (buf == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, msg);
    return;
  }
  std::memset(buf, 0xFF, bytes);
}

void BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(const unsigned char* sector, unsigned char* ecc,
                                            unsigned char width) const {
  EccMotorolaSector(sector, ecc, width);
}

// With 4096 image blocks and a maximum of 80 bad ones, first is 4096 - 80 - 5 = 4011 and the
// tables are logical 4011 to 4015. The sum is formed in 64 bits so that a huge maximum cannot wrap
// and pass the test. When the answer is false, first is left untouched.
bool BBMgr_Motorola_NAND::TableBlocksFirst(std::uint32_t& first) const {
  // L - 5 = I - M - 5; an image smaller than that has no table blocks.
  if (std::uint64_t{m_img_blocks} < std::uint64_t{m_blk_bad_max} + TABLE_BLOCKS) return false;
  first = m_img_blocks - m_blk_bad_max - TABLE_BLOCKS;
  return true;
}

void BBMgr_Motorola_NAND::Initialize() {
  BadBlockMgr::Initialize();
  const std::uint32_t p = MainBytes();
  const std::uint32_t s = m_page_sz_bytes;
  const std::uint32_t spare = m_spare_sz_bytes;
  // Zero main bytes would divide by zero below, and a device no larger than the reserve would make
  // ReservedStart wrap.
  if (p == 0 || m_dev_blocks <= m_blk_bad_max + TABLE_BLOCKS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Device of %u blocks with %u main bytes a page leaves no data area (bad block maximum %u)",
                m_dev_blocks, p, m_blk_bad_max);
    return;
  }
  // Spare byte 1 and the marker, and (from 512 main bytes) the sector codes from spare byte 40:
  // on a 16-bit bus codes go in sector pairs.
  std::uint32_t spare_needed = kMarkerBytes > 2 ? kMarkerBytes : 2;
  if (p >= SECTOR_BYTES) {
    std::uint32_t sectors = p / SECTOR_BYTES;
    // TablePageEccWrite stores six bytes for each pair even if the second sector is absent. One
    // 512-byte sector therefore needs 40 + 6 = 46 spare bytes on a 16-bit bus, against 43 on an
    // 8-bit one.
    if (m_dev_word_size == 2) sectors += sectors % 2;
    spare_needed = ECC_SPARE_OFFSET + kEccBytes * sectors;
  }
  if (spare < spare_needed) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Table pages need %u spare bytes (page of %u + %u bytes)",
                spare_needed, p, spare);
    return;
  }

  // A main byte holds the 2-bit marks of four blocks, so a page covers 4 * p blocks, rounded up:
  // 8192 blocks at 2048 main bytes take one page.
  m_bbt_pages = (m_dev_blocks + 4 * p - 1) / (4 * p);
  // Entries are two bytes a block. 8192 blocks at 2048 main bytes on an 8-bit bus give a quotient
  // of 8 and, by the rule below, 9 pages; no entry lands in the ninth, so its main area stays
  // 0xFF. 1000 blocks at 512 bytes give 3 without the extra page, and the rounding step after it
  // raises that to 4.
  const std::uint32_t quotient = 2 * m_dev_blocks / p;
  m_bbm_pages = quotient + ((quotient < 1024 && m_page_size > 512) ? 1 : 0);
  // Every block's entry gets a page.
  if (std::uint64_t{m_bbm_pages} * p < 2ull * m_dev_blocks) m_bbm_pages = (2 * m_dev_blocks + p - 1) / p;

  BufTake(m_blank_page_p, s, "Unable to allocate Blank Page memory");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    BufTake(m_bbm_buf_p[d], m_bbm_pages * s, "Unable to allocate BBM table memory");
    BufTake(m_bbt_buf_p[d], m_bbt_pages * s, "Unable to allocate BBT table memory");
  }
  if (m_img_blocks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Image blks exceed device blks");
    return;
  }
  // A short image's blocks from L up to the programmable count are data blocks: they must stay
  // below the reserved region.
  const std::uint32_t r0 = ReservedStart();
  // An image as large as the device is allowed because its table numbers then fall exactly on the
  // reserve's first five blocks. With 4096 blocks and a maximum of 80, images of up to 4011 blocks
  // or of exactly 4096 pass.
  if (m_img_blocks > r0 && m_img_blocks < m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Image of %u blocks reaches the reserved region (blocks %u to %u): use up to %u blocks or %u",
                m_img_blocks, r0, m_dev_blocks - 1, r0, m_dev_blocks);
    return;
  }
  if (m_dev_width_bits != 8 && m_dev_width_bits != 16) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, SpecialBBmarkMap::MSG_BAD_WIDTH);
    return;
  }
  const SpecialBBmarkMap::BuildSpec spec{MAP_ENTRIES, SpecialBBmarkMap::READ_OFFSET_FIRST,
                                         SpecialBBmarkMap::MSG_BAD_WIDTH, FILE_NAME,
                                         SpecialBBmarkMap::NO_BUFFER_NO_MAP};
  SpecialBBmarkMap::Build(*this, m_spbbmark_p, spec);
}

// For a full image of 4096 blocks and a maximum of 80 this is 4016: data blocks 0 to 4010 and the
// five table blocks.
std::uint32_t BBMgr_Motorola_NAND::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_Motorola_NAND::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Motorola_NAND::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  std::uint32_t first = 0;
  const bool tables = TableBlocksFirst(first);
  // Table numbers are tested first because they also lie below the programmable count and would
  // otherwise be translated as data blocks.
  if (tables && logical >= first && logical < first + TABLE_BLOCKS) {
    const std::uint32_t k = logical - first;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      // The (k + 1)-th unlisted block from the top; the list holds at most M blocks, so the
      // walk stays within the reserved region.
      std::uint32_t found = 0;
      std::uint32_t b = m_dev_blocks;
      while (b > 0) {
        --b;
        if (Listed(d, b)) continue;
        // Only unlisted blocks advance the count. If block 4095 of 4096 is listed, k = 0 gives
        // 4094 and k = 1 gives 4093.
        if (found++ == k) break;
      }
      phys[d] = b;
    }
    return;
  }
  if (logical >= NumBlocksProgGet()) return;  // not programmed through its own number
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    phys[d] = logical;
    const BadBlkTable* list = m_bb_table_p[d];
    if (list == nullptr) continue;
    // Both limits are needed: the walk must stop at the listed count and must not pass the table's
    // capacity. Under Initialize's image checks a number that gets here lies below the reserve, so
    // MapTableGenerate has set a replacement for it if it is listed.
    for (std::uint32_t j = 0; j < m_bb_listed[d] && j < m_bb_table_entries; ++j)
      if (list[j].bad_blk_num == logical) {
        phys[d] = list[j].bad_blk_aux;
        break;
      }
  }
}

// Reads only the main area, so repeating it on the same page gives the same codes. Pages of less
// than one sector get none.
void BBMgr_Motorola_NAND::TablePageEccWrite(unsigned char* page) const {
  const std::uint32_t p = MainBytes();
  if (p < SECTOR_BYTES) return;
  const std::uint32_t sectors = p / SECTOR_BYTES;
  unsigned char* spare = page + p + ECC_SPARE_OFFSET;
  if (m_dev_word_size != 2) {
    for (std::uint32_t i = 0; i < sectors; ++i) ECC_Hamming_3BYTE(page + i * SECTOR_BYTES, spare + kEccBytes * i, 1);
    return;
  }
  for (std::uint32_t i = 0; i < sectors; i += 2) {
    unsigned char a[kEccBytes], c[kEccBytes] = {0xFF, 0xFF, 0xFF};
    ECC_Hamming_3BYTE(page + i * SECTOR_BYTES, a, 2);
    // A last sector without a partner: the partner's bytes stay erased.
    if (i + 1 < sectors) ECC_Hamming_3BYTE(page + (i + 1) * SECTOR_BYTES, c, 2);
    unsigned char* out = spare + kEccBytes * i;
    // This is the plain sequence a0 a1 a2 c0 c1 c2 with the bytes of each bus word exchanged,
    // since the buffer holds the high byte first.
    const unsigned char pair[6] = {a[1], a[0], c[0], a[2], c[2], c[1]};
    std::memcpy(out, pair, sizeof pair);
  }
}

// The three BBT-type blocks share one buffer per socket and the two BBM blocks another. Page 0's
// marker is therefore written anew on each request, and a returned page 0 carries its block's
// marker only until a sibling's page 0 is asked for.
void BBMgr_Motorola_NAND::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  std::uint32_t first = 0;
  if (!TableBlocksFirst(first) || block < first || block >= first + TABLE_BLOCKS) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  const std::uint32_t k = block - first;  // 0 NFI, 1 BBT0, 2 BBT1, 3 BBM0, 4 BBM1
  const bool bbm = k >= 3;
  const std::uint32_t pages = bbm ? m_bbm_pages : m_bbt_pages;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = bbm ? m_bbm_buf_p[d] : m_bbt_buf_p[d];
    if (buf == nullptr || m_blank_page_p == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return;
    }
    // Past the table's end every socket gets the same 0xFF page, without codes or marker.
    if (page >= pages) {
      data[d] = m_blank_page_p;
      continue;
    }
    unsigned char* p = buf + std::size_t{page} * m_page_sz_bytes;
    TablePageEccWrite(p);
    if (page == 0) InsertTableMarker(block, p);
    data[d] = p;
  }
  mode = DATA_MODE_PER_DUT;
}

void BBMgr_Motorola_NAND::InsertTableMarker(std::uint32_t block, unsigned char* page) {
  std::uint32_t first = 0;
  if (!TableBlocksFirst(first) || block < first || block >= first + TABLE_BLOCKS) return;
  static const char* const kMarkers[TABLE_BLOCKS] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER,
                                                     BBM1_MARKER};
  // On a page of 2048 + 64 bytes the zero goes to byte 2049 and the marker to bytes 2108 to 2111.
  // The marker array is in the order of the logical numbers, so the distance from first picks the
  // entry.
  page[MainBytes() + 1] = 0x00;
  std::memcpy(page + m_page_sz_bytes - m_marker_len, kMarkers[block - first], m_marker_len);
}

// A true answer from the base class is passed on and no tables are built; the selection is applied
// in both cases.
bool BBMgr_Motorola_NAND::BadBlocksReadNotify() {
  const bool result = BadBlockMgr::BadBlocksReadNotify();
  if (!result) {
    std::uint32_t first = 0;
    if (TableBlocksFirst(first))
      for (std::uint32_t b = first; b < first + TABLE_BLOCKS; ++b) m_api_p->BlockSelectSet(1, b, 1);
    // The top M blocks are erased but not programmed through their own numbers.
    for (std::uint32_t b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
      m_api_p->BlockSelectSet(0, b, 1);
      m_api_p->BlockSelectSet(1, b, 0);
    }
    MapTableGenerate();
  }
  m_api_p->BlockSelectApply();
  return result;
}

void BBMgr_Motorola_NAND::MapTableGenerate() {
  // Each copy of a table has a single block, so its pages must fit into one.
  if (m_dev_blocks > MAX_DEV_BLOCKS || m_bbm_pages > m_pages_per_blk || m_bbt_pages > m_pages_per_blk) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "BBM table is larger than one block");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* bbm = m_bbm_buf_p[d];
    unsigned char* bbt = m_bbt_buf_p[d];
    BadBlkTable* list = m_bb_table_p[d];
    if (bbm == nullptr || bbt == nullptr || list == nullptr) continue;
    // Starting from 0xFF makes every block good and without replacement, and removes marks, codes
    // and markers left by an earlier list.
    std::memset(bbm, 0xFF, std::size_t{m_bbm_pages} * m_page_sz_bytes);
    std::memset(bbt, 0xFF, std::size_t{m_bbt_pages} * m_page_sz_bytes);
    for (std::uint32_t j = 0; j < m_bb_listed[d] && j < m_bb_table_entries; ++j) {
      const std::uint32_t e = list[j].bad_blk_num;
      UPDATE_BBT(e, bbt);
      // A bad block inside the reserve is marked in the BBT only; its BBM entry stays 0xFFFF.
      if (e < ReservedStart()) {
        list[j].bad_blk_aux = FindReplacement(e, static_cast<unsigned short>(j), d);
        UPDATE_BBM(e, bbm, list[j].bad_blk_aux);
      }
    }
  }
}

// j is the place in the whole list, not among the data blocks alone. With the reserve starting at
// 4011 and 4011 itself listed, j = 0 gives 4012 and j = 1 gives 4013. Replacements grow upwards
// while table blocks are taken from the top down, so listed data blocks should precede listed
// reserve blocks to keep the two apart. On failure the answer is the device's block count, one
// past the last block.
std::uint32_t BBMgr_Motorola_NAND::FindReplacement(std::uint32_t /*block*/, unsigned short j, int socket) {
  std::uint16_t count = 0;
  for (std::uint32_t c = ReservedStart(); c < m_dev_blocks; ++c) {
    if (Listed(socket, c)) continue;
    if (count++ == j) return c;
  }
  // The list holds at most M blocks: the reserved region always has a candidate.
  ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "assert failed: replacement inside the device");
  return m_dev_blocks;
}

void BBMgr_Motorola_NAND::UPDATE_BBT(std::uint32_t block, unsigned char* table) {
  const std::uint32_t p = MainBytes();
  const std::uint32_t page = block / (4 * p);
  if (page >= m_bbt_pages) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Bad BBT table");
    return;
  }
  const std::uint32_t in_page = block % (4 * p);
  unsigned char* base = table + std::size_t{page} * m_page_sz_bytes;
  if (m_dev_word_size != 2) {
    // Block 10 falls in byte 2, bits 4 and 5, which turns 0xFF into 0xCF.
    base[in_page / 4] &= static_cast<unsigned char>(~(3u << (2 * (in_page % 4))));
    return;
  }
  // Bits 2(e mod 8) and up of the bus word: bits 0-7 in its second (low) byte.
  const std::uint32_t word = in_page / 8;
  const std::uint32_t bit = 2 * (in_page % 8);
  unsigned char* w = base + 2 * word;
  if (bit < 8)
    w[1] &= static_cast<unsigned char>(~(3u << bit));
  else
    w[0] &= static_cast<unsigned char>(~(3u << (bit - 8)));
}

// No range check is made here: the caller passes only blocks below the reserve, and Initialize
// sized the table for every block. Block 1500 at 2048 main bytes goes to page 1, byte 952.
// Replacement 4012 with the reserve at 4011 is entry 1, stored as 01 00 on an 8-bit bus and 00 01
// on a 16-bit one.
std::uint32_t BBMgr_Motorola_NAND::UPDATE_BBM(std::uint32_t block, unsigned char* table, std::uint32_t replacement) {
  const std::uint32_t p = MainBytes();
  const std::uint32_t per_page = p / 2;
  const auto entry = static_cast<std::uint16_t>(replacement - ReservedStart());
  unsigned char* at = table + std::size_t{block / per_page} * m_page_sz_bytes + 2 * (block % per_page);
  if (m_dev_word_size == 2) {
    at[0] = static_cast<unsigned char>(entry >> 8);
    at[1] = static_cast<unsigned char>(entry);
  } else {
    at[0] = static_cast<unsigned char>(entry);
    at[1] = static_cast<unsigned char>(entry >> 8);
  }
  return entry;
}

bool BBMgr_Motorola_NAND::HasSpecialBBmark() { return m_spbbmark_p != nullptr; }

unsigned short* BBMgr_Motorola_NAND::GetSpecialBBmark() { return m_spbbmark_p; }
