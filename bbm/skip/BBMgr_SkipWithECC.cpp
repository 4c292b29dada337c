// "Skip Bad Blocks with ECC": the skip scheme under a name and id of its own; the ECC bytes
// come with the image.
#include "bbm/BBMgr_Skip.h"

BBM_REGISTER_SCHEME("Skip Bad Blocks with ECC", 299, "..\\BBMgr_SkipWithECC", BBMgr_Skip::Construct)
