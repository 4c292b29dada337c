// BBMgr_Qualcomm: the skip scheme under the name "Qualcomm MSM6100 style".
#include "bbm/BBMgr_Qualcomm.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Qualcomm MSM6100 style", 6, "..\\BBMgr_Qualcomm", BBMgr_Qualcomm::Construct)

BBMgr_Qualcomm::~BBMgr_Qualcomm() { ose::dbgprintf("BBMgr_Qualcomm: dtor\n"); }

void BBMgr_Qualcomm::NewImageDataNotify() {}
