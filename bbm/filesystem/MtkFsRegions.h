// The MTK file-system area: regions of 256 blocks from the area's first block; in each region
// the first good block is its pattern block and the next good blocks take the logical FS blocks
// that the image's FS block table assigns to it. 244 blocks of a region hold FS data, less its
// bad blocks; the table value v of a logical block counts usable blocks across the area, so the
// block lands in the first region whose cumulative capacity exceeds v.
//
// Shared by the MTK file translation schemes and the WCT FMD4 remap: the area's first block and
// the logical numbering of the data and pattern blocks are parameters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace mtk {

inline constexpr std::uint32_t kRegionBlocks = 256;
inline constexpr std::uint32_t kRegionUsable = 244;
// Value of a region's pattern page: its bad blocks plus this.
inline constexpr std::uint32_t kPatternValueBase = 12;

// Where the area lies and how its blocks are numbered in the block map.
struct FsRegionLayout {
  std::uint32_t region_start;   // physical block of region 0
  std::uint32_t regions;        // R
  std::uint32_t logical_blocks; // L
  std::uint32_t data_index;     // map index of logical FS block 0
  std::uint32_t pattern_index;  // map index of region 0's pattern block
};

// One socket's bad blocks, in ascending order.
struct BadList {
  const BadBlockMgr::BadBlkTable* entries;
  std::uint32_t count;
  std::uint32_t In(std::uint64_t lower, std::uint64_t upper) const;  // listed blocks in lower..upper
  bool Has(std::uint64_t block) const;
};

enum class FsMapFault {
  kNone,
  kValueBeyondCapacity,  // value >= the socket's usable blocks of all regions (index, value)
  kNoPatternBlock,       // a region without a good block (region)
  kRegionFull,           // data blocks running past their region's end (index, value, region)
  kRegionBack,           // a value sending its block into an earlier region (index, value, region)
};

struct FsMapResult {
  FsMapFault fault = FsMapFault::kNone;
  std::uint32_t index = 0;   // logical FS block
  std::uint32_t value = 0;   // its table value
  std::uint32_t region = 0;
};

// Fills the map entries of the pattern blocks (every region gets its pattern block) and of the
// L data blocks from the table values, and bad_per_region[r] with region r's listed bad blocks.
// Entries the map does not reach keep their value; blocks never leave their region. `map`
// holds map_entries entries; the layout's indexes must lie within it. A fault ends the data
// mapping (the entries of the faulty block and those after it are left as they were).
// With `debug`, the debug lines "m_BadBlksInRegion[%d][%d] = %d\n" (socket, region, count) and
// "Make Pattern blk %d ==> %d\n" (map index, physical block).
FsMapResult FsRegionsMap(const FsRegionLayout& layout, const std::uint32_t* table, const BadList& bad,
                         std::uint32_t* map, std::uint32_t map_entries, std::uint32_t* bad_per_region, int socket,
                         bool debug);

// The event-log line of a socket whose FS area the fault above leaves unmapped ("DUT" dut).
void FsMapFaultLine(const FsMapResult& r, int dut, char* line, std::size_t size);

// ---- The FS block table of the image ----
// `count` values of 4 bytes, little-endian (each 4 bytes first swapped in pairs on a 16-bit
// bus): they ascend and stay below the regions' usable blocks, since a value below its
// predecessor would send a block back into an earlier region, onto a block given already.
enum class FsTableFault {
  kNone,
  kBelowPredecessor,  // entry index = value is below its predecessor `other`
  kBeyondUsable,      // entry index = value reaches `other` usable blocks
};
struct FsTableResult {
  FsTableFault fault = FsTableFault::kNone;
  std::uint32_t index = 0;
  std::uint32_t value = 0;
  std::uint32_t other = 0;
};
FsTableResult FsTableParse(const unsigned char* bytes, std::uint32_t count, std::uint32_t usable, bool swap_pairs,
                           std::uint32_t* values);
// The raise text of a table fault: "FS block table entry %u = %u is below its predecessor %u" or
// "... is beyond the %u usable blocks of the FS area".
void FsTableFaultText(const FsTableResult& r, char* text, std::size_t size);

// ---- Code partitions in fixed windows ----
// Partitions first .. end - 1 (stopping at an unused one) each start at the base that their
// predecessor k - 1 leaves: P(start[k - 1]) + max[k - 1] when max[k - 1] is not 0, else
// P(last[k - 1]) + 1; their blocks take the good blocks from the base upward. The blocks before
// are the caller's (placed already in `map`). Shared by FDM 4.5 and the WCT FMD4 remap.
struct WindowPartitions {
  const std::uint32_t* start;  // [16]
  const std::uint32_t* size;
  const std::uint32_t* max;
  std::uint32_t first;         // f
  std::uint32_t end;           // e
};

enum class WindowFault {
  kNone,
  kOverrun,     // partition k's blocks reach the base of partition k + 1 (they would share blocks)
  kPastDevice,  // partition k runs past the device
  kNoBase,      // partition k's predecessor is not mapped
};

struct WindowResult {
  WindowFault fault = WindowFault::kNone;
  std::uint32_t partition = 0;
};

// Places the windows on one socket; entries past the device stay as they were. Checks every
// windowed partition from first - 1 on against the base of its successor.
WindowResult WindowsPlace(const WindowPartitions& w, const BadList& bad, std::uint32_t* map, std::uint32_t map_entries);

}  // namespace mtk
