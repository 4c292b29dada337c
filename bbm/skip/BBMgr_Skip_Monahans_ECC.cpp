// BBMgr_Skip_Monahans_ECC: linear skip of each socket's bad blocks.
#include "bbm/skip/BBMgr_Skip_Monahans_ECC.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip With Monahans ECC", 192, "..\\BBMgr_Skip_Monahans_ECC", BBMgr_Skip_Monahans_ECC::Construct)

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() { ose::dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
