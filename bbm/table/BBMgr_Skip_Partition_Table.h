// BBMgr_Skip_Partition_Table: "Skip in Partitions with Table". The device is taken as pairs of
// blocks (an even block and the odd one after it); logical pairs go to physical pairs whose two
// blocks are both good, in three walks: partition 0 (blocks 0 to T - 1, mapped, never
// programmed), the table partition (from T up to the free region) and the free region (the
// last R logical blocks, on the pairs after the table partition's last one).
//
// The first eight logical blocks of the table partition carry the pair map the target's
// loader reads: each page is the image's page with 4-byte fields (low 16 bits little-endian,
// then 00 00) written into its main area, q = ((b - T) >> 1) (pages per block / 2) + (p >> 1):
//   even page  12 + 4j   map[64 + 2j], j = 0..23      1208 + 4j  map[D + 16q + 2j], j = 0..7
//              1804      map[b & ~1]                  3284, 3288 good and bad block counts
//              blocks T + 6, T + 7 with q = 235: 2256 the free pairs, 2260 + 4j their map entries
//   odd page   16 + 4j   map[D + 16q + 2j], j = 0..7
// Sector k of a built page (main bytes 512k..) gets a 13-byte BCH code (t = 8 over GF(2^13))
// over its 512 bytes and spare bytes 16k..16k + 2, at spare bytes 16k + 3..16k + 15: sectors
// 0, 2, 3 and 6 of even pages (every sector of the q = 235 pages), sector 0 of odd pages.
//
// The layout is made for 4,096 + 128 byte pages, 128 pages per block and some 4,000 blocks;
// Initialize refuses a geometry or keys whose fields, codes or map entries would fall outside
// the page, the spare area or the device.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Partition_Table";
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  static constexpr std::uint32_t TABLE_BLOCKS = 8;
  static constexpr std::uint32_t LAST_Q = 235;  // the page listing the free pairs
  static constexpr std::uint32_t Q_COUNT = LAST_Q + 1;
  static constexpr std::uint32_t SECTOR = 512;
  static constexpr std::uint32_t SECTOR_SPARE = 16;
  static constexpr std::uint32_t MESSAGE_BYTES = 515;  // a sector and 3 spare bytes
  static constexpr std::uint32_t PARITY_BYTES = 13;
  // Main-area offsets of the fields.
  static constexpr std::uint32_t FIXED_PAIRS_AT = 12;  // 24 entries of logical blocks 64 to 111
  static constexpr std::uint32_t FIXED_PAIRS_FIRST = 64;
  static constexpr std::uint32_t FIXED_PAIRS = 24;
  static constexpr std::uint32_t DATA_PAIRS_EVEN_AT = 1208;
  static constexpr std::uint32_t DATA_PAIRS_ODD_AT = 16;
  static constexpr std::uint32_t DATA_PAIRS = 8;
  static constexpr std::uint32_t OWN_PAIR_AT = 1804;
  static constexpr std::uint32_t FREE_COUNT_AT = 2256;
  static constexpr std::uint32_t FREE_PAIRS_AT = 2260;
  static constexpr std::uint32_t GOOD_COUNT_AT = 3284;
  static constexpr std::uint32_t BAD_COUNT_AT = 3288;
  static constexpr std::uint32_t MAIN_BYTES_MIN = BAD_COUNT_AT + 4;  // 3,292

  explicit BBMgr_Skip_Partition_Table(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_Partition_Table() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_Partition_Table, p); }

  void Initialize() override;
  // phys[s] = socket s's map at `logical` (all ones outside the device or unmapped).
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The smaller of the image blocks and the device blocks below the free region.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image position of the page, table blocks included.
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  void MapBlocks();
  // 13 parity bytes of 515 message bytes (a sector and 3 spare bytes): the sector with the two
  // bytes of every pair exchanged, then the spare bytes reversed, each byte bit 0 first; the
  // parity from x^0 up, bit k of byte i holding x^(8i + k).
  static void Ecc_13B_BCH(const unsigned char* data, unsigned char* parity);
  // `value`'s low 16 bits little-endian, then 00 00.
  static void UpdateInfo(unsigned char* at, std::uint32_t value);
  // Exchange within each 2-byte group / bytes 0 and 2 of each 3-byte group, in place.
  static void Swap2BEdian(unsigned char* buf, std::uint32_t bytes);
  static void Swap3BEdian(unsigned char* buf, std::uint32_t bytes);
  // q of page `page` of table block `block`.
  std::uint32_t TableQ(std::uint32_t block, std::uint32_t page) const;
  // True for the table pages this scheme builds.
  bool IsTablePage(std::uint32_t block, std::uint32_t page) const;

  // ---- data, after the base ----
  std::uint32_t* m_BlockMap_p[4];
  std::uint8_t m_byDataWidth;
  unsigned char* m_PageBuf_p[4];
  std::uint32_t m_dwDevPartitionSt[2];
  std::uint32_t m_dwDevPartitionLen[2];
  std::uint32_t m_dwDataPartitionSt;
  std::uint32_t m_dwFreeBlkNum;
  std::uint32_t m_dwGoodBlks[4];
  std::uint32_t m_dwBadBlks[4];
  std::uint32_t m_dwFreePairs[4];

 private:
  void LayoutCheck();
  void TablePageBuild(int s, std::uint32_t block, std::uint32_t page, const unsigned char* image);
};
