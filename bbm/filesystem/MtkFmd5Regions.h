// MTK FMD5 file-system images: the image tool has placed every block already. A code table in
// the image names the physical block of each code block, and every FS region carries a region
// record with its own entry table of physical blocks, grouped, with a reserve pool per group.
// This file reads and checks those structures and maps one region's blocks on one socket; the
// schemes own the block maps, the selection and the failure reports.
//
// Region record: byte 0 of the region's first block in the image, twelve 32-bit little-endian
// values (each 4 bytes swapped in pairs on a 16-bit bus):
//   0 H0 leading blocks (not programmed)     1 GroupNum            2 PhysicalBlkNum (entries)
//   3 DataBlknum                             4 not used            5 RvdBlkStartAddr (pool start)
//   6 RvdBlkStartLogAddr (shown only)        7 mapping_table_size  8-11 not used
// The entry table follows at byte 48 of the same block (offsets as stored, spare bytes not
// skipped): PhysicalBlkNum values, physical block in bits 31-8, group in bits 7-0.
// Logical blocks of a region starting at r0: r0 .. r0 + H0 - 1 leading, then its map area of A
// blocks from r0 + H0 (the mapping table), then data block j at r0 + H0 + A + j; the next
// region starts at r0 + H0 + A + DataBlknum. FMD5 images have one mapping block (A = 1) whose
// main area holds the whole table; V310 IM files give the map area ceil(mapping_table_size /
// block main bytes) blocks (Fmd5MapArea).
//
// Code table: 32-bit little-endian entries from data offset "Map Table Offset" + 4, counted in
// main-area bytes only (data offset d lies at image offset d + (d / main) x spare).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bbm/filesystem/MtkFsRegions.h"

namespace mtk {

inline constexpr std::uint32_t kFmd5RecordBytes = 48;
inline constexpr std::uint32_t kFmd5MaxGroups = 8;        // group values at the mapping table's end
inline constexpr std::uint32_t kFmd5GroupFieldBytes = 16;  // 8 groups of 16 bits
// The remap record's region field is 8 bits, and 0xFF marks a record not written.
inline constexpr std::uint32_t kFmd5MaxRegions = 255;

// The image's page geometry in bytes.
struct Fmd5Geometry {
  std::uint32_t main_bytes;       // main-area bytes a page
  std::uint32_t spare_bytes;      // spare bytes a page
  std::uint32_t pages_per_block;
  bool swap_pairs;                // 16-bit bus
  std::uint64_t PageBytes() const { return std::uint64_t{main_bytes} + spare_bytes; }
  std::uint64_t BlockBytes() const { return PageBytes() * pages_per_block; }
};

// How a layout counts a region's map area.
enum class Fmd5MapArea {
  kOneBlock,     // one mapping block; a mapping table larger than its main area is refused
  kTableBlocks,  // ceil(mapping_table_size / block main bytes) blocks; a table of 0 bytes is refused
};
struct Fmd5Options {
  Fmd5MapArea map_area = Fmd5MapArea::kOneBlock;
};

// Reads `length` image bytes at image offset `offset` into `to`; raises (553 naming `what`)
// when the image does not hold them.
using Fmd5ImageRead =
    std::function<void(std::uint64_t offset, unsigned char* to, std::uint32_t length, const char* what)>;

// A run of logical blocks that holds regions one after another.
struct Fmd5Disk {
  std::uint32_t start;
  std::uint32_t blocks;
};

struct Fmd5Region {
  std::uint32_t number = 0;              // over all disks, from 0
  std::uint32_t disk = 0;
  std::uint32_t first = 0;               // logical block of the record (r0)
  std::uint32_t lead = 0;                // H0
  std::uint32_t GroupNum = 0;            // H1
  std::uint32_t PhysicalBlkNum = 0;      // H2
  std::uint32_t DataBlknum = 0;          // H3
  std::uint32_t RvdBlkStartAddr = 0;     // H5
  std::uint32_t RvdBlkStartLogAddr = 0;  // H6
  std::uint32_t mapping_table_size = 0;  // H7
  std::uint32_t map_blocks = 1;          // blocks of the map area
  std::vector<std::uint32_t> entries;    // PhysicalBlkNum entries

