// BBMgr_QualcommMPF_21: "Qualcomm Multiple Partition v2.1", the second generation of the QMP
// partition layout and the base of its copies. The job says how many partitions there are
// ("QMP Max Partitions") and where in the image the partition data begins ("QMP Data Offset",
// whole image blocks); the partition keys carry the partition index counted from 0 ("QMP
// Partition 0 Start"); the bad-block mark position is a key of its own ("BB Mark position").
//
// What differs from the QMP partition engine:
// - the partition columns live on the free store, sized by "QMP Max Partitions";
// - the data of partition i lies at image blocks Start + offset to Start + offset + Length - 1
//   and goes to the good blocks from Start on (the walk starts `offset` blocks below Start);
// - the program selection keeps only the data ranges (signed compares), applied once;
// - no page-size rule and no layout check: overlapping or unordered partitions are taken as
//   they come, a Length beyond the Size is a shortage on every socket (signed compare);
// - a fixed 64-entry mark map: the default position (byte 5 on x8 512-byte pages, else 0) and
//   "BB Mark position".
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"

// The family's variant of the engine, under a copy's file name text and destructor line.
constexpr QmpVariant Qmp21Variant(const char* file, const char* dtor_line) {
  return QmpVariant{
      .file = file,
      // The "QMP Partition %d ..." keys formatted with the partition index counted from 0.
      .keys = QmpKeySource{.start_fmt = "QMP Partition %d Start",
                           .end_fmt = "QMP Partition %d End",
                           .length_fmt = "QMP Partition %d Length",
                           .first_number = 0},
      .deselect = QmpVariant::DESELECT_DATA_RANGES,
      .page_rule = QmpVariant::PAGES_ANY,
      .mark_map = QmpVariant::MAP_NONE,  // the family builds its own
      .special_mark = QmpVariant::SPECIAL_MARK_YES,
      .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
      .shortage_signed = true,
      .dtor_line = dtor_line,
  };
}

class BBMgr_QualcommMPF_21 : public QmpPartitionScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QualcommMPF_21";
  static constexpr QmpVariant VARIANT = Qmp21Variant(FILE_NAME, "BBMgr_QualcommMPF_21: dtor\n");

  static constexpr const char* m_spec_func_max_partitions = "QMP Max Partitions";
  static constexpr const char* m_spec_func_data_offset = "QMP Data Offset";
  static constexpr const char* m_spec_func_bb_mark_position = "BB Mark position";
  static constexpr std::uint32_t MARK_MAP_ENTRIES = 64;  // whatever the spare size; 15 in the last

  explicit BBMgr_QualcommMPF_21(BBM_CTOR_PARAMS) : BBMgr_QualcommMPF_21(BBM_CTOR_ARGS, VARIANT) {}
  ~BBMgr_QualcommMPF_21() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QualcommMPF_21, p); }

  void Initialize() override;

  // The partition columns, m_num_partitions entries each (null until Initialize).
  std::uint32_t* m_part_start = nullptr;
  std::uint32_t* m_part_end = nullptr;
  std::uint32_t* m_part_length = nullptr;
  std::uint32_t* m_part_size = nullptr;
  std::uint32_t* m_part_bad_cnt[4] = {nullptr, nullptr, nullptr, nullptr};
  std::uint32_t m_num_partitions = 0;
  std::uint32_t m_data_offset = 0;  // in bus words; m_data_offset_blocks whole image blocks

 protected:
  // Where "BB Mark position" (in bytes) goes in the map on a 16-bit bus.
  enum MARK_POSITION_X16_E {
    POSITION_HALVED = 0,  // entry position / 2 (bytes to bus words)
    POSITION_AS_IS = 1,   // entry position
  };
  BBMgr_QualcommMPF_21(BBM_CTOR_PARAMS, const QmpVariant& variant, MARK_POSITION_X16_E x16 = POSITION_HALVED);

  // Steps 2 on of Initialize, after the base initialisation: the counts, the offset, the
  // partition keys, the program selection, the tables and the mark map.
  void Qmp21Initialize();
  // Called right after "QMP Max Partitions" and "QMP Data Offset" are read.
  virtual void MaxPartitionsReadNotify() {}
  virtual void DataOffsetReadNotify() {}
  // Logical blocks from Start on that MapBlocks maps for used partition i (its Size here).
  virtual std::uint32_t MappedBlocksOf(std::uint32_t i) const { return m_part_size[i]; }

 private:
  void PartitionArraysAlloc();
  void PartitionArraysFree();
  // A used partition whose data, moved by the offset, would not fit its range.
  void DataFitCheck();
  void MarkPositionMapBuild();

  MARK_POSITION_X16_E m_mark_x16;
  std::uint32_t* m_part_store = nullptr;  // the eight columns in one free-store array
};
