// BBMgr_MPF_DaVinci: "MPF - Davinci" (284), a member of the generic multiple-partition table
// family that writes no table. Up to 16 QMP partitions, all selected from their Start; bad
// blocks of partitions 1 and 2 stay in place (the boot loader there skips them itself), the
// other partitions skip them. The logical blocks below "Kernel Block #" (default 50) form the
// kernel area: page 0 of block 1 must carry the boot signature ED AC A1 in bytes 1 to 3 (a zero
// byte there passes; the blank check's window, which holds no image, is not checked), and a
// kernel block bad on a socket is left out on that socket. Kernel blocks are looked up in the
// lists by their logical number: the kernel area belongs in partitions 1 and 2, where logical and
// physical numbers agree.
//
// It announces the table style but offers no table page (0 pages, no result), so a job with
// "bad block detection" falls back as for a scheme without a read-back: 1 fails every socket.
#pragma once

#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_MPF_DaVinci : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MPF_DaVinci";
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_MPF_DaVinci(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MPF_DaVinci, p); }

  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The blank check asks PageDataGet which sockets hold a block.
  bool BBMDisturbBlankCheck() override { return true; }
  // The base defaults: no block to pre-program, no table page, no result.
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* phys) override {
    return BadBlockMgr::GetPreProgBlock(index, phys);
  }
  bool BB_InitialHandleBBMark() override { return BadBlockMgr::BB_InitialHandleBBMark(); }
  bool BB_TableQueryPage(int index, int& block, int& page) override {
    return BadBlockMgr::BB_TableQueryPage(index, block, page);
  }
  int BB_TableGetNumPages() override { return BadBlockMgr::BB_TableGetNumPages(); }
  bool BB_GetBadBlockInfo(unsigned char* info) override { return BadBlockMgr::BB_GetBadBlockInfo(info); }

  // "Kernel Block #": the family's flag member holds it.
  std::uint32_t& m_kernel_block = m_bbt_enabled;

 protected:
  // Partitions 1 and 2 in place; the others as the family's data partitions.
  void MapPartition(int d, std::uint32_t j) override;
};
