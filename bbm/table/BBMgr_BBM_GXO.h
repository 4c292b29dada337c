// BBMgr_BBM_GXO: GXO partitions with per-partition skipping, bad blocks of a replaced range
// swapped for good blocks of a spare partition, and the BBT/SBT page in page 0 of every data
// block of the MB partition.
//
// Partition roles, by their ID key: 0x4D42 "MB" holds the table page, the partition after it
// holds the IPL blocks (its first two blocks must be good), 0x534F "SO" is the first and
// 0x524F "RO" the last partition whose bad blocks are replaced; the partition after RO (the
// SBT partition) supplies the replacements.
//
// BBT/SBT page (all fields least significant byte first):
//   main 0..3      42 42 4D 00            main 20..23   sum of the 340 BBT bytes
//        4..7      32 (BBT offset)             24..27   sum of the 680 SBT bytes
//        8..11     372 (SBT offset)            28..31   sum of bytes 0..27
//        12..19    340, 50, 260, 60 (16 bits each)
//        32..371   BBT: byte per block 0..339: FF good, 00 bad, 01 bad and replaced
//        372..1051 SBT: 16 bits per block: the replacement of a replaced block, the replaced
//                  block of a replacement, 0000 a bad block of the SBT partition, else FFFF
//        1052..    FF
//   spare 16k+2..16k+4  EccGen_S of main bytes 512k..512k+511, k = 0..3
//         6..7 42 4D, 8..9 00 00, 12..15 1,052, 62..63 sum of spare bytes 0..61; others FF
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_BBM_GXO : public QmpPartitionScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_BBM_GXO";
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t ID_MB = 0x4D42;
  static constexpr std::uint32_t ID_SO = 0x534F;
  static constexpr std::uint32_t ID_RO = 0x524F;
  static constexpr std::uint32_t TABLE_ENTRIES = 340;  // blocks the BBT and SBT describe
  static constexpr std::uint32_t BBT_OFFSET = 32;
  static constexpr std::uint32_t SBT_OFFSET = 372;
  static constexpr std::uint32_t TABLES_END = 1052;  // header and tables
  static constexpr std::uint32_t MAIN_MIN = 2048;    // the four codes cover 2,048 main bytes
  static constexpr std::uint32_t SPARE_MIN = 64;

  explicit BBMgr_BBM_GXO(BBM_CTOR_PARAMS);
  ~BBMgr_BBM_GXO() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_BBM_GXO, p); }

  void Initialize() override;
  using QmpPartitionScheme::BlockNumTranslate;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // Per socket: the BBT and SBT from its bad-block list, and the block map of the replaced range.
  int MakeBBTSBTAndMap();
  // Per socket: header, sums and spare area of the page around the tables.
  void GenBBTPage();
  // Bit s: socket s lists the first or the second block of the IPL partition as bad.
  unsigned CheckIPLIsBad();
  static std::uint32_t CalcCS(const unsigned char* data, std::uint32_t length);

  // ---- data, after the base ----
  std::uint32_t m_part_start[PARTITIONS];  // all ones = partition not used
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];  // the Size key
  std::uint32_t m_part_size[PARTITIONS];    // End - Start + 1
  std::uint32_t m_part_id[PARTITIONS];
  std::uint32_t m_part_bad_count[4][PARTITIONS];
  std::uint32_t m_part_gap[PARTITIONS];
  // The block maps are the engine's m_log2phys_p.
  unsigned char* m_bbt_page_p[4];  // m_page_sz_bytes: the composed page
  std::int32_t m_mb_part;
  std::int32_t m_ipl_part;
  std::int32_t m_so_part;
  std::int32_t m_sbt_part;
  unsigned char* m_bbt_p[4];  // m_bbt_page_p[s] + BBT_OFFSET
  unsigned char* m_sbt_p[4];  // m_bbt_page_p[s] + SBT_OFFSET, 16-bit entries low byte first
  const char* m_spec_func_part_id[PARTITIONS];
  const char* m_spec_func_part_size[PARTITIONS];
  const char* m_spec_func_part_start[PARTITIONS];
  const char* m_spec_func_part_end[PARTITIONS];

 protected:
  void PartitionKeysReadNotify(std::uint32_t i) override;

 private:
  void GeometryCheck();
  void RolesFind();
  void SocketTables(int s);
  void ReplacementCollisionCheck(int s);
  std::uint16_t SbtGet(int s, std::uint32_t b) const;
  void SbtSet(int s, std::uint32_t b, std::uint16_t v);
};
