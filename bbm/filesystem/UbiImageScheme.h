// UbiImageScheme: the UBI partition image that the UBIFS schemes share.
//
// Image block 0 is a header (not programmed) describing up to 15 partitions; every 4-byte value
// is little-endian in the image:
//   4    4    partition count
//   512  240  15 entries of 16 bytes: LStart, LSize, PStart, PSize (pair-swapped on a 16-bit bus)
//   752  15   flags: 1 = UBI partition, anything else a plain partition
// Partition i's data are image blocks LStart + 1 .. LStart + LSize, one after the other in table
// order; per socket they go to the good blocks of the physical range [PStart, PStart + PSize).
// A UBI partition's remaining PSize - LSize physical blocks are padding: logical blocks after
// all partitions' data, in table order, whose page 0 gets the partition's template page (an
// erase-counter header) and whose other pages stay erased, so that the target's UBI layer finds
// every block of the partition holding data or a header. The list of partitions ends at the
// first entry with LSize 0.
//
// A scheme of the family is a UbiImageVariant: where its template pages come from, how padding
// past the image is treated, whether blank data blocks get the template only (the blank-block
// rule), and which header blocks leave the program selection. For the erase-counter schemes
// the engine makes the templates (the UBI EC header in either byte order, crc32) and the scheme
// gives the spare ECC through CalculateSpareData; the boot page of one of them comes through
// the MapSocketBegin, MapSocketEnd and OwnPageGet hooks.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Qualcomm.h"

struct UbiImageVariant {
  enum TEMPLATE_E {
    TEMPLATE_IMAGE_PAGE_STEP = 0,  // template i at image offset (i + 1) x page bytes
    TEMPLATE_IMAGE_2112_STEP = 1,  // template i at image offset (i + 1) x 2,112
    TEMPLATE_EC_LITTLE = 2,        // made: the erase-counter header with every 4-byte group reversed
    TEMPLATE_EC_BIG = 3,           // made: the erase-counter header in its big-endian form
  };
  enum PAD_RULE_E {
    PAD_IN_BLOCK0 = 0,  // padding past the image is cut; image block 0 takes the last one
    PAD_BELOW_LAST = 1, // padding must end before the image's last block (assertion)
  };
  const char* file;        // file name text of the scheme's raises
  const char* class_name;  // for the ctor and dtor debug lines
  TEMPLATE_E templates;
  PAD_RULE_E pad_rule;
  bool blank_block_rule;              // blank data and padding blocks: template at page 0 only
  std::uint32_t hdr_deselect_blocks;  // image blocks from 0 taken out of the selection
  bool reselect_zero_block;           // block 0 selected again after the partitions
  bool deselect_tail;                 // blocks after the padding taken out of the selection
  // Set when the scheme's fixed image steps need 64 pages of 2,048 + 64 bytes.
  bool fixed_2112_geometry;
};

class UbiImageScheme : public BBMgr_Qualcomm {
 public:
  static constexpr std::uint32_t MAX_PARTITIONS = 15;
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  // Header layout in image block 0.
  static constexpr std::uint32_t HDR_COUNT_OFFSET = 4;
  static constexpr std::uint32_t HDR_TABLE_OFFSET = 512;
  static constexpr std::uint32_t HDR_TABLE_BYTES = 16 * MAX_PARTITIONS;
  static constexpr std::uint32_t HDR_FLAGS_OFFSET = 752;
  static constexpr std::uint32_t FIXED_PAGE_BYTES = 2112;
  static constexpr std::uint32_t FIXED_BLOCK_BYTES = 64 * FIXED_PAGE_BYTES;  // 135,168
  // The erase-counter header of the templates.
  static constexpr std::uint32_t EC_HDR_CRC_BYTES = 60;
  static constexpr std::uint32_t EC_HDR_BYTES = 64;
  static constexpr std::uint32_t EC_SEQ_OFFSET = 24;

  struct PartitionEntry {
    std::uint32_t LStart;  // first data block, counted from the block after the header
    std::uint32_t LSize;   // data blocks; 0 ends the list
    std::uint32_t PStart;  // first physical block
    std::uint32_t PSize;   // physical blocks
  };
  struct BlankRange {
    std::uint32_t start;  // padding logical blocks [start, end)
    std::uint32_t end;
  };

