// BBMgr_MTK_WCT: "MTK WCT/SE2/CS5 Style" (uid 178), the MTK layout for targets whose boot code
// finds the code partitions through the FOTA pages (MtkFotaPages.h) and whose file-system (FS)
// area is managed by MTK's FMD4 translation layer: FS regions of 256 blocks from their own
// physical start block, one pattern block each (MtkFsRegions.h).
//
// Partition k (0..15) is read from the keys numbered k ("MTK Partition 0 Start" for k = 0).
// The code area follows one of three formats, f = "Feature set" & 3:
//   3  linear from physical block start[0]'s first good block; the list page alone in the last
//      page of partition 1's first block; table pages of partitions 2 on
//   2  linear up to the first partition from 2 on with a window, then windows; partition 1's
//      first block is the super block (header, space, list pages); table pages of 3 on
//   1  linear, 5 good blocks kept free before partition 3, windows from partition 4; the
//      ex-header record in two blocks, its check word in the boot page; partition 2's first
//      block the super block; table pages of 4 on; the FS partitions from the first partition
//      with attribute bit 2 on (served by FMD5 only)
// Page 0 of start[0] is the boot page in every format.
//
// Logical block numbering (formats 2 and 3, FMD4): the code partitions from start[0] (blocks
// below it are not programmed), the L logical FS blocks from FS_L = "FielSystem Start Block",
// then one pattern block per region. L is the 32-bit value at image byte "Map Table Offset";
// the FS block table's L values follow it. The image page that ends where the table begins is
// the pattern pages' content.
//
// FMD5 ("FMD Version" 0x500) with an FS area is refused at Initialize.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/filesystem/MtkFotaPages.h"
#include "bbm/filesystem/MtkFsRegions.h"
#include "bbm/filesystem/MtkSpareLayout.h"

class BBMgr_MTK_WCT : public BBMgr_Qualcomm {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_WCT";
  static constexpr std::uint32_t MAX_PARTITIONS = 16;
  static constexpr std::uint32_t UNUSED = 0xFFFFFFFF;
  static constexpr std::uint32_t FMD5_VERSION = 0x500;

  explicit BBMgr_MTK_WCT(BBM_CTOR_PARAMS);
  // Frees every buffer the scheme created.
  ~BBMgr_MTK_WCT() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK_WCT, p); }

  // Reads the configuration, checks the plan, creates the buffers, reads the FS block table
  // and the pattern page, and sets the block selection.
  void Initialize() override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  // Per socket the block map's entry; an unmapped entry gives the device's last block.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // m_dev_blocks - m_blk_bad_max
  // The base check, the FS-area check, the remap and (format 1) the ex-header records.
  bool BadBlocksReadNotify() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  // The FMD4 remap of every socket: 0 when the job goes on.
  int FMD4MapBlocks();
  // Value l of the FS block table whose header is at image byte `offset` (read at set-up).
  std::uint32_t GetPhyBlkForFS(std::uint32_t offset, std::uint32_t l) const;
  // Builds every socket's ex-header record from the image's template.
  void MakeExHeaderPage();
  // The 128-byte template of the ex-header record.
  void GetExtBlkData(unsigned char* buffer);
  static std::uint32_t SwapEndian(std::uint32_t v);
  static std::uint16_t SwapEndian(std::uint16_t v);
  static void SwapBuff(unsigned char* buffer, std::uint32_t length);

  // ---- members ----
  std::uint32_t m_dwPartitionStartBlock[MAX_PARTITIONS];
  std::uint32_t m_dwPartitionSize[MAX_PARTITIONS];
  std::uint32_t m_dwPartitionAttribute[MAX_PARTITIONS];
  std::uint32_t m_dwPartitionMaxblocks[MAX_PARTITIONS];
  std::uint32_t m_ECCVersion;
  std::uint32_t m_FMDVersion;
  std::uint32_t m_Feature;
  std::uint32_t m_num_code_partitions;
  std::uint32_t m_num_fs_partitions;
  std::uint32_t m_map_table_offset;
  std::uint32_t* m_dwBlockMap[MAX_SOCKET_NUM];  // host memory, m_dev_blocks entries
  std::uint32_t* m_dwTableIndex[MAX_SOCKET_NUM];  // FMD5 only
  unsigned char* m_page_buf[MAX_SOCKET_NUM];      // one page image (main plus spare bytes)
  unsigned char* m_pattern_data;                  // the image page before the FS block table
  unsigned char* m_ex_header_rec[MAX_SOCKET_NUM];  // format 1: 128 bytes
  std::uint32_t m_FS_Start_L;
  std::uint32_t m_FS_Start_P;
  std::uint32_t m_FS_phys_blocks;
  std::uint32_t m_region_num;
  std::uint32_t m_logical_blk_num;
  std::uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM];
  std::uint8_t m_has_fs;
  std::uint16_t m_ex_header0;
  std::uint16_t m_ex_header1;
  std::uint32_t m_ex_addr;
  std::uint32_t* m_fs_table;  // the FS block table's L values, read at set-up

 private:
  std::uint32_t Format() const { return m_Feature & 3; }
  bool Fmd5() const { return m_FMDVersion == FMD5_VERSION; }
  // Partition k exists among the partitions read.
  bool Exists(std::uint32_t k) const { return k < m_max_partitions; }
  std::uint64_t Last(std::uint32_t k) const { return std::uint64_t{m_dwPartitionStartBlock[k]} + m_dwPartitionSize[k] - 1; }
  mtk::BadList BadListOf(int s) const;
  mtk::PartitionView ViewOf(int s) const;
  // Writes the event-log line and fails socket s; false when the host answered 0.
  bool SocketFail(int s, const char* line);
  // Reads `length` image bytes at `offset` or raises 553 naming `what` and the offset.
  void ImageRead(std::uint64_t offset, unsigned char* to, std::uint32_t length, const char* what);
  // Initialize's parts.
  void PartitionsRead();
  void PlanCheck();
  void BuffersCreate();
  void FsTableRead();
  void SelectionSet();
  // Logical blocks first .. limit - 1 of socket s take the (b - base + shift)-th good block.
  void CodeLinear(int s, std::uint32_t first, std::uint32_t limit, std::uint32_t base, std::uint32_t shift);
  // The code area of socket s by format: 0 mapped, 1 the socket failed, 2 failed and the host
  // ends the job. `ref` receives the reference block (0xFFFFFFFF: none), `top` the highest
  // physical block of a code partition.
  int CodeAreaMap(int s, std::uint64_t& ref, std::uint64_t& top);
  // PageDataGet's parts: copy a source page into every socket's page image (pair swap on a
  // 16-bit bus), and finish socket s's page (spare unless `keep_spare`, swap back).
  void PagesBegin(const unsigned char* source);
  void PageEnd(int s, bool pattern, std::uint32_t value, bool keep_spare, unsigned char* data[4]);
  bool CodePageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]);
  bool PatternPageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]);

  std::uint32_t m_max_partitions;  // "Max Partitions"
  mtk::SpareClass m_spare_class;
};
