// BBMgr_NC_L300_04: partition 0 in place, the later partitions skipping bad blocks, block 7
// required good.
#include "bbm/partition/BBMgr_NC_L300_04.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("NComputing L300 0.4", 182, "..\\BBMgr_NC_L300_04", BBMgr_NC_L300_04::Construct)

bool BBMgr_NC_L300_04::ListedBad(int d, std::uint32_t block) const {
  const std::uint32_t listed = ListedCount(d);
  for (std::uint32_t k = 0; k < listed; ++k)
    if (m_bb_table_p[d][k].bad_blk_num == block) return true;
  return false;
}

std::uint32_t BBMgr_NC_L300_04::MappedBlocksOf(std::uint32_t i) const {
  return i == 0 ? m_part_size[0] - 1 : m_part_size[i];
}

void BBMgr_NC_L300_04::MapSocket(int d) {
  std::uint32_t* table = m_log2phys_p[d];
  if (table == nullptr) return;
  SocketTableClear(d);

  // Partition 0 in place, End(0) itself left out (signed bounds). Only entries of the table
  // are written, and a block the offset puts below block 0 is no block.
  const std::uint32_t start = m_part_start[0];
  if (start != PART_UNUSED) {
    const std::int64_t last = static_cast<std::int32_t>(m_part_end[0]);
    for (std::int64_t l = static_cast<std::int32_t>(start); l < last; ++l) {
      if (l < 0 || l >= m_dev_blocks) continue;
      const std::uint32_t p = static_cast<std::uint32_t>(l) - m_data_offset_blocks;
      table[l] = (p >= m_dev_blocks || ListedBad(d, p)) ? NO_BLOCK : p;
    }
  }
  for (std::uint32_t k = 1; k < m_num_partitions; ++k) PartitionWalk(d, k);
}

void BBMgr_NC_L300_04::PartitionChecks(int d, std::uint32_t i) {
  ShortageCheck(d, i);
  if (!ListedBad(d, 7)) return;
  char msg[64];
  std::snprintf(msg, sizeof msg, "Block#7 is bad on DUT%d \n",
                static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
  m_api_p->EvtLogWrite(msg);
  m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
}
