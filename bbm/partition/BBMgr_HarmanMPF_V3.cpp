// "Harman Multiple Partition V3 Qoros": the QMP partition scheme under a name and id of its own.
#include "bbm/partition/BBMgr_QualcommMPF.h"

BBM_REGISTER_SCHEME("Harman Multiple Partition V3 Qoros", 256, "..\\BBMgr_HarmanMPF_V3", BBMgr_QualcommMPF::Construct)
