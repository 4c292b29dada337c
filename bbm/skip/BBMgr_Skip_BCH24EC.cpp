// BBMgr_Skip_BCH24EC: the skip scheme under its own name and id.
#include "bbm/skip/BBMgr_Skip_BCH24EC.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip BCH24-EC", 251, "..\\BBMgr_Skip_BCH24EC", BBMgr_Skip_BCH24EC::Construct)

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC() { ose::dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
