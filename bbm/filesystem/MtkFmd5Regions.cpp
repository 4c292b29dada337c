// MTK FMD5 region records, entry tables and the code table.
#include "bbm/filesystem/MtkFmd5Regions.h"

#include <cstdio>
#include <utility>

namespace mtk {

namespace {

std::uint32_t Le32(const unsigned char* at, bool swap_pairs) {
  unsigned char b[4] = {at[0], at[1], at[2], at[3]};
  if (swap_pairs) {
    std::swap(b[0], b[1]);
    std::swap(b[2], b[3]);
  }
  return b[0] | static_cast<std::uint32_t>(b[1]) << 8 | static_cast<std::uint32_t>(b[2]) << 16 |
         static_cast<std::uint32_t>(b[3]) << 24;
}

template <typename... A>
std::string Text(const char* fmt, A... a) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, a...);
  return text;
}

// The checks of one region's values (map_blocks set); "" when it is sound.
std::string RegionCheck(const Fmd5Geometry& g, const Fmd5Region& r, std::uint64_t disk_end, const Fmd5Options& o) {
  const unsigned n = r.number;
  const unsigned at = r.first;
  const bool one = o.map_area == Fmd5MapArea::kOneBlock;
  const std::uint64_t block_main = std::uint64_t{g.main_bytes} * g.pages_per_block;
  if (!one && r.mapping_table_size == 0)
    return Text("FS region %u at block %u: mapping_table_size = 0 gives no map area", n, at);
  const std::uint64_t advance = std::uint64_t{r.lead} + r.map_blocks + r.DataBlknum;
  const std::uint64_t next = r.first + advance;
  // The walk counts in 32 bits: a region whose blocks add up to 2^32 would start over.
  if (static_cast<std::uint32_t>(advance) == 0)
    return one ? Text("FS region %u at block %u: H0 = %u and DataBlknum = %u do not advance to a next region", n, at,
                      r.lead, r.DataBlknum)
               : Text("FS region %u at block %u: H0 = %u, %u map-area blocks and DataBlknum = %u do not advance to a "
                      "next region",
                      n, at, r.lead, r.map_blocks, r.DataBlknum);
  if (next > disk_end)
    return one ? Text("FS region %u at block %u: H0 = %u and DataBlknum = %u run past its disk's end at block %llu", n,
                      at, r.lead, r.DataBlknum, static_cast<unsigned long long>(disk_end))
               : Text("FS region %u at block %u: H0 = %u, %u map-area blocks and DataBlknum = %u run past its disk's "
                      "end at block %llu",
                      n, at, r.lead, r.map_blocks, r.DataBlknum, static_cast<unsigned long long>(disk_end));
  if (kFmd5RecordBytes + 4ull * r.PhysicalBlkNum > g.BlockBytes())
    return Text("FS region %u at block %u: PhysicalBlkNum = %u entries do not fit the block of %llu bytes", n, at,
                r.PhysicalBlkNum, static_cast<unsigned long long>(g.BlockBytes()));
  if (r.GroupNum > kFmd5MaxGroups)
    return Text("FS region %u at block %u: GroupNum = %u exceeds the %u groups of the mapping table", n, at,
                r.GroupNum, kFmd5MaxGroups);
  if (r.DataBlknum > r.PhysicalBlkNum)
    return Text("FS region %u at block %u: DataBlknum = %u exceeds PhysicalBlkNum = %u", n, at, r.DataBlknum,
                r.PhysicalBlkNum);
  if (r.RvdBlkStartAddr > r.PhysicalBlkNum)
    return Text("FS region %u at block %u: RvdBlkStartAddr = %u lies above PhysicalBlkNum = %u", n, at,
                r.RvdBlkStartAddr, r.PhysicalBlkNum);
  if (r.RvdBlkStartAddr < r.DataBlknum)
    return Text("FS region %u at block %u: RvdBlkStartAddr = %u lies among the DataBlknum = %u data entries", n, at,
                r.RvdBlkStartAddr, r.DataBlknum);
  const std::uint64_t T = r.mapping_table_size;
  if (one && T > block_main)
    return Text("FS region %u at block %u: mapping_table_size = %u passes the %llu main bytes of a block", n, at,
                r.mapping_table_size, static_cast<unsigned long long>(block_main));
  if ((r.DataBlknum != 0 || T != 0) && 2ull * r.DataBlknum + kFmd5GroupFieldBytes > T)
    return Text("FS region %u at block %u: mapping_table_size = %u cannot hold DataBlknum = %u values and the group values",
                n, at, r.mapping_table_size, r.DataBlknum);
  return {};
}

}  // namespace

