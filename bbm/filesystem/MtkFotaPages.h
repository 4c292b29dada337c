// The MTK FOTA pages: where the code partitions ended up on a socket, for the target's boot
// code and its firmware-over-the-air update. The builders write the fields of one page's main
// area over the image's bytes; the caller copies the image page into the socket's page image
// first and computes the spare after (MtkSpareLayout.h). All numbers little-endian.
//
//   1a header page   0-30 "MTK_FOTA_SUPER_BLOCK_HEADER_V01"; the image's spare is kept
//   1b space page    4-7 count, 8-127 slots 0-9 (12 bytes), 128-143 special field,
//                    144-191 slots 10-13, 192-267 zero, 268-271 sum of the 67 words at 0-267
//   1c list page     entry e at 16e: 8-11 block value, 12-15 tag; 160-163 count
//   2  table pages   in the first block of a partition: the values of its following blocks
//   3  boot page     group g at 64g: 24-27 the image's word ^ the check word (optional),
//                    50 + 2(j - 1) the low 16 bits of the block of logical B + j, j = 1..6
//   4  ex-header     128-byte record, its check word, placed across a page boundary
//   5  mapping table the replacement numbers of an FS region's data blocks and groups
//
// Which rows a scheme uses (first partition, limit, count, special field, further rules) are
// data: the scheme picks a row, the builder has no branch per scheme.
#pragma once

#include <cstdint>

namespace mtk {

// The partitions as the pages see them, for one socket.
struct PartitionView {
  const std::uint32_t* start;      // [16] first logical block; 0xFFFFFFFF unused
  const std::uint32_t* size;       // [16]
  const std::uint32_t* max;        // [16] window sizes (0: none); null when the layout has none
  const std::uint32_t* flags;      // [16] FDM 4.5: MRFlag values; WCT: attribute bits
  const std::uint32_t* code_flag;  // [16] 1 for a code partition; null: not consulted
  std::uint32_t c;                 // number of code partitions (c, or c' of the V306 rows)
  const std::uint32_t* values;     // P: the value recorded for logical block b, b < value_count
  std::uint32_t value_count;
  bool wct_flags;                  // tags from attribute bits 0 / 1 (else flag values 1 / 2)

