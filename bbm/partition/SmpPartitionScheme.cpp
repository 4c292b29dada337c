// SmpPartitionScheme: SMP partitions in page units, their program selection, the boot copy and
// the mark map; the mapping is the QMP walk over the partitions in use.
#include "bbm/partition/SmpPartitionScheme.h"

#include <cinttypes>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"

namespace {

#define SMP_KEY_TEXTS(what)                                                                                   \
  QMP_PARTITION_KEY_TEXTS("SMP", what), "SMP Partition 17 " what, "SMP Partition 18 " what,                   \
      "SMP Partition 19 " what, "SMP Partition 20 " what, "SMP Partition 21 " what, "SMP Partition 22 " what, \
      "SMP Partition 23 " what, "SMP Partition 24 " what, "SMP Partition 25 " what, "SMP Partition 26 " what, \
      "SMP Partition 27 " what, "SMP Partition 28 " what

constexpr std::uint32_t kKeyRows = 28;
const char* const kSmpStartKeys[kKeyRows] = {SMP_KEY_TEXTS("Start")};
const char* const kSmpEndKeys[kKeyRows] = {SMP_KEY_TEXTS("End")};
const char* const kSmpLengthKeys[kKeyRows] = {SMP_KEY_TEXTS("Length")};

constexpr const char* kMsgEndBeyondDevice = "Partition End Address exceeds device size.";

}  // namespace

SmpPartitionScheme::SmpPartitionScheme(BBM_CTOR_PARAMS, const QmpVariant& variant, const SmpVariant& smp,
                                       const SmpColumns& cols)
    : QmpPartitionScheme(BBM_CTOR_ARGS, variant), m_smp(smp), m_cols(cols), m_file(variant.file) {}

void SmpPartitionScheme::ColumnsClear() {
  for (std::uint32_t i = 0; i < m_cols.capacity; ++i) {
    m_cols.start[i] = m_cols.end[i] = m_cols.length[i] = m_cols.size[i] = 0;
    m_cols.spare[i] = 0;
    for (auto* socket : m_cols.bad_cnt) socket[i] = 0;
    m_cols.key_start[i] = m_cols.key_end[i] = m_cols.key_length[i] = nullptr;
  }
  PartitionTableUpdate();
}

void SmpPartitionScheme::Initialize() {
  BadBlockMgr::Initialize();
  SwpRangeRead();
  PartitionsRead();
  PartitionTableUpdate();
  if (m_smp.boot) BootSelect();
  SpareDeselect();
  OutsideDeselect();
  m_api_p->BlockSelectApply();
  BlockTablesAlloc();
  if (m_smp.mark_map) {
    using Map = SpecialBBmarkMap;
    Map::Build(*this, m_bbmark_map_p, Map::BuildSpec{MAP_ENTRIES, Map::READ_OFFSET_FIRST, Map::MSG_BAD_WIDTH, m_file});
  }
  if (m_smp.boot) BootCopyRead();
}

void SmpPartitionScheme::PartitionTableUpdate() {
  QmpPartitionTable t;
  t.count = m_part_num <= m_cols.capacity ? m_part_num : 0;
  t.start = m_cols.start;
  t.end = m_cols.end;
  t.length = m_cols.length;
  t.size = m_cols.size;
  for (int d = 0; d < 4; ++d) t.bad_cnt[d] = m_cols.bad_cnt[d];
  PartitionTableSet(t, PartitionKeyTable{});
}

// Start and End pages anywhere in a block stand for the whole block; a Length of pages takes
// whole blocks, rounded up. The walk places the partitions only when each one's data fits its
// range and they ascend without sharing blocks, so other layouts are refused here, naming the
// partition.
void SmpPartitionScheme::PartitionsRead() {
  for (std::uint32_t i = 0; i < m_cols.capacity && i < kKeyRows; ++i) {
    m_cols.key_start[i] = kSmpStartKeys[i];
    m_cols.key_end[i] = kSmpEndKeys[i];
    m_cols.key_length[i] = kSmpLengthKeys[i];
  }
  m_part_num = 0;  // nothing is walked until the count is known to fit
  std::uint32_t num = 0;
  SFValueGetPrivate(m_spec_func_part_num, &num, __LINE__, m_file);
  if (num > m_cols.capacity) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "%s %" PRIu32 " exceeds the %" PRIu32 " partitions of this scheme.",
                m_spec_func_part_num, num, m_cols.capacity);
    return;
  }
  if (m_smp.boot && num == 0) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "%s 0 leaves out the boot partition, partition 1.",
                m_spec_func_part_num);
    return;
  }
  m_part_num = num;

  const std::uint64_t ppb = m_pages_per_blk;
  for (std::uint32_t i = 0; i < num; ++i) {
    const unsigned n = i + 1;
    std::uint32_t start = 0, end = 0, length = 0;
    SFValueGetPrivate(m_cols.key_start[i], &start, __LINE__, m_file);
    SFValueGetPrivate(m_cols.key_end[i], &end, __LINE__, m_file);
    SFValueGetPrivate(m_cols.key_length[i], &length, __LINE__, m_file);
    m_cols.start[i] = static_cast<std::uint32_t>(start / ppb);
    m_cols.end[i] = static_cast<std::uint32_t>(end / ppb);
    m_cols.length[i] = static_cast<std::uint32_t>((length + ppb - 1) / ppb);
    m_cols.size[i] = m_cols.end[i] - m_cols.start[i] + 1;
    if (m_cols.end[i] >= m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file, kMsgEndBeyondDevice);
      return;
    }
    const std::int64_t size = std::int64_t{m_cols.end[i]} - m_cols.start[i] + 1;
    if (m_smp.boot && i == 0) {
      // The boot partition holds copies in all its blocks but the last, whatever its Length.
      if (size < 1) {
        ErrorRaiseF(ERR_SETTING, __LINE__, m_file,
                    "Boot partition 1 ends before it starts: Start block %" PRIu32 ", End block %" PRIu32 ".",
                    m_cols.start[i], m_cols.end[i]);
        return;
      }
      m_cols.length[i] = m_cols.size[i] - 1;
    } else if (m_cols.length[i] > size) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_file,
                  "Partition %u Length of %" PRIu32 " blocks exceeds its size of %" PRId64 " blocks.", n,
                  m_cols.length[i], size);
      return;
    }
    if (i > 0 && m_cols.start[i] <= m_cols.end[i - 1]) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_file,
                  "Partition overlap: partition %u Start block %" PRIu32 " is not above partition %u End block %" PRIu32
                  ".",
                  n, m_cols.start[i], n - 1, m_cols.end[i - 1]);
      return;
    }
    m_cols.spare[i] = static_cast<std::int32_t>(std::int64_t{m_cols.end[i]} -
                                                (std::int64_t{m_cols.start[i]} + m_cols.length[i] - 1));
  }
}

void SmpPartitionScheme::BootSelect() {
  for (std::uint32_t b = m_cols.start[0]; b < m_cols.end[0]; ++b) m_api_p->BlockSelectSet(1, b, 1);
  m_api_p->BlockSelectSet(1, m_cols.end[0], 0);
}

void SmpPartitionScheme::SpareDeselect() {
  const std::uint32_t first = m_smp.boot ? 1 : 0;
  for (std::uint32_t i = m_part_num; i-- > first;)
    for (std::int32_t k = 0; k < m_cols.spare[i]; ++k)
      m_api_p->BlockSelectSet(1, m_cols.end[i] - static_cast<std::uint32_t>(k), 0);
}

// Blocks below the cursor partition's start, and every block once the cursor has passed the
// last partition, go out; a block at or above the cursor partition's start moves the walk past
// that partition's end.
void SmpPartitionScheme::OutsideDeselect() {
  std::uint32_t n = 0;
  std::uint64_t b = 0;
  while (b < m_dev_blocks) {
    if (n >= m_part_num || b < m_cols.start[n]) {
      m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), 0);
      ++b;
    } else {
      b = std::uint64_t{m_cols.end[n]} + 1;
      ++n;
    }
  }
}

// The image's first block, every page with its spare bytes, into the host's work space; the
// copy is bounded by the work space's size.
void SmpPartitionScheme::BootCopyRead() {
  void* where = nullptr;
  const std::uint32_t room = m_api_p->WorkSpaceGet(&where);
  const std::uint64_t need = std::uint64_t{m_pages_per_blk} * m_page_sz_bytes;
  if (where == nullptr || room < need) {
    ErrorRaiseF(ERR_BBT_NO_MEMORY, __LINE__, m_file,
                "Work space of %" PRIu32 " bytes is smaller than one block of %" PRIu64 " bytes.", where ? room : 0,
                need);
    return;
  }
  m_boot_blk_p = static_cast<unsigned char*>(where);
  const std::uint32_t got = m_api_p->ImageBufGet(0, &where, static_cast<std::uint32_t>(need));
  if (got < need) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "Image gives %" PRIu32 " of the %" PRIu64 " bytes of its first block.",
                got, need);
    return;
  }
}
