/*
 * Forwards the host's calls to the flash algorithm object that the module handed over. The
 * constructor checks the family and keeps the cast pointer, and the other methods only pass
 * through it, so the module's object must outlive this one.
 */
#include "algorithm.h"

#include <stdexcept>
#include <string>

#include "frame/VNAlgorithm.h"
#include "include/FlashAlg64.h"

namespace nandjob {

Algorithm::Algorithm(void* answer) {
  auto* vn = static_cast<VNAlgorithm*>(answer);
  // The masked family must be checked before the cast below, because static_cast does no run-time
  // check.
  type_ = vn->AlgoTypeGet() & VNAlgorithm::ALGO_TYPE_MASK;
  // Families 5, 8 and 9 are built on FlashAlg64 (the down-cast AlgorithmDestruct makes too).
  if (type_ != VNAlgorithm::ALGO_TYPE_STDNAND && type_ != 8 && type_ != 9)
    throw std::runtime_error("the module's algorithm (type " + std::to_string(type_) +
                             ") is not a flash algorithm with image paging");
  // Goes down one class at a time.
  alg_ = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(vn));
}

void Algorithm::Initialize() { alg_->Initialize(); }
int Algorithm::PowerUp() { return alg_->PowerUp(); }
bool Algorithm::IDCheck() { return alg_->IDCheck() != 0; }
int Algorithm::Erase() { return alg_->Erase(); }
int Algorithm::BlankCheck() { return alg_->BlankCheck(); }
int Algorithm::Program(ImagePageInfo& window) { return alg_->Program(window); }
int Algorithm::Verify(ImagePageInfo& window) { return alg_->Verify(window); }
int Algorithm::Read(ImagePageInfo& window) { return alg_->Read(window); }
void Algorithm::PowerDown() { alg_->PowerDown(); }

}  // namespace nandjob
