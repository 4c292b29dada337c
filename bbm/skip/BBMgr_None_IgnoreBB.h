// BBMgr_None_IgnoreBB: "None_IgnoreBB". Every logical block stays at the physical block of the
// same number, but a block that is bad on a socket is left out there: that socket gets no data
// for it while the others are programmed. Block 0 is never left out, and power-up makes none
// of the base checks.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_None_IgnoreBB : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_None_IgnoreBB";
  static constexpr const char* m_spec_func_BB_marker_offset = "Bad Block Marker Offset";

  // Reads "Bad Block Marker Offset" as "None" does: 1 puts the mark at offset 48 of a
  // 2048-word page.
  explicit BBMgr_None_IgnoreBB(BBM_CTOR_PARAMS);
  ~BBMgr_None_IgnoreBB() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_None_IgnoreBB, p); }

  // The base initialisation, then each socket's block map from the host (553 "Malloc is not
  // successful." without memory), the identity until the first power-up.
  void Initialize() override;
  // Each socket's map entry; a block at or past the device end is itself on every socket.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // the smaller of the device and the image
  std::uint32_t NumBlocksReadGet() override;  // the image
  // The image page; a block (not 0) that is bad on a socket leaves that socket out of it.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // Rebuilds the maps from the bad-block lists; no checks, no messages, false.
  bool BadBlocksReadNotify() override;

  // Per socket, one entry per device block: the block itself where it is good, 0 where bad.
  std::uint32_t* m_blk_map_p[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

 private:
  // True when `block` is bad on socket i by its map.
  bool Dropped(int i, std::uint32_t block) const;
};
