// "Skip With 3 ByteECC": the skip scheme under a name and id of its own; the ECC bytes come
// with the image.
#include "bbm/BBMgr_Skip.h"

BBM_REGISTER_SCHEME("Skip With 3 ByteECC", 278, "..\\BBMgr_Skip_With_3ByteECC", BBMgr_Skip::Construct)
