// BBMgr_ADI_HiFFS: "ADI With HiFFS System" (uid 163). An eight-block boot partition at block 0
// whose blocks skip bad ones in place, a data area translated one to one, and a reserved region
// of T = M + V blocks at the top (from R = N - T): V map blocks, each a copy of the HiFFS map,
// and a pool of replacements counted down from the device's last block. The host sees the map
// copies as logical blocks W to W + V - 1 (W = I - T). Map pages: HiFFS map sectors (sequence
// page + copy x pages per copy) with a 3-byte Hamming ECC of the sector and a spare check in
// spare bytes 8 to 14.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_HiFFS_ADI";
  static constexpr std::uint32_t kBootBlocks = 8;

  explicit BBMgr_ADI_HiFFS(BBM_CTOR_PARAMS);
  ~BBMgr_ADI_HiFFS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_ADI_HiFFS, p); }

  void Initialize() override;
  // Boot blocks from the boot map, the map copies W.. from the socket's map blocks, every other
  // block at its own number or its replacement.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // W + V
  std::uint32_t NumBlocksReadGet() override;
  std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page) override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  // Slot 45: map blocks, replacements and the map of every socket. True on failure (never).
  virtual bool BMPBufferGenerate();

  void BootLoaderBlockMapGenerate();
  // Swaps the bytes of each pair (width 2) or reverses each 4-byte group (width 4) in place.
  void SwapEndianBuff(unsigned char* buf, std::uint32_t bytes, int width);
  // Spare bytes of a map page whose sector stands at its start.
  void SetSpareAreaValues(unsigned char* page);
  void MakeECC(const unsigned char* sector, unsigned char* ecc);
  void ECC_SpareGen(const unsigned char* spare, unsigned char* out);

  // ---- members, in the layout's order ----
  std::uint32_t m_rsv_start;                  // R
  std::uint32_t m_rsv_blks;                   // T
  std::uint32_t m_map_logblk;                 // W
  std::uint32_t m_page_bytes;                 // bytes of a page buffer
  std::uint32_t m_map_entries;                // T
  std::uint32_t* m_rsv_map_p[MAX_SOCKET_NUM];  // per socket T map entries, entry k for block R + k
  unsigned char* m_blank_page_p;              // all 0xFF
  unsigned char* m_map_page_p[MAX_SOCKET_NUM];  // per socket the map page being delivered
  std::uint32_t* m_boot_map_p[MAX_SOCKET_NUM];  // per socket the blocks of logical 0 to 7
  std::uint32_t* m_map_blk_p[MAX_SOCKET_NUM];   // per socket the V map blocks
  std::uint32_t m_boot_blks;                  // 8
  std::uint32_t m_bootcode_blks;              // "BootCode SizeBlock"
  std::uint32_t m_map_blks;                   // V

 private:
  void FreeBuffers();
};
