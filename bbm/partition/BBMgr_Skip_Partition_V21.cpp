// BBMgr_SkipMPF_V21: SMP partitions with a special range mapped in pairs of blocks.
#include "bbm/partition/BBMgr_Skip_Partition_V21.h"

#include <algorithm>
#include <cstdio>

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("Skip with Partition V21 style", 215, "..\\BBMgr_Skip_Partition_V21",
                    BBMgr_SkipMPF_V21::Construct)

const QmpVariant BBMgr_SkipMPF_V21::VARIANT = SmpQmpVariant(FILE_NAME, QmpVariant::SPECIAL_MARK_YES, "BBMgr_SkipMPF_V21: dtor\n");

const SmpVariant BBMgr_SkipMPF_V21::SMP{.mark_map = true, .boot = false};

void BBMgr_SkipMPF_V21::SwpRangeRead() {
  m_swp_start = 509;
  m_swp_end = 3708;
  std::uint32_t v = 0;
  if (m_api_p->SFValueGet(m_spec_func_swp_start, &v) != 0) m_swp_start = v;
  if (m_api_p->SFValueGet(m_spec_func_swp_end, &v) != 0) m_swp_end = v;
  // Unsigned: a reversed range with an even difference passes and never pairs.
  if (((m_swp_end - m_swp_start + 1) & 1u) != 0)
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "The special Range must have even number of blocks!");
}

bool BBMgr_SkipMPF_V21::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    for (std::uint32_t i = 0; i < m_part_num; ++i)
      if (m_swp_start <= m_swp_end && m_swp_start >= m_part_start[i] && m_swp_end <= m_part_end[i])
        PairStepsApply(d, i);
  return false;
}

// The single steps before the range are the walk's: they leave the physical candidate at one
// past the block of the logical block before the range, with every listed bad block below it
// passed. From there a pair step takes the next two consecutive blocks of which neither is
// listed; after the range single steps go on to the partition's end.
void BBMgr_SkipMPF_V21::PairStepsApply(int d, std::uint32_t i) {
  std::uint32_t* table = m_log2phys_p[d];
  const BadBlkTable* list = m_bb_table_p[d];
  if (table == nullptr) return;
  const std::uint32_t listed = list != nullptr ? std::min(m_bb_listed[d], m_bb_table_entries) : 0;
  const std::uint32_t start = m_part_start[i];
  const std::uint32_t end = m_part_end[i];

  std::uint64_t m = start;
  if (m_swp_start > start) {
    if (table[m_swp_start - 1] == NO_BLOCK) return;  // already past the device on this socket
    m = std::uint64_t{table[m_swp_start - 1]} + 1;
  }
  std::uint32_t k = 0;
  while (k < listed && list[k].bad_blk_num < m) ++k;
  auto at = [&](std::uint64_t phys) { return phys < m_dev_blocks ? static_cast<std::uint32_t>(phys) : NO_BLOCK; };

  for (std::uint64_t l = m_swp_start; l <= end;) {
    if (l <= m_swp_end) {
      while (k < listed && (list[k].bad_blk_num == m || list[k].bad_blk_num == m + 1)) {
        m += 2;
        while (k < listed && list[k].bad_blk_num < m) ++k;
      }
      table[l] = at(m);
      table[l + 1] = at(m + 1);
      l += 2;
      m += 2;
    } else {
      while (k < listed && list[k].bad_blk_num == m) ++m, ++k;
      table[l] = at(m);
      ++l;
      ++m;
    }
  }

  // A pair skipped for one bad block leaves its good partner unused, which the bad-block count
  // does not see: when that pushes the partition's data past its end (onto the next partition's
  // blocks), the socket is failed as short of good blocks.
  const std::uint32_t length = m_part_length[i];
  const bool counted_short = m_part_bad_cnt[d][i] > m_part_size[i] - length;
  if (length == 0 || counted_short) return;
  const std::uint32_t last = table[start + length - 1];
  if (last != NO_BLOCK && last <= end) return;
  char msg[96];
  std::snprintf(msg, sizeof msg, Variant().not_enough_fmt, static_cast<int>(i),
                static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
  m_api_p->EvtLogWrite(msg);
  m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
}
