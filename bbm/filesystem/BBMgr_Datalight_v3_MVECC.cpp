// "FlashFX Pro 3.0 with MarvelECC": the top-run map and the Monahans ECC of the map pages.
#include "bbm/filesystem/BBMgr_Datalight_v3_MVECC.h"

#include <cstring>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("FlashFX Pro 3.0 with MarvelECC", 142, "..\\BBMgr_Datalight_v3_MVECC",
                    BBMgrDatalight_v3MVECC::Construct)

BBMgrDatalight_v3MVECC::BBMgrDatalight_v3MVECC(BBM_CTOR_PARAMS) : FlashFxV3Layout(BBM_CTOR_ARGS, FILE_NAME) {}

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() { ose::dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

void BBMgrDatalight_v3MVECC::Initialize() {
  FlashFxV3Layout::Initialize();
  // The ECC of every 512-byte sector must fit the spare after its first 40 bytes.
  const std::uint64_t sectors = m_mainarea_sz_bytes / 512;
  const std::uint64_t spare_bytes = std::uint64_t{m_spare_sz} * m_dev_word_size;
  if (kEccSpareOffset + 6 * sectors > spare_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Spare area of %u bytes cannot take the ECC of %u sectors from byte 40",
                static_cast<unsigned>(spare_bytes), static_cast<unsigned>(sectors));
  }
}

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate() {
  const std::uint32_t entries = flashfx::MapEntries(m_mainarea_sz_bytes);
  std::vector<std::uint32_t> map(entries > 0 ? entries : 1);
  const std::uint32_t main_bytes = m_mainarea_sz_bytes < m_bmp_len ? m_mainarea_sz_bytes : m_bmp_len;
  const std::uint32_t sectors = main_bytes / 512;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    const flashfx::TopRunResult walk =
        flashfx::TopRunMapBuild(list, n, m_dev_blocks, m_rba_start, 0, false, map.data(), entries);
    m_bmp_blk[s] = walk.map_block;
    if (flashfx::SocketLimitsReport(m_api_p, s, m_bb_listed[s], m_blk_bad_max, m_rba_size, m_mainarea_sz_bytes,
                                    walk.reserve_short, walk.map_short))
      stop = true;
    MapPagesBuild(s, map.data());
    for (unsigned char* page : m_bmp_buf[s]) {
      for (std::uint32_t j = 0; j < sectors; ++j) {
        const std::uint64_t at = std::uint64_t{main_bytes} + kEccSpareOffset + 6 * j;
        if (at + 6 > m_bmp_len) break;
        unsigned char ecc[6];
        ECC_Monahans_6BYTE(page + 512 * j, ecc, static_cast<unsigned char>(m_dev_word_size));
        for (int i = 0; i < 6; ++i) page[at + i] = m_dev_word_size == 2 ? ecc[i ^ 1] : ecc[i];
      }
    }
  }
  return stop;
}
