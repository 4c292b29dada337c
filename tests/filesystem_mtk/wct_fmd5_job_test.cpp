// "MTK WCT/SE2/CS5 Style" with "FMD Version" 0x500 and its V306 variant end to end through
// nandjob and the module: format 1 with the code table and three FS regions on two FS
// partitions, bad blocks in the code area, in data blocks, in a pool and on a mapping block on
// four sockets; program, verify and read. The device files then hold each socket's layout,
// checked against a model written from the layout's rules.
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "filesystem_mtk/mtk_ref.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using mtkref::Bytes;
constexpr std::uint32_t FF = 0xFFFFFFFF;
constexpr std::uint32_t kTableBlock = 60;  // the code table at the start of image block 60

struct Part {
  std::uint32_t start, size, attr = 0;
};

struct Region {
  std::uint32_t block, lead, groups, count, data, pool, table, base;
  std::uint32_t Entry(std::uint32_t i) const { return (base + i) << 8 | (i % groups); }
};

// FS partitions: blocks 16-39 (regions at 16 and 28) and 40-51 (one region).
const std::vector<Region> kRegions = {{16, 1, 4, 48, 10, 12, 3000, 100},
                                      {28, 0, 2, 24, 11, 11, 64, 200},
                                      {40, 0, 1, 16, 11, 11, 64, 300}};

std::vector<std::uint32_t> CodeTable() {
  std::vector<std::uint32_t> t = {5, 0, 1, 2, 3};
  for (std::uint32_t i = 5; i < 30; ++i) t.push_back(25 + i);
  t.push_back(FF);
  return t;
}

struct Record {
  std::uint32_t region, j, g, q;
};

// One socket's layout by the rules: partition 0 on the good blocks from 0, the later code
// partitions on the code table's entries after partition 0's last block (five left out when
// partition 3 follows its predecessor directly), data blocks on their entries or their group's
// pool, mapping blocks on the highest good group-0 entry above group 0's pool.
struct Socket {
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
    for (std::uint32_t n = 0; n < kRegions.size(); ++n) {
      const Region& r = kRegions[n];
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

std::uint32_t Le(const Bytes& p, std::size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}
void Put32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void ExpectNormalSpare(const Bytes& page) {
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(page.begin() + 512 * i, page.begin() + 512 * (i + 1)),
                                           &page[2048 + 44 + 4 * i]));
  EXPECT_EQ(page[2048 + 62] | page[2048 + 63] << 8, mtkref::WordSum(&page[2048], 31));
}

void ExpectMappingSpare(const Bytes& page) {
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(page.begin() + 512 * i, page.begin() + 512 * (i + 1)),
                                           &page[2048 + 8 + 16 * i]));
}

fs::path Dev(const fs::path& out, int dut) { return out / ("dut" + std::to_string(dut) + ".nand"); }