  std::uint32_t P(std::uint64_t block) const;
  std::uint64_t Last(std::uint32_t k) const { return std::uint64_t{start[k]} + size[k] - 1; }
  // "ENFB", "RESB" or null (the image's bytes).
  const char* Tag(std::uint32_t k) const;
};

inline constexpr std::uint32_t kMaxPartitions = 16;

// ---- 1a ----
inline constexpr const char* kSuperBlockHeader = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
void HeaderPageWrite(unsigned char* main);

// ---- 1b ----
enum class SpaceSpecial {
  kFF,             // 16 bytes 0xFF
  kLastPartition,  // P(start[c - 1]), P(last[c - 1]), 8 bytes 0xFF
  kUAndB,          // U half, B half (V306)
};
struct SpaceRow {
  std::uint32_t first;
  int limit_delta;       // limit = c + limit_delta
  int count_delta;       // count = limit + count_delta (- u' with u_count)
  SpaceSpecial special;
  bool u_count;          // the count is less u' = 1 when 0 < u < limit
};
// The V306 extras: u the U-Image partition (-1 none), b the last code partition when it is the
// B-Image (attribute bit 7; -1 otherwise), c_prime = c - 1 with a B-Image, else c. The U half,
// the zero slot and u' apply when 0 < u < c_prime. Format 1 rows take c_prime as the view's c.
struct UAndB {
  int u = -1;
  int b = -1;
  std::uint32_t c_prime = 0;
};
inline constexpr SpaceRow kSpaceFdm45{2, 0, -2, SpaceSpecial::kFF, false};
inline constexpr SpaceRow kSpaceWctFormat2{2, 0, -2, SpaceSpecial::kFF, false};
inline constexpr SpaceRow kSpaceWctFormat1{3, 0, -3, SpaceSpecial::kFF, false};
inline constexpr SpaceRow kSpaceWctFormat1Bit4{3, -1, -3, SpaceSpecial::kLastPartition, false};
inline constexpr SpaceRow kSpaceV306Format2{2, 0, -2, SpaceSpecial::kUAndB, false};
inline constexpr SpaceRow kSpaceV306Format1{3, 0, -3, SpaceSpecial::kUAndB, true};

inline constexpr std::uint32_t kSpaceSlotBytes = 12;
// One slot: partition k when below_limit (P(start), P(last), the window's last block), else
// 12 zero bytes. Also the slot writer of pages with more slots.
void SpaceSlotWrite(unsigned char* slot, const PartitionView& v, std::uint32_t k, bool below_limit);
void SpacePageWrite(unsigned char* main, const PartitionView& v, const SpaceRow& row, const UAndB& ub = {});

// ---- 1c ----
struct ListRow {
  std::uint32_t first;
  int limit_delta;    // limit = c + limit_delta
  int count_delta;    // count = limit + count_delta (- u' with u_rules)
  bool entry0_zero;   // entry 0's value is 0 and its partition never writes entry 0
  bool bit3_rule;     // an entry with a value and attribute bit 3 copies it into entry 0
  bool u_rules;       // the entry of partition u keeps the image's 16 bytes; count less u'
};
inline constexpr ListRow kListFdm45Alone{1, 0, -1, false, false, false};
inline constexpr ListRow kListFdm45Super{2, 0, -2, false, false, false};
inline constexpr ListRow kListWctFormat3{1, 0, -1, false, true, false};
inline constexpr ListRow kListWctFormat2{2, 0, -2, false, true, false};
inline constexpr ListRow kListWctFormat1{2, 0, -2, true, true, false};
inline constexpr ListRow kListWctFormat1Bit4{2, -1, -2, true, true, false};
inline constexpr ListRow kListV306Format1{2, 0, -2, true, true, true};
void ListPageWrite(unsigned char* main, const PartitionView& v, const ListRow& row, const UAndB& ub = {});

// ---- 2 ----
struct TableRow {
  std::uint32_t first_partition;  // partitions first_partition .. c - 1 may carry tables
  bool wct_bits;                  // attribute bit 0 (else flag value 1 and code flag 1)
  bool bit5_shift;                // attribute bit 5 leaves page 0 to the image (WCT format 1)
};
inline constexpr TableRow kTableFdm45{0, false, false};
inline constexpr TableRow kTableWctFormat3{2, true, false};
inline constexpr TableRow kTableWctFormat2{3, true, false};
inline constexpr TableRow kTableWctFormat1{4, true, true};
// The partition whose table page this is (the first one of the row starting at `block`), or -1.
int TablePartition(const PartitionView& v, const TableRow& row, std::uint32_t block);
// Writes page `page` of partition k's table (n values a page); false when the page holds none
// (it passes through).
bool TablePageWrite(unsigned char* main, const PartitionView& v, const TableRow& row, std::uint32_t k,
                    std::uint32_t page, std::uint32_t n);

// ---- 3 ----
// B the first code block, phys/phys_count the socket's physical blocks by logical block,
// belongs_limit: logical B + j belongs to partition 0 when j < belongs_limit (FDM 4.5: size[0];
// WCT: start[1] - B). With a check word, bytes 24-27 of each group are xor-ed with it.
void BootPageWrite(unsigned char* main, std::uint32_t B, const std::uint32_t* phys, std::uint32_t phys_count,
                   std::uint64_t belongs_limit, const std::uint32_t* check_word);

// ---- 4 ----
inline constexpr std::uint32_t kExHeaderBytes = 128;
// The record from its template: bytes 32 + 8j the value of f + j while f + j <= last1 (j < 10),
// 108-111 P(last1), the rest the template.
void ExHeaderRecordBuild(const unsigned char* tmpl, const PartitionView& v, std::uint64_t f, std::uint64_t last1,
                         unsigned char* record);
std::uint32_t ExHeaderCheckWord(const unsigned char* record);
// The record placed at byte address a of a block's main data (m main bytes a page): writes the
// part that falls into page `page` of the block; false when none does.
bool ExHeaderPagePart(unsigned char* main, std::uint32_t page, std::uint64_t a, std::uint32_t m,
                      const unsigned char* record);

// ---- 5 ----
struct RemapRecord {
  std::uint32_t data_block;  // j
  std::uint32_t group;       // g
  std::uint32_t number;      // q
};
// Page p (m main bytes a page) of a mapping table of T bytes: q at table byte 2j, q + 1 at
// table byte T - 16 + 2g, each byte where its own table byte lies in this page. False when the
// page lies beyond the table (p m >= T).
bool MappingTablePageWrite(unsigned char* main, std::uint32_t p, std::uint32_t m, std::uint32_t T,
                           const RemapRecord* records, std::uint32_t count);

}  // namespace mtk
