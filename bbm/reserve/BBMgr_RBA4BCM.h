// BBMgrRBA4BCM: "BCM Rererved Style". The RBA family layout sized from the device: the last
// 32 blocks of every full 1,024 are the reserve, the table lies 32 blocks below it (16 on pages
// of more than 2,048 main bytes) and its copy just below it, both inside the image's range.
// Only page 0 of the two table blocks is the scheme's; every other page is the image's.
//
//   main bytes 0..11   signature 0x8192A5A7, dwBadBlkCnt, dwReDirectBlkIdx, big-endian
//              12 + 8i pair i: bad block, replacement (listed blocks below the table block,
//                      in list order), then zero pairs up to the listed count; the rest 0x00
//   spare      0xFF; per 512-byte sector i, bytes 16i+9..16i+15 the BCM 4-bit BCH of the
//              sector followed by nine bytes 0xFF
//
// Listed blocks above the table block keep their own numbers; only blocks at or below it take
// replacements.
#pragma once

#include "bbm/reserve/RbaReserveScheme.h"

class BBMgrRBA4BCM : public RbaReserveScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_RBA4BCM";
  static constexpr std::uint32_t RESERVE_PER_1024 = 32;

  explicit BBMgrRBA4BCM(BBM_CTOR_PARAMS);
  ~BBMgrRBA4BCM() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrRBA4BCM, p); }

  void Initialize() override;
  // The image page; page 0 of either table block per socket.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  bool MapBlocks() override;
  bool BMPBufferGenerate() override;
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare) override;

  // The BCM BCH code of a level (4, 8 or 12): data_bytes bytes and k_bits - 8 data_bytes zero
  // bits into ecc_bytes bytes.
  static void CalculateECC(const unsigned char* data, unsigned char* ecc, int n_bits, int k_bits, int level,
                           int data_bytes, int ecc_bytes);
};
