// BBMgr_Skip_MLC3: "Skip bad blocks MLC3", the linear skip that leaves every blank page (main
// and spare bytes all 0xFF) unprogrammed in the program step. Verify steps get the blank page
// and check it against the device, where it stayed erased.
#pragma once

#include "bbm/skip/BBMgr_SkipPageLeaveOut.h"

class BBMgr_Skip_MLC3 : public BBMgr_SkipPageLeaveOut {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MLC3";
  static constexpr std::uint32_t STEP_PROGRAM = 3;  // the host's job-step code of the program step

  // Allocates and fills the blank reference page.
  explicit BBMgr_Skip_MLC3(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_MLC3() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_MLC3, p); }

  unsigned char* m_blank_page_p;  // main plus spare bytes, all 0xFF

 protected:
  bool PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char* image) override;
};
