// "MP with MX6 BCH ECC": the QMP partition scheme under a name and id of its own.
#include "bbm/partition/BBMgr_QualcommMPF.h"

BBM_REGISTER_SCHEME("MP with MX6 BCH ECC", 296, "..\\BBMgr_MP_with_MX6BCH_ECC", BBMgr_QualcommMPF::Construct)
