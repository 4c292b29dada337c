// BBMgr_Reserve_BBT: "BBM_Reserve_BBT". The relocation layout for a target that needs block
// 4015 good: a socket whose list holds it fails. Keys: those of the relocation layout. ECC
// hook: the member ECC_Monahans_6BYTE_2 (the library's 6-byte code).
#pragma once

#include "bbm/reserve/MonahansRelocation.h"

class BBMgr_Reserve_BBT : public MonahansRelocation {
 public:
  static constexpr const char* CLASS_NAME = "BBMgr_Reserve_BBT";
  static constexpr const char* FILE_NAME = "..\\BBMgr_Reserve_BBT";
  static constexpr std::uint32_t REQUIRED_GOOD_BLOCK = 4015;

  explicit BBMgr_Reserve_BBT(BBM_CTOR_PARAMS);
  ~BBMgr_Reserve_BBT() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Reserve_BBT, p); }

  // The 6-byte code of a 512-byte sector (the library's).
  void ECC_Monahans_6BYTE_2(const unsigned char* data, unsigned char* ecc, unsigned char width);

 protected:
  bool SocketsPreCheck() override;
  void SectorEcc6(const unsigned char* sector, unsigned char* ecc) override;
};
