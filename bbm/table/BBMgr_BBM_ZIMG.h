// BBMgr_BBM_ZIMG: QMP partitions with per-partition skipping, a two-bit bad-block table in page
// 0 of the two highest good blocks, and the KFS0 and KFS1 block heads in the first three blocks
// of two partitions; every page the scheme composes carries the SmartMedia sector slices.
//
// Table page (page 0 of the main and the mirror table block, per socket):
//   main 0..2047     2 bits per block, block b in byte b / 4, bits 2(b % 4) and 2(b % 4) + 1:
//                    11 good, 00 bad; bytes from m_dev_blocks / 4 on are FF
//   spare 16k..16k+6 sector slice k (below); spare 8..12 "Bbt0" 01 (main) or "1tbB" 01 (mirror)
// The table's slices cover the main area with every 4-byte group read in reverse (flash offset
// o counts as o ^ 3); the bitmap itself stands in plain order.
//
// Block head (131,072 bytes of 32-bit words, least significant byte first; page g of each of
// the three copies holds bytes 2,048g to 2,048g + 2,047, its spare the four slices):
//   word 0            m_SwVersion
//   word 1 + j        physical block of logical Start + 3 + j minus that of logical Start,
//                     j < m_TotalBlocks (Start: the head partition's first block)
//   up to word 32,766 0
//   word 32,767       crc32word over words 0 to 32,766
//
// Sector slice (16 bytes at spare 16k for main bytes 512k to 512k + 511):
//   0..2  SmartMedia Hamming code, not complemented (LP7..LP0, LP15..LP8, CP5..CP0 LP17 LP16)
//   3..5  41 46 4D ("AFM")
//   6     LP17 * 2 + LP16
//   7..15 FF
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"
#include "bbm/table/Bbt2BitPage.h"

class BBMgr_BBM_ZIMG : public QmpPartitionScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_BBM_ZIMG";
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t BLOCKHEADTOTAL = 3;        // blocks each head occupies
  static constexpr std::uint32_t BBT_IMAGE_BYTES = 2048;     // two bits for each of up to 8,192 blocks
  static constexpr std::uint32_t HEAD_BYTES = 131072;        // 64 pages of 2,048 main bytes
  static constexpr std::uint32_t HEAD_WORDS = HEAD_BYTES / 4;
  static constexpr std::uint32_t HEAD_ENTRIES_MAX = HEAD_WORDS - 2;  // between the version and the check word
  static constexpr std::uint32_t SIGNATURE_OFFSET = 8;       // in the spare area

  explicit BBMgr_BBM_ZIMG(BBM_CTOR_PARAMS);
  ~BBMgr_BBM_ZIMG() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_BBM_ZIMG, p); }

  void Initialize() override;
  using QmpPartitionScheme::BlockNumTranslate;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int GetNumBlocksPreProg() override { return 2; }
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* block) override;
  int BB_QueryStyle() override { return 2; }  // BBMARK_TABLE
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override { return 2; }
  bool BB_GetBadBlockInfo(unsigned char* blockMasks) override;

  // Physical table block of socket s for logical block m_dev_blocks - 1 (main) or - 2
  // (mirror): the highest good block, then the next good block below it.
  std::uint32_t GETBBTBLOCK(int s, std::uint32_t logical);
  // Per socket: the table image from its bad-block list, every 32-bit word byte-reversed.
  int mapBBT();
  // Per socket: the KFS0 and KFS1 head images from its block map.
  int GenerateBlockHead();
  // The four sector slices of a composed page (main area first, spare behind it).
  void SetSpareECC(unsigned char* page);
  // The signature record of the table copy that `block` holds, at spare byte 8.
  void SetSpareBBTSignature(unsigned char* page, std::uint32_t block);
  // The sector code of `size` bytes (128, 256 or 512; another size leaves ecc[0..2] 0) that
  // are stored with every 4-byte group reversed: data offset o stands for offset o ^ 3.
  static void stm_ecc_gen(const unsigned char* data, unsigned char* ecc, std::uint32_t ecc_size);
  // LP17 * 2 + LP16 of a 512-byte sector stored as stm_ecc_gen takes it.
  static unsigned char stm_afm_lp1617(const unsigned char* data);
  // The head check word (Crc32Word) over `length` bytes.
  static std::uint32_t crc32word(const unsigned char* data, std::uint32_t length);
  // Packs a page read as 16-bit entries: width 0 = the bus width, count 0 = main plus spare
  // words; width 16 copies 2 * count bytes, width 8 the low byte of each entry.
  void Flexmemcpy(unsigned char* dst, const unsigned char* src, std::uint32_t count, std::uint32_t width);

  // The last "Debug Messages in Eventlog" value a table read-back took (file-level, kept from
  // one job to the next); tests set a known start.
  static std::uint32_t DebugLevel();
  static void DebugLevelSet(std::uint32_t level);

  // ---- data, after the base ----
  std::uint32_t m_dwDevicePartitionStartBlock[PARTITIONS];  // all ones = partition not used
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_part_bad_count[4][PARTITIONS];
  unsigned char* m_bbt_image_p[4];  // BBT_IMAGE_BYTES, words byte-reversed
  unsigned char* m_page_buf_p[4];   // m_page_sz_bytes + 100
  unsigned char* m_kfs0_p[4];       // HEAD_BYTES
  unsigned char* m_kfs1_p[4];       // HEAD_BYTES
  std::uint32_t m_part_gap[PARTITIONS];
  // The block maps are the engine's m_log2phys_p.
  std::uint32_t m_SwVersion;
  std::uint32_t m_TotalBlocks;
  std::uint32_t m_BlockHeadStartPartition;  // from 1: the partition of the KFS0 head
  const char* m_spec_func_part_length[PARTITIONS];
  const char* m_spec_func_part_start[PARTITIONS];
  const char* m_spec_func_part_end[PARTITIONS];
  unsigned char* m_read_page_p[4];  // m_page_size_bytes: a table page read back
  std::int32_t m_bbt_found_index;   // table page index last accepted at read-back; -1 none
  unsigned char* m_bbt_info_p;      // m_dev_blocks bytes: bit s = listed bad by socket s's table
  std::uint32_t m_bbt_found_blk[4];  // block whose table was accepted; 0 none
  // The table page's layout: the map from byte 0, the signature record at spare 8, the slices.
  Bbt2BitPage m_bbt_page;

 protected:
  void MapSocket(int d) override;

 private:
  void GeometryCheck();
  void HeadKeysRead();
  void HeadSelectionSet();
  void BuffersAlloc();
  unsigned char* BufGet(std::uint32_t bytes, unsigned char fill, unsigned short line);
  void HeadBuild(int s, std::uint32_t partition, unsigned char* head, const char* crc_line);
  // Logical block `block` lies among the BLOCKHEADTOTAL blocks of partition index i.
  bool InHead(std::uint32_t block, std::uint32_t i) const;
  void TableFieldsDecode(int s, int index);
  void TableCollisionCheck(int d);
  Bbt2BitPage::Layout TablePageLayout() const;
};
