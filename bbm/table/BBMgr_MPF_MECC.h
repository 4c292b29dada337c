// BBMgr_MPF_MECC: "MPF MECC" (234), a member of the generic multiple-partition table family
// whose table page is laid out as four 528-byte sectors:
//   0..511      sector 0 data: table bytes 0..511     512..518   "Bbt0"/"1tbB" 01 FF FF
//   519..527    sector 0 ECC field                   528..1039  sector 1 data: table bytes 512..1023
//   1040..1046  FF                                   1047..1055 sector 1 ECC field
//   1056..2111  FF
// Each ECC field holds the 4 bytes of ComputeECC_V1 over its sector's data, then FF. Table byte i
// lies at page byte i, or i + 16 from 512 on, so the layout serves up to 4,096 blocks. Tables are
// read back at power-up ("Bbt0" 01 FF at 512 on any of the last four blocks); one block (the
// main table block) is pre-programmed.
#pragma once

#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_MPF_MECC : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MPF_MECC";
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_MPF_MECC(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MPF_MECC, p); }

  // No event-log line for the table blocks while "BBT Enabled" is set; otherwise the family's.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  // The 4-byte Hamming code of the 512 bytes at data + offset.
  static void ComputeECC_V1(const unsigned char* data, unsigned char* ecc, int offset);

 protected:
  // Record, self-check, map, byte-pair swap (16-bit bus), then the two sectors' codes.
  void TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy) override;
};
