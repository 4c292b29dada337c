// BBMgr_SkipMPF_No_OMAP: "Skip with Partition style" (id 149), up to 16 SMP partitions without
// a special mark map and without boot handling.
#include "bbm/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF_No_OMAP : public SmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Partition_NO_OMAP_boot";
  static const QmpVariant VARIANT;
  static const SmpVariant SMP;

  explicit BBMgr_SkipMPF_No_OMAP(BBM_CTOR_PARAMS) : SmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT, SMP) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SkipMPF_No_OMAP, p); }
};

BBM_REGISTER_SCHEME("Skip with Partition style", 149, "..\\BBMgr_Skip_Partition_NO_OMAP_boot",
                    BBMgr_SkipMPF_No_OMAP::Construct)

const QmpVariant BBMgr_SkipMPF_No_OMAP::VARIANT = SmpQmpVariant(FILE_NAME, QmpVariant::SPECIAL_MARK_NO, "BBMgr_SkipMPF_No_OMAP: dtor\n");

const SmpVariant BBMgr_SkipMPF_No_OMAP::SMP{.mark_map = false, .boot = false};
