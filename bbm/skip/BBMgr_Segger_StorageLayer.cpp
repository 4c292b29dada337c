// BBMgr_Segger_StorageLayer: linear skip with Segger check values in block 0's spare areas.
#include "bbm/skip/BBMgr_Segger_StorageLayer.h"

#include <cstring>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip with Segger StorageLayer", 310, "..\\BBMgr_Segger_StorageLayer",
                    BBMgr_Segger_StorageLayer::Construct)

BBMgr_Segger_StorageLayer::BBMgr_Segger_StorageLayer(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {
  ose::dbgprintf("BBMgr_Segger_StorageLayer: Ctor\n");
}

BBMgr_Segger_StorageLayer::~BBMgr_Segger_StorageLayer() {
  for (auto& buf : m_page_buf_p) {
    if (buf != nullptr) m_api_p->HostBufFree(buf);
    buf = nullptr;
  }
  ose::dbgprintf("BBMgr_Segger_StorageLayer: dtor\n");
}

void BBMgr_Segger_StorageLayer::Initialize() {
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != MAIN_BYTES) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Current only support 2048 bytes devices.");
    return;
  }
  // The check values reach spare byte 63.
  if (m_spare_sz_bytes < SPARE_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Spare area of %u bytes too small for the check values (64 needed)",
                static_cast<unsigned>(m_spare_sz_bytes));
    return;
  }
  for (auto& buf : m_page_buf_p) {
    if (!HostBufOnce(buf, m_page_sz_bytes, FILE_NAME, __LINE__, "Malloc is not successful.\n")) return;
    std::memset(buf, 0xFF, m_page_sz_bytes);
  }
}

void BBMgr_Segger_StorageLayer::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  BadBlockMgr::BlockNumTranslate_Skip(logical, phys, 0);
}

std::uint32_t BBMgr_Segger_StorageLayer::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_Segger_StorageLayer::NumBlocksReadGet() { return NumBlocksProgGet(); }

std::array<unsigned char, 3> BBMgr_Segger_StorageLayer::FS__ECC256_Calc(const unsigned char* sector) {
  // The shared 256-byte code: line parities of byte-index bits 0 to 7 and the column parities,
  // as a 512-byte block of the sector and 256 zero bytes would give them (LP16/LP17 are not
  // carried). Its first byte has the pairs of index bits 0 and 1 set side above clear side;
  // this code keeps them the other way round, as make_ecc_512 does.
  unsigned char code[3];
  EccGen256(sector, code);
  const unsigned b = code[0];
  code[0] = static_cast<unsigned char>((b & 0xF0) | (b & 0x05) << 1 | (b & 0x0A) >> 1);
  const std::uint32_t lines = code[0] | std::uint32_t{code[1]} << 8;  // E bits 0-15
  const std::uint32_t columns = std::uint32_t{code[2] & 0xFCu} << 16;  // CP5..CP0 at bits 18-23
  const std::uint32_t e = (lines | columns) ^ 0xFCFFFFu;
  return {static_cast<unsigned char>(e >> 8), static_cast<unsigned char>(e),
          static_cast<unsigned char>((e >> 16) | 0x03u)};
}

void BBMgr_Segger_StorageLayer::EccPlace(unsigned char* spare, std::uint32_t anchor,
                                         const std::array<unsigned char, 3>& e) {
  spare[anchor] = e[0];
  spare[anchor + 1] = e[1];
  spare[anchor + 2] = e[2];
  unsigned char* group = spare + (anchor & ~1u);
  for (int w = 0; w < 2; ++w) {
    const unsigned char t = group[2 * w];
    group[2 * w] = group[2 * w + 1];
    group[2 * w + 1] = t;
  }
}

void BBMgr_Segger_StorageLayer::CaculateEccAndStore(const unsigned char* image_page) {
  unsigned char* buf = m_page_buf_p[0];
  std::memcpy(buf, image_page, m_page_sz_bytes);
  unsigned char* spare = buf + MAIN_BYTES;
  for (std::uint32_t s = 0; s < SECTORS; ++s)
    EccPlace(spare, ANCHORS[s], FS__ECC256_Calc(image_page + s * SECTOR_BYTES));
}

void BBMgr_Segger_StorageLayer::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                            unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != 0 || m_page_buf_p[0] == nullptr || data[0] == nullptr) return;
  CaculateEccAndStore(data[0]);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_page_buf_p[0];
}
