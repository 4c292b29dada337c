// BBMgr_HarmanMPF_V2: the Harman layout; the valid page counts are read right after the
// partition keys, and the page source leaves out the pages past a partition's count.
#include "bbm/partition/BBMgr_HarmanMPF_V2.h"

#include <cstdio>

#include "bbm/partition/BBMgr_HarmanMPF.h"

BBM_REGISTER_SCHEME("Harman Multiple Partition V2 style", 221, "..\\BBMgr_HarmanMPF_V2", BBMgr_HarmanMPF_V2::Construct)

const QmpVariant BBMgr_HarmanMPF_V2::VARIANT = HarmanVariant(FILE_NAME, "BBMgr_HarmanMPF_V2: dtor\n");

BBMgr_HarmanMPF_V2::BBMgr_HarmanMPF_V2(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {
  for (auto& count : m_part_valid_pages) count = 0;
  m_validpage_key[0] = '\0';
}

void BBMgr_HarmanMPF_V2::Initialize() {
  BadBlockMgr::Initialize();
  PartitionKeysRead();
  PartitionLayoutCheck();
  ValidPagesRead();
  ProgramSelectionSet();
  BlockTablesAlloc();
  PageSizeCheck();
  MarkMapBuild();
}

void BBMgr_HarmanMPF_V2::ValidPagesRead() {
  m_num_used_parts = 0;
  while (m_num_used_parts < PARTITIONS && m_part_start[m_num_used_parts] != PART_UNUSED) ++m_num_used_parts;
  for (std::uint32_t n = FIRST_COUNTED_PART; n < m_num_used_parts; ++n) {
    std::snprintf(m_validpage_key, sizeof m_validpage_key, "QMP Partition %d validpagecnt", static_cast<int>(n + 1));
    SFValueGetPrivate(m_validpage_key, &m_part_valid_pages[n], __LINE__, FILE_NAME);
  }
}

void BBMgr_HarmanMPF_V2::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  for (std::uint32_t i = FIRST_COUNTED_PART; i < m_num_used_parts; ++i) {
    // A partition without data has no last data block: Start - 1 would be another
    // partition's block.
    if (m_part_length[i] == 0) continue;
    if (block != m_part_start[i] + m_part_length[i] - 1) continue;
    // Valid pages within the last data block; a count short of the blocks before it wraps to
    // a large number, and then every page is delivered.
    const std::uint32_t last_valid = m_part_valid_pages[i] - (m_part_length[i] - 1) * m_pages_per_blk;
    if (page > last_valid && page < m_pages_per_blk) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
      return;
    }
  }
  DefaultPageDataGet(block, page, mode, data, info);
}

void BBMgr_HarmanMPF_V2::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                         ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}
