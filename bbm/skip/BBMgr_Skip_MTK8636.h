// BBMgr_Skip_MTK8636: "Skip MTK8636", the linear skip for 8-bit devices with 2,048 + 64-byte
// pages whose factory marks are found by page check: pages 0 and 1 of every block are read and
// main-area bytes 1,024 and 1,025 (half the main area and one more) looked at; a socket on
// which either byte of either page reads 0x00 has the block bad.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_MTK8636 : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MTK8636";
  static constexpr int CHECK_PAGES = 2;

  explicit BBMgr_Skip_MTK8636(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_MTK8636() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_MTK8636, p); }

  // Base initialisation, the per-block socket table and the device checks.
  void Initialize() override;
  int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  // Start of a scan: the table is cleared.
  bool BB_InitialHandleBBMark() override;
  // Page `index` of the block, compared at the two mark bytes with 0x00.
  bool BB_MarkQueryPage(int index, int block, int& page, unsigned short* compareData,
                        unsigned short* compareMask) override;
  // The active sockets whose mark bytes matched 0x00 have the block bad.
  int BB_MarkAnalyzePageResult(int index, int block, unsigned short* mismatch) override;
  int BB_MarkGetNumPages(int) override { return CHECK_PAGES; }
  bool BB_GetBadBlockInfo(unsigned char* blockMasks) override;

  // Page offsets of the two mark bytes.
  std::uint32_t MarkPos1() const { return m_mainarea_sz_bytes / 2; }
  std::uint32_t MarkPos2() const { return MarkPos1() + 1; }

  unsigned char* m_blk_bad_mask_p = nullptr;  // per device block, bit k = bad on socket index k
};
