// BBMgr_XLoader_Skip: "X-Loader Skip", the generic multiple-partition scheme under its own name
// and id.
#include "bbm/partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
 public:
  explicit BBMgr_XLoader_Skip(BBM_CTOR_PARAMS) : BBMgr_GenericMPF(BBM_CTOR_ARGS) {}
  // Writes nothing of its own before the generic scheme's destructor.
  ~BBMgr_XLoader_Skip() override = default;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_XLoader_Skip, p); }
};

BBM_REGISTER_SCHEME("X-Loader Skip", 114, "..\\BBMgr_X-Loader_Skip", BBMgr_XLoader_Skip::Construct)
