// BBMgr_SamMS: the Windows CE bad-block information table and the one-page image shift.
#include "bbm/reserve/BBMgr_SamMS.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Samsung Windows CE style", 16, "..\\BBMgr_SamMS", BBMgr_SamMS::Construct)

namespace {
constexpr std::uint32_t kEccBytes = 3;
constexpr std::uint32_t kEccSectorBytes = 512;
constexpr std::uint16_t kGoodWord = 0xFFFF;
}  // namespace

BadBlockMgr* BBMgr_SamMS::Construct(BB_SCHEME_PARAMS* p) {
  return new (ALIGNED_BUF) BBMgr_SamMS(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->page_size,
                                       p->spare_size, p->api_p, p->data_width, p->die_avail_start, p->die_data_start,
                                       p->die_avail_end, p->die_data_end, p->dev_size_max, BB_MARK_OFFSET);
}

BBMgr_SamMS::BBMgr_SamMS(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_bbfi{},
      m_first_page_p(nullptr),
      m_next_page_p(nullptr),
      m_first_spare_p(nullptr),
      m_bbfi_buf_bytes(0),
      m_spare_bytes(m_spare_sz * m_dev_word_size) {
  ose::dbgprintf("BBMgr_SamMS: ctor\n");
}

BBMgr_SamMS::~BBMgr_SamMS() {
  ose::dbgprintf("BBMgr_SamMS: dtor\n");
  for (auto& r : m_bbfi) {
    if (r.m_bbfi_buf_p != nullptr) m_api_p->HostBufFree(r.m_bbfi_buf_p);
    r.m_bbfi_buf_p = nullptr;
  }
  for (unsigned char** buf : {&m_first_page_p, &m_next_page_p, &m_first_spare_p}) {
    if (*buf != nullptr) m_api_p->HostBufFree(*buf);
    *buf = nullptr;
  }
}

bool BBMgr_SamMS::BufTake(unsigned char*& buf, std::uint32_t bytes, const char* what) {
  if (buf != nullptr) return true;
  buf = static_cast<unsigned char*>(m_api_p->HostBufGet(bytes));
  if (buf == nullptr) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful: %s (%u bytes)", what, bytes);
    return false;
  }
  return true;
}

void BBMgr_SamMS::ImagePageFetch(std::uint64_t offset, unsigned char* dst) {
  const std::uint64_t image_end = std::uint64_t{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes;
  if (offset >= image_end) {
    std::memset(dst, 0xFF, m_page_sz_bytes);
    return;
  }
  std::uint32_t got = 0;
  if (offset <= 0xFFFFFFFFu) {
    void* to = dst;
    got = m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &to, m_page_sz_bytes);
  }
  if (got < m_page_sz_bytes)
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Image read at offset %llu gave %u of %u bytes",
                static_cast<unsigned long long>(offset), got, m_page_sz_bytes);
}

std::uint32_t BBMgr_SamMS::BbfiByteOffset(std::uint32_t block) const {
  if (block + 1 < m_page_size) return 2 + 2 * block;
  const std::uint32_t k = (block + 1) / m_page_size;
  return 2 + 2 * (block + k * m_spare_sz);
}

unsigned char* BBMgr_SamMS::GetPointerToBlockInBBFI(unsigned char* table, std::uint32_t block) const {
  return table + BbfiByteOffset(block);
}

void BBMgr_SamMS::Initialize() {
  // The table counts one 16-bit word per bus word of a page; on an 8-bit bus its words would
  // run over the spare area.
  if (m_dev_width_bits != 16) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "BBFI table needs a 16-bit bus (bus width %d)",
                static_cast<int>(m_dev_width_bits));
    return;
  }
  // The spare copy takes the code of the first 512 main bytes at bytes 8 to 10.
  if (m_mainarea_sz_bytes < kEccSectorBytes || m_spare_bytes < ECC_SPARE_OFFSET + kEccBytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "BBFI page needs 512 main and 11 spare bytes (main %u, spare %u bytes)", m_mainarea_sz_bytes,
                m_spare_bytes);
    return;
  }
  if (m_blk_bad_max >= m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Bad block maximum %u leaves no block for the BBFI (%u blocks)",
                m_blk_bad_max, m_dev_blocks);
    return;
  }
  m_bbfi_buf_bytes = (m_pages_per_blk - 1) * m_page_sz_bytes;
  if (m_pages_per_blk < 2 || std::uint64_t{BbfiByteOffset(m_dev_blocks - 1)} + 2 > m_bbfi_buf_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "BBFI table of %u blocks does not fit in %u pages", m_dev_blocks,
                m_pages_per_blk < 2 ? 0u : m_pages_per_blk - 1);
    return;
  }

  if (!BufTake(m_first_page_p, m_page_sz_bytes, "m_first_page_p") ||
      !BufTake(m_next_page_p, m_page_sz_bytes, "m_next_page_p") ||
      !BufTake(m_first_spare_p, m_spare_bytes, "m_first_spare_p"))
    return;
  ImagePageFetch(0, m_first_page_p);
  std::memcpy(m_first_spare_p, m_first_page_p + m_mainarea_sz_bytes, m_spare_bytes);

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    static const char* const kNames[MAX_SOCKET_NUM] = {"BBFI table of DUT1", "BBFI table of DUT2",
                                                       "BBFI table of DUT3", "BBFI table of DUT4"};
    const bool fresh = m_bbfi[d].m_bbfi_buf_p == nullptr;
    if (!BufTake(m_bbfi[d].m_bbfi_buf_p, m_bbfi_buf_bytes, kNames[d])) return;
    // All good until the first power-up.
    if (fresh) std::memset(m_bbfi[d].m_bbfi_buf_p, 0xFF, m_bbfi_buf_bytes);
  }
  BadBlockMgr::Initialize();
}

