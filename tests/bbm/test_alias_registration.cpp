// A registration-only file, as the alias schemes have: the skip scheme's construct function
// under a display name, id and file name text of its own. Test builds only.
#include "bbm/BBMgr_Skip.h"

BBM_REGISTER_SCHEME("Test alias of Skip Bad Blocks", 0xFFF0, "..\\BBMgr_TestAlias", BBMgr_Skip::Construct)
