// BBMgr_SKIP_OMAP4FX7500: linear skip with a fixed block 0.
#include "bbm/skip/BBMgr_SKIP_OMAP4FX7500.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("SKIP OMAP4FX7500", 228, "..\\BBMgr_SKIP_OMAP4FX7500", BBMgr_SKIP_OMAP4FX7500::Construct)

BBMgr_SKIP_OMAP4FX7500::~BBMgr_SKIP_OMAP4FX7500() { ose::dbgprintf("BBMgr_SKIP_OMAP4FX7500: dtor\n"); }

void BBMgr_SKIP_OMAP4FX7500::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) {
  if (logical == 0) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
    return;
  }
  LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}
