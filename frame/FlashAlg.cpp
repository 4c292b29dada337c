#include "include/FlashAlg.h"

#include "host/ProgAPI.h"

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
  VNAlgorithm::ProgApiPtrSet(api);
  m_flash_prog_api_p = static_cast<FlashProgAPI*>(api);
}
