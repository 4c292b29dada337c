// The MTK FOTA page formats over explicit partition views: one case per row of the formats'
// tables, and the rules around them (sums, tags, the bit 3 rule, table pages, the ex-header
// record's placement, the mapping-table values).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/filesystem/MtkFotaPages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Le returns this for four 0xFF bytes; the space rows expect it in special words that no partition
// fills.
constexpr std::uint32_t FF = 0xFFFFFFFF;

// Reads four bytes as a little-endian word; `at + 3` must lie inside p, since nothing checks it.
// The top byte is cast before its shift because it would otherwise be a signed int, and a byte of
// 0x80 or more would reach the sign bit.
std::uint32_t Le(const Bytes& p, std::size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

// 16 partitions of 8 blocks each from block 0 (partition k at 8k), windows of 12 blocks;
// P(b) = 5000 + 3b, so that every value names its block.
struct Fixture {
  std::uint32_t start[16], size[16], max[16], flags[16], code[16];
  std::vector<std::uint32_t> values = std::vector<std::uint32_t>(1024);
  Fixture() {
    for (std::uint32_t k = 0; k < 16; ++k) {
      start[k] = 8 * k;
      size[k] = 8;
      max[k] = 12;
      flags[k] = 0;
      code[k] = 1;
    }
    // The step of 3 separates adding to a value from looking up a later block: P(16) + 11 is 5059,
    // while P(27) is 5081.
    for (std::uint32_t b = 0; b < values.size(); ++b) values[b] = 5000 + 3 * b;
  }
  // Passes pointers into this fixture, so the fixture must outlive the view. Resizing or replacing
  // `values` can move its storage, so do that before calling View, as the table tests do.
  mtk::PartitionView View(std::uint32_t c, bool wct) const {
    return {start, size, max, flags, code, c, values.data(), static_cast<std::uint32_t>(values.size()), wct};
  }
  std::uint32_t P(std::uint32_t b) const { return values[b]; }
};

// Since 13 is odd, the pattern runs through all 256 byte values before it repeats. Neighbouring
// bytes therefore differ, and a field wrongly left alone, cleared or shifted by a few bytes shows
// up.
Bytes Image(std::size_t n = 2048) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 7);
  return b;
}

// The expected slot of partition k (or zero).
void ExpectSlot(const Bytes& page, std::size_t at, const Fixture& f, int k) {
  // An empty slot must be actively zeroed: the image pattern has no run of 12 zero bytes, so a
  // skipped slot fails here.
  if (k < 0) {
    EXPECT_EQ(Bytes(page.begin() + at, page.begin() + at + 12), Bytes(12, 0)) << "slot at " << at;
    return;
  }
  EXPECT_EQ(Le(page, at), f.P(f.start[k])) << k;
  EXPECT_EQ(Le(page, at + 4), f.P(f.start[k] + f.size[k] - 1)) << k;
  // The window end is counted on the value of the first block, not looked up. Partition 2 (blocks
  // 16 to 23, window 12) gives 5048, 5069 and 5048 + 12 - 1 = 5059. A window of 0 repeats the
  // second word.
  EXPECT_EQ(Le(page, at + 8), f.max[k] ? f.P(f.start[k]) + f.max[k] - 1 : f.P(f.start[k] + f.size[k] - 1)) << k;
}

// Slots 0 to 9 fill bytes 8 to 127, the four special words take 128 to 143, and slots 10 to 13
// follow at 144 to 191. Slot 9 is thus at 116 and slot 10 at 144.
std::size_t SlotAt(int i) { return i < 10 ? 8 + 12 * i : 144 + 12 * (i - 10); }