  // The map area's first block (FMD5: the mapping block).
  std::uint32_t MappingBlock() const { return first + lead; }
  std::uint32_t DataBlock(std::uint32_t j) const { return first + lead + map_blocks + j; }
  std::uint32_t Blocks() const { return lead + map_blocks + DataBlknum; }
  static std::uint32_t EntryBlock(std::uint32_t e) { return e >> 8; }
  static std::uint32_t EntryGroup(std::uint32_t e) { return e & 0xFF; }
};

// The twelve values of a record as read (for callers that show them).
std::uint32_t Fmd5RecordValue(const unsigned char* record, std::uint32_t i, bool swap_pairs);

// Reads and checks the records and entry tables of the disks, in order, into `regions`, each
// region's map area counted as `options` says. Returns "" or the text of the fault (the caller
// raises 553 with it); the text names the region, its block and the field:
//   a disk that passes the device; a region that does not advance or runs past its disk;
//   PhysicalBlkNum whose table does not fit the block; GroupNum above 8; RvdBlkStartAddr above
//   PhysicalBlkNum or below DataBlknum (the pools and the map-area search would hand out data
//   blocks' own entries); DataBlknum above PhysicalBlkNum; mapping_table_size that cannot hold
//   the data blocks' values (2 j + 2 above T - 16), or (kOneBlock) passes a block's main area,
//   or (kTableBlocks) is 0; an entry whose group is not below GroupNum or whose block is not
//   below `dev_blocks`; more than 255 regions.
std::string Fmd5RegionsRead(const Fmd5Geometry& g, const std::vector<Fmd5Disk>& disks, std::uint32_t dev_blocks,
                            const Fmd5ImageRead& read, std::vector<Fmd5Region>& regions,
                            const Fmd5Options& options = {});

// ---- The code table ----
// Image offset of data offset d (main-area bytes counted, spare bytes skipped).
std::uint64_t Fmd5ImageOffset(const Fmd5Geometry& g, std::uint64_t d);
// Entry i of the code table whose header (the value L) is at data offset `map_table_offset`.
std::uint32_t GetBlkDataInFile(const Fmd5Geometry& g, std::uint32_t map_table_offset, std::uint32_t i,
                               const Fmd5ImageRead& read);
// How many entries from `map_table_offset` + 4 the image of `image_bytes` holds, at most `limit`.
std::uint32_t Fmd5CodeTableEntries(const Fmd5Geometry& g, std::uint32_t map_table_offset, std::uint64_t image_bytes,
                                   std::uint32_t limit);

// ---- One region on one socket ----
// A remap record, fields in order: region, data block j, group g, q + 1, q (q the pool index
// used divided by GroupNum; 0xFFFF when GroupNum is 0).
struct Fmd5RemapRecord {
  std::uint8_t region;
  std::uint16_t data_block;
  std::uint8_t group;
  std::uint16_t next;
  std::uint16_t number;
};

// The pool cursors of a region's groups, all starting at RvdBlkStartAddr.
struct Fmd5Pools {
  std::uint32_t cursor[kFmd5MaxGroups];
  explicit Fmd5Pools(const Fmd5Region& r) {
    for (std::uint32_t& c : cursor) c = r.RvdBlkStartAddr;
  }
};

enum class Fmd5MapFault {
  kNone,
  kPoolExhausted,   // group `group`'s pool has no good entry left for data block `data_block`
  kTooManyRecords,  // the socket's records are used up (data block `data_block`)
};
struct Fmd5MapResult {
  Fmd5MapFault fault = Fmd5MapFault::kNone;
  std::uint32_t data_block = 0;
  std::uint32_t group = 0;
};

// Data blocks of region r: block j takes entry j's block; while that block is bad, its group's
// pool cursor moves to the next entry of the group and the block takes it, each replacement
// appending a record to records[count] (count < max_records). map holds map_entries entries
// (the region's blocks lie within them). A fault ends the region's mapping.
Fmd5MapResult Fmd5DataBlocksMap(const Fmd5Region& r, const BadList& bad, Fmd5Pools& pools, std::uint32_t* map,
                                std::uint32_t map_entries, Fmd5RemapRecord* records, std::uint32_t max_records,
                                std::uint32_t& count);

// The mapping block of region r: the highest good entry of group 0 above group 0's pool
// cursor; -1 when there is none.
long long Fmd5MappingEntry(const Fmd5Region& r, const BadList& bad, const Fmd5Pools& pools);
// The same search below entry `below` (a map area of several blocks takes one entry a block,
// each below the last one taken).
long long Fmd5MappingEntry(const Fmd5Region& r, const BadList& bad, const Fmd5Pools& pools, std::uint32_t below);

}  // namespace mtk
