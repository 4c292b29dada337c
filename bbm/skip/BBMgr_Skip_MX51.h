// BBMgr_Skip_MX51: "Skip_MX51", the i.MX31 boot layout on an i.MX51 target with 4,096 + 224-byte
// pages and the controller's BCH code (t = 8 over GF(2^13), 14 parity bytes per sector). The
// linear skip fills the device from block 0; the last four blocks hold the DPS boot structure
// (pages 0 to 3 of the image's logical block D - 4), copied per socket and completed with the
// socket's blocks; a block the DPS entries name gets the socket's bad-block list in its page 0.
//
//   logical 0 .. D-M-5       linear skip from block 0
//   logical D-M-3 .. D-5     deselected (room for the skip)
//   logical D-4 .. D-1       counted back from the device end past bad blocks
//
// Page: eight sectors of 512 data + 26 spare bytes, then 16 bytes; the BCH parity of sector
// bytes 0..523 sits in bytes 524..537. A structure field past the first 512 data bytes lies 26
// bytes further on. DPS fields per socket copy (little-endian 32-bit):
//   0    magic 0x400DB1B1 (B1 B1 0D 40), checked
//   40   bytes 02 00 00 CB
//   52   the socket's block of logical D-M-4;  56, 60: 1;  68: the socket's listed bad blocks
//   96 + 48j (+26 above 512), j = 0..15: entry j, word +4 kind (255 unused), word +8 block
//
// Bad-block list page (page 0 of the block named by the last entry before an entry with block
// 0; only for a socket with listed bad blocks): "BADT", the count, one word per bad block up to
// byte 523, the sector parity in 524..537; everything else the image's.
#pragma once

#include <cstdint>

#include "bbm/skip/DpsBootSkip.h"

class BBMgr_Skip_MX51 : public DpsBootSkip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MX51";
  static constexpr const char* m_spec_func_BB_marker_offset = "Bad Block Marker Offset";

  static constexpr std::uint32_t MAIN_BYTES = 4096;
  static constexpr std::uint32_t SPARE_BYTES = 224;
  static constexpr std::uint32_t PAGE_BYTES = MAIN_BYTES + SPARE_BYTES;  // 4,320
  static constexpr std::uint32_t SECTOR_BYTES = 538;                     // 512 data + 26 spare
  static constexpr std::uint32_t ECC_MSG_BYTES = 524;                    // 512 data + 12 spare
  static constexpr std::uint32_t ECC_BYTES = 14;
  static constexpr std::uint32_t DPS_PAGES = 4;
  static constexpr std::uint32_t COPY_BYTES = DPS_PAGES * PAGE_BYTES;  // 17,280
  static constexpr std::uint32_t WORK_BYTES = 5 * COPY_BYTES;          // image bytes + four copies
  static constexpr std::uint32_t MAP_ENTRIES = 200;
  static constexpr std::uint32_t NO_BBT_BLOCK = 0xFFFFFFFF;  // no DPS entry names a list block

  explicit BBMgr_Skip_MX51(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_MX51() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_MX51, p); }

  void Initialize() override;
  // The base's pages; page 0 of the list block (below the reserved blocks): each socket's
  // list page.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool HasSpecialBBmark() override { return true; }
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }

  // BCH t = 8 of 524 message bytes in the controller's bit order: 14 parity bytes and two 0s.
  static void ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* parity);
  // Page offset of DPS entry j.
  static constexpr std::uint32_t DpsEntryOffset(std::uint32_t j) { return DpsFieldOffset(j, 26); }

  unsigned short* m_bbmark_map_p = nullptr;
  std::uint32_t m_bbt_blk = NO_BBT_BLOCK;  // logical block of the bad-block list page
  unsigned char* m_page_buf_p[MAX_SOCKET_NUM] = {};

 protected:
  void DpsSignatureWrong() override;
  // The socket's blocks and counts in the structure, the parity of its two sectors.
  void CopiesPatch() override;

 private:
  void MarkMapBuild();
  // Builds socket k's list page in its buffer; false when the host ends the operation.
  bool ListPageBuild(int k, const unsigned char* image_page);
};
