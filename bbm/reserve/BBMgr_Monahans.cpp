// BBMgr_Monahans: the relocation layout as it is, with the library's 6-byte sector code.
#include "bbm/reserve/BBMgr_Monahans.h"

BBM_REGISTER_SCHEME("Monahans BBM", 108, "..\\BBMgr_Monahans", BBMgr_Monahans::Construct)

BBMgr_Monahans::BBMgr_Monahans(BBM_CTOR_PARAMS)
    : MonahansRelocation(BBM_CTOR_ARGS, CLASS_NAME, FILE_NAME) {}

BBMgr_Monahans::~BBMgr_Monahans() = default;
