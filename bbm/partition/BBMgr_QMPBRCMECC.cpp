// BBMgr_QMP_BRCM_ECC: BBMgr_QualcommMPF with debug lines around construction, Initialize and
// destruction.
#include "bbm/partition/BBMgr_QMPBRCMECC.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("QMP with BRCM ECC", 231, "..\\BBMgr_QMPBRCMECC", BBMgr_QMP_BRCM_ECC::Construct)

BBMgr_QMP_BRCM_ECC::BBMgr_QMP_BRCM_ECC(BBM_CTOR_PARAMS) : BBMgr_QualcommMPF(BBM_CTOR_ARGS) {
  ose::dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
}

BBMgr_QMP_BRCM_ECC::~BBMgr_QMP_BRCM_ECC() { ose::dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

void BBMgr_QMP_BRCM_ECC::Initialize() {
  ose::dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
}
