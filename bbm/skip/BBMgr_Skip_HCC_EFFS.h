// BBMgr_Skip_HCC_EFFS: "Skip HCC EFFS", the linear skip with the last page of logical block 0
// replaced, per socket, by the bad-block page of the HCC EFFS flash file system.
//
// Bad-block page (2,048 + 64 bytes, little-endian numbers):
//   0     42 23 1A BB                 signature
//   4     CRC of bytes 8 to 2,047     (reflected x^32 + x^16 + x^12 + x^5 + 1, register from 1)
//   8     listed bad blocks, 16 bits
//   10    the listed blocks in ascending order, 16 bits each; 0xFF up to byte 2,047
//   2048  FF FF FF FF
//   2052  check word of bytes 0 to 2,047
//   2056  53 74 98 78                 spare signature
//   2060  0xFF to the end
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_HCC_EFFS";
  static constexpr std::uint32_t MAIN_BYTES = 2048;
  static constexpr std::uint32_t SPARE_BYTES = 64;

  explicit BBMgr_Skip_HCC_EFFS(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_HCC_EFFS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_HCC_EFFS, p); }

  // Base initialisation, the page geometry check and a page buffer per socket.
  void Initialize() override;
  // The last page of logical block 0: each socket's bad-block page; any other page the image.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks, then each socket's page for the devices just scanned.
  bool BadBlocksReadNotify() override;

  // The CRC of the bad-block list and the check word of the main area.
  static std::uint32_t Crc32(const unsigned char* data, std::uint32_t bytes);
  static std::uint32_t CalculateECC_SpareArea(const unsigned char* main, std::uint32_t bytes);
  // Builds socket `socket`'s page into `page` (m_bb_page_bytes bytes).
  void BadBlockPageBuild(unsigned char* page, int socket) const;

  std::uint32_t m_bb_page_bytes;
  unsigned char* m_bb_page_p[MAX_SOCKET_NUM] = {};
};
