// BBMgr_Skip_MLC5: "Skip bad blocks MLC5", the linear skip that leaves pages 4 to 9, 126 and
// 127 of logical block 0 unprogrammed.
#pragma once

#include "bbm/skip/BBMgr_SkipPageLeaveOut.h"

class BBMgr_Skip_MLC5 : public BBMgr_SkipPageLeaveOut {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MLC5";

  explicit BBMgr_Skip_MLC5(BBM_CTOR_PARAMS) : BBMgr_SkipPageLeaveOut(BBM_CTOR_ARGS, FILE_NAME) {}
  ~BBMgr_Skip_MLC5() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_MLC5, p); }

 protected:
  bool PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char* image) override;
};
