// BBMgr_QMP_spBBM: "QMP with Special BB Mark", the QMP partition layout for devices whose
// factory bad-block mark sits in the main area of chosen pages of each block. At power-up the
// scheme names those pages (page-check style), StdNand compares the mark's bytes with the
// erased value on every socket, and the scheme keeps the verdicts, one byte per block (bit d:
// marked on DUT d + 1), as the bad-block information. Partitions, selection, tables and the
// spare-area mark map are BBMgr_QualcommMPF's.
#pragma once

#include <cstdint>

#include "bbm/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QMPwithSpecialBBM";
  static constexpr const char* m_spec_func_bbm_first_page = "BBM location Page within Block";
  static constexpr const char* m_spec_func_bbm_num_pages = "BBM location Pages";
  static constexpr const char* m_spec_func_bbm_main_pos = "BBM location in Main Area";
  static constexpr const char* m_spec_func_bbm_main_bytes = "BBM bytes in Main Area";

  explicit BBMgr_QMP_spBBM(BBM_CTOR_PARAMS);
  ~BBMgr_QMP_spBBM() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QMP_spBBM, p); }

  void Initialize() override;
  int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  bool BB_InitialHandleBBMark() override;
  bool BB_MarkQueryPage(int index, int block, int& page, unsigned short* data, unsigned short* mask) override;
  int BB_MarkAnalyzePageResult(int index, int block, unsigned short* result) override;
  int BB_MarkGetNumPages(int block) override;
  bool BB_GetBadBlockInfo(unsigned char* out) override;

  std::uint8_t* m_BBTable = nullptr;  // one byte per device block: bit d = marked on DUT d + 1
  std::uint16_t m_bbm_first_page = 0;
  std::uint16_t m_bbm_num_pages = 2;
  std::uint16_t m_bbm_main_pos = 0;    // first bus word of the mark in the main area, from 0
  std::uint16_t m_bbm_main_bytes = 0;  // length of the mark in bytes

 private:
  // The OR of the result words that hold the mark's bytes.
  unsigned MarkResult(const unsigned short* result) const;
  void WidthRaise(unsigned short line) const;
};
