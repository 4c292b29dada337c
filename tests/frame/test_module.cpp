// A load module for the frame's tests: the frame with a minimal algorithm of its own, a
// FlashAlg64 placed in the aligned pool that reports its type and device record and leaves
// every device operation to the defaults. The tests steer creation before the main process
// starts, through frame_test_create_mode.
#include <new>

#include "frame/LM_Main.h"
#include "frame/LM_Phapi.h"
#include "include/FlashAlg64.h"
#include "ose/ose.h"

extern "C" {
// 0: create normally; 1: AlgoCreate gives null; 2: the constructor raises.
__attribute__((visibility("default"))) int frame_test_create_mode = 0;
// Destructor runs of the algorithm object.
__attribute__((visibility("default"))) int frame_test_destroyed = 0;
}

namespace {

DEVPARMS test_parms = {1, 0x4711, 0x6400, 0x0098, 0x00D1, 8, 0, 2112, 0, 1024, 48, 330, 800, 300, 0, 30000, 750, 3,
                       0x8000, 1, 0, 0, {}};

class FrameTestAlg : public FlashAlg64 {
 public:
  explicit FrameTestAlg(bool raise) : FlashAlg64(&test_parms, nullptr, nullptr, ALGO_TYPE_STDNAND) {
    m_algo_type |= ALGO_TYPE_IN_POOL;
    if (raise) ExcErrorMsg(ERR_CONFIG, __LINE__, "frame_test", "construction refused");
  }
  ~FrameTestAlg() override {
    ose::dbgprintf("FrameTestAlg dtor\n");
    ++frame_test_destroyed;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned frame_test_pool_live() { return LM_Phapi::pKQCurPtrNum; }

VNAlgorithm* AlgoCreate() {
  if (frame_test_create_mode == 1) return nullptr;
  void* buf = LM_Phapi::AlignedBufGet(sizeof(FrameTestAlg));
  if (buf == nullptr) return nullptr;
  LM_Phapi::ConstructionBegin();
  auto* alg = new (buf) FrameTestAlg(frame_test_create_mode == 2);
  if (!LM_Phapi::ConstructionEnd()) {
    alg->~FrameTestAlg();
    LM_Phapi::AlignedBufFree(alg);
    return nullptr;
  }
  return alg;
}
