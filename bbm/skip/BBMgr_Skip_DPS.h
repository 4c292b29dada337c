// BBMgr_Skip_DPS: "Skip with DPS", the linear skip except for the last four logical blocks of
// the programmed range, which go to the four highest good blocks of the device. Page 0 of each
// of them carries the image's DPS boot structure, rewritten per socket for its bad blocks and
// given a fresh 24-bit ECC per 512-byte sector. A special mark map names the spare positions
// of the factory mark (spare bytes 0 and 53 on an 8-bit bus).
//
// DPS page: four sectors of 512 data bytes each followed by 16 spare bytes; structure offset o
// lies at page offset o + 16 * (o / 512). Fields rewritten (little-endian 32-bit):
//   0x34  a block number, moved past the socket's bad blocks
//   0x44  the socket's listed bad blocks
//   0x68 + 0x30 i (i = 0..14)  entry i's block word: the leading increasing run is moved
//   0x338 (page 0x348)         entry 15's block word, moved down past bad blocks at the top
//   spare bytes 6-8 of each sector: the sector's ECC, low byte first
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip_DPS : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_DPS";
  static constexpr std::uint32_t MAP_ENTRIES = 56;  // a 112-byte host buffer
  static constexpr std::uint32_t PAGE_BYTES = 2112;
  static constexpr std::uint32_t SECTOR_BYTES = 528;
  static constexpr std::uint32_t SECTORS = 4;
  static constexpr std::uint32_t TOP_BLOCKS = 4;  // logical blocks counted down from the device end
  static constexpr std::uint32_t BLOCK_OFS = 0x34;
  static constexpr std::uint32_t BAD_COUNT_OFS = 0x44;
  static constexpr std::uint32_t TABLE_ENTRIES = 16;

  explicit BBMgr_Skip_DPS(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) {}
  ~BBMgr_Skip_DPS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_DPS, p); }

  // Base initialisation, the mark map and the per-socket DPS page buffers.
  void Initialize() override;
  // The three-argument form from block 0.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image blocks that fit beside the bad-block maximum.
  std::uint32_t NumBlocksProgGet() override;
  // The programmed range less the four top blocks (0 for a range of fewer).
  std::uint32_t NumBlocksReadGet() override;
  // Page 0 of the four top blocks: one DPS page per socket; any other page the image.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override {
    BadBlockMgr::PageDataGetRead(block, page, data, info);
  }
  bool HasSpecialBBmark() override { return true; }
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }

  // Added behind the destructor: the linear skip from `start` below the four top blocks (40
  // past the device), the d-th good block from the device end for the top block N - d.
  virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);

  // Page offset of structure offset `o`.
  static std::uint32_t PageOffsetOf(std::uint32_t o) { return o + 16 * (o / 512); }
  // The rewrite of one socket's DPS page for its (ascending) bad-block list.
  void DpsPagePatch(unsigned char* page, int socket) const;
  // The 24-bit ECC of one sector's 512 data bytes, taken as 256 16-bit words.
  static std::uint32_t make_ecc_256word(const unsigned char* data);

  unsigned char* m_dps_page_p[MAX_SOCKET_NUM] = {};
  unsigned short* m_bbmark_map_p = nullptr;

 private:
  bool IsTopBlock(std::uint32_t logical) {
    return std::int64_t{logical} >= std::int64_t{NumBlocksProgGet()} - std::int64_t{TOP_BLOCKS};
  }
};
