// BBMgr_ST_SKIP_BBT: "ST Skip Bad Blocks". The linear skip, and per socket a two-bit bad-block
// table in the highest good block of the device (main) and the next good block below it
// (mirror), in the layout of STMicroelectronics' U-Boot: page 0 of a table block holds the
// table, its last page a signature page; every 1,024 bytes of either carry 32 bytes of BCH
// parity (t = 18 over GF(2^14), x^14 + x^5 + x^3 + x + 1). The two logical blocks after the
// image's last ordinary block stand for the mirror and the main table.
//
// Table T (the page's main area): byte j holds blocks 4j..4j+3, block 4j+k in bits 2k and
// 2k+1; 11 good, 00 bad; FF past the last block. On the flash: T[0..1023], its parity (32),
// T[1024..2047], its parity (32). Signature page: "Bbt0" (main) or "1tbB" (mirror), version 1,
// FF FF FF, 8 x 10, 4 x 20, "STMicroelectronics U-Boot (stm24_0120)" and 0, FF to 1,023, then
// the stored 32-byte fields at 1,024 and 2,080. On a 16-bit bus the byte pairs are swapped.
//
// At power-up the top four blocks are read back: a device whose table block carries a valid
// main signature is being programmed again and its bad blocks come from that table; new and
// re-programmed devices are not mixed in one run.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_ST_SKIP_BBT : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_ST_SKIP_BBT";
  static constexpr std::uint32_t UNIT_DATA_BYTES = 1024;
  static constexpr std::uint32_t UNIT_PARITY_BYTES = 32;
  static constexpr std::uint32_t UNIT_BYTES = UNIT_DATA_BYTES + UNIT_PARITY_BYTES;
  static constexpr std::uint32_t SIG_PAGE_BYTES = 2 * UNIT_BYTES;  // bytes the signature page fills
  static constexpr std::uint32_t TOP_BLOCKS = 4;                   // blocks searched for the tables
  static constexpr int TABLE_PAGES_READ = 8;

  explicit BBMgr_ST_SKIP_BBT(BBM_CTOR_PARAMS);
  ~BBMgr_ST_SKIP_BBT() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_ST_SKIP_BBT, p); }

  using BBMgr_Skip::BlockNumTranslate;
  // The base initialisation, the geometry check, the signature pages, the block info, per
  // socket the table page and read-back buffers; both table logical blocks selected.
  void Initialize() override;
  // The image blocks, at most the device less the bad-block maximum plus the two tables.
  std::uint32_t NumBlocksProgGet() override;
  // Table logical blocks: page 0 each socket's table page, the last page the signature page,
  // other pages no data. Every other block: the image page.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks; a socket with three or more of the top four blocks bad fails; then the
  // table pages are built and placed; a socket whose ordinary blocks would reach a table
  // block fails.
  bool BadBlocksReadNotify() override;
  int GetNumBlocksPreProg() override { return 1; }
  // The main table's block on each socket; answers the main table's logical block.
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* block) override;
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark() override;
  // Pages 0 and last of blocks D - 1, D - 2, D - 3, D - 4 in turn.
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override { return TABLE_PAGES_READ; }
  bool BB_GetBadBlockInfo(unsigned char* info) override;
  // Table logical blocks to the socket's table blocks; other blocks skipped linearly from
  // block 0. An ordinary block that would reach the socket's mirror block (or the device's
  // end) takes no part on a socket that is out of the job or failed for want of room
  // (0xFFFFFFFF); on an active socket it raises 40.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;

  // The table page of a socket from its bad-block list, the parities, the table blocks.
  void MapBlocks();
  void MakeSpare(int socket, const unsigned char* table);
  // Units of the table T with their parities into `page` (m_page_sz_bytes bytes).
  void CalculateECC(const unsigned char* table, unsigned char* page);
  // 32 parity bytes of one 1,024-byte unit.
  static void bch_encoder(const unsigned char* unit, unsigned char* parity);
  // A page read back (one 16-bit entry per bus word) into bytes.
  void Flexmemcpy(unsigned char* dst, const unsigned short* src);
  // Byte j of a table as it lies in a page: unit j / 1,024, skipping the parities before it.
  static std::uint32_t TableByteOffset(std::uint32_t j) {
    return (j / UNIT_DATA_BYTES) * UNIT_BYTES + j % UNIT_DATA_BYTES;
  }

  unsigned char* m_read_page_p[MAX_SOCKET_NUM];  // per socket, a page read back (host)
  unsigned char* m_table_info;                   // per device block, bit n: socket n's table marks it bad (host)
  unsigned char m_FoundTableInDevice[MAX_SOCKET_NUM];
  unsigned char* m_bBBT_mirror_sig;              // free store
  unsigned char* m_bBBT_main_sig;                // free store
  unsigned char* m_table_page_p[MAX_SOCKET_NUM];  // per socket, the table page to write (free store)
  std::uint32_t m_location_mirror[MAX_SOCKET_NUM];
  std::uint32_t m_location_main[MAX_SOCKET_NUM];
  std::uint32_t m_mirror_logical_blk;
  std::uint32_t m_main_logical_blk;
  char m_evt_text[100];
  std::uint8_t m_no_room_mask;  // sockets failed at power-up: ordinary blocks reach a table block

 private:
  void SignaturePageBuild(unsigned char* page, bool main);
};
