// FlashFX Pro 4.1 with OMAP: the 3.0 layout with on-chip ECC off for the boot blocks and spare
// byte 3 of the block-map pages cleared.
#include "bbm/filesystem/BBMgr_Datalight_v41_OMAP.h"

#include <cstdio>

#include "ose/ose.h"

BBM_REGISTER_SCHEME("FlashFX Pro 4.1 with OMAP", 212, "..\\BBMgr_Datalight_v41_OMAP",
                    BBMgrDatalight_v41_OMAP::Construct)

BBMgrDatalight_v41_OMAP::BBMgrDatalight_v41_OMAP(BBM_CTOR_PARAMS)
    : BBMgrDatalight_v3(BBM_CTOR_ARGS), m_omap_ecc_pos(2), m_omap_ecc_blocks(4) {
  ose::dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
}

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP() { ose::dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

void BBMgrDatalight_v41_OMAP::Initialize() {
  ose::dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
  BBMgrDatalight_v3::Initialize();

  std::uint32_t v = 0;
  m_omap_ecc_blocks = 4;
  if (m_api_p->SFValueGet("OMAP ECC Block Cnt", &v)) m_omap_ecc_blocks = v;

  // The boot ROM's ECC takes 3 bytes per 512-byte sector from the given offset on.
  m_omap_ecc_pos = 2;
  const std::int64_t limit = std::int64_t{m_spare_sz_bytes} - 3 * std::int64_t{m_mainarea_sz_bytes / 512};
  char line[112];
  if (m_api_p->SFValueGet("ECC store from", &v)) {
    if (v < limit) {
      m_omap_ecc_pos = static_cast<std::uint16_t>(v);
    } else {
      std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                    static_cast<int>(v), static_cast<int>(limit - 1));
      m_api_p->EvtLogWrite(line);
    }
  }
  std::snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_omap_ecc_pos);
  m_api_p->EvtLogWrite(line);
}

int BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int block) {
  return block < static_cast<std::int32_t>(m_omap_ecc_blocks) ? 0 : 15;
}

void BBMgrDatalight_v41_OMAP::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
  const std::uint32_t u = UserBlocks();
  if (block < u || page != 0) return;
  const std::uint32_t copy = block - u;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* image = m_bmp_buf[s][copy];
    data[s] = image;
    if (m_spare_sz_bytes <= kOmapMarkOffset) continue;  // no such spare byte
    BBMgr_SwapEndian(image, 0, nullptr, 0);
    image[m_mainarea_sz_bytes + kOmapMarkOffset] = 0x00;
    BBMgr_SwapEndian(image, 0, nullptr, 0);
  }
}
