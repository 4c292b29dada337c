// QmpPartitionScheme: the QMP partition walk that the multiple-partition schemes share.
//
// The job describes partitions of the device through special features; each partition is a
// fixed range of physical blocks [Start, End] that holds Length blocks of image data, the rest
// of the range being room for bad blocks. The image is laid out as the device would be without
// bad blocks (partition data at image blocks Start to Start + Length - 1, read by the base page
// source). Per socket, a partition's image blocks go, in order, to the partition's good blocks;
// a socket with more bad blocks in a partition than its room is failed. Image blocks without
// partition data are taken out of the host's program selection once, at Initialize.
//
// A scheme of the family is a short description of what differs (QmpVariant): its key texts,
// the deselection form, the page sizes it takes, its special bad-block mark map, its messages.
// The partition columns live in the concrete class (QmpPartitionScheme16 holds 16 partitions)
// and are handed to the engine as a QmpPartitionTable view:
//
//   constexpr QmpVariant kFoo{.file = "..\\BBMgr_Foo", .keys = QMP_KEYS_LITERAL, ...};
//   class BBMgr_Foo : public QmpPartitionScheme16 {
//    public:
//     explicit BBMgr_Foo(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, kFoo) {}
//     static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Foo, p); }
//   };
#pragma once

#include <cstdint>
#include <functional>

#include "bbm/BBMgr_Qualcomm.h"

// Where a scheme's partition keys come from: literal key tables (one text per partition and
// column, stored in the scheme's key columns at Initialize) or printf formats with one %d, the
// partition number (index + first_number), formatted just before each read.
struct QmpKeySource {
  const char* const* start_keys = nullptr;  // literal tables; null: the formats are used
  const char* const* end_keys = nullptr;
  const char* const* length_keys = nullptr;
  const char* start_fmt = nullptr;  // "QMP Partition %d Start"
  const char* end_fmt = nullptr;
  const char* length_fmt = nullptr;
  int first_number = 1;  // the number the first partition's formatted keys carry
};

// The literal key tables of the family: "<prefix> Partition 1 Start" to "<prefix> Partition 16
// Length" as string literals.
#define QMP_PARTITION_KEY_TEXTS(prefix, what)                                                          \
  prefix " Partition 1 " what, prefix " Partition 2 " what, prefix " Partition 3 " what,              \
      prefix " Partition 4 " what, prefix " Partition 5 " what, prefix " Partition 6 " what,          \
      prefix " Partition 7 " what, prefix " Partition 8 " what, prefix " Partition 9 " what,          \
      prefix " Partition 10 " what, prefix " Partition 11 " what, prefix " Partition 12 " what,       \
      prefix " Partition 13 " what, prefix " Partition 14 " what, prefix " Partition 15 " what,       \
      prefix " Partition 16 " what

// The 16 "QMP Partition n ..." keys as literal tables, and the same keys formatted at each read.
extern const char* const kQmpStartKeys[16];
extern const char* const kQmpEndKeys[16];
extern const char* const kQmpLengthKeys[16];
inline constexpr QmpKeySource QMP_KEYS_LITERAL{kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, nullptr, nullptr, nullptr};
inline constexpr QmpKeySource QMP_KEYS_FORMATTED{nullptr, nullptr, nullptr, "QMP Partition %d Start",
                                                 "QMP Partition %d End", "QMP Partition %d Length"};

// A fixed special bad-block mark map: a buffer of `entries` codes, 0 but for the listed
// positions (code 3, the low byte, on an 8-bit bus; code 1, the whole word, on a 16-bit bus)
// and the end code at `end_x8` / `end_x16`.
struct QmpFixedMarkMap {
  std::uint32_t entries;
  const std::uint16_t* marks_x8;
  std::uint32_t num_marks_x8;
  std::uint32_t end_x8;
  const std::uint16_t* marks_x16;
  std::uint32_t num_marks_x16;
  std::uint32_t end_x16;
};

// How many entries a mark map built from the keys has for one main-area size (0 = any size).
struct QmpKeyMapSize {
  std::uint32_t main_bytes;
  std::uint32_t entries;
};

struct QmpVariant {
  // Which blocks Initialize takes out of the program selection.
  enum DESELECT_E {
    DESELECT_QMP = 0,      // the gaps and the blocks after the last data; BlockSelectApply per partition
    DESELECT_NO_TAIL = 1,  // a used last partition gets only its gap; BlockSelectApply never called
    // Every device block below the data offset or outside all partitions' data ranges
    // [Start + offset, Start + offset + Length - 1] (32-bit sums compared as signed numbers;
    // unused partitions take part), lowest first; BlockSelectApply once.
    DESELECT_DATA_RANGES = 2,
  };
  // Which main-area sizes Initialize takes.
  enum PAGE_RULE_E {
    PAGES_ANY = 0,  // no check
    PAGES_QMP = 1,  // 512, 2,048, 4,096 or 8,192 bytes; any other raises 553 "Page Size is not supported"
  };
  enum MARK_MAP_E {
    MAP_NONE = 0,       // no special mark map: StdNand uses its own mark position
    MAP_FROM_KEYS = 1,  // built from the three special-mark keys, one entry per spare byte
    MAP_FIXED = 2,      // QmpVariant::fixed_map; no buffer from the host: no map
  };
  // What HasSpecialBBmark answers (never true without a map once Initialize has run).
  enum SPECIAL_MARK_E {
    SPECIAL_MARK_NO = 0,
    SPECIAL_MARK_YES = 1,
    SPECIAL_MARK_MAIN_ABOVE_512 = 2,  // true only when the main area is above 512 words
  };

  const char* file;  // file name text of the scheme's raises
  QmpKeySource keys;
  DESELECT_E deselect = DESELECT_QMP;
  PAGE_RULE_E page_rule = PAGES_QMP;
  MARK_MAP_E mark_map = MAP_FROM_KEYS;
  const QmpFixedMarkMap* fixed_map = nullptr;
  SPECIAL_MARK_E special_mark = SPECIAL_MARK_YES;
  const char* not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n";  // index from 0, socket
  // The shortage test: listed bad blocks > Size - Length (unsigned), or, when set, bad blocks
  // minus (Size - Length) positive as a signed 32-bit number (a Length beyond the Size is then
  // short on every socket).
  bool shortage_signed = false;
  const char* dtor_line = nullptr;  // debug line of the destructor
  // Entries of a map built from the keys: the first row whose main_bytes is the page's main
  // area in bytes (or 0); no such row (or no rows): one entry per spare byte.
  const QmpKeyMapSize* key_map_sizes = nullptr;
  std::uint32_t num_key_map_sizes = 0;
  // An End beyond the device (not all ones) is refused when it is at or beyond m_dev_blocks, or,
  // when set, only when it is greater than m_dev_blocks (an End equal to it then stops the walk's
  // assertion at power-up).
  bool end_check_greater = false;
  // Blocks that bad blocks push past a partition's End get no block (instead of the next blocks
  // up to the device's end).
  bool walk_within_end = false;
};

// The partition columns of a scheme, as the engine sees them: `count` entries each.
struct QmpPartitionTable {
  std::uint32_t count = 0;
  std::uint32_t* start = nullptr;   // first block; 0xFFFFFFFF = partition unused
  std::uint32_t* end = nullptr;     // last block, inclusive
  std::uint32_t* length = nullptr;  // image blocks of data
  std::uint32_t* size = nullptr;    // End - Start + 1 (modulo 2^32)
  std::uint32_t* gap = nullptr;     // blocks below Start without image data
  std::uint32_t* bad_cnt[4] = {nullptr, nullptr, nullptr, nullptr};  // per socket: listed bad blocks inside
};

// The key columns of a scheme with literal keys (null columns: the keys are formatted).
struct PartitionKeyTable {
  const char** start = nullptr;
  const char** end = nullptr;
  const char** length = nullptr;
};

