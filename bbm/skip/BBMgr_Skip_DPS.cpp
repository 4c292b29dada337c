// BBMgr_Skip_DPS: linear skip with the DPS boot structure on the four highest good blocks.
#include "bbm/skip/BBMgr_Skip_DPS.h"

#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/ecc/HammingEcc.h"
#include "bbm/skip/BBMgr_Skip_MX31.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip with DPS", 84, "..\\BBMgr_Skip_DPS", BBMgr_Skip_DPS::Construct)

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() {
  for (auto& page : m_dps_page_p) {
    if (page != nullptr) m_api_p->HostBufFree(page);
    page = nullptr;
  }
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);
  ose::dbgprintf("BBMgr_Skip_DPS: dtor\n");
}

void BBMgr_Skip_DPS::Initialize() {
  BadBlockMgr::Initialize();
  using Map = SpecialBBmarkMap;
  if (m_bbmark_map_p == nullptr) {
    m_bbmark_map_p = Map::Alloc(*this, MAP_ENTRIES, Map::NO_BUFFER_RAISE, FILE_NAME, __LINE__);
    if (m_bbmark_map_p == nullptr) return;
    m_bbmark_map_p[MAP_ENTRIES - 1] = Map::BBMARK_NONE;
    switch (m_dev_word_size) {
      case 1:  // the mark shows when spare bytes 0 and 53 both differ from 0xFF
        m_bbmark_map_p[0] = Map::BBMARK_LOW_AND;
        m_bbmark_map_p[53] = Map::BBMARK_LOW_AND;
        m_bbmark_map_p[54] = Map::BBMARK_END;
        break;
      case 2:  // the factory mark word 0 of the spare area
        m_bbmark_map_p[0] = Map::BBMARK_WORD_AND;
        m_bbmark_map_p[1] = Map::BBMARK_END;
        break;
      default:
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, Map::MSG_BAD_WIDTH);
        return;
    }
  }
  // The page patch writes fixed offsets of a 2,112-byte page.
  if (m_page_sz_bytes != PAGE_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Skip with DPS needs 2048+64-byte pages (page of %u bytes)",
                static_cast<unsigned>(m_page_sz_bytes));
    return;
  }
  for (auto& page : m_dps_page_p) {
    if (page != nullptr) continue;
    page = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
    if (page == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Allocation of DPS Failed.");
      return;
    }
  }
}

void BBMgr_Skip_DPS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  BlockNumTranslate(logical, phys, 0);
}

std::uint32_t BBMgr_Skip_DPS::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_Skip_DPS::NumBlocksReadGet() {
  const std::uint32_t n = NumBlocksProgGet();
  return n > TOP_BLOCKS ? n - TOP_BLOCKS : 0;
}

void BBMgr_Skip_DPS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) {
  if (!IsTopBlock(logical)) {
    LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
    return;
  }
  // The d-th good block counted down from the device end, d = N - logical (1 to 4).
  const std::int64_t d = std::int64_t{NumBlocksProgGet()} - logical;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    std::int64_t blk = std::int64_t{m_dev_blocks} - d;
    const BadBlkTable* list = m_bb_table_p[i];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[i];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t k = n; k-- > 0 && blk >= 0;) {
      if (list[k].bad_blk_num < blk) break;
      --blk;
    }
    if (blk < 0 || blk >= std::int64_t{m_dev_blocks}) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
      return;
    }
    phys[i] = static_cast<std::uint32_t>(blk);
  }
}

std::uint32_t BBMgr_Skip_DPS::make_ecc_256word(const unsigned char* data) {
  // Word index bits 0-7 are byte-address bits 1-8, bits 0-2 of the bit number in the word the
  // bit number in the byte and bit 3 byte-address bit 0: the parities of the NFC byte code, in
  // the same places.
  return static_cast<std::uint32_t>(::make_ecc_512byte(data));
}

void BBMgr_Skip_DPS::DpsPagePatch(unsigned char* page, int socket) const {
  const BadBlkTable* list = m_bb_table_p[socket];
  std::uint32_t bad = list == nullptr ? 0 : m_bb_listed[socket];
  if (bad > m_bb_table_entries) bad = m_bb_table_entries;

  // The block number: moved past the bad blocks at or below it.
  std::uint32_t v = Le32(page + BLOCK_OFS);
  for (std::uint32_t k = 0; k < bad && list[k].bad_blk_num <= v; ++k) ++v;
  PutLe32(page + BLOCK_OFS, v);
  PutLe32(page + BAD_COUNT_OFS, m_bb_listed[socket]);

  std::uint32_t entry[TABLE_ENTRIES];
  std::uint32_t where[TABLE_ENTRIES];
  for (std::uint32_t i = 0; i < TABLE_ENTRIES; ++i) {
    where[i] = PageOffsetOf(0x68 + 0x30 * i);
    entry[i] = Le32(page + where[i]);
  }
  // The leading run of increasing block words (at most entries 0 to 13).
  std::uint32_t run = 14;
  for (std::uint32_t i = 1; i < 15; ++i) {
    if (entry[i] <= entry[i - 1]) {
      run = i;
      break;
    }
  }
  for (std::uint32_t k = 0; k < bad; ++k) {
    for (std::uint32_t e = 0; e < run; ++e) {
      if (list[k].bad_blk_num <= entry[e]) ++entry[e];
    }
  }
  for (std::uint32_t e = 0; e < run; ++e) PutLe32(page + where[e], entry[e]);
  // Entry 15 counts down past the bad blocks at the top.
  for (std::uint32_t k = bad; k-- > 0;) {
    if (list[k].bad_blk_num >= entry[15]) --entry[15];
  }
  PutLe32(page + where[15], entry[15]);

  for (std::uint32_t s = 0; s < SECTORS; ++s) {
    unsigned char* sector = page + s * SECTOR_BYTES;
    const std::uint32_t ecc = make_ecc_256word(sector);
    sector[518] = static_cast<unsigned char>(ecc);
    sector[519] = static_cast<unsigned char>(ecc >> 8);
    sector[520] = static_cast<unsigned char>(ecc >> 16);
  }
}

void BBMgr_Skip_DPS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (!IsTopBlock(block) || page != 0 || m_dps_page_p[0] == nullptr) return;
  mode = DATA_MODE_PER_DUT;
  const unsigned char* image_page = data[0];
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    std::memcpy(m_dps_page_p[i], image_page, m_page_sz_bytes);
    DpsPagePatch(m_dps_page_p[i], i);
    data[i] = m_dps_page_p[i];
  }
}
