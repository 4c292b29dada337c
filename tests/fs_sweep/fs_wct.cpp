// The MTK WCT/SE2/CS5 rows: 178 with an FMD4 file-system area (formats 3 and 2, and format 1
// without one), 178 and its V306 variant 185 with FMD5 regions, and 232 from an IM file. Bad
// blocks on four sockets in the code area, the windows, the FS regions, pools and mapping
// blocks; the device files then hold each socket's layout, checked page by page against a
// model of the layout's rules.
#include <algorithm>
#include <set>

#include "filesystem_mtk/mtk_ref.h"
#include "filesystem_mtk/v310_check.h"
#include "filesystem_mtk/v310_image.h"
#include "filesystem_mtk/wct_keys.h"
#include "fs_sweep/fs_check.h"
#include "fs_sweep/fs_mtk_regions.h"
#include "support/device_files.h"

namespace fssweep {
namespace {

using devfiles::MappedFile;
using devfiles::SameBytes;
using nandjob::e2e::LinesWith;
constexpr std::uint32_t FF = 0xFFFFFFFF;

std::uint32_t U32(const Bytes& p, std::size_t at) { return Le(p, at, 4); }
void Put32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A device page as bytes (erased-page sized zeros when the file is short, with a failure).
Bytes PageOf(const MappedFile& dev, std::uint32_t block, std::uint32_t page) {
  const std::uint8_t* p = dev.Page(block, page);
  EXPECT_NE(p, nullptr) << dev.name() << " block " << block << " page " << page;
  return p == nullptr ? Bytes(kImagePageBytes, 0) : Bytes(p, p + kImagePageBytes);
}

// Every page of logical block `l` but `except` holds the image's, on physical block `phys`.
void ExpectImageBlock(const JobRun& r, const MappedFile& dev, std::uint32_t l, std::uint32_t phys,
                      const std::set<std::uint32_t>& except = {}) {
  ASSERT_NE(phys, FF) << "logical " << l;
  for (std::uint32_t pg : {0u, 1u, 2u, 3u, 63u}) {
    if (except.count(pg)) continue;
    ASSERT_TRUE(SameBytes(dev.Page(phys, pg), devfiles::ImagePageAt(r.img, l, pg)))
        << "logical " << l << " page " << pg;
  }
}

// Every sector code of a built normal page passes the decoder; the word sum is right.
void ExpectNormalSpare(const Bytes& page) {
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(page.begin() + 512 * i, page.begin() + 512 * (i + 1)),
                                           &page[2048 + 44 + 4 * i]));
  EXPECT_EQ(Le(page, 2048 + 62, 2), mtkref::WordSum(&page[2048], 31));
}

// The ex-header record's template in logical block `l`: page 0 from byte 2,000 on, then the
// first 80 bytes of page 1.
Bytes ExHeaderTemplate(const JobRun& r, std::uint32_t l) {
  Bytes rec;
  const Bytes t0 = ImagePage(r.img, l, 0), t1 = ImagePage(r.img, l, 1);
  rec.insert(rec.end(), t0.begin() + 2000, t0.begin() + 2048);
  rec.insert(rec.end(), t1.begin(), t1.begin() + 80);
  return rec;
}

// Logical block `l`, on physical block `phys`, holds the ex-header record `rec` the way its
// template lay, both pages with their normal spare.
void ExpectExHeaderPages(const MappedFile& dev, std::uint32_t l, std::uint32_t phys, const Bytes& rec) {
  const Bytes p0 = PageOf(dev, phys, 0), p1 = PageOf(dev, phys, 1);
  EXPECT_TRUE(SameBytes(p0.data() + 2000, rec.data(), 48)) << l;
  EXPECT_TRUE(SameBytes(p1.data(), rec.data() + 48, 80)) << l;
  ExpectNormalSpare(p0);
  ExpectNormalSpare(p1);
}

// The boot page of logical block `l` on physical block `phys`: in each of its 8 groups the
// image's word 24 xor-ed with the record's check word, and `next` at byte 50.
void ExpectBootCheck(const JobRun& r, const MappedFile& dev, std::uint32_t l, std::uint32_t phys, const Bytes& rec,
                     std::uint32_t next) {
  std::uint32_t check = 0;
  for (std::size_t w = 0; w < 32; ++w) check ^= U32(rec, 4 * w);
  const Bytes boot = PageOf(dev, phys, 0);
  const Bytes image = ImagePage(r.img, l, 0);
  for (std::size_t g = 0; g < 8; ++g) {
    EXPECT_EQ(U32(boot, 64 * g + 24), U32(image, 64 * g + 24) ^ check) << g;
    EXPECT_EQ(Le(boot, 64 * g + 50, 2), next) << g;
  }
  ExpectNormalSpare(boot);
}

const std::set<std::uint32_t> kPage0 = {0}, kPage63 = {63}, kPages01 = {0, 1}, kPages012 = {0, 1, 2}, kPage1 = {1},
                               kNone = {};

// ---- FMD4 ----

struct Part {
  std::uint32_t start, size, attr = 0, max = 0;
};

using mtkfs::kLogical;
using mtkfs::kRegions;
using mtkfs::Values;

