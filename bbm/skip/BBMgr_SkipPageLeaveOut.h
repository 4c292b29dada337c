// BBMgr_SkipPageLeaveOut: the linear skip whose page source leaves chosen pages unprogrammed
// (not a registered scheme). A page left out comes back in DATA_MODE_COMMON with all four
// pointers null: StdNand then neither programs nor verifies it on any socket. Reading back
// goes through the base page source and is never affected.
#pragma once

#include "bbm/skip/BBMgr_LinearSkipCopy.h"

class BBMgr_SkipPageLeaveOut : public BBMgr_LinearSkipCopy {
 public:
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    DefaultPageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_COMMON;
    if (PageLeftOut(block, page, data[0]))
      for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
  }

 protected:
  using BBMgr_LinearSkipCopy::BBMgr_LinearSkipCopy;

  // The scheme's rule for logical `block`, `page`, whose image bytes start at `image`.
  virtual bool PageLeftOut(std::uint32_t block, std::uint32_t page, const unsigned char* image) = 0;

  // The boot pages the MLC targets keep erased: pages first to last and the last two pages of
  // a 128-page block (126 and 127), in logical block 0 only.
  static bool BootPageOfBlock0(std::uint32_t block, std::uint32_t page, std::uint32_t first, std::uint32_t last) {
    return block == 0 && ((page >= first && page <= last) || page == 126 || page == 127);
  }
};
