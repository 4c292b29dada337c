// BBMgr_Datalight_FlashFX_Tera: "Datalight FlashFX Tera". The FlashFX Pro 3.3 layout with a
// reserve of Mx + 2 blocks, Mx = 20 per 1,024 blocks; the image's last block carries the header,
// into the upper header block, and the header names the lower one. The upper block's search
// starts below a bad top block (D - 2 when the highest listed block is D - 1, D - 3 when it is
// D - 2).
//
// Spare area of a header page, in the target's byte order (other bytes are the image's):
//   2,048-byte main:  0-5  FF 0F 42 64 D9 12, 44-45 C2 C2
//   512-byte main:    0-5  42 64 D9 12 0F FF, 11-12 C2 C2
//   from m_ECCStoreFrom_Byte (required "ECC store from"): 3 bytes of NANDCalcSwEcc per sector.
#pragma once

#include "bbm/filesystem/BBMgr_Datalight_v33.h"

class BBMgr_Datalight_FlashFX_Tera : public FlashFx33Layout {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Datalight_FlashFX_Tera";

  explicit BBMgr_Datalight_FlashFX_Tera(BBM_CTOR_PARAMS);
  ~BBMgr_Datalight_FlashFX_Tera() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Datalight_FlashFX_Tera, p); }

  // As the 3.3 layout; the header pages completed with the tag and the sector codes.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  std::uint32_t m_ECCStoreFrom_Byte;  // spare offset of the first ECC byte

 protected:
  // The required "ECC store from".
  void KeysAfterSerialRead() override;
};
