// BBMgr_Monahans_AtmelECC: "Monahans with AtmelECC". The relocation layout; the table page's
// sector code is ECC_Monahans_2_3BByte (two 3-byte codes a sector). Keys: those of the
// relocation layout and "ECC Byte Swap Enable" (read after "Spare area"). ECC hook: on a 16-bit
// bus the codes are stored pair-exchanged unless the swap key is set.
#pragma once

#include "bbm/reserve/MonahansRelocation.h"

class BBMgr_Monahans_AtmelECC : public MonahansRelocation {
 public:
  static constexpr const char* CLASS_NAME = "BBMgr_Monahans_AtmelECC";
  static constexpr const char* FILE_NAME = "..\\BBMgr_Monahans_AtmelECC";
  static constexpr const char* KEY_ECC_SWAP = "ECC Byte Swap Enable";

  explicit BBMgr_Monahans_AtmelECC(BBM_CTOR_PARAMS);
  ~BBMgr_Monahans_AtmelECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Monahans_AtmelECC, p); }

  std::uint8_t m_ecc_swap;  // codes stored in the order 0 to 5 on a 16-bit bus

 protected:
  void ReadSchemeKeys() override;
  void TablePageEcc(unsigned char* page) override;
  void SectorEcc6(const unsigned char* sector, unsigned char* ecc) override;
};
