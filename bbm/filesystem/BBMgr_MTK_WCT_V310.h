// BBMgr_MTK_WCT_V310: "MTK WCT/SE2/CS5 Style V310" (uid 232), the layout of an image made by
// the MTK image tool (the IM file). No layout job parameters: everything comes from the image.
//
// The IM control block at image offset 0 (48 bytes, main-area data, little-endian):
//   0 pageSize (16)   2 blockSize in KiB (16)   8 ioWidth (8)   9 FeatureSet (24) = 0
//  12 FDMVer (16) = 0x500   14 ECCVer (16) = 3   16 IMEXVer (32) = 1
//  32 offset of the boot image table   36 offset of mImage   40 offset of m_ctrlInfo
//  44 boot images (16, >= 1)   46 mImage entries (16, >= 1)
// Both tables hold tImage entries {start, count, flags, max bad}; m_ctrlInfo is a count and that
// many physical blocks (phyBlkIdx), taken in order by the boot images after the first and by
// the code images. mImage: the code images up to the first entry with flag 0x04, then the
// file-system images, each a run of FMD5 regions (a region record, its entry table of
// physical block x 256 + group, H0 leading blocks, the map-area blocks, H3 data blocks).
//
// After each scan, per socket: logical block 0 on the last good block (the re-marked block),
// boot image 0 on the first good blocks, the other boot images and the code images on good
// phyBlkIdx blocks (code image 0, the code-block-remap area, with its own spare pool), and the
// FS data blocks on their entries, a bad one replaced from its group's pool and recorded in the
// socket's copy of the region's mapping table.
//
// Every page goes out in the target controller's sector layout (four sectors of 512 data and
// 16 spare bytes); pages the scheme changes get a fresh 4-bit BCH code per sector. At power-up
// the scheme reads the indicator at byte 512 of every block's page 0 and recognises devices
// programmed before (a re-marked block at the top) to hand StdNand their bad blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/filesystem/MtkFmd5Regions.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_WCT_V310";
  static constexpr std::uint32_t UNUSED = 0xFFFFFFFF;
  static constexpr std::uint32_t CONTROL_BLOCK_BYTES = 48;
  static constexpr std::uint32_t SECTOR_DATA = 512;
  static constexpr std::uint32_t SECTOR_SPARE = 16;
  static constexpr std::uint32_t SECTOR_BYTES = SECTOR_DATA + SECTOR_SPARE;
  static constexpr std::uint32_t REMARK_TEXT_MAX = 512;  // the indicator follows at byte 512
  static constexpr const char* REMARK_PATTERN = "REMARKED BLOCK";
  static constexpr std::uint16_t GOOD_BI_DEFAULT[2] = {0xFFFF, 0x1234};
  static constexpr std::uint32_t BI_OFFSET[2] = {512, 512};

  // Image flags of tImage.
  static constexpr std::uint32_t FLAG_MAP_TABLE = 0x01;
  static constexpr std::uint32_t FLAG_FS = 0x04;
  static constexpr std::uint32_t FLAG_U_IMAGE = 0x10;
  static constexpr std::uint32_t FLAG_TABLE_FROM_PAGE1 = 0x20;
  static constexpr std::uint32_t FLAG_FIRST_LAST = 0x40;
  static constexpr std::uint32_t FLAG_B_IMAGE = 0x80;

  struct tImage {
    std::uint32_t start;
    std::uint32_t count;
    std::uint32_t flags;
    std::uint32_t maxBad;
  };
  // Three page values per image and socket.
  struct tRegion {
    std::uint32_t first;  // first page
    std::uint32_t limit;  // limit page
    std::uint32_t last;   // last page used
  };
  explicit BBMgr_MTK_WCT_V310(BBM_CTOR_PARAMS);
  ~BBMgr_MTK_WCT_V310() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK_WCT_V310, p); }

  void Initialize() override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // m_dev_blocks - m_blk_bad_max
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  int BB_QueryStyle() override;
  int BB_MarkGetNumPages(int block) override;
  bool BB_MarkQueryPage(int index, int block, int& page, unsigned short* compareData,
                        unsigned short* compareMask) override;
  int BB_MarkAnalyzePageResult(int index, int block, unsigned short* mismatch) override;
  bool BB_GetBadBlockInfo(unsigned char* blockMasks) override;

  // Reads `size` image bytes at `offset` into buf; with mainOnly the bytes are main-area data
  // from offset on (spare areas skipped). swap16 exchanges byte pairs on a 16-bit bus. swap32
  // marks the bytes as 4-byte little-endian values; the callers assemble them byte by byte, so
  // the bytes keep the image's order. 553 for a bad argument or a short read.
  bool GetImageData(std::uint32_t offset, unsigned char* buf, std::uint32_t size, bool mainOnly, bool swap32,
                    bool swap16);
  void EnableBlocks(std::uint32_t first, std::uint32_t end);
  void DisableBlocks(std::uint32_t first, std::uint32_t end);

  // The sector layout: sector k = main bytes 512 k.. and spare bytes 16 k.. of src.
  void ConvertFormat(unsigned char* dst, const unsigned char* src) const;
  // Page patches: 0 when entries were written, 1 when the page has none.
  int MakeBRLYTPage(unsigned char* page, int socket);
  int MakeCBRPage(unsigned char* page, int socket);
  int MakeListPage(unsigned char* page, int socket);
  int MakeSpacePage(unsigned char* page, int socket);
  int MakeMappingTablePage(unsigned char* page, int socket, int image, int pageNum);

  // ---- what the image says ----
  std::uint32_t m_cb[12];  // pageSize, blockSize, ioWidth, FeatureSet, FDMVer, ECCVer, IMEXVer,
                           // boot table, mImage, m_ctrlInfo offsets, boot count, mImage count
  tImage* mBootImage;
  tImage* mImage;
  std::uint32_t m_bootImageCnt;
  std::uint32_t m_imageCnt;
  std::uint32_t m_codeImageCnt;
  std::uint32_t m_fsImageCnt;
  int m_uImageIdx;
  std::uint32_t m_ctrlSize;
  std::uint32_t* m_phyBlkIdx;
  std::uint32_t m_normalCBRBlockCount;
  // The regions of the file-system images (disk d = mImage[m_codeImageCnt + d]), and per socket
  // and region a copy of the region's map area (host memory).
  std::vector<mtk::Fmd5Region> m_fsRegions;
  std::vector<unsigned char*> m_mapCopy[MAX_SOCKET_NUM];

  // ---- per socket ----
  std::uint32_t* m_blockMap[MAX_SOCKET_NUM];
  std::uint32_t* m_posMap[MAX_SOCKET_NUM];
  std::uint8_t* m_badFlags[MAX_SOCKET_NUM];
  tRegion* m_bootRegion[MAX_SOCKET_NUM];
  tRegion* m_codeRegion[MAX_SOCKET_NUM];
  std::uint32_t* m_validBytes[MAX_SOCKET_NUM];
  std::uint32_t m_boot1First[MAX_SOCKET_NUM];  // first page of boot image 1
  std::uint32_t m_bootEnd[MAX_SOCKET_NUM];     // limit page of the last boot image
  std::uint32_t m_codeBefore[MAX_SOCKET_NUM];  // the position before the code area
  std::uint32_t m_codeFirst[MAX_SOCKET_NUM];
  std::uint32_t m_codeLast[MAX_SOCKET_NUM];

  // ---- pages and the re-mark ----
  char m_remarkText[REMARK_TEXT_MAX + 1];
  std::uint32_t m_remarkLen;
  std::uint16_t m_goodBI[2];
  unsigned char* m_pageBuf[MAX_SOCKET_NUM];
  unsigned char* m_workPage;
  unsigned char* m_convPage;    // an image page in the sector layout
  unsigned char* m_remarkPage;  // the pages of logical block 0
  std::uint8_t* m_bbStatus[2];  // per block: bit s = DUT s + 1's indicator differs from GOOD_BI[i]

 private:
  std::uint32_t PageBytes() const { return m_page_sz_bytes; }
  std::uint32_t Main() const { return m_mainarea_sz_bytes; }
  std::uint64_t BlockBytes() const { return std::uint64_t{m_page_sz_bytes} * m_pages_per_blk; }
  // The value x as the pages hold it: least significant byte first on an 8-bit bus, the two
  // 16-bit halves exchanged on a 16-bit bus; and its reading.
  void PutV(unsigned char* at, std::uint32_t x) const;
  std::uint32_t GetV(const unsigned char* at) const;
  // A host buffer of `count` T, raising 553 naming `what` when the host has none.
  template <typename T>
  void Alloc(T*& p, std::size_t count, const char* what, int socket = -1);
  void Free(void* p);
  // An image layout fault: an event-log line naming the value, then 553 "IM File Error.\n".
  void ImFileError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The image offset `n` main-area bytes after image offset `offset`.
  std::uint64_t MainAdvance(std::uint64_t offset, std::uint32_t n) const;
  void ImageTableRead(std::uint32_t offset, std::uint32_t count, tImage* table);
  void InitCodeData();
  void InitFSData();
  void RangesCheck();
  void SocketReset(int s);
  // Fails socket s (optionally with the event-log line); the host's answer.
  bool SocketFail(int s, bool line);
  // Steps of the remap; false when the socket failed and the host answered 0 (ends the scan's
  // handling at once). `stop` tells whether the step stopped early.
  bool MakeLastGoodBlockTable(int s);
  bool BadBlockOverNum(int s, const tImage& img);
  bool MakeBootRemapTable(int s);
  bool MakeCodeRemapTable(int s);
  void FirstLastSwap(int s, const tImage& img, std::uint32_t k);
  bool MakeFSRemapTable(int s);
  void MapWrite16(unsigned char* copy, std::uint32_t mapByte, std::uint32_t value) const;
  // Blocks of region r's map area and pages of its copy.
  std::uint32_t MapBlocks(const mtk::Fmd5Region& r) const;
  std::uint32_t MapPages(const mtk::Fmd5Region& r) const;
  bool LastCodeIsB() const;
};
