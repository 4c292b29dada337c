// BBMgr_Skip_PalmOne: the linear skip from block 0, and page 15 of logical block 0 (the first
// good block) replaced on every socket by a list of its bad blocks.
//
// Table page (byte offsets; main area first, spare area behind it; n = listed bad blocks):
//   0..3            CE FA AD BA (the start marker 0xBAADFACE, least significant byte first)
//   4..7            n, least significant byte first
//   8 + 4k ..       entry k, the k-th listed block, 32 bits least significant byte first
//   8 + 4n ..       AF DE FE CA (the end marker 0xCAFEDEAF)
//   rest of main    FF
//   spare 1..4      calc_crc of the main area, least significant byte first (2,048-word
//                   pages, whose mark sits at spare 0); spare 0..3 on other page sizes
//   rest of spare   FF
// calc_crc is the CRC-32 of polynomial 0x04C11DB7, most significant bit first, started from
// the complement of the first four bytes read big-endian and complemented at the end: on a
// page whose last four main bytes are FF it equals CRC-32/MPEG-2 of the bytes before them.
#pragma once

#include <array>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip_PalmOne : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_PalmOne";
  static constexpr std::uint32_t TABLE_BLOCK = 0;
  static constexpr std::uint32_t TABLE_PAGE = 15;
  static constexpr std::uint32_t HEAD_MAGIC = 0xBAADFACE;
  static constexpr std::uint32_t TAIL_MAGIC = 0xCAFEDEAF;

  explicit BBMgr_Skip_PalmOne(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_PalmOne() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_PalmOne, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // Per socket: the list and count of the table page from its bad-block list.
  void MapBlocks();
  // The CRC table: the shared most-significant-bit-first table of 0x04C11DB7.
  static const std::array<std::uint32_t, 256>& crc32_init();
  // The page check over `length` bytes (at least 4).
  static std::uint32_t calc_crc(const unsigned char* data, std::uint32_t length);

  // ---- data, after the base ----
  unsigned char* m_bbt_hi_p[4];     // m_dev_blocks: bits 15..8 of each listed block
  unsigned char* m_bbt_lo_p[4];     // m_dev_blocks: bits 7..0
  std::uint32_t* m_bbt_list_p[4];   // 2 x m_dev_blocks bytes: the entries of the page
  std::uint32_t m_bbt_head_magic;
  std::uint32_t m_bbt_tail_magic;
  unsigned char* m_bbt_page_p[4];   // main plus spare bytes
  std::uint32_t m_bbt_count[4];

 private:
  void TablePageBuild(int s);
  std::uint32_t Listed(int s) const;
  std::uint32_t ListRoom() const { return m_dev_blocks / 2; }
};
