// BBMgr_Qualcomm6280EFS: the MSM6100 EFS layout with the all-bad-blocks check. Initialize and
// the mapping are the MSM6100 scheme's, and so is the file its raises name.
#include "bbm/partition/BBMgr_Qualcomm6280EFS.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Qualcomm MSM6280 EFS style", 56, "..\\BBMgr_Qualcomm6280EFS", BBMgr_Qualcomm6280EFS::Construct)

const QualcommEfsScheme::Variant BBMgr_Qualcomm6280EFS::VARIANT{BBMgr_QualcommEFS::FILE_NAME, CHECK_ALL_BAD_BLOCKS,
                                                                GAP_UNMAPPED};

BBMgr_Qualcomm6280EFS::~BBMgr_Qualcomm6280EFS() { ose::dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }
