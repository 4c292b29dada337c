// BBMgr_Visteon_UBI: "BBM_Visteon_UBI" (uid 276), the QMP partition layout over 256
// partitions for a target whose upper partitions carry UBI volumes. As "BBM_Visteon": the
// "QMP Partition n Start/End/Length" keys (n = 1 to 256, all required), the padding walk, the
// mark map from the three special-mark keys, plus the QMP page-size rule. What differs:
//   - a partition starting at or above "MTD1 Start block" is a UBI partition: too many bad
//     blocks there drop its last logical blocks instead of failing the socket (without the
//     key no partition is one);
//   - the walk stops at each partition's End: blocks pushed past it get no block;
//   - an End is refused only when greater than the device (an End equal to it stops the walk's
//     assertion at power-up);
//   - PageDataGet raises 40 outside the device and leaves out the sockets without a block.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Visteon_UBI : public QmpPartitionScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Visteon_UBI";
  static constexpr std::uint32_t PARTITIONS = 256;
  static constexpr std::uint32_t NO_MTD_START = 0xFFFFFFFF;  // no "MTDn Start block" in the job
  static const QmpVariant VARIANT;

  explicit BBMgr_Visteon_UBI(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Visteon_UBI, p); }

  // The engine's steps, then the four "MTDn Start block" keys.
  void Initialize() override;
  // The image page; sockets whose map has no block for `block` get no data.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_part_bad_cnt[4][PARTITIONS];
  std::uint32_t m_part_gap[PARTITIONS];  // blocks taken out of the selection below each Start
  // Only the first is used: partitions from it on are UBI partitions.
  std::uint32_t m_MTD1_StartBLK;
  std::uint32_t m_MTD2_StartBLK;
  std::uint32_t m_MTD3_StartBLK;
  std::uint32_t m_MTD4_StartBLK;

 protected:
  // The shortage test, for partitions below m_MTD1_StartBLK only.
  void PartitionChecks(int d, std::uint32_t i) override;
};