// The FS area of formats 2 and 3: logical blocks from 24, 30 of them (15 in each of two regions
// from physical 40), the pattern blocks 54 and 55, the FS block table at block 56.
constexpr std::uint32_t kFsL = 24, kFsP = 40, kTable = kFsL + kLogical + kRegions;

// The keys of every WCT job: feature set, ECC version 1, FMD version and the partitions.
Features WctKeys(std::uint32_t feature, std::uint32_t fmd_version, const std::vector<Part>& parts) {
  Features f = {{"Feature set", feature}, {"ECC Version", 1}, {"FMD Version", fmd_version}};
  for (const auto& [key, value] : mtkkeys::WctPartitionKeys(parts)) f.push_back({key, value});
  return f;
}

Features Fmd4Keys(std::uint32_t feature, const std::vector<Part>& parts, bool fs) {
  Features f = WctKeys(feature, 1024, parts);
  if (fs) {
    f.push_back({"FielSystem Start Block", kFsL});
    f.push_back({"FielSystem Start Physical Block", kFsP});
    f.push_back({"FileSystem Physical number of Blocks", 256 * kRegions});
    f.push_back({"Map Table Offset", kTable * static_cast<std::uint32_t>(kImageBlockBytes)});
  } else if (feature != 1) {
    f.push_back({"FielSystem Start Block", FF});
  }
  return f;
}

Bytes PlainImage(std::uint32_t id) { return GenerateImage((kTable + 1) * kImagePagesPerBlock, id); }

// With the FS block table (the logical block count, then each block's value) in block 56.
Bytes Fmd4Image(std::uint32_t id) {
  Bytes img = PlainImage(id);
  // The pattern pages take the page before the table, spare included: no bad-block mark.
  img[(std::size_t{kTable} * kImagePagesPerBlock - 1) * kImagePageBytes + kImageMainBytes] = 0xFF;
  std::vector<std::uint32_t> words = {kLogical};
  for (std::uint32_t v : Values()) words.push_back(v);
  for (std::size_t w = 0; w < words.size(); ++w) Put32(img, std::size_t{kTable} * kImageBlockBytes + 4 * w, words[w]);
  return img;
}

// One socket's layout: the n-th good block and the first good ones from a base.
struct Socket {
  std::set<std::uint32_t> bad;
  std::vector<std::uint32_t> map = std::vector<std::uint32_t>(1024, FF);
  std::uint32_t bad_in_region[kRegions] = {};
  std::uint32_t Good(std::uint32_t n) const {
    for (std::uint32_t b = 0;; ++b)
      if (!bad.count(b) && n-- == 0) return b;
  }
  void Linear(std::uint32_t from, std::uint32_t to, std::uint32_t base, std::uint32_t shift) {
    for (std::uint32_t l = from; l < to; ++l) map[l] = Good(l - base + shift);
  }
  void Window(const Part& p, std::uint32_t base) {
    for (std::uint32_t i = 0; i < p.size; ++i, ++base) {
      while (bad.count(base)) ++base;
      map[p.start + i] = base;
    }
  }
  // The FMD4 regions: pattern blocks the first good block of a region, data blocks the next
  // good blocks of the region their value picks.
  void Regions() { mtkfs::PlaceRegions(bad, kFsL, kFsP, map, bad_in_region); }
};

Socket SocketOf(const JobRun& r, int dut) {
  const auto& bad = r.c.bad[static_cast<std::size_t>(dut - 1)];
  return Socket{std::set<std::uint32_t>(bad.begin(), bad.end())};
}

// The FMD4 FS area: data blocks, pattern pages from the image page before the FS block table.
void ExpectFsArea(const JobRun& r, const MappedFile& dev, const Socket& s) {
  for (std::uint32_t l = kFsL; l < kFsL + kLogical; ++l) ExpectImageBlock(r, dev, l, s.map[l]);
  for (std::uint32_t rg = 0; rg < kRegions; ++rg) {
    const Bytes pat = PageOf(dev, s.map[kFsL + kLogical + rg], 0);
    Bytes want = ImagePage(r.img, kTable - 1, 63);
    for (std::size_t at : {std::size_t{64}, std::size_t{320}}) Put32(want, at, s.bad_in_region[rg] + 12);
    EXPECT_TRUE(SameBytes(pat.data(), want.data(), 2048)) << "pattern page of region " << rg;
    EXPECT_EQ(U32(pat, 2048 + 4), s.bad_in_region[rg] + 12) << rg;
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(pat.begin() + 512 * i, pat.begin() + 512 * (i + 1)),
                                             &pat[2048 + 8 + 16 * i]));
  }
}

// Format 3: partition 0 blocks 0-1, 1 blocks 2-7, 2 blocks 8-11 (table pages), 3 blocks 14-17.
const std::vector<Part> kFormat3 = {{0, 2}, {2, 6}, {8, 4, 1}, {14, 4, 2}};

