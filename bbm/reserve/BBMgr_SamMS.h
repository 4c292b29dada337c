// BBMgr_SamMS: "Samsung Windows CE style". Per socket a bad-block information table (BBFI) in
// the last good block of the device: one 16-bit word per device block, 0xFFFF for a good block,
// the replacement block for a bad one, replacements taken downward from the block below the
// BBFI block. The image goes one page early: its first page is page 0 of the BBFI block and
// every other image page goes one page before its place in the image. Bad-block mark offset 2.
//
// Table pages (pages 1 to the last of the BBFI block), M main words and S spare words a page,
// laid out for a 16-bit bus:
//   page 1:      word 0 the count (written last), words 1..M-1 blocks 0..M-2
//   page 1 + k:  blocks kM - 1 .. (k + 1)M - 2
//   spare area of a completed page: the image's first page's spare, bytes 8-10 the 512-byte
//   Hamming code of the page's first 512 main bytes (taken when the page is completed)
// Words little-endian.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_SamMS : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_SamMS";
  static constexpr std::uint32_t BB_MARK_OFFSET = 2;
  static constexpr std::uint32_t ECC_SPARE_OFFSET = 8;  // spare bytes 8 to 10 take the code

  // One socket's table state.
  struct BbfiRecord {
    std::uint32_t m_bbfi_blk;       // the BBFI block: the last good block of the device
    std::uint32_t m_bbfi_count;     // the count written into word 0
    std::uint32_t m_next_repl_blk;  // next candidate replacement block
    unsigned char* m_bbfi_buf_p;    // table pages, m_bbfi_buf_bytes (host)
  };

  explicit BBMgr_SamMS(BBM_CTOR_PARAMS);
  ~BBMgr_SamMS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  // Refuses a bus other than 16 bits and a table that does not fit the block; takes the buffers
  // and the image's first page; then the base initialisation.
  void Initialize() override;
  // The BBFI's logical block to the BBFI block; any other through the socket's table.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // The shifted image pages, and the BBFI block's pages per socket.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // Byte address of `block`'s word in a table buffer.
  unsigned char* GetPointerToBlockInBBFI(unsigned char* table, std::uint32_t block) const;

  BbfiRecord m_bbfi[MAX_SOCKET_NUM];
  unsigned char* m_first_page_p;  // the image's first page (host)
  unsigned char* m_next_page_p;   // an image page fetched at a range's end (host)
  unsigned char* m_first_spare_p;  // spare area of the image's first page (host)
  std::uint32_t m_bbfi_buf_bytes;  // table bytes: (pages per block - 1) pages
  std::uint32_t m_spare_bytes;

 private:
  std::uint32_t BbfiLogicalBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
  std::uint32_t BbfiByteOffset(std::uint32_t block) const;
  bool Listed(int d, std::uint32_t block) const { return ListedBadBlocksIn(d, block, block) != 0; }
  // Builds socket index `d`'s table; true when the host answered a report with 0.
  bool TableBuild(int d);
  bool ExcessReport(int d);
  // The host buffer `buf` of `bytes` unless taken already; 553 naming `what` without memory.
  bool BufTake(unsigned char*& buf, std::uint32_t bytes, const char* what);
  // The image page at byte `offset` into `dst`: 0xFF beyond the image, 553 on a short read.
  void ImagePageFetch(std::uint64_t offset, unsigned char* dst);
};
