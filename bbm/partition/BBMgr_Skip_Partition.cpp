// BBMgr_SkipMPF: the SMP partition walk with its special mark map.
#include "bbm/partition/BBMgr_Skip_Partition.h"

BBM_REGISTER_SCHEME("Skip with Partition style", 66, "..\\BBMgr_Skip_Partition", BBMgr_SkipMPF::Construct)

const QmpVariant BBMgr_SkipMPF::VARIANT = SmpQmpVariant(FILE_NAME, QmpVariant::SPECIAL_MARK_YES, "BBMgr_SkipMPF: dtor\n");

const SmpVariant BBMgr_SkipMPF::SMP{.mark_map = true, .boot = false};
