// FlashFX Tera: the FlashFX Pro 3.3 header layout with its own reserve, header block and
// header-page spare bytes.
#include "bbm/filesystem/BBMgr_Datalight_FlashFX_Tera.h"

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Takes pages from the base layout and completes the header pages in place, writing a tag, a mark
// and the sector codes into the spare area. The offset of the codes comes from
// KeysAfterSerialRead, which stores it only after checking that the codes end inside the spare
// area; until then it is 0.
BBM_REGISTER_SCHEME("Datalight FlashFX Tera", 263, "..\\BBMgr_Datalight_FlashFX_Tera",
                    BBMgr_Datalight_FlashFX_Tera::Construct)

namespace {
constexpr const char* kKeyEccFrom = "ECC store from";
constexpr unsigned char kTag512[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
constexpr unsigned char kTag2048[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
constexpr unsigned char kMark[2] = {0xC2, 0xC2};
constexpr std::uint32_t kSector = 512;
}  // namespace

BBMgr_Datalight_FlashFX_Tera::BBMgr_Datalight_FlashFX_Tera(BBM_CTOR_PARAMS)
    : FlashFx33Layout(BBM_CTOR_ARGS, Variant{FILE_NAME, 20, 1, true, true}), m_ECCStoreFrom_Byte(0) {}

BBMgr_Datalight_FlashFX_Tera::~BBMgr_Datalight_FlashFX_Tera() {
  ose::dbgprintf("BBMgr_Datalight_FlashFX_Tera: dtor\n");
}

void BBMgr_Datalight_FlashFX_Tera::KeysAfterSerialRead() {
  std::uint32_t v = 0;
  if (!m_api_p->SFValueGet(kKeyEccFrom, &v)) {
    ErrorRaise(ERR_BBT_NO_MEMORY, __LINE__, FILE_NAME, "<<ECC store from>> missed, check Database !!!");
    return;
  }
  // The sector codes must lie inside the spare area.
  const std::uint64_t end = std::uint64_t{v} + 3 * (m_mainarea_sz_bytes / kSector);
  // Each 512-byte sector takes 3 bytes: a 2,048-byte main area needs 12, so with 64 spare bytes
  // the highest accepted offset is 52. The 64-bit sum keeps a huge key from wrapping below the
  // limit.
  if (end > m_spare_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "<<%s>> %u puts the sector ECC past the %u spare bytes",
                kKeyEccFrom, v, m_spare_sz_bytes);
    return;
  }
  m_ECCStoreFrom_Byte = v;
  ose::dbgprintf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
}

void BBMgr_Datalight_FlashFX_Tera::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                               unsigned char* data[4], ImagePageInfo& info) {
  FlashFx33Layout::PageDataGet(block, page, mode, data, info);
  if (!HeaderPageIs(block, page)) return;
  const std::uint32_t main = m_mainarea_sz_bytes;
  // The tag and mark positions are defined for these two sizes; with another size the page stays
  // as the base layout gave it.
  if (main != kSector && main != 2048) {
    ErrorRaise(ERR_BBT_NO_MEMORY, __LINE__, FILE_NAME);
    return;
  }
  const bool small = main == kSector;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* image = data[s];
    unsigned char* spare = image + main;
    // Brings the page into the target's byte order, in which the spare offsets and the codes are
    // defined. The same call after the writes turns it back, so both must stay paired around them.
    BBMgr_SwapEndian(image, m_page_sz_bytes, nullptr, 0);
    flashfx33::SpareBytesWrite(spare, m_spare_sz_bytes, 0, small ? kTag512 : kTag2048, 6);
    flashfx33::SpareBytesWrite(spare, m_spare_sz_bytes, small ? 11 : 44, kMark, 2);
    flashfx33::SectorEccsWrite(image, main, spare, m_spare_sz_bytes, m_ECCStoreFrom_Byte);
    BBMgr_SwapEndian(image, m_page_sz_bytes, nullptr, 0);
  }
}
