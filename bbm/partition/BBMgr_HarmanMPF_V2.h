// BBMgr_HarmanMPF_V2: "Harman Multiple Partition V2 style", the Harman layout with a valid
// page count for partitions 5 onwards ("QMP Partition n validpagecnt", counted from the first
// page of the partition's first data block): the pages after that count in the partition's
// last data block get no data, so the target finds them erased. Reads deliver every page.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_HarmanMPF_V2 : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_HarmanMPF_V2";
  static const QmpVariant VARIANT;
  // Partitions 1 to 4 have no valid page count.
  static constexpr std::uint32_t FIRST_COUNTED_PART = 4;

  explicit BBMgr_HarmanMPF_V2(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_HarmanMPF_V2, p); }

  void Initialize() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;

  std::uint32_t m_part_valid_pages[PARTITIONS];  // index n - 1; read for partitions 5 to m_num_used_parts
  std::uint32_t m_num_used_parts = 0;  // used partitions from partition 1 up to the first unused one
  char m_validpage_key[40];

 private:
  void ValidPagesRead();
};