class WctFmd5Job : public NandjobRun {
 protected:
  bool Runs(int scheme, const std::vector<Part>& parts, const std::vector<std::vector<std::uint32_t>>& bad) {
    img = GenerateImage((kTableBlock + 1) * kImagePagesPerBlock, 500 + scheme);
    auto put = [&](std::uint64_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) img[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::vector<std::uint32_t> table = CodeTable();
    put(std::uint64_t{kTableBlock} * kImageBlockBytes, 0);
    for (std::size_t i = 0; i < table.size(); ++i) put(std::uint64_t{kTableBlock} * kImageBlockBytes + 4 + 4 * i, table[i]);
    for (const Region& r : kRegions) {
      const std::uint64_t at = std::uint64_t{r.block} * kImageBlockBytes;
      const std::uint32_t h[8] = {r.lead, r.groups, r.count, r.data, 0, r.pool, 0, r.table};
      for (int i = 0; i < 8; ++i) put(at + 4 * i, h[i]);
      for (std::uint32_t i = 0; i < r.count; ++i) put(at + 48 + 4 * i, r.Entry(i));
    }
    std::ofstream(dir_ / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    std::string f = "\"Feature set\" = 1\n\"ECC Version\" = 1\n\"FMD Version\" = 1280\n\"Max Partitions\" = " +
                    std::to_string(parts.size()) + "\n";
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const std::string p = "\"MTK Partition " + std::to_string(k) + " ";
      f += p + "Start\" = " + std::to_string(parts[k].start) + "\n" + p + "Size\" = " + std::to_string(parts[k].size) +
           "\n" + p + "Attribute\" = " + std::to_string(parts[k].attr) + "\n" + p + "Max Blks\" = 0\n";
    }
    f += "\"Map Table Offset\" = " + std::to_string(std::uint64_t{kTableBlock} * 64 * 2048) +
         "\n\"Ex-Header Block\" = " + std::to_string(1 | 3 << 16) + "\n\"Ex-Header Addr\" = 2000\n";
    std::vector<SocketCfg> sockets;
    for (int dut = 1; dut <= 4; ++dut) sockets.push_back({dut, bad[dut - 1], ""});
    WriteJob("job.toml", JobToml("[\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", \"powerdown\"]",
                                 "standard", scheme, sockets, "", f));
    out = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
    return r.status == 0;
  }

  // The pages of logical block l on the device hold the image's, but `except`.
  void ExpectImageBlock(const fs::path& dev, const Socket& s, std::uint32_t l, const std::set<std::uint32_t>& except = {}) {
    ASSERT_NE(s.map[l], FF) << l;
    for (std::uint32_t pg : {0u, 1u, 2u, 3u, 63u}) {
      if (except.count(pg)) continue;
      ASSERT_EQ(DevicePage(dev, s.map[l], pg), ImagePage(img, l, pg)) << "logical " << l << " page " << pg;
    }
  }

  // Data blocks and mapping-table pages of every region.
  void ExpectFs(const fs::path& dev, const Socket& s) {
    for (std::uint32_t n = 0; n < kRegions.size(); ++n) {
      const Region& r = kRegions[n];
      const std::uint32_t m = r.block + r.lead;
      for (std::uint32_t j = 0; j < r.data; ++j) ExpectImageBlock(dev, s, m + 1 + j);
      for (std::uint32_t pg = 0; pg * 2048 < r.table; ++pg) {
        Bytes want = ImagePage(img, m, pg);
        for (const Record& rec : s.records) {
          if (rec.region != n) continue;
          const std::uint64_t at[2] = {2ull * rec.j, r.table - 16ull + 2 * rec.g};
          const std::uint32_t v[2] = {rec.q, rec.q + 1};
          for (int f = 0; f < 2; ++f)
            for (int i = 0; i < 2; ++i)
              if ((at[f] + i) / 2048 == pg) want[(at[f] + i) % 2048] = static_cast<std::uint8_t>(v[f] >> (8 * i));
        }
        const Bytes got = DevicePage(dev, s.map[m], pg);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 2048), Bytes(want.begin(), want.begin() + 2048)) << n << " " << pg;
        ExpectMappingSpare(got);
      }
      if (r.table <= 2048) {
        ASSERT_EQ(DevicePage(dev, s.map[m], 1), ImagePage(img, m, 1)) << n;
      }
    }
  }

  // The ex-header record in blocks 1 and 3 (over block 1's template, or with V306 over each
  // block's own bytes) and its check word in the boot page.
  void ExpectExHeader(const fs::path& dev, const Socket& s, bool own_bytes) {
    auto record = [&](std::uint32_t blk) {
      Bytes rec;
      const Bytes t0 = ImagePage(img, blk, 0), t1 = ImagePage(img, blk, 1);
      rec.insert(rec.end(), t0.begin() + 2000, t0.begin() + 2048);
      rec.insert(rec.end(), t1.begin(), t1.begin() + 80);
      Put32(rec, 32, s.index[2]);
      Put32(rec, 40, s.index[3]);
      Put32(rec, 108, s.index[3]);
      return rec;
    };
    for (std::uint32_t blk : {1u, 3u}) {
      const Bytes rec = record(own_bytes ? blk : 1);
      const Bytes p0 = DevicePage(dev, s.map[blk], 0), p1 = DevicePage(dev, s.map[blk], 1);
      EXPECT_EQ(Bytes(p0.begin() + 2000, p0.begin() + 2048), Bytes(rec.begin(), rec.begin() + 48)) << blk;
      EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 80), Bytes(rec.begin() + 48, rec.end())) << blk;
      ExpectNormalSpare(p0);
      ExpectNormalSpare(p1);
    }
    const Bytes rec = record(1);
    std::uint32_t check = 0;
    for (int w = 0; w < 32; ++w) check ^= Le(rec, 4 * w);
    const Bytes boot = DevicePage(dev, s.map[0], 0);
    for (int g = 0; g < 8; ++g) {
      EXPECT_EQ(Le(boot, 64 * g + 24), Le(ImagePage(img, 0, 0), 64 * g + 24) ^ check);
      EXPECT_EQ(boot[64 * g + 50] | boot[64 * g + 51] << 8, static_cast<int>(s.map[1]));  // physical
    }
    ExpectNormalSpare(boot);
  }

  void ExpectRead(const std::vector<std::uint32_t>& blocks) {
    const std::string read = Slurp(out / "read.bin");
    for (std::uint32_t l : blocks) {
      ASSERT_GE(read.size(), std::size_t{l + 1} * kImageBlockBytes);
      ASSERT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, img.data() + std::size_t{l} * kImageBlockBytes,
                            kImageBlockBytes),
                0)
          << l;
    }
  }

  std::vector<std::uint8_t> img;
  fs::path out;
};

// DUT 1: a block of partition 2 and data block 2 of region 0 (group 2). DUT 2: partition 0's
// block 1, and data block 2 with its first replacement. DUT 3: region 0's mapping block and a
// data block of region 2. DUT 4: blocks of partitions 1 and 3 and a group-1 data block of
// region 1.
const std::vector<std::vector<std::uint32_t>> kBad = {{31, 102}, {1, 102, 114}, {144, 305}, {3, 38, 203}};

TEST_F(WctFmd5Job, Format1Fmd5) {
  const std::vector<Part> parts = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 4, 1}, {16, 24, 4}, {40, 12}};
  const std::vector<Part> code(parts.begin(), parts.begin() + 5);
  ASSERT_TRUE(Runs(178, parts, kBad));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    Socket s{std::set<std::uint32_t>(kBad[dut - 1].begin(), kBad[dut - 1].end())};
    s.Layout(code);
    const fs::path dev = Dev(out, dut);
    for (const Part& p : code)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(dev, s, l, l == 0 ? std::set<std::uint32_t>{0} : (l == 1 || l == 3) ? std::set<std::uint32_t>{0, 1} :
                                    l == 4 ? std::set<std::uint32_t>{0, 1, 2} : l == 8 ? std::set<std::uint32_t>{0}
                                                                             : std::set<std::uint32_t>{});
    ExpectFs(dev, s);
    ExpectExHeader(dev, s, false);
    // The FOTA pages carry table indexes.
    const Bytes list = DevicePage(dev, s.map[4], 2);
    EXPECT_EQ(Le(list, 8), 0u);
    EXPECT_EQ(Le(list, 24), s.index[6]);
    EXPECT_EQ(Le(list, 40), s.index[8]);
    EXPECT_EQ(Le(list, 160), 3u);
    ExpectNormalSpare(list);
    const Bytes space = DevicePage(dev, s.map[4], 1);
    EXPECT_EQ(Le(space, 8), s.index[6]);
    EXPECT_EQ(Le(space, 24), s.index[11]);
    const Bytes table = DevicePage(dev, s.map[8], 0);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(Le(table, 4 * j), s.index[9 + j]) << j;
    ExpectNormalSpare(table);
  }
  // The model's records: the ones the layout must show.
  Socket s2{{1, 102, 114}};
  s2.Layout(code);
  ASSERT_EQ(s2.records.size(), 2u);
  EXPECT_EQ(s2.records[1].q, 4u);
  ExpectRead({2, 5, 6, 7, 9, 18, 20, 29, 41, 51});
}

TEST_F(WctFmd5Job, V306UAndBImages) {
  // Partition 4 the U-Image, partition 5 the B-Image.
  const std::vector<Part> parts = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2, 0x10}, {10, 2, 0x80}, {16, 24, 4}, {40, 12}};
  const std::vector<Part> code(parts.begin(), parts.begin() + 6);
  ASSERT_TRUE(Runs(185, parts, kBad));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    Socket s{std::set<std::uint32_t>(kBad[dut - 1].begin(), kBad[dut - 1].end())};
    s.Layout(code);
    const fs::path dev = Dev(out, dut);
    for (const Part& p : code)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(dev, s, l, l == 0 ? std::set<std::uint32_t>{0} : (l == 1 || l == 3) ? std::set<std::uint32_t>{0, 1} :
                                    l == 4 ? std::set<std::uint32_t>{0, 1, 2} : std::set<std::uint32_t>{});
    ExpectFs(dev, s);
    ExpectExHeader(dev, s, true);
    // List: partition 3, the U-Image's entry the image's, the B-Image's value 0, count 2.
    const Bytes list = DevicePage(dev, s.map[4], 2);
    const Bytes image = ImagePage(img, 4, 2);
    EXPECT_EQ(Le(list, 24), s.index[6]);
    EXPECT_EQ(Bytes(list.begin() + 32, list.begin() + 48), Bytes(image.begin() + 32, image.begin() + 48));
    EXPECT_EQ(Le(list, 56), 0u);
    EXPECT_EQ(Le(list, 160), 2u);
    ExpectNormalSpare(list);
    // Space: partition 3's slot, the U-Image's zero, the special field the U and B halves.
    const Bytes space = DevicePage(dev, s.map[4], 1);
    EXPECT_EQ(Le(space, 4), 1u);
    EXPECT_EQ(Le(space, 8), s.index[6]);
    EXPECT_EQ(Bytes(space.begin() + 20, space.begin() + 32), Bytes(12, 0));
    const std::uint32_t special[4] = {s.index[8], s.index[9], s.index[10], s.index[11]};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Le(space, 128 + 4 * i), special[i]) << i;
    ExpectNormalSpare(space);
  }
  ExpectRead({2, 5, 6, 8, 10, 11, 18, 29, 41, 51});
}

}  // namespace
}  // namespace nandjob::e2e
