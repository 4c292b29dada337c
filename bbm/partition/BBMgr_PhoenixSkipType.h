// BBMgr_PhoenixSkipType: "Mixed style Multiple Partition" (id 203): two fixed partitions, a boot
// partition of blocks 0 to 7 holding the first 4 image blocks and a file-system partition from
// block 8 to the end of the device holding the next "Phoenix FileSystem Partition Length"
// image blocks; the image holds the two back to back. Within each partition a socket's bad
// blocks are skipped.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_PhoenixSkipType";
  static constexpr const char* m_spec_func_fs_length = "Phoenix FileSystem Partition Length";
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  static constexpr std::uint32_t BOOT_DATA_BLOCKS = 4;
  static constexpr std::uint32_t FS_START = 8;

  BBMgr_PhoenixSkipType(BBM_CTOR_PARAMS);
  ~BBMgr_PhoenixSkipType() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_PhoenixSkipType, p); }

  void Initialize() override;
  // phys[s] = socket s's map at `logical`.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_Skip::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // The base checks; when they pass, every socket's map is rebuilt.
  bool BadBlocksReadNotify() override;

  // Partition 0 = boot, 1 = file system.
  std::uint32_t m_part_start[2] = {0, 0};
  std::uint32_t m_part_end[2] = {0, 0};
  std::uint32_t m_part_length[2] = {0, 0};
  std::uint32_t m_part_spare[2] = {0, 0};  // bad blocks the partition may hold
  std::uint32_t m_part_bad_cnt[4][2] = {};
  std::uint32_t* m_log2phys_p[4] = {nullptr, nullptr, nullptr, nullptr};  // per socket, m_dev_blocks entries

 private:
  void MapSocket(int s);
};
