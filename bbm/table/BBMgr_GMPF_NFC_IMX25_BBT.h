// BBMgr_GMPF_NFC_IMX25_BBT: "Generic MPF NFC IMX25 BBT" (252), the lean member of the generic
// multiple-partition table family for the i.MX25 NAND flash controller: the i.MX35 sector layout
// (four 528-byte sectors, table byte i at page byte i + 16 (i / 512), "Bbt0"/"1tbB" 01 FF FF at
// 512), the Reed-Solomon sector code on sector 0 (and on sector 1 once the table reaches into
// it), pages 1 to 63 of the table blocks erased. The tables are always written; diagnostics go
// to the debug channel. The last used partition holds four table blocks: the device's four
// highest logical blocks go onto its four highest good blocks. Devices of up to 4,096 blocks.
#pragma once

#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_NFC_IMX25_BBT";
  static constexpr const char* KEY_MARK_OFFSET = "Bad Block Marker Offset";
  static constexpr std::uint32_t MAX_BLOCKS = 4096;
  static constexpr std::uint16_t TOO_MANY_BAD = 0x4444;
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_GMPF_NFC_IMX25_BBT(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_NFC_IMX25_BBT, p); }

  void Initialize() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks (a stop is answered at once), then the maps; no print-out.
  bool BadBlocksReadNotify() override;

  // The sector code of the 528-byte sector at buf + offset into ecc[0..8] (also written to the
  // debug channel); buf is not changed.
  static void ComputeNFC_ECC_IMX25(const unsigned char* buf, unsigned char* ecc, int offset);

 protected:
  void SettingsRead() override;
  void PartitionKeysReadNotify(std::uint32_t i) override;
  // Data partitions' first Length blocks; the table partition's End down to End - 3.
  void ProgramSelect() override;
  // The special mark map from "Bad Block Marker Offset" alone.
  void FamilyMarkMapBuild() override;
  // The four highest logical blocks onto the four highest unlisted blocks, counting down.
  void TablePartitionMap(int d, std::uint32_t j) override;

 private:
  void TablePageFill(unsigned s, std::uint32_t block, Bbt2BitPage::COPY_E copy);
};
