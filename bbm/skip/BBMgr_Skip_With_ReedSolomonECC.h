// BBMgr_Skip_With_ReedSolomonECC: "Skip With ReedSolomonECC", the layout of the MTK writer
// without its re-mark block: the linear skip over one logical block more than the skip room.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_With_ReedSolomonECC";
  static constexpr const char* m_spec_func_fill00 = "Fill00 to Initial BB";

  explicit BBMgr_Skip_With_ReedSolomonECC(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_With_ReedSolomonECC, p); }

  using BBMgr_Skip::BlockNumTranslate;

  // The image blocks beside the bad-block maximum, plus one.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  bool BadBlocksReadNotify() override;
  // The linear skip; 40 past the device.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;

  std::uint8_t m_bSetBBTable = 0;  // set once the current devices' lists are known
};
