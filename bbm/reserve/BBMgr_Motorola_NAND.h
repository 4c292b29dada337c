// BBMgr_Motorola_NAND: "Motorola NAND". The top of each socket's device is reserved: bad blocks
// of the data area get replacements from the bottom of the reserved region upwards, and the
// five highest good blocks hold the table blocks, each tagged by a marker in page 0's spare:
//
//   logical   marker   content
//   L - 5     "fN0i"   NFI: the BBT pages
//   L - 4     "bB0t"   BBT0: 2 bits a block, 11 good, 00 bad
//   L - 3     "t1Bb"   BBT1: the same
//   L - 2     "bB0m"   BBM0: a 16-bit entry a block, replacement - R0, 0xFFFF none
//   L - 1     "m1Bb"   BBM1: the same
//
// with N device blocks, M the bad-block maximum, I image blocks, L = I - M, R0 = N - M - 5 the
// first block of the reserved region, P main bytes a page. Table pages: every 512-byte sector
// of the main area has a 3-byte Hamming code at spare 40 + 3i (on a 16-bit bus the codes of a
// sector pair a, c stand as a1 a0 c0 a2 c2 c1); page 0 has 0x00 in spare byte 1 and the marker
// in the page's last four bytes. 16-bit table words are little-endian on an 8-bit bus and one
// bus word (high byte first in the buffer) on a 16-bit bus.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Motorola_NAND : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Motorola_NAND";
  static constexpr const char* NFI_MARKER = "fN0i";
  static constexpr const char* BBT0_MARKER = "bB0t";
  static constexpr const char* BBT1_MARKER = "t1Bb";
  static constexpr const char* BBM0_MARKER = "bB0m";
  static constexpr const char* BBM1_MARKER = "m1Bb";
  static constexpr std::uint32_t TABLE_BLOCKS = 5;
  static constexpr std::uint32_t ECC_SPARE_OFFSET = 40;
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t MAP_ENTRIES = 64;
  static constexpr std::uint32_t MAX_DEV_BLOCKS = 8192;

  explicit BBMgr_Motorola_NAND(BBM_CTOR_PARAMS);
  ~BBMgr_Motorola_NAND() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Motorola_NAND, p); }

  // The buffers, the plan checks and (once) the special bad-block-mark map.
  void Initialize() override;
  // Data blocks to themselves or their replacement, table blocks to the socket's highest good
  // blocks (NFI highest); blocks at or above the programmable count are left as given.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // Image pages; table blocks per socket from the table buffers with ECC and marker.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  // True when the host gave a buffer for the map.
  bool HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;

  // Per socket the BBT and BBM images and every list entry's replacement.
  virtual void MapTableGenerate();
  // The candidate from R0 upwards at which the count of unlisted candidates reaches j + 1.
  virtual std::uint32_t FindReplacement(std::uint32_t block, unsigned short j, int socket);
  // Marks `block` bad (00) in a BBT image.
  virtual void UPDATE_BBT(std::uint32_t block, unsigned char* table);
  // Stores replacement - R0 as `block`'s BBM entry; answers the stored value.
  virtual std::uint32_t UPDATE_BBM(std::uint32_t block, unsigned char* table, std::uint32_t replacement);
  // 0x00 in spare byte 1 and the table block's marker in the page's last four bytes.
  virtual void InsertTableMarker(std::uint32_t block, unsigned char* page);

  // The 3-byte code of a 512-byte sector; width 1 (8-bit bus) or 2 (16-bit bus).
  void ECC_Hamming_3BYTE(const unsigned char* sector, unsigned char* ecc, unsigned char width) const;

  // Logical number of the first table block (L - 5); false when the image has no room for them.
  bool TableBlocksFirst(std::uint32_t& first) const;
  // The codes of the page's main-area sectors into its spare area.
  void TablePageEccWrite(unsigned char* page) const;

  unsigned char* m_blank_page_p;
  std::uint32_t m_bbt_pages;     // pages of one BBT copy
  std::uint16_t m_marker_len;
  std::uint32_t m_last_data_blk;  // N - M - 1
  unsigned char* m_bbt_buf_p[MAX_SOCKET_NUM];
  unsigned char* m_bbm_buf_p[MAX_SOCKET_NUM];
  unsigned short* m_spbbmark_p;
  std::uint32_t m_bbm_pages;  // pages of one BBM copy

 private:
  std::uint32_t MainBytes() const { return m_page_size * m_dev_word_size; }
  std::uint32_t ReservedStart() const { return m_dev_blocks - m_blk_bad_max - TABLE_BLOCKS; }
  bool Listed(int socket, std::uint32_t block) const { return ListedBadBlocksIn(socket, block, block) != 0; }
  // A host buffer of `bytes` filled with 0xFF unless taken already; 553 `msg` without memory.
  void BufTake(unsigned char*& buf, std::uint32_t bytes, const char* msg);
};
