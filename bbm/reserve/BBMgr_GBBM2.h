// BBMgr_GBBM2: "Samsung GBBM2", the GBBM layout with three management blocks (UPCB 1, UPCB 2,
// the LPCB block) after the image's blocks. What the scheme adds to the family base: the two
// OS keys it requires, the all-0xFF spare of 512-word pages on a 16-bit bus and its page tables.
//
// 512 main words (one page image per page):
//   UPCB 1      pages 0-1 ULOCKPCH   pages 2-3 0xFF                   from page 4 unlocked map
//   UPCB 2      0xFF
//   LPCB block  pages 0-1 LOCKPCHD   pages 2-3 the image's own pages  from page 4 locked map
// 1,024 main words on a 16-bit bus (sectors 0-3 | pieces 0-3; H = a map's header sector):
//   UPCB 1 p0   ULOCKPCH x2, FF x2          | ULOCKPCH x2, FF x2
//   UPCB 1 p1   unlocked map x2, H x2       | unlocked map x4
//   LPCB p0     LOCKPCHD x2, image's 2, 3   | LOCKPCHD x2, image's 2, 3
//   LPCB p1     locked map x2, H x2         | locked map x4
//   the rest    0xFF
// Management pages of 2,048 or 256 main words are not served ("Under development.").
#pragma once

#include "bbm/reserve/GbbmMapBlocks.h"

class BBMgr_GBBM2 : public GbbmMapBlocks {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GBBM2";
  static constexpr const char* m_OS_startblk_str = "OS: Start block";
  static constexpr const char* m_OS_numblks_str = "OS: Number of blocks";

  explicit BBMgr_GBBM2(BBM_CTOR_PARAMS);
  ~BBMgr_GBBM2() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GBBM2, p); }

  std::uint8_t m_data_width;

 protected:
  void KeysAfterUbaRead() override;
  void MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
};
