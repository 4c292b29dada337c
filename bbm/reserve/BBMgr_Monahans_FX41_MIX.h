// BBMgr_Monahans_FX41_MIX: "Monahans_FX41_MIX". A small Monahans relocation area at the bottom
// of the device, a FlashFX Pro 4.1 volume above it and the Monahans reserve at the top. No layout
// of its own: at Initialize it builds the Monahans scheme (108) over the whole device and the
// FlashFX Pro 4.1 scheme (210) over blocks M to D - Rm - 1, and forwards each operation by block.
//
//   0 .. M - 1             the Monahans scheme (its relocation table in the last page of block 0)
//   M .. D - Rm - 1        the FlashFX scheme's blocks 0 .. D - Rm - M - 1 (reserve and map blocks
//                          included); its answers move up by M
//   D - Rm .. D - 1        the Monahans reserve
//
// The FlashFX scheme's own host interface adds M to the blocks it selects, so that its selection
// of its map blocks names the host's M + U' and M + U' + 1, which Initialize selects again. Page 0
// of a map block carries the FlashFX map page, its spare starting with FF FF 8A 0C 13 0F BB BB;
// every other page comes from the Monahans scheme. Every bad block goes to the Monahans scheme,
// so its reserve count limits the whole socket.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/CompositeScheme.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Monahans_FX41_MIX";
  static constexpr int MONAHANS_ID = 108;
  static constexpr int FX41_ID = 210;
  static constexpr const char* m_spec_func_mon_blocks = "MONFX41_MIX: Monahans blocks";
  static constexpr const char* m_spec_func_mon_rsv_blocks = "MON: Number of Reserved blocks";
  static constexpr std::uint32_t MON_BLOCKS_DEFAULT = 6;

  explicit BBMgr_Monahans_FX41_MIX(BBM_CTOR_PARAMS);
  ~BBMgr_Monahans_FX41_MIX() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Monahans_FX41_MIX, p); }
  // An inner scheme by unique id, its raises naming this scheme's file.
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int uniqueId) {
    return composite::Construct(params, uniqueId, FILE_NAME);
  }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool ReportBadBlock(unsigned short socketMask, std::uint32_t block) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int QueryExpOnChipECCState(int block) override;

  // ---- members, in the layout's order ----
  BadBlockMgr* m_monahans_p;     // the Monahans scheme (108), owned
  BadBlockMgr* m_fx41_p;         // the FlashFX Pro 4.1 scheme (210), owned
  std::uint32_t m_mon_blks;      // M
  std::uint32_t m_mon_rsv_blks;  // Rm
  // The FlashFX scheme's host interface: the host's, selection moved up by M.
  composite::BlockOffsetHostApi m_fx_api;

 private:
  // The host block of the FlashFX scheme's lower map block: its NumBlocksProgGet + M - 2.
  std::uint32_t MapBlockGet();
  // The inner schemes' life, over m_monahans_p and m_fx41_p.
  composite::InnerPair Inners();
};
