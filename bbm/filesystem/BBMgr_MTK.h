// BBMgr_MTK: "MTK File Trans format" (uid 99), the layout of targets with MTK boot code and
// the MTK file translation layer: code partitions mapped linearly from block 0, the FS area in
// regions of 256 blocks (MtkTransScheme), and per socket the pages of physical block numbers:
//   block 0 page 0          at main byte 50 + 64g + 2(k - 1), g = 0..7, k = 1..6: the low 16
//                           bits (LE) of logical block k's block when k < partition 1's size,
//                           else 0
//   partition 2's first     entry e = 0..9 at 16e for partition n = e + 2: bytes 8..11 its
//   block, last page        first block (LE) when n <= m_Codepart_num else 0, bytes 12..15
//                           "ENFB" when its MFlag is 1; at 160 m_Codepart_num - 1 (LE 16)
//   mapped code partitions  page p: from main byte 0 up to m_page_size / 4 LE 32-bit blocks
//                           of logical blocks start + p n + 1 + j
//   pattern blocks, page 0  the region's bad blocks + 12 at main bytes 64 and 320 (LE 32)
// Built pages carry the generation-1 spare (MtkSpareLayout.h).
#pragma once

#include <cstdint>

#include "bbm/filesystem/MtkTransScheme.h"

class BBMgr_MTK : public MtkTransScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK";

  explicit BBMgr_MTK(BBM_CTOR_PARAMS);
  ~BBMgr_MTK() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK, p); }

  // Reads the 64 partition keys (all required) and sets up the layout.
  void Initialize() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  std::uint32_t m_dwPartitionMFlag[MAX_PARTITIONS];

 protected:
  bool CodeAreaMap(int s) override;

 private:
  bool CodePageGet(std::uint32_t block, std::uint32_t page, unsigned char* data[4]);
};