  UbiImageScheme(BBM_CTOR_PARAMS, const UbiImageVariant& variant);
  ~UbiImageScheme() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  // The socket's map entry; a block outside the image raises 40.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override;  // m_img_blocks
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  // Builds the four maps from the sockets' bad-block lists.
  void MapBlocks();

  // The UBI header CRC: the bare reflected CRC-32 register update (polynomial 0xEDB88320), no
  // inversion; the schemes start it at 0xFFFFFFFF.
  static std::uint32_t crc32(std::uint32_t crc, const unsigned char* buf, int len);
  // Reverses each 4-byte group of buf in place (a short tail is left as it is).
  static void SwapBuff(unsigned char* buf, std::uint32_t len);

  // Partitions before the first entry with LSize 0 (at most the header's count).
  std::uint32_t PartitionsUsedGet() const { return m_num_used; }

  // ---- members, in the layout's order ----
  std::uint32_t* m_dwBlockMap[MAX_SOCKET_NUM];     // logical -> physical per socket; NO_BLOCK: none
  unsigned char* m_template_page[MAX_PARTITIONS];  // per UBI partition; null for the others
  unsigned char* m_blank_page;                     // page bytes of 0xFF
  PartitionEntry m_partition[MAX_PARTITIONS];
  BlankRange m_Blank_info[MAX_PARTITIONS];
  std::uint32_t m_num_partitions;  // the header's count
  std::uint32_t m_tot_img_blks;       // header, data and padding blocks
  std::uint32_t m_tot_real_img_blks;  // header and data blocks: the first padding block
  unsigned char IsUBIFS[MAX_PARTITIONS];
  std::uint32_t m_hdr_blocks;
  unsigned char m_pad_in_block0;  // padding cut at the image's end continues in block 0
  unsigned char blankdatacheck;   // the blank-block rule: block currentblocknum had a blank page 0
  std::uint32_t currentblocknum;

 protected:
  // Bytes of one page (main plus spare) and of its main area.
  std::uint32_t PageBytes() const { return m_page_sz_bytes; }
  std::uint32_t MainBytes() const { return m_page_size * m_dev_word_size; }
  // Raises 553 naming `what` unless the host gave a buffer.
  void BufCheck(const void* buf, const char* what) const;
  // Reads `bytes` image bytes at `offset` into dst; a short read raises 553 naming the count.
  bool ImageRead(std::uint64_t offset, void* dst, std::uint32_t bytes, const char* what);

  // ---- hooks of the erase-counter schemes ----
  // The spare ECC of a made template or boot page: none in the base.
  virtual void CalculateSpareData(const unsigned char* page, unsigned char* spare);
  // Further buffers taken in Initialize next to the maps; false after a raise.
  virtual bool BuffersAllocate() { return true; }
  // Before and after the mapping of socket s.
  virtual void MapSocketBegin(int s) { (void)s; }
  virtual void MapSocketEnd(int s) { (void)s; }
  // Answers true when it gave the page of a block it owns (the boot page).
  virtual bool OwnPageGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4]) {
    (void)block, (void)page, (void)mode, (void)data;
    return false;
  }
  // Further checks of the page geometry and partition table at Initialize; false after a raise.
  virtual bool LayoutCheck() { return true; }
  // Bytes a made template or blank page is allocated with (at least the page).
  virtual std::uint32_t TemplateAllocBytes() const { return PageBytes(); }

  const UbiImageVariant& m_variant;
  std::uint32_t m_num_used;

 private:
  bool m_stop;  // the host answered a socket failure of the mapping with "end"
  // Each answers false after a raise (which returns only without a host).
  bool HeaderRead();
  bool TableCheck();
  bool SelectionSet();
  void TemplatesLoad();
  bool TemplateMake(std::uint32_t i);
  void MapSocket(int s);
  void PageDataPadInBlock0(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4]);
  void PageDataBlankRule(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4]);
  // Null where the socket's map entry for the block is NO_BLOCK, `page` elsewhere; per socket.
  void PerSocketPage(std::uint32_t block, unsigned char* page, DATA_MODE_E& mode, unsigned char* data[4]);
};
