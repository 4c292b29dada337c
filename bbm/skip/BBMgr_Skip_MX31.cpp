// BBMgr_Skip_MX31: linear skip with the i.MX31 DPS boot structure in the last four blocks.
#include "bbm/skip/BBMgr_Skip_MX31.h"

#include <cstring>

#include "bbm/BBMgr_None.h"
#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip_MX31", 134, "..\\BBMgr_Skip_MX31", BBMgr_Skip_MX31::Construct)

BBMgr_Skip_MX31::BBMgr_Skip_MX31(BBM_CTOR_PARAMS)
    : DpsBootSkip(BBM_CTOR_ARGS, DpsLayout{DPS_PAGES, COPY_BYTES, 16}, FILE_NAME) {
  BBMgr_None::MarkerOffsetOptionRead(*this, 48, FILE_NAME, __LINE__);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() { ose::dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

// ---------------------------------------------------------------------------------------------
// NFC Hamming ECC of the sectors

void BBMgr_Skip_MX31::SectorEccUpdate(unsigned char* sectors_p, std::uint32_t sectors) {
  for (std::uint32_t n = 0; n < sectors; ++n) {
    unsigned char* s = sectors_p + n * SECTOR_BYTES;
    const auto main_ecc = static_cast<std::uint32_t>(make_ecc_512byte(s));
    s[518] = static_cast<unsigned char>(main_ecc);
    s[519] = static_cast<unsigned char>(main_ecc >> 8);
    s[520] = static_cast<unsigned char>(main_ecc >> 16);
    const auto spare_ecc = static_cast<std::uint32_t>(make_ecc_3byte(s + 512));
    s[521] = static_cast<unsigned char>(spare_ecc);
    s[522] = static_cast<unsigned char>(spare_ecc >> 8);
  }
}

// ---------------------------------------------------------------------------------------------
// Scheme

void BBMgr_Skip_MX31::Initialize() {
  BadBlockMgr::Initialize();
  // The structure, the socket copies and the sector offsets are laid out for 2,112-byte pages
  // and need the reserved blocks and the free band on the device.
  if (m_page_bytes != PAGE_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Skip_MX31 needs 2048+64-byte pages (page of %u bytes)",
                static_cast<unsigned>(m_page_bytes));
    return;
  }
  if (!DeviceRoomCheck("Skip_MX31")) return;
  const std::uint32_t free_first = m_dev_blocks - m_blk_bad_max - 4;  // first block of the free band
  const std::uint32_t reserved_first = m_dev_blocks - 4;

  if (!TablesAlloc()) return;

  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) {
    m_api_p->BlockSelectSet(1, b, (b < free_first || b >= reserved_first) ? 1 : 0);
  }
  m_api_p->BlockSelectApply();

  DpsRead();
}

void BBMgr_Skip_MX31::CopiesPatch() {
  const std::uint32_t free_first = m_dev_blocks - m_blk_bad_max - 4;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    unsigned char* copy = SocketCopy(i);
    PutLe32(copy + DPS_FREE_BAND_OFS, m_blk_map_p[i][free_first]);
    PutLe32(copy + DPS_BAD_COUNT_OFS, m_bb_listed[i]);
    for (std::uint32_t j = 0; j < DPS_ENTRIES; ++j) {
      if (m_dps_entry[j].kind == DPS_KIND_UNUSED) continue;
      PutLe32(copy + DpsEntryOffset(j) + 8, m_blk_map_p[i][m_dps_entry[j].block]);
    }
    SectorEccUpdate(copy, ECC_SECTORS);
  }
}
