// BBMgr_MTK_MTD_MP: "MTK_MTD_MP", MediaTek targets whose image packs the data of up to 32
// partitions one after another, with no padding, while on the device each partition starts at
// its own physical address ("Partition n Physical Start", n = 0 to 31, in bytes). An image
// block goes to its partition's start plus its offset in the partition's data, moved past the
// socket's bad blocks counted from block 0 (a bad block shifts the later partitions as well).
// Translation is computed at each call; there is no map.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_MTD_MP";
  static constexpr std::uint32_t PARTITIONS = 32;
  static constexpr std::uint32_t PART_UNUSED = 0xFFFFFFFF;

  explicit BBMgr_MTK_MTD_MP(BBM_CTOR_PARAMS);
  ~BBMgr_MTK_MTD_MP() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK_MTD_MP, p); }

  // The partitions from the job, refusing overlapping device ranges and ranges past the
  // device; image blocks outside every partition's data out of the program selection.
  void Initialize() override;
  // Error 40 for a block outside every used partition's data.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // The base checks, then each socket's last block of every partition on the device.
  bool BadBlocksReadNotify() override;

  std::uint32_t m_phy_start_blk[PARTITIONS];   // first device block; PART_UNUSED: partition unused
  std::uint32_t m_data_start_blk[PARTITIONS];  // first image block of the partition's data
  std::uint32_t m_data_blks[PARTITIONS];       // image blocks of the partition's data

 private:
  static constexpr std::uint32_t NO_PARTITION = 0xFFFFFFFF;
  // The used partition whose data holds image block `logical`, or NO_PARTITION.
  std::uint32_t PartitionOf(std::uint32_t logical) const;
  void OverlapCheck() const;
};
