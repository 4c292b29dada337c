// QualcommEfsScheme: keys, checks and block maps of the Qualcomm EFS layouts.
#include "bbm/partition/QualcommEfsScheme.h"

#include <cinttypes>
#include <cstdio>

#include "frame/AlgorithmTypes.h"

QualcommEfsScheme::QualcommEfsScheme(BBM_CTOR_PARAMS, const Variant& variant)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS), m_variant(&variant) {}

QualcommEfsScheme::~QualcommEfsScheme() {
  for (auto& table : m_log2phys_p) {
    if (table != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(table);
    table = nullptr;
  }
}

void QualcommEfsScheme::Initialize() {
  BadBlockMgr::Initialize();
  m_api_p->SFValueGet(m_spec_func_dev_start, &m_efs_dev_start);
  m_api_p->SFValueGet(m_spec_func_img_start, &m_efs_img_start);
  m_api_p->SFValueGet(m_spec_func_boot_size, &m_boot_code_size);
  if (m_efs_img_start > m_efs_dev_start) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant->file, "Device FS start is less than the Image FS start.");
    return;
  }
  // A boot/code part longer than the blocks below the device's EFS start would run into the
  // EFS part, two image blocks on one device block.
  if (m_boot_code_size > m_efs_dev_start) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant->file,
                "Boot/Code Partition Size %" PRIu32 " exceeds the Device FS Start block %" PRIu32 ".", m_boot_code_size,
                m_efs_dev_start);
    return;
  }
  m_efs_padding = m_efs_dev_start - m_boot_code_size;
  for (auto& table : m_log2phys_p) {
    if (table != nullptr) continue;
    table = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_dev_blocks * 4));
    if (table == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, m_variant->file, "Malloc is not successful.");
      return;
    }
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) table[b] = NO_BLOCK;  // nothing mapped before power-up
  }
  // The gap carries no data. No BlockSelectApply follows.
  for (std::uint32_t k = m_boot_code_size; k < m_efs_img_start && k < m_dev_blocks; ++k)
    m_api_p->BlockSelectSet(1, k, 0);
}

void QualcommEfsScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_variant->file);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_log2phys_p[s] != nullptr ? m_log2phys_p[s][logical] : NO_BLOCK;
}

std::uint32_t QualcommEfsScheme::Listed(int d) const {
  if (m_bb_table_p[d] == nullptr) return 0;
  return m_bb_listed[d] < m_bb_table_entries ? m_bb_listed[d] : m_bb_table_entries;
}

void QualcommEfsScheme::SocketCheck(int d, char* msg, std::size_t len) const {
  const int skt = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1));
  const auto below_start = static_cast<int>(ListedBadBlocksIn(d, 0, m_efs_dev_start));
  switch (m_variant->check) {
    case CHECK_START_AND_PADDING:
      if (ListedBadBlocksIn(d, m_efs_dev_start, m_efs_dev_start) != 0) {
        std::snprintf(msg, len, "Device FS Start block is bad on DUT %d.", skt);
        return;
      }
      [[fallthrough]];
    case CHECK_PADDING:
      if (static_cast<std::uint32_t>(below_start) > m_efs_padding)
        std::snprintf(msg, len,
                      "There are too many bad blocks before the FS start on the device need:%d blocks of padding on "
                      "DUT%d \n",
                      below_start, skt);
      return;
    case CHECK_ALL_BAD_BLOCKS:
      if (Listed(d) > m_efs_padding)
        std::snprintf(msg, len, "Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(Listed(d)),
                      skt);
      return;
  }
}

bool QualcommEfsScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    char msg[160] = "";
    SocketCheck(d, msg, sizeof msg);
    if (msg[0] == '\0' && !PlaceBlocks(d, nullptr, false))
      std::snprintf(msg, sizeof msg, "Bad blocks push the EFS part past the last block of the device on DUT%d \n",
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
    if (msg[0] == '\0') continue;
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1) == 0) stop = true;
  }
  if (!stop) MapBlocks();
  return stop;
}

void QualcommEfsScheme::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    if (m_log2phys_p[d] != nullptr) PlaceBlocks(d, m_log2phys_p[d], true);
}

bool QualcommEfsScheme::PlaceBlocks(int d, std::uint32_t* table, bool erase_deselect) {
  const BadBlkTable* list = m_bb_table_p[d];
  const std::uint32_t listed = Listed(d);
  // Only the programmable blocks are mapped; the map has m_dev_blocks entries.
  std::uint32_t n = NumBlocksProgGet();
  if (n > m_dev_blocks) n = m_dev_blocks;
  const std::uint32_t boot_end = m_boot_code_size < n ? m_boot_code_size : n;
  const std::uint32_t gap_end = m_efs_img_start < n ? m_efs_img_start : n;
  bool fits = true;
  auto put = [&](std::uint32_t k, std::uint64_t m) {
    if (m >= m_dev_blocks) fits = false;
    if (table != nullptr) table[k] = m < m_dev_blocks ? static_cast<std::uint32_t>(m) : NO_BLOCK;
  };
  // A run of consecutive bad blocks at the candidate is stepped over whole; the list is in
  // ascending block order, as detection reports the blocks.
  std::uint32_t cur = 0;
  auto skip_bad = [&](std::uint64_t& m) {
    while (cur < listed && list[cur].bad_blk_num == m) ++m, ++cur;
  };

  std::uint64_t m = 0;
  std::uint32_t k = 0;
  for (; k < boot_end; ++k, ++m) {
    skip_bad(m);
    put(k, m);
  }
  for (; k < gap_end; ++k) {
    if (m_variant->gap == GAP_UNMAPPED) {
      if (table != nullptr) table[k] = NO_BLOCK;
      continue;
    }
    skip_bad(m);
    if (m < m_efs_dev_start && m < m_dev_blocks) {
      if (table != nullptr) table[k] = static_cast<std::uint32_t>(m);
    } else {
      if (table != nullptr) table[k] = NO_BLOCK;
      if (erase_deselect) m_api_p->BlockSelectSet(0, k, 0);
    }
    ++m;
  }
  // The EFS part: the bad blocks below the device start never match.
  m = m_efs_dev_start;
  for (; k < n; ++k, ++m) {
    while (cur < listed && list[cur].bad_blk_num < m) ++cur;
    skip_bad(m);
    put(k, m);
  }
  return fits;
}
