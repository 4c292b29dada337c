// BBMgr_Visteon: "BBM_Visteon", the QMP partition layout over 256 partitions. The keys
// "QMP Partition n Start/End/Length" (n = 1 to 256) are formatted at each read, so the first
// 16 are those of the QMP scheme; every one of the 768 must be in the job. No page-size test;
// the mark map comes from the job's keys, one entry per spare byte.
//
// The largest scheme object placed in the aligned pool: its columns alone are 9 KiB.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Visteon : public QmpPartitionScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Visteon";
  static constexpr std::uint32_t PARTITIONS = 256;
  static const QmpVariant VARIANT;

  explicit BBMgr_Visteon(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Visteon, p); }

  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_part_bad_cnt[4][PARTITIONS];
  std::uint32_t m_part_gap[PARTITIONS];
};
