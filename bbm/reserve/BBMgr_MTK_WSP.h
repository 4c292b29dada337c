// BBMgr_MTK_WSP: "WSP NAND Training". With D device blocks and T = "Bad Block Table Size":
//
//   0 .. D - T - 3        the image's blocks at their own numbers, a bad one replaced by the
//                         next good pool block
//   D - T - 2 .. D - 3    the pool (pool start = D - T - 2)
//   D - 2, D - 1          logical table blocks: the socket's two highest good blocks
//
// The table blocks take the image's last two blocks as templates, with per socket:
//   page 0      bytes 12-13: the first free pool block, 16-bit little-endian
//   page 3      the bit mask from the main area's start: bit b % 8 of byte b / 8 is block b,
//               1 good, 0 bad (listed bad blocks below the pool start)
//   page 4 + k  the bad-block table's bytes k c .. k c + c - 1 (c = half the main area): the
//               listed bad blocks below the pool start, 16-bit little-endian, then 0xFF
// On a 16-bit bus these are merged into the page with its byte pairs exchanged, and exchanged
// back. Above 512 main words each merged page gets the chunk code of UpdateECCLargeBlk.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_MTK_WSP : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_WSP";
  static constexpr const char* m_spec_func_BBT_size = "Bad Block Table Size";
  static constexpr const char* m_spec_func_bitmask_size = "Bit Mask Table Size";
  static constexpr std::uint32_t NEXT_FREE_OFFSET = 12;  // page 0 bytes 12 and 13
  static constexpr std::uint32_t BIT_MASK_PAGE = 3;
  static constexpr std::uint32_t TABLE_FIRST_PAGE = 4;
  static constexpr std::uint32_t ECC_MAIN_BYTES = 2048;  // what the chunk code covers
  static constexpr std::uint32_t ECC_SPARE_BYTES = 64;

  explicit BBMgr_MTK_WSP(BBM_CTOR_PARAMS);
  ~BBMgr_MTK_WSP() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK_WSP, p); }

  void Initialize() override;
  // Image blocks to themselves or their replacement, D - 1 and D - 2 to the table blocks, pool
  // blocks to 0xFFFFFFFF; 40 at or beyond D.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page) override;
  std::uint32_t NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page) override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  // Replacements, table blocks, bit masks and tables of every socket; 1 when the host answered
  // a report with 0.
  virtual int CalculateReplacementBlks();

  // The chunk codes of a 2,048-byte page into its spare area (spare: the bytes after the main).
  void UpdateECCLargeBlk(unsigned char* page, unsigned char* spare) const;
  unsigned calculate_ecc1(const unsigned char* data, unsigned mask) const;
  unsigned calculate_ecc2(const unsigned char* data, unsigned mask) const;

  std::uint32_t m_usBBTSize;
  std::uint32_t m_usBitMaskSize;
  std::uint32_t m_pool_start;
  std::uint32_t m_reserved_size;
  std::uint32_t m_user_blocks;
  std::uint32_t m_page_image_bytes;
  std::uint32_t m_next_free_blk[MAX_SOCKET_NUM];
  std::uint32_t m_table_blk[MAX_SOCKET_NUM][2];
  unsigned char* m_bbt_p[MAX_SOCKET_NUM];       // bad-block table, m_usBBTSize bytes
  unsigned char* m_bitmask_p[MAX_SOCKET_NUM];   // bit mask, m_usBitMaskSize bytes
  unsigned char* m_page_buf_p[MAX_SOCKET_NUM];  // one page image

 private:
  bool Listed(int socket, std::uint32_t block) const { return ListedBadBlocksIn(socket, block, block) != 0; }
  // The replacement of a listed block (its entry's second word), or the block itself.
  std::uint32_t Replaced(int socket, std::uint32_t block) const;
  bool SocketReport(const char* fmt, std::uint32_t n, int d);
  void BuffersFree();
};
