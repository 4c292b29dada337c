// "QMP v2.1 Enhance": the QMP 2.1 partition scheme under a name and id of its own.
#include "bbm/partition/BBMgr_QualcommMPF_21.h"

BBM_REGISTER_SCHEME("QMP v2.1 Enhance", 266, "..\\BBMgr_QualcommMPF_21_Enhance", BBMgr_QualcommMPF_21::Construct)