void CheckFormat3(const JobRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    Socket s = SocketOf(r, dut);
    s.Linear(0, kFsL, 0, 0);
    s.Regions();
    const MappedFile dev(r.Device(dut));
    for (const Part& p : kFormat3)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(r, dev, l, s.map[l], l == 0 ? kPage0 : l == 2 ? kPage63 : l == 8 ? kPage0 : kNone);
    const Bytes list = PageOf(dev, s.map[2], 63);
    EXPECT_EQ(U32(list, 8), s.map[2]);
    EXPECT_EQ(U32(list, 24), s.map[8]);
    EXPECT_EQ(std::string(list.begin() + 28, list.begin() + 32), "ENFB");
    EXPECT_EQ(U32(list, 40), s.map[14]);
    EXPECT_EQ(std::string(list.begin() + 44, list.begin() + 48), "RESB");
    EXPECT_EQ(U32(list, 160), 3u);
    ExpectNormalSpare(list);
    const Bytes table = PageOf(dev, s.map[8], 0);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(U32(table, 4 * j), s.map[9 + j]) << j;
    ExpectNormalSpare(table);
    const Bytes boot = PageOf(dev, 0, 0);
    for (std::size_t g = 0; g < 8; ++g) EXPECT_EQ(Le(boot, 64 * g + 50, 2), s.map[1]) << g;
    ExpectNormalSpare(boot);
    ExpectFsArea(r, dev, s);
  }
  // The read step gives the image back (from DUT 1); not blocks 0 and 2: built pages.
  for (std::uint32_t l = 3; l < 8; ++l) ExpectReadBlock(r, l);
  for (std::uint32_t l = kFsL; l < kFsL + kLogical; ++l) ExpectReadBlock(r, l);
}

// Format 2: partition 1 (blocks 2-7) holds the super block; partition 2 (8-11) a window of 8
// blocks; partition 3 (12-15) right after it, with table pages.
const std::vector<Part> kFormat2 = {{0, 2}, {2, 6}, {8, 4, 1, 8}, {12, 4, 1}};

void CheckFormat2(const JobRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    Socket s = SocketOf(r, dut);
    s.Linear(0, 8, 0, 0);
    s.Window(kFormat2[2], s.map[7] + 1);
    s.Window(kFormat2[3], s.map[8] + 8);
    s.Regions();
    const MappedFile dev(r.Device(dut));
    for (const Part& p : kFormat2)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(r, dev, l, s.map[l], l == 0 ? kPage0 : l == 2 ? kPages012 : l == 12 ? kPage0 : kNone);
    Bytes header = ImagePage(r.img, 2, 0);
    std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, header.begin());
    EXPECT_TRUE(SameBytes(dev.Page(s.map[2], 0), header)) << "super block header";
    const Bytes space = PageOf(dev, s.map[2], 1);
    EXPECT_EQ(U32(space, 4), 2u);
    EXPECT_EQ(U32(space, 8), s.map[8]);
    EXPECT_EQ(U32(space, 12), s.map[11]);
    EXPECT_EQ(U32(space, 16), s.map[8] + 7);
    EXPECT_EQ(U32(space, 20), s.map[12]);
    EXPECT_EQ(U32(space, 24), s.map[15]);
    ExpectNormalSpare(space);
    const Bytes list = PageOf(dev, s.map[2], 2);
    EXPECT_EQ(U32(list, 8), s.map[8]);
    EXPECT_EQ(U32(list, 24), s.map[12]);
    EXPECT_EQ(U32(list, 160), 2u);
    ExpectNormalSpare(list);
    const Bytes table = PageOf(dev, s.map[12], 0);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(U32(table, 4 * j), s.map[13 + j]) << j;
    ExpectNormalSpare(table);
    ExpectFsArea(r, dev, s);
  }
  for (std::uint32_t l : {1u, 3u, 8u, 9u, 13u, kFsL, kFsL + 20}) ExpectReadBlock(r, l);
}

// Format 1 without an FS area: partition 0 blocks 1-2, 1 blocks 3-6, 2 blocks 7-9 (the super
// block), 3 blocks 10-13 five good blocks further, 4 blocks 14-17 in a window of 6 with table
// pages from page 1, 5 blocks 20-21 the U-Image; the ex-header record at main byte 2,000 of
// blocks 4 and 5.
const std::vector<Part> kFormat1 = {{1, 2}, {3, 4}, {7, 3}, {10, 4}, {14, 4, 1 | 0x20, 6}, {20, 2, 0x10}};

Features Format1Keys() {
  Features f = Fmd4Keys(1, kFormat1, false);
  f.push_back({"Ex-Header Block", 4 | 5 << 16});
  f.push_back({"Ex-Header Addr", 2000});
  return f;
}

void CheckFormat1(const JobRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    Socket s = SocketOf(r, dut);
    s.Linear(1, 10, 1, 0);
    s.Linear(10, 14, 1, 5);
    s.Window(kFormat1[4], s.map[13] + 1);
    s.Window(kFormat1[5], s.map[14] + 6);
    const MappedFile dev(r.Device(dut));
    for (const Part& p : kFormat1)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(r, dev, l, s.map[l],
                         l == 1 ? kPage0 : (l == 4 || l == 5) ? kPages01 : l == 7 ? kPages012 : l == 14 ? kPage1 : kNone);
    // The record in both ex-header blocks; its check word in the boot page.
    Bytes rec = ExHeaderTemplate(r, 4);
    for (std::uint32_t j = 0; j < 4; ++j) Put32(rec, 32 + 8 * j, s.map[3 + j]);
    Put32(rec, 108, s.map[6]);
    for (std::uint32_t l : {4u, 5u}) ExpectExHeaderPages(dev, l, s.map[l], rec);
    ExpectBootCheck(r, dev, 1, s.map[1], rec, s.map[2]);
    const Bytes list = PageOf(dev, s.map[7], 2);
    EXPECT_EQ(U32(list, 24), s.map[10]);
    EXPECT_EQ(U32(list, 40), s.map[14]);
    EXPECT_EQ(U32(list, 160), 3u);
    const Bytes space = PageOf(dev, s.map[7], 1);
    EXPECT_EQ(U32(space, 128), s.map[20]);
    EXPECT_EQ(U32(space, 132), s.map[21]);
    const Bytes table = PageOf(dev, s.map[14], 1);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(U32(table, 4 * j), s.map[15 + j]) << j;
    ExpectNormalSpare(table);
  }
  for (std::uint32_t l : {2u, 3u, 6u, 10u, 13u, 15u, 20u, 21u}) ExpectReadBlock(r, l);
}

// ---- FMD5 ("FMD Version" 0x500), 178 and its V306 variant 185 ----

constexpr std::uint32_t kCodeTableBlock = 60;  // the code table at the start of image block 60

struct Fmd5Region {
  std::uint32_t block, lead, groups, count, data, pool, table, base;
  std::uint32_t Entry(std::uint32_t i) const { return (base + i) << 8 | (i % groups); }
};

// FS partitions: blocks 16-39 (regions at 16 and 28) and 40-51 (one region).
const std::vector<Fmd5Region> kFmd5Regions = {{16, 1, 4, 48, 10, 12, 3000, 100},
                                              {28, 0, 2, 24, 11, 11, 64, 200},
                                              {40, 0, 1, 16, 11, 11, 64, 300}};

std::vector<std::uint32_t> CodeTable() {
  std::vector<std::uint32_t> t = {5, 0, 1, 2, 3};
  for (std::uint32_t i = 5; i < 30; ++i) t.push_back(25 + i);
  t.push_back(FF);
  return t;
}

// 178: code partitions 0-4 (4 with table pages), FS partitions 5 and 6. 185: partition 4 the
// U-Image, 5 the B-Image, FS partitions 6 and 7.
const std::vector<Part> kFmd5Parts = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 4, 1}, {16, 24, 4}, {40, 12}};
const std::vector<Part> kV306Parts = {{0, 2},        {2, 2},         {4, 2},      {6, 2},
                                      {8, 2, 0x10}, {10, 2, 0x80}, {16, 24, 4}, {40, 12}};

// The FMD5 partitions carry no block limit ("Max Blks" 0).
Features Fmd5Keys(const std::vector<Part>& parts) {
  Features f = WctKeys(1, 1280, parts);
  f.push_back({"Map Table Offset", kCodeTableBlock * 64 * 2048});
  f.push_back({"Ex-Header Block", 1 | 3 << 16});
  f.push_back({"Ex-Header Addr", 2000});
  return f;
}

// The code table (a zero word, then the table) in block 60 and each region's header and
// entries at its first block.
Bytes Fmd5Image(std::uint32_t id) {
  Bytes img = GenerateImage((kCodeTableBlock + 1) * kImagePagesPerBlock, 500 + id);
  const std::size_t at = std::size_t{kCodeTableBlock} * kImageBlockBytes;
  const std::vector<std::uint32_t> table = CodeTable();
  Put32(img, at, 0);
  for (std::size_t i = 0; i < table.size(); ++i) Put32(img, at + 4 + 4 * i, table[i]);
  for (const Fmd5Region& r : kFmd5Regions) {
    const std::size_t h = std::size_t{r.block} * kImageBlockBytes;
    const std::uint32_t head[8] = {r.lead, r.groups, r.count, r.data, 0, r.pool, 0, r.table};
    for (std::size_t i = 0; i < 8; ++i) Put32(img, h + 4 * i, head[i]);
    for (std::uint32_t i = 0; i < r.count; ++i) Put32(img, h + 48 + 4 * i, r.Entry(i));
  }
  return img;
}

struct Record {
  std::uint32_t region, j, g, q;
};

// One socket's layout by the rules: partition 0 on the good blocks from 0, the later code
// partitions on the code table's entries after partition 0's last block (five left out when
// partition 3 follows its predecessor directly), data blocks on their entries or their group's
// pool, mapping blocks on the highest good group-0 entry above group 0's pool.
struct Fmd5Socket {
  std::set<std::uint32_t> bad;
  std::vector<std::uint32_t> map = std::vector<std::uint32_t>(1024, FF);
  std::vector<std::uint32_t> index = std::vector<std::uint32_t>(1024, FF);
  std::vector<Record> records = {};

