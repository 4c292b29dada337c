// BBMgr_GBBM2_PIA_RFS121: "Samsung GBBM2.2 For PIA File", the six-block GBBM 2.2 block plan with
// the simpler page set of the three-block layout plus the "XSRPARTI" partition page: kinds 0
// ULOCKPCH (naming UPCB 2), 1 partition page, 2 LOCKPCHD (naming LPCB 1, the block that carries
// it), 3 and 4 one-sector maps (FE FC 01 00, at most 127 entries a socket). No EPIA page, no
// second ULOCKPCH page. Partition entries are read as the XSR layout reads them (the list ends
// at the first key not set; 1 plus the entries with a Start other than 0 as records).
//
// Large pages (1,024 or 2,048 words): each page image's first spare piece reads
//   FF FF FF FF FF FE FF FF e0 e1 e2 e3 FF FF FF FF
// with e0-e3 the 4-byte GetECC of its first sector; the management pages (sectors 0-3 | pieces
// 0-3; H = a map's header sector):
//   UPCB 1 p0   ULOCKPCH x2, 0xFF x2         | ULOCKPCH x2, 0xFF x2
//   UPCB 1 p1   unlocked map x2, H x2        | unlocked map x4
//   LPCB 1 p0   LOCKPCHD x2, partition x2    | LOCKPCHD x2, partition x2
//   LPCB 1 p1   locked map x2, H x2          | locked map x4
//   the rest 0xFF, lead blocks for all sockets.
// 512-word pages as the GBBM 2.2 layout serves them.
#pragma once

#include "bbm/reserve/Gbbm22MgmtBlocks.h"

class BBMgr_GBBM2_PIA_RFS121 : public Gbbm22MgmtBlocks {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GBBM2_PIA_RFS121";

  explicit BBMgr_GBBM2_PIA_RFS121(BBM_CTOR_PARAMS);
  ~BBMgr_GBBM2_PIA_RFS121() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GBBM2_PIA_RFS121, p); }

  int PCBBufferGenerate() override;
  void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char kind) override;
  // The 4-byte sector code of the large-page spare.
  void GetECC(const unsigned char* data, unsigned char* ecc) const;

 protected:
  // For layouts built on this page set: their own file name, no constructor line.
  BBMgr_GBBM2_PIA_RFS121(BBM_CTOR_PARAMS, const char* file_name);

  // ---- what layouts built on this page set change ----
  virtual std::uint32_t PartitionVersion() const { return 0x11000; }
  virtual std::uint32_t LockpchdBlock(int d) const { return m_first_LPCB_blk[d]; }
  virtual std::uint32_t LockedMapLower() const { return 0; }
  // Further page images of socket d, built after the five (with their spare and byte order).
  virtual void FurtherPagesBuild(int /*d*/) {}
  // The large-page table.
  virtual const LargeRow* LargeRows(std::size_t& count) const;

  const bool m_own_lines = true;  // this scheme's constructor and destructor lines

  void KeysFirstRead() override;
  void KeysAfterUnlockedRead() override {}
  void PageImagesAlloc() override;
  void PartRecordsBuild() override { PartRecordsBuildFormatted(); }
  unsigned SpecialKindMax() const override { return KIND_LOCKED_MAP; }
  void MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
};
