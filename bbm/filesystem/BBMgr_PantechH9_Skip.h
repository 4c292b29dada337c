// BBMgr_PantechH9_Skip: "Pantech Bad Block Management" (uid 118). Three fixed areas (boot and
// DMSS 0..383, data 1 384..1,023, data 2 1,024..2,046), each filled from its start with the
// image's blocks while bad blocks are skipped; unused area tails are out of the selection and
// translate to no block. Block 0's first eight pages carry the system block: a 16 KB parameter
// image naming the file system, its three drives and each drive's skipped bad blocks, in
// 528-byte units of four reversed-byte groups and a 10-bit-symbol Reed-Solomon code.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_PantechH9_Skip : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_PantechH9_Skip";
  static constexpr int kDrives = 3;

  // The system image and its pages.
  static constexpr std::uint32_t kImageBytes = 16384;
  static constexpr std::uint32_t kSysPages = 8;
  static constexpr std::uint32_t kSysPageBytes = 2112;
  static constexpr std::uint32_t kSysPagesBytes = kSysPages * kSysPageBytes;  // 16,896
  static constexpr std::uint32_t kUnitsPerPage = 4;
  static constexpr std::uint32_t kUnitBytes = 528;
  static constexpr std::uint32_t kDriveRecord0 = 2560;
  static constexpr std::uint32_t kDriveRecordBytes = 2048;
  static constexpr std::uint32_t kDriveEntries = 507;  // bytes 12 to 2,039 of a record
  static constexpr std::uint32_t kVersionCopy = 15872;

  static constexpr const char* m_nand_nfs_id = "OKNFS1S0";
  static constexpr const char* m_OKNFS_SYS_VER = "OKNFS_SYS_FAT_100S";
  // The optional keys of the area sizes, and each size's largest value.
  static constexpr const char* kBootDMSSSizeKey = "Pantech_Skip: Boot and DMSS Size (in blocks)";
  static constexpr const char* kData1SizeKey = "Pantech_Skip: Data 1 Size (in blocks)";
  static constexpr const char* kData2SizeKey = "Pantech_Skip: Data 2 Size (in blocks)";

  explicit BBMgr_PantechH9_Skip(BBM_CTOR_PARAMS);
  ~BBMgr_PantechH9_Skip() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_PantechH9_Skip, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // Per socket: the system image, the block map and the system pages.
  void BMPBufferGenerate();
  void MapBlocks(int socket);
  // Lists `block` under `drive` in the current system image.
  void add_bad_block(int drive, std::uint32_t block);
  // The drive of a block: 0 below 384, 1 up to 1,023, 2 from 1,024.
  int getLogicalPartion(std::uint32_t block) const;
  void init_system_block(int socket);
  void fill_h9_system_parameters(int socket);
  void gen_nand_system_block_image(int socket);

  // ---- members, in the layout's order ----
  std::uint32_t m_area_limit[kDrives];          // 384, 1,024, 2,047
  std::uint32_t m_sBootDMSSSize;                // image blocks of area 0
  std::uint32_t m_sData1Size;                   // image blocks of area 1
  std::uint32_t m_sData2Size;                   // image blocks of area 2
  std::uint32_t* m_blk_map_p[MAX_SOCKET_NUM];   // per socket physical block by logical block
  unsigned char* m_sys_image_p[MAX_SOCKET_NUM];  // per socket the 16 KB system image
  unsigned char* m_sys_pages_p[MAX_SOCKET_NUM];  // per socket the eight system pages
  unsigned char* m_cur_image_p;                 // the image add_bad_block writes to
  std::uint32_t m_drive_count[kDrives];         // entries listed so far in the current image

 private:
  // The start (logical and physical) of an area.
  std::uint32_t AreaStart(int area) const { return area == 0 ? 0 : m_area_limit[area - 1]; }
  std::uint32_t AreaSize(int area) const {
    return area == 0 ? m_sBootDMSSSize : area == 1 ? m_sData1Size : m_sData2Size;
  }
  void HexDump(int socket, const unsigned char* page) const;
  void FreeBuffers();
};
