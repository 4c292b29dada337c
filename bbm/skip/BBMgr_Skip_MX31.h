// BBMgr_Skip_MX31: "Skip_MX31", the layout of an i.MX31 target that boots from the NAND device.
// The linear skip fills the device from block 0; the last four blocks hold the DPS boot
// structure that the image supplies once (pages 0 to 7 of logical block D - 4) and that the
// scheme copies per socket, completes with that socket's physical blocks and bad-block count
// and protects with a fresh i.MX NFC Hamming ECC. A band of M blocks below them is kept free as
// room for the skip (D device blocks, M the bad-block maximum).
//
//   logical 0 .. D-M-5      selected   linear skip from block 0
//   logical D-M-4 .. D-5    deselected (the free band; the table keeps the skip below D-M)
//   logical D-4 .. D-1      selected   counted back from the device end past bad blocks
//
// DPS structure (page 0 of the copy; the controller's four sectors of 512 data + 16 spare
// bytes, so a field past the first 512 data bytes lies 16 bytes further on; little-endian):
//   0   magic 0x400DB1B1 (B1 B1 0D 40)
//   52  the socket's physical block of logical D-M-4, the first block of the free band
//   68  the socket's listed bad blocks
//   96 + 48j (+16 above 512), j = 0..15: entry j, word +4 kind (255 unused), word +8 block
//
// Sector ECC (bbm/ecc/HammingEcc): spare bytes 6-8 the 24-bit make_ecc_512byte of the 512 data bytes, bytes 9-10
// the 10-bit make_ecc_3byte of spare bytes 0-2, both low byte first.
#pragma once

#include "bbm/skip/DpsBootSkip.h"

class BBMgr_Skip_MX31 : public DpsBootSkip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_MX31";
  static constexpr const char* m_spec_func_BB_marker_offset = "Bad Block Marker Offset";

  static constexpr std::uint32_t DPS_PAGES = 8;      // pages of the reserved blocks taken from the image
  static constexpr std::uint32_t PAGE_BYTES = 2112;  // the structure's page: 2,048 + 64 bytes
  static constexpr std::uint32_t COPY_BYTES = DPS_PAGES * PAGE_BYTES;  // 16,896 (0x4200)
  static constexpr std::uint32_t WORK_BYTES = 5 * COPY_BYTES;          // image bytes + four socket copies
  static constexpr std::uint32_t DPS_FREE_BAND_OFS = 52;
  static constexpr std::uint32_t DPS_BAD_COUNT_OFS = 68;
  static constexpr std::uint32_t SECTOR_BYTES = 528;  // 512 data + 16 spare
  static constexpr std::uint32_t ECC_SECTORS = 12;    // pages 0 to 2 get a fresh ECC

  explicit BBMgr_Skip_MX31(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_MX31() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_MX31, p); }

  // Base initialisation, the tables, the program selection and the image's DPS structure.
  void Initialize() override;

  // Fresh ECC of the first `sectors` sectors of a run of 528-byte sectors.
  static void SectorEccUpdate(unsigned char* sectors_p, std::uint32_t sectors);
  // Page offset of DPS entry j (past the first sector's 16 spare bytes when above 512).
  static constexpr std::uint32_t DpsEntryOffset(std::uint32_t j) { return DpsFieldOffset(j, 16); }

 protected:
  // The socket's free-band block and bad-block count, the entries' blocks, a fresh ECC.
  void CopiesPatch() override;
};
