// BBMgr_HarmanMPF: the QMP walk with the literal key table, any page size, a 64-entry map.
#include "bbm/partition/BBMgr_HarmanMPF.h"

BBM_REGISTER_SCHEME("Harman Multiple Partition style", 190, "..\\BBMgr_HarmanMPF", BBMgr_HarmanMPF::Construct)

const QmpVariant BBMgr_HarmanMPF::VARIANT = HarmanVariant(FILE_NAME, "BBMgr_HarmanMPF: dtor\n");
