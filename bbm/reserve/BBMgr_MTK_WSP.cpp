// BBMgr_MTK_WSP: a replacement pool and two table blocks at the end of the flash.
#include "bbm/reserve/BBMgr_MTK_WSP.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("WSP NAND Training", 148, "..\\BBMgr_MTK_WSP", BBMgr_MTK_WSP::Construct)

namespace {
constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;
constexpr std::uint32_t kLargePageWords = 512;
}  // namespace

BBMgr_MTK_WSP::BBMgr_MTK_WSP(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_usBBTSize(0),
      m_usBitMaskSize(0),
      m_pool_start(0),
      m_reserved_size(0),
      m_user_blocks(0),
      m_page_image_bytes(0),
      m_next_free_blk{},
      m_table_blk{},
      m_bbt_p{},
      m_bitmask_p{},
      m_page_buf_p{} {
  ose::dbgprintf("BBMgr_MTK_WSP::ctor\n");
}

BBMgr_MTK_WSP::~BBMgr_MTK_WSP() {
  ose::dbgprintf("BBMgr_MTK_WSP: dtor\n");
  BuffersFree();
}

void BBMgr_MTK_WSP::BuffersFree() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_bbt_p[d];
    delete[] m_bitmask_p[d];
    delete[] m_page_buf_p[d];
    m_bbt_p[d] = m_bitmask_p[d] = m_page_buf_p[d] = nullptr;
  }
}

void BBMgr_MTK_WSP::UpdateECCLargeBlk(unsigned char* page, unsigned char* spare) const { EccMtkWspPage(page, spare); }

unsigned BBMgr_MTK_WSP::calculate_ecc1(const unsigned char* data, unsigned mask) const {
  return EccMtkWspParity(data, mask, true);
}

unsigned BBMgr_MTK_WSP::calculate_ecc2(const unsigned char* data, unsigned mask) const {
  return EccMtkWspParity(data, mask, false);
}

