// BBMgr_SkipWithBBT7ByteECC: "Skip BBT With 7ByteECC". The linear skip; the image's logical
// blocks 0 and 1 hold boot pages, 2 and 3 a bad-block list and its copy. Per socket the scheme
// writes into them where logical blocks 1, 2 and 3 really are and the socket's bad-block list,
// and gives every page it changes a new 7-byte BCH ECC over its first 520 bytes (t = 4 over
// GF(2^13), most significant bit first). 8-bit devices with 2,048 + 64-byte pages only.
//
// Boot page (every page of logical blocks 0 and 1), numbers little-endian:
//   514  3  pages 0..7: physical block of logical 1 times 64 (its first page's address)
//   517  1  low byte of the physical block of logical 2;  518  1  the same of logical 3
//   520  7  ECC of bytes 0..519, when 514..518 differ from the image's
// List page (page 0 of logical blocks 2 and 3):
//   0    2 per block  the listed bad blocks but block 0, ascending, 256 of them
//   512  2  from the image (BB FF marks a list)
//   514  2  physical block of the other list block
//   520  7  ECC of bytes 0..519, when 514..515 differ from the image's or the list is not empty
//   528  2 per block  entries 257 onward;  1,041  7  ECC of bytes 528..1,039 (over 256 entries)
//
// At power-up the boot page names the list block (byte 517, when byte 512 is C9) and the list
// is read back: a device that carries one is being programmed again and its bad blocks come
// from it; new and re-programmed devices are not mixed.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_SkipWithBBT7ByteECC : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_BBT_with_7ByteECC";
  static constexpr std::uint32_t BOOT_PAGES_KEPT = 64;   // block-0 ECCs kept per socket
  static constexpr std::uint32_t BOOT_ADDR_PAGES = 8;    // pages carrying the address of logical 1
  static constexpr std::uint32_t ECC_BYTES = 7;
  static constexpr std::uint32_t ECC_MSG_BYTES = 520;
  static constexpr std::uint32_t LIST_AREA_ENTRIES = 256;
  static constexpr std::uint32_t LIST_ENTRIES_MAX = 2 * LIST_AREA_ENTRIES;
  static constexpr std::uint32_t LIST_SECOND_AREA = 528;
  static constexpr std::uint32_t LIST_SECOND_ECC = 1041;
  static constexpr std::uint16_t DEFAULT_LIST_BLOCK = 2;

  explicit BBMgr_SkipWithBBT7ByteECC(BBM_CTOR_PARAMS);
  ~BBMgr_SkipWithBBT7ByteECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SkipWithBBT7ByteECC, p); }

  using BBMgr_Skip::BlockNumTranslate;
  // The base initialisation, the geometry check, the block info and page buffers.
  void Initialize() override;
  // The linear skip from block 0 that spares sockets out of the job; such a socket past the
  // device takes no part in the block (0xFFFFFFFF).
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  // Logical blocks 0 and 1 boot pages, 2 and 3 list pages (one buffer per socket); all else
  // the image page.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks; the kept boot-page ECCs belong to the devices before.
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override { return BBMARK_TABLE; }
  // Index 0 block 0 page 0; 1 to 4 the list block of socket index - 1, page 0.
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override { return 5; }
  bool BB_GetBadBlockInfo(unsigned char* info) override;

  bool CreateBootPage(std::uint32_t block, std::uint32_t page, unsigned char* data[4]);
  bool CreateBBTablePage(std::uint32_t block, std::uint32_t page, unsigned char* data[4]);
  void BBT_PageAnalyzeResult();
  // The 7-byte ECC of at most 520 bytes; -1 (nothing written) for a longer length.
  static int ecc_caculator(const unsigned char* data, std::uint32_t length, unsigned char* out);
  // Byte k of a page read back (the low byte of 16-bit entry k, entries big-endian).
  static unsigned ReadByte(const unsigned short* page, std::uint32_t k);

  unsigned char m_table_found[MAX_SOCKET_NUM];
  unsigned char m_table_found_mask;
  unsigned char* m_page_p[MAX_SOCKET_NUM];        // per socket, the page being built (host)
  unsigned char* m_table_info;                    // per device block, bit n: socket n's list names it (host)
  std::uint16_t m_list_blk[MAX_SOCKET_NUM];       // per socket, the list block read back
  unsigned short* m_read_page_p[MAX_SOCKET_NUM];  // per socket, a list page read back (host)
  unsigned char m_boot_ecc[MAX_SOCKET_NUM][BOOT_PAGES_KEPT][ECC_BYTES];  // block-0 page ECCs
  std::uint64_t m_boot_ecc_kept[MAX_SOCKET_NUM];  // bit p: m_boot_ecc of page p holds a value
};
