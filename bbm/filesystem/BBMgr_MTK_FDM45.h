// BBMgr_MTK_FDM45: "MTK NAND FDM 4.5" (uid 157), the MTK file translation layout for targets
// whose flash driver is MTK's FDM 4.5 (MtkTransScheme), with:
//   - code partitions from partition 2 on in fixed physical windows ("Max blocks"): a partition
//     starts at its predecessor's window base + window size whatever the bad blocks ("Feature
//     set" bit 0 clear), or the code area linear from block 0 (bit 0 set);
//   - the FOTA pages (MtkFotaPages.h): block 0 page 0 the boot page; with bit 0 set the list
//     page alone in the last page of partition 1's first block; with bit 0 clear that block
//     is the super block (page 0 header, page 1 space, page 2 list); table pages in the first
//     blocks of partitions with MRFlag 1;
//   - "Version" 2: ECC generation 2 on the built pages.
// Partition k is read from the keys numbered k + 1.
#pragma once

#include <cstdint>

#include "bbm/filesystem/MtkFotaPages.h"
#include "bbm/filesystem/MtkTransScheme.h"

class BBMgr_MTK_FDM45 : public MtkTransScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_FDM45";

  explicit BBMgr_MTK_FDM45(BBM_CTOR_PARAMS);
  ~BBMgr_MTK_FDM45() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK_FDM45, p); }

  // Reads the 80 partition keys, "Version" and "Feature set" (all required), then sets up the
  // layout.
  void Initialize() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  std::uint32_t m_dwPartitionMRFlag[MAX_PARTITIONS];
  std::uint32_t m_dwPartitionMaxblocks[MAX_PARTITIONS];
  std::uint32_t m_Version;
  std::uint32_t m_Feature;

 protected:
  bool CodeAreaMap(int s) override;

 private:
  mtk::PartitionView ViewOf(int s) const;
  bool CodePageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]);
};