  void Layout(const std::vector<Part>& code) {
    const std::vector<std::uint32_t> table = CodeTable();
    std::uint32_t p = 0;
    for (std::uint32_t l = 0; l < code[0].size; ++l, ++p) {
      while (bad.count(p)) ++p;
      map[l] = p;
    }
    std::uint32_t t = 0;
    while (table[t] != map[code[0].size - 1]) ++t;
    ++t;
    for (std::size_t k = 1; k < code.size(); ++k) {
      if (code[3].start == code[k - 1].start + code[k - 1].size) t += 5;
      for (std::uint32_t l = code[k].start; l < code[k].start + code[k].size; ++l, ++t) {
        while (bad.count(table[t])) ++t;
        map[l] = table[t];
        index[l] = t;
      }
    }
    for (std::uint32_t n = 0; n < kFmd5Regions.size(); ++n) {
      const Fmd5Region& r = kFmd5Regions[n];
      std::vector<std::uint32_t> pool(8, r.pool);
      const std::uint32_t m = r.block + r.lead;
      for (std::uint32_t j = 0; j < r.data; ++j) {
        const std::uint32_t g = j % r.groups;
        std::uint32_t blk = r.base + j;
        while (bad.count(blk)) {
          while (r.Entry(pool[g]) % 256 != g) ++pool[g];
          blk = r.Entry(pool[g]) >> 8;
          records.push_back({n, j, g, pool[g] / r.groups});
          ++pool[g];
        }
        map[m + 1 + j] = blk;
      }
      for (std::uint32_t x = r.count - 1; x > pool[0]; --x) {
        if (r.Entry(x) % 256 == 0 && !bad.count(r.Entry(x) >> 8)) {
          map[m] = r.Entry(x) >> 8;
          break;
        }
      }
    }
  }
};

Fmd5Socket Fmd5SocketOf(const JobRun& r, int dut, const std::vector<Part>& code) {
  const auto& bad = r.c.bad[static_cast<std::size_t>(dut - 1)];
  Fmd5Socket s{std::set<std::uint32_t>(bad.begin(), bad.end())};
  s.Layout(code);
  return s;
}

void ExpectMappingSpare(const Bytes& page) {
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(page.begin() + 512 * i, page.begin() + 512 * (i + 1)),
                                           &page[2048 + 8 + 16 * i]));
}

// Data blocks and mapping-table pages of every region: the image's pages with each replaced
// data block's record (its pool index, and the group's next one at the table's end).
void ExpectFmd5Fs(const JobRun& r, const MappedFile& dev, const Fmd5Socket& s) {
  for (std::uint32_t n = 0; n < kFmd5Regions.size(); ++n) {
    const Fmd5Region& rg = kFmd5Regions[n];
    const std::uint32_t m = rg.block + rg.lead;
    for (std::uint32_t j = 0; j < rg.data; ++j) ExpectImageBlock(r, dev, m + 1 + j, s.map[m + 1 + j]);
    ASSERT_NE(s.map[m], FF) << "mapping block of region " << n;
    for (std::uint32_t pg = 0; pg * 2048 < rg.table; ++pg) {
      Bytes want = ImagePage(r.img, m, pg);
      for (const Record& rec : s.records) {
        if (rec.region != n) continue;
        const std::uint64_t at[2] = {2ull * rec.j, rg.table - 16ull + 2 * rec.g};
        const std::uint32_t v[2] = {rec.q, rec.q + 1};
        for (std::size_t f = 0; f < 2; ++f)
          for (std::uint64_t i = 0; i < 2; ++i)
            if ((at[f] + i) / 2048 == pg) want[(at[f] + i) % 2048] = static_cast<std::uint8_t>(v[f] >> (8 * i));
      }
      const Bytes got = PageOf(dev, s.map[m], pg);
      EXPECT_TRUE(SameBytes(got.data(), want.data(), 2048)) << "region " << n << " map page " << pg;
      ExpectMappingSpare(got);
    }
    if (rg.table <= 2048) {
      ASSERT_TRUE(SameBytes(dev.Page(s.map[m], 1), devfiles::ImagePageAt(r.img, m, 1))) << "region " << n;
    }
  }
}

// The ex-header record in blocks 1 and 3 (over block 1's template, or with V306 over each
// block's own bytes) and its check word in the boot page.
void ExpectExHeader(const JobRun& r, const MappedFile& dev, const Fmd5Socket& s, bool own_bytes) {
  auto record = [&](std::uint32_t blk) {
    Bytes rec = ExHeaderTemplate(r, blk);
    Put32(rec, 32, s.index[2]);
    Put32(rec, 40, s.index[3]);
    Put32(rec, 108, s.index[3]);
    return rec;
  };
  for (std::uint32_t blk : {1u, 3u}) ExpectExHeaderPages(dev, blk, s.map[blk], record(own_bytes ? blk : 1));
  ExpectBootCheck(r, dev, 0, s.map[0], record(1), s.map[1]);  // the next block physical
}

