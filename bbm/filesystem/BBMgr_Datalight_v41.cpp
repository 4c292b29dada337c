// FlashFX Pro 4.1: the 3.0 layout with the block-status byte and sector ECC in the spare area
// of its block-map pages.
#include "bbm/filesystem/BBMgr_Datalight_v41.h"

#include <cstdio>
#include <initializer_list>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Datalight FlashFX Pro 4.1", 210, "..\\BBMgr_Datalight_v41", BBMgrDatalight_v41::Construct)

namespace {
constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kEccBytes = 3;
}  // namespace

BBMgrDatalight_v41::BBMgrDatalight_v41(BBM_CTOR_PARAMS)
    : BBMgrDatalight_v3(BBM_CTOR_ARGS), m_ecc1_pos(12), m_ecc2_pos(8), m_status_pos(7), m_hw_ecc(0), m_header_ecc(1) {
  ose::dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { ose::dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

void BBMgrDatalight_v41::Initialize() {
  ose::dbgprintf("BBMgrDatalight_v41 Initialize()\n");
  BBMgrDatalight_v3::Initialize();

  // An ECC copy must fit the spare area; a value that doesn't keeps the default.
  const std::int64_t last_ecc = std::int64_t{m_spare_sz_bytes} - kEccBytes;
  std::uint32_t v = 0;
  m_ecc1_pos = 12;
  m_ecc2_pos = 8;
  if (m_api_p->SFValueGet("ECC1 store from", &v) && v <= last_ecc) m_ecc1_pos = static_cast<std::uint16_t>(v);
  if (m_api_p->SFValueGet("ECC2 store from", &v) && v <= last_ecc) m_ecc2_pos = static_cast<std::uint16_t>(v);

  m_status_pos = static_cast<std::uint16_t>(m_ecc2_pos - 1);
  if (m_api_p->SFValueGet("Hardware ECC", &v) && v == 1) {
    m_hw_ecc = 1;
    m_status_pos = 3;
  }
  if (m_api_p->SFValueGet("Block Status Position", &v)) m_status_pos = static_cast<std::uint16_t>(v);

  char line[96];
  if (m_hw_ecc == 1) {
    m_api_p->EvtLogWrite("HW ECC will be used for the header.");
  } else {
    std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                  m_ecc1_pos, m_ecc2_pos);
    m_api_p->EvtLogWrite(line);
  }
  if (m_status_pos < m_spare_sz_bytes) {
    std::snprintf(line, sizeof line,
                  "Block Status is stored at #%dth byte of spare area, 0 based. will be updated", m_status_pos);
    m_api_p->EvtLogWrite(line);
  }
  if (m_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0) m_header_ecc = 0;
}

void BBMgrDatalight_v41::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  const std::uint32_t u = UserBlocks();
  if (block >= u && page == 0 && block - u >= 2) {
    ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return;
  }
  BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
  if (block < u || page != 0) return;
  const std::uint32_t copy = block - u;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    data[s] = m_bmp_buf[s][copy];
    if (m_header_ecc == 1) HeaderEccComplete(data[s]);
  }
}

void BBMgrDatalight_v41::HeaderEccComplete(unsigned char* image) {
  unsigned char* spare = image + m_mainarea_sz_bytes;
  if (m_status_pos < m_spare_sz_bytes) spare[m_status_pos] = kBlockStatus;
  if (m_hw_ecc != 0) return;

  // Into the target's byte order, the ECC over and into that page, and back.
  BBMgr_SwapEndian(image, 0, nullptr, 0);
  const std::uint32_t gap = m_ecc1_pos > m_ecc2_pos ? m_ecc1_pos - m_ecc2_pos : m_ecc2_pos - m_ecc1_pos;
  const std::int64_t last_ecc = std::int64_t{m_spare_sz_bytes} - kEccBytes;
  // Only whole sectors of the main area are covered: a shorter main area has no 512 bytes to read.
  for (std::uint32_t j = 0; kSector * (j + 1) <= m_mainarea_sz_bytes; ++j) {
    if (kEccBytes * j + kEccBytes > gap) break;
    unsigned char ecc[kEccBytes];
    EccFlashFx41Sector(image + kSector * j, ecc);
    for (const std::uint32_t pos : {m_ecc1_pos + kEccBytes * j, m_ecc2_pos + kEccBytes * j}) {
      if (pos > last_ecc) continue;
      for (std::uint32_t k = 0; k < kEccBytes; ++k) spare[pos + k] = ecc[k];
    }
  }
  BBMgr_SwapEndian(image, 0, nullptr, 0);
}