TEST(MtkFota, SpacePageRows) {
  struct Case {
    const char* name;
    mtk::SpaceRow row;
    std::uint32_t c;
    mtk::UAndB ub;
    std::uint32_t count;
    std::vector<int> slots;    // partition of each slot 0..13, -1 zero
    std::vector<std::uint32_t> special;  // 4 words; FF for 0xFF bytes
  };
  Fixture f;
  f.max[3] = 0;  // a partition without a window: its third word is P(last)
  // Slot i holds partition first + i while that is below limit. The partition named by `zero`
  // loses its values but keeps its place: from(2, 7, 4) gives 2, 3, -1, 5, 6 and then -1 to the
  // end.
  auto from = [](int first, int limit, int zero = -1) {
    std::vector<int> s;
    for (int i = 0; i < 14; ++i) s.push_back(first + i < limit && first + i != zero ? first + i : -1);
    return s;
  };
  // The expected count treats a zeroed U slot differently per format. Format 2 with c = 7 expects
  // 5 for partitions 2 to 6, slot of 4 included; format 1 with c = 6 expects 2 for partitions 3 to
  // 5, without it. In the bit 4 row partition 6 leaves the slots for the first special pair. A U
  // index of 0 leaves that pair at 0xFF and zeroes no slot.
  const std::vector<Case> cases = {
      {"FDM 4.5", mtk::kSpaceFdm45, 6, {}, 4, from(2, 6), {FF, FF, FF, FF}},
      {"WCT format 2, c = 5", mtk::kSpaceWctFormat2, 5, {}, 3, from(2, 5), {FF, FF, FF, FF}},
      {"WCT format 1", mtk::kSpaceWctFormat1, 7, {}, 4, from(3, 7), {FF, FF, FF, FF}},
      {"WCT format 1, bit 4", mtk::kSpaceWctFormat1Bit4, 7, {}, 3, from(3, 6),
       {f.P(f.start[6]), f.P(f.start[6] + 7), FF, FF}},
      // c = 7, partition 6 the B-Image (c' = 6), partition 4 the U-Image: format 2 runs to c.
      {"V306 format 2, U and B", mtk::kSpaceV306Format2, 7, {4, 6, 6}, 5, from(2, 7, 4),
       {f.P(f.start[4]), f.P(f.start[4] + 7), f.P(f.start[6]), f.P(f.start[6] + 7)}},
      {"V306 format 1, U and B", mtk::kSpaceV306Format1, 6, {4, 6, 6}, 2, from(3, 6, 4),
       {f.P(f.start[4]), f.P(f.start[4] + 7), f.P(f.start[6]), f.P(f.start[6] + 7)}},
      {"V306 format 1, U", mtk::kSpaceV306Format1, 7, {4, -1, 7}, 3, from(3, 7, 4),
       {f.P(f.start[4]), f.P(f.start[4] + 7), FF, FF}},
      {"V306 format 1, U at 0 and B", mtk::kSpaceV306Format1, 6, {0, 6, 6}, 3, from(3, 6),
       {FF, FF, f.P(f.start[6]), f.P(f.start[6] + 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes image = Image();
    Bytes page = image;
    mtk::SpacePageWrite(page.data(), f.View(c.c, true), c.row, c.ub);
    EXPECT_EQ(Le(page, 4), c.count);
    for (int i = 0; i < 14; ++i) ExpectSlot(page, SlotAt(i), f, c.slots[i]);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(Le(page, 128 + 4 * w), c.special[w]) << w;
    // The gap between the last slot and the sum must be cleared too, not left with image bytes.
    EXPECT_EQ(Bytes(page.begin() + 192, page.begin() + 268), Bytes(76, 0));
    std::uint32_t sum = 0;
    // Adds words 0 to 66, bytes 0 to 267, which ends just before the sum's own word; unsigned
    // overflow wraps modulo 2^32.
    for (int w = 0; w < 67; ++w) sum += Le(page, 4 * w);
    EXPECT_EQ(Le(page, 268), sum);
    // The image outside the fields.
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 4), Bytes(image.begin(), image.begin() + 4));
    EXPECT_EQ(Bytes(page.begin() + 272, page.end()), Bytes(image.begin() + 272, image.end()));
  }
}

TEST(MtkFota, SpaceSumIncludesTheImageWord) {
  Fixture f;
  Bytes a = Image(), b = Image();
  // Byte 2 of the image is 2 * 13 + 7 = 0x21, so bit 6 is clear and the XOR adds 0x40. In the
  // little-endian word 0 that is 0x400000, the exact difference expected between the sums.
  b[2] ^= 0x40;
  mtk::SpacePageWrite(a.data(), f.View(5, true), mtk::kSpaceWctFormat2);
  mtk::SpacePageWrite(b.data(), f.View(5, true), mtk::kSpaceWctFormat2);
  EXPECT_EQ(Le(b, 268) - Le(a, 268), 0x400000u);
}

TEST(MtkFota, ListPageRows) {
  struct Case {
    const char* name;
    mtk::ListRow row;
    std::uint32_t c;
    mtk::UAndB ub;
    std::uint32_t count;
    std::vector<std::int64_t> values;  // entries 0..9: -1 the image's 16 bytes
  };
  Fixture f;
  // Tags: partition 3 ENFB, 4 RESB, 6 ENFB with bit 3, 8 bit 3 only, 9 ENFB (beyond c).
  f.flags[3] = 1;
  f.flags[4] = 2;
  // Bit 3 together with bit 0 gives 9, which separates the tag rules: a bit test finds ENFB, a
  // comparison with 1 does not.
  f.flags[6] = 1 | 8;
  f.flags[8] = 8;
  f.flags[9] = 1;
  // Widened to 64 bits so that -1 in a row cannot be confused with a 32-bit value.
  auto P = [&](int k) { return static_cast<std::int64_t>(f.P(f.start[k])); };
  // Partitions 6 and 8 both carry bit 3, so c decides which one reaches entry 0. With c = 10 it is
  // P(8) = 5192, with c = 8 only 6 is in range and it is P(6) = 5144. With c = 5 or 6 neither is,
  // and entry 0 keeps P(2) in format 2 but is zero in format 1.
  const std::vector<Case> cases = {
      {"FDM 4.5 alone", mtk::kListFdm45Alone, 6, {}, 5, {P(1), P(2), P(3), P(4), P(5), 0, 0, 0, 0, 0}},
      {"FDM 4.5 super", mtk::kListFdm45Super, 6, {}, 4, {P(2), P(3), P(4), P(5), 0, 0, 0, 0, 0, 0}},
      // Bit 3: partition 8 (the last with bit 3 and a value) writes entry 0.
      {"WCT format 3", mtk::kListWctFormat3, 10, {}, 9, {P(8), P(2), P(3), P(4), P(5), P(6), P(7), P(8), P(9), 0}},
      {"WCT format 2, c = 5", mtk::kListWctFormat2, 5, {}, 3, {P(2), P(3), P(4), 0, 0, 0, 0, 0, 0, 0}},
      {"WCT format 2, bit 3", mtk::kListWctFormat2, 8, {}, 6, {P(6), P(3), P(4), P(5), P(6), P(7), 0, 0, 0, 0}},
      {"WCT format 1", mtk::kListWctFormat1, 8, {}, 6, {P(6), P(3), P(4), P(5), P(6), P(7), 0, 0, 0, 0}},
      {"WCT format 1, no bit 3", mtk::kListWctFormat1, 6, {}, 4, {0, P(3), P(4), P(5), 0, 0, 0, 0, 0, 0}},
      {"WCT format 1, bit 4", mtk::kListWctFormat1Bit4, 8, {}, 5, {P(6), P(3), P(4), P(5), P(6), 0, 0, 0, 0, 0}},
      {"V306 format 1, U", mtk::kListV306Format1, 6, {4, -1, 6}, 3, {0, P(3), -1, P(5), 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes image = Image();
    Bytes page = image;
    // The name's prefix selects the view's last argument here and the tag rule below, so renaming
    // a row can change what it tests.
    mtk::ListPageWrite(page.data(), f.View(c.c, !std::string(c.name).starts_with("FDM")), c.row, c.ub);
    EXPECT_EQ(Le(page, 160), c.count);
    for (std::uint32_t e = 0; e < 10; ++e) {
      SCOPED_TRACE(e);
      const std::size_t at = 16 * e;
      // The first 8 bytes of an entry belong to the image, whatever the entry's value.
      EXPECT_EQ(Bytes(page.begin() + at, page.begin() + at + 8), Bytes(image.begin() + at, image.begin() + at + 8));
      if (c.values[e] < 0) {
        EXPECT_EQ(Bytes(page.begin() + at, page.begin() + at + 16), Bytes(image.begin() + at, image.begin() + at + 16));
        continue;
      }
      EXPECT_EQ(Le(page, at + 8), static_cast<std::uint32_t>(c.values[e]));
      // Tags follow the partition's flags even where the value is zero. Partition 9 lies beyond c
      // in several rows, yet its entry must still say ENFB.
      const std::uint32_t k = c.row.first + e;
      const std::string tag(page.begin() + at + 12, page.begin() + at + 16);
      const std::uint32_t fl = f.flags[k];
      const bool fdm = std::string(c.name).starts_with("FDM");
      // FDM compares the whole flag word, while WCT tests single bits with bit 0 before bit 1.
      // Partition 6 with flags 9 is therefore ENFB for WCT and keeps the image's tag bytes for
      // FDM.
      const char* want = fdm ? (fl == 1 ? "ENFB" : fl == 2 ? "RESB" : nullptr)
                             : ((fl & 1) ? "ENFB" : (fl & 2) ? "RESB" : nullptr);
      if (want != nullptr)
        EXPECT_EQ(tag, want);
      else
        EXPECT_EQ(tag, std::string(image.begin() + at + 12, image.begin() + at + 16));
    }
    EXPECT_EQ(Bytes(page.begin() + 164, page.end()), Bytes(image.begin() + 164, image.end()));
  }
}

TEST(MtkFota, TablePages) {
  // A table partition of size 2n: pages 0 and 1 full, page 2 built without values, page 3 not.
  Fixture f;
  // Entries per page: 512 words of 4 bytes fill the 2,048-byte page.
  constexpr std::uint32_t n = 512;
  f.start[4] = 100;
  f.size[4] = 2 * n;
  // Partition 4 now covers blocks 100 to 1123, beyond the fixture's 1,024 values. The resize must
  // come before View takes the pointer.
  f.values.resize(2000);
  for (std::uint32_t b = 0; b < f.values.size(); ++b) f.values[b] = 7 * b + 1;
  f.flags[4] = 1;
  const mtk::PartitionView v = f.View(6, true);
  EXPECT_EQ(mtk::TablePartition(v, mtk::kTableWctFormat3, 100), 4);
  // Block 101 lies inside partition 4 but is not its first block, and only the first block
  // identifies a table partition.
  EXPECT_EQ(mtk::TablePartition(v, mtk::kTableWctFormat3, 101), -1);
  for (std::uint32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const Bytes image = Image();
    Bytes page = image;
    const bool built = mtk::TablePageWrite(page.data(), v, mtk::kTableWctFormat3, 4, p, n);
    // The result does not mean that bytes changed: page 2 returns true and still equals the image.
    EXPECT_EQ(built, p <= 2);
    if (p < 2) {
      // Entries start at the block after the partition's first. Page 0 lists blocks 101 to 612 and
      // page 1 lists 613 to 1124, the last being one block past the partition.
      for (std::uint32_t j = 0; j < n; ++j) ASSERT_EQ(Le(page, 4 * j), f.values[100 + p * n + 1 + j]) << j;
    } else {
      EXPECT_EQ(page, image);
    }
  }
  // Which partitions carry tables, per row.
  struct Case {
    const char* name;
    mtk::TableRow row;
    std::uint32_t k;
    bool carries;
  };
  // A fresh fixture, because f's partition 4 and values were replaced above. Partitions 2 to 5 get
  // the same flag, so the outcomes differ only through the row and the code flag of partition 5.
  Fixture g;
  g.flags[2] = 1;
  g.flags[3] = 1;
  g.flags[4] = 1;
  g.flags[5] = 1;
  g.code[5] = 0;
  for (const Case& c : std::vector<Case>{{"FDM 4.5", mtk::kTableFdm45, 2, true},
                                         {"FDM 4.5, not a code partition", mtk::kTableFdm45, 5, false},
                                         {"WCT format 3", mtk::kTableWctFormat3, 2, true},
                                         {"WCT format 2", mtk::kTableWctFormat2, 2, false},
                                         {"WCT format 2", mtk::kTableWctFormat2, 3, true},
                                         {"WCT format 1", mtk::kTableWctFormat1, 3, false},
                                         {"WCT format 1", mtk::kTableWctFormat1, 4, true}}) {
    SCOPED_TRACE(c.name);
    const bool fdm = std::string(c.name).starts_with("FDM");
    // A false here covers both -1 and some other partition.
    EXPECT_EQ(mtk::TablePartition(g.View(7, !fdm), c.row, g.start[c.k]) == static_cast<int>(c.k), c.carries);
  }
  // WCT format 1 with attribute bit 5: page 0 to the image, page 1 from entry 0.
  g.flags[4] = 1 | 0x20;
  Bytes page = Image();
  EXPECT_FALSE(mtk::TablePageWrite(page.data(), g.View(7, true), mtk::kTableWctFormat1, 4, 0, 8));
  // Bit 5 moves the table one page on without skipping values: page 1 begins with block 33, the
  // entry page 0 would otherwise begin with.
  EXPECT_TRUE(mtk::TablePageWrite(page.data(), g.View(7, true), mtk::kTableWctFormat1, 4, 1, 8));
  for (std::uint32_t j = 0; j < 8; ++j) EXPECT_EQ(Le(page, 4 * j), g.P(g.start[4] + 1 + j));
}

TEST(MtkFota, BootPage) {
  // Physical blocks, not the view's values (with FMD 0x500 the two differ).
  std::vector<std::uint32_t> phys(64);
  // Values above 0xFF make the high byte of the 16-bit entries count as well.
  for (std::uint32_t b = 0; b < phys.size(); ++b) phys[b] = 0x100 + b;
  for (bool check : {false, true}) {
    SCOPED_TRACE(check);
    const Bytes image = Image();
    Bytes page = image;
    const std::uint32_t word = 0xA5A55A5A;
    mtk::BootPageWrite(page.data(), 8, phys.data(), 64, 4, check ? &word : nullptr);
    Bytes want = image;
    // Eight copies, 64 bytes apart, cover the first 512 bytes; the rest of the page must stay as
    // the image.
    for (int g = 0; g < 8; ++g) {
      // The check word is XORed into the image's bytes 24 to 27 of a copy, low byte first, rather
      // than stored over them. A null pointer leaves them alone.
      if (check)
        for (int i = 0; i < 4; ++i) want[64 * g + 24 + i] ^= static_cast<std::uint8_t>(word >> (8 * i));
      for (std::uint32_t j = 1; j <= 6; ++j) {
        // With first block 8 and size 4, entries 1 to 3 are 0x109, 0x10A and 0x10B. Entries 4 to 6
        // lie past the partition and must be written as zero.
        const std::uint32_t v = j < 4 ? phys[8 + j] : 0;
        want[64 * g + 50 + 2 * (j - 1)] = static_cast<std::uint8_t>(v);
        want[64 * g + 51 + 2 * (j - 1)] = static_cast<std::uint8_t>(v >> 8);
      }
    }
    EXPECT_EQ(page, want);
  }
}

TEST(MtkFota, HeaderPage) {
  const Bytes image = Image();
  Bytes page = image;
  mtk::HeaderPageWrite(page.data());
  EXPECT_EQ(std::string(page.begin(), page.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
  // The text has no terminator: byte 31 of the image is 154, so a written zero would be caught.
  EXPECT_EQ(Bytes(page.begin() + 31, page.end()), Bytes(image.begin() + 31, image.end()));
}

TEST(MtkFota, ExHeaderRecord) {
  Fixture f;
  f.start[1] = 10;
  f.size[1] = 6;  // last 15: f + j <= 15 for j = 0..5
  Bytes tmpl = Image(128);
  Bytes rec(128);
  mtk::ExHeaderRecordBuild(tmpl.data(), f.View(5, true), 10, 15, rec.data());
  Bytes want = tmpl;
  // Six entries of 8 bytes start at byte 32, and only the first word of each is replaced; the
  // other four bytes stay from the template.
  for (std::uint32_t j = 0; j < 6; ++j)
    for (int i = 0; i < 4; ++i) want[32 + 8 * j + i] = static_cast<std::uint8_t>(f.P(10 + j) >> (8 * i));
  for (int i = 0; i < 4; ++i) want[108 + i] = static_cast<std::uint8_t>(f.P(15) >> (8 * i));
  EXPECT_EQ(rec, want);
  std::uint32_t x = 0;
  for (int w = 0; w < 32; ++w) x ^= Le(rec, 4 * w);
  // The check word is the XOR of all 32 words of the finished record, so it must be computed after
  // the block values are in place.
  EXPECT_EQ(mtk::ExHeaderCheckWord(rec.data()), x);

  // 100 bytes before a page end: 100 bytes to that page, 28 to the next page's start.
  const std::uint32_t m = 2048;
  // The record starts at byte 6044 and ends at 6171, while page 2 covers 4096 to 6143. Pages 1 and
  // 4 do not touch it and must return false, unchanged.
  const std::uint64_t a = 3 * m - 100;
  for (std::uint32_t p : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(p);
    const Bytes image = Image();
    Bytes page = image;
    const bool changed = mtk::ExHeaderPagePart(page.data(), p, a, m, rec.data());
    EXPECT_EQ(changed, p == 2 || p == 3);
    Bytes expect = image;
    if (p == 2) std::copy(rec.begin(), rec.begin() + 100, expect.begin() + (m - 100));
    if (p == 3) std::copy(rec.begin() + 100, rec.end(), expect.begin());
    EXPECT_EQ(page, expect);
  }
  // A record inside one page.
  Bytes page = Image();
  EXPECT_TRUE(mtk::ExHeaderPagePart(page.data(), 0, 64, m, rec.data()));
  EXPECT_EQ(Bytes(page.begin() + 64, page.begin() + 192), rec);
}

TEST(MtkFota, TableIndexesInsteadOfBlocks) {
  // FMD 0x500: the view's values are table indexes; list, space and table pages and the record
  // carry them, the boot page physical blocks.
  Fixture f;
  std::vector<std::uint32_t> index(1024), phys(1024);
  for (std::uint32_t b = 0; b < 1024; ++b) {
    index[b] = b / 2;
    // Falling physical numbers against rising indexes keep the two apart where they are checked:
    // block 16 is index 8 but physical 884.
    phys[b] = 900 - b;
  }
  f.values = index;
  f.flags[2] = 1;
  Bytes list = Image(), space = Image(), table = Image(), boot = Image(), rec(128);
  mtk::ListPageWrite(list.data(), f.View(5, true), mtk::kListWctFormat2);
  mtk::SpacePageWrite(space.data(), f.View(5, true), mtk::kSpaceWctFormat2);
  ASSERT_TRUE(mtk::TablePageWrite(table.data(), f.View(5, true), mtk::kTableWctFormat3, 2, 0, 512));
  // The temporary template lives until the end of this statement, long enough for the call.
  mtk::ExHeaderRecordBuild(Image(128).data(), f.View(5, true), 8, 15, rec.data());
  mtk::BootPageWrite(boot.data(), 0, phys.data(), 1024, 8, nullptr);
  EXPECT_EQ(Le(list, 8), index[16]);
  EXPECT_EQ(Le(space, 8), index[16]);
  EXPECT_EQ(Le(table, 0), index[17]);
  EXPECT_EQ(Le(rec, 32), index[8]);
  // Entry 1 of the first copy is physical block 1, so 899; the index would be 0.
  EXPECT_EQ(boot[50] | boot[51] << 8, static_cast<int>(phys[1]));
}

TEST(MtkFota, MappingTablePages) {
  // T = 2,060 bytes over pages of 2,048: the data values in page 0, the group values at
  // T - 16 + 2g, which straddles the page boundary for group 0.
  const std::uint32_t m = 2048, T = 2060;
  // A record {i, g, v} puts v at byte 2i and v + 1 at T - 16 + 2g. {3, 2, 7} gives 7 at byte 6 and
  // 8 at 2048, the first bytes of page 1.
  const mtk::RemapRecord records[] = {{1, 0, 5}, {3, 2, 7}, {1020, 5, 9}};
  std::vector<Bytes> pages;
  for (std::uint32_t p = 0; p < 3; ++p) {
    Bytes page(m, 0xEE);
    const bool built = mtk::MappingTablePageWrite(page.data(), p, m, T, records, 3);
    // Page 1 starts at 2048, still below T, while page 2 starts at 4096 and has nothing to hold.
    EXPECT_EQ(built, p < 2) << p;
    pages.push_back(page);
  }
  // The table as one run of bytes.
  Bytes table(pages[0]);
  table.insert(table.end(), pages[1].begin(), pages[1].end());
  // Offsets count from the start of the table, so the two pages are joined before reading.
  auto at16 = [&](std::uint32_t t) { return table[t] | table[t + 1] << 8; };
  EXPECT_EQ(at16(2), 5);
  EXPECT_EQ(at16(6), 7);
  EXPECT_EQ(at16(2040), 9);
  EXPECT_EQ(at16(T - 16 + 0), 6);
  EXPECT_EQ(at16(T - 16 + 4), 8);
  EXPECT_EQ(at16(T - 16 + 10), 10);
  // No record names index 0, so its bytes keep the fill: the writer does not clear unused entries.
  EXPECT_EQ(table[0], 0xEE);
  EXPECT_EQ(table[T], 0xEE);  // past the table
  EXPECT_EQ(Bytes(pages[2]), Bytes(m, 0xEE));
}

}  // namespace
