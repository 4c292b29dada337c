// BBMgr_Block0OnlyType: "Block 0 Only". The skip scheme that takes every block but block 0 and
// the last one out of the host's program selection, and keeps no room for bad blocks in the
// programmable count.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
 public:
  explicit BBMgr_Block0OnlyType(BBM_CTOR_PARAMS);
  ~BBMgr_Block0OnlyType() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Block0OnlyType, p); }

  using BBMgr_Skip::BlockNumTranslate;
  // The base initialisation, then the program selection: block 0 on, blocks 1 to the last but
  // one off, one apply; the last block and the erase selection are left as they are.
  void Initialize() override;
  // The smaller of the device and the image.
  std::uint32_t NumBlocksProgGet() override;
};
