// BBMgr_BootRom: "Boot Rom". The relocation layout for a boot ROM that checks the table page
// with its BCH code: the reserve from the RBA keys, replacements counted down from N - 1 or up
// from S, the 30-byte code always in spare bytes 32 to 61. Keys: "RBA area: Number of blocks"
// (required), "RBA area: Start block", "Reserved block direction" (1: down, the default; any
// other value: up). ECC hook: CalBootRomEcc over the page as it stands.
#pragma once

#include "bbm/reserve/MonahansRelocation.h"

class BBMgr_BootRom : public MonahansRelocation {
 public:
  static constexpr const char* CLASS_NAME = "BBMgr_BootRom";
  static constexpr const char* FILE_NAME = "..\\BBMgr_BootRom";
  static constexpr const char* KEY_RSV_DIRECTION = "Reserved block direction";
  // The table may run into the spare bytes ahead of the code.
  static constexpr std::uint32_t TABLE_SPARE_BYTES = 32;

  explicit BBMgr_BootRom(BBM_CTOR_PARAMS);
  ~BBMgr_BootRom() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_BootRom, p); }

  void Initialize() override;

  std::uint32_t m_rsv_start_blk;  // S: first block of the reserve
  std::uint8_t m_rsv_dir_down;    // replacements counted down from N - 1 (else up from S)

 protected:
  void TablePageEcc(unsigned char* page) override;
  void Replacements(const std::vector<std::uint32_t>& sorted, std::uint32_t count, std::uint32_t* out) override;
  void WordSizeUnsupported() override;
};
