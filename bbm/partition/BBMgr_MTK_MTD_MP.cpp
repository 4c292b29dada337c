// BBMgr_MTK_MTD_MP: packed MTD partitions placed at their device addresses.
#include "bbm/partition/BBMgr_MTK_MTD_MP.h"

#include <cinttypes>
#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MTK_MTD_MP", 213, "..\\BBMgr_MTK_MTD_MP", BBMgr_MTK_MTD_MP::Construct)

BBMgr_MTK_MTD_MP::BBMgr_MTK_MTD_MP(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) {
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    m_phy_start_blk[n] = PART_UNUSED;
    m_data_start_blk[n] = 0;
    m_data_blks[n] = 0;
  }
  ose::dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
}

BBMgr_MTK_MTD_MP::~BBMgr_MTK_MTD_MP() { ose::dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

void BBMgr_MTK_MTD_MP::Initialize() {
  BadBlockMgr::Initialize();
  ose::dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
  // Both keys are byte counts of the main area; a partial last block is dropped.
  const std::uint32_t block_bytes = m_mainarea_sz_bytes * m_pages_per_blk;
  if (block_bytes == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Page Size is not supported");
    return;
  }
  char key[48];
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    m_data_start_blk[n] = 0;
    m_phy_start_blk[n] = PART_UNUSED;
    std::uint32_t value = 0;
    std::snprintf(key, sizeof key, "Partition %d Physical Start", static_cast<int>(n));
    if (m_api_p->SFValueGet(key, &value) != 0) m_phy_start_blk[n] = value / block_bytes;
    m_data_blks[n] = 0;
    std::snprintf(key, sizeof key, "Partition %d Data Size", static_cast<int>(n));
    if (m_api_p->SFValueGet(key, &value) != 0) m_data_blks[n] = value / block_bytes;
    if (n > 0) m_data_start_blk[n] = m_data_start_blk[n - 1] + m_data_blks[n - 1];
    if (m_phy_start_blk[n] == PART_UNUSED) continue;
    char line[120];
    std::snprintf(line, sizeof line, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                  static_cast<int>(n), static_cast<int>(m_phy_start_blk[n]), static_cast<int>(m_data_start_blk[n]),
                  static_cast<int>(m_data_blks[n]));
    m_api_p->EvtLogWrite(line);
  }
  OverlapCheck();

  const std::uint32_t blocks = NumBlocksProgGet();
  for (std::uint32_t k = 0; k < blocks; ++k)
    if (m_api_p->BlockSelectGet(1, k) != 0 && PartitionOf(k) == NO_PARTITION) m_api_p->BlockSelectSet(1, k, 0);
  m_api_p->BlockSelectApply();
  m_api_p->EvtLogWrite("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
  m_api_p->EvtLogWrite("Please note FW >= 5.35.00 required!!!!\n");
}

// Two partitions whose device ranges overlap would put two image blocks on one device block,
// and a range past the device has no blocks to go to: both are refused.
void BBMgr_MTK_MTD_MP::OverlapCheck() const {
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    if (m_phy_start_blk[n] == PART_UNUSED || m_data_blks[n] == 0) continue;
    const std::uint64_t first = m_phy_start_blk[n];
    const std::uint64_t end = first + m_data_blks[n];
    if (end > m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Partition #%u: PhyStartBlock#%" PRIu32 " with DataBlocks#%" PRIu32 " exceeds the device's #%" PRIu32
                  " blocks",
                  static_cast<unsigned>(n), m_phy_start_blk[n], m_data_blks[n], m_dev_blocks);
      return;
    }
    for (std::uint32_t o = 0; o < n; ++o) {
      if (m_phy_start_blk[o] == PART_UNUSED || m_data_blks[o] == 0) continue;
      const std::uint64_t o_first = m_phy_start_blk[o];
      const std::uint64_t o_end = o_first + m_data_blks[o];
      if (first < o_end && o_first < end) {
        ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Partition #%u overlaps partition #%u on the device",
                    static_cast<unsigned>(n), static_cast<unsigned>(o));
        return;
      }
    }
  }
}

std::uint32_t BBMgr_MTK_MTD_MP::PartitionOf(std::uint32_t logical) const {
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    if (m_phy_start_blk[n] == PART_UNUSED) continue;
    if (m_data_start_blk[n] <= logical && std::uint64_t{logical} < std::uint64_t{m_data_start_blk[n]} + m_data_blks[n])
      return n;
  }
  return NO_PARTITION;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  const std::uint32_t n = PartitionOf(logical);
  if (n == NO_PARTITION) {
    ose::dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(logical));
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  BlockNumTranslate_Skip(m_phy_start_blk[n] + (logical - m_data_start_blk[n]), phys, 0);
  const unsigned active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (phys[s] < m_dev_blocks) continue;
    // A socket pushed past the device was failed at power-up: it takes no part in the block.
    if ((active & (1u << s)) == 0) {
      phys[s] = 0xFFFFFFFF;
      continue;
    }
    ose::dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                   static_cast<int>(logical), s, static_cast<int>(phys[s]), static_cast<int>(m_dev_blocks));
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
}

bool BBMgr_MTK_MTD_MP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // The skip is monotonic: a partition fits when its last block does.
    std::uint32_t over = NO_PARTITION;
    for (std::uint32_t n = 0; n < PARTITIONS && over == NO_PARTITION; ++n) {
      if (m_phy_start_blk[n] == PART_UNUSED || m_data_blks[n] == 0) continue;
      std::uint32_t phys[4];
      LinearSkip(m_phy_start_blk[n] + m_data_blks[n] - 1, phys, 0, SKIP_CHECK_NONE, FILE_NAME, __LINE__);
      if (phys[s] >= m_dev_blocks) over = n;
    }
    if (over == NO_PARTITION) continue;
    char msg[96];
    std::snprintf(msg, sizeof msg, "Partition #%d runs past the last block of the device on DUT%d \n",
                  static_cast<int>(over), static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
  }
  return stop;
}
