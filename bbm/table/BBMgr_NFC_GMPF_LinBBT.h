// BBMgr_NFC_GMPF_LinBBT: "Multi-Partition w NFC an BBT" (160). Up to 16 QMP partitions, each
// socket's logical blocks skipping its bad blocks inside each partition (blocks outside every
// partition are not mapped: translating one raises 40, reads included). When at least two
// partitions are used, page 0 of every block of the last one carries the socket's main table
// page ("Bbt0" only) in the first 528-byte sector of the page, as a NAND flash controller with
// 512 + 16-byte sectors reads it:
//   0..255    block map (1,024 blocks)      256..511  FF
//   512..518  "Bbt0" 01 FF FF (16-bit bus: 62 42 30 74 FF 01 FF, the record as swapped words)
//   519..527  the Reed-Solomon check bytes of bytes 0..518; FF to the end of the page
// Reads of a table page compare with the image's page. The bad blocks are filled with zeros at
// the first program.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_NFC_GMPF_LinBBT : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_NFC_GMPF_LinBBT";
  static constexpr std::uint32_t MARK_MAP_ENTRIES = 64;
  static const QmpVariant VARIANT;

  explicit BBMgr_NFC_GMPF_LinBBT(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_NFC_GMPF_LinBBT, p); }

  void Initialize() override;
  // BlockNumTranslate(logical, phys, 0).
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  int FillBadBlocksWithZeros() override { return 1; }
  bool HasSpecialBBmark() override { return true; }
  unsigned short* GetSpecialBBmark() override { return m_special_bbmark_p; }
  ~BBMgr_NFC_GMPF_LinBBT() override;
  // phys[s] = m_block_map[s][logical]; 40 for a socket whose entry is not a device block.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;

  // The maps, with the debug-channel line.
  void MapBlocks();
  bool IsPartitionUsed(std::uint32_t n) const { return n < PARTITIONS && m_part_start[n] != PART_UNUSED; }

  std::uint32_t (&m_part_bad_count)[4][PARTITIONS];  // the engine's per-socket counts
  std::uint32_t* (&m_block_map)[4];                   // the engine's block tables (host memory)
  unsigned short* m_special_bbmark_p = nullptr;       // 64 entries, free store
  std::uint32_t m_bbt_block = 0;                      // first block carrying the table; m_dev_blocks: none
  std::uint8_t* m_bbt_page_p[4] = {nullptr, nullptr, nullptr, nullptr};  // host memory
  std::uint32_t* m_rs_symbols_p[4] = {nullptr, nullptr, nullptr, nullptr};  // host memory

 private:
  // Socket s's table page.
  void TablePageBuild(int s);
};
