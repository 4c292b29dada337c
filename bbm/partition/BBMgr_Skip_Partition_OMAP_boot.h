// BBMgr_SkipMPF_OMAP: "Skip with Partition style" (id 120), up to 16 SMP partitions of which
// partition 1 is an OMAP boot partition: the image's first block is written into every block of
// the boot partition but its last, which stays as room for one bad block. Program and verify
// take those copies from the host's work space; a read delivers each block at its own image
// position.
#pragma once

#include "bbm/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF_OMAP : public SmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Partition_OMAP_boot";
  static const QmpVariant VARIANT;
  static const SmpVariant SMP;

  explicit BBMgr_SkipMPF_OMAP(BBM_CTOR_PARAMS) : SmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT, SMP) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SkipMPF_OMAP, p); }

  // Logical blocks up to the boot partition's end block: the work-space copy of image block 0,
  // one buffer per socket; other blocks: the base page source.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
};
