// BBMgr_MPF_Uboot: "Multiple Partition Uboot" (184). The generic multiple-partition scheme
// (QMP partitions in any order, per-socket skipping inside each partition) with a Bbt2BitPage
// pair in page 0 of the two physically last blocks of every device: "Bbt0" in the last block,
// "1tbB" in the one before, each socket's own map. The page is laid out as a NAND flash
// controller with four 528-byte sectors stores it (the Reed-Solomon sector code of each sector
// in its spare group); the other pages of the table blocks are all FF.
//
// Page 0 of a table block, per socket:
//   0..255      block map (1,024 blocks)          256..511   FF
//   512..515    "Bbt0" or "1tbB"                   516        01
//   517, 518    FF FF                              519..527   check bytes of bytes 0..518
//   528..2111   sectors 1 to 3: FF, their check bytes FF as well
//
// Bad-block detection, when the job asks for it, is the page-check style: a block is bad on a
// socket when bytes 512, 517 and 2048 of its page 0 all differ from FF.
//
// The layout is fixed to the 2,048 + 64-byte page of an 8-bit bus; a bad block among the last
// four blocks fails the socket (the tables never move).
#pragma once

#include "bbm/partition/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MPF_Uboot";
  static constexpr unsigned SECTORS = 4;

  explicit BBMgr_MPF_Uboot(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MPF_Uboot, p); }

  void Initialize() override;
  // The table blocks are their own physical blocks on every socket; the rest as the base maps.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_GenericMPF::BlockNumTranslate;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  bool BB_InitialHandleBBMark() override;
  bool BB_MarkQueryPage(int index, int block, int& page, unsigned short* compareData,
                        unsigned short* compareMask) override;
  int BB_MarkAnalyzePageResult(int index, int block, unsigned short* mismatch) override;
  int BB_MarkGetNumPages(int) override { return 1; }
  bool BB_GetBadBlockInfo(unsigned char* blockMasks) override;
  ~BBMgr_MPF_Uboot() override;

  // ---- added operations, after the inherited ones ----
  virtual void GetBlankPage(DATA_MODE_E& mode, unsigned char** data);
  virtual void GetBBTable(int copy, DATA_MODE_E& mode, unsigned char** data);
  virtual void GenerateBBTable(int copy, unsigned char* page, BadBlkTable* list, int count);
  virtual void InsertECCInPage(unsigned char* page);
  virtual void PopulateSubPageBuffer(int sector, unsigned char* page, unsigned char* sub);
  virtual void CopyECCToPageBuffer(int sector, unsigned char* page, unsigned char* ecc);
  virtual void RearrangePageBuffer(unsigned char* page);

  // Page bytes: main plus spare.
  std::uint32_t PageBytes() const { return (m_page_size + m_spare_sz) * m_dev_width_bits / 8; }
  std::uint32_t MainBytes() const { return m_page_size * m_dev_width_bits / 8; }

  // Free-store buffers, taken by the constructor.
  unsigned char* m_blank_page_p = nullptr;   // one page of FF
  unsigned char** m_bbt_page_p = nullptr;    // four per-socket table pages
  unsigned short* m_mark_data_p = nullptr;   // page-check data: 0x00FF per page byte
  unsigned short* m_mark_mask_p = nullptr;   // page-check mask: 0x00FF, 0xFF00 at 512, 517 and 2048
  unsigned char* m_bbt_info_p = nullptr;     // m_dev_blocks bytes: per block the sockets found bad

 private:
  // Fails each socket on which a partition's data block is mapped onto a table block.
  void DataOnTableBlocksCheck();
  void BuffersFree();
  bool Usable() const;
};
