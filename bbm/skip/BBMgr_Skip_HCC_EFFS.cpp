// BBMgr_Skip_HCC_EFFS: linear skip with the HCC EFFS bad-block page in block 0.
#include "bbm/skip/BBMgr_Skip_HCC_EFFS.h"

#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip HCC EFFS", 166, "..\\BBMgr_Skip_HCC_EFFS", BBMgr_Skip_HCC_EFFS::Construct)

namespace {

constexpr unsigned char kSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr unsigned char kSpareSignature[4] = {0x53, 0x74, 0x98, 0x78};
constexpr std::uint32_t kCrcPoly = 0x84088000u;

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

BBMgr_Skip_HCC_EFFS::BBMgr_Skip_HCC_EFFS(BBM_CTOR_PARAMS)
    : BBMgr_Skip(BBM_CTOR_ARGS), m_bb_page_bytes((m_page_size + m_spare_sz) * m_dev_word_size) {}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() {
  for (auto& page : m_bb_page_p) {
    if (page != nullptr) m_api_p->HostBufFree(page);
    page = nullptr;
  }
  ose::dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
}

void BBMgr_Skip_HCC_EFFS::Initialize() {
  BadBlockMgr::Initialize();
  // The page layout is fixed at 2,048 + 64 bytes.
  if (m_mainarea_sz_bytes != MAIN_BYTES || m_spare_sz_bytes != SPARE_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Skip HCC EFFS needs 2048+64-byte pages (page of %u+%u bytes)",
                static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    return;
  }
  for (auto& page : m_bb_page_p) {
    if (!HostBufOnce(page, m_bb_page_bytes, FILE_NAME, __LINE__, SpecialBBmarkMap::MSG_NO_MEMORY, 0xFF,
                     m_bb_page_bytes))
      return;
  }
}

std::uint32_t BBMgr_Skip_HCC_EFFS::Crc32(const unsigned char* data, std::uint32_t bytes) {
  std::uint32_t reg = 1;
  for (std::uint32_t i = 0; i < bytes; ++i) {
    for (int b = 0; b < 8; ++b) {
      const std::uint32_t bit = (data[i] >> b) & 1u;
      reg = ((reg ^ bit) & 1u) != 0 ? (reg >> 1) ^ kCrcPoly : reg >> 1;
    }
  }
  return reg;
}

std::uint32_t BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(const unsigned char* main, std::uint32_t bytes) {
  // Bit n of the area (bit n mod 8 of byte n / 8) adds 0xFFFF x (n + 1), modulo 2^32.
  std::uint32_t check = 0;
  for (std::uint32_t i = 0; i < bytes; ++i) {
    for (std::uint32_t b = 0; b < 8; ++b) {
      if (((main[i] >> b) & 1u) != 0) check ^= 0xFFFFu * (8 * i + b + 1);
    }
  }
  return check;
}

void BBMgr_Skip_HCC_EFFS::BadBlockPageBuild(unsigned char* page, int socket) const {
  std::memset(page, 0xFF, m_bb_page_bytes);
  std::memcpy(page, kSignature, 4);
  std::memcpy(page + MAIN_BYTES + 8, kSpareSignature, 4);
  std::uint32_t n = m_bb_table_p[socket] == nullptr ? 0 : m_bb_listed[socket];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  const std::uint32_t count = m_bb_listed[socket];
  page[8] = static_cast<unsigned char>(count);
  page[9] = static_cast<unsigned char>(count >> 8);
  // The list ends at the main area's end.
  for (std::uint32_t k = 0; k < n && 10 + 2 * k + 1 < MAIN_BYTES; ++k) {
    const std::uint32_t blk = m_bb_table_p[socket][k].bad_blk_num;
    page[10 + 2 * k] = static_cast<unsigned char>(blk);
    page[11 + 2 * k] = static_cast<unsigned char>(blk >> 8);
  }
  PutLe32(page + 4, Crc32(page + 8, MAIN_BYTES - 8));
  PutLe32(page + MAIN_BYTES + 4, CalculateECC_SpareArea(page, MAIN_BYTES));
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_bb_page_p[i] != nullptr) BadBlockPageBuild(m_bb_page_p[i], i);
  }
  return stop;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  if (block == 0 && page == m_pages_per_blk - 1 && m_bb_page_p[0] != nullptr) {
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_bb_page_p[i];
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}
