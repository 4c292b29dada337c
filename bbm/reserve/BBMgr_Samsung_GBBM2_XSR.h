// BBMgr_Samsung_GBBM2_XSR: "Samsung GBBM2 XSR", the three-block GBBM layout for targets with
// the XSR flash driver. Besides the PCB and map pages it writes a partition-table page into
// the LPCB block, and on 1,024-word pages a 3-byte sector code of its own into the spare.
//
// Partition entries "Partition N ID/Attribute/Start/Length" are read for N = 1 to 31 up to the
// first key not set (the list ends there, Initialize goes on). The page carries 1 plus the
// entries with a Start other than 0 as records (at most 31), with "Partition Table Format start
// size" not 0 Start and Length turned from bytes into blocks:
//   0  50 41 52 54 49 00 00 00 ("PARTI")   8  00 10 01 00   12  record count   16  records
//   the rest of the main area 0x00
// The locked-area map's header is FE FC 00 00 (the unlocked one keeps FE FC 01 00).
//
// 512 main words, 8 bits: as "Samsung GBBM2", the LPCB block's pages 2 and 3 the partition page.
// 512 main words, 16 bits (X = page image X's first 512 bytes twice, then its spare; spare FE
// at bytes 5 and 21):
//   UPCB 1      p0 ULOCKPCH   p1 0xFF             p2-3 unlocked map   from p4 0xFF common
//   LPCB block  p0 LOCKPCHD   p1 partition page   p2-3 locked map     from p4 0xFF common
// 1,024 main words on 16 bits (sectors 0-3 | pieces 0-3; H = a map's header sector):
//   UPCB 1 p0   ULOCKPCH x2, 0xFF x2 with 01 F8 00 00 at bytes 4-7 | ULOCKPCH x2, 0xFF x2 with FE at 4
//   UPCB 1 p1   unlocked map x2, H x2       | unlocked map x4
//   LPCB p0     LOCKPCHD x2, partition x2   | LOCKPCHD x2, partition x2
//   LPCB p1     locked map x2, H x2         | locked map x4
//   the rest 0xFF; bytes 8-11 of piece s of a built page: e1 e0 FF e2 of ECC_GenM over sector s.
// Management pages of 2,048 or 256 main words are not served ("Under development.").
#pragma once

#include "bbm/reserve/GbbmMapBlocks.h"

class BBMgr_Samsung_GBBM2_XSR : public GbbmMapBlocks {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Samsung_GBBM2_XSR";

  explicit BBMgr_Samsung_GBBM2_XSR(BBM_CTOR_PARAMS);
  ~BBMgr_Samsung_GBBM2_XSR() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Samsung_GBBM2_XSR, p); }

  int PCBBufferGenerate() override;

  std::uint8_t m_data_width;

 protected:
  void KeysFirstRead() override;
  void PageImagesAlloc() override;
  void PartRecordsBuild() override { PartRecordsBuildFormatted(); }
  void SpareValues512x16(unsigned char*, unsigned char* spare, unsigned char) override { SpareMarks512x16(spare); }
  void MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

 private:
  // Bytes 8-11 of each spare piece of the socket's built page: the sector codes.
  void SectorCodesWrite(unsigned char* page) const;
};
