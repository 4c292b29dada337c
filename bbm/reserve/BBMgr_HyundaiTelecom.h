// BBMgrHYUNDAI: "HYUNDAI". The RBA family layout with a compact 16-bit table. The image covers
// the whole device; the last two blocks hold the table and its copy, the 20 blocks per full
// 1,024 below them are the reserve (taken out of the host's selection), handed out from the
// top down to m_usRBAStart.
//
//   0 .......... image .......... m_usRBAStart .. dev - 3   dev - 2   dev - 1
//                                 reserve (R = 20 per 1,024) table     table copy
//
//   main bytes 0, 1    81 7E (signature)
//              2, 3    dwBadBlkCnt, 16-bit little-endian
//              4 + 4i  entry i for i below the listed count: bad block, replacement (0 for none),
//                      each 16-bit little-endian, for the listed blocks below dev - 2 in list
//                      order (reserved ones included); the remaining entries FF FF FF FF
//              rest    0xFF
//   spare      bytes 0..5 0xFF, 6..8 Calculate_ECC of main bytes 0..511, the rest 0xFF
//
// The tables must lie at the device's end: devices of 1,024, 2,048 or 4,096 blocks only.
#pragma once

#include "bbm/reserve/RbaReserveScheme.h"

class BBMgrHYUNDAI : public RbaReserveScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_HyundaiTelecom";
  static constexpr std::uint32_t RESERVE_PER_1024 = 20;
  static constexpr std::uint32_t SPARE_IMAGE_BYTES = 64;
  static constexpr std::uint32_t ECC_AT = 6;  // the ECC's first byte in the spare image

  explicit BBMgrHYUNDAI(BBM_CTOR_PARAMS);
  ~BBMgrHYUNDAI() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrHYUNDAI, p); }

  void Initialize() override;
  // The whole device.
  std::uint32_t NumBlocksProgGet() override;
  // The image page; page 0 of either table block per socket.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  bool MapBlocks() override;
  bool BMPBufferGenerate() override;
  // Calculate_ECC of main bytes 0..511 into spare bytes 6..8.
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare) override;

  // The 3-byte SmartMedia Hamming code of 512 bytes, every bit inverted.
  static void Calculate_ECC(unsigned char* data, unsigned char* ecc);
  // The value with its two bytes swapped; SwapEndian1 with its four bytes reversed.
  static std::uint16_t SwapEndian(std::uint16_t value);
  static std::uint32_t SwapEndian1(std::uint32_t value);

  // The physical block of the table: the device's last but one block for the sizes it takes.
  std::uint32_t PhysTableBlockGet() const;
};
