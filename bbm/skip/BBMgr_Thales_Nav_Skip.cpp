// BBMgr_Thales_Nav_Skip: linear skip of each socket's bad blocks.
#include "bbm/skip/BBMgr_Thales_Nav_Skip.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Thales Navigation Skip", 23, "..\\BBMgr_Thales_Nav_Skip", BBMgr_Thales_Nav_Skip::Construct)

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() { ose::dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
