// BBMgr_GMPF_NFC_IMX35_BBT: "Generic MPF NFC BBT ECC" (220), a member of the generic
// multiple-partition table family laid out as the i.MX35 NAND flash controller stores a
// 2,048-byte page: four 528-byte sectors, each 512 data bytes and 16 spare bytes with the
// Reed-Solomon sector code in spare bytes 7 to 15. Table byte i lies at page byte
// i + 16 (i / 512) (devices of up to 8,192 blocks); sector 0's spare bytes hold the record
// "Bbt0"/"1tbB" 01 FF FF. On a 16-bit bus the whole page is swapped after the codes, only while
// host option 8 answers 0. Tables are read back at power-up; the debug level is at least 1.
#pragma once

#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_NFC_IMX35_BBT";
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_GMPF_NFC_IMX35_BBT(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_NFC_IMX35_BBT, p); }

  // No event-log line for the table blocks while "BBT Enabled" is set; otherwise the family's.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  // The sector code of the 528-byte sector at buf + offset into ecc[0..8]; buf is not changed.
  static void ComputeNFC_ECC_IMX35(const unsigned char* buf, unsigned char* ecc, int offset);

 protected:
  void SettingsRead() override;
  void TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy) override;
};
