// BBMgr_Skip_with_Check_image_ECC: "Skip with Check image ECC". The skip scheme with logical
// block 0 fixed on physical block 0, whose power-up checks accept a bad block 0, and whose
// erase goes through the scheme's translation.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_with_Check_image_ECC";

  explicit BBMgr_Skip_with_Check_image_ECC(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  ~BBMgr_Skip_with_Check_image_ECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_with_Check_image_ECC, p); }

  using BBMgr_Skip::BlockNumTranslate;
  // The base checks without the block-0 test: too many bad blocks, or a bad block other than
  // 0 in the required-good area, fail the socket.
  bool BadBlocksReadNotify() override;
  bool NeedBBMStyleErase() override { return true; }
  // Logical 0: physical 0 everywhere, no skip, no range check; others the linear skip.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;
};
