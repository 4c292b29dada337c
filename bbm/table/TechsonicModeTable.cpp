// TechsonicModeTable: the table page in the first good block and the image behind it.
#include "bbm/table/TechsonicModeTable.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "ose/ose.h"

namespace {

constexpr const char* kMsgNoMemory = "Malloc is not successful.";

}  // namespace

TechsonicModeTable::TechsonicModeTable(BBM_CTOR_PARAMS, const TechsonicVariant& variant)
    : BBMgr_Skip(BBM_CTOR_ARGS), m_dev_blocks_offset(0), m_variant(&variant) {
  for (auto& p : m_bbt_page_p) p = nullptr;
}

TechsonicModeTable::~TechsonicModeTable() {
  ose::dbgprintf("%s", m_variant->dtor_line);
  for (auto& p : m_bbt_page_p) {
    delete[] p;
    p = nullptr;
  }
}

void TechsonicModeTable::Initialize() {
  BadBlockMgr::Initialize();
  for (auto& p : m_bbt_page_p) {
    if (p != nullptr) continue;
    p = new (std::nothrow) unsigned char[PageBytes()];
    if (p == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, m_variant->file, kMsgNoMemory);
      return;
    }
    std::memset(p, 0xFF, PageBytes());
  }
  m_dev_blocks_offset = 0;
  m_api_p->SFValueGet(m_spec_func_offset, &m_dev_blocks_offset);
  // The image starts behind the offset and the bad-block reserve: an offset that leaves no
  // block would make the unsigned count of programmable blocks wrap.
  if (std::uint64_t{m_dev_blocks_offset} + m_blk_bad_max >= m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                "Invalid setting for \"%s\": %" PRIu32 " leaves no block of the %" PRIu32
                " device blocks (%" PRIu32 " kept for bad blocks)",
                m_spec_func_offset, m_dev_blocks_offset, m_dev_blocks, m_blk_bad_max);
    return;
  }
  if (m_variant->select_table_block) {
    const std::uint32_t table = NumBlocksProgGet() - 1;
    m_api_p->BlockSelectSet(1, table, 1);
    m_api_p->BlockSelectSet(0, table, 1);
    m_api_p->BlockSelectApply();
  }
}

std::uint32_t TechsonicModeTable::NumBlocksReadGet() {
  const std::uint32_t usable = m_dev_blocks - m_dev_blocks_offset - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t TechsonicModeTable::NumBlocksProgGet() {
  return NumBlocksReadGet() + (m_dev_blocks_offset == 0 ? 1 : 0);
}

void TechsonicModeTable::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (m_dev_blocks_offset == 0 && logical == NumBlocksProgGet() - 1) {
    BBMgr_Skip::BlockNumTranslate(0, phys);
    return;
  }
  BBMgr_Skip::BlockNumTranslate(logical + m_dev_blocks_offset + 1, phys);
}

void TechsonicModeTable::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_variant->file);
    return;
  }
  if (m_dev_blocks_offset == 0 && block == NumBlocksProgGet() - 1) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_bbt_page_p[s];
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

bool TechsonicModeTable::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) TablePageBuild(s);
  return false;
}

void TechsonicModeTable::TablePageBuild(int s) {
  unsigned char* p = m_bbt_page_p[s];
  if (p == nullptr) return;
  const std::uint32_t listed =
      m_bb_table_p[s] == nullptr ? 0 : (m_bb_listed[s] < m_bb_table_entries ? m_bb_listed[s] : m_bb_table_entries);
  const std::uint32_t list_at = ListOffset();
  if (std::uint64_t{list_at} + 2 * std::uint64_t{listed} > PageBytes()) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                "Bad-block list of %" PRIu32 " entries on DUT%d does not fit the %" PRIu32 "-byte table page", listed,
                s + 1, PageBytes());
    return;
  }
  std::memset(p, 0xFF, PageBytes());
  std::memcpy(p, m_variant->signature, 13);
  p[13] = 0x00;
  const std::uint32_t count = listed + 1;
  for (std::uint32_t k = 0; k < m_variant->count_bytes; ++k) p[16 + k] = static_cast<unsigned char>(count >> (8 * k));
  p[list_at - 2] = 0x00;
  p[list_at - 1] = 0x00;
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = m_bb_table_p[s][k].bad_blk_num;
    p[list_at + 2 * k] = static_cast<unsigned char>(b);
    p[list_at + 2 * k + 1] = static_cast<unsigned char>(b >> 8);
  }
}
