// BBMgr_MixedStyleMPF: up to 16 partitions, each with its own style:
//   0 None         block for block, a socket's bad blocks get no data
//   1 skip bb      forward skip from the partition start
//   2 BB map skip  reverse skip from the partition end; page 0 of each block is a BB map page
//   3 BB map none  block for block, bad blocks get no data; page 0 of each block is a BB map page
// Logical blocks are image blocks; partitions with NO PADDING leave their unused tail out of
// the image. In program jobs the last BB map block and logical block 0 trade places.
//
// BB map page (per socket, from its image page; sectors of 512 data and 16 spare bytes):
//   sector i data          FF, then the 2-bit entries of blocks 2,048i + 4 x main bytes x page ..
//   bytes 514 .. 517       "Bbt0" in the device's last block, otherwise "1tbB"
//   byte 1,040             01 (spare byte 0 of sector 1)
//   528i + 518 .. + 527    Reed-Solomon parity of the sector's 512 data bytes (GF(2^10), plain)
//   everything else        the image's bytes
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/ecc/BinaryGaloisField.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MixedStyleMPF";
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t NOT_SET = 0xFFFFFFFF;
  static constexpr std::uint32_t NO_PARTITION = 16;
  static constexpr std::uint32_t SECTOR_BYTES = 528;
  static constexpr std::uint32_t SECTOR_DATA = 512;
  static constexpr std::uint32_t SIGNATURE_OFFSET = 514;
  static constexpr std::uint32_t PARITY_OFFSET = 518;  // within a sector
  static constexpr std::uint32_t PARITY_BYTES = 10;
  static constexpr std::uint32_t SECTOR_BLOCKS = 2048;  // entries of one sector
  static constexpr std::uint32_t STEP_PROGRAM = 3;       // CurrentOpGet's step codes
  static constexpr std::uint32_t STEP_PROGRAM_VERIFY = 10;

  explicit BBMgr_MixedStyleMPF(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MixedStyleMPF, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override;
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(unsigned char* info) override;
  ~BBMgr_MixedStyleMPF() override;
  // Reverse skip: per socket the block reached from `block` downward over the socket's listed
  // bad blocks in [.., end]; a result outside the device on an active socket raises 40.
  virtual void Skip_Rev(std::uint32_t block, std::uint32_t phys[4], std::uint32_t end);

  // The first used partition holding image block b (its style's data range), NO_PARTITION if none.
  std::uint32_t FindPartition(std::uint32_t block) const;
  bool IsPartitionUsed(std::uint32_t n) const;
  // parity[0..9] = the Reed-Solomon parity of a sector's 512 data bytes.
  static void SectorParity(const unsigned char* data, unsigned char* parity);
  // The BBMDisturbBlankCheck answer is computed once for the module; tests start from scratch.
  static void DisturbAnswerReset();

  // ---- data, after the BadBlockMgr base ----
  std::uint32_t m_datafile_start[PARTITIONS];
  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_style[PARTITIONS];
  std::uint32_t m_part_max_bb[PARTITIONS];
  unsigned char* m_bbmap_page_p[4];
  std::uint32_t m_BBTablepages;
  std::uint32_t m_BBTablepagesPerBlock;
  std::int32_t m_bbt_found_page[4];
  unsigned char* m_BadBlockInfo_p;
  std::int32_t m_rs_n, m_rs_k, m_rs_t;
  std::uint32_t m_rs_gen[9];
  BinaryGaloisField m_gf;
  std::uint32_t m_bb_mark_location;
  std::uint16_t m_bbmarkmask;
  std::int32_t m_bbmap_block;
  unsigned char* m_swap_page_p;

 private:
  bool NoPadding(std::uint32_t n) const { return (m_no_padding >> n) & 1u; }
  void PartitionsRead();
  void PartitionsReport();
  void SelectionSet();
  bool SwapStep() const;
  bool Listed(int s, std::uint32_t block) const;
  void MapPageBuild(int s, const unsigned char* image_page, std::uint32_t device_block, std::uint32_t page);
  unsigned char* HostBuf(std::uint32_t bytes, unsigned short line);

  std::uint32_t m_no_padding;  // bit n: partition n's image holds only its data
};
