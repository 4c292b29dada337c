// BBMgr_MTK_WCT: "MTK WCT/SE2/CS5 Style" (uid 178), the MTK layout for targets whose boot code
// finds the code partitions through the FOTA pages (MtkFotaPages.h) and whose file-system (FS)
// area is managed by one of MTK's translation layers: FMD4 ("FMD Version" other than 0x500),
// FS regions of 256 blocks from their own physical start block, one pattern block each
// (MtkFsRegions.h); or FMD5 ("FMD Version" 0x500), where the image tool placed every block:
// a code table names the code blocks' physical blocks, and every FS region carries a record with
// an entry table of grouped blocks and reserve pools (MtkFmd5Regions.h).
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
// Under FMD5 partition 0 is linear from physical block 0 and the later code partitions take the
// code table's entries after the one of partition 0's last block, skipping bad blocks; the
// FOTA pages then record code-table indexes instead of physical blocks.
// Page 0 of start[0] is the boot page in every format.
//
// Logical block numbering (formats 2 and 3): the code partitions from start[0] (blocks below it
// are not programmed), the FS area from FS_L = "FielSystem Start Block". FMD4: the L logical FS
// blocks, then one pattern block per region; L is the 32-bit value at image byte "Map Table
// Offset", the FS block table's L values follow it, and the image page that ends where the table
// begins is the pattern pages' content. FMD5: one disk of L blocks from FS_L holding the regions
// (format 1: every FS partition is a disk). Each region's mapping block carries its mapping
// table, the replacements of its bad data blocks.
//
// BBMgr_MTK_WCT_V306 ("MTK WCT/SE2/CS5 Style V306", uid 185) is this scheme's variant record:
// no debug lines, a B-Image as the last code partition with a U-Image before it, the V306 list
// and space rows, the ex-header slots written over the ex-header pages' own bytes, and the remap
// records cleared by NewDevicesNotify instead of by each remap.
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/filesystem/MtkFmd5Regions.h"
#include "bbm/filesystem/MtkFotaPages.h"
#include "bbm/filesystem/MtkFsRegions.h"
#include "bbm/filesystem/MtkSpareLayout.h"

class BBMgr_MTK_WCT : public BBMgr_Qualcomm {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_WCT";
  static constexpr std::uint32_t MAX_PARTITIONS = 16;
  static constexpr std::uint32_t UNUSED = 0xFFFFFFFF;
  static constexpr std::uint32_t FMD5_VERSION = 0x500;

  // What the variants of the scheme differ in.
  struct Variant {
    const char* file;  // the file name of the raises
    bool v306;         // the differences of BBMgr_MTK_WCT_V306 (see above)
  };
  static const Variant kWct;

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
  // Writes socket s's slot values into the 128-byte record and nothing else (V306).
  void MakeExHeaderPage(unsigned char* record, int socket);
  // The 128-byte template of the ex-header record.
  void GetExtBlkData(unsigned char* buffer);
  static std::uint32_t SwapEndian(std::uint32_t v);
  static std::uint16_t SwapEndian(std::uint16_t v);
  static void SwapBuff(unsigned char* buffer, std::uint32_t length);

  // ---- FMD5 ----
  // Reads the region records of every disk, deselects their leading blocks, selects their
  // mapping blocks and fills m_logical_remap_blk (from Initialize).
  void MakeFSData();
  // The FMD5 remap of every socket: code area by the code table, data blocks with their group
  // pools and remap records, the mapping blocks. 0 when the job goes on.
  int FMD5MapBlocks();
  // Entry i of the code table (read at set-up; 0xFFFFFFFF past its end).
  std::uint32_t GetBlkDataInFile(std::uint32_t i) const;
  // Writes socket s's values of region `region`'s mapping table into page `page_num` of the
  // mapping block (main area at `page`); false when the page lies beyond the table.
  bool MakeMappingTablePage(unsigned char* page, int socket, int page_num, unsigned char region);

  struct LogicalRemapBlk {
    std::uint32_t log_blk_num;         // the region's mapping block
    std::uint32_t mapping_table_size;  // its mapping table's bytes
  };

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
  mtk::Fmd5RemapRecord* m_fs_remap_rec[MAX_SOCKET_NUM];  // FMD5: m_blk_bad_max records (host memory)
  LogicalRemapBlk* m_logical_remap_blk;                 // FMD5: R records (host memory)
  std::int32_t m_uImageIdx;  // V306: the U-Image partition before a B-Image; -1 none

 protected:
  BBMgr_MTK_WCT(const Variant& variant, BBM_CTOR_PARAMS);
  const Variant& m_variant;
  // A debug line (none in the V306 variant).
  void Debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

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
  bool MappingPageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]);
  // The ex-header record of socket s from the template (format 4).
  void ExHeaderBuild(const unsigned char* tmpl, int s, unsigned char* record) const;
  // V306: the ex-header slots of socket s written over the page's own bytes.
  void ExHeaderOverPage(unsigned char* main, std::uint32_t page, int s);
  // The list and space pages' U-Image and B-Image partitions (V306).
  mtk::UAndB UAndBOf() const;
  // FMD5 parts.
  void Fmd5Check();
  void CodeTableRead();
  mtk::Fmd5Geometry Fmd5Geo() const;
  std::vector<mtk::Fmd5Disk> Fmd5Disks() const;
  // The code area of socket s from the code table: 0 mapped, 1 the socket failed, 2 failed
  // and the host ends the job.
  int Fmd5CodeAreaMap(int s);
  // The FS regions of socket s: false when the socket failed and the host ends the job.
  bool Fmd5RegionsMap(int s);
  void DiskDebug(const std::vector<mtk::Fmd5Disk>& disks, std::uint32_t disk, std::uint32_t& shown) const;
  // Fails socket s (when it is active) with `line`: 2 when the host ends the job, else 1.
  int SocketFailed(int s, const char* line);

  std::uint32_t m_max_partitions;  // "Max Partitions"
  std::vector<mtk::Fmd5Region> m_regions;   // FMD5: the regions of every disk, in order
  std::vector<std::uint32_t> m_code_table;  // FMD5: the code table's entries the image holds
  mtk::SpareClass m_spare_class;
};
