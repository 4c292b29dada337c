// BBMgrLexmarkRBA: "Lexmark RBA style". The last R blocks of the device are a reserved area out
// of the program selection; every listed bad block of a socket is replaced by a block counted
// down from Next, the next block of the reserved area (the lowest bad block takes Next - 1, the
// next Next - 2, ...). Translation follows replacements until it reaches an unlisted block.
//
// The table lives in block 0 of the image, per socket:
//   page 0         bytes 68-79, 104-111 and 132-135: device fields (IDs, block and device size,
//                  most bad blocks, the entries' offset, main-area bytes)
//   page 30 / 63   (512 / 2,048 main bytes) from byte 0 / 1,024: entry i = bad << 16 | replacement
// each 32-bit field in the data swap mode's byte order (2: little-endian, 1: 16-bit halves high
// half first, other: big-endian). The 512-byte sector so changed gets a 16-byte spare: 0x00, the
// CRC byte three times, the 24-bit ECC word three times (least significant byte first).
//
// At power-up the table is read back from block 0 of the devices (BBMARK_TABLE style).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgrLexmarkRBA : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Lexmark_RBA";
  static constexpr const char* KEY_MANUFACTORY_ID = "Lex: Manufactory ID";
  static constexpr const char* KEY_DEVICE_ID = "Lex: Device ID";
  static constexpr const char* KEY_RSV_COUNT = "Lex: Number of Reserved blocks";
  static constexpr const char* KEY_RSV_NEXT = "Lex: Next Block of Reserved Area";
  static constexpr const char* KEY_SWAP_MODE = "Lex: Data Swap Mode";
  static constexpr const char* KEY_MAX_BITS_BLOCK = "Max Error Bits Per Block";
  static constexpr const char* KEY_NO_BITS_START = "No Error Bits Area: Start Block";
  static constexpr const char* KEY_NO_BITS_NUM = "No Error Bits Area: Num Blocks";

  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t SPARE_BYTES = 16;        // spare of one rewritten sector
  static constexpr std::uint32_t ENTRIES_AT = 176;        // the entries inside the table page
  static constexpr std::uint32_t READ_BACK_ENTRIES = 64;  // entries read back at least

  explicit BBMgrLexmarkRBA(BBM_CTOR_PARAMS);
  ~BBMgrLexmarkRBA() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrLexmarkRBA, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image up to the reserve.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // The image page; block 0's pages 0 and 30 / 63 per socket with the socket's table fields.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image page (the scheme's buffers untouched).
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(unsigned char* blockMasks) override;

  // 0 inside the no-error-bits area, else the page's limit.
  int ErrorBitsAllowedPerSector(int block) override;
  int TotallyErrorBitsAllowedInBlock(int block) override;

  // Per socket: b = logical, then while b is listed, its replacement. `start` is not used. A
  // result past the device, or a chain longer than the socket's replacements, raises 40.
  virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);

  // `value` at `out` in the byte order of data swap mode `mode`, and back.
  static void Put32(unsigned char* out, std::uint32_t value, std::uint32_t mode);
  static std::uint32_t Get32(const unsigned char* in, std::uint32_t mode);

  std::uint32_t m_rsv_blk_cnt;    // R
  std::uint32_t m_rsv_next_blk;   // Next
  std::uint32_t m_swap_mode;
  std::uint32_t m_manufactory_id;
  std::uint32_t m_device_id;
  std::uint32_t m_entries_offset;  // byte position of the entries inside block 0's main data
  unsigned char* m_tbl_page_p[MAX_SOCKET_NUM];   // per socket, the table page (host)
  std::uint32_t* m_rsv_map_p[MAX_SOCKET_NUM];    // per socket, R replacements (host)
  unsigned char* m_out_page_p[MAX_SOCKET_NUM];   // per socket, the output page (host, on first use)
  int m_analysis[MAX_SOCKET_NUM];                // -1 until the socket's table has been read back
  unsigned char* m_BadBlockInfo_p;               // per device block, bit s = bad on socket s
  int m_max_bits_per_block;
  std::uint32_t m_no_bits_start;
  std::uint32_t m_no_bits_num;

 private:
  // The table page of the entries (30 or 63), and the sector's byte inside the page.
  std::uint32_t TablePageGet() const;
  std::uint32_t EntriesAtGet() const;
  // Entries one socket's table sector holds.
  std::uint32_t EntriesFitGet() const;
  std::uint32_t ListedGet(int s) const;
  // Socket index s's replacements and table page; true when the host answered a failure with 0.
  bool SocketTableBuild(int s);
  // The spare of the sector at `sector` into `spare`.
  static void SectorSpareFill(const unsigned char* sector, unsigned char* spare);

  std::uint32_t m_rep_count[MAX_SOCKET_NUM];  // list entries with a valid replacement
};
