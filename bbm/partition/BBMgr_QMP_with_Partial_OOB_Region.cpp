// "QMP with Partial OOB Region": the QMP 2.1 partition scheme under a name and id of its own.
#include "bbm/partition/BBMgr_QualcommMPF_21.h"

BBM_REGISTER_SCHEME("QMP with Partial OOB Region", 293, "..\\BBMgr_QMP_with_Partial_OOB_Region",
                    BBMgr_QualcommMPF_21::Construct)
