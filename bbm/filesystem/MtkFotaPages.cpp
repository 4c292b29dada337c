// The MTK FOTA page builders.
#include "bbm/filesystem/MtkFotaPages.h"

#include <cstring>

namespace mtk {

namespace {

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t Get32(const unsigned char* at) {
  return at[0] | static_cast<std::uint32_t>(at[1]) << 8 | static_cast<std::uint32_t>(at[2]) << 16 |
         static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint32_t Limit(const PartitionView& v, int delta) {
  const long long l = static_cast<long long>(v.c) + delta;
  if (l < 0) return 0;
  return l > static_cast<long long>(kMaxPartitions) ? kMaxPartitions : static_cast<std::uint32_t>(l);
}

bool UInRange(const UAndB& ub) { return ub.u > 0 && static_cast<std::uint32_t>(ub.u) < ub.c_prime; }

}  // namespace

std::uint32_t PartitionView::P(std::uint64_t block) const {
  return values != nullptr && block < value_count ? values[block] : 0xFFFFFFFF;
}

const char* PartitionView::Tag(std::uint32_t k) const {
  const std::uint32_t f = flags[k];
  if (wct_flags) return (f & 1) ? "ENFB" : (f & 2) ? "RESB" : nullptr;
  return f == 1 ? "ENFB" : f == 2 ? "RESB" : nullptr;
}

void HeaderPageWrite(unsigned char* main) { std::memcpy(main, kSuperBlockHeader, std::strlen(kSuperBlockHeader)); }

void SpaceSlotWrite(unsigned char* slot, const PartitionView& v, std::uint32_t k, bool below_limit) {
  if (!below_limit || k >= kMaxPartitions) {
    std::memset(slot, 0, kSpaceSlotBytes);
    return;
  }
  const std::uint32_t first = v.P(v.start[k]);
  const std::uint32_t last = v.P(v.Last(k));
  const std::uint32_t max = v.max != nullptr ? v.max[k] : 0;
  Put32(slot, first);
  Put32(slot + 4, last);
  Put32(slot + 8, max != 0 ? first + max - 1 : last);
}

void SpacePageWrite(unsigned char* main, const PartitionView& v, const SpaceRow& row, const UAndB& ub) {
  const std::uint32_t limit = Limit(v, row.limit_delta);
  long long count = static_cast<long long>(limit) + row.count_delta;
  if (row.u_count && UInRange(ub)) --count;
  Put32(main + 4, static_cast<std::uint32_t>(count));
  for (std::uint32_t i = 0; i < 14; ++i) {
    unsigned char* slot = main + (i < 10 ? 8 + kSpaceSlotBytes * i : 144 + kSpaceSlotBytes * (i - 10));
    const std::uint32_t k = row.first + i;
    const bool zero_u = row.special == SpaceSpecial::kUAndB && UInRange(ub) && k == static_cast<std::uint32_t>(ub.u);
    SpaceSlotWrite(slot, v, k, k < limit && !zero_u);
  }
  unsigned char* special = main + 128;
  std::memset(special, 0xFF, 16);
  if (row.special == SpaceSpecial::kLastPartition && v.c > 0) {
    Put32(special, v.P(v.start[v.c - 1]));
    Put32(special + 4, v.P(v.Last(v.c - 1)));
  } else if (row.special == SpaceSpecial::kUAndB) {
    if (UInRange(ub)) {
      Put32(special, v.P(v.start[ub.u]));
      Put32(special + 4, v.P(v.Last(static_cast<std::uint32_t>(ub.u))));
    }
    if (ub.b >= 0 && ub.b < static_cast<int>(kMaxPartitions)) {
      Put32(special + 8, v.P(v.start[ub.b]));
      Put32(special + 12, v.P(v.Last(static_cast<std::uint32_t>(ub.b))));
    }
  }
  std::memset(main + 192, 0, 268 - 192);
  std::uint32_t sum = 0;
  for (std::uint32_t w = 0; w < 67; ++w) sum += Get32(main + 4 * w);
  Put32(main + 268, sum);
}

void ListPageWrite(unsigned char* main, const PartitionView& v, const ListRow& row, const UAndB& ub) {
  const std::uint32_t limit = Limit(v, row.limit_delta);
  long long count = static_cast<long long>(limit) + row.count_delta;
  const bool u_in = row.u_rules && UInRange(ub);
  if (u_in) --count;
  for (std::uint32_t e = 0; e < 10; ++e) {
    const std::uint32_t k = row.first + e;
    unsigned char* entry = main + 16 * e;
    if (u_in && k == static_cast<std::uint32_t>(ub.u)) continue;  // the image's 16 bytes
    const bool has_value = k < limit && !(row.entry0_zero && e == 0);
    const std::uint32_t value = has_value ? v.P(v.start[k]) : 0;
    Put32(entry + 8, value);
    if (k < kMaxPartitions) {
      if (const char* tag = v.Tag(k)) std::memcpy(entry + 12, tag, 4);
      if (row.bit3_rule && has_value && (v.flags[k] & 8) != 0) Put32(main + 8, value);
    }
  }
  Put32(main + 160, static_cast<std::uint32_t>(count));
}

int TablePartition(const PartitionView& v, const TableRow& row, std::uint32_t block) {
  for (std::uint32_t k = row.first_partition; k < v.c && k < kMaxPartitions; ++k) {
    if (v.start[k] != block || v.start[k] == 0xFFFFFFFF) continue;
    const bool carries = row.wct_bits ? (v.flags[k] & 1) != 0
                                      : v.flags[k] == 1 && (v.code_flag == nullptr || v.code_flag[k] == 1);
    if (carries) return static_cast<int>(k);
  }
  return -1;
}

bool TablePageWrite(unsigned char* main, const PartitionView& v, const TableRow& row, std::uint32_t k,
                    std::uint32_t page, std::uint32_t n) {
  std::uint32_t index = page;
  if (row.bit5_shift && (v.flags[k] & 0x20) != 0) {
    if (page == 0) return false;
    index = page - 1;
  }
  const std::uint64_t first = std::uint64_t{index} * n;
  if (first > v.size[k]) return false;
  const std::uint64_t entries = v.size[k] - first < n ? v.size[k] - first : n;
  for (std::uint64_t j = 0; j < entries; ++j) Put32(main + 4 * j, v.P(std::uint64_t{v.start[k]} + first + 1 + j));
  return true;
}

void BootPageWrite(unsigned char* main, std::uint32_t B, const std::uint32_t* phys, std::uint32_t phys_count,
                   std::uint64_t belongs_limit, const std::uint32_t* check_word) {
  for (std::uint32_t g = 0; g < 8; ++g) {
    unsigned char* group = main + 64 * g;
    if (check_word != nullptr) Put32(group + 24, Get32(group + 24) ^ *check_word);
    for (std::uint32_t j = 1; j <= 6; ++j) {
      const std::uint64_t logical = std::uint64_t{B} + j;
      const std::uint32_t v = j < belongs_limit ? (logical < phys_count ? phys[logical] : 0xFFFFFFFF) : 0;
      group[50 + 2 * (j - 1)] = static_cast<unsigned char>(v);
      group[51 + 2 * (j - 1)] = static_cast<unsigned char>(v >> 8);
    }
  }
}

void ExHeaderRecordBuild(const unsigned char* tmpl, const PartitionView& v, std::uint64_t f, std::uint64_t last1,
                         unsigned char* record) {
  std::memcpy(record, tmpl, kExHeaderBytes);
  for (std::uint32_t j = 0; j < 10; ++j)
    if (f + j <= last1) Put32(record + 32 + 8 * j, v.P(f + j));
  Put32(record + 108, v.P(last1));
}

std::uint32_t ExHeaderCheckWord(const unsigned char* record) {
  std::uint32_t x = 0;
  for (std::uint32_t w = 0; w < kExHeaderBytes / 4; ++w) x ^= Get32(record + 4 * w);
  return x;
}

bool ExHeaderPagePart(unsigned char* main, std::uint32_t page, std::uint64_t a, std::uint32_t m,
                      const unsigned char* record) {
  if (m == 0) return false;
  // Record byte i lies at main byte (a + i) mod m of page (a + i) / m.
  const std::uint64_t page_begin = std::uint64_t{page} * m;
  const std::uint64_t from = a > page_begin ? a : page_begin;
  const std::uint64_t to = a + kExHeaderBytes < page_begin + m ? a + kExHeaderBytes : page_begin + m;
  if (from >= to) return false;
  std::memcpy(main + (from - page_begin), record + (from - a), static_cast<std::size_t>(to - from));
  return true;
}

bool MappingTablePageWrite(unsigned char* main, std::uint32_t p, std::uint32_t m, std::uint32_t T,
                           const RemapRecord* records, std::uint32_t count) {
  const std::uint64_t page_begin = std::uint64_t{p} * m;
  if (page_begin >= T) return false;
  auto put16 = [&](std::uint64_t table_byte, std::uint32_t value) {
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t t = table_byte + i;
      if (t >= page_begin && t < page_begin + m && t < T) main[t - page_begin] = static_cast<unsigned char>(value >> (8 * i));
    }
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    put16(2ull * records[i].data_block, records[i].number);
    if (T >= 16) put16(std::uint64_t{T} - 16 + 2ull * records[i].group, records[i].number + 1);
  }
  return true;
}

}  // namespace mtk