void BBMgr_MTK_WSP::Initialize() {
  SFValueGetPrivate(m_spec_func_BBT_size, &m_usBBTSize, __LINE__, FILE_NAME);
  SFValueGetPrivate(m_spec_func_bitmask_size, &m_usBitMaskSize, __LINE__, FILE_NAME);
  ose::dbgprintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
  ose::dbgprintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));

  // Plans the layout cannot hold, refused before the lists are sized by the table size.
  if (m_dev_blocks < 2 || m_usBBTSize > m_dev_blocks - 2) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Invalid setting for \"%s\": %u (leaves no block below the pool of a %u-block device)",
                m_spec_func_BBT_size, m_usBBTSize, m_dev_blocks);
    return;
  }
  m_pool_start = m_dev_blocks - m_usBBTSize - 2;
  m_reserved_size = m_usBBTSize + 2;
  if (std::uint64_t{m_usBitMaskSize} * 8 < m_pool_start) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Invalid setting for \"%s\": %u (covers %llu blocks, the pool starts at block %u)",
                m_spec_func_bitmask_size, m_usBitMaskSize,
                static_cast<unsigned long long>(std::uint64_t{m_usBitMaskSize} * 8), m_pool_start);
    return;
  }
  if (m_usBitMaskSize > m_mainarea_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Invalid setting for \"%s\": %u (larger than the %u main bytes of a page)",
                m_spec_func_bitmask_size, m_usBitMaskSize, m_mainarea_sz_bytes);
    return;
  }
  // The chunk code covers 2,048 main bytes and writes spare bytes up to 63.
  if (m_page_size > kLargePageWords && (m_mainarea_sz_bytes < ECC_MAIN_BYTES || m_spare_sz_bytes < ECC_SPARE_BYTES)) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Page of %u + %u bytes is too small for the table page code (%u + %u bytes)", m_mainarea_sz_bytes,
                m_spare_sz_bytes, ECC_MAIN_BYTES, ECC_SPARE_BYTES);
    return;
  }
  m_blk_bad_max = m_usBBTSize;

  BadBlockMgr::Initialize();
  m_page_image_bytes = m_dev_word_size * (m_page_size + m_spare_sz);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bbt_p[d] == nullptr) m_bbt_p[d] = new (std::nothrow) unsigned char[m_usBBTSize + 1];
    if (m_bitmask_p[d] == nullptr) m_bitmask_p[d] = new (std::nothrow) unsigned char[m_usBitMaskSize + 1];
    if (m_page_buf_p[d] == nullptr) m_page_buf_p[d] = new (std::nothrow) unsigned char[m_page_image_bytes];
    if (m_bbt_p[d] == nullptr || m_bitmask_p[d] == nullptr || m_page_buf_p[d] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
      return;
    }
    std::memset(m_bbt_p[d], 0xFF, m_usBBTSize);
    std::memset(m_bitmask_p[d], 0xFF, m_usBitMaskSize);
    std::memset(m_page_buf_p[d], 0xFF, m_page_image_bytes);
  }
  if (m_img_blocks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Image blks exceed device blks");
    return;
  }
  if (m_pool_start == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "UBA start block is in RBA area.");
    return;
  }
  // The table blocks' templates are the image's last two blocks, at D - 2 and D - 1.
  if (m_img_blocks != m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Image of %u blocks is not the device's %u blocks (the table blocks take its last two)",
                m_img_blocks, m_dev_blocks);
    return;
  }
  m_user_blocks = m_img_blocks - m_reserved_size;
  // Until the first power-up: no replacements, the table blocks at the device's end.
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    m_next_free_blk[d] = m_pool_start;
    m_table_blk[d][0] = m_dev_blocks - 1;
    m_table_blk[d][1] = m_dev_blocks - 2;
  }

  for (std::uint32_t b = m_pool_start; b < m_dev_blocks - 2; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectSet(1, m_dev_blocks - 2, 1);
  m_api_p->BlockSelectSet(1, m_dev_blocks - 1, 1);
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgr_MTK_WSP::NumBlocksProgGet() { return m_dev_blocks; }

std::uint32_t BBMgr_MTK_WSP::NumBlocksReadGet() { return m_dev_blocks; }

std::uint32_t BBMgr_MTK_WSP::NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t /*page*/) {
  return m_page_size + ((m_prog_spare != 0 || block >= m_user_blocks) ? m_spare_sz : 0);
}

std::uint32_t BBMgr_MTK_WSP::NumWordsReadPerPageGet(std::uint32_t /*block*/, std::uint32_t /*page*/) {
  return m_page_size + (m_prog_spare == 1 ? m_spare_sz : 0);
}

void BBMgr_MTK_WSP::NewImageDataNotify() {}

bool BBMgr_MTK_WSP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return CalculateReplacementBlks() != 0;
}

bool BBMgr_MTK_WSP::SocketReport(const char* fmt, std::uint32_t n, int d) {
  char line[96];
  std::snprintf(line, sizeof line, fmt, static_cast<int>(n), d + 1);
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1) == 0;
}

int BBMgr_MTK_WSP::CalculateReplacementBlks() {
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    BadBlkTable* list = m_bb_table_p[d];
    if (list == nullptr || m_bitmask_p[d] == nullptr || m_bbt_p[d] == nullptr) continue;
    std::uint32_t n = m_bb_listed[d];
    if (n > m_blk_bad_max) {
      if (SocketReport("Reserved block array too small, need:%d blocks on DUT%d \n", n, d)) result = 1;
      continue;
    }
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    std::memset(m_bitmask_p[d], 0xFF, m_usBitMaskSize);

    // The two highest unlisted blocks; at most T blocks are listed, so both lie above the pool
    // start.
    std::uint32_t b = m_dev_blocks - 1;
    while (b > 0 && Listed(d, b)) --b;
    m_table_blk[d][0] = b;
    b = m_table_blk[d][0] - 1;
    while (b > 0 && Listed(d, b)) --b;
    m_table_blk[d][1] = b;

    std::uint32_t next = m_pool_start;
    std::uint32_t qualifying = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint32_t e = list[j].bad_blk_num;
      if (e >= m_pool_start) {
        list[j].bad_blk_aux = e;
        continue;
      }
      while (next < m_dev_blocks && Listed(d, next)) ++next;
      list[j].bad_blk_aux = next;
      ++next;
      m_bitmask_p[d][e / 8] &= static_cast<unsigned char>(~(1u << (e % 8)));
      ++qualifying;
    }
    m_next_free_blk[d] = next;
    // The replacements reach the lower table block, or the table has no room for them.
    if (next - 1 >= m_table_blk[d][1] || qualifying > m_usBBTSize / 2) {
      if (SocketReport("Bad block Table overflow : %d bad blocks on DUT%d \n", n, d)) result = 1;
      continue;
    }
    std::memset(m_bbt_p[d], 0xFF, m_usBBTSize);
    std::uint32_t at = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint32_t e = list[j].bad_blk_num;
      if (e >= m_pool_start) continue;
      m_bbt_p[d][at] = static_cast<unsigned char>(e);
      m_bbt_p[d][at + 1] = static_cast<unsigned char>(e >> 8);
      at += 2;
    }
  }
  return result;
}

