// BBMgr_Mixed_MM2012: "BBM Mixed MM2012" (uid 287). From the bottom of the device: boot block
// 0, three copies of a boot loader in blocks 1 to 3 (each opened by a generated boot-header
// page, its image one page later), a RAW persistence partition of three blocks, RSC partitions
// and ARM DSP instances, all placed by typed partition records of the job. The top R blocks
// ("MON: Number of Reserved blocks") stay out of the selection.
//
// Per socket a block map: a bad boot-loader block gets no block (and no data); the RAW
// partition moves up past bad blocks; each RSC partition skips bad blocks within a 25-block
// window from its start, each DSP instance within an 80-block window; every other block 1:1.
// A partition-table page per socket goes into the last page of block 0 and page 0 of the RAW
// partition (all numbers little-endian 32-bit, the page otherwise 0xFF):
//   200 i        DSP instance i (i < 2), first partition: physical start, pages, size, checksum
//   200 i + 100  its second partition: physical start, 0, pages, size, 1, 1
//   400          RAW start, RAW end, DSP end (last instance's start + 80), last device block
//   416          number of RSC partitions (one byte), 417..419 zero
//   420 + 32 j   RSC partition j: attribute bits 0-23, companion start, page and size,
//                physical start, start page, pages, size
//   2044         34 12 55 AA, with at least one DSP instance
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Mixed_MM2012 : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Mixed_MM2012";
  static constexpr std::uint32_t RECORDS = 256;
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  static constexpr std::uint32_t EMPTY_RECORD = 0xFFFFFFFF;
  static constexpr std::uint32_t MAX_BOOT_LOADERS = 3;
  static constexpr std::uint32_t MAX_RSC = 0x30;  // types 0x40 to 0x6F
  // The table page holds two DSP instances before the RAW words at byte 400.
  static constexpr std::uint32_t MAX_DSP = 2;
  static constexpr std::uint32_t RAW_BLOCKS = 3;
  static constexpr std::uint32_t RSC_WINDOW = 25;
  static constexpr std::uint32_t DSP_WINDOW = 80;
  static constexpr std::uint32_t HEADER_WORDS = 128;
  static constexpr std::uint32_t TABLE_PAGE_MIN = 2048;  // the DSP marker ends at byte 2047

  // The kinds of the records' types (the attribute's top byte).
  enum KIND_E {
    KIND_NONE = 0,
    KIND_BOOT = 1,       // 0x20..0x2F
    KIND_RAW = 2,        // 0x30
    KIND_RSC = 3,        // 0x40..0x6F
    KIND_COMPANION = 4,  // 0x70..0x9F: of the RSC partition with the same index
    KIND_DSP1 = 5,       // 0xA0..0xAF: first partition of DSP instance i
    KIND_DSP2 = 6,       // 0xB0..0xBF: second partition of DSP instance i
    KINDS = 7,
  };
  // The kind of `type` and its index within the kind.
  static KIND_E KindOf(std::uint32_t type, std::uint32_t* index);

  // One partition record as the job gives it.
  struct Record {
    std::uint32_t start_blk;
    std::uint32_t start_page;
    std::uint32_t size_byte;
    std::uint32_t pages;      // size rounded up to whole pages
    std::uint32_t end_blk;    // first block after the partition
    std::uint32_t attribute;  // low 24 bits (RSC partitions)
  };

  explicit BBMgr_Mixed_MM2012(BBM_CTOR_PARAMS);
  ~BBMgr_Mixed_MM2012() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Mixed_MM2012, p); }

  // The records, the checks of the layout, R, the header settings, the reserve out of the
  // selection and the buffers.
  void Initialize() override;
  // Per socket the block map's entry (0xFFFFFFFF: a boot-loader block bad there).
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image up to the reserve.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks, the per-socket bad-block checks, the block maps, the boot headers and the
  // partition-table pages.
  bool BadBlocksReadNotify() override;
  // The blank check asks PageDataGet which sockets carry data in a block.
  bool BBMDisturbBlankCheck() override { return true; }

  // The 128 words of boot loader k's header in header version `version` (0 to 2); false for
  // another version.
  bool BootHeaderWords(std::uint32_t version, std::uint32_t k, std::uint32_t words[HEADER_WORDS]) const;

  // ---- records ----
  Record m_boot[MAX_BOOT_LOADERS];
  Record m_rsc[MAX_RSC];
  Record m_companion[MAX_RSC];
  Record m_dsp1[MAX_DSP];
  Record m_dsp2[MAX_DSP];
  std::uint32_t m_num_boot;
  std::uint32_t m_num_rsc;
  std::uint32_t m_num_companion;
  std::uint32_t m_num_dsp1;
  std::uint32_t m_num_dsp2;
  std::uint32_t m_raw_start_cfg;  // the RAW record's StartBlk
  std::uint32_t m_dwRSCStartBlk[MAX_RSC];
  std::uint32_t m_dwRSCEndBlk[MAX_RSC];
  std::uint32_t m_dsp_checksum[MAX_DSP];
  std::uint32_t m_boot_header_version;
  std::uint32_t m_start_boot_addr;
  std::uint32_t m_rsv_blk_cnt;  // R

  // ---- per socket ----
  std::uint32_t* m_dwBlockMap[MAX_SOCKET_NUM];     // m_dev_blocks entries (host)
  std::uint32_t m_startRaw[MAX_SOCKET_NUM];
  std::uint32_t m_endRaw[MAX_SOCKET_NUM];
  std::uint32_t m_dsp_end[MAX_SOCKET_NUM];
  std::uint32_t m_last_blk[MAX_SOCKET_NUM];
  unsigned char* m_table_page_p[MAX_SOCKET_NUM];   // the partition-table page (host)
  bool m_table_valid[MAX_SOCKET_NUM];              // built by the last power-up

  // ---- shared ----
  unsigned char* m_boot_page_p[MAX_BOOT_LOADERS];  // the boot-header pages (host)

 private:
  // Step 1: every attribute, the kinds counted and the numbering checked.
  void RecordsCount();
  // Step 2: the keys of each record by kind, up to the first empty record.
  void RecordsRead();
  // One record's keys into `r`, and the checks of its start and end.
  bool RecordRead(std::uint32_t n, KIND_E kind, std::uint32_t attribute, Record& r);
  // A host buffer of `bytes` into `buf` (once), filled with `fill` (none when negative).
  template <typename T>
  bool BufferGet(T*& buf, std::uint32_t bytes, int fill);
  // Socket s's block map; raises 553 when a partition's bad blocks overflow its room.
  void BlockMapBuild(int s);
  // A window of `blocks` blocks from `start` through the skip from `start`.
  void WindowMap(int s, std::uint32_t start, std::uint32_t blocks);
  // Socket s's map of `block`; a block past the device (a partition the job places there, or
  // the end of one that ends at the device's end) stands for itself.
  std::uint32_t MapOrSelf(int s, std::uint32_t block) const;
  void BootPagesBuild();
  void TablePageBuild(int s);
  // The event-log line and the socket's failure; true when the host answered 0.
  bool SocketFail(int s, const char* line);
  std::uint32_t ListedCount(int s) const;
  // Where the RAW partition may reach: the first RSC start, else the first DSP start, else the
  // reserve.
  std::uint32_t RawLimit() const;
};