std::uint32_t BBMgr_SamMS::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_SamMS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_SamMS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Logical block %u is outside the device (%u blocks)", logical,
                m_dev_blocks);
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (logical == BbfiLogicalBlock()) {
      phys[d] = m_bbfi[d].m_bbfi_blk;
      continue;
    }
    const unsigned char* table = m_bbfi[d].m_bbfi_buf_p;
    if (table == nullptr) {
      phys[d] = logical;
      continue;
    }
    const unsigned char* w = table + BbfiByteOffset(logical);
    const std::uint16_t word = static_cast<std::uint16_t>(w[0] | (w[1] << 8));
    phys[d] = word == kGoodWord ? logical : word;
  }
}

void BBMgr_SamMS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  if (block == BbfiLogicalBlock()) {
    if (page >= m_pages_per_blk) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Bad pBFFI");
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (m_first_page_p == nullptr || m_bbfi[d].m_bbfi_buf_p == nullptr) {
        ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
        return;
      }
      data[d] = page == 0 ? m_first_page_p : m_bbfi[d].m_bbfi_buf_p + (page - 1) * m_page_sz_bytes;
    }
    mode = DATA_MODE_PER_DUT;
    return;
  }
  if (page >= m_pages_per_blk) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Page %u is outside the block (%u pages)", page,
                m_pages_per_blk);
    return;
  }
  if (page + 1 < m_pages_per_blk) {
    BadBlockMgr::PageDataGet(block, page + 1, mode, data, info);
    mode = DATA_MODE_COMMON;
    return;
  }
  // The last page takes the next block's first image page; at the range's end that page is not
  // in the host's window and comes from the image itself.
  const std::uint64_t range_last = std::uint64_t{info.beg_sector} + info.num_sectors - 1;
  if (block == range_last) {
    if (m_next_page_p == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return;
    }
    ImagePageFetch((std::uint64_t{block} + 1) * m_pages_per_blk * m_page_sz_bytes, m_next_page_p);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_next_page_p;
    return;
  }
  BadBlockMgr::PageDataGet(block + 1, 0, mode, data, info);
  mode = DATA_MODE_COMMON;
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    if (TableBuild(d)) stop = true;
  return stop;
}

bool BBMgr_SamMS::ExcessReport(int d) {
  char line[64];
  std::snprintf(line, sizeof line, "Number of bad blocks exceeds maximum on dut%d",
                static_cast<int>(SocketNumChange(d + 1)));
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1) == 0;
}

bool BBMgr_SamMS::TableBuild(int d) {
  BbfiRecord& r = m_bbfi[d];
  unsigned char* table = r.m_bbfi_buf_p;
  if (table == nullptr) return false;
  r.m_bbfi_blk = r.m_bbfi_count = r.m_next_repl_blk = 0;
  std::memset(table, 0xFF, m_bbfi_buf_bytes);
  const std::uint32_t max = m_blk_bad_max;

  // The last good block, passing over at most max + 1 bad blocks at the top.
  std::int64_t blk = std::int64_t{m_dev_blocks} - 1;
  const std::int64_t floor = std::int64_t{m_dev_blocks} - 2 - max;
  while (blk > floor && Listed(d, static_cast<std::uint32_t>(blk))) {
    ++r.m_bbfi_count;
    --blk;
  }
  r.m_bbfi_blk = static_cast<std::uint32_t>(blk);
  if (r.m_bbfi_count >= max) return ExcessReport(d);

  // Every listed block counts, every listed candidate passed over counts again: the count is
  // the target's, which reads it as written.
  r.m_next_repl_blk = r.m_bbfi_blk - 1;
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) {
    std::uint16_t word = kGoodWord;
    if (Listed(d, b)) {
      ++r.m_bbfi_count;
      auto candidate = static_cast<std::uint16_t>(r.m_next_repl_blk);
      while (Listed(d, candidate) && r.m_bbfi_count <= max) {
        --candidate;
        ++r.m_bbfi_count;
      }
      word = candidate;
      r.m_next_repl_blk = static_cast<std::uint16_t>(candidate - 1);
    }
    unsigned char* w = GetPointerToBlockInBBFI(table, b);
    w[0] = static_cast<unsigned char>(word);
    w[1] = static_cast<unsigned char>(word >> 8);
    // The page's M-th word (the count counting on page 1) completes it.
    if ((b + 2) % m_page_size == 0) {
      unsigned char* page = table + std::size_t{(b + 1) / m_page_size} * m_page_sz_bytes;
      unsigned char* spare = page + m_mainarea_sz_bytes;
      std::memcpy(spare, m_first_spare_p, m_spare_bytes);
      make_ecc_512(page);
      std::memcpy(spare + ECC_SPARE_OFFSET, ecc_gen, kEccBytes);
    }
  }
  bool stop = false;
  if (r.m_bbfi_count >= max) stop = ExcessReport(d);

  // The count goes in last: page 1's code covers 0xFFFF in word 0.
  table[0] = static_cast<unsigned char>(r.m_bbfi_count);
  table[1] = static_cast<unsigned char>(r.m_bbfi_count >> 8);
  return stop;
}
