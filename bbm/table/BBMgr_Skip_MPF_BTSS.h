// BBMgr_MPF_BTTS: "Skip MPF BTSS". Up to 16 QMP partitions (Start, End, Length, Attribute),
// each socket's bad blocks skipped within each partition by the QMP walk, and two table pages
// of its own in logical block 0 of every socket: the bad-block list page (pages 0, 1 and 2)
// and the status page (page 3). Every other page is the image's.
//
// Page images (main area, then spare area; bytes not named are FF; n = the socket's listed
// bad blocks; 16-bit fields most significant byte first, the CRC low byte first):
//   list page    0 BA DD B1 0C, 4 n, 6 the bad blocks (2 bytes each), 6 + 2n CRC of 0..5 + 2n
//   status page  0 "STAT", 4 n, 6 00 01, 8 00 01, 10..15 00, 1266..1269 00, 2020 CRC of 0..2019
//   spare        sector k (main bytes 512k..512k + 511, k = 0..3): 13 BCH parity bytes at
//                4 + 14k; bytes 0..3 stay FF (the factory mark position reads good)
// The CRC is CRC-16 0x8005 from 0x4F4E, bit 7 first; the parity (t = 8 over GF(2^13), bit 7
// first, x^103 first) covers the CRC.
//
// The eight pages (list and status page of each socket s at page strides 2s and 2s + 1) live
// in the host's work space and are rebuilt at every power-up from that power-up's lists.
#pragma once

#include <array>
#include <cstdint>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_MPF_BTTS : public BBMgr_Qualcomm {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MPF_BTSS";
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  static constexpr std::uint32_t PART_UNUSED = 0xFFFFFFFF;
  static constexpr std::uint32_t TABLE_BLOCK = 0;
  static constexpr std::uint32_t STATUS_PAGE = 3;  // pages 0 to 2 carry the list page
  static constexpr std::uint32_t SECTOR = 512;
  static constexpr std::uint32_t SECTORS = 4;
  static constexpr std::uint32_t PARITY_BYTES = 13;
  static constexpr std::uint32_t PARITY_OFFSET = 4;   // spare offset of sector 0's parity
  static constexpr std::uint32_t PARITY_STRIDE = 14;
  static constexpr std::uint32_t MAIN_BYTES_MIN = 2048;  // the status page's fields and the four sectors
  static constexpr std::uint32_t SPARE_BYTES_MIN = PARITY_OFFSET + 3 * PARITY_STRIDE + PARITY_BYTES;  // 59
  static constexpr std::uint32_t STATUS_CRC_OFFSET = 2020;
  static constexpr std::uint16_t CRC_INIT = 0x4F4E;
  // The generator without its leading term, x^103 in bit 7 of byte 0.
  static constexpr std::array<std::uint8_t, PARITY_BYTES> _bgenpoly_data = {
      0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

  explicit BBMgr_MPF_BTTS(BBM_CTOR_PARAMS);
  ~BBMgr_MPF_BTTS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MPF_BTTS, p); }

  void Initialize() override;
  // phys[s] = socket s's map at `logical` (all ones outside every partition).
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks, the maps (when those pass) and the eight table pages (always).
  bool BadBlocksReadNotify() override;

  void MapBlocks();
  bool IsPartitionUsed(std::uint32_t n) const { return n < PARTITIONS && m_part_start[n] != PART_UNUSED; }
  // Socket s's list page (status = false) or status page in the work space; null before Initialize.
  unsigned char* TablePage(int s, bool status) const;
  // Work space the eight pages take.
  std::uint32_t WorkSpaceNeed() const { return 8 * m_page_bytes; }

  // The table build's steps.
  void SetWorkSpace_FF();
  // `value` at work-space `offset`, high byte first.
  void PutWordIntoWorkspace(std::uint16_t value, std::uint32_t offset);
  // The CRC register over `length` bytes from CRC_INIT, its two bytes swapped.
  static std::uint16_t CalcCRC(const unsigned char* data, std::uint32_t length);
  // The four sector parities of the page image at `page` into its spare area.
  void CalcECC(unsigned char* page) const;
  // 13 parity bytes of one 512-byte sector.
  static void Compute512_ECC_TYPE_18(const unsigned char* sector, unsigned char* parity);

  // ---- data, after the base ----
  std::uint32_t m_main_bytes;
  std::uint32_t m_spare_bytes;
  std::uint32_t m_page_bytes;
  std::uint32_t m_block_bytes;
  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_part_attribute[PARTITIONS];  // read and kept
  std::uint32_t m_part_bad_count[4][PARTITIONS];
  std::uint32_t* m_block_map[4];
  const char* m_part_keys[4 * PARTITIONS];  // Start 1-16, End 1-16, Length 1-16, Attribute 1-16
  std::uint32_t m_work_space_size;
  unsigned char* m_work_space_p;

 private:
  QmpPartitionTable Partitions();
  void GeometryCheck();
  void Block0Check();
  void TablePagesBuild(int s);
};
