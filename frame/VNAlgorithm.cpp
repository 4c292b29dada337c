#include "frame/VNAlgorithm.h"

#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "include/FlashAlg64.h"
#include "ose/ose.h"

VNAlgorithm::VNAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : VNAlgorithm(parms, pins, ALGO_TYPE_DEFAULT, PROG_API_PLAIN) {}

VNAlgorithm::VNAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E algo_type, PROG_API_TYPE_E api_type)
    : m_devparms_p(parms), m_devpins_p(pins), m_algo_type(algo_type), m_api_type(api_type) {
  ose::dbgprintf("VNAlgorithm Constructed\n");
}

void VNAlgorithm::ProgApiPtrSet(ProgAPI* api) {
  m_progapi_p = api;
  if (APITypeGet() == PROG_API_FLASH) {
    // The flash interface is the same host object.
    LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
  }
}

void VNAlgorithm::Initialize() {
  if (m_progapi_p == nullptr) return;
  for (int pair = 0; pair < 3; ++pair) {
    m_host_values[2 * pair] = m_progapi_p->BasePortAddrGet();
    m_host_values[2 * pair + 1] = m_progapi_p->GangPortAddrGet();
  }
  m_cmp_reg_p = m_progapi_p->ComparePortAddrGet();
  m_mask_reg_p = m_progapi_p->CompareMaskAddrGet();
  ose::dbgprintf("VNAlgorithm Initialized\n");
}

DEVPARMS* VNAlgorithm::GetDevParms() { return m_devparms_p; }

DEVPINS* VNAlgorithm::GetDevPins() { return m_devpins_p; }

std::uint32_t VNAlgorithm::AlgoTypeGet() { return m_algo_type; }

std::uint32_t VNAlgorithm::APITypeGet() { return m_api_type; }

int VNAlgorithm::PowerUp() {
  if (m_progapi_p == nullptr || m_devparms_p == nullptr) return 0;
  m_progapi_p->Supply1LevelSet(m_devparms_p->supply1_level, 1);
  m_progapi_p->Supply2LevelSet(m_devparms_p->supply2_level, 1);
  m_progapi_p->Supply3LevelSet(m_devparms_p->supply3_level, 1);
  return 0;
}

int VNAlgorithm::PowerDown() {
  if (m_progapi_p == nullptr) return 0;
  m_progapi_p->Supply1LevelSet(0, 1);
  m_progapi_p->Supply2LevelSet(0, 1);
  m_progapi_p->Supply3LevelSet(0, 1);
  return 0;
}

void VNAlgorithm::AlgorithmDestruct(VNAlgorithm* alg) {
  if (alg == nullptr) return;
  switch (alg->AlgoTypeGet() & ALGO_TYPE_MASK) {
    case 3:
    case 4: {
      // Families of other modules: their own deleting destructor, through the interface that
      // carries it beside VNAlgorithm.
      if (auto* paging = dynamic_cast<AlgImagePaging*>(alg)) {
        delete paging;
      } else if (auto* alg64 = dynamic_cast<Alg64*>(alg)) {
        delete alg64;
      }
      break;
    }
    case 5:
    case 8:
    case 9: {
      auto* full = dynamic_cast<FlashAlg64*>(alg);
      if (full == nullptr) break;
      if ((alg->m_algo_type & ALGO_TYPE_IN_POOL) != 0) {
        ose::dbgprintf("VNAlg Destruct: manual delete from LM_Phapi buffer\n");
        full->~FlashAlg64();
        LM_Phapi::AlignedBufFree(full);
      } else {
        delete full;
      }
      break;
    }
    case 6: {
      delete dynamic_cast<FlashAlg64*>(alg);
      break;
    }
    default:
      break;
  }
}
