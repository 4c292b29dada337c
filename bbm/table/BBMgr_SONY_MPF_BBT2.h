// BBMgr_SONY_MPF_BBT2: the QMP partitions with per-partition skipping, and per socket a table
// of 2 bits per block in page 0 of the two highest good blocks: the main copy "Bbt0" in the
// highest, the mirror copy "1tbB" in the next good block below it.
//
// Table page (2,112 bytes, FF where nothing is written), cut into units of 540 bytes; unit u
// covers blocks 2,048u .. 2,048u + 2,047 and starts at page byte 540u:
//   0 .. 511    block b at byte (b - 2,048u) / 4, bits 2 (b % 4) and 2 (b % 4) + 1: 11 good, 00 bad
//   512 .. 521  Reed-Solomon parity of bytes 0 .. 511 (GF(2^10), inverted data and parity)
//   522 .. 529  unit 0 only: 01, the signature, FF FF FF
//   530 .. 539  unit 0 only: the parity of those 8 record bytes (fixed per copy)
// On a 16-bit bus the finished page goes out with the bytes of every pair swapped.
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_SONY_MPF_BBT2 : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_SONY_MPF_BBT2";
  static constexpr std::uint32_t PAGE_BYTES = 2112;
  static constexpr std::uint32_t UNIT_BYTES = 540;
  static constexpr std::uint32_t UNIT_BLOCKS = 2048;
  static constexpr std::uint32_t UNITS = 3;  // blocks of 6,144 and above have no place
  static constexpr std::uint32_t PARITY_OFFSET = 512;
  static constexpr std::uint32_t RECORD_OFFSET = 522;
  static constexpr std::uint32_t RECORD_PARITY_OFFSET = 530;
  static constexpr std::uint32_t PARITY_BYTES = 10;

  explicit BBMgr_SONY_MPF_BBT2(BBM_CTOR_PARAMS);
  ~BBMgr_SONY_MPF_BBT2() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SONY_MPF_BBT2, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using QmpPartitionScheme::BlockNumTranslate;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // The parities of the table units of a page (the record parity is fixed).
  void MakeSpare(unsigned char* page);
  // parity[0..9] = the Reed-Solomon parity of `length` data bytes.
  static void CalculateECC(unsigned char* parity, const unsigned char* data, std::uint32_t length);
  // Swaps the two bytes of every pair of `bytes` bytes.
  static void SwapEndianBuff(unsigned char* buffer, std::uint32_t bytes);

  // ---- data, after the partition columns ----
  unsigned char* m_bbt_mirror_page_p[4];  // per socket, free store
  unsigned char* m_bbt_main_page_p[4];
  std::uint32_t m_location_mirror[4];     // per socket, physical block of the mirror table
  std::uint32_t m_location_main[4];
  std::uint32_t m_mirror_table_blk;       // logical m_dev_blocks - 2
  std::uint32_t m_main_table_blk;         // logical m_dev_blocks - 1

 protected:
  void MapSocket(int d) override;

 private:
  // Bytes of a table page buffer: the table page, or the device page when that is larger.
  std::uint32_t PageBufBytes() const;
  // FF and the unit-0 record with its parity of the copy.
  void PageClear(unsigned char* page, bool main) const;
  void LayoutCheck();
  void SelectionSet();
  void TablePagesBuild(int d);
  void TableBlocksFind(int d);
  void TableCollisionCheck(int d);
};
