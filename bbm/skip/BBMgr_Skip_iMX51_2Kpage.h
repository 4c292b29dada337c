// BBMgr_Skip_iMX51_2Kpage: "Skip_iMX51_2Kpage", an i.MX51 target with 2,048-byte main areas and
// the controller's BCH code (t = 4 over GF(2^13), 8 parity bytes per sector). The job divides
// the device into partitions by byte address ("SMP Partition Number", "SMP Partition n
// Start/End/Length"); the linear skip places the data from block 0. Two table pages carry a
// two-bit-per-block bad-block table per socket:
//   logical D-1 (page 0): the main page, "Bbt0", on the socket's highest good block
//   logical D-2 (page 0): the mirror page, "1tbB", on the next good block below it
//
// Page: four sectors of 512 data + 16 spare bytes; the parity of sector bytes 0..519 sits in
// bytes 520..527. Table page (2,112 bytes, 0xFF but for):
//   0 .. D/4-1   two bits per block, block b in bits 2(b mod 4) and 2(b mod 4)+1 of byte b/4:
//                both set = good, both clear = bad
//   512 .. 519   "1tbB" 01 FF FF FF (mirror) or "Bbt0" 01 FF FF FF (main)
//   520 .. 527   BCH parity of bytes 0..519
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_iMX51_2Kpage";
  static constexpr const char* m_spec_func_BB_marker_offset = "Bad Block Marker Offset";
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t MAIN_BYTES = 2048;
  static constexpr std::uint32_t TABLE_PAGE_BYTES = 2112;
  static constexpr std::uint32_t TABLE_BYTES = 8 * TABLE_PAGE_BYTES;  // two pages per socket: 16,896
  static constexpr std::uint32_t SIGNATURE_OFS = 512;
  static constexpr std::uint32_t ECC_MSG_BYTES = 520;  // 512 data + 8 spare
  static constexpr std::uint32_t ECC_BYTES = 8;

  explicit BBMgr_Skip_iMX51_2Kpage(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_iMX51_2Kpage() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_iMX51_2Kpage, p); }

  using BBMgr_Skip::BlockNumTranslate;

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // Page 0 of logical D-2 and D-1: the socket's mirror and main table pages.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks, then the tables and the table pages.
  bool BadBlocksReadNotify() override;

  // BCH t = 4 of 520 message bytes in the controller's bit order: 8 parity bytes.
  static void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* parity);
  // Byte of block b in the two-bit table and the mask that clears its two bits.
  static void ParseBlockNum(std::uint32_t block, std::uint32_t* byte, unsigned char* mask);

  unsigned char* MirrorPage(int socket) const { return m_bbt_pages_p + socket * 2 * TABLE_PAGE_BYTES; }
  unsigned char* MainPage(int socket) const { return MirrorPage(socket) + TABLE_PAGE_BYTES; }

  std::uint32_t m_main_bytes;
  std::uint32_t m_spare_bytes;
  std::uint32_t m_page_bytes;
  std::uint32_t m_block_bytes;
  std::uint32_t* m_blk_map_p[MAX_SOCKET_NUM] = {};
  std::uint32_t m_phys_tmp[MAX_SOCKET_NUM] = {};
  unsigned char* m_bbt_pages_p = nullptr;
  std::uint32_t m_part_start[PARTITIONS] = {};  // blocks
  std::uint32_t m_part_end[PARTITIONS] = {};
  std::uint32_t m_part_length[PARTITIONS] = {};
  std::uint32_t m_part_size[PARTITIONS] = {};
  std::uint32_t m_part_num = 0;
  const char* m_spec_func_part_num = "SMP Partition Number";
  const char* m_spec_func_part_length[PARTITIONS] = {};
  const char* m_spec_func_part_start[PARTITIONS] = {};
  const char* m_spec_func_part_end[PARTITIONS] = {};

 private:
  void PartitionsRead();
  void SelectionSet();
  void TablePagesInit();
  void TablePagesParity(int socket);
  // The block of logical D - 1 - n (n = 0 main, 1 mirror) on a socket: the (n + 1)-th block
  // from the device end that is not listed bad; 0xFFFFFFFF when none is left.
  std::uint32_t TopBlock(int socket, std::uint32_t n) const;
  // A data block whose forward-mapped block is a table block fails its socket.
  void TableReachCheck();
};
