// BBMgr_None: identity mapping, no checks of the bad-block lists.
#include "bbm/BBMgr_None.h"

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Maps each logical block to the same physical number on all four sockets without consulting a
// bad-block list. Construction may move the bad-block mark, through a static helper that takes the
// scheme as an argument.
BBM_REGISTER_SCHEME("None", 0, "..\\BBMgr_None", BBMgr_None::Construct)

BBMgr_None::BBMgr_None(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) {
  MarkerOffsetOptionRead(*this, 48, FILE_NAME, __LINE__);
}

void BBMgr_None::MarkerOffsetOptionRead(BadBlockMgr& scheme, std::uint32_t offset, const char* file,
                                        unsigned short line) {
  std::uint32_t option = 0;
  // A zero answer from the host, or a value other than 1, keeps the current mark offset whatever
  // the page size.
  if (scheme.m_api_p->SFValueGet(m_spec_func_BB_marker_offset, &option) == 0 || option != 1) return;
  if (scheme.m_page_size != 2048) {
    SpecialBBmarkMap::Raise(scheme, ERR_SETTING, line, file, "Invalid setting for \"BB Marker Offset\"");
    return;
  }
  scheme.m_bb_mark_offset = offset;
}

BBMgr_None::~BBMgr_None() { ose::dbgprintf("BBMgr_None: dtor\n"); }

void BBMgr_None::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = logical;
}

std::uint32_t BBMgr_None::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

// Unlike the program count, this is not capped at the device: 1100 image blocks on 1024 device
// blocks give 1100 here.
std::uint32_t BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }
