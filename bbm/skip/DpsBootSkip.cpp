// DpsBootSkip: tables, socket copies and page source of the i.MX DPS boot layouts.
#include "bbm/skip/DpsBootSkip.h"

#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"

namespace {
constexpr unsigned char kDpsMagic[4] = {0xB1, 0xB1, 0x0D, 0x40};  // 0x400DB1B1, little-endian
}  // namespace

DpsBootSkip::DpsBootSkip(BBM_CTOR_PARAMS, const DpsLayout& layout, const char* file)
    : BBMgr_Skip(BBM_CTOR_ARGS),
      m_main_bytes(m_page_size * m_dev_word_size),
      m_spare_bytes(m_spare_sz * m_dev_word_size),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_block_bytes(m_page_bytes * m_pages_per_blk),
      m_layout(layout),
      m_file(file) {}

DpsBootSkip::~DpsBootSkip() {
  for (auto& table : m_blk_map_p) {
    if (table != nullptr) m_api_p->HostBufFree(table);
    table = nullptr;
  }
}

bool DpsBootSkip::DeviceRoomCheck(const char* scheme) {
  if (std::uint64_t{m_dev_blocks} >= std::uint64_t{m_blk_bad_max} + 5) return true;
  ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "%s needs more than %u device blocks (device has %u)", scheme,
              static_cast<unsigned>(m_blk_bad_max + 4), static_cast<unsigned>(m_dev_blocks));
  return false;
}

bool DpsBootSkip::TablesAlloc() {
  for (auto& table : m_blk_map_p)
    if (!HostBufOnce(table, m_dev_blocks * 4, m_file, __LINE__, SpecialBBmarkMap::MSG_NO_MEMORY)) return false;
  return true;
}

bool DpsBootSkip::DpsRead() {
  const std::uint32_t copy_bytes = m_layout.copy_bytes;
  const std::uint32_t need = 5 * copy_bytes;  // the image's bytes and four socket copies
  void* work = nullptr;
  const std::uint32_t work_bytes = m_api_p->WorkSpaceGet(&work);
  if (work == nullptr || work_bytes < need) {
    m_work_p = nullptr;
    ErrorRaiseF(ERR_BBT_NO_MEMORY, __LINE__, m_file, "Work space of %u bytes too small (%u needed)",
                static_cast<unsigned>(work == nullptr ? 0 : work_bytes), static_cast<unsigned>(need));
    return false;
  }
  m_work_p = static_cast<unsigned char*>(work);
  const std::uint64_t offset = std::uint64_t{m_block_bytes} * (m_dev_blocks - 4);
  void* dst = m_work_p;
  const std::uint32_t got =
      offset > 0xFFFFFFFFu ? 0 : m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, copy_bytes);
  if (got < copy_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file,
                "Image gives %u of the %u bytes of the DPS structure at image offset %llu", static_cast<unsigned>(got),
                static_cast<unsigned>(copy_bytes), static_cast<unsigned long long>(offset));
    return false;
  }
  if (std::memcmp(m_work_p, kDpsMagic, sizeof kDpsMagic) != 0) {
    DpsSignatureWrong();
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file);
    return false;
  }
  for (std::uint32_t j = 0; j < DPS_ENTRIES; ++j) {
    const std::uint32_t o = DpsFieldOffset(j, m_layout.sector_spare);
    m_dps_entry[j].kind = Le32(m_work_p + o + 4);
    m_dps_entry[j].block = Le32(m_work_p + o + 8);
    // The entry's block indexes the socket tables.
    if (m_dps_entry[j].kind != DPS_KIND_UNUSED && m_dps_entry[j].block >= m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "DPS entry %u names block %u, beyond the %u device blocks",
                  static_cast<unsigned>(j), static_cast<unsigned>(m_dps_entry[j].block),
                  static_cast<unsigned>(m_dev_blocks));
      return false;
    }
  }
  return true;
}

void DpsBootSkip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    phys[i] = (m_blk_map_p[i] != nullptr && logical < m_dev_blocks) ? m_blk_map_p[i][logical] : 0xFFFFFFFFu;
  }
}

void DpsBootSkip::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  if (m_work_p != nullptr && block >= m_dev_blocks - 4 && block < m_dev_blocks && page < m_layout.dps_pages) {
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = SocketCopy(i) + page * m_page_bytes;
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

void DpsBootSkip::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_work_p == nullptr) return;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) std::memcpy(SocketCopy(i), m_work_p, m_layout.copy_bytes);
}

bool DpsBootSkip::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_work_p == nullptr || m_blk_map_p[0] == nullptr) return false;  // Initialize did not complete
  TablesBuild();
  CopiesPatch();
  return false;
}

void DpsBootSkip::TablesBuild() {
  const std::uint32_t d = m_dev_blocks;
  for (auto* table : m_blk_map_p) std::memset(table, 0xFF, std::size_t{d} * 4);

  for (std::uint32_t l = 0; l < d - m_blk_bad_max; ++l) {
    BBMgr_Skip::BlockNumTranslate(l, m_phys_tmp, 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_blk_map_p[i][l] = m_phys_tmp[i];
  }

  // The reserved blocks from the device end down: D-1 on the highest block not listed bad,
  // D-2 on the next one below, and so on.
  for (std::uint32_t l = d - 1; l >= d - 4; --l) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      std::int64_t c = l, h = d - 1;
      for (;;) {
        const std::uint32_t count = ListedBadBlocksIn(i, static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(h));
        h = c - 1;
        c -= count;
        if (count == 0 || c < 0) break;
      }
      m_blk_map_p[i][l] = c < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(c);
    }
  }
}