std::uint32_t Fmd5RecordValue(const unsigned char* record, std::uint32_t i, bool swap_pairs) {
  return Le32(record + 4 * i, swap_pairs);
}

std::string Fmd5RegionsRead(const Fmd5Geometry& g, const std::vector<Fmd5Disk>& disks, std::uint32_t dev_blocks,
                            const Fmd5ImageRead& read, std::vector<Fmd5Region>& regions,
                            const Fmd5Options& options) {
  regions.clear();
  const std::uint64_t block_main = std::uint64_t{g.main_bytes} * g.pages_per_block;
  const std::uint64_t block_bytes = g.BlockBytes();
  for (std::uint32_t d = 0; d < disks.size(); ++d) {
    const std::uint64_t end = std::uint64_t{disks[d].start} + disks[d].blocks;
    if (end > dev_blocks)
      return Text("FS disk %u at block %u: %u blocks pass the %u device blocks", d, disks[d].start, disks[d].blocks,
                  dev_blocks);
    for (std::uint64_t idx = 0; idx < disks[d].blocks;) {
      if (regions.size() >= kFmd5MaxRegions)
        return Text("FS disk %u: region at block %llu exceeds the %u FS regions the remap records can name", d,
                    static_cast<unsigned long long>(disks[d].start + idx), kFmd5MaxRegions);
      Fmd5Region r;
      r.number = static_cast<std::uint32_t>(regions.size());
      r.disk = d;
      r.first = static_cast<std::uint32_t>(disks[d].start + idx);
      unsigned char rec[kFmd5RecordBytes];
      read(block_bytes * r.first, rec, kFmd5RecordBytes, "FS region record");
      r.lead = Fmd5RecordValue(rec, 0, g.swap_pairs);
      r.GroupNum = Fmd5RecordValue(rec, 1, g.swap_pairs);
      r.PhysicalBlkNum = Fmd5RecordValue(rec, 2, g.swap_pairs);
      r.DataBlknum = Fmd5RecordValue(rec, 3, g.swap_pairs);
      r.RvdBlkStartAddr = Fmd5RecordValue(rec, 5, g.swap_pairs);
      r.RvdBlkStartLogAddr = Fmd5RecordValue(rec, 6, g.swap_pairs);
      r.mapping_table_size = Fmd5RecordValue(rec, 7, g.swap_pairs);
      r.map_blocks = options.map_area == Fmd5MapArea::kOneBlock || block_main == 0
                         ? 1
                         : static_cast<std::uint32_t>((std::uint64_t{r.mapping_table_size} + block_main - 1) / block_main);
      std::string fault = RegionCheck(g, r, end, options);
      if (!fault.empty()) return fault;
      std::vector<unsigned char> bytes(4ull * r.PhysicalBlkNum);
      if (!bytes.empty())
        read(block_bytes * r.first + kFmd5RecordBytes, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
             "FS region entry table");
      r.entries.resize(r.PhysicalBlkNum);
      for (std::uint32_t i = 0; i < r.PhysicalBlkNum; ++i) {
        const std::uint32_t e = Le32(&bytes[4ull * i], g.swap_pairs);
        r.entries[i] = e;
        if (Fmd5Region::EntryGroup(e) >= r.GroupNum)
          return Text("FS region %u at block %u: entry %u = 0x%X has group %u, not below GroupNum = %u", r.number,
                      r.first, i, e, Fmd5Region::EntryGroup(e), r.GroupNum);
        if (Fmd5Region::EntryBlock(e) >= dev_blocks)
          return Text("FS region %u at block %u: entry %u = 0x%X names block %u, not below the %u device blocks",
                      r.number, r.first, i, e, Fmd5Region::EntryBlock(e), dev_blocks);
      }
      idx += r.Blocks();
      regions.push_back(std::move(r));
    }
  }
  return {};
}

