// BBMgrRBALGE25: "RBALGE25". The RBA family layout at fixed block numbers: the user area from
// block 0, the table area of eight blocks up to the reserve, the reserve up to the device end.
// Page 0 of the table block and of its copy holds each socket's table; their other pages are
// the blank page. Fields big-endian:
//
//   main bytes 0..3     signature 0x8192A5A7
//              4..7     dwBadBlkCnt
//              8..11    dwReDirectBlkIdx (one below the last replacement handed out)
//              12 + 8i  pair i: bad block, replacement (listed blocks below m_usRBAStart, in
//                       list order), then zero pairs up to the listed count; the rest 0x00
//   spare      0xFF; per 512-byte sector i, bytes 16i+9..16i+15 the Broadcom 4-bit BCH of the
//              sector followed by spare bytes 16i..16i+8
//
// A variant gives its own numbers (RbaLgeNumbers) and file name text.
#pragma once

#include "bbm/reserve/RbaReserveScheme.h"

class BBMgrRBALGE25 : public RbaReserveScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_RBA_LGE25";

  // The fixed block numbers of a variant and the lines of its four plan checks.
  struct RbaLgeNumbers {
    std::uint32_t rba_start;
    std::uint32_t user_blocks;  // also the logical and first physical table block
    std::uint32_t table_copy;   // logical block of the table copy
    unsigned short check_lines[4];
  };

  explicit BBMgrRBALGE25(BBM_CTOR_PARAMS);
  ~BBMgrRBALGE25() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrRBALGE25, p); }

  void Initialize() override;
  // The image page; page 0 of either table block per socket, their other pages the blank page.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  bool MapBlocks() override;
  bool BMPBufferGenerate() override;
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare) override;

  // The Broadcom 4-bit sector code (data_bytes into ecc_bytes; field_order and level unused).
  static void nand_calculate_ecc_BRCM_bch(const unsigned char* data, unsigned char* ecc, int field_order,
                                          int n_bits, int k_bits, int level, int data_bytes, int ecc_bytes);
  // The layouts' sector code: 521 message bytes into 7.
  static void nand_calculate_ecc_BRCM(const unsigned char* data, unsigned char* ecc);
  // Reverses the four bytes at p.
  static void swap32(unsigned char* p);

  unsigned char* m_blank_page_p;  // main 0x00, spare 0xFF with the sector ECC (host)

 protected:
  // The set-up with a variant's numbers; `file` names the variant's raises.
  void LayoutInitialize(const RbaLgeNumbers& numbers, const char* file);

  const char* m_class_name;  // the class its debug lines name
};
