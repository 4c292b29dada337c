// BBMgr_TD_HIFFS: "MTK_MTD_MP" (uid 214). A reserved region of M + 2 blocks at the top of the
// device (from G = N - M - 2) holds two map blocks and the replacements of bad blocks, counted
// down from the device's last block. Page 0 of each map block carries a HiFFS map sector.
//
// HiFFS map sector, 512 bytes, little-endian:
//   0    4    magic 0E C7 B3 5D
//   4    4    sequence number of the map page
//   8    4    index of the page within its map copy
//   12   480  120 entries, entry k for block G + k of the region
//   492  16   zero
//   508  4    sum mod 2^32 of the 127 words at 0..507
// Entries: 00FFFFFF free, 00FFFFFC map block, 00FFFFF9 bad region block, FFFFFFFF beyond the
// region, any other value the bad block whose data the entry's block carries.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace hiffs {

inline constexpr std::uint32_t kEntryFree = 0x00FFFFFF;
inline constexpr std::uint32_t kEntryMapBlock = 0x00FFFFFC;
inline constexpr std::uint32_t kEntryBad = 0x00FFFFF9;
inline constexpr std::uint32_t kEntryNone = 0xFFFFFFFF;
inline constexpr std::uint32_t kSectorBytes = 512;
inline constexpr std::uint32_t kSectorEntries = 120;
inline constexpr std::uint32_t kEntriesOffset = 12;
inline constexpr std::uint32_t kChecksumOffset = 508;

// Writes the 512-byte map sector: magic, sequence, page index, the 120 entries, 16 zero bytes
// and the checksum.
void MapSectorWrite(unsigned char* sector, std::uint32_t sequence, std::uint32_t page_index,
                    const std::uint32_t entries[kSectorEntries]);

}  // namespace hiffs

class BBMgr_TD_HIFFS : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_TD_HIFFS";

  explicit BBMgr_TD_HIFFS(BBM_CTOR_PARAMS);
  ~BBMgr_TD_HIFFS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_TD_HIFFS, p); }

  // Selects the two map blocks and takes the other logical blocks of the reserved region out
  // of the selection: the target keeps that region for the map and the replacements.
  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // min(I, N)
  std::uint32_t NumBlocksReadGet() override;
  // Image data; page 0 of the map blocks per socket from the map pages.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // ---- members, in the layout's order ----
  std::uint32_t m_map_logblk_1;                        // second map copy: NumBlocksProgGet() - M - 1
  std::uint32_t m_map_logblk_2;                        // first map copy: NumBlocksProgGet() - M - 2
  std::uint32_t m_rsv_start;                           // G = N - M - 2
  std::uint32_t m_Map_PhyBlk_1[MAX_SOCKET_NUM];        // physical block of the second copy
  std::uint32_t m_Map_PhyBlk_2[MAX_SOCKET_NUM];        // physical block of the first copy
  unsigned char* m_map_page_seq0_p[MAX_SOCKET_NUM];    // map page of sequence 0 (second copy)
  unsigned char* m_map_page_seq1_p[MAX_SOCKET_NUM];    // map page of sequence 1 (first copy)

 private:
  void MapPagesBuild(int socket);
};
