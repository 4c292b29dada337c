// BBMgr_LinearSkipCopy: the linear skip as the skip schemes that derive straight from
// BadBlockMgr carry it (not a registered scheme). Each socket skips its own bad blocks counted
// from block 0; a result past the device raises 40 for any socket, active or not, naming the
// scheme's own file. Programmable blocks: the image, at most the device less the bad-block
// maximum. It writes no debug line of its own, so a scheme's destructor lines are its own.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_LinearSkipCopy : public BadBlockMgr {
 public:
  // The three-argument form from start block 0, through the table.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override { BlockNumTranslate(logical, phys, 0); }
  std::uint32_t NumBlocksProgGet() override {
    const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;  // unsigned, as the target has it
    return m_img_blocks < usable ? m_img_blocks : usable;
  }
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

  // Added behind the destructor: the linear skip from `start`.
  virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) {
    LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, m_skip_file_name, __LINE__);
  }

 protected:
  BBMgr_LinearSkipCopy(BBM_CTOR_PARAMS, const char* skipFileName)
      : BadBlockMgr(BBM_CTOR_ARGS), m_skip_file_name(skipFileName) {}

  const char* m_skip_file_name;  // the scheme's file name text, for its raises
};
