// BBMgr_Skip_with_Check_image_ECC: linear skip with a fixed block 0 that may be bad.
#include "bbm/skip/BBMgr_Skip_with_Check_image_ECC.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip with Check image ECC", 254, "..\\BBMgr_Skip_with_Check_image_ECC",
                    BBMgr_Skip_with_Check_image_ECC::Construct)

BBMgr_Skip_with_Check_image_ECC::~BBMgr_Skip_with_Check_image_ECC() {
  ose::dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
}

void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4],
                                                        std::uint32_t start) {
  if (logical == 0) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
    return;
  }
  LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}

bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify() { return BadBlocksListCheck(false); }