// The engine's key reading, shortage test and walk as plain functions over a scheme and its
// partition columns, for the engine itself and for schemes outside its class tree (a
// BBMgr_Skip-based table scheme with partition columns of its own). Raises go through the
// scheme's host, with the `file` text given.
namespace qmp {

// How PartitionKeysRead reads the keys and checks the End.
struct KeyReadRule {
  // Required keys (553 "Missing parameter: %s"), or optional ones whose defaults are Start and
  // End all ones and Length 0.
  bool required = true;
  enum END_CHECK_E {
    END_AT_OR_BEYOND_DEVICE = 0,  // End >= m_dev_blocks (not all ones): 553
    END_BEYOND_DEVICE = 1,        // End > m_dev_blocks (not all ones): 553
    END_NOT_CHECKED = 2,
  } end_check = END_AT_OR_BEYOND_DEVICE;
};

// Raises a job error through mgr's host (the service layer without one); returns only when
// there is no host.
void Raise(const BadBlockMgr& mgr, std::uint32_t code, unsigned short line, const char* file, const char* msg);

// For each partition in order: its Start, End and Length keys (required unless `rule` says
// otherwise), then `more(i)` for a scheme's further keys of that partition; Size = End - Start +
// 1; an End beyond the device (as `rule` says) that is not all ones raises 553 "Partition End
// Address exceeds device size.". Literal key tables of `keys` are used as they are, formats are
// filled with the number.
void PartitionKeysRead(BadBlockMgr& mgr, const QmpPartitionTable& parts, const QmpKeySource& keys, const char* file,
                       const std::function<void(std::uint32_t)>& more = {}, KeyReadRule rule = {});

// Refuses, with 553 naming the partitions, the layouts that the padding and the walk can't
// place: partition 1 unused, a used partition after an unused one, a Start not above the
// previous partition's End, a Start above its own End, a Length beyond the partition's Size.
// Answers true when the layout passes (false after a raise that returned).
bool PartitionLayoutCheck(const BadBlockMgr& mgr, const QmpPartitionTable& parts, const char* file);

// The padding walk, highest partition first: an unused partition after a used one takes the
// blocks from the used one's data end to the device end out of the program selection; a used
// partition takes its gap (the blocks between the previous partition's data and its Start, or
// all blocks below partition 1's Start) out, and a used last partition first the blocks after
// its data when `tail_of_last` is set. Each gap is stored in parts.gap (when present);
// BlockSelectApply after each partition when `apply` is set.
void PaddingDeselect(BadBlockMgr& mgr, const QmpPartitionTable& parts, bool tail_of_last, bool apply);

// Socket d's listed bad blocks (bounded by the list's room).
std::uint32_t ListedCount(const BadBlockMgr& mgr, int d);

// The shortage test of partition i on socket d: listed bad blocks > Size - Length (unsigned,
// or as a signed difference when `shortage_signed`): the line `fmt` (partition index from 0,
// socket number 5 - DUT) to the event log and DUTFailReport(READ, 1 << d, 0, 1).
void ShortageCheck(BadBlockMgr& mgr, const QmpPartitionTable& parts, int d, std::uint32_t i, const char* fmt,
                   bool shortage_signed);

// One used partition i on socket d into `table` (m_dev_blocks entries): its listed bad blocks
// counted into parts.bad_cnt[d][i], then `checks()`, the assertions "assert failed:
// endPart<m_dev_blocks" and "assert failed: logBlock>=0" (32), and the walk: logical Start +
// offset + j on the (j + 1)-th good block at or after Start; a block past the device (or, with
// `within_end`, past the partition's End) is NO_BLOCK.
void PartitionWalk(BadBlockMgr& mgr, const QmpPartitionTable& parts, int d, std::uint32_t i, std::uint32_t* table,
                   std::uint32_t data_offset, const char* file, const std::function<void()>& checks,
                   bool within_end = false);

}  // namespace qmp

class QmpPartitionScheme : public BBMgr_Qualcomm {
 public:
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
  static constexpr std::uint32_t PART_UNUSED = 0xFFFFFFFF;

  ~QmpPartitionScheme() override;

  // Base initialisation, the partition keys (refusing layouts the walk can't place), the
  // program selection, the block tables, the page-size rule and the mark map.
  void Initialize() override;
  // physical[d] = the table of DUT d + 1 at `logical`.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t physical[4]) override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  // The base checks; when they pass, MapBlocks. Answers the base's result.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }

  // Rebuilds every socket's table and per-partition bad-block counts from its bad-block list.
  void MapBlocks();
  // True when partition index n (from 0) is used.
  bool IsPartitionUsed(std::uint32_t n) const { return n < m_parts.count && m_parts.start[n] != PART_UNUSED; }

  const QmpVariant& Variant() const { return *m_variant; }
  const QmpPartitionTable& Partitions() const { return m_parts; }

