// BBMgr_Skip_BBT: linear skip with the block map in page 0 of block 0.
#include "bbm/skip/BBMgr_Skip_BBT.h"

#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"

// Gives every page of block 0 over to a per-socket block map and passes the other blocks through
// from the image. Initialize sizes the map, sets the block selection and makes two buffers per
// socket. BadBlocksReadNotify then fills the 16-bit tables from the skip translation, and
// PageDataGet serialises them into the page buffers. The tables must be filled before block 0 is
// asked for, or the map goes out without its entries.
BBM_REGISTER_SCHEME("Skip BBT", 247, "..\\BBMgr_Skip_BBT", BBMgr_Skip_BBT::Construct)

BBMgr_Skip_BBT::~BBMgr_Skip_BBT() {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_map_table_p[i] != nullptr) m_api_p->HostBufFree(m_map_table_p[i]);
    if (m_map_page_p[i] != nullptr) m_api_p->HostBufFree(m_map_page_p[i]);
    m_map_table_p[i] = nullptr;
    m_map_page_p[i] = nullptr;
  }
}

void BBMgr_Skip_BBT::Initialize() {
  BadBlockMgr::Initialize();
  // Zero when the bad-block maximum reaches the device size, so the subtraction cannot wrap and
  // the map is empty.
  m_logical_blks = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;

  std::uint32_t end = m_dev_blocks;
  if (m_api_p->SFValueGet(m_spec_func_special_end_blk, &end) == 0) end = m_dev_blocks;
  m_special_end_blk = static_cast<std::uint16_t>(end);  // the target keeps 16 bits
  for (std::uint32_t blk = m_special_end_blk; blk < m_dev_blocks; ++blk) m_api_p->BlockSelectSet(1, blk, 0);
  // Comes after the loop, so block 0 ends up selected even if the end block is 0.
  m_api_p->BlockSelectSet(1, 0, 1);
  m_api_p->BlockSelectApply();

  BuffersMake();
}

void BBMgr_Skip_BBT::BuffersMake() {
  const std::uint32_t map_bytes = 2 * m_logical_blks + 2;
  const std::uint32_t page_bytes = m_page_sz_bytes + 100;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (!HostBufOnce(m_map_table_p[i], map_bytes, FILE_NAME, __LINE__, SpecialBBmarkMap::MSG_NO_MEMORY, 0xFF,
                     map_bytes - 1))
      return;
    if (!HostBufOnce(m_map_page_p[i], page_bytes, FILE_NAME, __LINE__, SpecialBBmarkMap::MSG_NO_MEMORY, 0xFF,
                     page_bytes))
      return;
  }
}

std::uint32_t BBMgr_Skip_BBT::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_Skip_BBT::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Skip_BBT::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (m_map_table_p[0] == nullptr) return stop;  // before Initialize made the maps
  // Each socket gets its own table: with physical block 1 bad on socket 0, its entry 1 becomes 2.
  for (std::uint32_t logical = 0; logical < m_logical_blks; ++logical) {
    std::uint32_t phys[4];
    BBMgr_Skip::BlockNumTranslate(logical, phys, 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_map_table_p[i][logical] = static_cast<std::uint16_t>(phys[i]);
  }
  return stop;
}

void BBMgr_Skip_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != 0 || m_map_page_p[0] == nullptr) return;

  mode = DATA_MODE_PER_DUT;
  const std::uint32_t per_page = EntriesPerPage();
  if (per_page == 0) return;
  // With 2,048 main-area bytes a page takes 1,024 entries. For 2,008 logical blocks last_page is 1
  // and on_last 984; three listed bad blocks cut the count on page 1 to 981. Pages past last_page
  // keep count 0 and go out erased.
  const std::uint32_t last_page = m_logical_blks / per_page;  // the page holding the last entry
  const std::uint32_t on_last = m_logical_blks % per_page;    // entries on it
  const std::uint32_t page_bytes = m_page_sz_bytes + 100;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    unsigned char* buf = m_map_page_p[i];
    // The same buffer serves each page of block 0, so the entries of the page before must be
    // wiped.
    std::memset(buf, 0xFF, page_bytes);
    std::uint32_t first = 0, count = 0;
    if (page < last_page) {
      // A map longer than one page: the pages before the last carry full pages of entries.
      first = page * per_page;
      count = per_page;
    } else if (page == last_page) {
      // The entries of the socket's last B logical blocks are left out (0xFFFF).
      const std::uint32_t bad = m_bb_listed[i];
      first = last_page * per_page;
      count = bad < on_last ? on_last - bad : 0;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint16_t e = m_map_table_p[i][first + k];
      buf[2 * k] = static_cast<unsigned char>(e >> 8);
      buf[2 * k + 1] = static_cast<unsigned char>(e);
    }
    data[i] = buf;
  }
}
