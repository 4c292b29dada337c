// BBMgr_GBBM2_UPCB: "Samsung GBBM2_UPCB", the three-block GBBM layout for images that already
// hold the management blocks after their data blocks. On large pages UPCB 1, UPCB 2 and the
// LPCB block are built over the image's own pages, only the PCB and map sectors coming from
// the page images; a read returns all three into the image. "LPCB location in image file"
// tells where the image keeps the LPCB block: 0 right after UPCB 2, 1 in its last block.
//
// Large pages (1,024 or 2,048 main words; sectors 0-3 | pieces 0-3; H = a map's header sector):
//   UPCB 1, 2 p0   image page with ULOCKPCH x2 | ULOCKPCH x2; in UPCB 2 the block field at
//                  bytes 10 and 522 names UPCB 1
//   UPCB 1, 2 p1   unlocked map x2, H x2      | unlocked map x4
//   LPCB p0        image page with LOCKPCHD x2 | LOCKPCHD x2
//   LPCB p1        locked map x2, H x2        | locked map x4
//   from page 2    0xFF, one pointer for all sockets
// 512 main words as "Samsung GBBM2", with the spare values written on a 16-bit bus as well.
#pragma once

#include "bbm/reserve/GbbmMapBlocks.h"

class BBMgr_GBBM2_UPCB : public GbbmMapBlocks {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GBBM2_UPCB";
  static constexpr const char* m_OS_startblk_str = "OS: Start block";
  static constexpr const char* m_OS_numblks_str = "OS: Number of blocks";
  static constexpr const char* m_LPCB_location_str = "LPCB location in image file";

  explicit BBMgr_GBBM2_UPCB(BBM_CTOR_PARAMS);
  ~BBMgr_GBBM2_UPCB() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GBBM2_UPCB, p); }

  // The read covers the management blocks too.
  std::uint32_t NumBlocksReadGet() override { return m_ImageBlkCount + 3; }
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The image page at image block `block`, page `page`, for all sockets.
  virtual void PageDataGetExtra(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info);

  std::uint32_t m_LPCB_Location = 0;  // 0 or 1

 protected:
  void KeysAfterUbaRead() override;
  void KeysAfterUnlockedRead() override;
  void PageImagesAlloc() override;
  bool UsesLargePageTable() const override { return m_page_size == 1024 || m_page_size == 2048; }
  void SpareValues512x16(unsigned char* page, unsigned char* spare, unsigned char kind) override {
    SetSpareAreaValues(page, spare, kind);
  }
  const unsigned char* ImagePageFetch(std::uint32_t e, std::uint32_t page, ImagePageInfo& info) override;
  void MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

 private:
  // Image offset of image block `block`, page `page`; 40 beyond the image or the block.
  std::uint64_t ImageOffset(std::uint32_t block, std::uint32_t page) const;
  // The page's place in the host's window, or null when the window does not hold all of it.
  unsigned char* WindowPlace(std::uint64_t offset, const ImagePageInfo& info) const;

  unsigned char* m_fetch_buf = nullptr;  // an image page fetched from outside the window
};
