// SgBbtScheme: the SG bad-block table family on BBMgr_Skip. Every socket gets a table of its
// own in its two highest good blocks: copy BBT0 in the highest (logical block dev - 1), BBT1 in
// the one below (logical dev - 2). A copy is a header page and a bitmap page:
//
//   header, main bytes 0-3 42 42 54 00, 4-7 0, 8-11 copy number (0 or 1), 12-15 bitmap length
//   (version 1: the constant 512; version 2: dev_blocks / 4), 16-19 the socket's listed bad
//   blocks; all little-endian; then 00 up to byte 30 (version 1) or 63 (version 2), FF after.
//   bitmap, block b in byte b / 4, bits 2 (b mod 4) and 2 (b mod 4) + 1: 11 good, 00 bad.
//
// Page ECC: version 1 keeps, unless "Hardware ECC" is set, the 16-bit Hamming code of each
// 256-byte unit at spare bytes 2k, 2k + 1 (low byte first), the rest of the spare FF; version 2
// rearranges each page into 1,056-byte codewords of 1,024 main bytes and their 32 bytes of BCH
// parity (t = 18 over GF(2^14)), which overwrite the former spare area.
//
// The four table pages of socket s lie in the host's work space at (4 s + q) page strides, q =
// BBT0 header, BBT0 bitmap, BBT1 header, BBT1 bitmap; four sockets need 16 pages, 0x8400 bytes
// on a 2,048 + 64 byte page.
//
// The image goes either by the linear skip (image blocks 0 to dev - bad max - 1) or by up to 16
// partitions from the "QMP Partition n Start/End/Length/Attribute" keys, mapped by the QMP
// walk. Version 2 can read its own tables back at power-up (table style, four pages: header and
// bitmap of the physical last and second last blocks). A scheme file gives its SgBbtVariant.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

struct SgBbtVariant {
  const char* file;       // file name text of the raises
  const char* dtor_line;  // debug line of the destructor
  bool partitioned;       // QMP partitions; else the linear skip
  int version;            // table format 1 or 2
  // Pages of each table block served from the work space: 2 (header, bitmap), 4 (the copy
  // twice) or 0 (no table written: every page is the image's).
  std::uint32_t table_pages;
  bool read_back;  // BB_QueryStyle answers BBMARK_TABLE and the tables are read back
};

class SgBbtScheme : public BBMgr_Skip {
 public:
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  static constexpr std::uint32_t PART_UNUSED = 0xFFFFFFFF;
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t WORK_SPACE_MIN = 0x8400;
  static constexpr std::uint32_t TABLE_PAGES_PER_SOCKET = 4;
  static constexpr std::uint32_t MSG_TEXT = 100;
  // Page index within a socket's work-space region.
  enum TABLE_PAGE_E { BBT0_HEADER = 0, BBT0_BITMAP = 1, BBT1_HEADER = 2, BBT1_BITMAP = 3 };

  ~SgBbtScheme() override;

  void Initialize() override;
  // phys[s] = socket s's map at `logical`; a block beyond the device raises 40.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_Skip::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** data) override;
  int BB_TableGetNumPages() override { return 4; }
  bool BB_GetBadBlockInfo(unsigned char* out) override;

  const SgBbtVariant& Variant() const { return *m_variant; }
  bool IsPartitionUsed(std::uint32_t n) const { return n < PARTITIONS && m_part_start[n] != PART_UNUSED; }
  // Socket s's table page q (TABLE_PAGE_E) in the work space; null before Initialize.
  std::uint8_t* TablePage(int s, std::uint32_t q) const;
  // Work space the four sockets' table pages take: 16 page strides.
  std::uint32_t WorkSpaceNeed() const { return 16 * m_page_bytes; }

  // Writes the two-bit `value` into block's field of both bitmap pages of the socket region at
  // work-space offset `region` (BBT1's byte is set equal to BBT0's new byte).
  void SetMarkerInBBT0_and_BBT1(std::uint32_t value, std::uint32_t block, std::uint32_t region);
  // Stores `value` least significant byte first at work-space offset `offset`.
  void PutWordIntoWorkspace(std::uint32_t value, std::uint32_t offset);
  static std::uint32_t SwapDWORD(std::uint32_t value, bool swap);
  // Rearranges a page image in place into codewords of 1,024 main bytes and 32 parity bytes.
  void GenEccReConstruct(std::uint8_t* page) const;

  // ---- data ----
  std::uint32_t m_main_bytes;
  std::uint32_t m_spare_bytes;
  std::uint32_t m_page_bytes;
  std::uint32_t m_block_bytes;
  char m_msg_text[MSG_TEXT];
  char m_table_msg_text[MSG_TEXT];
  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_part_attribute[PARTITIONS];
  std::uint32_t m_part_bad_count[4][PARTITIONS];
  std::uint32_t m_part_gap[PARTITIONS];
  std::uint32_t* m_dwBlockMap[4];
  std::uint32_t m_phys_blocks[4];
  std::uint8_t* m_work_space_p;
  std::uint32_t m_work_space_bytes;
  std::uint32_t m_hw_ecc;
  // Read-back state (version 2).
  std::uint8_t m_bbt0_found[4];
  std::uint8_t m_bbt1_found[4];
  std::uint8_t* m_bad_block_info_p;
  std::int32_t m_bbt_page_found;
  std::uint32_t m_bbt_block[4];

 protected:
  SgBbtScheme(BBM_CTOR_PARAMS, const SgBbtVariant& variant);

 private:
  void PartitionKeysRead();
  // Version 1 with partitions: every block out, each used partition's data in.
  void PartitionSelectionSet();
  // Version 2: the blocks around the partitions' data out, highest partition first.
  void GapsDeselect();
  // Version 2: partitions from partition 1 on, ascending, without overlap, each one's data
  // within the device and below the next Start.
  void PartitionLayoutCheck();
  // Where a table is written: no partition's data on logical block dev - 1 or dev - 2.
  void TableBlocksFreeCheck();
  void MapsAlloc();
  void WorkSpaceTake();
  void DeviceMapsBuild();
  // The k-th highest good block of socket s (k = 0, 1), NO_BLOCK when there is none.
  std::uint32_t HighGoodBlock(int s, std::uint32_t logical) const;
  // Fails socket s when a data block of its map lands on one of its table blocks.
  void TableCollisionCheck(int s);
  void SocketPagesClear(int s);
  void SocketTablesBuild(int s);
  std::uint32_t ListedCount(int s) const;
  void Raise(std::uint32_t code, unsigned short line, const char* msg) const { ErrorRaise(code, line, m_variant->file, msg); }

  const SgBbtVariant* m_variant;
};
