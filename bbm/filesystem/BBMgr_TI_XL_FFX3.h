// BBMgr_TI_XL_FFX3: "TI X-Loader and FFX3.0". Two boot images of a TI OMAP target (the
// X-Loader and the image it loads), each in a partition of its own written from its start block
// with bad blocks skipped, the rest of the partition left out of the program selection as
// padding; then a FlashFX 3.0 file-system partition up to the device's end whose top R blocks
// (R = the device's most bad blocks) are the reserved area. Its block-map page describes the
// file-system partition: P = D - FS start blocks, Q = 3P / 128, the first reserved block P - Q,
// the block size in main words (low 16 bits), the reserve Q, and a replaced block B entered as
// B - FS start with an odd-parity bit 31. The map comes from the top-run walk; no ECC.
//
// Host blocks below the FS start go through the per-socket skip map; from there on the layout of
// FlashFX 3.0 applies (user blocks up to U - 1, the map copies at U and U + 1).
#pragma once

#include "bbm/filesystem/BBMgr_Datalight_v3.h"

class BBMgr_TI_XL_FFX3 : public FlashFxV3Layout {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_TI_XL_FFX3";
  static constexpr const char* kImage1StartKey = "TI Parition: 1st Image Start Block";
  static constexpr const char* kImage2StartKey = "TI Partition: 2nd Image Start Block";
  static constexpr const char* kFsStartKey = "TI Partition: FS Image Start Block";
  static constexpr const char* kImage1SizeKey = "TI Partition: 1st Image Code Size (blocks)";
  static constexpr const char* kImage2SizeKey = "TI Partition: 2nd Image Code Size (blocks)";

  explicit BBMgr_TI_XL_FFX3(BBM_CTOR_PARAMS);
  ~BBMgr_TI_XL_FFX3() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_TI_XL_FFX3, p); }

  void Initialize() override;
  // Below the FS start the skip map of each socket, else as the FlashFX 3.0 layout.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // Padding checks, then MapBlocks and the map pages.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;  // no special-mark table
  unsigned short* GetSpecialBBmark() override;
  bool BMPBufferGenerate() override;
  // Fills the skip maps from the bad-block lists. Returns the mask of sockets whose image ran
  // past its partition (only possible where the padding checks were answered to go on).
  unsigned MapBlocks();

  std::uint32_t* m_skip_map[MAX_SOCKET_NUM];  // per socket D entries: logical -> physical (host memory)
  std::uint32_t m_image1_pad;
  std::uint32_t m_image2_pad;
  std::uint32_t m_image1_start;
  std::uint32_t m_image2_start;
  std::uint32_t m_fs_start;
  std::uint32_t m_image1_size;
  std::uint32_t m_image2_size;
};
