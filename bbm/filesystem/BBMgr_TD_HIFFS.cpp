// The HiFFS map sector and the TD HiFFS scheme: two map blocks at the bottom of the reserved
// region, replacements counted down from the top of the device.
#include "bbm/filesystem/BBMgr_TD_HIFFS.h"

#include <cstdio>
#include <cstring>

#include "bbm/ecc/CheckCodes.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MTK_MTD_MP", 214, "..\\BBMgr_TD_HIFFS", BBMgr_TD_HIFFS::Construct)

namespace hiffs {
namespace {

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void MapSectorWrite(unsigned char* sector, std::uint32_t sequence, std::uint32_t page_index,
                    const std::uint32_t entries[kSectorEntries]) {
  static constexpr unsigned char kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
  std::memcpy(sector, kMagic, sizeof kMagic);
  Put32(sector + 4, sequence);
  Put32(sector + 8, page_index);
  for (std::uint32_t k = 0; k < kSectorEntries; ++k) Put32(sector + kEntriesOffset + 4 * k, entries[k]);
  std::memset(sector + kEntriesOffset + 4 * kSectorEntries, 0, kChecksumOffset - (kEntriesOffset + 4 * kSectorEntries));
  Put32(sector + kChecksumOffset, Sum32LittleEndianWords(sector, kChecksumOffset / 4));
}

}  // namespace hiffs

BBMgr_TD_HIFFS::BBMgr_TD_HIFFS(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_map_logblk_1(0),
      m_map_logblk_2(0),
      m_rsv_start(0),
      m_Map_PhyBlk_1{},
      m_Map_PhyBlk_2{},
      m_map_page_seq0_p{},
      m_map_page_seq1_p{} {
  ose::dbgprintf("BBMgr_TD_HIFFS: ctor\n");
}

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS() {
  ose::dbgprintf("BBMgr_TD_HIFFS: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    delete[] m_map_page_seq0_p[s];
    delete[] m_map_page_seq1_p[s];
    m_map_page_seq0_p[s] = nullptr;
    m_map_page_seq1_p[s] = nullptr;
  }
}

void BBMgr_TD_HIFFS::Initialize() {
  BadBlockMgr::Initialize();
  ose::dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_map_page_seq0_p[s] == nullptr) m_map_page_seq0_p[s] = new unsigned char[m_page_sz_bytes];
    if (m_map_page_seq1_p[s] == nullptr) m_map_page_seq1_p[s] = new unsigned char[m_page_sz_bytes];
    std::memset(m_map_page_seq0_p[s], 0xFF, m_page_sz_bytes);
    std::memset(m_map_page_seq1_p[s], 0xFF, m_page_sz_bytes);
  }
  char line[200];
  if (m_blk_bad_max > hiffs::kSectorEntries) {
    std::snprintf(line, sizeof line,
                  "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                  static_cast<int>(m_blk_bad_max));
    m_api_p->EvtLogWrite(line);
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Too many bad block allowed");
    return;
  }
  if (m_mainarea_sz_bytes < hiffs::kSectorBytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Main area of %u bytes per page cannot hold the 512-byte HiFFS map sector", m_mainarea_sz_bytes);
    return;
  }
  // The region, both map copies and the blocks below them must lie on the device and the image.
  const std::uint32_t prog = NumBlocksProgGet();
  if (std::uint64_t{m_blk_bad_max} + 2 > m_dev_blocks || std::uint64_t{m_blk_bad_max} + 2 > prog) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Reserved region of %u blocks does not fit the %u device blocks and the %u image blocks",
                m_blk_bad_max + 2, m_dev_blocks, prog);
    return;
  }
  m_map_logblk_1 = prog - m_blk_bad_max - 1;
  m_map_logblk_2 = prog - m_blk_bad_max - 2;
  std::snprintf(line, sizeof line,
                "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                "empty in your data file\n",
                static_cast<int>(m_map_logblk_1), static_cast<int>(m_map_logblk_2));
  m_api_p->EvtLogWrite(line);
  m_rsv_start = m_dev_blocks - m_blk_bad_max - 2;
  m_api_p->BlockSelectSet(1, m_map_logblk_1, 1);
  m_api_p->BlockSelectSet(1, m_map_logblk_2, 1);
  // Logical blocks of the reserved region keep their own numbers: image data there would land
  // on the map blocks or on replacements.
  for (std::uint32_t b = m_rsv_start; b < prog; ++b)
    if (b != m_map_logblk_1 && b != m_map_logblk_2) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgr_TD_HIFFS::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

std::uint32_t BBMgr_TD_HIFFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_TD_HIFFS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = logical;
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num == logical) {
        phys[s] = list[k].bad_blk_aux;
        break;
      }
    }
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (logical == m_map_logblk_1) phys[s] = m_Map_PhyBlk_1[s];
    if (logical == m_map_logblk_2) phys[s] = m_Map_PhyBlk_2[s];
  }
}

void BBMgr_TD_HIFFS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (page != 0 || (block != m_map_logblk_1 && block != m_map_logblk_2)) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    data[s] = block == m_map_logblk_1 ? m_map_page_seq0_p[s] : m_map_page_seq1_p[s];
  mode = DATA_MODE_PER_DUT;
}

bool BBMgr_TD_HIFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  std::uint32_t phys[4];
  BlockNumTranslate_Skip(m_rsv_start + 1, phys, m_rsv_start);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_Map_PhyBlk_1[s] = phys[s];
  BlockNumTranslate_Skip(m_rsv_start, phys, m_rsv_start);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_Map_PhyBlk_2[s] = phys[s];
  ose::dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
                 m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
  ose::dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
                 m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapPagesBuild(s);
  return false;
}

void BBMgr_TD_HIFFS::MapPagesBuild(int s) {
  const std::uint32_t g = m_rsv_start;
  std::uint32_t entries[hiffs::kSectorEntries];
  // Entries 0 to M + 1 describe the region; entries from 120 on have no room in the sector.
  for (std::uint32_t k = 0; k < hiffs::kSectorEntries; ++k)
    entries[k] = k < m_blk_bad_max + 2 ? hiffs::kEntryFree : hiffs::kEntryNone;
  auto entry = [&](std::uint64_t block) -> std::uint32_t* {
    if (block < g || block - g >= hiffs::kSectorEntries || block - g >= m_blk_bad_max + 2) return nullptr;
    return &entries[block - g];
  };
  if (auto* e = entry(m_Map_PhyBlk_1[s])) *e = hiffs::kEntryMapBlock;
  if (auto* e = entry(m_Map_PhyBlk_2[s])) *e = hiffs::kEntryMapBlock;

  BadBlkTable* list = m_bb_table_p[s];
  std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t b = list[i].bad_blk_num;
    if (b >= g) {
      list[i].bad_blk_aux = b;
      if (auto* e = entry(b)) *e = hiffs::kEntryBad;
      continue;
    }
    std::uint32_t r = (i == 0 ? m_dev_blocks : list[i - 1].bad_blk_aux) - 1;
    for (std::uint32_t j = n; j-- > 0;)
      if (list[j].bad_blk_num == r) --r;
    list[i].bad_blk_aux = r;
    if (auto* e = entry(r)) *e = b & 0x00FFFFFF;
  }

  unsigned char* seq1 = m_map_page_seq1_p[s];
  unsigned char* seq0 = m_map_page_seq0_p[s];
  std::memset(seq1, 0xFF, m_page_sz_bytes);
  hiffs::MapSectorWrite(seq1, 1, 0, entries);
  std::memset(seq0, 0xFF, m_page_sz_bytes);
  hiffs::MapSectorWrite(seq0, 0, 0, entries);
}
