// BBMgrFS: "File System style". The last m_blk_bad_max blocks of the device form the reserved
// block area (RBA); every listed bad block gets an RBA block, and the list of {bad block,
// replacement} pairs is written into page 0 of block 0 behind the image's own first 8 bytes.
// Block 0 must be good. Logical block L goes to physical L, or to its replacement when bad.
//
// Page 0 of block 0 (main and spare bytes as one run):
//   0        8   the image's bytes
//   8 + 4j   2   entry j: bad block (low 16 bits)
//   10 + 4j  2   entry j: replacement (low 16 bits)
//   ...          0xFF to the page's end
// Fields little-endian; on a 16-bit bus with the host's byte-order option off, high byte first.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgrFS : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_FS";
  static constexpr std::uint32_t IMAGE_LEAD_BYTES = 8;  // image bytes ahead of the entries
  static constexpr std::uint32_t ENTRY_BYTES = 4;

  explicit BBMgrFS(BBM_CTOR_PARAMS);
  ~BBMgrFS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrFS, p); }

  void Initialize() override;
  // Per socket the replacement of the first list entry naming `logical`, else `logical`.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // The image page; page 0 of block 0 per socket with the socket's map from byte 8.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image page's place in the host's range (block 0, page 0 included, map and all).
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // Replacements and map page images of every socket; 1 when the host answered a report with 0.
  int BMPBufferGenerate();

  std::uint32_t m_usRBAStartNo;    // first RBA block
  std::uint32_t m_usRBABlkAmount;  // RBA size
  std::uint32_t m_page_img_bytes;  // bytes of a page, main and spare
  unsigned char* m_map_page_p[MAX_SOCKET_NUM];  // per socket, the map page image (host)
  unsigned char* m_page0_p[MAX_SOCKET_NUM];     // per socket, page 0 of block 0 as programmed (host)

 private:
  std::uint32_t MapEntries() const { return (m_page_img_bytes - IMAGE_LEAD_BYTES) / ENTRY_BYTES; }
  void Put16(unsigned char* at, std::uint32_t value, bool high_first) const;
};
