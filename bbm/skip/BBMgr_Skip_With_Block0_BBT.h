// BBMgr_Skip_With_Block0_BBT: "Skip With Block0 BBT". Per socket, a bad-block table over the
// first pages of block 0: the count of listed bad blocks and one byte per device block (FF
// good, A5 bad), in a page of 12 leading image bytes and sectors of 512 data bytes each
// followed by 13 bytes of BCH parity (t = 8 over GF(2^13)). Block 0 carries the image's first
// logical block under the table; blocks 1 to 4 take no image data; logical block L >= 1 goes
// to the L-th good block counted from block 5.
//
// Table page (2,048 + 64 bytes):      Table stream (the sectors' data, 2,048 bytes a page):
//   0      12   image bytes              page 0:  0..23 image, 24..27 count (LE32), 28.. map
//   12     512  sector 0 data            page p:  map bytes (M - 28) + (p - 1) M onward
//   524    13   parity of bytes 0..523   after the last map byte: image
//   537    512  sector 1 data, 1,049 its parity; 1,062 / 1,574; 1,587 / 2,099
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_With_Block0_BBT : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_With_Block0_BBT";
  static constexpr std::uint32_t LEAD_BYTES = 12;
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t PARITY_BYTES = 13;
  static constexpr std::uint32_t SECTOR_STRIDE = SECTOR_BYTES + PARITY_BYTES;
  static constexpr std::uint32_t COUNT_OFFSET = 24;  // stream offset of the count on page 0
  static constexpr std::uint32_t MAP_OFFSET = 28;    // stream offset of the first map byte on page 0
  static constexpr std::uint32_t FIRST_DATA_BLOCK = 5;
  static constexpr std::uint32_t RESERVED_BLOCKS = 4;  // blocks 1 to 4
  static constexpr unsigned char MAP_GOOD = 0xFF;
  static constexpr unsigned char MAP_BAD = 0xA5;

  explicit BBMgr_Skip_With_Block0_BBT(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_With_Block0_BBT() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_With_Block0_BBT, p); }

  // The base initialisation, the page-geometry check, block 0 selected for programming, the
  // table page count, the byte maps and table page buffers (made once, kept), ECC on.
  void Initialize() override;
  // Logical 0 from block 0; logical L >= 1 as L + 4 from block 5.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The table pages of block 0 per socket; every other page the image page.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks; sockets with blocks 1 to 4 all bad fail in one report; sockets on which
  // the programmable blocks don't fit from block 5 on fail each with its event-log line; the
  // byte maps are rebuilt from the lists.
  bool BadBlocksReadNotify() override;
  // The linear skip from `start`; a result past the device raises 40, except on a socket that
  // BadBlocksReadNotify failed for want of room, which takes no part in that block
  // (0xFFFFFFFF).
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;

  // The table encoder of the sectors (t even 2..40, bits a multiple of 32 up to 8,192, field 0
  // GF(2^13), 1 GF(2^14)).
  void CalcBCH8m3ECC(int t, int bits, int field, const unsigned char* data, unsigned char* ecc);
  // The four parities of a table page: bytes 0..523 into 524..536, then each further sector's
  // 512 data bytes into the 13 bytes after them.
  void GenECC4WholePage(unsigned char* page);

  unsigned char* m_bb_map_p[MAX_SOCKET_NUM];    // per socket, m_dev_blocks + 16 bytes (host)
  unsigned char* m_bbt_page_p[MAX_SOCKET_NUM];  // per socket, the table pages (host)
  std::uint32_t m_BBTPages;                     // table pages at the start of block 0
  std::uint8_t m_bbt_ecc_on;                    // table pages get their parity
  std::uint8_t m_no_room_mask;                  // sockets failed at power-up for want of room
};
