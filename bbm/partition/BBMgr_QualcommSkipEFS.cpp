// BBMgr_QualcommSkipEFS: the EFS layout with the padding check and the gap kept in place.
#include "bbm/partition/BBMgr_QualcommSkipEFS.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Qualcomm MSM EFS Skip", 43, "..\\BBMgr_QualcommSkipEFS", BBMgr_QualcommSkipEFS::Construct)

const QualcommEfsScheme::Variant BBMgr_QualcommSkipEFS::VARIANT{FILE_NAME, CHECK_PADDING, GAP_BELOW_EFS_START};

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() { ose::dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }
