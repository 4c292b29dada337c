// SmpPartitionScheme: the SMP partition family on the QMP partition walk.
//
// The job gives "SMP Partition Number" partitions in page units ("SMP Partition n Start" and
// "End" are page numbers, "Length" a page count): a partition covers the blocks of its start
// page to the block of its end page, and holds its length rounded up to whole blocks of image
// data from its first block on; the blocks behind the data are its room for bad blocks. The
// image is a flat copy of the device (logical block k is image block k). Partitions must be in
// ascending order without overlap. Per socket, each partition's logical blocks go to its good
// blocks in order (the QMP walk); a socket with more bad blocks in a partition than its room is
// failed with "Not enough blocks in partition %d on DUT%d \n".
//
// Initialize, in this order (SmpVariant says which steps a scheme has):
//   the base initialisation; the special pair range (SwpRangeRead); the partitions
//   (PartitionsRead); the boot partition's selection (BootSelect); each partition's room out
//   of the program selection, last partition first (SpareDeselect); every block outside all
//   partitions out (OutsideDeselect); BlockSelectApply; the block tables; the 64-entry special
//   mark map from the job's keys; the copy of the image's first block (BootCopyRead).
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

struct SmpVariant {
  bool mark_map = true;  // a 64-entry map from the special-mark keys, announced
  bool boot = false;     // partition 1 is an OMAP boot partition of image block 0 copies
};

// The walk's variant of an SMP scheme: the family reads its keys and builds its mark map
// itself, takes any page size and names a short socket by its DUT number.
constexpr QmpVariant SmpQmpVariant(const char* file, QmpVariant::SPECIAL_MARK_E special_mark, const char* dtor_line) {
  return QmpVariant{
      .file = file,
      .keys = QmpKeySource{},
      .page_rule = QmpVariant::PAGES_ANY,
      .mark_map = QmpVariant::MAP_NONE,
      .special_mark = special_mark,
      .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
      .dtor_line = dtor_line,
  };
}

class SmpPartitionScheme : public QmpPartitionScheme {
 public:
  static constexpr const char* m_spec_func_part_num = "SMP Partition Number";
  static constexpr std::uint32_t MAP_ENTRIES = 64;  // whatever the page size

  void Initialize() override;

  std::uint32_t m_part_num = 0;  // partitions in use

 protected:
  // The concrete class's columns, `capacity` rows each, and its literal key tables.
  struct SmpColumns {
    std::uint32_t capacity;
    std::uint32_t* start;
    std::uint32_t* end;
    std::uint32_t* length;
    std::uint32_t* size;
    std::int32_t* spare;
    std::uint32_t* bad_cnt[4];
    const char** key_start;
    const char** key_end;
    const char** key_length;
  };

  SmpPartitionScheme(BBM_CTOR_PARAMS, const QmpVariant& variant, const SmpVariant& smp, const SmpColumns& cols);
  // Zeroes the columns and hands the (empty) table to the walk; the concrete class's
  // constructor calls it once its columns exist.
  void ColumnsClear();

  // Nothing here; the V21 scheme reads its pair range.
  virtual void SwpRangeRead() {}
  // The walk's view of the partitions in use (count and the pair range of the V21 scheme).
  virtual void PartitionTableUpdate();

  // "SMP Partition Number" (refused above the columns' capacity and, for a boot scheme, at 0)
  // and each partition's three keys, converted to blocks and checked.
  void PartitionsRead();
  void BootSelect();
  void SpareDeselect();
  void OutsideDeselect();
  void BootCopyRead();

  const SmpVariant& m_smp;
  SmpColumns m_cols;
  const char* m_file;

 public:
  // The boot scheme's copy of the image's first block (all pages, main and spare bytes), in
  // the host's work space; null until Initialize.
  unsigned char* m_boot_blk_p = nullptr;
};

// The columns of an N-partition scheme; the family's schemes take 28 or 16.
template <std::uint32_t N>
class SmpPartitionSchemeN : public SmpPartitionScheme {
 public:
  static constexpr std::uint32_t PARTITIONS = N;

  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_part_bad_cnt[4][PARTITIONS];
  std::int32_t m_part_spare[PARTITIONS];
  const char* m_spec_func_part_start[PARTITIONS];
  const char* m_spec_func_part_end[PARTITIONS];
  const char* m_spec_func_part_length[PARTITIONS];

 protected:
  SmpPartitionSchemeN(BBM_CTOR_PARAMS, const QmpVariant& variant, const SmpVariant& smp)
      : SmpPartitionScheme(BBM_CTOR_ARGS, variant, smp,
                           SmpColumns{PARTITIONS,
                                      m_part_start,
                                      m_part_end,
                                      m_part_length,
                                      m_part_size,
                                      m_part_spare,
                                      {m_part_bad_cnt[0], m_part_bad_cnt[1], m_part_bad_cnt[2], m_part_bad_cnt[3]},
                                      m_spec_func_part_start,
                                      m_spec_func_part_end,
                                      m_spec_func_part_length}) {
    ColumnsClear();
  }
};

using SmpPartitionScheme28 = SmpPartitionSchemeN<28>;
using SmpPartitionScheme16 = SmpPartitionSchemeN<16>;
