// BBMgr_Monahans_InternalECC: the relocation layout with the device's on-chip ECC.
#include "bbm/reserve/BBMgr_Monahans_InternalECC.h"

BBM_REGISTER_SCHEME("Monahans with InternalECC", 230, "..\\BBMgr_Monahans_InternalECC",
                    BBMgr_Monahans_InternalECC::Construct)

namespace {
constexpr int kOnChipEccExpected = 15;
}  // namespace

BBMgr_Monahans_InternalECC::BBMgr_Monahans_InternalECC(BBM_CTOR_PARAMS)
    : MonahansRelocation(BBM_CTOR_ARGS, CLASS_NAME, FILE_NAME) {}

BBMgr_Monahans_InternalECC::~BBMgr_Monahans_InternalECC() = default;

int BBMgr_Monahans_InternalECC::QueryExpOnChipECCState(int) { return kOnChipEccExpected; }

void BBMgr_Monahans_InternalECC::TablePageEcc(unsigned char* page) { OnChipEccBytesClear(page); }
