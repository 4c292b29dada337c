// QmpPartitionScheme: partitions from the job, the program selection, the per-socket block
// tables and the special mark map of the QMP partition family.
#include "bbm/partition/QmpPartitionScheme.h"

#include <cinttypes>
#include <cstdio>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

// Turns a job's partition settings into one logical-to-physical block table per socket. Initialize
// reads and checks the partition columns, takes blocks without data out of the program selection,
// then allocates the tables and builds the mark map. Each bad-block report that the base checks
// let through refills the tables, and BlockNumTranslate only looks blocks up in them. Much of the
// work sits in qmp functions that get the scheme and its columns as arguments. The variant chooses
// the rules, and the columns themselves are members of the derived class.
const char* const kQmpStartKeys[16] = {QMP_PARTITION_KEY_TEXTS("QMP", "Start")};
const char* const kQmpEndKeys[16] = {QMP_PARTITION_KEY_TEXTS("QMP", "End")};
const char* const kQmpLengthKeys[16] = {QMP_PARTITION_KEY_TEXTS("QMP", "Length")};

namespace {

constexpr const char* kMsgEndBeyondDevice = "Partition End Address exceeds device size.";
constexpr const char* kMsgPageSize = "Page Size is not supported";
constexpr const char* kMsgNoMemory = "Malloc is not successful.";

}  // namespace

// Only the variant's address is kept, so the variant must outlive the scheme, as a static member
// does.
QmpPartitionScheme::QmpPartitionScheme(BBM_CTOR_PARAMS, const QmpVariant& variant)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS), m_variant(&variant) {}

// Leaves m_parts alone: the columns it points to belong to the derived class and are already gone
// when this runs.
QmpPartitionScheme::~QmpPartitionScheme() {
  if (m_variant->dtor_line != nullptr) ose::dbgprintf("%s", m_variant->dtor_line);
  for (auto& table : m_log2phys_p) {
    if (table != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(table);
    table = nullptr;
  }
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);
}

// Copies pointers, not columns. A derived constructor must call this before Initialize, which
// reads the job's values straight into those columns.
void QmpPartitionScheme::PartitionTableSet(const QmpPartitionTable& parts, const PartitionKeyTable& keys) {
  m_parts = parts;
  m_keys = keys;
}

// The order matters: the layout check needs the sizes worked out while the keys are read, and the
// deselection relies on the ascending order that the check enforces.
void QmpPartitionScheme::Initialize() {
  BadBlockMgr::Initialize();
  PartitionKeysRead();
  PartitionLayoutCheck();
  ProgramSelectionSet();
  BlockTablesAlloc();
  PageSizeCheck();
  MarkMapBuild();
}

// ---------------------------------------------------------------------------------------------
// Partition keys

void QmpPartitionScheme::PartitionKeysRead() {
  const QmpKeySource& src = m_variant->keys;
  // The literal tables go into the key columns before any key is read.
  if (m_keys.start != nullptr && src.start_keys != nullptr) {
    // These columns only mirror the texts. The read further down takes its keys from src, so
    // changing an entry here changes no key that is read.
    for (std::uint32_t i = 0; i < m_parts.count; ++i) {
      m_keys.length[i] = src.length_keys[i];
      m_keys.start[i] = src.start_keys[i];
      m_keys.end[i] = src.end_keys[i];
    }
  }
  qmp::KeyReadRule rule;
  if (m_variant->end_check_greater) rule.end_check = qmp::KeyReadRule::END_BEYOND_DEVICE;
  qmp::PartitionKeysRead(
      *this, m_parts, src, m_variant->file, [this](std::uint32_t i) { PartitionKeysReadNotify(i); }, rule);
}

// Without an API object the error still reaches ExcErrorMsg, so a check can report through here in
// either case.
void qmp::Raise(const BadBlockMgr& mgr, std::uint32_t code, unsigned short line, const char* file, const char* msg) {
  if (mgr.m_api_p != nullptr) mgr.m_api_p->ExceptionRaise(code, line, file, msg);
  ExcErrorMsg(code, line, file, msg);
}

void qmp::PartitionKeysRead(BadBlockMgr& mgr, const QmpPartitionTable& parts, const QmpKeySource& src,
                            const char* file, const std::function<void(std::uint32_t)>& more, KeyReadRule rule) {
  // One buffer serves every formatted key, so a text is good only until the next one is formatted;
  // each read uses its key before the following one is built.
  char key[64];
  const auto text = [&](const char* const* literal, const char* fmt, std::uint32_t i) -> const char* {
    if (literal != nullptr) return literal[i];
    std::snprintf(key, sizeof key, fmt, static_cast<int>(i) + src.first_number);
    return key;
  };
  const auto read = [&](const char* k, std::uint32_t* value, std::uint32_t fallback) {
    // A required key has no fallback and goes through SFValueGetPrivate. For an optional key the
    // fallback is stored first and the result of SFValueGet is not looked at, so a key that writes
    // nothing leaves the partition unused or its length 0.
    if (rule.required) {
      mgr.SFValueGetPrivate(k, value, __LINE__, file);
      return;
    }
    *value = fallback;
    mgr.m_api_p->SFValueGet(k, value);
  };
  for (std::uint32_t i = 0; i < parts.count; ++i) {
    read(text(src.start_keys, src.start_fmt, i), &parts.start[i], QmpPartitionScheme::PART_UNUSED);
    read(text(src.end_keys, src.end_fmt, i), &parts.end[i], QmpPartitionScheme::PART_UNUSED);
    read(text(src.length_keys, src.length_fmt, i), &parts.length[i], 0);
    // Runs after the three values are in and before the size is derived, so a Start or End changed
    // by the hook counts in both the size and the device check.
    if (more) more(i);
    // Both ends belong to the partition: Start 20 and End 29 give a size of 10.
    parts.size[i] = parts.end[i] - parts.start[i] + 1;
    const std::uint32_t end = parts.end[i];
    bool beyond = false;
    // On a device of 4,096 blocks, End 4096 is refused by END_AT_OR_BEYOND_DEVICE but passes
    // END_BEYOND_DEVICE, which refuses from 4097 on.
    switch (rule.end_check) {
      case KeyReadRule::END_AT_OR_BEYOND_DEVICE: beyond = end >= mgr.m_dev_blocks; break;
      case KeyReadRule::END_BEYOND_DEVICE: beyond = end > mgr.m_dev_blocks; break;
      case KeyReadRule::END_NOT_CHECKED: beyond = false; break;
    }
    // An unused partition's End of 0xFFFFFFFF is above any device size and must not be taken for a
    // wrong setting.
    if (beyond && end != QmpPartitionScheme::PART_UNUSED) {
      Raise(mgr, ERR_SETTING, __LINE__, file, kMsgEndBeyondDevice);
      return;
    }
  }
}

void QmpPartitionScheme::PartitionLayoutCheck() { qmp::PartitionLayoutCheck(*this, m_parts, m_variant->file); }

// The deselection and the walk place partitions used from partition 1 on, in ascending order,
// each one's data within its own range. A layout that breaks this would leave image blocks
// selected but never placed, place two partitions' data on the same blocks, or deselect a
// negative gap as a count of billions of blocks: it is refused here, naming the partitions
// by the number their keys carry. A used partition whose End is 0xFFFFFFFF is left to the
// walk's assertion at power-up.
bool qmp::PartitionLayoutCheck(const BadBlockMgr& mgr, const QmpPartitionTable& parts, const char* file) {
  using Q = QmpPartitionScheme;
  char msg[160];
  const auto refuse = [&](unsigned short line) {
    Raise(mgr, ERR_SETTING, line, file, msg);
    return false;
  };
  const std::uint32_t* start = parts.start;
  const std::uint32_t* end = parts.end;
  if (parts.count == 0) return true;
  if (start[0] == Q::PART_UNUSED) {
    std::snprintf(msg, sizeof msg, "Partition 1 is unused (its Start is 0xFFFFFFFF).");
    return refuse(__LINE__);
  }
  for (std::uint32_t i = 0; i < parts.count; ++i) {
    const unsigned n = i + 1;
    if (start[i] == Q::PART_UNUSED) continue;
    // Looking one partition back is enough: as every used partition needs a used one before it,
    // unused ones can stand only at the tail.
    if (i > 0 && start[i - 1] == Q::PART_UNUSED) {
      std::snprintf(msg, sizeof msg, "Partition %u is used after unused partition %u.", n, n - 1);
      return refuse(__LINE__);
    }
    // Equal is refused too, since End is inclusive. After a partition whose End is 0xFFFFFFFF no
    // further partition can pass this test.
    if (i > 0 && start[i] <= end[i - 1]) {
      std::snprintf(msg, sizeof msg,
                    "Partition overlap: partition %u Start %" PRIu32 " is not above partition %u End %" PRIu32 ".", n,
                    start[i], n - 1, end[i - 1]);
      return refuse(__LINE__);
    }
    // With End 0xFFFFFFFF the size is not a real block count (Start 0 wraps it to 0), so the tests
    // below would mean nothing.
    if (end[i] == Q::PART_UNUSED) continue;
    if (start[i] > end[i]) {
      std::snprintf(msg, sizeof msg,
                    "Partition Start address exceeds end address: partition %u Start %" PRIu32 ", End %" PRIu32 ".", n,
                    start[i], end[i]);
      return refuse(__LINE__);
    }
    // A length equal to the size passes, but leaves no spare: a single bad block in the range then
    // makes the socket short.
    if (parts.length[i] > parts.size[i]) {
      std::snprintf(msg, sizeof msg,
                    "Partition length exceeds partition size: partition %u Length %" PRIu32 ", Size %" PRIu32 ".", n,
                    parts.length[i], parts.size[i]);
      return refuse(__LINE__);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Program selection

void QmpPartitionScheme::ProgramSelectionSet() {
  if (m_variant->deselect == QmpVariant::DESELECT_DATA_RANGES) {
    DataRangesDeselect();
    return;
  }
  // The QMP form sets both flags: the tail behind a used last column is deselected, and the
  // selection is applied after every partition.
  const bool qmp_form = m_variant->deselect == QmpVariant::DESELECT_QMP;
  qmp::PaddingDeselect(*this, m_parts, qmp_form, qmp_form);
}

namespace {

// Takes blocks hi - 1 down to lo out of the program selection, one call per block, highest
// first; blocks past the device are left alone.
void Deselect(BadBlockMgr& mgr, std::uint64_t lo, std::uint64_t hi) {
  if (hi > mgr.m_dev_blocks) hi = mgr.m_dev_blocks;
  // The counter stays one above the block it deselects, so a range starting at block 0 ends
  // without wrapping below zero. A range that starts past the device is empty.
  for (std::uint64_t b = hi; b > lo; --b) mgr.m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b - 1), 0);
}

}  // namespace

void qmp::PaddingDeselect(BadBlockMgr& mgr, const QmpPartitionTable& parts, bool tail_of_last, bool apply) {
  const auto used = [&](std::uint32_t i) { return parts.start[i] != QmpPartitionScheme::PART_UNUSED; };
  // The sum is 64 bits wide, so a large Start plus its Length cannot wrap to a low block number.
  const auto data_end = [&](std::uint32_t i) { return std::uint64_t{parts.start[i]} + parts.length[i]; };
  const std::uint64_t dev = mgr.m_dev_blocks;
  // Works from the highest partition down. With 100 blocks, partition 1 at Start 0, Length 10 and
  // partition 2 at Start 20, Length 5, the unused partition 3 gets gap 75 and blocks 99 to 25 are
  // deselected; partition 2 gets gap 10 and blocks 19 to 10 go; partition 1 gets gap 0.
  for (std::uint32_t i = parts.count; i-- > 0;) {
    std::uint64_t gap = 0;
    if (!used(i)) {
      // The blocks after the last used partition's data.
      if (i > 0 && used(i - 1)) {
        const std::uint64_t last_end = data_end(i - 1);
        gap = last_end < dev ? dev - last_end : 0;
        Deselect(mgr, last_end, dev);
      }
    } else {
      // The tail is normally handled by the first unused partition. When all columns are used
      // there is none, so the last one does it here, and its gap does not include that tail.
      if (i + 1 == parts.count && tail_of_last) Deselect(mgr, data_end(i), dev);
      // The blocks between the previous partition's data and this partition.
      const std::uint64_t lo = i > 0 ? data_end(i - 1) : 0;
      const std::uint64_t here = parts.start[i];
      gap = here > lo ? here - lo : 0;
      Deselect(mgr, here - gap, here);
    }
    if (parts.gap != nullptr) parts.gap[i] = static_cast<std::uint32_t>(gap);
    if (apply) mgr.m_api_p->BlockSelectApply();
  }
}

void QmpPartitionScheme::DataRangesDeselect() {
  const std::uint32_t off = m_data_offset_blocks;
  // The offset shifts each data range: Start 10, Length 5 and offset 2 keep blocks 12 to 16
  // selected.
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) {
    bool data = false;
    for (std::uint32_t i = 0; i < m_parts.count && !data; ++i) {
      // The comparison is signed for the sake of empty partitions: Start 0, Length 0 and offset 0
      // give a last block of -1, which no block satisfies, while unsigned it would take in the
      // whole device.
      const auto first = static_cast<std::int32_t>(m_parts.start[i] + off);
      const auto last = static_cast<std::int32_t>(m_parts.start[i] + m_parts.length[i] + off - 1);
      data = first <= static_cast<std::int32_t>(b) && static_cast<std::int32_t>(b) <= last;
    }
    // Blocks below the offset are deselected even if a range reaches them.
    if (b < off || !data) m_api_p->BlockSelectSet(1, b, 0);
  }
  m_api_p->BlockSelectApply();
}

// ---------------------------------------------------------------------------------------------
// Tables, page size, mark map

void QmpPartitionScheme::BlockTablesAlloc() {
  // Tables from an earlier Initialize are kept as they are; the next mapping clears them before it
  // fills them.
  for (auto& table : m_log2phys_p) {
    if (table != nullptr) continue;
    table = static_cast<std::uint32_t*>(m_api_p->HostBufGet(m_dev_blocks * 4));
    if (table == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, m_variant->file, kMsgNoMemory);
      return;
    }
    // No block is mapped until the first bad-block report.
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) table[b] = NO_BLOCK;
  }
}

void QmpPartitionScheme::PageSizeCheck() {
  if (m_variant->page_rule != QmpVariant::PAGES_QMP) return;
  // The page size is counted in device words: 1,024 words on a 2-byte device make 2,048 bytes.
  const std::uint64_t bytes = std::uint64_t{m_page_size} * m_dev_word_size;
  if (bytes != 512 && bytes != 2048 && bytes != 4096 && bytes != 8192)
    ErrorRaise(ERR_SETTING, __LINE__, m_variant->file, kMsgPageSize);
}

void QmpPartitionScheme::MarkMapBuild() {
  using Map = SpecialBBmarkMap;
  if (m_bbmark_map_p != nullptr) return;  // built once for the life of the scheme
  switch (m_variant->mark_map) {
    case QmpVariant::MAP_NONE:
      return;
    case QmpVariant::MAP_FROM_KEYS: {
      const Map::BuildSpec spec{KeyMapEntries(), Map::READ_OFFSET_FIRST, Map::MSG_BAD_WIDTH, m_variant->file};
      Map::Build(*this, m_bbmark_map_p, spec);
      return;
    }
    case QmpVariant::MAP_FIXED: {
      const QmpFixedMarkMap* fixed = m_variant->fixed_map;
      if (fixed == nullptr) return;
      m_bbmark_map_p = Map::Alloc(*this, fixed->entries, Map::NO_BUFFER_NO_MAP, m_variant->file, __LINE__);
      if (m_bbmark_map_p == nullptr) return;
      const std::uint16_t* marks;
      std::uint32_t num_marks, end;
      unsigned short code;
      switch (m_dev_word_size) {
        case 1:
          marks = fixed->marks_x8, num_marks = fixed->num_marks_x8, end = fixed->end_x8;
          code = Map::BBMARK_LOW_AND;
          break;
        case 2:
          marks = fixed->marks_x16, num_marks = fixed->num_marks_x16, end = fixed->end_x16;
          code = Map::BBMARK_WORD_AND;
          break;
        default:
          Map::Raise(*this, ERR_SETTING, __LINE__, m_variant->file, Map::MSG_BAD_WIDTH);
          return;
      }
      // Marks outside the map are passed over, so one mark list can serve a shorter map. The end
      // entry is written last and wins if it falls on a mark.
      for (std::uint32_t k = 0; k < num_marks; ++k)
        if (marks[k] < fixed->entries) m_bbmark_map_p[marks[k]] = code;
      if (end < fixed->entries) m_bbmark_map_p[end] = Map::BBMARK_END;
      return;
    }
  }
}

std::uint32_t QmpPartitionScheme::KeyMapEntries() const {
  const std::uint64_t main_bytes = std::uint64_t{m_page_size} * m_dev_word_size;
  // The first fitting row decides, and a row with main_bytes 0 fits every page, so rows behind it
  // are never reached. Without a fitting row the map has one entry per spare byte: 32 spare words
  // of 2 bytes give 64.
  for (std::uint32_t k = 0; k < m_variant->num_key_map_sizes; ++k) {
    const QmpKeyMapSize& row = m_variant->key_map_sizes[k];
    if (row.main_bytes == 0 || row.main_bytes == main_bytes) return row.entries;
  }
  return m_spare_sz * m_dev_word_size;
}

// Before initialisation the answer rests on the variant alone, because the map does not exist yet.
bool QmpPartitionScheme::HasSpecialBBmark() {
  bool announced = false;
  switch (m_variant->special_mark) {
    case QmpVariant::SPECIAL_MARK_NO: announced = false; break;
    case QmpVariant::SPECIAL_MARK_YES: announced = true; break;
    case QmpVariant::SPECIAL_MARK_MAIN_ABOVE_512: announced = m_page_size > 512; break;
  }
  // Once initialised, a scheme that could not get its map has none to offer.
  return announced && (m_is_initialized == 0 || m_bbmark_map_p != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Translation and mapping

void QmpPartitionScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t physical[4]) {
  // The tables hold m_dev_blocks entries, so this test keeps the lookup inside them. On an error
  // the caller's array is left unwritten.
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_variant->file);
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = m_log2phys_p[d] != nullptr ? m_log2phys_p[d][logical] : NO_BLOCK;
}

// When the base checks answer true, no mapping is done and the tables keep what they held before.
bool QmpPartitionScheme::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  return stop;
}

void QmpPartitionScheme::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) MapSocket(d);
}

// The walk writes only blocks inside used partitions, so blocks that belong to none, and the
// counts of unused partitions, would keep old values without this reset.
void QmpPartitionScheme::SocketTableClear(int d) {
  std::uint32_t* table = m_log2phys_p[d];
  if (table != nullptr)
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) table[b] = NO_BLOCK;
  for (std::uint32_t i = 0; i < m_parts.count; ++i) m_parts.bad_cnt[d][i] = 0;
}

std::uint32_t QmpPartitionScheme::ListedCount(int d) const { return qmp::ListedCount(*this, d); }

std::uint32_t qmp::ListedCount(const BadBlockMgr& mgr, int d) {
  if (mgr.m_bb_table_p[d] == nullptr) return 0;
  // The count of listed blocks may be larger than the table, so it is capped to keep the readers
  // within the stored entries.
  return mgr.m_bb_listed[d] < mgr.m_bb_table_entries ? mgr.m_bb_listed[d] : mgr.m_bb_table_entries;
}

void QmpPartitionScheme::MapSocket(int d) {
  if (m_log2phys_p[d] == nullptr) return;
  SocketTableClear(d);
  for (std::uint32_t i = 0; i < m_parts.count; ++i) PartitionWalk(d, i);
}

void QmpPartitionScheme::ShortageCheck(int d, std::uint32_t i) {
  qmp::ShortageCheck(*this, m_parts, d, i, m_variant->not_enough_fmt, m_variant->shortage_signed);
}

void qmp::ShortageCheck(BadBlockMgr& mgr, const QmpPartitionTable& parts, int d, std::uint32_t i, const char* fmt,
                        bool shortage_signed) {
  const std::uint32_t bad = parts.bad_cnt[d][i];
  // The room is the number of bad blocks the partition can absorb: size 10 and length 8 leave 2.
  // With two bad blocks the eight data blocks still end within the partition; a third pushes the
  // last one past its End.
  const std::uint32_t room = parts.size[i] - parts.length[i];
  // The two forms differ when the length exceeds the size: size 10 and length 12 wrap the room to
  // 0xFFFFFFFE. With no bad block the signed form sees 0 - (-2) = 2 and reports a shortage, the
  // unsigned form does not.
  const bool short_of_blocks = shortage_signed ? static_cast<std::int32_t>(bad - room) > 0 : bad > room;
  if (!short_of_blocks) return;
  char msg[96];
  std::snprintf(msg, sizeof msg, fmt, static_cast<int>(i),
                static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
  mgr.m_api_p->EvtLogWrite(msg);
  // The mask has one bit per socket, so only socket d is reported as failed.
  mgr.m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
}

void QmpPartitionScheme::PartitionChecks(int d, std::uint32_t i) { ShortageCheck(d, i); }

void QmpPartitionScheme::PartitionWalk(int d, std::uint32_t i) {
  qmp::PartitionWalk(
      *this, m_parts, d, i, m_log2phys_p[d], m_data_offset_blocks, m_variant->file,
      [this, d, i] { PartitionChecks(d, i); }, m_variant->walk_within_end);
}

void qmp::PartitionWalk(BadBlockMgr& mgr, const QmpPartitionTable& parts, int d, std::uint32_t i,
                        std::uint32_t* table, std::uint32_t data_offset, const char* file,
                        const std::function<void()>& checks, bool within_end) {
  const std::uint32_t start = parts.start[i];
  const std::uint32_t end = parts.end[i];
  if (table == nullptr || start == QmpPartitionScheme::PART_UNUSED) return;
  const BadBlockMgr::BadBlkTable* list = mgr.m_bb_table_p[d];
  const std::uint32_t listed = ListedCount(mgr, d);
  const std::uint32_t dev_blocks = mgr.m_dev_blocks;

  // The count must be stored before the checks run, as ShortageCheck reads it from the column. The
  // checks come before the range tests, so a shortage is reported even if the walk then stops
  // unmapped.
  std::uint32_t bad = 0;
  for (std::uint32_t k = 0; k < listed; ++k)
    if (list[k].bad_blk_num >= start && list[k].bad_blk_num <= end) ++bad;
  parts.bad_cnt[d][i] = bad;
  if (checks) checks();
  if (end >= dev_blocks) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, file, "assert failed: endPart<m_dev_blocks");
    return;
  }
  if (static_cast<std::int32_t>(start) < 0) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, file, "assert failed: logBlock>=0");
    return;
  }
  if (static_cast<std::int32_t>(start) > static_cast<std::int32_t>(end)) return;

  // Logical Start + offset + j goes to the (j + 1)-th good block at or after Start. The list is
  // in ascending block order, as detection reports the blocks; entries below Start are passed
  // over, so the blocks below Start that the offset reaches are never stepped over.
  std::uint32_t k = 0;
  // With Start 0 and offset 2 this wraps to 0xFFFFFFFE: logical blocks 0 and 1 get no block, then
  // the candidate wraps to 0 and logical block 2 gets physical block 0.
  std::uint32_t phys = start - data_offset;
  for (std::uint32_t logical = start; logical <= end; ++logical) {
    while (k < listed && list[k].bad_blk_num < start) ++k;
    while (k < listed && list[k].bad_blk_num == phys) ++phys, ++k;
    // A block the walk pushes past the device (or that the offset puts below block 0) does
    // not exist on this socket: the socket takes no part in that logical block. Layouts that
    // keep each partition within its range do the same past its End.
    const bool placed = phys < dev_blocks && (!within_end || phys <= end);
    // With Start 100, End 109, offset 0 and bad blocks 102 and 103, logical 101 stays at 101, 102
    // goes to 104 and 109 to 111. Under within_end, logical 108 and 109 get NO_BLOCK instead, as
    // 110 and 111 lie past the End.
    table[logical] = placed ? phys : QmpPartitionScheme::NO_BLOCK;
    ++phys;
  }
}

// ---------------------------------------------------------------------------------------------

QmpPartitionScheme16::QmpPartitionScheme16(BBM_CTOR_PARAMS, const QmpVariant& variant)
    : QmpPartitionScheme(BBM_CTOR_ARGS, variant) {
  // The key pointers stay null in a scheme with formatted keys, which has no literal texts to
  // show.
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_spec_func_part_length[i] = nullptr;
    m_spec_func_part_start[i] = nullptr;
    m_spec_func_part_end[i] = nullptr;
  }
  const QmpPartitionTable parts =
      PartitionColumnsReset(m_part_start, m_part_end, m_part_length, m_part_size, m_part_gap, m_part_bad_cnt);
  PartitionKeyTable keys;
  // Key columns are handed over only with literal keys; otherwise keys.start stays unset and
  // PartitionKeysRead skips the copy.
  if (variant.keys.start_keys != nullptr) {
    keys.start = m_spec_func_part_start;
    keys.end = m_spec_func_part_end;
    keys.length = m_spec_func_part_length;
  }
  PartitionTableSet(parts, keys);
}
