// BBMgr_Skip: each socket skips its own bad blocks, counted from block 0; the base of most
// skip and partition schemes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "frame/AlgorithmTypes.h"

class BBMgr_Skip : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip";

  explicit BBMgr_Skip(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) {}
  ~BBMgr_Skip() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip, p); }

  // The three-argument form from start block 0.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The smaller of the image blocks and the device blocks less the bad-block maximum.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;

  // Added behind the destructor: the linear skip from `start`; a result past the device raises
  // 40 for any socket, active or not. A derived scheme that overrides one of the two forms
  // keeps the other visible with `using BBMgr_Skip::BlockNumTranslate;`.
  virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);

 protected:
  // A host buffer kept for the scheme's life: takes `bytes` into `buf` unless it holds one
  // already, and sets the first `fill_bytes` bytes of a fresh buffer to `fill` (none for a
  // negative fill). Without memory raises 553 `msg` at `file` and `line` and answers false.
  template <typename T>
  bool HostBufOnce(T*& buf, std::uint32_t bytes, const char* file, unsigned short line, const char* msg,
                   int fill = -1, std::size_t fill_bytes = 0) {
    if (buf != nullptr) return true;
    buf = static_cast<T*>(m_api_p->HostBufGet(bytes));
    if (buf == nullptr) {
      ErrorRaise(ERR_SETTING, line, file, msg);
      return false;
    }
    if (fill >= 0) std::memset(buf, fill, fill_bytes);
    return true;
  }
};
