// FlashFX Pro 3.3 with BCM5892: the tag and the software Hamming codes of the header pages.
#include "bbm/filesystem/BBMgr_Datalight_v33_BCM5892.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("FlashFX Pro 3.3 with BCM5892", 208, "..\\BBMgr_Datalight_v33_BCM5892",
                    BBMgrDatalight_v33_BCM5892::Construct)

namespace {
constexpr unsigned char kTag512[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
constexpr unsigned char kTag2048[5] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
constexpr std::uint32_t kSector = 512;
}  // namespace

BBMgrDatalight_v33_BCM5892::BBMgrDatalight_v33_BCM5892(BBM_CTOR_PARAMS)
    : BBMgrDatalight_v33(BBM_CTOR_ARGS), m_ecc_from(32) {
  ose::dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
}

BBMgrDatalight_v33_BCM5892::~BBMgrDatalight_v33_BCM5892() {
  ose::dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n");
}

void BBMgrDatalight_v33_BCM5892::Initialize() {
  ose::dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
  BBMgrDatalight_v33::Initialize();

  m_ecc_from = m_mainarea_sz_bytes == kSector ? 8 : 32;
  std::uint32_t v = 0;
  char line[96];
  if (m_api_p->SFValueGet("ECC store from", &v)) {
    // Room for the sector codes; the two tag-code bytes behind them are kept inside the spare
    // when the page is built.
    const std::int64_t limit = std::int64_t{m_spare_sz_bytes} - 3 * (m_mainarea_sz_bytes / kSector);
    if (v < limit) {
      m_ecc_from = static_cast<std::uint16_t>(v);
    } else {
      std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                    static_cast<int>(v), static_cast<int>(limit - 1));
      m_api_p->EvtLogWrite(line);
    }
  }
  std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_from);
  m_api_p->EvtLogWrite(line);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  BBMgrDatalight_v33::PageDataGet(block, page, mode, data, info);
  if (!HeaderPageIs(block, page)) return;
  const std::uint32_t main = m_mainarea_sz_bytes;
  if (main != kSector && main != 2048) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Page size note supported yet!\n");
    return;
  }
  const bool small = main == kSector;
  const std::uint32_t tag_len = small ? 8 : 32;
  const std::uint32_t tag_ecc_at = m_ecc_from + 3 * (main / kSector);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* image = data[s];
    unsigned char* spare = image + main;
    BBMgr_SwapEndian(image, 0, nullptr, 0);
    flashfx33::SpareBytesWrite(spare, m_spare_sz_bytes, small ? 0 : 1, small ? kTag512 : kTag2048, 5);
    flashfx33::SectorEccsWrite(image, main, spare, m_spare_sz_bytes, m_ecc_from);
    flashfx33::TagEccWrite(spare, m_spare_sz_bytes, tag_len, tag_ecc_at);
    BBMgr_SwapEndian(image, 0, nullptr, 0);
  }
}
