// BBMgrRBALGE22: the RBA LGE layout with the variant's block numbers and check lines.
#include "bbm/reserve/BBMgr_RBA_LGE22.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("RBALGE22", 280, "..\\BBMgr_RBA_LGE22", BBMgrRBALGE22::Construct)

namespace {
const BBMgrRBALGE25::RbaLgeNumbers kNumbers = {3968, 3952, 3953, {261, 264, 267, 270}};
}  // namespace

BBMgrRBALGE22::BBMgrRBALGE22(BBM_CTOR_PARAMS) : BBMgrRBALGE25(BBM_CTOR_ARGS) {
  m_class_name = "BBMgrRBALGE22";
  ose::dbgprintf("BBMgrRBALGE22: ctor\n");
}

BBMgrRBALGE22::~BBMgrRBALGE22() { ose::dbgprintf("BBMgrRBALGE22: dtor\n"); }

void BBMgrRBALGE22::Initialize() { LayoutInitialize(kNumbers, FILE_NAME); }
