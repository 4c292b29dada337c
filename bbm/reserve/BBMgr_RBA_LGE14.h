// BBMgrRBALGE14: "RBALGE14". The RBA family layout for targets that keep the bad-block table in
// block 0 and read their pages as 528-byte sectors (512 data bytes, 16 spare bytes) under the
// Reed-Solomon GF(2^10) sector code. Logical block 0 is the table block (physical 0); logical m
// (1..959) is physical m + 1, or that block's replacement, so physical block 1 is never
// written and logical 959 lands on block 960, the lowest reserved block. Replacements come from
// the top of the device down to 961.
//
//   sector i of a page     page bytes 528i..528i+511 data, 528i+512..528i+527 spare:
//                          spare 0..5 0xFF, 6..15 the RS parity of the data and spare 0..5
//   table stream           little-endian, spread over the sectors' data areas 512 bytes each:
//     bytes 0..3           signature 0x8192A5A6 (A6 A5 92 81)
//           4..7           dwBadBlkCnt
//           8..11          dwReDirectBlkIdx (one below the last replacement handed out)
//           12 + 8i        pair i: bad block, replacement (listed blocks below 960, in list
//                          order), then zero pairs up to the listed count; the rest 0x00
//
// Page 0 of block 0 is each socket's table page; every other page of block 0 is m_PBankpage,
// sectors of 512 zero bytes with their spare bytes and parity.
#pragma once

#include "bbm/reserve/RbaReserveScheme.h"

class BBMgrRBALGE14 : public RbaReserveScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_RBA_LGE14";
  static constexpr std::uint32_t RS_SIGNATURE = 0x8192A5A6;
  static constexpr std::uint32_t RBA_START = 960;
  static constexpr std::uint32_t RS_SECTOR_BYTES = 528;  // 512 data bytes and 16 spare bytes

  explicit BBMgrRBALGE14(BBM_CTOR_PARAMS);
  ~BBMgrRBALGE14() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrRBALGE14, p); }

  void Initialize() override;
  // Logical 0: physical 0 on every socket; any other block the socket's map entry.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // Logical blocks 0 to 959: the table block and the user blocks.
  std::uint32_t NumBlocksProgGet() override;
  // The image page; page 0 of block 0 per socket, its other pages m_PBankpage.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks without the block-0 test, then the tables when the job goes on.
  bool BadBlocksReadNotify() override;

  bool MapBlocks() override;
  bool BMPBufferGenerate() override;
  // The 528-byte sectors of a page: spare bytes 0..15 0xFF, then the RS parity into 6..15
  // (`main` is the page; `spare` is not used, the sectors carry their own spare bytes).
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare) override;

  // The Reed-Solomon sector code (the rba_lge14_rs routines under their member names).
  static void Calculate_ECC(unsigned char* data, unsigned char* spare);
  static void gf_gen();
  static unsigned short gf_mult(unsigned short a, unsigned short b);
  static unsigned short gf_add(unsigned short a, unsigned short b);
  static void rs_enc(unsigned short* symbols);
  static void sym2word_parity(unsigned short* symbols, unsigned short* words, short count);
  static void bit2sym(unsigned short* bits, unsigned short* symbol);
  static void sym2bit(unsigned short symbol, unsigned short* bits);
  static void word2sym(unsigned short* words, unsigned short* symbols);
  static void sym2word(unsigned short* symbols, unsigned short* words);

  unsigned char* m_PBankpage;  // the blank page of block 0 (host), built once
};