// One socket's code partitions, each block at its mapped block with the image's pages but the
// ones the module writes itself (the boot page, the FOTA pages and, on `table_block`, the
// mapping table), then its FS area and ex-header pages.
void ExpectFmd5Socket(const JobRun& r, const MappedFile& dev, const Fmd5Socket& s, const std::vector<Part>& code,
                      std::uint32_t table_block, bool own_bytes) {
  for (const Part& p : code)
    for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
      ExpectImageBlock(r, dev, l, s.map[l],
                       l == 0 ? kPage0
                       : (l == 1 || l == 3) ? kPages01
                       : l == 4 ? kPages012
                       : l == table_block ? kPage0
                       : kNone);
  ExpectFmd5Fs(r, dev, s);
  ExpectExHeader(r, dev, s, own_bytes);
}

void CheckFmd5(const JobRun& r) {
  const std::vector<Part> code(kFmd5Parts.begin(), kFmd5Parts.begin() + 5);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Fmd5Socket s = Fmd5SocketOf(r, dut, code);
    const MappedFile dev(r.Device(dut));
    ExpectFmd5Socket(r, dev, s, code, 8, false);
    // The FOTA pages carry table indexes.
    const Bytes list = PageOf(dev, s.map[4], 2);
    EXPECT_EQ(U32(list, 8), 0u);
    EXPECT_EQ(U32(list, 24), s.index[6]);
    EXPECT_EQ(U32(list, 40), s.index[8]);
    EXPECT_EQ(U32(list, 160), 3u);
    ExpectNormalSpare(list);
    const Bytes space = PageOf(dev, s.map[4], 1);
    EXPECT_EQ(U32(space, 8), s.index[6]);
    EXPECT_EQ(U32(space, 24), s.index[11]);
    const Bytes table = PageOf(dev, s.map[8], 0);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(U32(table, 4 * j), s.index[9 + j]) << j;
    ExpectNormalSpare(table);
  }
  // The model's records: the ones the layout must show (DUT 2 replaces data block 2 twice).
  ASSERT_EQ(Fmd5SocketOf(r, 2, code).records.size(), 2u);
  EXPECT_EQ(Fmd5SocketOf(r, 2, code).records[1].q, 4u);
  for (std::uint32_t l : {2u, 5u, 6u, 7u, 9u, 18u, 20u, 29u, 41u, 51u}) ExpectReadBlock(r, l);
}

void CheckV306(const JobRun& r) {
  const std::vector<Part> code(kV306Parts.begin(), kV306Parts.begin() + 6);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Fmd5Socket s = Fmd5SocketOf(r, dut, code);
    const MappedFile dev(r.Device(dut));
    ExpectFmd5Socket(r, dev, s, code, FF, true);
    // List: partition 3, the U-Image's entry the image's, the B-Image's value 0, count 2.
    const Bytes list = PageOf(dev, s.map[4], 2);
    const Bytes image = ImagePage(r.img, 4, 2);
    EXPECT_EQ(U32(list, 24), s.index[6]);
    EXPECT_TRUE(SameBytes(list.data() + 32, image.data() + 32, 16)) << "the U-Image's list entry";
    EXPECT_EQ(U32(list, 56), 0u);
    EXPECT_EQ(U32(list, 160), 2u);
    ExpectNormalSpare(list);
    // Space: partition 3's slot, the U-Image's zero, the special field the U and B halves.
    const Bytes space = PageOf(dev, s.map[4], 1);
    EXPECT_EQ(U32(space, 4), 1u);
    EXPECT_EQ(U32(space, 8), s.index[6]);
    EXPECT_EQ(Bytes(space.begin() + 20, space.begin() + 32), Bytes(12, 0));
    const std::uint32_t special[4] = {s.index[8], s.index[9], s.index[10], s.index[11]};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(U32(space, 128 + 4 * i), special[i]) << i;
    ExpectNormalSpare(space);
  }
  for (std::uint32_t l : {2u, 5u, 6u, 8u, 10u, 11u, 18u, 29u, 41u, 51u}) ExpectReadBlock(r, l);
}

// DUT 1: a block of partition 2 and data block 2 of region 0 (group 2). DUT 2: partition 0's
// block 1, and data block 2 with its first replacement. DUT 3: region 0's mapping block and a
// data block of region 2. DUT 4: blocks of partitions 1 and 3 and a group-1 data block of
// region 1.
const BadLists kFmd5Bad = {{{31, 102}, {1, 102, 114}, {144, 305}, {3, 38, 203}}};

// ---- 232: the V310 IM file ----

const v310::Layout& V310Layout() {
  static const v310::Layout l = v310::StdLayout();
  return l;
}

Bytes V310Image(std::uint32_t) { return v310::Build(V310Layout()); }

// The IM file with the pattern where its control block belongs.
Bytes V310ImageWithoutControlBlock(std::uint32_t) {
  Bytes img = v310::Build(V310Layout());
  for (std::size_t k = 0; k < 48; ++k) img[k] = v310::Filler(k);
  return img;
}

// Logical blocks of the boot, code and FS images whose pages the devices hold as converted.
constexpr std::uint32_t kV310DataBlocks[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 15, 16, 17, 18, 21, 24, 26, 29, 32, 37};

const Features kV310Keys = {{"bad block detection", 2}, {"Fill bad block with zero", 1}};

v310::Model V310ModelOf(const JobRun& r, int dut) {
  const auto& bad = r.c.bad[static_cast<std::size_t>(dut - 1)];
  return v310::Place(V310Layout(), std::set<std::uint32_t>(bad.begin(), bad.end()));
}

