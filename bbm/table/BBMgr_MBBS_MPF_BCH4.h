// BBMgr_MBBS_MPF_BCH4: up to 16 partitions, the first ones up to the BBS partition in place
// (a logical block goes into the physical block of the same number when that block is good,
// each group of m_uboot_group blocks holding at least one good block), the later ones laid out
// skipping bad blocks; per socket a versioned table of 2 bits per block in page 0 of the two
// highest good blocks at or below "BB-Table location", its sectors protected by a 4-bit BCH code
// and stored interleaved, and read back at power-up.
//
// Table page, logical order (2,048 main bytes, then 64 spare bytes):
//   main 0 .. dev_blocks/4 - 1   block b at byte b / 4, bits 2 (b % 4) and 2 (b % 4) + 1: 11 good, 00 bad
//   spare 8k .. 8k + 7           BCH parity of main sector k (bytes 512k .. 512k + 511), k = 0..3
//   spare 56 .. 59               "Bbt0" (main table block) or "1tbB" (mirror table block)
//   spare 60                     version, one higher at every power-up
// On flash: for k = 0..3 sector k at 520k and its parity at 520k + 512, then spare 32..63 at
// 2,080..2,111 (signature at 2,104, version at 2,108).
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Qualcomm.h"

// The table's sector code: t = 4 over GF(2^13), g(x) = 0x1381A10BDA2D8F (degree 52). Message
// bytes in order, bit 7 first; the remainder from x^51 down packed bit 7 first into 8 bytes, the
// last 12 bits 0. data_len bytes of data (at most 1,016), parity_len must be 8; otherwise 39.
void BCH_4bits_m13(const unsigned char* data, unsigned char* parity, int data_len, int parity_len);

class BBMgr_MBBS_MPF_BCH4 : public BBMgr_Qualcomm {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MBBS_MPF_BCH4";
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  static constexpr std::uint32_t MAIN_BYTES = 2048;
  static constexpr std::uint32_t SPARE_BYTES = 64;
  static constexpr std::uint32_t PAGE_BYTES = MAIN_BYTES + SPARE_BYTES;
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t PARITY_BYTES = 8;
  static constexpr std::uint32_t SIGNATURE_SPARE = 56;
  static constexpr std::uint32_t VERSION_SPARE = 60;

  explicit BBMgr_MBBS_MPF_BCH4(BBM_CTOR_PARAMS);
  ~BBMgr_MBBS_MPF_BCH4() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MBBS_MPF_BCH4, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override { return true; }
  int BB_QueryStyle() override { return 2; }
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override { return static_cast<int>(m_bbt_reserved_blocks); }
  bool BB_GetBadBlockInfo(unsigned char* info) override;

  void MapBlocks();
  void MapBlocks_Branch1(int s, std::uint32_t first, std::uint32_t last);
  void MapBlocks_Branch2(int s, std::uint32_t first);
  void MapBlocks_BBT(int s, std::uint32_t count);
  void CreateBBT();
  void ConvertLogicPageToPhysicalPage(unsigned char* phys, const unsigned char* logic);
  void ConvertPhysicalPageToLogicPage(unsigned char* logic, const unsigned char* phys);
  bool IsPartitionUsed(std::uint32_t n) const { return n < PARTITIONS && m_part_start[n] != NO_BLOCK; }

  // ---- data ----
  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_bbs_partition;
  unsigned char* m_bad_blk_flags_p[4];
  unsigned char* m_good_blk_required_p;
  std::uint32_t m_bbt_location;
  std::uint32_t m_bbt_reserved_blocks;
  std::uint32_t m_uboot_group;
  std::uint32_t m_bbt_init_version;
  std::uint8_t m_bbt_version_reset;
  unsigned char* m_bbt_page_p[4];
  unsigned char* m_phys_page_p[4];
  std::uint8_t m_BBTExist;
  std::uint32_t m_gap_blocks[PARTITIONS];
  std::uint32_t* m_block_map[4];
  std::uint32_t m_part_bad_cnt[4][PARTITIONS];  // per socket: listed bad blocks in each skip partition

  static const unsigned char m_sTableMagic[2][4];
  static const unsigned char m_saBBMark[4];

 private:
  // Bytes of every page buffer: the table page, or the device page when that is larger.
  std::uint32_t PageBufBytes() const;
  void PartitionKeysReadMbbs();
  void SelectionSet();
  void BuffersAlloc();
  void GoodBlocksRead();
  bool SocketActive(int s) const;
  void TableCollisionCheck(int s);
};
