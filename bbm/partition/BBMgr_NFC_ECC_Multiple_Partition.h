// BBMgr_NFC_ECC_Multiple_Parition: "NFC MPF", the generic multiple-partition scheme with a
// 64-entry special mark map of its own (spare byte 0 and 53 on an 8-bit bus, spare word 0 and
// 5 on a 16-bit bus), always announced, and bad blocks filled with zeros on the first program.
#pragma once

#include "bbm/partition/BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
 public:
  static constexpr const char* NFC_FILE_NAME = "..\\BBMgr_NFC_ECC_Multiple_Partition";
  static constexpr std::uint32_t NFC_MAP_ENTRIES = 64;

  // Builds the map; a bus width other than 8 or 16 bits raises 553 while the scheme is built.
  explicit BBMgr_NFC_ECC_Multiple_Parition(BBM_CTOR_PARAMS);
  ~BBMgr_NFC_ECC_Multiple_Parition() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_NFC_ECC_Multiple_Parition, p); }

  int FillBadBlocksWithZeros() override { return 1; }
  bool HasSpecialBBmark() override { return true; }
  // This map, not the nine-entry one Initialize builds (which stays in place unused).
  unsigned short* GetSpecialBBmark() override { return m_nfc_bbmark_map_p; }

  unsigned short* m_nfc_bbmark_map_p = nullptr;  // NFC_MAP_ENTRIES codes on the free store
};
