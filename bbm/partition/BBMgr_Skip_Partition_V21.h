// BBMgr_SkipMPF_V21: "Skip with Partition V21 style", the SMP partitions of "Skip with
// Partition style" with a special range of blocks ("SWP: Special Range Start Block" to "SWP:
// Special Range End Block", 509 to 3708 unless the job sets them) that is mapped two blocks at
// a time: in the partition that holds the whole range, each logical pair of the range goes to
// the next two consecutive good blocks, and a pair with a bad block is skipped whole.
#pragma once

#include "bbm/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF_V21 : public SmpPartitionScheme28 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Partition_V21";
  static constexpr const char* m_spec_func_swp_start = "SWP: Special Range Start Block";
  static constexpr const char* m_spec_func_swp_end = "SWP: Special Range End Block";
  static const QmpVariant VARIANT;
  static const SmpVariant SMP;

  explicit BBMgr_SkipMPF_V21(BBM_CTOR_PARAMS) : SmpPartitionScheme28(BBM_CTOR_ARGS, VARIANT, SMP) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SkipMPF_V21, p); }

  // The base checks; when they pass, the walk of every partition, then the pair steps of the
  // partition that holds the special range. Answers the base's result.
  bool BadBlocksReadNotify() override;

  std::uint32_t m_swp_start = 509;
  std::uint32_t m_swp_end = 3708;

 protected:
  // The range from the job; one with an odd number of blocks is refused.
  void SwpRangeRead() override;

 private:
  // Re-walks partition i of socket d from the range's first block on, pairs inside the range.
  void PairStepsApply(int d, std::uint32_t i);
};
