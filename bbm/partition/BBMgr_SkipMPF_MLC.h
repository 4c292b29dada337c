// BBMgr_SkipMPF_MLC: "Multiple Parition Skip for MLC", the Harman layout that leaves blank
// pages unprogrammed: in a program step an image page whose bytes are all 0xFF gets no data,
// so the MLC page stays erased. Verify and read deliver every page.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_SkipMPF_MLC : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_SkipMPF_MLC";
  static const QmpVariant VARIANT;
  static constexpr std::uint32_t STEP_PROGRAM = 3;  // CurrentOpGet's step code of a program step

  explicit BBMgr_SkipMPF_MLC(BBM_CTOR_PARAMS);
  ~BBMgr_SkipMPF_MLC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SkipMPF_MLC, p); }

  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  // A whole page (main and spare bytes) of 0xFF, the reference of a blank page.
  unsigned char* m_blank_page_p = nullptr;
};
