// BBMgr_MPF_IECC: "MPF IECC", 16 QMP partitions for targets that switch the device's on-chip
// ECC on from a chosen block ("Internal ECC Starting Block #"). Differences from the QMP
// model: partitions must be used from partition 1 on, in ascending order and without overlap;
// exactly the data blocks are selected; blocks outside the partitions map to themselves; the
// mark map has 64 entries with the standard mark in byte 5 (512-byte pages) or byte 0; the
// bad-block table style is announced with no table pages; a partition report follows every
// bad-block detection.
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_MPF_IECC : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MPF_IECC";
  static const QmpVariant VARIANT;
  static constexpr const char* m_spec_func_iecc_start = "Internal ECC Starting Block #";
  static constexpr const char* m_spec_func_debug = "Debug Messages in Eventlog";
  static constexpr std::uint32_t MAP_ENTRIES = 64;

  explicit BBMgr_MPF_IECC(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MPF_IECC, p); }

  void Initialize() override;
  // 552 "Wrong Block # Passed In" beyond the device; otherwise the socket tables.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t physical[4]) override;
  using QmpPartitionScheme16::BlockNumTranslate;
  // The base checks; when they pass, the mapping and the partition report.
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override { return BBMARK_TABLE; }
  // Page 0 of the last four blocks, for indexes 0 to 3; the scheme reads no table page.
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  // 0 below "Internal ECC Starting Block #", 15 from it on.
  int QueryExpOnChipECCState(int block) override;

  // The QMP walk per socket, blocks outside every used partition mapped to themselves.
  void MapBlocks();
  void PrintPartitionTable(int socket, int partition);
  void PrintMappedBlocks(int socket);

  std::int32_t m_used_partitions = 0;  // 1 + index of the last used partition
  std::uint32_t m_iecc_start_block = 0;
  std::uint32_t m_debug_level = 1;

 private:
  void PartitionsRead();
  void SelectionSet();
  void MarkMapBuild64();
};
