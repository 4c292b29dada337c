// "Harman Multiple Partition v4.1": the QMP partition scheme under a name and id of its own.
#include "bbm/partition/BBMgr_QualcommMPF.h"

BBM_REGISTER_SCHEME("Harman Multiple Partition v4.1", 294, "..\\BBMgr_HarmanMPF_V41", BBMgr_QualcommMPF::Construct)
