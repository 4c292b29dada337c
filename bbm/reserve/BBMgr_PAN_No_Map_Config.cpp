// BBMgrPAN_No_Map_Config: PAN boot-area replacement with a configurable allowance of bad blocks
// inside the boot area.
#include "bbm/reserve/BBMgr_PAN_No_Map_Config.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("PAN No Map Config style", 169, "..\\BBMgr_PAN_No_Map_Config",
                    BBMgrPAN_No_Map_Config::Construct)

namespace {
// Boot-area geometry per device: main-area words per page, pages per block, boot-area blocks,
// reserved blocks; searched in this order.
const PanBootAreaScheme::BootRow findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
}  // namespace

BBMgrPAN_No_Map_Config::BBMgrPAN_No_Map_Config(BBM_CTOR_PARAMS)
    : PanBootAreaScheme(BBM_CTOR_ARGS, findNumBootBlocks, sizeof findNumBootBlocks / sizeof findNumBootBlocks[0],
                        FILE_NAME),
      m_boot_bad_allowed(m_rsv_blks) {
  ose::dbgprintf("BBMgrPAN_No_Map_Config: ctor\n");
}

BBMgrPAN_No_Map_Config::~BBMgrPAN_No_Map_Config() { ose::dbgprintf("BBMgrPAN_No_Map_Config: dtor\n"); }

void BBMgrPAN_No_Map_Config::ReadSettings() {
  std::uint32_t allowed = m_boot_bad_allowed;
  if (m_api_p->SFValueGet(KEY_BOOT_BAD_ALLOWED, &allowed) != 0) m_boot_bad_allowed = allowed;
}

bool BBMgrPAN_No_Map_Config::ExcessCheck(int s) {
  const BadBlkTable* list = m_bb_table_p[s];
  std::uint32_t count = list == nullptr ? 0 : m_bb_listed[s];
  if (count > m_bb_table_entries) count = m_bb_table_entries;
  std::uint32_t n = 0;
  for (std::uint32_t k = 0; k < count; ++k) n += list[k].bad_blk_num < m_boot_blks;
  if (n <= m_boot_bad_allowed) return false;
  return SocketFail(s, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)", n);
}
