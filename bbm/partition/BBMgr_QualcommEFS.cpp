// BBMgr_QualcommEFS: the EFS layout with the device-start and padding checks.
#include "bbm/partition/BBMgr_QualcommEFS.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Qualcomm MSM6100 EFS style", 9, "..\\BBMgr_QualcommEFS", BBMgr_QualcommEFS::Construct)

const QualcommEfsScheme::Variant BBMgr_QualcommEFS::VARIANT{FILE_NAME, CHECK_START_AND_PADDING, GAP_UNMAPPED};

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { ose::dbgprintf("BBMgr_QualcommEFS: dtor\n"); }
