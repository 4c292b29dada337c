// BBMgr_HUMAXUBI: "HUMAX UBI Style" (uid 250). The UBI partition image of "H4XX UBIFS Style",
// with the template pages made by the scheme: a page of 0xFF that begins with the UBI
// erase-counter header, every aligned 4-byte group reversed (the image sequence number as the
// image holds it), and carries the controller's BCH code (t = 4 over GF(2^14)) of each 512-byte
// sector in spare bytes 16 k + 9 .. 16 k + 15.
#pragma once

#include "bbm/filesystem/UbiImageScheme.h"

class BBMgr_HUMAXUBI : public UbiImageScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_HUMAX_UBI";
  static const UbiImageVariant VARIANT;
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t SPARE_PER_SECTOR = 16;
  static constexpr std::uint32_t ECC_OFFSET = 9;  // within the sector's 16 spare bytes

  explicit BBMgr_HUMAXUBI(BBM_CTOR_PARAMS) : UbiImageScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_HUMAXUBI, p); }

  // The ECC of every 512-byte sector of the main area into the spare area; other spare bytes
  // keep their value.
  void CalculateSpareData(const unsigned char* page, unsigned char* spare) override;
  // The 7 ECC bytes of one sector (the sector and 9 bytes 0xFF).
  static void CalculateECC(const unsigned char* sector, unsigned char* ecc);

 protected:
  // The sectors and their spare bytes must lie within the page.
  bool LayoutCheck() override;
};