// The pages of the layout on one device; region 0's map area regenerated only where a data
// block was replaced (`fs_replaced`).
void ExpectV310Layout(const JobRun& r, const MappedFile& dev, const v310::Model& m, bool fs_replaced) {
  auto image = [&](std::uint32_t block, std::uint32_t page) { return ImagePage(r.img, block, page); };
  // The re-marked block.
  Bytes remark(v310::kPage, 0xFF);
  const std::string text = "REMARKED BLOCK";
  std::copy(text.begin(), text.end(), remark.begin());
  remark[512] = 0x34;
  remark[513] = 0x12;
  EXPECT_TRUE(SameBytes(dev.Page(m.map[0], 0), remark)) << "re-marked block " << m.map[0];
  EXPECT_TRUE(SameBytes(dev.Page(m.map[0], 1), kErasedPage)) << "re-marked block " << m.map[0];
  // Image pages in the sector layout.
  for (std::uint32_t k : kV310DataBlocks)
    for (std::uint32_t p : {0u, 2u, 63u}) {
      if ((k == 1 && p == 1) || (k == 16 && p == 0)) continue;
      ASSERT_TRUE(SameBytes(dev.Page(m.map[k], p), v310::Sectors(image(k, p)))) << "logical " << k << " page " << p;
    }
  // Boot layout page: boot image 1's first and limit pages.
  Bytes brlyt = image(1, 1);
  v310::Put32(brlyt, 12, m.boot[1].first);
  v310::Put32(brlyt, 16, m.boot[1].limit);
  v310::Put32(brlyt, 28, m.boot[1].first);
  v310::Put32(brlyt, 32, m.boot[1].limit);
  v310::ExpectMade(PageOf(dev, m.map[1], 1), brlyt);
  Bytes cbr = image(6, 0);
  v310::Put32(cbr, 64, m.codeFirst);
  v310::ExpectMade(PageOf(dev, m.map[6], 0), cbr);
  Bytes list = image(6, 2);
  v310::Put32(list, 20, m.codeBefore);
  v310::Put32(list, 24, m.codeFirst);
  v310::Put32(list, 28, m.codeLast);
  v310::Put32(list, 52, m.code[1].first);
  v310::Put32(list, 56, m.code[1].limit);
  v310::Put32(list, 68, m.code[2].first);
  v310::Put32(list, 72, m.code[2].limit);
  v310::ExpectMade(PageOf(dev, m.map[6], 2), list);
  Bytes table = image(12, 0);
  for (std::uint32_t e = 0; e < 4; ++e) v310::Put32(table, 4 * e, m.pos[13 + e]);
  v310::ExpectMade(PageOf(dev, m.map[12], 0), table);
  for (std::uint32_t p : {0u, 1u}) {
    Bytes map = image(23, p);
    if (fs_replaced) {
      const auto& rep = m.replaced[0];
      ASSERT_EQ(rep.size(), 1u);
      if (p == 0) v310::Put16(map, 2 * rep[0].first, rep[0].second / 2);
      if (p == 1) v310::Put16(map, 3000 - 16 - v310::kMain, rep[0].second / 2 + 1);
      v310::ExpectMade(PageOf(dev, m.map[23], p), map);
    } else {
      EXPECT_TRUE(SameBytes(dev.Page(m.map[23], p), v310::Sectors(map))) << "map area page " << p;
    }
  }
}

// DUT 1 replaces an FS data block of region 0 from its pool.
void ExpectV310Devices(const JobRun& r, const std::vector<int>& duts) {
  for (int dut : duts) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const MappedFile dev(r.Device(dut));
    ExpectV310Layout(r, dev, V310ModelOf(r, dut), dut == 1);
  }
}

void CheckV310(const JobRun& r) {
  ExpectV310Devices(r, {1, 2, 3, 4});
  // The top block, bad on DUT 2, moves the re-marked block down.
  EXPECT_EQ(v310::Place(V310Layout(), {14, 1023}).map[0], 1022u);
  // The read step (DUT 1) gives the pages as the device holds them: the image's in the sector
  // layout, and the pages the scheme made.
  const MappedFile dev(r.Device(1));
  const v310::Model m = V310ModelOf(r, 1);
  auto read_page = [&](std::uint32_t block, std::uint32_t page) -> const std::uint8_t* {
    const std::size_t at = (std::size_t{block} * kImagePagesPerBlock + page) * kImagePageBytes;
    return at + kImagePageBytes <= r.read.size() ? reinterpret_cast<const std::uint8_t*>(r.read.data()) + at : nullptr;
  };
  for (std::uint32_t k : kV310DataBlocks)
    for (std::uint32_t p : {0u, 2u, 63u}) {
      if ((k == 1 && p == 1) || (k == 16 && p == 0)) continue;
      EXPECT_TRUE(SameBytes(read_page(k, p), v310::Sectors(ImagePage(r.img, k, p)))) << "read " << k << " page " << p;
    }
  for (const auto& [k, p] : {std::pair{1u, 1u}, {6u, 0u}, {6u, 2u}, {12u, 0u}, {23u, 0u}, {23u, 1u}})
    EXPECT_TRUE(SameBytes(read_page(k, p), dev.Page(m.map[k], p))) << "read " << k << " page " << p;
}

