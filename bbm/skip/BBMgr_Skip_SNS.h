// BBMgr_Skip_SNS: "Skip SNS". The linear skip; up to eight small areas of the image (the SNS
// partitions, set by job parameters) are handed out with a freshly computed BCH ECC after each
// of their pages' 1,024-byte data units. All other pages are the image pages.
//
// Page layout of a rewritten page (2,048 + 64 bytes): two units, each 1,024 data bytes and a
// 32-byte ECC area: area bytes 0..8 FF, 9..29 the parity of the unit's data and area bytes
// 0..8 (t = 12 over GF(2^14), x^14 + x^10 + x^6 + x + 1), 30..31 FF.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_SNS : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_SNS";
  static constexpr int SNS_PARTITIONS = 8;
  static constexpr std::uint32_t UNIT_DATA_BYTES = 1024;
  static constexpr std::uint32_t UNIT_ECC_BYTES = 32;
  static constexpr std::uint32_t UNIT_BYTES = UNIT_DATA_BYTES + UNIT_ECC_BYTES;
  static constexpr std::uint32_t ECC_MSG_SPARE_BYTES = 9;  // area bytes that go into the message
  static constexpr std::uint32_t SNS_UNUSED = 0xFFFFFFFF;

  // One area in logical blocks and pages, both ends inclusive; all four SNS_UNUSED when the
  // partition is not used.
  struct SnUpdateInfo {
    std::uint32_t StartBlock;
    std::uint32_t EndBlock;
    std::uint32_t StartPage;
    std::uint32_t EndPage;
  };

  explicit BBMgr_Skip_SNS(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_SNS() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_SNS, p); }

  using BBMgr_Skip::BlockNumTranslate;
  // The base initialisation, the page-geometry check, the 16 SNS keys (all required), the
  // host's block selection applied as it stands, the work page.
  void Initialize() override;
  // The image page; a page inside a used partition that is not blank comes from the work page
  // with both ECC areas rewritten (one buffer for all sockets).
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  // A unit's ECC: the parity of the 1,024 data bytes and the area's first nine bytes into area
  // bytes 9..29, FF into area bytes 30 and 31.
  static void iGenBch(const unsigned char* data, unsigned char* ecc_area);

  // True when page `page` of logical block `block` lies inside partition n (0-based).
  bool PageInPartition(int n, std::uint32_t block, std::uint32_t page) const;

  static const char* const m_sns_start_key[SNS_PARTITIONS];
  static const char* const m_sns_size_key[SNS_PARTITIONS];

  unsigned char* m_work_page_p;  // the page being rewritten, from the host's allocator
  std::uint32_t m_sns_start[SNS_PARTITIONS];
  std::uint32_t m_sns_size[SNS_PARTITIONS];
  SnUpdateInfo SnUpdateinfo[SNS_PARTITIONS];
};
