#include "include/FlashAlg.h"

#include "host/ProgAPI.h"

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
  // The flash interface is kept before the base registers the host: the service layer's
  // set-up may raise (a board it cannot tell), and the object must still reach its host in
  // the calls that follow.
  m_flash_prog_api_p = static_cast<FlashProgAPI*>(api);
  VNAlgorithm::ProgApiPtrSet(api);
}
