// IceraScheme: the boot-flash layout of ICERA modems, shared by "BBM ICERA" and "BBM ICERA 4bit
// ECC", which differ only in the page code of the two table pages of each header block.
//
// Areas of the device:
//   blocks 0 .. H-1     header copies, one to one: page 0 the header page, page 1 the bitmap of
//                       the socket's bad blocks, the other pages from the image
//   blocks H .. F-1     K boot-code copies of B blocks, skipping bad blocks from H on; blocks
//                       H + B K .. F-1 are the area's spare and are not programmed
//   blocks F ..         up to five file-system partitions (start, data blocks), each skipping bad
//                       blocks from its start; the gap behind its data is its spare
//
// Header page (flash byte order; the rest of the page, spare included, from the image):
//   0..3    checksum (CalculateChecksumI4 over bytes 4..59), least significant byte first
//   16..19  m_dev_blocks, least significant byte first
//   20..23  the copy index: its low byte, then three 00
//   24..39  physical start block of boot-code copies 0..3 on this socket (logical H + c B
//           skipped from H), least significant byte first; four values whatever K is
// Bitmap page: main area 00 but bit (b & 7) of byte b >> 3 for each listed bad block b; spare FF.
// Page code: in the spare area at 8 + 16 f for fragment f of 528 bytes (the derived scheme's).
// On a 16-bit bus the pages handed out hold every byte pair exchanged.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class IceraScheme : public BadBlockMgr {
 public:
  static constexpr int FS_PARTITIONS = 5;
  static constexpr std::uint32_t FRAGMENT_BYTES = 528;  // a page-code fragment
  static constexpr std::uint32_t FRAGMENT_SPARE = 16;   // spare bytes per fragment
  static constexpr std::uint32_t CODE_OFFSET = 8;       // of a fragment's code within its spare share
  static constexpr std::uint32_t HEADER_SUM_BYTES = 56;  // header bytes 4..59
  static constexpr std::uint32_t BOOT_COPY_FIELDS = 4;

  // What differs between the two schemes besides the page code.
  struct Variant {
    const char* file;        // source file name text of raises
    const char* class_name;  // class name of the debug lines
  };

  IceraScheme(BBM_CTOR_PARAMS, const Variant& variant);
  ~IceraScheme() override;

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }
  int BB_QueryStyle() override { return BBMARK_TABLE; }
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
  bool BB_GetBadBlockInfo(unsigned char* blockMasks) override;

  // Index of the used partition whose data range [start, start + data) holds block; -1 none.
  int FindFSPartition(std::uint32_t block);
  // Sum over length / 4 little-endian words w of ((w & 0xFFFF) << 8) | ((w >> 16) & 0xFF), folded
  // to 16 bits, complemented.
  static std::uint32_t CalculateChecksumI4(const unsigned char* data, std::uint32_t length);
  // Partition p starts below NumBlocksProgGet and has data blocks.
  bool PartitionUsed(int p);

  // ---- data, after the base ----
  std::uint32_t m_dwRBAStartBlk;
  std::uint32_t m_dwRBABlks;
  std::uint32_t m_dwUBAStartBlk;
  std::uint32_t m_dwUBABlks;
  std::uint32_t m_dwLastTablePage;  // last bitmap page accepted at read-back; all ones none
  unsigned char* m_BadBlockInfo_p;  // m_dev_blocks bytes: bit s = bad by socket s's bitmap
  std::uint32_t m_dwNumHeaderCpy;
  std::uint32_t m_dwMaxBBallowedWithinHeaderArea;
  std::uint32_t m_dwBootCodeBlocks;
  std::uint32_t m_dwBootCodeCopies;
  std::uint32_t m_dwImageFSStartBlock;
  std::uint32_t m_dwFSStartBlk[FS_PARTITIONS];
  std::uint32_t m_dwFSDataBlks[FS_PARTITIONS];
  std::int32_t m_dwFSMaxBB[FS_PARTITIONS];
  std::uint32_t m_dwBootSpareBlks;
  unsigned char* m_HeaderPage_p[MAX_SOCKET_NUM];
  unsigned char* m_BitmapPage_p[MAX_SOCKET_NUM];
  unsigned char* m_EccPage_p[MAX_SOCKET_NUM];

 protected:
  // Adds the page code to a finished page in the byte order handed out.
  virtual void PageCodeAdd(unsigned char* page) = 0;
  // Checks the code of a page read back (in m_EccPage_p[s], as packed from the read) of table
  // page `index`; false after writing the scheme's diagnostics when it differs.
  virtual bool PageCodeCheck(int index, int s, unsigned char* page) = 0;
  // Fragments of a page.
  std::uint32_t FragmentsGet() const { return m_page_size_bytes / FRAGMENT_BYTES; }
  // Spare offset of fragment f's code.
  std::uint32_t CodeOffsetGet(std::uint32_t f) const { return m_mainarea_sz_bytes + CODE_OFFSET + FRAGMENT_SPARE * f; }
  // Exchanges the byte pairs of a page on a 16-bit bus (between flash and hand-out order).
  void BusOrderSwap(unsigned char* page);
  unsigned char* BufferGet(std::uint32_t bytes, unsigned short line);

  Variant m_variant;

 private:
  void GeometryCheck();
  void KeysRead();
  void PartitionsSet();
  // Physical start of boot-code copies 0..3 per socket.
  void BootCopyStartsGet(std::uint32_t starts[BOOT_COPY_FIELDS][MAX_SOCKET_NUM]);
  void HeaderBuild(int s, std::uint32_t block, const unsigned char* image,
                   const std::uint32_t starts[BOOT_COPY_FIELDS][MAX_SOCKET_NUM]);
  void BitmapBuild(int s);
  void BitmapDecode(int s, const unsigned char* page);
  bool ListHolds(int s, std::uint32_t block) const;
};
