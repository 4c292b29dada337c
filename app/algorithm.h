// The algorithm object the module hands over at the handshake, as the host calls it: through
// the module's interfaces only (their code and type information live in the module).
#pragma once

#include <cstdint>

#include "frame/ImagePageInfo.h"

class FlashAlg64;

namespace nandjob {

class Algorithm {
 public:
  // `answer`: the VNAlgorithm pointer of the module's answer to signal 3. Throws
  // std::runtime_error when its family is not a flash algorithm with image paging.
  explicit Algorithm(void* answer);

  std::uint32_t Type() const { return type_; }
  void Initialize();
  int PowerUp();
  bool IDCheck();  // true on success
  int Erase();
  int BlankCheck();
  int Program(ImagePageInfo& window);
  int Verify(ImagePageInfo& window);
  int Read(ImagePageInfo& window);
  void PowerDown();

 private:
  FlashAlg64* alg_;
  std::uint32_t type_;
};

}  // namespace nandjob
