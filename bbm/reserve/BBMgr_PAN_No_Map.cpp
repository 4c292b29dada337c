// BBMgrPAN_No_Map: PAN boot-area replacement, failing a socket on its whole bad-block count.
#include "bbm/reserve/BBMgr_PAN_No_Map.h"

#include "ose/ose.h"

BBM_REGISTER_SCHEME("PAN No Map style", 127, "..\\BBMgr_PAN_No_Map", BBMgrPAN_No_Map::Construct)

namespace {
// Boot-area geometry per device: main-area words per page, pages per block, boot-area blocks,
// reserved blocks; searched in this order.
const PanBootAreaScheme::BootRow findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
}  // namespace

BBMgrPAN_No_Map::BBMgrPAN_No_Map(BBM_CTOR_PARAMS)
    : PanBootAreaScheme(BBM_CTOR_ARGS, findNumBootBlocks, sizeof findNumBootBlocks / sizeof findNumBootBlocks[0],
                        FILE_NAME) {
  ose::dbgprintf("BBMgrPAN_No_Map: ctor\n");
}

BBMgrPAN_No_Map::~BBMgrPAN_No_Map() { ose::dbgprintf("BBMgrPAN_No_Map: dtor\n"); }

bool BBMgrPAN_No_Map::ExcessCheck(int s) {
  const std::uint32_t count = m_bb_listed[s];
  if (count <= m_rsv_blks) return false;
  return SocketFail(s, "Too many bad blocks in SKT%d (%d bad blks)", count);
}
