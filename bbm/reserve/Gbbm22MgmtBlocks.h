// Gbbm22MgmtBlocks: the GBBM 2.2 layout, the GBBM family's replacement rules with six
// management blocks per socket, block maps of up to four sectors, the XSR partition-table page
// and the EPIA page, and on large pages an inverted 3-byte code per sector in the spare.
//
// Block plan, per socket (logical block L = image blocks + e):
//   e 0, 1  lead blocks 1, 2   the first two good blocks from the RBA start (all 0xFF)
//   e 2, 3  UPCB 1, UPCB 2     the next two good blocks
//   e 4, 5  LPCB 1, LPCB 2     the last good block of the device and the good block below it
// The RBA also holds the six management blocks: the bad-block maximum is its size less 6.
//
// Page images per socket, by kind (28 in all, placed one after another in the host's work space):
//   0 ULOCKPCH naming UPCB 2   1 "XSRPARTI" partition table   2 LOCKPCHD naming LPCB 2
//   3 unlocked-area map        4 locked-area map              5 ULOCKPCH naming UPCB 1
//   6 EPIA page: "EPIAID", "EPIASize" (32 bits each), then the texts "EPIAInf1" and "EPIAInf2"
//     in 252-byte fields, each with its terminating zero (a text of 252 bytes or more fills its
//     field without one; a text not set leaves its field 0xFF)
// A map page holds four sectors, each with the header FE FC 01 00 and up to 127 entries: at
// most 508 entries, of which a socket may list 254 (large pages). On 512-word pages the tables
// carry map sector 0 only, so there the limit is 127.
//
// Spare values: 512 words on 8 bits as the GBBM family (kinds 0, 2, 3 numbered; 4 to 6 not;
// kind 1 none); 512 words on 16 bits FE at bytes 5 and 21, the rest 0xFF; large pages FE at
// byte 5, the rest 0xFF.
//
// Management pages (lead blocks 0xFF for all sockets; other pages per socket):
//   512 words, 8 bits   UPCB 1  p0-1 ULOCKPCH  p2-3 0xFF            from p4 unlocked map
//                       LPCB 1  p0-1 LOCKPCHD  p2-3 partition page  from p4 locked map
//   512 words, 16 bits  (X = page image X's first 512 bytes twice, then its spare)
//                       UPCB 1  p0 ULOCKPCH  p1 0xFF              p2-3 unlocked map  from p4 0xFF common
//                       LPCB 1  p0 LOCKPCHD  p1 partition page    p2-3 locked map    from p4 0xFF common
//   large pages         sectors 0-3 | pieces 0-3; a piece is the page image's first 16 spare
//                       bytes with bytes 8-10 the inverted EccGen3 of the sector named:
//     UPCB 1 p0         ULOCKPCH x2, then 0xFF x2 (1,024 words) or EPIA x2 (2,048 words)
//     UPCB 2 p0         2,048 words only: second ULOCKPCH x2, EPIA x2 (ULOCKPCH's pieces)
//     UPCB p1           unlocked map sectors 0, 0, 1, 1 (UPCB 2 on 2,048 words only)
//     LPCB 1 p0         LOCKPCHD x2, partition page x2
//     LPCB 1 p1         locked map sectors 0, 0, 1, 1
//   the rest 0xFF. Map sectors 2 and 3 only ever carry entries on a socket of more than 254,
//   which is failed and its maps left 0xFF, so their pages are the 0xFF page.
#pragma once

#include <cstdint>

#include "bbm/reserve/GbbmMapBlocks.h"

class Gbbm22MgmtBlocks : public GbbmMapBlocks {
 public:
  enum GBBM22_KIND_E {
    KIND_ULOCKPCH_2 = 5,
    KIND_EPIA = 6,
  };
  static constexpr std::uint32_t MAP_SECTORS = 4;
  static constexpr std::uint32_t EPIA_TEXT_BYTES = 252;
  static constexpr std::uint32_t EPIA_INFO_BYTES = 512;

  static constexpr const char* m_spec_func_EPIA_id = "EPIAID";
  static constexpr const char* m_spec_func_EPIA_size = "EPIASize";
  static constexpr const char* m_spec_func_EPIA_inf1 = "EPIAInf1";
  static constexpr const char* m_spec_func_EPIA_inf2 = "EPIAInf2";

  Gbbm22MgmtBlocks(BBM_CTOR_PARAMS, const char* file_name);
  ~Gbbm22MgmtBlocks() override;

  int PCBBufferGenerate() override;

  std::uint8_t m_data_width;
  std::uint32_t m_rba_lead_blk[2][MAX_SOCKET_NUM] = {};
  std::uint32_t m_first_UPCB_blk[MAX_SOCKET_NUM] = {};
  std::uint32_t m_second_UPCB_blk[MAX_SOCKET_NUM] = {};
  std::uint32_t m_first_LPCB_blk[MAX_SOCKET_NUM] = {};
  std::uint32_t m_second_LPCB_blk[MAX_SOCKET_NUM] = {};
  std::uint32_t m_EPIA_id = 0;
  std::uint32_t m_EPIA_size = 0;
  unsigned char m_EPIA_info[EPIA_INFO_BYTES] = {};  // two text fields, then 8 bytes 0xFF

  // Entries a socket's map pages may carry on this geometry.
  std::uint32_t MapLimit() const { return UsesLargePageTable() ? 2 * MAP_ENTRIES_PER_SECTOR : MAP_ENTRIES_PER_SECTOR; }

 protected:
  std::uint32_t MgmtBlockCount() const override { return 6; }
  unsigned MgmtBlocksUp() const override { return 4; }
  unsigned MgmtBlocksDown() const override { return 2; }
  std::uint32_t& MgmtBlk(unsigned e, int d) override;
  void AssignmentDone(int d) override;
  void KeysFirstRead() override { InitializePartInfo(); }
  void KeysAfterUnlockedRead() override;
  void PageImagesAlloc() override;
  bool UsesLargePageTable() const override { return m_page_size == 1024 || m_page_size == 2048; }
  void SpareValues512x16(unsigned char* page, unsigned char* spare, unsigned char kind) override;
  unsigned SpecialKindMax() const override { return KIND_EPIA; }
  void MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  // A map page of the socket's entries with lower <= bad block < upper, sector by sector.
  void MapPageWrite(unsigned char* img, int d, std::uint32_t lower, std::uint32_t upper) const;
  void EpiaPageWrite(unsigned char* img) const;

 private:
  // Copies the text of `key`, when set, into the 252-byte field at `field`.
  void EpiaTextRead(const char* key, unsigned char* field);
  bool m_page_img_in_work_space = false;
};