std::uint64_t Fmd5ImageOffset(const Fmd5Geometry& g, std::uint64_t d) {
  return g.main_bytes == 0 ? d : d + (d / g.main_bytes) * g.spare_bytes;
}

std::uint32_t GetBlkDataInFile(const Fmd5Geometry& g, std::uint32_t map_table_offset, std::uint32_t i,
                               const Fmd5ImageRead& read) {
  const std::uint64_t d = std::uint64_t{map_table_offset} + 4 + 4ull * i;
  unsigned char b[4];
  // The 4 bytes of an entry that crosses a page's main area continue in the next page's.
  const std::uint64_t in_page = g.main_bytes == 0 ? 4 : g.main_bytes - d % g.main_bytes;
  if (in_page >= 4) {
    read(Fmd5ImageOffset(g, d), b, 4, "FMD5 code table");
  } else {
    read(Fmd5ImageOffset(g, d), b, static_cast<std::uint32_t>(in_page), "FMD5 code table");
    read(Fmd5ImageOffset(g, d + in_page), b + in_page, static_cast<std::uint32_t>(4 - in_page), "FMD5 code table");
  }
  return Le32(b, g.swap_pairs);
}

std::uint32_t Fmd5CodeTableEntries(const Fmd5Geometry& g, std::uint32_t map_table_offset, std::uint64_t image_bytes,
                                   std::uint32_t limit) {
  // Entries in whole pages first, then the rest of the last page one by one.
  const std::uint64_t first = std::uint64_t{map_table_offset} + 4;
  std::uint64_t lo = 0;
  std::uint64_t hi = limit;
  auto fits = [&](std::uint64_t n) {
    return n == 0 || Fmd5ImageOffset(g, first + 4 * n - 1) < image_bytes;
  };
  while (lo < hi) {  // the largest n <= limit that fits
    const std::uint64_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  return static_cast<std::uint32_t>(lo);
}

Fmd5MapResult Fmd5DataBlocksMap(const Fmd5Region& r, const BadList& bad, Fmd5Pools& pools, std::uint32_t* map,
                                std::uint32_t map_entries, Fmd5RemapRecord* records, std::uint32_t max_records,
                                std::uint32_t& count) {
  for (std::uint32_t j = 0; j < r.DataBlknum; ++j) {
    const std::uint32_t e = r.entries[j];
    const std::uint32_t g = Fmd5Region::EntryGroup(e);
    std::uint32_t block = Fmd5Region::EntryBlock(e);
    while (bad.Has(block)) {
      std::uint32_t& p = pools.cursor[g < kFmd5MaxGroups ? g : 0];
      while (p < r.PhysicalBlkNum && Fmd5Region::EntryGroup(r.entries[p]) != g) ++p;
      if (p >= r.PhysicalBlkNum) return {Fmd5MapFault::kPoolExhausted, j, g};
      if (count >= max_records) return {Fmd5MapFault::kTooManyRecords, j, g};
      block = Fmd5Region::EntryBlock(r.entries[p]);
      const std::uint32_t q = r.GroupNum == 0 ? 0xFFFF : p / r.GroupNum;
      records[count++] = {static_cast<std::uint8_t>(r.number), static_cast<std::uint16_t>(j),
                          static_cast<std::uint8_t>(g), static_cast<std::uint16_t>(q + 1),
                          static_cast<std::uint16_t>(q)};
      ++p;
    }
    const std::uint32_t at = r.DataBlock(j);
    if (at < map_entries) map[at] = block;
  }
  return {};
}

long long Fmd5MappingEntry(const Fmd5Region& r, const BadList& bad, const Fmd5Pools& pools) {
  return Fmd5MappingEntry(r, bad, pools, r.PhysicalBlkNum);
}

long long Fmd5MappingEntry(const Fmd5Region& r, const BadList& bad, const Fmd5Pools& pools, std::uint32_t below) {
  const std::uint32_t top = below < r.PhysicalBlkNum ? below : r.PhysicalBlkNum;
  for (long long x = static_cast<long long>(top) - 1; x > static_cast<long long>(pools.cursor[0]); --x) {
    const std::uint32_t e = r.entries[static_cast<std::size_t>(x)];
    if (Fmd5Region::EntryGroup(e) == 0 && !bad.Has(Fmd5Region::EntryBlock(e))) return x;
  }
  return -1;
}

}  // namespace mtk
