// "Skip with Atmel BBM Largepage": the skip scheme under a name and id of its own.
#include "bbm/BBMgr_Skip.h"

BBM_REGISTER_SCHEME("Skip with Atmel BBM Largepage", 181, "..\\BBMgr_Skip_Atmel_Largepage", BBMgr_Skip::Construct)
