// BBMgr_Block0OnlyType: the skip scheme with a program selection of block 0.
#include "bbm/skip/BBMgr_Block0Only.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("Block 0 Only", 209, "..\\BBMgr_Block0Only", BBMgr_Block0OnlyType::Construct)

namespace {
constexpr int kSelectProgram = 1;  // the host's program-type selection
}

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {
  ose::dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType() { ose::dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

void BBMgr_Block0OnlyType::Initialize() {
  BadBlockMgr::Initialize();
  m_api_p->BlockSelectSet(kSelectProgram, 0, 1);
  for (std::uint32_t b = 1; b + 1 < m_dev_blocks; ++b) m_api_p->BlockSelectSet(kSelectProgram, b, 0);
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgr_Block0OnlyType::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