  unsigned short* m_bbmark_map_p = nullptr;  // the special mark map in a host buffer
  std::uint32_t* m_log2phys_p[4] = {nullptr, nullptr, nullptr, nullptr};  // per socket, m_dev_blocks entries
  // Image blocks before the partition data: the walk of a partition starts its physical blocks
  // this many blocks below its Start (0 for the schemes whose image begins with partition data).
  std::uint32_t m_data_offset_blocks = 0;

 protected:
  QmpPartitionScheme(BBM_CTOR_PARAMS, const QmpVariant& variant);
  // The concrete class's columns; set in its constructor body, before any other call.
  void PartitionTableSet(const QmpPartitionTable& parts, const PartitionKeyTable& keys);
  // The column view of a concrete class's N partitions, every partition marked unused: Start and
  // End all ones, the other columns and the per-socket bad counts 0.
  template <std::uint32_t N>
  static QmpPartitionTable PartitionColumnsReset(std::uint32_t (&start)[N], std::uint32_t (&end)[N],
                                                 std::uint32_t (&length)[N], std::uint32_t (&size)[N],
                                                 std::uint32_t (&gap)[N], std::uint32_t (&bad_cnt)[4][N]) {
    QmpPartitionTable parts;
    parts.count = N;
    parts.start = start;
    parts.end = end;
    parts.length = length;
    parts.size = size;
    parts.gap = gap;
    for (int d = 0; d < 4; ++d) parts.bad_cnt[d] = bad_cnt[d];
    for (std::uint32_t i = 0; i < N; ++i) {
      start[i] = PART_UNUSED;
      end[i] = PART_UNUSED;
      length[i] = 0;
      size[i] = 0;
      gap[i] = 0;
      for (int d = 0; d < 4; ++d) bad_cnt[d][i] = 0;
    }
    return parts;
  }

  // The steps of Initialize, for variants that run them in another order or leave some out.
  void PartitionKeysRead();
  void PartitionLayoutCheck();
  void ProgramSelectionSet();
  void BlockTablesAlloc();
  void PageSizeCheck();
  void MarkMapBuild();
  // Entries of the map MAP_FROM_KEYS builds for this page geometry.
  std::uint32_t KeyMapEntries() const;

  // The steps of MapBlocks, for variants that map some partitions their own way.
  // One socket: SocketTableClear, then PartitionWalk for every partition.
  virtual void MapSocket(int d);
  // Every entry of socket d's table to NO_BLOCK and its per-partition counts to 0.
  void SocketTableClear(int d);
  // Socket d's listed bad blocks (bounded by the list's room).
  std::uint32_t ListedCount(int d) const;
  // One used partition on socket d: its listed bad blocks counted, PartitionChecks, the
  // assertions and the walk.
  void PartitionWalk(int d, std::uint32_t i);
  // What is checked once a partition's bad blocks are counted: ShortageCheck.
  virtual void PartitionChecks(int d, std::uint32_t i);
  // The shortage test; a short socket gets the variant's line and is failed (READ, 1 << d, 0, 1).
  void ShortageCheck(int d, std::uint32_t i);
  // Called after partition i's three keys are read, before its Size and End check.
  virtual void PartitionKeysReadNotify(std::uint32_t i) { (void)i; }

 private:
  void DataRangesDeselect();

  const QmpVariant* m_variant;
  QmpPartitionTable m_parts;
  PartitionKeyTable m_keys;
};

// The engine over 16 partitions: the columns of the family's schemes.
class QmpPartitionScheme16 : public QmpPartitionScheme {
 public:
  static constexpr std::uint32_t PARTITIONS = 16;

  std::uint32_t m_part_start[PARTITIONS];
  std::uint32_t m_part_end[PARTITIONS];
  std::uint32_t m_part_length[PARTITIONS];
  std::uint32_t m_part_size[PARTITIONS];
  std::uint32_t m_part_bad_cnt[4][PARTITIONS];
  std::uint32_t m_part_gap[PARTITIONS];
  const char* m_spec_func_part_length[PARTITIONS];
  const char* m_spec_func_part_start[PARTITIONS];
  const char* m_spec_func_part_end[PARTITIONS];

 protected:
  QmpPartitionScheme16(BBM_CTOR_PARAMS, const QmpVariant& variant);
};
