// The Monahans area and the FlashFX Pro 4.1 volume above it: the Monahans scheme and the FlashFX
// scheme built by id, and the operations forwarded to them by block.
#include "bbm/reserve/BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Monahans_FX41_MIX", 236, "..\\BBMgr_Monahans_FX41_MIX", BBMgr_Monahans_FX41_MIX::Construct)

namespace {
constexpr std::uint32_t kMainBytes = 2048;
constexpr std::uint32_t kLeftOut = 0xFFFFFFFF;
constexpr int kOnChipEcc = 15;
}  // namespace

BBMgr_Monahans_FX41_MIX::BBMgr_Monahans_FX41_MIX(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_monahans_p(nullptr),
      m_fx41_p(nullptr),
      m_mon_blks(MON_BLOCKS_DEFAULT),
      m_mon_rsv_blks(MON_BLOCKS_DEFAULT - 1),
      m_fx_api(api_p, 0) {}

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
  ose::dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
  Inners().Delete();
}

composite::InnerPair BBMgr_Monahans_FX41_MIX::Inners() {
  return {m_monahans_p, m_fx41_p, "Monahans not contructed", FILE_NAME, m_api_p};
}

void BBMgr_Monahans_FX41_MIX::Initialize() {
  ose::dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n",
                 static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Only 2048 page devices supportted by this BBM now");
    return;
  }

  m_mon_blks = MON_BLOCKS_DEFAULT;
  m_api_p->SFValueGet(m_spec_func_mon_blocks, &m_mon_blks);
  // Block 0 holds the relocation table: without a Monahans area it would be a FlashFX block.
  if (m_mon_blks == 0) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Invalid setting for \"%s\": 0 (no block left for the relocation table)",
                m_spec_func_mon_blocks);
    return;
  }
  m_mon_rsv_blks = m_mon_blks - 1;
  m_api_p->SFValueGet(m_spec_func_mon_rsv_blocks, &m_mon_rsv_blks);
  // The FlashFX scheme gets what the two areas leave of the device and the image: nothing left
  // would wrap its block counts.
  const std::uint64_t outside = std::uint64_t{m_mon_blks} + m_mon_rsv_blks;
  if (outside >= m_dev_blocks || outside > m_img_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Invalid settings \"%s\" = %u and \"%s\" = %u: no FlashFX area left in %u device and %u image blocks",
                m_spec_func_mon_blocks, m_mon_blks, m_spec_func_mon_rsv_blocks, m_mon_rsv_blks, m_dev_blocks,
                m_img_blocks);
    return;
  }

  char line[160];
  std::snprintf(line, sizeof line,
                "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for BB(at the "
                "end of the chip)\n",
                static_cast<int>(m_mon_blks), static_cast<int>(m_mon_rsv_blks));
  m_api_p->EvtLogWrite(line);

  composite::InnerPair inners = Inners();
  inners.Build(composite::ParamsOf(*this), MONAHANS_ID, FX41_ID, m_fx_api, m_mon_blks, m_mon_rsv_blks + m_mon_blks);
  if (!inners.Start()) return;

  const std::uint32_t p = MapBlockGet();
  m_api_p->BlockSelectSet(1, p, 1);
  m_api_p->BlockSelectSet(1, p + 1, 1);
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgr_Monahans_FX41_MIX::MapBlockGet() { return m_fx41_p->NumBlocksProgGet() + m_mon_blks - 2; }

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
  if (!Inners().Check()) return;
  if (logical < m_mon_blks) {
    m_monahans_p->BlockNumTranslate(logical, phys);
    return;
  }
  if (logical >= std::uint64_t{m_dev_blocks} - m_mon_rsv_blks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "BlockNumTranslate() blk over range!");
    return;
  }
  m_fx41_p->BlockNumTranslate(logical - m_mon_blks, phys);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (phys[s] != kLeftOut) phys[s] += m_mon_blks;
  if (logical >= MapBlockGet())
    ose::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(logical),
                   static_cast<int>(phys[0]));
}

std::uint32_t BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
  if (m_fx41_p == nullptr) return 0;
  std::uint64_t n = std::uint64_t{m_fx41_p->NumBlocksProgGet()} + m_mon_blks;
  if (n > m_dev_blocks) n = m_dev_blocks;
  if (n > m_img_blocks) n = m_img_blocks;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t BBMgr_Monahans_FX41_MIX::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Monahans_FX41_MIX::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (!Inners().Check()) return;
  const std::uint32_t p = MapBlockGet();
  if (block < p || page != 0) {
    m_monahans_p->PageDataGet(block, page, mode, data, info);
    return;
  }
  if (block >= std::uint64_t{m_dev_blocks} - m_mon_rsv_blks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "PageDataGet() block_num over range!");
    return;
  }
  m_fx41_p->PageDataGet(block - m_mon_blks, 0, mode, data, info);
  composite::MapPageTagWrite(data, m_mainarea_sz_bytes);
}

void BBMgr_Monahans_FX41_MIX::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                              ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_Monahans_FX41_MIX::ReportBadBlock(unsigned short socketMask, std::uint32_t block) {
  if (BadBlockMgr::ReportBadBlock(socketMask, block)) return true;
  const bool monahans = m_monahans_p != nullptr && m_monahans_p->ReportBadBlock(socketMask, block);
  if (block >= m_mon_blks && block < std::uint64_t{m_dev_blocks} - m_mon_rsv_blks)
    return m_fx41_p != nullptr && m_fx41_p->ReportBadBlock(socketMask, block - m_mon_blks);
  return monahans;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  Inners().NewDevicesNotify();
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return Inners().BadBlocksReadNotify();
}

int BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int block) {
  return block >= 0 && static_cast<std::uint32_t>(block) >= m_mon_blks ? kOnChipEcc : 0;
}
