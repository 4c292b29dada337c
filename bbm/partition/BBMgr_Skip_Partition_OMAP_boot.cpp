// BBMgr_SkipMPF_OMAP: SMP partitions with copies of the image's first block in the boot
// partition.
#include "bbm/partition/BBMgr_Skip_Partition_OMAP_boot.h"

#include "frame/AlgorithmTypes.h"

// Serves the pages of the first partition's logical blocks from a single host copy of one block
// and leaves every other page to the base source.
BBM_REGISTER_SCHEME("Skip with Partition style", 120, "..\\BBMgr_Skip_Partition_OMAP_boot",
                    BBMgr_SkipMPF_OMAP::Construct)

const QmpVariant BBMgr_SkipMPF_OMAP::VARIANT = SmpQmpVariant(FILE_NAME, QmpVariant::SPECIAL_MARK_NO, "BBMgr_SkipMPF_OMAP: dtor\n");

const SmpVariant BBMgr_SkipMPF_OMAP::SMP{.mark_map = false, .boot = true};

void BBMgr_SkipMPF_OMAP::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  // The End is inclusive: with partition 1 ending at block 3, block 3 still takes the copy and
  // block 4 does not.
  if (m_boot_blk_p == nullptr || m_part_num == 0 || block > m_part_end[0]) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  // The copy holds one block's pages.
  if (page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  // The block number plays no part in the address, so each boot block gets the same page.
  unsigned char* p = m_boot_blk_p + std::size_t{page} * m_page_sz_bytes;
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
}
