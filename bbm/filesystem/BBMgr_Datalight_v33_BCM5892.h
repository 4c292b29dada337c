// BBMgrDatalight_v33_BCM5892: "FlashFX Pro 3.3 with BCM5892". The FlashFX Pro 3.3 layout, whose
// header pages carry in their spare area what the BCM5892 boot code checks: a tag, the
// NANDCalcSwEcc code of every 512-byte sector and a code over the tag.
//
// Spare area of a header page, in the target's byte order (other bytes are the image's):
//   512-byte main:    0-4  42 64 D9 12 0F      tag length T = 8
//   2,048-byte main:  1-5  0F 42 64 D9 12      T = 32
//   from m_ecc_from:  3 bytes per sector, then 2 bytes of the code over the first T spare bytes
//                     (followed by FF up to 512 bytes)
// m_ecc_from is "ECC store from" (default 8 for 512-byte main areas, else 32); a value that
// leaves no room for the sector codes is refused with a warning.
#pragma once

#include "bbm/filesystem/BBMgr_Datalight_v33.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Datalight_v33_BCM5892";

  explicit BBMgrDatalight_v33_BCM5892(BBM_CTOR_PARAMS);
  ~BBMgrDatalight_v33_BCM5892() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrDatalight_v33_BCM5892, p); }

  void Initialize() override;
  // As the 3.3 layout; the header pages completed with the tag and the codes.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  std::uint16_t m_ecc_from;  // spare offset of the first ECC byte
};
