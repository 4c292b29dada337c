// BBMgr_PalmMP: "Palm MultiPartition", three partitions of Palm handsets:
//
//   boot code  [0, tokens_start)           the last boot_max_bb blocks are reserve
//   tokens     [tokens_start, os_start)    the last tokens_max_bb blocks are reserve
//   OS image   [os_start, device end)      no reserve of its own
//
// The image is laid out as the device would be without bad blocks. Each partition skips the
// socket's bad blocks counted from the partition's first block, so its reserve blocks take up
// the data its bad blocks push out. Translation is computed at each call; there is no map.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_PalmMP : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Palm_MultiPartition";

  static constexpr const char* m_spec_func_boot_max_bb = "PMP: BootCode Parition MaxBB";
  static constexpr const char* m_spec_func_tokens_max_bb = "PMP: Tokens Parition MaxBB";
  static constexpr const char* m_spec_func_tokens_start = "PMP: Tokens Parition Physical Block starts";
  static constexpr const char* m_spec_func_os_start = "PMP: OS Image Parition Physical Block starts";

  explicit BBMgr_PalmMP(BBM_CTOR_PARAMS);
  ~BBMgr_PalmMP() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_PalmMP, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // min(image blocks, device blocks - most bad blocks + both partitions' reserve).
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // The base checks, then at most boot_max_bb bad blocks in the boot code partition and
  // tokens_max_bb in the tokens partition per socket, and the last programmable block on the
  // device.
  bool BadBlocksReadNotify() override;

  std::uint32_t m_dwBootCodeMaxBB = 0;
  std::uint32_t m_dwTokensMaxBB = 0;
  std::uint32_t m_dwTokensPhyStartBlock = 0;
  std::uint32_t m_dwOSImagePhyStartBlock = 0;

 private:
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  bool IsReserveBlock(std::uint32_t logical) const;
  // The first block of the partition that holds `logical`.
  std::uint32_t PartitionStart(std::uint32_t logical) const;
  // Whether socket s's last programmable block lies on the device.
  bool LastBlockFits(int s);
};