std::uint32_t BBMgr_MTK_WSP::Replaced(int socket, std::uint32_t block) const {
  const BadBlkTable* list = m_bb_table_p[socket];
  if (list == nullptr) return block;
  for (std::uint32_t j = 0; j < m_bb_listed[socket] && j < m_bb_table_entries; ++j)
    if (list[j].bad_blk_num == block) return list[j].bad_blk_aux;
  return block;
}

void BBMgr_MTK_WSP::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= NumBlocksProgGet()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  if (logical < m_user_blocks) {
    std::uint32_t p = logical;
    if (p >= m_pool_start) p += m_reserved_size;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (p >= m_dev_blocks) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "effective block number exceeds device size");
        return;
      }
      phys[d] = Replaced(d, p);
    }
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (logical == m_dev_blocks - 1)
      phys[d] = m_table_blk[d][0];
    else if (logical == m_dev_blocks - 2)
      phys[d] = m_table_blk[d][1];
    else
      phys[d] = kNoBlock;  // a pool block: no socket takes part
  }
}

void BBMgr_MTK_WSP::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  if (block < m_user_blocks) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_COMMON;
    return;
  }
  if (block < m_dev_blocks - 2) {  // a pool block carries nothing
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  const unsigned char* tmpl = data[0];
  const std::uint32_t c = m_mainarea_sz_bytes / 2;
  const std::uint32_t t = c == 0 ? 0 : (m_usBBTSize + c - 1) / c;
  const bool table_page = page >= TABLE_FIRST_PAGE && page - TABLE_FIRST_PAGE < t;
  if (page != 0 && page != BIT_MASK_PAGE && !table_page) return;  // the template unchanged
  if (page == BIT_MASK_PAGE)
    ose::dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));
  if (table_page)
    ose::dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_page_buf_p[d];
    if (buf == nullptr || m_bbt_p[d] == nullptr || m_bitmask_p[d] == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return;
    }
    std::memcpy(buf, tmpl, m_page_image_bytes);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, m_page_image_bytes, nullptr, 16);
    if (page == 0) {
      buf[NEXT_FREE_OFFSET] = static_cast<unsigned char>(m_next_free_blk[d]);
      buf[NEXT_FREE_OFFSET + 1] = static_cast<unsigned char>(m_next_free_blk[d] >> 8);
    } else if (page == BIT_MASK_PAGE) {
      std::memcpy(buf, m_bitmask_p[d], m_usBitMaskSize);
    } else {
      const std::uint32_t from = (page - TABLE_FIRST_PAGE) * c;
      const std::uint32_t to = from + c < m_usBBTSize ? from + c : m_usBBTSize;
      std::memcpy(buf, m_bbt_p[d] + from, to - from);
    }
    if (m_page_size > kLargePageWords) UpdateECCLargeBlk(buf, buf + m_mainarea_sz_bytes);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, m_page_image_bytes, nullptr, 16);
    data[d] = buf;
  }
  mode = DATA_MODE_PER_DUT;
}