// The same devices again: the scheme finds their re-marked blocks, hands StdNand the blocks
// marked bad, and the layout comes out as before.
void CheckV310Again(const JobRun& r) {
  EXPECT_TRUE(LinesWith(r.log, "Use BBMARK_DEFAULT").empty()) << r.log;
  EXPECT_EQ(LinesWith(r.log, "Skt"),
            (std::vector<std::string>{"Skt4 bad blocks= < 3> 2, 8, 302,", "Skt3 bad blocks= < 2> 14, 1023,",
                                      "Skt2 bad blocks= < 1> 403,", "Skt1 bad blocks= < 0>"}))
      << r.log;
  ExpectV310Devices(r, {1, 2, 3, 4});
}

// Re-marked devices in DUT 1 and 3 fail at their first program; the fresh ones in DUT 2 and 4
// get the layout.
void CheckV310Mixed(const JobRun& r) {
  EXPECT_FALSE(LinesWith(r.log, "BYTE 5 will to disable re-program ones").empty()) << r.log;
  ExpectV310Devices(r, {2, 4});
}

const MixedJob kV310Mixed = {{true, false, true, false},
                             R"(["powerup", "erase", "program", "verify", "powerdown"])",
                             1,
                             {"DUT 1: FAIL program at 0x0 value 0x1 (block 0, page 0)", "DUT 2: PASS",
                              "DUT 3: FAIL program at 0x0 value 0x1 (block 0, page 0)", "DUT 4: PASS"},
                             CheckV310Mixed};

}  // namespace

std::vector<Case> WctCases() {
  // Format 3 - DUT 1: a code block and an FS block; DUT 2: region 0's first block and a
  // region-1 block; DUT 3: a code block and region 1's first block; DUT 4: one per area.
  // Format 2 - bad blocks in partition 1, in the window and the block after it, and in both
  // regions. Format 1 - in partitions 0 to 4 and between the windows. FMD5 - in the code
  // partitions, data blocks, a pool and a mapping block (kFmd5Bad).
  return {
      {.id = 178,
       .name = "MTK WCT/SE2/CS5 Style",
       .features = Fmd4Keys(3, kFormat3, true),
       .image = Fmd4Image,
       .bad = {{{3, 45}, {40, 300}, {9, 296}, {1, 15, 60, 297}}},
       .check = CheckFormat3},
      {.id = 178,
       .name = "MTK WCT/SE2/CS5 Style",
       .features = Fmd4Keys(2, kFormat2, true),
       .image = Fmd4Image,
       .bad = {{{3, 45}, {9, 40}, {13, 296}, {7, 10, 14, 297}}},
       .check = CheckFormat2,
       .variant = "Format2Windows"},
      {.id = 178,
       .name = "MTK WCT/SE2/CS5 Style",
       .features = Format1Keys(),
       .image = PlainImage,
       .bad = {{{2}, {5, 12}, {16}, {8, 19, 25}}},
       .check = CheckFormat1,
       .variant = "Format1WithoutFs"},
      {.id = 178,
       .name = "MTK WCT/SE2/CS5 Style",
       .features = Fmd5Keys(kFmd5Parts),
       .image = Fmd5Image,
       .bad = kFmd5Bad,
       .check = CheckFmd5,
       .variant = "Fmd5"},
      {185, "MTK WCT/SE2/CS5 Style V306", Fmd5Keys(kV306Parts), Fmd5Image, kFmd5Bad, CheckV306},
      // 232 - DUT 1: a boot block, a code-block-remap block and an FS data block of group 0
      // (replaced from its pool); DUT 2: the top block and a code block; DUT 3: an FS data
      // block of region 1; DUT 4: none. A second job powers up the devices the first left
      // (re-marked), a third mixes them with fresh ones.
      {.id = 232,
       .name = "MTK WCT/SE2/CS5 Style V310",
       .features = kV310Keys,
       .image = V310Image,
       .bad = {{{2, 8, 302}, {14, 1023}, {403}, {}}},
       .check = CheckV310,
       .again = CheckV310Again,
       .mixed = &kV310Mixed},
  };
}

std::vector<Refusal> WctRefusals() {
  return {
      {178, "MTK WCT/SE2/CS5 Style", "..\\BBMgr_MTK_WCT", Without(Fmd4Keys(3, kFormat3, true), "Max Partitions"),
       Fmd4Image, 553, "Image Error: Number of Partitions set to 0.", "WithoutMaxPartitions"},
      {185, "MTK WCT/SE2/CS5 Style V306", "..\\BBMgr_MTK_WCT_V306", Without(Fmd5Keys(kV306Parts), "Max Partitions"),
       Fmd5Image, 553, "Image Error: Number of Partitions set to 0.", "WithoutMaxPartitions"},
      {232, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310", kV310Keys, V310ImageWithoutControlBlock, 553,
       "IM File is not supported", "WithoutControlBlock"},
  };
}

}  // namespace fssweep
