// BBMgr_IP8855E_MICRON_UBI: "HUMAX IP8855E Ubi Style" (uid 253). The UBI partition image of
// "H4XX UBIFS Style" on 64 pages of 2,048 + 64 bytes, with the template pages made by the
// scheme: a page of 0xFF that begins with the UBI erase-counter header in its big-endian form
// and carries the controller's BCH code (t = 8 over GF(2^13)) of each 512-byte sector in spare
// bytes 12 + 13 k .. 24 + 13 k. Physical block 0 of every socket takes logical block 0 with a
// boot-parameter page.
//
// Boot-parameter record, 60 bytes at the start of page 0 of block 0 (rest 0xFF, spare ECC):
//   0   53 34 35 33 ("S453")     4  1F 0B 0E 0E     8  0F 0E 00 00     12  33 00 00 00
//   16  05 03 03 01              20 40 40 01 01
//   24  page address of partition entry 1, little-endian: (PStart + bad blocks below it) x 64
//   28  the same for partition entry 2 (FF FF FF FF when the entry is past the list's end)
//   32  FF x 16                  48 00 04 00 00     52  FF x 8
#pragma once

#include "bbm/filesystem/UbiImageScheme.h"

class BBMgr_IP8855E_MICRON_UBI : public UbiImageScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_IP8850E_MICRON_UBI";
  static const UbiImageVariant VARIANT;
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t ECC_OFFSET = 12;  // spare offset of sector 0's ECC
  static constexpr std::uint32_t ECC_BYTES = 13;
  static constexpr std::uint32_t BOOT_RECORD_BYTES = 60;

  explicit BBMgr_IP8855E_MICRON_UBI(BBM_CTOR_PARAMS);
  ~BBMgr_IP8855E_MICRON_UBI() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_IP8855E_MICRON_UBI, p); }

  // The ECC of every 512-byte sector of the main area into the spare area; other spare bytes
  // keep their value.
  void CalculateSpareData(const unsigned char* page, unsigned char* spare) override;
  // The 13 ECC bytes of one sector.
  static void CalculateECC(const unsigned char* sector, unsigned char* ecc);
  // Reverses the order of 512 bytes in place.
  static void reverse_bytes(unsigned char* buf);

  unsigned char* m_boot_page[MAX_SOCKET_NUM];                    // 2,112 bytes per socket
  unsigned char m_boot_record[MAX_SOCKET_NUM][BOOT_RECORD_BYTES];  // built with the maps
  std::uint32_t m_zero_block;                                    // logical block of the boot page: 0

 protected:
  // Physical block 0 holds the boot page: no partition may start there.
  bool LayoutCheck() override;
  bool BuffersAllocate() override;
  std::uint32_t TemplateAllocBytes() const override { return FIXED_PAGE_BYTES; }
  // The socket's boot page before its mapping; logical block 0 to physical block 0 after it.
  void MapSocketBegin(int s) override;
  void MapSocketEnd(int s) override;
  // Page 0 of the zero block: each socket's boot page; its other pages: nothing.
  bool OwnPageGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4]) override;
};
