// BBMgr_Segger_StorageLayer: "Skip with Segger StorageLayer", the linear skip with the 3-byte
// Hamming check value of each 256-byte sector written into the spare area of every page of
// logical block 0, where the target's Segger storage layer looks for it. 2,048-byte main areas
// only.
//
// Check value E of a sector (24 bits, then E ^= 0xFCFFFF):
//   bits 1,0: P0(0) P1(0)   bits 3,2: P0(1) P1(1)   bits 2k+1,2k (k = 2..7): P1(k) P0(k)
//   bits 17,16: 0           bits 18+2k+1,18+2k (k = 0..2): C1(k) C0(k)
// (P1(k)/P0(k): parity of the bytes whose index has bit k set/clear; C1(k)/C0(k) of the bits
// whose bit number has bit k set/clear.) Stored as e0 = bits 8-15, e1 = bits 0-7,
// e2 = bits 16-23 | 0x03.
//
// Spare placement of sector i: e0 e1 e2 at anchor a(i) (13, 8, 29, 24, 45, 40, 61, 56), then
// both 16-bit words of the 4-byte group holding them (from a rounded down to even) byte-swapped.
#pragma once

#include <array>

#include "bbm/BBMgr_Skip.h"

class BBMgr_Segger_StorageLayer : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Segger_StorageLayer";
  static constexpr std::uint32_t SECTOR_BYTES = 256;
  static constexpr std::uint32_t MAIN_BYTES = 2048;
  static constexpr std::uint32_t SPARE_BYTES = 64;
  static constexpr std::uint32_t SECTORS = MAIN_BYTES / SECTOR_BYTES;
  // Spare offset of each sector's check value.
  static constexpr std::array<std::uint32_t, SECTORS> ANCHORS = {13, 8, 29, 24, 45, 40, 61, 56};

  explicit BBMgr_Segger_StorageLayer(BBM_CTOR_PARAMS);
  ~BBMgr_Segger_StorageLayer() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Segger_StorageLayer, p); }

  using BBMgr_Skip::BlockNumTranslate;

  // Base initialisation, the main-area check and the page buffers (erased at every call).
  void Initialize() override;
  // The linear skip from block 0 that spares inactive sockets.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // The image page; every page of logical block 0 gets its check values.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override { return BadBlockMgr::BadBlocksReadNotify(); }
  int QueryExpOnChipECCState(int state) override { return state == 0 ? 0 : 15; }

  // The check value of one 256-byte sector as e0, e1, e2.
  static std::array<unsigned char, 3> FS__ECC256_Calc(const unsigned char* sector);
  // Writes e0, e1, e2 at the spare offset `anchor` in the target's byte order.
  static void EccPlace(unsigned char* spare, std::uint32_t anchor, const std::array<unsigned char, 3>& e);

  unsigned char* m_page_buf_p[MAX_SOCKET_NUM] = {};

 private:
  // The image page with its check values in the first page buffer.
  void CaculateEccAndStore(const unsigned char* image_page);
};
