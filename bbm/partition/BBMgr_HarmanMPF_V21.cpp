// "Harman Multiple Partition V2.1": the QMP partition scheme under a name and id of its own.
#include "bbm/partition/BBMgr_QualcommMPF.h"

BBM_REGISTER_SCHEME("Harman Multiple Partition V2.1", 167, "..\\BBMgr_HarmanMPF_V21", BBMgr_QualcommMPF::Construct)
