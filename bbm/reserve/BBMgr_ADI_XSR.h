// BBMgr_ADI_XSR: "XSR with ADI solution". Blocks 0 to 7 are a boot area: the boot loader's
// "BootCode SizeBlock" logical blocks from block 0 upwards, skipping bad blocks (block 0 is
// never skipped); the rest of the boot area is out of the program selection. From block 8 the
// image's blocks keep their own numbers, with bad blocks replaced from the RBA and the six
// management blocks of the GBBM 2.2 plan at logical blocks RBA start to RBA start + 5:
//
//   0 .. 7                         boot area (no replacement, in no map)
//   8 .. unlocked start - 1        locked area, replaced downwards
//   unlocked start .. RBA start-1  unlocked area, replaced upwards
//   RBA start .. + size - 1        management and replacement blocks
//
// The image must end where the RBA ends: only then are the management blocks' logical numbers
// (image blocks + e) and the translated ones (RBA start + e) the same.
//
// Page set of the PIA layout with LOCKPCHD naming LPCB 2, the partition page's version
// 00 00 01 00, the partition count taken as it is, and a sixth page image shared by all
// sockets: the map header FE FC 01 00, then 0xFF. Large-page spare pieces read
// FF FF FF FF FF FE FF FF e0 e1 e2 FF FF FF FF FF with the bus-dependent 3-byte GetECC of the
// page image's first sector; page 1 of UPCB 1 and LPCB 1 carries the map header page in
// sectors 2 and 3 and its piece in pieces 2 and 3.
#pragma once

#include "bbm/reserve/BBMgr_GBBM2_PIA_RFS121.h"

class BBMgr_ADI_XSR : public BBMgr_GBBM2_PIA_RFS121 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_ADI_XSR";
  static constexpr const char* m_spec_func_boot_blocks = "BootCode SizeBlock";
  static constexpr std::uint32_t BOOT_AREA_BLOCKS = 8;
  enum { KIND_MAP_HEADER = 5 };

  explicit BBMgr_ADI_XSR(BBM_CTOR_PARAMS);
  ~BBMgr_ADI_XSR() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_ADI_XSR, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksReadGet() override { return m_ImageBlkCount + 6; }
  bool BadBlocksReadNotify() override;
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char kind) override;
  // The 3-byte sector code of the large-page spare; its bit layout follows the bus.
  void GetECC(const unsigned char* data, unsigned char* ecc) const;

  std::uint32_t m_dwBootLoaderBlks = 0;

 protected:
  void KeysFirstRead() override;
  void PageImagesAlloc() override;
  std::uint32_t ReplacedFrom() const override { return BOOT_AREA_BLOCKS; }
  std::uint32_t PartitionVersion() const override { return 0x10000; }
  std::uint32_t LockpchdBlock(int d) const override { return m_second_LPCB_blk[d]; }
  std::uint32_t LockedMapLower() const override { return BOOT_AREA_BLOCKS; }
  void FurtherPagesBuild(int d) override;
  unsigned SpecialKindMax() const override { return KIND_MAP_HEADER; }
  const LargeRow* LargeRows(std::size_t& count) const override;

 private:
  unsigned char* m_map_header_p = nullptr;  // the shared kind-5 page image
};
