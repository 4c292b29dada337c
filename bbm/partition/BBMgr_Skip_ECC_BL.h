// BBMgr_Skip_ECC_BL: "Skip ECC BL", the QMP partition layout with a boot-loader block list.
// Page 0 of logical block 0 is rebuilt per socket: main bytes 8 to 39 list where the socket's
// device placed logical blocks 1 to 32 (the low eight bits of each physical block), and the
// spare area carries the SmartMedia ECC of each 256 bytes of the main area. Every other page
// is the image's. Byte map of that page (2,048 + 64 bytes, 8-bit bus):
//   0..7        image bytes 0..7
//   8..39       block list of the socket
//   40..2047    image bytes 40..2047
//   2048 + 4j   LPL, LPH, CPB of main bytes 256j..256j + 255 (j = 0..7), then 0xFF
//   2080..2111  0xFF
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"

// The SmartMedia Hamming code of 256 bytes: LPH (line parities 15..8), LPL (7..0) and CPB
// (column parities 5..0 in bits 7..2, bits 1 and 0 set), each stored complemented.
void SmartMediaEcc21(const unsigned char* data, unsigned char* lph, unsigned char* lpl, unsigned char* cpb);

class BBMgr_Skip_ECC_BL : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_ECC_BL";
  static const QmpVariant VARIANT;
  static constexpr std::uint32_t LIST_BYTES = 34;     // list entries for logical blocks 1 to 33
  static constexpr std::uint32_t LIST_IN_PAGE = 32;   // of which the page carries 1 to 32
  static constexpr std::uint32_t LIST_OFFSET = 8;     // first main byte of the list
  static constexpr std::uint32_t MAIN_BYTES = 2048;   // the page layout's main area
  static constexpr std::uint32_t ECC_CHUNK = 256;     // main bytes per SmartMedia code

  explicit BBMgr_Skip_ECC_BL(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_ECC_BL() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_ECC_BL, p); }

  void Initialize() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The QMP mapping after the base checks pass; the block lists after every report.
  bool BadBlocksReadNotify() override;

  // Each socket's list from its table: entry i = low 8 bits of logical block i + 1's block.
  void mapblock();

  unsigned char* m_bl_list_p[4] = {nullptr, nullptr, nullptr, nullptr};  // LIST_BYTES per socket
  unsigned char* m_bl_page_p[4] = {nullptr, nullptr, nullptr, nullptr};  // m_page_sz_bytes + 100 per socket
};
