// MtkTransScheme: the part the MTK file translation layouts share (BBMgr_MTK and
// BBMgr_MTK_FDM45): up to 16 partitions from the job's keys, code partitions at the bottom of
// the device, the FS partition cut into regions of 256 blocks, per-socket block maps, the FS
// block table of the image, the pattern pages and the spare layouts. A scheme supplies its keys,
// its code-area map and its code pages.
//
// Logical block numbering (the image's block order), with L logical FS blocks and R regions:
//   0 .. m_FS_Start - 1                 code area (partitions before the FS partition, gaps)
//   m_FS_Start .. m_FS_Start + L - 1    the logical FS blocks
//   m_FS_Start + L + r                  the pattern block of region r
//   m_FS_Start + L + R                  the FS block table: L 32-bit LE values; not programmed
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/filesystem/MtkFsRegions.h"
#include "bbm/filesystem/MtkSpareLayout.h"

class MtkTransScheme : public BBMgr_Qualcomm {
 public:
  static constexpr std::uint32_t MAX_PARTITIONS = 16;
  static constexpr std::uint32_t PARTITION_UNUSED = 0xFFFFFFFF;
  static constexpr std::uint32_t UNMAPPED = 0xFFFFFFFF;

  MtkTransScheme(BBM_CTOR_PARAMS, const char* file_name, bool debug_lines);
  // Frees the block maps (host memory), the page images, the region counts and the FS table.
  ~MtkTransScheme() override;

  using BBMgr_Qualcomm::BlockNumTranslate;
  // Per socket the block map's entry; an unmapped entry gives the device's last block.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // m_dev_blocks - m_blk_bad_max
  // The base check, the FS-area check per socket, then MapBlocks with its per-socket checks.
  bool BadBlocksReadNotify() override;

  bool IsPartitionUsed(std::uint32_t n) const { return m_dwPartitionStartBlock[n] != PARTITION_UNUSED; }
  static std::uint32_t SwapEndian(std::uint32_t v);
  static std::uint16_t SwapEndian(std::uint16_t v);

  // ECC routines and spare layouts of the family.
  static void GetECCVal(const unsigned char* sector, unsigned char* ecc);
  static void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);
  static void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);
  void SetSpareAreaValues(const unsigned char* main, unsigned char* spare, bool pattern, int value);
  void SetSpareAreaValues_Ver2(const unsigned char* main, unsigned char* spare, bool pattern, int value);

  // ---- members ----
  std::uint32_t m_dwPartitionStartBlock[MAX_PARTITIONS];
  std::uint32_t m_dwPartitionSize[MAX_PARTITIONS];
  std::uint32_t m_dwPartitionCodeFlag[MAX_PARTITIONS];
  std::uint32_t* m_dwBlockMap[MAX_SOCKET_NUM];     // host memory, m_dev_blocks entries
  unsigned char* m_page_buf[MAX_SOCKET_NUM];       // one page image (main plus spare bytes)
  std::uint32_t m_Codepart_num;
  std::uint32_t m_FS_Start;
  std::uint32_t m_region_num;
  std::uint32_t m_logical_blk_num;
  std::uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM];
  std::uint8_t m_has_fs;
  std::uint32_t* m_fs_table;                       // the FS block table, read at set-up

 protected:
  // The spare layout of the built pages: the class record and the generation.
  void SpareLayoutSet(const mtk::SpareClass& c, bool version2) {
    m_spare_class = c;
    m_spare_ver2 = version2;
  }
  // The spare of a built page in the page image of socket s, by the scheme's generation.
  void BuiltPageSpare(int s, bool pattern, std::uint32_t value);

  // Initialize's shared part, after the scheme has read its keys (Start, Size and CodeFlag of
  // the 16 partitions) and `fs_logical` (L of each partition, read when it is the FS partition):
  // the start check, the FS partition and its values, the bounds, the buffers, the FS block
  // table and the block selection.
  void LayoutSetUp(const std::uint32_t fs_logical[MAX_PARTITIONS]);

  // Maps socket s's code area; answers false after a failed socket that ends the operation.
  virtual bool CodeAreaMap(int s) = 0;
  // The code area linear from block 0: logical block i takes the i-th good block, for
  // i < limit; results past the device stay unmapped.
  void CodeAreaLinear(int s, std::uint32_t first, std::uint32_t limit);
  // The FS area of socket s (regions, pattern blocks, data blocks); false when the socket was
  // failed and the host answered 0.
  bool FsAreaMap(int s);
  // Writes the event-log line and fails socket s; false when the host answered 0.
  bool SocketFail(int s, const char* line);

  // PageDataGet's shared part: the pattern page of a pattern block (page 0), into data[] per
  // socket. False when the block and page are none.
  bool PatternPageGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                      bool debug_line);
  // Copies the image page (the base page source's pointer) into every socket's page image.
  void PageImagesFill(const unsigned char* image_page);
  // The physical block of logical block `logical` on socket s (UNMAPPED outside the map).
  std::uint32_t MapEntry(int s, std::uint64_t logical) const;
  // End of the last used code partition (start + size), 0 without one.
  std::uint32_t CodeAreaEnd() const;

  const char* m_file_name;
  bool m_debug_lines;
  mtk::SpareClass m_spare_class;
  bool m_spare_ver2;
  std::uint32_t m_fs_partition;  // index of the FS partition; MAX_PARTITIONS without one

 private:
  bool MapBlocks();
  mtk::BadList BadListOf(int s) const;
  void FsTableRead();
};
